# `cpack -G DEB`: one Debian package per install component, laid out as Debian's library packaging
# has it: libvuzazuz0 (the shared library) and libvuzazuz-qt0 (the Qt widgetset's, apart, so that a
# host without a display installs no Qt), libvuzazuz-dev and libvuzazuz-qt-dev (headers, CMake and
# pkg-config files; the static libraries in a static build), and the programs vuzazuz,
# vuzazuz-windows and vuzazuz-explorer. Each package has its copyright file and its changelog
# (data/debian/), its run-time dependencies from dpkg-shlibdeps, and the library packages an ldconfig
# trigger instead of maintainer scripts (cmake/DebTriggers.cmake), so that removing one leaves
# nothing behind until a purge. The maintainer's address is VUZAZUZ_PACKAGE_MAINTAINER.
set(VUZAZUZ_PACKAGE_MAINTAINER "Vuzazuz developers <developers@vuzazuz.org>" CACHE STRING
  "Maintainer field of the Debian packages (name <address>)")

set(CPACK_PACKAGE_NAME vuzazuz)
set(CPACK_PACKAGE_VENDOR "Vuzazuz")
set(CPACK_PACKAGE_CONTACT "${VUZAZUZ_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "move report templates between report-explorer databases and exchange files")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
# libpq is loaded at run time, when a PostgreSQL database is opened, so dpkg-shlibdeps does not see
# it: the packages of programs and of the shared library name it.
set(vuzazuz_libpq_depends "libpq5 (>= 14)")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebTriggers.cmake)

# The changelog's newest entry is the version built: a package whose changelog says another is
# refused by the archive.
file(STRINGS ${PROJECT_SOURCE_DIR}/data/debian/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^vuzazuz \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "data/debian/changelog begins with '${changelog_top}', not with version ${PROJECT_VERSION}")
endif()
set(changelog_gz ${PROJECT_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/debian
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/data/debian/changelog > ${changelog_gz}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/debian/changelog)
add_custom_target(vuzazuz_changelog ALL DEPENDS ${changelog_gz})

# component package-name section description: the package of the component, with its copyright and
# changelog (in the packages only: a plain install leaves them out).
function(vuzazuz_package component name section summary description)
  string(TOUPPER ${component} c)
  set(CPACK_DEBIAN_${c}_PACKAGE_NAME ${name} PARENT_SCOPE)
  set(CPACK_DEBIAN_${c}_PACKAGE_SECTION ${section} PARENT_SCOPE)
  set(CPACK_DEBIAN_${c}_DESCRIPTION "${summary}\n${description}" PARENT_SCOPE)
  install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright ${changelog_gz}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name} COMPONENT ${component} EXCLUDE_FROM_ALL)
  set(CPACK_COMPONENTS_ALL ${CPACK_COMPONENTS_ALL} ${component} PARENT_SCOPE)
endfunction()

set(what "Vuzazuz moves report templates between report-explorer databases (a folder
table and an item table, on SQLite or PostgreSQL) and stand-alone exchange
files (.vav), and back.")
set(CPACK_COMPONENTS_ALL)
set(major ${PROJECT_VERSION_MAJOR})
if(VUZAZUZ_SHARED)
  vuzazuz_package(lib libvuzazuz${major} libs "library that moves report templates to and from exchange files"
    "${what}\n.\nThis package holds the shared library: the component, its exchange files,\ndatabase statements, transfers and window logic, without Qt.")
  set(CPACK_DEBIAN_LIB_PACKAGE_DEPENDS "${vuzazuz_libpq_depends}")
  # The programs' and the development packages find the libraries in the packages that build them.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(dev_depends "libvuzazuz${major} (= ${PROJECT_VERSION})")
  if(TARGET vuzazuz_qt_shared)
    vuzazuz_package(qtlib libvuzazuz-qt${major} libs "Qt 6 widgetset of the Vuzazuz library"
      "${what}\n.\nThis package holds the Qt widgetset: real windows for the library's forms.")
    set(CPACK_DEBIAN_QTLIB_PACKAGE_DEPENDS "libvuzazuz${major} (= ${PROJECT_VERSION})")
    # dpkg-shlibdeps finds the library it links in the build tree; the dependency on its package is
    # the line above.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
    set(qtdev_depends "libvuzazuz-qt${major} (= ${PROJECT_VERSION}), ")
  endif()
else()
  set(dev_depends "libsqlite3-dev")
endif()
vuzazuz_package(dev libvuzazuz-dev libdevel "development files of the Vuzazuz library"
  "${what}\n.\nThis package holds the headers, the CMake package and the pkg-config file.\nHosts include <vuzazuz/Vuzazuz.h> and link Vuzazuz::vuzazuz; the Qt widgetset\n(Vuzazuz::qt) is in libvuzazuz-qt-dev.")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${dev_depends}")
if(VUZAZUZ_WITH_QT)
  set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS libvuzazuz-qt-dev)
  vuzazuz_package(qtdev libvuzazuz-qt-dev libdevel "development files of the Vuzazuz Qt widgetset"
    "${what}\n.\nThis package holds the Qt widgetset's header and its CMake targets\n(Vuzazuz::qt).")
  set(CPACK_DEBIAN_QTDEV_PACKAGE_DEPENDS "libvuzazuz-dev (= ${PROJECT_VERSION}), ${qtdev_depends}qt6-base-dev")
endif()
vuzazuz_package(cli vuzazuz utils "command line to move report templates to and from exchange files"
  "${what}\n.\nThe command vuzazuz exports and imports reports and folders, shows, packs and\nconverts exchange files and templates; it needs no display and no Qt.")
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "${vuzazuz_libpq_depends}")
if(TARGET vuzazuz-windows)
  # vuzazuz links no Qt; its edit and edit-template run the window program of this package.
  vuzazuz_package(windows vuzazuz-windows x11 "editor windows of the vuzazuz command"
    "${what}\n.\nThis package holds the windows of vuzazuz edit (the exchange file editor)\nand vuzazuz edit-template (the template editor), on Qt 6.")
  set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS vuzazuz-windows)
  set(CPACK_DEBIAN_WINDOWS_PACKAGE_DEPENDS "vuzazuz (= ${PROJECT_VERSION}), ${vuzazuz_libpq_depends}")
endif()
if(TARGET vuzazuz-explorer)
  vuzazuz_package(desktop vuzazuz-explorer x11 "desktop window on a report-explorer database"
    "${what}\n.\nThe explorer shows a database's folder tree and items, exports and imports\nreports and folders (also by dropping files), and opens both editors.")
  set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "${vuzazuz_libpq_depends}")
endif()

include(CPack)
