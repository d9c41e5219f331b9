# What `cmake --install` puts where: the library (static parts, or one shared library and one for the
# Qt widgetset), its public headers under include/vuzazuz, a CMake package and a pkg-config file, the
# two programs with their man pages and completions (bash, zsh, fish), and the explorer's desktop
# entry and icon.
# Components, one Debian package each (Packaging.cmake): lib and qtlib (the shared libraries, the Qt
# widgetset's apart so that a host without a display pulls in no Qt), dev and qtdev (headers, static
# libraries, CMake and pkg-config files, each with the part its library has), cli (vuzazuz), windows
# (libexec/vuzazuz/vuzazuz-windows, the windows of vuzazuz edit) and desktop (vuzazuz-explorer).
include(CMakePackageConfigHelpers)

set(VUZAZUZ_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vuzazuz)
set(vuzazuz_core_parts vuzazuz_rtl vuzazuz_vcl vuzazuz_ado vuzazuz_rb vuzazuz_datafile vuzazuz_database vuzazuz_transfer vuzazuz_editors vuzazuz vuzazuz_host)

if(VUZAZUZ_SHARED)
  # One shared library from the objects of every part, so that a host links one file.
  add_library(vuzazuz_shared SHARED)
  foreach(part IN LISTS vuzazuz_core_parts)
    target_sources(vuzazuz_shared PRIVATE $<TARGET_OBJECTS:${part}>)
  endforeach()
  target_include_directories(vuzazuz_shared PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_compile_features(vuzazuz_shared PUBLIC cxx_std_20)
  target_link_libraries(vuzazuz_shared PRIVATE PkgConfig::SQLITE3 ${CMAKE_DL_LIBS})
  target_link_options(vuzazuz_shared PRIVATE LINKER:--no-undefined)
  set_target_properties(vuzazuz_shared PROPERTIES OUTPUT_NAME vuzazuz EXPORT_NAME vuzazuz
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  set(vuzazuz_installed vuzazuz_shared)
  if(VUZAZUZ_WITH_QT)
    add_library(vuzazuz_qt_shared SHARED $<TARGET_OBJECTS:vuzazuz_qt>)
    target_link_libraries(vuzazuz_qt_shared PUBLIC vuzazuz_shared Qt6::Widgets)
    target_compile_features(vuzazuz_qt_shared PUBLIC cxx_std_20)
    target_link_options(vuzazuz_qt_shared PRIVATE LINKER:--no-undefined)
    set_target_properties(vuzazuz_qt_shared PROPERTIES OUTPUT_NAME vuzazuz-qt EXPORT_NAME qt
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    set(vuzazuz_qt_installed vuzazuz_qt_shared)
  endif()
else()
  # A host links Vuzazuz::vuzazuz and gets the parts below it through its link interface.
  set_target_properties(vuzazuz_rtl PROPERTIES EXPORT_NAME rtl)
  set_target_properties(vuzazuz_vcl PROPERTIES EXPORT_NAME vcl)
  set_target_properties(vuzazuz_ado PROPERTIES EXPORT_NAME ado)
  set_target_properties(vuzazuz_rb PROPERTIES EXPORT_NAME rbuilder)
  set_target_properties(vuzazuz_datafile PROPERTIES EXPORT_NAME datafile)
  set_target_properties(vuzazuz_database PROPERTIES EXPORT_NAME database)
  set_target_properties(vuzazuz_transfer PROPERTIES EXPORT_NAME transfer)
  set_target_properties(vuzazuz_editors PROPERTIES EXPORT_NAME editors)
  set(vuzazuz_installed ${vuzazuz_core_parts})
  if(VUZAZUZ_WITH_QT)
    set_target_properties(vuzazuz_qt PROPERTIES EXPORT_NAME qt)
    set(vuzazuz_qt_installed vuzazuz_qt)
  endif()
endif()

# Hosts include <vuzazuz/...> with the prefix's include directory alone.
install(TARGETS ${vuzazuz_installed} EXPORT VuzazuzTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT VuzazuzTargets NAMESPACE Vuzazuz:: DESTINATION ${VUZAZUZ_CMAKE_DIR} COMPONENT dev)
if(vuzazuz_qt_installed)
  # A set of its own, loaded only where Qt 6 Widgets is found, so that hosts without Qt still work.
  install(TARGETS ${vuzazuz_qt_installed} EXPORT VuzazuzQtTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT qtdev
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT qtlib NAMELINK_COMPONENT qtdev
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT VuzazuzQtTargets NAMESPACE Vuzazuz:: DESTINATION ${VUZAZUZ_CMAKE_DIR} COMPONENT qtdev)
endif()

# The public headers: what <vuzazuz/Vuzazuz.h> (the component with what a host sets it up with) and
# the component's and the package's headers include, and, for Vuzazuz::qt, the Qt widgetset's
# header; written for the install by cmake/PublicHeaders.cmake whenever a header changes.
file(GLOB_RECURSE vuzazuz_all_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/*.h
  ${PROJECT_SOURCE_DIR}/platform/*.h ${PROJECT_SOURCE_DIR}/component/*.h ${PROJECT_SOURCE_DIR}/datafile/*.h
  ${PROJECT_SOURCE_DIR}/database/*.h ${PROJECT_SOURCE_DIR}/transfer/*.h ${PROJECT_SOURCE_DIR}/editors/*.h
  ${PROJECT_SOURCE_DIR}/package/*.h ${PROJECT_SOURCE_DIR}/host/*.h)
file(GLOB vuzazuz_core_roots RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/component/*.h
  ${PROJECT_SOURCE_DIR}/package/*.h)
list(PREPEND vuzazuz_core_roots include/vuzazuz/Vuzazuz.h)
string(REPLACE ";" "|" vuzazuz_core_roots "${vuzazuz_core_roots}")
set(public_headers ${PROJECT_BINARY_DIR}/public-headers)
set(public_qt_dir)
if(vuzazuz_qt_installed)
  set(public_qt_dir ${public_headers}/qt)
endif()
add_custom_command(OUTPUT ${public_headers}/stamp
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} "-DCORE_ROOTS=${vuzazuz_core_roots}"
          -DCORE_DIR=${public_headers}/core -DQT_ROOTS=platform/vcl/qt/QtWidgetset.h -DQT_DIR=${public_qt_dir}
          -DSTAMP=${public_headers}/stamp -P ${PROJECT_SOURCE_DIR}/cmake/PublicHeaders.cmake
  DEPENDS ${vuzazuz_all_headers} ${PROJECT_SOURCE_DIR}/cmake/PublicHeaders.cmake
  COMMENT "Writing the public headers" VERBATIM)
add_custom_target(vuzazuz_public_headers ALL DEPENDS ${public_headers}/stamp)
install(DIRECTORY ${public_headers}/core/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
if(vuzazuz_qt_installed)
  install(DIRECTORY ${public_headers}/qt/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT qtdev)
endif()

configure_package_config_file(cmake/VuzazuzConfig.cmake.in ${PROJECT_BINARY_DIR}/VuzazuzConfig.cmake
  INSTALL_DESTINATION ${VUZAZUZ_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VuzazuzConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VuzazuzConfig.cmake ${PROJECT_BINARY_DIR}/VuzazuzConfigVersion.cmake
  DESTINATION ${VUZAZUZ_CMAKE_DIR} COMPONENT dev)

# pkg-config: paths relative to the file, so that a tree installed under another prefix still works.
set(VUZAZUZ_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH VUZAZUZ_PC_TO_PREFIX /${VUZAZUZ_PC_DIR} /)
string(REGEX REPLACE "/$" "" VUZAZUZ_PC_TO_PREFIX "${VUZAZUZ_PC_TO_PREFIX}")
if(VUZAZUZ_SHARED)
  # The shared library loads the client libraries itself, and the headers include none of theirs.
  set(VUZAZUZ_PC_LIBS "-lvuzazuz")
  set(VUZAZUZ_PC_REQUIRES "")
else()
  # Static parts in link order, with the client libraries they call.
  set(VUZAZUZ_PC_LIBS "-lvuzazuz -lvuzazuz_editors -lvuzazuz_transfer -lvuzazuz_database -lvuzazuz_datafile -lvuzazuz_rb -lvuzazuz_ado -lvuzazuz_vcl -lvuzazuz_rtl")
  set(VUZAZUZ_PC_REQUIRES "sqlite3")
  foreach(lib IN LISTS CMAKE_DL_LIBS)
    string(APPEND VUZAZUZ_PC_LIBS " -l${lib}")
  endforeach()
endif()
if(VUZAZUZ_SANITIZE)
  string(APPEND VUZAZUZ_PC_LIBS " -fsanitize=address,undefined")
endif()
configure_file(cmake/vuzazuz.pc.in ${PROJECT_BINARY_DIR}/vuzazuz.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vuzazuz.pc DESTINATION ${VUZAZUZ_PC_DIR} COMPONENT dev)

# The programs, their man pages and completion.
install(TARGETS vuzazuz_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
if(TARGET vuzazuz-windows)
  # The windows of `vuzazuz edit` and `edit-template`, which vuzazuz runs: a package of its own, so
  # that the command line needs no Qt.
  install(TARGETS vuzazuz-windows RUNTIME DESTINATION ${VUZAZUZ_WINDOWS_DIR} COMPONENT windows)
endif()
# The man pages (vuzazuz(1), vuzazuz-COMMAND(1)) and the bash, zsh and fish completions, written by
# vuzazuz_docs from the command line that vuzazuz sets up, so that they say what --help says.
set(docs_dir ${PROJECT_BINARY_DIR}/docs)
add_custom_command(OUTPUT ${docs_dir}/stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${docs_dir}/man ${docs_dir}/completion
  COMMAND vuzazuz_docs ${docs_dir}
  COMMAND sh -c "gzip -9nf '${docs_dir}'/man/*.1"
  COMMAND ${CMAKE_COMMAND} -E touch ${docs_dir}/stamp
  DEPENDS vuzazuz_docs
  COMMENT "Writing the man pages and completions of vuzazuz from its command line")
add_custom_target(vuzazuz_man ALL DEPENDS ${docs_dir}/stamp)
install(DIRECTORY ${docs_dir}/man/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli
  FILES_MATCHING PATTERN "*.1.gz")
install(FILES ${docs_dir}/completion/vuzazuz.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME vuzazuz COMPONENT cli)
install(FILES ${docs_dir}/completion/_vuzazuz DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
  COMPONENT cli)
install(FILES ${docs_dir}/completion/vuzazuz.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d
  COMPONENT cli)

if(TARGET vuzazuz-explorer)
  install(TARGETS vuzazuz-explorer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/vuzazuz-explorer.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/data/vuzazuz-explorer.1 > ${PROJECT_BINARY_DIR}/man/vuzazuz-explorer.1.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/data/vuzazuz-explorer.1)
  add_custom_target(vuzazuz_explorer_man ALL DEPENDS ${PROJECT_BINARY_DIR}/man/vuzazuz-explorer.1.gz)
  install(FILES ${PROJECT_BINARY_DIR}/man/vuzazuz-explorer.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT desktop)
  # The desktop's menu entry and the program's icon at every size drawn.
  install(FILES apps/explorer/vuzazuz-explorer.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    COMPONENT desktop)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES package/icons/vuzazuz-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME vuzazuz.png COMPONENT desktop)
  endforeach()
  install(FILES package/icons/vuzazuz.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    COMPONENT desktop)
endif()
