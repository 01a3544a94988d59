/*
 * Holds the state of a panel's widgets and passes changes on to the front end and to observers.
 * The parts of one widget share a boss and find each other by interface ID: a list or selection
 * change asks the boss's view to redraw and its subject to notify, each only if the caller wants
 * it. The detail levels show and hide groups of widgets found through the panel's child search.
 * The timer queues itself in the task scheduler for one run per start.
 */
#include <pagehost/Widgets.h>

#include <sdk/HostIDs.h>
#include <sdk/ISubject.h>
#include <sdk/WidgetMessages.h>

#include <algorithm>

namespace pagehost {
namespace {

/** Redraws the widget that `part` (any interface of its boss) belongs to. */
void InvalidateBoss(const IPMUnknown* part, bool16 invalidate)
{
    if (invalidate == kFalse)
        return;
    if (InterfacePtr<IControlView> view(part, IID_ICONTROLVIEW); view)
        view->Invalidate();
}

// A boss without a subject is passed over silently; observers get null as the changer.
void Notify(const IPMUnknown* part, bool16 notify, MessageID change, PMIID protocol)
{
    if (notify == kFalse)
        return;
    if (InterfacePtr<ISubject> subject(part, IID_ISUBJECT); subject)
        subject->Change(change, protocol, nullptr);
}

} // namespace

void ControlViewImpl::Setup(
    WidgetID id, const pmres::Frame& frame, bool visible, bool enabled, RsrcID icon, PluginID iconPlugin)
{
    id_ = id;
    frame_ = frame;
    visible_ = visible;
    enabled_ = enabled;
    icon_ = icon;
    iconPlugin_ = iconPlugin;
}

void ControlViewImpl::SetRsrcID(RsrcID icon)
{
    icon_ = icon;
    Invalidate();
}

void ControlViewImpl::SetEnabled(bool enabled, bool16 invalidate)
{
    enabled_ = enabled;
    if (invalidate != kFalse)
        Invalidate();
}

void ControlViewImpl::SetVisible(bool visible, bool16 invalidate)
{
    visible_ = visible;
    if (invalidate != kFalse)
        Invalidate();
}

void ControlViewImpl::Invalidate()
{
    ++redraws_;
    frontEnd_.Get().RedrawWidget(*this);
}

// Checks all direct children, then searches the panels among them in turn with one less depth, so
// a depth of 1 covers direct children only. The caller owns the reference added to the result.
IControlView* PanelControlDataImpl::QueryWidget(WidgetID id, int32 depth) const
{
    if (depth < 1 || id == kInvalidWidgetID)
        return nullptr;
    // Breadth first: a nearer widget of that ID wins.
    for (const auto& child : children_)
        if (child->GetWidgetID() == id) {
            child->AddRef();
            return child.get();
        }
    for (const auto& child : children_)
        if (InterfacePtr<IPanelControlData> panel(child.get(), IID_IPANELCONTROLDATA); panel)
            if (IControlView* found = panel->QueryWidget(id, depth - 1))
                return found;
    return nullptr;
}

IControlView* PanelControlDataImpl::QueryNthWidget(int32 index) const
{
    if (index < 0 || index >= Length())
        return nullptr;
    IControlView* child = children_[static_cast<std::size_t>(index)].get();
    child->AddRef();
    return child;
}

// Only the redraw flag has an effect here; a new text sends no message.
void TextControlDataImpl::SetString(const PMString& text, bool16 invalidate, bool16 /*notify*/)
{
    text_ = text;
    InvalidateBoss(this, invalidate);
}

void StringListControlDataImpl::Changed(bool16 invalidate, bool16 notify)
{
    InvalidateBoss(this, invalidate);
    Notify(this, notify, kListChangedMessage, IID_ISTRINGLISTCONTROLDATA);
}

// The old index would point at a string that is gone, so the selection goes too. Deselect is told
// to stay silent, which leaves one redraw and one message, both from Changed.
void StringListControlDataImpl::Clear(bool16 invalidate, bool16 notify)
{
    strings_.clear();
    if (InterfacePtr<IDropDownListController> list(this, IID_IDROPDOWNLISTCONTROLLER); list)
        list->Deselect(kFalse, kFalse);
    Changed(invalidate, notify);
}

void StringListControlDataImpl::AddString(const PMString& text, int32 position, bool16 invalidate, bool16 notify)
{
    // With 3 strings, positions 0 to 3 insert, 3 being the end, while -1 and 4 append.
    if (position < 0 || position > Length())
        strings_.push_back(text);
    else
        strings_.insert(strings_.begin() + position, text);
    Changed(invalidate, notify);
}

int32 StringListControlDataImpl::GetIndex(const PMString& text) const
{
    const auto it = std::find(strings_.begin(), strings_.end(), text);
    return it == strings_.end() ? -1 : static_cast<int32>(it - strings_.begin());
}

PMString StringListControlDataImpl::GetString(int32 index) const
{
    return index < 0 || index >= Length() ? PMString() : strings_[static_cast<std::size_t>(index)];
}

// An index outside the list leaves the selection as it was and sends nothing; kNoSelection skips
// the check, so it also works on an empty list. The message goes out under the string list's
// protocol, the same one Changed uses.
void DropDownListControllerImpl::Select(int32 index, bool16 invalidate, bool16 notify)
{
    if (index != kNoSelection) {
        InterfacePtr<IStringListControlData> strings(this, IID_ISTRINGLISTCONTROLDATA);
        if (index < 0 || !strings || index >= strings->Length())
            return;
    }
    selected_ = index;
    InvalidateBoss(this, invalidate);
    Notify(this, notify, kSelectionChangedMessage, IID_ISTRINGLISTCONTROLDATA);
}

// The starting level is read from the widgets, so they must already have their visibility set.
void PanelDetailControllerImpl::SetLevels(std::vector<std::vector<WidgetID>> levels)
{
    levels_ = std::move(levels);
    remembered_ = 0;
    level_ = ShownLevel();
}

// Finds the first level whose groups are all visible while no group named only at other levels is.
// With levels {A} and {A, B}, A alone gives 1; with both visible, B rules out level 1 and the
// result is 2. Levels count from 1, and 0 means that none matches.
int16 PanelDetailControllerImpl::ShownLevel() const
{
    InterfacePtr<IPanelControlData> panel(this, IID_IPANELCONTROLDATA);
    if (!panel)
        return 0;
    auto shown = [&panel](WidgetID id) {
        InterfacePtr<IControlView> group(panel->QueryWidget(id));
        return group && group->IsVisible();
    };
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        const std::vector<WidgetID>& groups = levels_[i];
        bool matches = std::all_of(groups.begin(), groups.end(), shown);
        for (const auto& other : levels_)
            for (WidgetID id : other)
                if (std::find(groups.begin(), groups.end(), id) == groups.end() && shown(id))
                    matches = false;
        if (matches)
            return static_cast<int16>(i + 1);
    }
    return 0;
}

// Needs a level from 1 to the level count, which each caller ensures; level 2 reads levels_[1].
void PanelDetailControllerImpl::Apply(int16 level)
{
    level_ = level;
    InterfacePtr<IPanelControlData> panel(this, IID_IPANELCONTROLDATA);
    if (!panel)
        return;
    const std::vector<WidgetID>& shown = levels_[static_cast<std::size_t>(level - 1)];
    // Hide first, then show, so a group named at several levels ends up shown.
    for (const auto& groups : levels_)
        for (WidgetID id : groups)
            if (std::find(shown.begin(), shown.end(), id) == shown.end())
                if (InterfacePtr<IControlView> group(panel->QueryWidget(id)); group && group->IsVisible())
                    group->Hide(kTrue);
    for (WidgetID id : shown)
        if (InterfacePtr<IControlView> group(panel->QueryWidget(id)); group && !group->IsVisible())
            group->Show(kTrue);
}

void PanelDetailControllerImpl::Collapse()
{
    if (levels_.empty())
        return;
    // Saved before Apply overwrites level_, so that Expand can return to it.
    remembered_ = level_;
    Apply(1);
}

void PanelDetailControllerImpl::ShowLess()
{
    // Stops at level 1; a level_ of 0, where nothing matched, also leads to 1.
    if (!levels_.empty())
        Apply(static_cast<int16>(std::max(1, level_ - 1)));
}

void PanelDetailControllerImpl::ShowDetailLevel(int16 level)
{
    if (level >= 1 && level <= GetDetailLevelCount())
        Apply(level);
}

// Returns to the level saved by Collapse if it is above 1, else goes to the last one: with 5
// levels, a saved 3 gives 3, and 0 or 1 gives 5.
void PanelDetailControllerImpl::Expand()
{
    if (!levels_.empty())
        Apply(remembered_ > 1 && remembered_ <= GetDetailLevelCount() ? remembered_ : GetDetailLevelCount());
}

void PanelDetailControllerImpl::ShowMore()
{
    if (!levels_.empty())
        Apply(static_cast<int16>(std::min<int>(GetDetailLevelCount(), level_ + 1)));
}

// The scheduler holds a plain pointer to this timer, so it must be taken out of the queue first.
PanelTimerImpl::~PanelTimerImpl() { Stop(); }

// Starting a running timer begins the delay anew; a null function just stops it.
void PanelTimerImpl::Start(PanelTimerProc proc, uint32 delayMs)
{
    Stop();
    if (!proc)
        return;
    proc_ = proc;
    running_ = true;
    scheduler_.Add(this, delayMs);
}

void PanelTimerImpl::Stop()
{
    if (!running_)
        return;
    running_ = false;
    scheduler_.Remove(this);
}

uint32 PanelTimerImpl::RunTask()
{
    // Cleared before the call: if the function starts the timer again, running_ must stay true
    // afterwards, or Stop would leave the new entry queued. Returning kStop likewise leaves that
    // entry's delay alone.
    running_ = false;
    // The function may start the timer again.
    if (PanelTimerProc proc = proc_)
        proc();
    return kStop;
}

} // namespace pagehost
