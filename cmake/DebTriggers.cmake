# CPack's post-build script for the Debian packages: a package of shared libraries gets from cpack
# a postinst and a postrm that call ldconfig. A postrm keeps a removed package in the state
# "config-files" until it is purged, and Debian has ldconfig run by a trigger instead. Each such
# package is built again with the trigger (activate-noawait ldconfig) in place of the two scripts,
# its files as they were.
find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${DPKG_DEB} --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  if(EXISTS ${tree}/DEBIAN/postinst)
    file(READ ${tree}/DEBIAN/postinst postinst)
    string(REGEX REPLACE "[ \t\n]+" " " postinst "${postinst}")
    if(NOT postinst MATCHES "^#!/bin/sh ?(set -e )?if \\[ \"\\$1\" = \"configure\" \\]; then ldconfig fi ?$")
      message(FATAL_ERROR "${package}: a postinst that is not cpack's call of ldconfig: ${postinst}")
    endif()
    file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
    file(WRITE ${tree}/DEBIAN/triggers "activate-noawait ldconfig\n")
    execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zgzip --build ${tree} ${package}
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
