#pragma once
// One session of the desktop host, from start-up to quitting: the host behind
// its desktop front end, the scripts given on the command line, the event
// loop until the person quits (File > Quit, the main window's close button),
// or the process is asked to end (SIGTERM, SIGINT, SIGHUP), and the host's
// shut-down. On the GUI thread; needs a QApplication.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pagehost {

class DesktopFrontEnd;
class Host;

class DesktopSession {
public:
    /** Puts a desktop front end before `host`, which has not started yet and outlives the session. */
    explicit DesktopSession(Host& host);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    DesktopFrontEnd& Front() const { return *front_; }

    /**
     * Starts the host, shows the main window, runs `scripts` in order (each
     * within `timeLimit` when given, a failure shown and the next one run),
     * handles events until the session ends, then shuts the host down.
     * Answers the exit status: 1 when the host could not start or a script
     * failed, else 0.
     */
    int Run(const std::vector<std::string>& scripts,
            std::optional<std::chrono::duration<double>> timeLimit = std::nullopt);

private:
    Host& host_;
    std::unique_ptr<DesktopFrontEnd> front_;
};

} // namespace pagehost
