/*
 * Checks the environment for a display and runs one session, with the application, host and
 * session all living on RunDesktop's stack.
 */
#include <pagehost/Desktop.h>

#include <pagehost/DesktopSession.h>
#include <pagehost/Host.h>

#include <QApplication>

#include <cstdlib>
#include <iostream>

namespace pagehost {

std::string DesktopUnavailableReason()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // A platform chosen by name may need no display, as "offscreen" does.
    if (platform && *platform)
        return {};
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display && *display) || (wayland && *wayland))
        return {};
    return "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

int RunDesktop(const HostOptions& options, const std::vector<std::string>& scripts,
               std::optional<std::chrono::duration<double>> timeLimit, int argc, char** argv)
{
    // Declared first, so destroyed last: the session's widgets need it, and the session in turn
    // uses the host.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pagehost"));
    Host host(options, std::cerr);
    DesktopSession session(host);
    return session.Run(scripts, timeLimit);
}

} // namespace pagehost
