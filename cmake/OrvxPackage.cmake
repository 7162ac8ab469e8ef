# The Debian package (cpack -G DEB in the build directory): everything `cmake --install` puts in
# place, under the prefix the build was configured with (-DCMAKE_INSTALL_PREFIX=/usr for a
# system package). Built with ORVX_SETCAP=ON, the package gives the programs their capabilities
# when it is installed (dpkg does not carry file capabilities).
get_property(ORVX_INSTALLED_PROGRAMS GLOBAL PROPERTY ORVX_INSTALLED_PROGRAMS)

set(ORVX_PACKAGE_MAINTAINER "Orvx maintainers <orvx@localhost>" CACHE STRING
  "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "EtherCAT master library, command-line tool, virtual segment and desktop programs")
set(CPACK_PACKAGE_DESCRIPTION
  "libOrvxlib.so drives EtherCAT I/O, counter and motion modules and CiA 402 drives over raw Ethernet frames; orvx is its command-line tool, orvx-sim a virtual EtherCAT segment, PelmoUtility the operator's utility.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's own library: a shlibs file, and ldconfig run when it is installed or removed.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/triggers)  # activate-noawait ldconfig
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

if(ORVX_SETCAP)
  list(JOIN ORVX_INSTALLED_PROGRAMS " " ORVX_SETCAP_PROGRAMS)
  set(ORVX_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/postinst.in ${ORVX_DEBIAN_DIR}/postinst @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
  list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${ORVX_DEBIAN_DIR}/postinst)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin")
endif()

include(CPack)
