# What `cmake --install BUILD --prefix PREFIX` puts where (the folders are in
# InstallLayout.cmake). Nothing of the tests, benchmarks or fuzz targets.

# Run paths. Left to itself, CMake links what it installs with the build
# tree's run path padded with ':' (room for the installed one, written in its
# place on install), and that padding ends it in an empty entry, which the
# loader takes for the working folder. So the programs and plug-ins here keep
# the run path they are linked with (BUILD_WITH_INSTALL_RPATH: no padding),
# one of this file's making, and their install writes the installed one over it:
#   built: the build's library folder, absolute, so that a copy of a program
#     or a link to a plug-in elsewhere (as the tests make) loads it all the same;
#   installed: RUN_PATH, relative to the file's own folder ($ORIGIN).
# The installed run path takes the built one's room, so a build folder with a
# shorter path than it gets trailing slashes on its library folder (the same folder).
#
# melodex_install_linked(TARGETS target... KIND RUNTIME|LIBRARY DESTINATION dir RUN_PATH path)
function(melodex_install_linked)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "KIND;DESTINATION;RUN_PATH" "TARGETS")
  if(NOT arg_TARGETS OR NOT arg_KIND OR NOT arg_DESTINATION OR NOT arg_RUN_PATH OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "melodex_install_linked(TARGETS target... KIND RUNTIME|LIBRARY DESTINATION dir "
      "RUN_PATH path), not: ${ARGV}")
  endif()
  set(built ${MELODEX_LIBRARY_DIR})
  string(LENGTH "${arg_RUN_PATH}" needed)
  string(LENGTH "${built}" room)
  if(room LESS needed)
    math(EXPR missing "${needed} - ${room}")
    string(REPEAT "/" ${missing} slashes)
    string(APPEND built "${slashes}")
  endif()
  set_target_properties(${arg_TARGETS} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${built}")
  install(TARGETS ${arg_TARGETS} ${arg_KIND} DESTINATION ${arg_DESTINATION})
  foreach(target IN LISTS arg_TARGETS)
    set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${arg_DESTINATION}/$<TARGET_FILE_NAME:${target}>")
    install(CODE "file(RPATH_SET FILE \"${installed}\" NEW_RPATH \"${arg_RUN_PATH}\")")
  endforeach()
endfunction()

# The programs: the host (desktop and headless) and the player's local server.
melodex_install_linked(TARGETS pagehost jukebox KIND RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  RUN_PATH "${MELODEX_PROGRAM_INSTALL_RPATH}")

# The SDK runtime that the host and every plug-in share, and the COM runtime.
# No development link or headers: the plug-ins are built with this tree.
set_target_properties(pmsdk comrt PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
install(TARGETS pmsdk comrt LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)

# The host's desktop front end, where the installed host looks for it.
melodex_install_linked(TARGETS pagehost-desktop KIND LIBRARY DESTINATION ${MELODEX_INSTALL_HOSTLIBDIR}
  RUN_PATH "${MELODEX_HOST_LIBRARY_INSTALL_RPATH}")

# The plug-ins, where the installed host looks for them.
melodex_install_linked(TARGETS melodex velmarcommon KIND LIBRARY DESTINATION ${MELODEX_INSTALL_PLUGINDIR}
  RUN_PATH "${MELODEX_PLUGIN_INSTALL_RPATH}")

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
