#include <pagehost/DesktopFrontEnd.h>

#include "AlertBox.h"
#include "DialogWindow.h"
#include "ForwardingBuffer.h"
#include "MainWindow.h"
#include "PanelWindow.h"
#include "ScriptWindow.h"
#include "ShortcutDialog.h"

#include <pagehost/Dialogs.h>
#include <pagehost/Host.h>
#include <pagehost/Menus.h>
#include <pagehost/Panels.h>
#include <pagehost/ScriptEngine.h>
#include <pagehost/Shortcuts.h>
#include <pagehost/TaskScheduler.h>
#include <sdk/IDialog.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>

#include <iostream>

namespace pagehost {
namespace {

/** How often the host's clock catches up with real time. */
constexpr int kTickMs = 50;
/** How often a running script lets the window handle its events. */
constexpr std::chrono::milliseconds kScriptPulse{30};

/** Takes `window` out of `owner` and lets Qt delete it once the current event is done. */
template <class Key, class Window> void Retire(std::map<Key, std::unique_ptr<Window>>& owner, Key key)
{
    const auto it = owner.find(key);
    if (it == owner.end())
        return;
    Window* window = it->second.release();
    owner.erase(it);
    window->hide();
    window->deleteLater();
}

} // namespace

DesktopFrontEnd::DesktopFrontEnd(Host& host) : host_(host), clock_(std::make_unique<QElapsedTimer>())
{
    host_.SetFrontEnd(this);
    clock_->start();
    ticker_ = new QTimer(this);
    ticker_->setInterval(kTickMs);
    connect(ticker_, &QTimer::timeout, this, [this] { Tick(); });
    ticker_->start();
    // A timer rather than a posted call: starting it again and again costs no wake-up of the loop.
    updater_ = new QTimer(this);
    updater_->setSingleShot(true);
    updater_->setInterval(0);
    connect(updater_, &QTimer::timeout, this, [this] { UpdatePanels(); });
    qApp->installEventFilter(this);
}

DesktopFrontEnd::~DesktopFrontEnd()
{
    qApp->removeEventFilter(this);
    host_.SetFrontEnd(nullptr);
    engine_.reset();
    // Windows go before the main window, their Qt parent.
    panels_.clear();
    dialogs_.clear();
    shortcuts_.reset();
    scripts_.reset();
    main_.reset();
}

MainWindow& DesktopFrontEnd::Main()
{
    // Built on first use: the host's menus exist once it has started.
    if (!main_)
        main_ = std::make_unique<MainWindow>(*this, host_.Menus(), host_.Shortcuts());
    return *main_;
}

void DesktopFrontEnd::Tick()
{
    // An alert blocks the host as it blocks the headless one: no idle task runs under it.
    if (!alerts_.empty())
        return;
    // Twice: the tasks' own time (a save, say) passes too, so that a task added next is timed from now.
    for (int pass = 0; pass < 2; ++pass)
        if (const auto now = std::uint64_t(clock_->elapsed()); now > host_.Scheduler().Now())
            host_.Scheduler().AdvanceTo(now);
    // What the idle tasks changed, in this same turn.
    UpdatePanels();
}

bool DesktopFrontEnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::Quit && !quitting_) {
        quitting_ = true;
        host_.RequestQuit();
        StopScript();
    }
    return QObject::eventFilter(watched, event);
}

int16 DesktopFrontEnd::ShowAlert(const Alert& alert)
{
    // Once the session ends no one is there to answer: the alert goes to
    // standard error and is answered as the headless host answers it.
    if (quitting_)
        return host_.Headless().ShowAlert(alert);
    AlertBox box(alert, QApplication::activeWindow() ? QApplication::activeWindow() : main_.get());
    alerts_.push_back(&box);
    const int16 answer = box.Ask();
    std::erase(alerts_, &box);
    return answer;
}

void DesktopFrontEnd::ShowDialog(HostDialog& dialog)
{
    auto window = std::make_unique<DialogWindow>(*this, dialog);
    window->setModal(dialog.Type() == IDialog::kModal);
    window->show();
    window->raise();
    window->activateWindow();
    dialogs_[&dialog] = std::move(window);
}

void DesktopFrontEnd::CloseDialog(HostDialog& dialog)
{
    Retire(dialogs_, static_cast<const HostDialog*>(&dialog));
}

DialogWindow* DesktopFrontEnd::WindowOf(const HostDialog& dialog) const
{
    const auto it = dialogs_.find(&dialog);
    return it == dialogs_.end() ? nullptr : it->second.get();
}

void DesktopFrontEnd::ShowShortcutEditor()
{
    if (!shortcuts_)
        shortcuts_ = std::make_unique<ShortcutDialog>(*this, host_.Shortcuts());
    shortcuts_->Reload();
    shortcuts_->show();
    shortcuts_->raise();
    shortcuts_->activateWindow();
}

ScriptWindow& DesktopFrontEnd::Scripts()
{
    if (!scripts_)
        scripts_ = std::make_unique<ScriptWindow>(&Main(), [this] { StopScript(); });
    return *scripts_;
}

void DesktopFrontEnd::ShowRunScript()
{
    const QString file = QFileDialog::getOpenFileName(&Main(), QStringLiteral("Run Script"), QString(),
                                                      QStringLiteral("JavaScript (*.js);;All files (*)"));
    if (file.isEmpty())
        return;
    QTimer::singleShot(0, this, [this, path = file.toStdString()] { RunScript(path); });
}

ScriptEngine& DesktopFrontEnd::Engine()
{
    if (!engine_) {
        scriptOutput_ = std::make_unique<ForwardingBuffer>([this](const std::string& text) { ShowScriptOutput(text); });
        scriptStream_ = std::make_unique<std::ostream>(scriptOutput_.get());
        engine_ = std::make_unique<ScriptEngine>(host_, *scriptStream_);
        engine_->SetTimeLimit(scriptTimeLimit_);
        engine_->SetPulse(
            [this] {
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                if (host_.QuitRequested())
                    StopScript();
            },
            kScriptPulse);
    }
    return *engine_;
}

void DesktopFrontEnd::ShowScriptOutput(const std::string& text)
{
    Scripts().AppendOutput(QString::fromStdString(text));
    std::cout << text << std::flush;
}

void DesktopFrontEnd::SetScriptTimeLimit(std::optional<std::chrono::duration<double>> limit)
{
    scriptTimeLimit_ = limit;
    if (engine_)
        engine_->SetTimeLimit(limit);
}

bool DesktopFrontEnd::ScriptRunning() const { return engine_ && engine_->Running(); }

void DesktopFrontEnd::StopScript()
{
    if (engine_)
        engine_->Stop();
}

bool DesktopFrontEnd::RunScript(const std::string& path)
{
    ScriptWindow& window = Scripts();
    window.show();
    window.raise();
    window.activateWindow();
    ScriptEngine& engine = Engine();
    std::optional<std::string> failure;
    if (engine.Running()) {
        failure = path + ": not run: another script is running";
    } else {
        window.SetRunning(QString::fromStdString(path));
        failure = engine.RunFile(path);
        *scriptStream_ << std::flush;
        // The window may be gone when the session ended meanwhile.
        if (scripts_)
            scripts_->SetRunning({});
    }
    if (failure) {
        Scripts().AppendFailure(QString::fromStdString(*failure));
        std::cerr << "pagehost: " << *failure << std::endl;
    }
    AfterUserOperation();
    return !failure;
}

void DesktopFrontEnd::Quit()
{
    if (quitting_)
        return;
    quitting_ = true;
    host_.RequestQuit();
    StopScript();
    // Innermost first: each returns to the one below it.
    for (auto it = alerts_.rbegin(); it != alerts_.rend(); ++it)
        (*it)->Cancel();
    // Every event loop ends once control is back in it; nothing when none
    // runs yet (start-up, a script run before it): the session then does not start one.
    QCoreApplication::exit(0);
}

void DesktopFrontEnd::ShowPanel(HostPanel& panel)
{
    auto window = std::make_unique<PanelWindow>(*this, panel, host_.Strings(), host_.Resources());
    if (const std::optional<PanelPosition>& at = panel.Position()) {
        window->move(at->x, at->y);
    } else {
        const QRect main = Main().geometry();
        window->move(main.right() - window->width() - 24, main.top() + 48);
    }
    PanelWindow* shown = window.get();
    panels_[&panel] = std::move(window);
    shown->show();
    panel.SetPosition({int32(shown->x()), int32(shown->y())});
    shown->Sync();
}

void DesktopFrontEnd::HidePanel(HostPanel& panel)
{
    Retire(panels_, static_cast<const HostPanel*>(&panel));
}

PanelWindow* DesktopFrontEnd::WindowOf(const HostPanel& panel) const
{
    const auto it = panels_.find(&panel);
    return it == panels_.end() ? nullptr : it->second.get();
}

void DesktopFrontEnd::RedrawWidget(const IControlView& widget)
{
    for (const auto& [panel, window] : panels_)
        if (window->Redraw(widget)) {
            if (!updater_->isActive())
                updater_->start();
            return;
        }
}

void DesktopFrontEnd::UpdatePanels()
{
    updater_->stop();
    for (const auto& [panel, window] : panels_)
        window->Update();
}

void DesktopFrontEnd::AfterUserOperation()
{
    UpdatePanels();
    host_.Dialogs().Purge();
    if (host_.QuitRequested() && !quitting_)
        Quit();
}

void DesktopFrontEnd::BindingsChanged()
{
    if (main_)
        main_->RebuildShortcuts();
}

} // namespace pagehost
