#pragma once
// The seam between the pagehost program and its desktop front end, which is
// a library of its own (libpagehost-desktop.so, with Qt) that the program
// loads only when a window is wanted; run headless, no toolkit is loaded.
// The library carries its own copy of the host's core, so nothing crosses
// this seam but what is declared here.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pagehost {

struct HostOptions;

/**
 * What the desktop library offers. The functions are those of
 * pagehost/Desktop.h; they run on the program's main thread, which becomes
 * the GUI thread. The table is static in the library and lives as long as
 * the library stays loaded.
 */
struct DesktopEntry {
    /** The build the library comes from (kDesktopBuild): the program refuses a library of another build. */
    const char* build;
    /** Empty when a window can be shown here; otherwise why not, as one line. */
    std::string (*unavailableReason)();
    /** Runs the desktop host until the person quits; answers the exit status. */
    int (*run)(const HostOptions& options, const std::vector<std::string>& scripts,
               std::optional<std::chrono::duration<double>> timeLimit, int argc, char** argv);
};

/** The name of the library's one exported function, of type DesktopEntryFn. */
inline constexpr const char* kDesktopEntrySymbol = "PagehostDesktopEntry";
using DesktopEntryFn = const DesktopEntry* (*)();

/**
 * The build both sides must share, since C++ objects cross the seam: the
 * version, the compiler and the build type, set by the build.
 */
#ifndef PAGEHOST_DESKTOP_BUILD
#error "PAGEHOST_DESKTOP_BUILD: what identifies this build to the desktop library, set by the build"
#endif
inline constexpr const char* kDesktopBuild = PAGEHOST_DESKTOP_BUILD;

} // namespace pagehost
