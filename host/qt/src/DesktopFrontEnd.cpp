#include <pagehost/DesktopFrontEnd.h>

#include "DialogWindow.h"
#include "MainWindow.h"
#include "PanelWindow.h"
#include "ScriptWindow.h"
#include "ShortcutDialog.h"

#include <pagehost/Host.h>
#include <pagehost/ScriptEngine.h>
#include <sdk/IDialog.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <iostream>
#include <sstream>

namespace pagehost {
namespace {

/** How often the host's clock catches up with real time. */
constexpr int kTickMs = 50;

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
}

DesktopFrontEnd::~DesktopFrontEnd()
{
    host_.SetFrontEnd(nullptr);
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
        main_ = std::make_unique<MainWindow>(*this);
    return *main_;
}

void DesktopFrontEnd::Tick()
{
    // An alert blocks the host as it blocks the headless one: no idle task runs under it.
    if (alertsOpen_ > 0)
        return;
    const auto now = std::uint64_t(clock_->elapsed());
    if (now > host_.Scheduler().Now())
        host_.Scheduler().AdvanceTo(now);
}

int16 DesktopFrontEnd::ShowAlert(const Alert& alert)
{
    QMessageBox box(alert.kind == Alert::Kind::Error ? QMessageBox::Critical : QMessageBox::Information,
                    QStringLiteral("pagehost"), QString::fromStdString(alert.text), QMessageBox::NoButton,
                    QApplication::activeWindow() ? QApplication::activeWindow() : main_.get());
    box.setTextFormat(Qt::PlainText);
    std::vector<QPushButton*> buttons;
    const std::vector<std::string> texts = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    for (const std::string& text : texts) {
        QPushButton* button = box.addButton(QString::fromStdString(text), QMessageBox::AcceptRole);
        buttons.push_back(button);
        const auto number = int16(buttons.size());
        if (number == alert.defaultButton)
            box.setDefaultButton(button);
        if (number == alert.cancelButton)
            box.setEscapeButton(button);
    }
    ++alertsOpen_;
    box.exec();
    --alertsOpen_;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i])
            return int16(i + 1);
    return alert.cancelButton;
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
        shortcuts_ = std::make_unique<ShortcutDialog>(*this);
    shortcuts_->Reload();
    shortcuts_->show();
    shortcuts_->raise();
    shortcuts_->activateWindow();
}

ScriptWindow& DesktopFrontEnd::Scripts()
{
    if (!scripts_)
        scripts_ = std::make_unique<ScriptWindow>(&Main());
    return *scripts_;
}

void DesktopFrontEnd::ShowRunScript()
{
    const QString file = QFileDialog::getOpenFileName(&Main(), QStringLiteral("Run Script"), QString(),
                                                      QStringLiteral("JavaScript (*.js);;All files (*)"));
    if (file.isEmpty())
        return;
    RunScript(file.toStdString());
}

bool DesktopFrontEnd::RunScript(const std::string& path)
{
    ScriptWindow& window = Scripts();
    window.show();
    window.raise();
    std::ostringstream out;
    ScriptEngine engine(host_, out);
    const std::optional<std::string> failure = engine.RunFile(path);
    window.AppendOutput(QString::fromStdString(out.str()));
    std::cout << out.str() << std::flush;
    if (failure) {
        window.AppendFailure(QString::fromStdString(*failure));
        std::cerr << "pagehost: " << *failure << std::endl;
    }
    AfterUserOperation();
    return !failure;
}

void DesktopFrontEnd::ShowPanel(HostPanel& panel)
{
    auto window = std::make_unique<PanelWindow>(*this, panel);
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
        if (window->Redraw(widget))
            return;
}

void DesktopFrontEnd::AfterUserOperation()
{
    host_.Dialogs().Purge();
    if (host_.QuitRequested())
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void DesktopFrontEnd::BindingsChanged()
{
    if (main_)
        main_->RebuildShortcuts();
}

} // namespace pagehost
