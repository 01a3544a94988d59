#pragma once
// What a front end presents for the host core: alerts, dialogs, panels and
// their widgets' redraws, the keyboard-shortcut editor.

#include <sdk/IDs.h>

class IControlView;

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace pagehost {

class HostDialog;
class HostPanel;

/** An alert as the front end shows it: texts already translated. */
struct Alert {
    enum class Kind { Error, Modal };
    Kind kind = Kind::Modal;
    std::string text;
    std::vector<std::string> buttons;
    int16 defaultButton = 1;
    int16 cancelButton = 1;
};

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    /** Shows `alert` until the person closes it; answers the 1-based button chosen. */
    virtual int16 ShowAlert(const Alert& alert) = 0;
    /** Shows `dialog`, which stays valid until CloseDialog; returns at once. */
    virtual void ShowDialog(HostDialog& dialog) = 0;
    /** Takes `dialog` down: it was closed. */
    virtual void CloseDialog(HostDialog& dialog) = 0;
    /** Edit > Keyboard Shortcuts...: shows the editor of the host's ShortcutManager. */
    virtual void ShowShortcutEditor() = 0;
    /** Whether File > Run Script... can let the person choose a script file to run. */
    virtual bool CanRunScripts() const { return false; }
    /** File > Run Script...: lets the person choose a script, runs it and shows its output. */
    virtual void ShowRunScript() {}
    /** Shows `panel`, which stays valid until the host shuts down; returns at once. */
    virtual void ShowPanel(HostPanel& /*panel*/) {}
    /** Takes `panel` down: it was hidden (the host keeps it). */
    virtual void HidePanel(HostPanel& /*panel*/) {}
    /** Draws `widget` again: its state changed (IControlView::Invalidate). */
    virtual void RedrawWidget(const IControlView& /*widget*/) {}
};

/**
 * The front end the host's parts tell what changed: the headless one until
 * another is set, and again once that one is withdrawn. The parts hold this
 * rather than a front end, so that the desktop's, set after they were made,
 * is the one they tell. Main thread only.
 */
class ActiveFrontEnd {
public:
    /** `fallback` is told whenever no other front end is set; it outlives this. */
    explicit ActiveFrontEnd(FrontEnd& fallback) : fallback_(fallback), current_(&fallback) {}
    ActiveFrontEnd(const ActiveFrontEnd&) = delete;
    ActiveFrontEnd& operator=(const ActiveFrontEnd&) = delete;

    FrontEnd& Get() const { return *current_; }
    /** Makes `frontEnd` (not owned; null: the fallback) the one told from now on. */
    void Set(FrontEnd* frontEnd) { current_ = frontEnd ? frontEnd : &fallback_; }

private:
    FrontEnd& fallback_;
    FrontEnd* current_;
};

/**
 * The front end without a window: prints each alert to `out` as "alert: TEXT",
 * each further line of the text on a line of its own indented under the
 * first (kAlertIndent), answers its default button and keeps it for tests.
 * Keeps the open dialogs for scripts and tests; has no shortcut editor of its
 * own (scripts use host.shortcuts).
 */
class HeadlessFrontEnd final : public FrontEnd {
public:
    /** What begins each further line of a printed alert: as wide as "alert: ". */
    static constexpr const char* kAlertIndent = "       ";

    explicit HeadlessFrontEnd(std::ostream& out) : out_(out) {}

    int16 ShowAlert(const Alert& alert) override;
    void ShowDialog(HostDialog& dialog) override { dialogs_.push_back(&dialog); }
    void CloseDialog(HostDialog& dialog) override { std::erase(dialogs_, &dialog); }
    void ShowShortcutEditor() override {}

    /** The dialog in front (the last opened of those still open), or null. */
    HostDialog* OpenDialog() const { return dialogs_.empty() ? nullptr : dialogs_.back(); }

    const std::vector<Alert>& Alerts() const { return alerts_; }
    /** The texts of the alerts shown so far, in order. */
    std::vector<std::string> AlertTexts() const;
    void ClearAlerts() { alerts_.clear(); }

private:
    std::ostream& out_;
    std::vector<Alert> alerts_;
    std::vector<HostDialog*> dialogs_;
};

} // namespace pagehost
