#pragma once
// The action manager: every action the host knows (its own and those of the
// plug-ins' action lists), the action components that carry them out, and
// their states. Main thread only.

#include <pagehost/ObjectModel.h>
#include <pagehost/PluginLoader.h>
#include <sdk/IActionComponent.h>
#include <sdk/IActionStateList.h>
#include <sdk/InterfacePtr.h>
#include <sdk/resources/Declarations.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pagehost {

/** The host's own actions (File > Run Script..., File > Quit, Edit > Keyboard Shortcuts...). */
inline constexpr ActionID kQuitActionID{0x2300};
inline constexpr ActionID kKeyboardShortcutsActionID{0x2301};
/** File > Run Script...: enabled where the front end can choose and run a script. */
inline constexpr ActionID kRunScriptActionID{0x2302};

/** The list the host hands to UpdateActionStates: every entry starts as kEnabledAction. */
class ActionStateList final : public IActionStateList {
public:
    explicit ActionStateList(const std::vector<ActionID>& actions);

    int32 Length() const override { return int32(entries_.size()); }
    ActionID GetNthAction(int32 n) const override;
    int16 GetNthActionState(int32 n) const override;
    void SetNthActionState(int32 n, int16 state) override;

private:
    bool Holds(int32 n) const { return n >= 0 && std::size_t(n) < entries_.size(); }
    std::vector<std::pair<ActionID, int16>> entries_;
};

class ActionManager {
public:
    using Diagnostics = std::function<void(const std::string&)>;

    ActionManager(ObjectModel& objects, Diagnostics diagnostics);
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    /**
     * One of the host's own actions: `run` carries it out; `state` gives its
     * state bits when set, otherwise it is always enabled.
     */
    void AddHostAction(const pmres::ActionDef& def, std::function<void()> run, std::function<int16()> state = {});
    /**
     * Takes the actions of every plug-in's action lists, in load and
     * declaration order. An action ID declared twice keeps its first
     * declaration; the second is reported.
     */
    void AddPluginActions(const std::vector<std::unique_ptr<LoadedPlugin>>& plugins);

    /** The declaration of `action`; null when nobody declared it. */
    const pmres::ActionDef* Find(ActionID action) const;
    /** Every action, the host's first, then in declaration order. */
    std::vector<const pmres::ActionDef*> All() const;

    /**
     * The state bits of each of `actions`: 0 for an unknown action;
     * kEnabledAction for the host's standard rule (the headless host has no
     * documents or selection, so that rule enables every action); for actions
     * of enabling type kCustomEnabling, what their component set in one
     * UpdateActionStates call per component class, on a list filled with
     * kEnabledAction.
     */
    std::vector<int16> States(const std::vector<ActionID>& actions);
    int16 State(ActionID action) { return States({action}).front(); }

    /**
     * Carries out `action`: the host's own by its handler, a plug-in's by
     * DoAction(nullptr, action, {0, 0}, nullptr) of its component. False
     * (reported) when the action is unknown or its component cannot be had.
     */
    bool Invoke(ActionID action);

    /** Releases the component bosses and forgets every action (shut-down). */
    void Clear();

private:
    struct Entry {
        pmres::ActionDef def;
        /** Set for the host's own actions. */
        std::function<void()> run;
        /** Set for the host's own actions whose state varies. */
        std::function<int16()> state;
    };
    /** The component of class `cls`, made on first use; null (reported once) when it cannot be had. */
    IActionComponent* Component(ClassID cls);
    void Report(const std::string& line) const;

    ObjectModel& objects_;
    Diagnostics diagnostics_;
    std::vector<Entry> entries_;
    std::map<ActionID, std::size_t> index_;
    /** One boss per component class, kept until Clear; null for a class that failed. */
    std::map<ClassID, InterfacePtr<IActionComponent>> components_;
};

} // namespace pagehost
