#pragma once
// The desktop host: pagehost in a real window (Qt 6 Widgets). Only this
// library sees Qt.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pagehost {

struct HostOptions;

/** Empty when a window can be shown here; otherwise why not, as one line. */
std::string DesktopUnavailableReason();

/**
 * Starts a host with `options` behind the desktop front end, runs `scripts`
 * (their output goes to the script window and to standard output; each stops
 * after `timeLimit` when one is given), shows the main window and runs until
 * the person quits (see DesktopSession). Answers the exit status.
 */
int RunDesktop(const HostOptions& options, const std::vector<std::string>& scripts,
               std::optional<std::chrono::duration<double>> timeLimit, int argc, char** argv);

} // namespace pagehost
