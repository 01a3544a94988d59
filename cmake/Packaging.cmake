# The Debian package: `cpack -G DEB` in a release build writes
# melodex_VERSION_ARCH.deb with what cmake --install installs, under /usr.
# Its dependencies are read from the shared libraries that the programs and
# plug-ins link (dpkg-shlibdeps), so they name exactly what this build needs.
set(CPACK_PACKAGE_NAME melodex)
set(CPACK_PACKAGE_VENDOR Velmar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Velmar Melodex developers <melodex@velmar.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "music player panel for a page-layout host, with the host and a player server")
set(CPACK_PACKAGE_DESCRIPTION
  "Melodex lets a person laying out pages control their music player without leaving the page-layout host: a floating panel with the player's playlists, tracks and playing song, actions for keyboard shortcuts, scripting events and a small preferences record.
This package holds the plug-in, pagehost (the host, with a desktop window and a headless mode for scripts), jukebox (the player's local server, playing a built-in library or a real MPD), their shared runtimes, a sample library and example scripts.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plug-ins at run time: without them the desktop host opens no window.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The players jukebox can control besides its own: MPD, and any MPRIS player (mpv needs mpv-mpris).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mpd, mpv-mpris, playerctl")

include(CPack)
