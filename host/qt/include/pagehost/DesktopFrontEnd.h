#pragma once
// The desktop front end: presents the host core's menus, panels, dialogs,
// alerts and shortcut editor as Qt widgets, and keeps the host's clock on real
// time. One per host, on the GUI thread; needs a QApplication.

#include <pagehost/FrontEnd.h>

#include <QObject>

#include <map>
#include <memory>
#include <string>

class QTimer;
class QElapsedTimer;

namespace pagehost {

class DialogWindow;
class Host;
class MainWindow;
class PanelWindow;
class ScriptWindow;
class ShortcutDialog;

class DesktopFrontEnd final : public QObject, public FrontEnd {
public:
    /** Becomes `host`'s front end at once; set it before Host::Start so start-up alerts come here. */
    explicit DesktopFrontEnd(Host& host);
    ~DesktopFrontEnd() override;
    DesktopFrontEnd(const DesktopFrontEnd&) = delete;
    DesktopFrontEnd& operator=(const DesktopFrontEnd&) = delete;

    /** A modal message box with the alert's buttons; answers the 1-based button chosen. */
    int16 ShowAlert(const Alert& alert) override;
    void ShowDialog(HostDialog& dialog) override;
    void CloseDialog(HostDialog& dialog) override;
    void ShowShortcutEditor() override;
    bool CanRunScripts() const override { return true; }
    void ShowRunScript() override;
    void ShowPanel(HostPanel& panel) override;
    void HidePanel(HostPanel& panel) override;
    void RedrawWidget(const IControlView& widget) override;

    Host& GetHost() const { return host_; }
    /** The main window, made on first use (after Host::Start, so that it has the host's menus). */
    MainWindow& Main();
    /** The window of `panel`; null while it is hidden. */
    PanelWindow* WindowOf(const HostPanel& panel) const;
    /** The window of `dialog`; null when it is not shown. */
    DialogWindow* WindowOf(const HostDialog& dialog) const;
    /** The keyboard-shortcut editor, once shown. */
    ShortcutDialog* ShortcutEditor() const { return shortcuts_.get(); }
    ScriptWindow& Scripts();

    /** Runs the JavaScript file `path` as --script does; output and errors go to the script window. False on failure. */
    bool RunScript(const std::string& path);
    /** After anything a person did: the application quits once the host was asked to. */
    void AfterUserOperation();
    /** The key bindings changed: the application-wide shortcuts follow them. */
    void BindingsChanged();

private:
    /** Moves the host's clock on to real time, running the idle tasks due. */
    void Tick();

    Host& host_;
    std::unique_ptr<MainWindow> main_;
    std::map<const HostPanel*, std::unique_ptr<PanelWindow>> panels_;
    std::map<const HostDialog*, std::unique_ptr<DialogWindow>> dialogs_;
    std::unique_ptr<ShortcutDialog> shortcuts_;
    std::unique_ptr<ScriptWindow> scripts_;
    std::unique_ptr<QElapsedTimer> clock_;
    QTimer* ticker_ = nullptr;
    int alertsOpen_ = 0;
};

} // namespace pagehost
