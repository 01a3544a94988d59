# What `cmake --install BUILD --prefix PREFIX` puts where (the folders are in
# InstallLayout.cmake). Nothing of the tests, benchmarks or fuzz targets.

# The programs: the host (desktop and headless) and the player's local server.
set_target_properties(pagehost jukebox PROPERTIES INSTALL_RPATH "${MELODEX_PROGRAM_INSTALL_RPATH}")
install(TARGETS pagehost jukebox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The SDK runtime that the host and every plug-in share, and the COM runtime.
# No development link or headers: the plug-ins are built with this tree.
set_target_properties(pmsdk comrt PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
install(TARGETS pmsdk comrt LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)

# The host's desktop front end, where the installed host looks for it.
set_target_properties(pagehost-desktop PROPERTIES INSTALL_RPATH "${MELODEX_HOST_LIBRARY_INSTALL_RPATH}")
install(TARGETS pagehost-desktop LIBRARY DESTINATION ${MELODEX_INSTALL_HOSTLIBDIR})

# The plug-ins, where the installed host looks for them.
set_target_properties(melodex velmarcommon PROPERTIES INSTALL_RPATH "${MELODEX_PLUGIN_INSTALL_RPATH}")
install(TARGETS melodex velmarcommon LIBRARY DESTINATION ${MELODEX_INSTALL_PLUGINDIR})

# jukebox's sample library, where the installed jukebox looks for it, and the example scripts.
install(FILES examples/sample-library.json DESTINATION ${MELODEX_INSTALL_DATADIR})
install(FILES examples/now-playing.js examples/list-playlists.js examples/focus-mood.js
  DESTINATION ${MELODEX_INSTALL_DATADIR}/examples)

# The desktop host in the desktop's menus.
install(FILES host/desktop/pagehost.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES host/desktop/pagehost.svg DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)

# Manual pages, compressed as Debian keeps them (-n: the same bytes on every build).
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(page pagehost.1 jukebox.1)
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_SOURCE_DIR}/docs/man/${page} > ${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}
    COMMENT "Compressing the manual page ${page}")
  list(APPEND compressed_pages ${compressed})
endforeach()
add_custom_target(manual-pages ALL DEPENDS ${compressed_pages})
install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# What to read: the README and the documents it links.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/melodex)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/melodex/docs
  PATTERN man EXCLUDE)
