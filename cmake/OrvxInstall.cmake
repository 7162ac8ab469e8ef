# Installation: where the library, its development files and the programs go, how the programs
# find the library there, and the optional file capabilities that let users run them without
# root. The Debian package (OrvxPackage.cmake) installs the same files.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

option(ORVX_SETCAP
  "Give the installed programs cap_net_raw,cap_net_admin (setcap at install time; in the Debian package, when it is installed), so that users need not run them as root" OFF)
set(ORVX_CAPABILITIES "cap_net_raw,cap_net_admin+ep")
# Programs that read files from their own folder (DEVDATA beside them) live here; bin links them.
set(ORVX_PROGRAM_FOLDER "${CMAKE_INSTALL_LIBEXECDIR}/orvx")

# The programs load libOrvxlib.so by name. The dynamic loader ignores $ORIGIN and LD_LIBRARY_PATH
# in a program with file capabilities, so the runpath names the library's directory absolutely;
# a directory the loader searches anyway needs none.
set(ORVX_INSTALL_RUNPATH "")
set(system_dirs ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES} ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
if(NOT "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST system_dirs)
  set(ORVX_INSTALL_RUNPATH "${CMAKE_INSTALL_FULL_LIBDIR}")
endif()

# Relative path from install directory `from` to `to` (both relative to the prefix).
function(orvx_relative_path out from to)
  file(RELATIVE_PATH path "/prefix/${from}" "/prefix/${to}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# Installs a symbolic link `link` (relative to the prefix) to `target` (relative to the link).
function(orvx_install_link link target)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${link}\")
    get_filename_component(folder \"\${link}\" DIRECTORY)
    file(MAKE_DIRECTORY \"\${folder}\")
    file(REMOVE \"\${link}\")
    message(STATUS \"Installing: \${link} -> ${target}\")
    file(CREATE_LINK \"${target}\" \"\${link}\" SYMBOLIC)")
endfunction()

# orvx_install_program(TARGET [FOLDER] [DATA_DIR NAME DATA FILES...])
# Installs a program into bin or, with FOLDER, into the program folder with a link in bin; DATA
# files go to share/orvx/NAME, linked as NAME beside the program. With ORVX_SETCAP the program
# gets its capabilities at install time and in the package.
function(orvx_install_program target)
  cmake_parse_arguments(P "FOLDER" "DATA_DIR" "DATA" ${ARGN})
  set(folder ${CMAKE_INSTALL_BINDIR})
  if(P_FOLDER)
    set(folder ${ORVX_PROGRAM_FOLDER})
  endif()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${ORVX_INSTALL_RUNPATH}")
  install(TARGETS ${target} RUNTIME DESTINATION ${folder})
  if(P_FOLDER)
    orvx_relative_path(relative ${CMAKE_INSTALL_BINDIR} ${folder}/${target})
    orvx_install_link(${CMAKE_INSTALL_BINDIR}/${target} ${relative})
  endif()
  if(P_DATA)
    set(data ${CMAKE_INSTALL_DATADIR}/orvx/${P_DATA_DIR})
    install(FILES ${P_DATA} DESTINATION ${data})
    orvx_relative_path(relative ${folder} ${data})
    orvx_install_link(${folder}/${P_DATA_DIR} ${relative})
  endif()
  set_property(GLOBAL APPEND PROPERTY ORVX_INSTALLED_PROGRAMS
    "${CMAKE_INSTALL_PREFIX}/${folder}/${target}")
  if(ORVX_SETCAP)
    install(CODE "
      set(ORVX_PROGRAM \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${folder}/${target}\")
      set(ORVX_CAPABILITIES \"${ORVX_CAPABILITIES}\")
      set(ORVX_INSTALL_RUNPATH \"${ORVX_INSTALL_RUNPATH}\")
      include(\"${PROJECT_SOURCE_DIR}/cmake/OrvxSetcap.cmake\")")
  endif()
endfunction()

# orvx_install_library(TARGET HEADER): the shared library with its soname and link, its header,
# a pkg-config file (orvx.pc) and a CMake package (find_package(Orvx), target Orvx::Orvxlib).
function(orvx_install_library target header)
  install(TARGETS ${target} EXPORT OrvxTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

  set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Orvx)
  install(EXPORT OrvxTargets NAMESPACE Orvx:: DESTINATION ${cmake_dir})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrvxConfig.cmake.in
    ${PROJECT_BINARY_DIR}/OrvxConfig.cmake INSTALL_DESTINATION ${cmake_dir})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrvxConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/OrvxConfig.cmake ${PROJECT_BINARY_DIR}/OrvxConfigVersion.cmake
    DESTINATION ${cmake_dir})

  # Made at install time, so that `cmake --install --prefix DIR` gets a file that names DIR.
  install(CODE "
    set(ORVX_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(ORVX_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(ORVX_VERSION \"${PROJECT_VERSION}\")
    set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${ORVX_LIBDIR}/pkgconfig/orvx.pc\")
    message(STATUS \"Installing: \${pc}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/cmake/orvx.pc.in\" \"\${pc}\" @ONLY)")
endfunction()

# orvx_install_man_page(FILE...): section-1 pages, such as a generated orvx.1. Pages written by
# hand in docs/man are installed without a call.
function(orvx_install_man_page)
  install(FILES ${ARGN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
file(GLOB ORVX_MAN_PAGES ${PROJECT_SOURCE_DIR}/docs/man/*.1)
if(ORVX_MAN_PAGES)
  orvx_install_man_page(${ORVX_MAN_PAGES})
endif()
