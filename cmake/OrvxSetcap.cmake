# Runs at install time for each program (ORVX_SETCAP=ON): gives ORVX_PROGRAM the capabilities to
# send and receive raw frames, so that users need not run it as root.
find_program(ORVX_SETCAP_COMMAND setcap PATHS /usr/sbin /sbin)
if(NOT ORVX_SETCAP_COMMAND)
  message(FATAL_ERROR "ORVX_SETCAP: setcap not found (Debian package libcap2-bin)")
endif()
execute_process(COMMAND ${ORVX_SETCAP_COMMAND} ${ORVX_CAPABILITIES} ${ORVX_PROGRAM}
  RESULT_VARIABLE failed ERROR_VARIABLE why)
if(failed)
  set(text "setcap ${ORVX_CAPABILITIES} ${ORVX_PROGRAM} failed: ${why}It needs root and a file system with extended attributes.")
  if(DEFINED ENV{DESTDIR})
    # A staged install (a package being built): the package gives the capabilities instead.
    message(WARNING "${text}")
  else()
    message(FATAL_ERROR "${text} Install as root, or without -DORVX_SETCAP=ON.")
  endif()
  return()
endif()
message(STATUS "Capabilities ${ORVX_CAPABILITIES}: ${ORVX_PROGRAM}")
string(FIND "${ORVX_INSTALL_RUNPATH}" "${CMAKE_INSTALL_PREFIX}/" at)
if(ORVX_INSTALL_RUNPATH AND NOT DEFINED ENV{DESTDIR} AND NOT at EQUAL 0)
  message(WARNING "${ORVX_PROGRAM} looks for libOrvxlib.so in ${ORVX_INSTALL_RUNPATH}, where the "
    "build was configured to install; with capabilities it ignores LD_LIBRARY_PATH. Configure "
    "with -DCMAKE_INSTALL_PREFIX=${CMAKE_INSTALL_PREFIX} to install here.")
endif()
