#include <pagehost/Desktop.h>

#include "MainWindow.h"

#include <pagehost/DesktopFrontEnd.h>
#include <pagehost/Host.h>

#include <QApplication>

#include <cstdlib>
#include <iostream>

namespace pagehost {

std::string DesktopUnavailableReason()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return {};
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display && *display) || (wayland && *wayland))
        return {};
    return "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

int RunDesktop(const HostOptions& options, const std::vector<std::string>& scripts, int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pagehost"));
    int status = 0;
    {
        Host host(options, std::cerr);
        DesktopFrontEnd front(host);
        if (!host.Start())
            return 1;
        front.Main().show();
        for (const std::string& script : scripts)
            if (!host.QuitRequested() && !front.RunScript(script))
                status = 1;
        if (!host.QuitRequested())
            status = QApplication::exec() == 0 ? status : 1;
        host.Shutdown();
    }
    return status;
}

} // namespace pagehost
