#pragma once
// The desktop front end: presents the host core's menus, panels, dialogs,
// alerts and shortcut editor as Qt widgets, keeps the host's clock on real
// time and runs the session's scripts on one engine. One per host, on the GUI
// thread; needs a QApplication.

#include <pagehost/FrontEnd.h>

#include <QObject>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class QTimer;
class QElapsedTimer;

namespace pagehost {

class AlertBox;
class DialogWindow;
class ForwardingBuffer;
class Host;
class MainWindow;
class PanelWindow;
class ScriptEngine;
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
    /** While a script runs, no other can be started. */
    bool CanRunScripts() const override { return !ScriptRunning(); }
    /** Lets the person choose a script file, then runs it from the event loop (not inside the menu's call). */
    void ShowRunScript() override;
    void ShowPanel(HostPanel& panel) override;
    void HidePanel(HostPanel& panel) override;
    /**
     * Notes that `widget` changed; its window shows it after the person's
     * operation (AfterUserOperation) or at the next turn of the event loop,
     * whichever comes first, once however often it changed meanwhile.
     */
    void RedrawWidget(const IControlView& widget) override;

    /** The main window, made on first use (after Host::Start, so that it has the host's menus). */
    MainWindow& Main();
    /** The window of `panel`; null while it is hidden. */
    PanelWindow* WindowOf(const HostPanel& panel) const;
    /** The window of `dialog`; null when it is not shown. */
    DialogWindow* WindowOf(const HostDialog& dialog) const;
    /** The keyboard-shortcut editor, once shown. */
    ShortcutDialog* ShortcutEditor() const { return shortcuts_.get(); }
    ScriptWindow& Scripts();

    /**
     * Runs the JavaScript file `path` as --script does, on the session's one
     * engine (globals stay for the next script); its output goes to the script
     * window as it is written, and to standard output, a failure to both
     * windows and standard error. The window stays responsive meanwhile: the
     * Stop button, Esc or a quit ends the script. False on failure, and when
     * another script is running.
     */
    bool RunScript(const std::string& path);
    /** Scripts that run longer than `limit` stop (none: no limit). */
    void SetScriptTimeLimit(std::optional<std::chrono::duration<double>> limit);
    bool ScriptRunning() const;
    /** Ends the script that runs, as its Stop button does; nothing when none runs. */
    void StopScript();

    /**
     * Ends the session as File > Quit does: the host is asked to quit, a
     * script that runs stops, open alerts close with their cancel button, and
     * the application's event loop ends. The windows Qt closes then leave the
     * host's panels as they were, so that they are noted as open.
     */
    void Quit();
    /** True once the session is ending: a window closing now is not a person closing it. */
    bool Quitting() const { return quitting_; }
    /**
     * After anything a person did: the panels show what it changed, and the
     * application quits once the host was asked to.
     */
    void AfterUserOperation();
    /** Shows again every panel widget that changed since the panels were last brought up to date. */
    void UpdatePanels();
    /** The key bindings changed: the application-wide shortcuts follow them. */
    void BindingsChanged();

protected:
    /** Sees the application's quit event, whoever sent it (Quit, the last window closed, the session). */
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /** Moves the host's clock on to real time, running the idle tasks due. */
    void Tick();
    /** The session's script engine, made on first use. */
    ScriptEngine& Engine();
    /** Shows what a script wrote, as it writes it. */
    void ShowScriptOutput(const std::string& text);

    Host& host_;
    std::unique_ptr<MainWindow> main_;
    std::map<const HostPanel*, std::unique_ptr<PanelWindow>> panels_;
    std::map<const HostDialog*, std::unique_ptr<DialogWindow>> dialogs_;
    std::unique_ptr<ShortcutDialog> shortcuts_;
    std::unique_ptr<ScriptWindow> scripts_;
    std::unique_ptr<QElapsedTimer> clock_;
    QTimer* ticker_ = nullptr;
    /** Runs UpdatePanels at the event loop's next turn once a widget changed. */
    QTimer* updater_ = nullptr;
    /** The alerts shown now, innermost last; each lives in its ShowAlert call. */
    std::vector<AlertBox*> alerts_;
    std::unique_ptr<ForwardingBuffer> scriptOutput_;
    std::unique_ptr<std::ostream> scriptStream_;
    std::unique_ptr<ScriptEngine> engine_;
    std::optional<std::chrono::duration<double>> scriptTimeLimit_;
    bool quitting_ = false;
};

} // namespace pagehost
