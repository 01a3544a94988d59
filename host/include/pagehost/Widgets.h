#pragma once
// The host's widget model, toolkit-free: the implementations behind the SDK's
// widget interfaces on the host's widget classes (panel 0x6B4, group panel
// 0x61C, icon button 0x6A0, drop-down list 0x64F, static text 0x60B,
// separator 0x604), and the panel's menu name, detail levels and timer.
// The panel builder sets them up through their Setup calls; a front end only
// presents their state. Main thread only.

#include <pagehost/FrontEnd.h>
#include <pagehost/TaskScheduler.h>
#include <sdk/CPMUnknown.h>
#include <sdk/IControlView.h>
#include <sdk/IDropDownListController.h>
#include <sdk/IIdleTask.h>
#include <sdk/IPanelControlData.h>
#include <sdk/IPanelDetailController.h>
#include <sdk/IPanelMenuData.h>
#include <sdk/IPanelTimer.h>
#include <sdk/IStringListControlData.h>
#include <sdk/ITextControlData.h>
#include <sdk/InterfacePtr.h>
#include <sdk/resources/Declarations.h>

#include <vector>

namespace pagehost {

/** Every widget's view: its declared state and a count of its redraws. */
class ControlViewImpl final : public CPMUnknown<IControlView> {
public:
    /** Each redraw is shown by `frontEnd`, which outlives the widget. */
    ControlViewImpl(IPMUnknown* boss, const ActiveFrontEnd& frontEnd) :
        CPMUnknown<IControlView>(boss), frontEnd_(frontEnd)
    {
    }

    /** The declared state; no redraw. */
    void Setup(WidgetID id, const pmres::Frame& frame, bool visible, bool enabled, RsrcID icon, PluginID iconPlugin);

    WidgetID GetWidgetID() const override { return id_; }
    RsrcID GetRsrcID() const override { return icon_; }
    void SetRsrcID(RsrcID icon) override;
    void Enable(bool16 invalidate) override { SetEnabled(true, invalidate); }
    void Disable(bool16 invalidate) override { SetEnabled(false, invalidate); }
    bool16 IsEnabled() const override { return enabled_ ? kTrue : kFalse; }
    void Show(bool16 invalidate) override { SetVisible(true, invalidate); }
    void Hide(bool16 invalidate) override { SetVisible(false, invalidate); }
    bool16 IsVisible() const override { return visible_ ? kTrue : kFalse; }
    /** Counts the redraw and tells the front end. */
    void Invalidate() override;

    const pmres::Frame& Frame() const { return frame_; }
    /** The plug-in whose icon resource GetRsrcID names (kInvalidPlugin: the view's own). */
    PluginID IconPlugin() const { return iconPlugin_; }
    int Redraws() const { return redraws_; }

private:
    void SetEnabled(bool enabled, bool16 invalidate);
    void SetVisible(bool visible, bool16 invalidate);

    const ActiveFrontEnd& frontEnd_;
    WidgetID id_;
    pmres::Frame frame_;
    bool visible_ = true;
    bool enabled_ = true;
    RsrcID icon_;
    PluginID iconPlugin_;
    int redraws_ = 0;
};

/** A panel's or group's children, held by it. */
class PanelControlDataImpl final : public CPMUnknown<IPanelControlData> {
public:
    explicit PanelControlDataImpl(IPMUnknown* boss) : CPMUnknown<IPanelControlData>(boss) {}

    void AddChild(InterfacePtr<IControlView> child) { children_.push_back(std::move(child)); }

    IControlView* QueryWidget(WidgetID id, int32 depth) const override;
    int32 Length() const override { return static_cast<int32>(children_.size()); }
    IControlView* QueryNthWidget(int32 index) const override;

private:
    std::vector<InterfacePtr<IControlView>> children_;
};

/** A static text's text; it has no notifications of its own, so `notify` changes nothing. */
class TextControlDataImpl final : public CPMUnknown<ITextControlData> {
public:
    explicit TextControlDataImpl(IPMUnknown* boss) : CPMUnknown<ITextControlData>(boss) {}

    void SetString(const PMString& text, bool16 invalidate, bool16 notify) override;
    PMString GetString() const override { return text_; }

private:
    PMString text_;
};

/** A drop-down list's strings; changes notify kListChangedMessage on 0x637 when `notify`. */
class StringListControlDataImpl final : public CPMUnknown<IStringListControlData> {
public:
    explicit StringListControlDataImpl(IPMUnknown* boss) : CPMUnknown<IStringListControlData>(boss) {}

    /** Empties the list and, silently, its selection. */
    void Clear(bool16 invalidate, bool16 notify) override;
    /** A position outside the list adds at the end. */
    void AddString(const PMString& text, int32 position, bool16 invalidate, bool16 notify) override;
    int32 GetIndex(const PMString& text) const override;
    PMString GetString(int32 index) const override;
    int32 Length() const override { return static_cast<int32>(strings_.size()); }
    /** Every string, in order: for a front end to tell cheaply whether what it shows is still current. */
    const std::vector<PMString>& Strings() const { return strings_; }

private:
    void Changed(bool16 invalidate, bool16 notify);

    std::vector<PMString> strings_;
};

/** A drop-down list's selection; a change notifies kSelectionChangedMessage on 0x637 when `notify`. */
class DropDownListControllerImpl final : public CPMUnknown<IDropDownListController> {
public:
    explicit DropDownListControllerImpl(IPMUnknown* boss) : CPMUnknown<IDropDownListController>(boss) {}

    int32 GetSelected() const override { return selected_; }
    /** An index outside the list changes nothing; kNoSelection deselects. */
    void Select(int32 index, bool16 invalidate, bool16 notify) override;
    void Deselect(bool16 invalidate, bool16 notify) override { Select(kNoSelection, invalidate, notify); }

private:
    int32 selected_ = kNoSelection;
};

/** The internal name of a panel's fly-out menu. */
class PanelMenuDataImpl final : public CPMUnknown<IPanelMenuData> {
public:
    explicit PanelMenuDataImpl(IPMUnknown* boss) : CPMUnknown<IPanelMenuData>(boss) {}

    PMString GetMenuName() const override { return name_; }
    void SetMenuName(const PMString& name) override { name_ = name; }

private:
    PMString name_;
};

/**
 * A panel's view levels on the detail-level data the host gives it: each
 * level the widget IDs of the groups shown at it, lowest first. Showing a
 * level shows the groups it names (searched in the panel's whole tree) and
 * hides the other groups any level names. Without data there are no levels
 * and every request does nothing.
 */
class PanelDetailControllerImpl final : public CPMUnknown<IPanelDetailController> {
public:
    explicit PanelDetailControllerImpl(IPMUnknown* boss) : CPMUnknown<IPanelDetailController>(boss) {}

    /**
     * Takes the levels; the groups keep the visibility they were declared
     * with, and the current level is the lowest whose groups are exactly
     * those shown (0 when none is). Nothing is remembered.
     */
    void SetLevels(std::vector<std::vector<WidgetID>> levels);

    void Collapse() override;
    void ShowLess() override;
    /** Out of range: nothing. */
    void ShowDetailLevel(int16 level) override;
    void Expand() override;
    void ShowMore() override;
    int16 GetDetailLevelCount() const override { return static_cast<int16>(levels_.size()); }
    /** 0 without levels, or before a request when the groups show no level. */
    int16 GetDetailLevel() const override { return level_; }

    /** The level Collapse left; 0 for none. */
    int16 RememberedLevel() const { return remembered_; }

private:
    void Apply(int16 level);
    /** The level the groups show now, as SetLevels tells it. */
    int16 ShownLevel() const;

    std::vector<std::vector<WidgetID>> levels_;
    int16 level_ = 0;
    int16 remembered_ = 0;
};

/** A one-shot timer on the host's clock. */
class PanelTimerImpl final : public CPMUnknown<IPanelTimer>, private IIdleTask {
public:
    /** Runs on `scheduler`, which outlives the timer. */
    PanelTimerImpl(IPMUnknown* boss, TaskScheduler& scheduler) : CPMUnknown<IPanelTimer>(boss), scheduler_(scheduler) {}
    ~PanelTimerImpl();
    PanelTimerImpl(const PanelTimerImpl&) = delete;
    PanelTimerImpl& operator=(const PanelTimerImpl&) = delete;

    /** A running timer starts again from now. A null `proc` only stops it. */
    void Start(PanelTimerProc proc, uint32 delayMs) override;
    void Stop() override;
    bool16 IsRunning() const override { return running_ ? kTrue : kFalse; }

private:
    uint32 RunTask() override;

    TaskScheduler& scheduler_;
    PanelTimerProc proc_ = nullptr;
    bool running_ = false;
};

} // namespace pagehost
