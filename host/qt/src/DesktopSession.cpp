#include <pagehost/DesktopSession.h>

#include "MainWindow.h"
#include "QuitSignals.h"

#include <pagehost/DesktopFrontEnd.h>
#include <pagehost/Host.h>

#include <QApplication>

namespace pagehost {

DesktopSession::DesktopSession(Host& host) : host_(host), front_(std::make_unique<DesktopFrontEnd>(host)) {}

DesktopSession::~DesktopSession()
{
    // The front end's windows and engine go while the host still runs.
    host_.Shutdown();
    front_.reset();
}

int DesktopSession::Run(const std::vector<std::string>& scripts,
                        std::optional<std::chrono::duration<double>> timeLimit)
{
    // From start-up on: a greeting left open or a long script can be ended too.
    QuitSignals quitSignals([this] { front_->Quit(); });
    front_->SetScriptTimeLimit(timeLimit);
    if (!host_.Start())
        return 1;
    int status = 0;
    if (!host_.QuitRequested())
        front_->Main().show();
    for (const std::string& script : scripts)
        if (!host_.QuitRequested() && !front_->RunScript(script))
            status = 1;
    if (!host_.QuitRequested() && QApplication::exec() != 0)
        status = 1;
    host_.Shutdown();
    return status;
}

} // namespace pagehost
