/*
 * Keeps the declared actions, answers their states and carries them out. `entries_` holds them in
 * the order added and `index_` maps an ID to its place there; the first declaration of an ID wins.
 * An action with its own `run` function is handled by that, the others by the component of their
 * class, which Component creates on first use and keeps until Clear.
 */
#include <pagehost/Actions.h>

#include "HexId.h"

#include <sdk/HostIDs.h>

namespace pagehost {

ActionStateList::ActionStateList(const std::vector<ActionID>& actions)
{
    entries_.reserve(actions.size());
    // Every action starts as enabled, so one that a component leaves alone stays so.
    for (ActionID action : actions)
        entries_.emplace_back(action, kEnabledAction);
}

ActionID ActionStateList::GetNthAction(int32 n) const
{
    // A position outside the list gives the invalid ID, just as reading its state gives 0 and
    // setting it does nothing.
    return Holds(n) ? entries_[std::size_t(n)].first : kInvalidActionID;
}

int16 ActionStateList::GetNthActionState(int32 n) const { return Holds(n) ? entries_[std::size_t(n)].second : 0; }

void ActionStateList::SetNthActionState(int32 n, int16 state)
{
    if (Holds(n))
        entries_[std::size_t(n)].second = state;
}

ActionManager::ActionManager(ObjectModel& objects, Diagnostics diagnostics) :
    objects_(objects),
    diagnostics_(std::move(diagnostics))
{
}

ActionManager::~ActionManager() = default;

void ActionManager::Report(const std::string& line) const
{
    if (diagnostics_)
        diagnostics_(line);
}

void ActionManager::AddHostAction(const pmres::ActionDef& def, std::function<void()> run,
                                  std::function<int16()> state)
{
    // The place is noted before the entry is pushed, so size() is the index it will get. For a
    // known ID, emplace changes nothing and the push must be skipped, or later places would be
    // wrong.
    if (!index_.emplace(def.action, entries_.size()).second) {
        Report("action " + HexId(def.action.Get()) + " is declared twice; the second declaration is ignored");
        return;
    }
    entries_.push_back({def, std::move(run), std::move(state)});
}

void ActionManager::AddPluginActions(const std::vector<std::unique_ptr<LoadedPlugin>>& plugins)
{
    for (const auto& plugin : plugins)
        for (const pmres::ActionList* list : plugin->resources.All<pmres::ActionList>())
            for (const pmres::ActionDef& def : list->actions) {
                if (!index_.emplace(def.action, entries_.size()).second) {
                    Report(plugin->file + ": action " + HexId(def.action.Get()) +
                           " is declared twice; the second declaration is ignored");
                    continue;
                }
                // With no `run` or `state`, Invoke and States turn to the component named in the
                // definition.
                entries_.push_back({def, {}, {}});
            }
}

const pmres::ActionDef* ActionManager::Find(ActionID action) const
{
    const auto it = index_.find(action);
    // Points into `entries_`: do not keep it across Clear or the adding of actions.
    return it == index_.end() ? nullptr : &entries_[it->second].def;
}

std::vector<const pmres::ActionDef*> ActionManager::All() const
{
    std::vector<const pmres::ActionDef*> all;
    for (const Entry& entry : entries_)
        all.push_back(&entry.def);
    return all;
}

IActionComponent* ActionManager::Component(ClassID cls)
{
    // A failed creation is kept as null too, so it is reported once and not tried again for each
    // action of the class.
    auto [it, added] = components_.try_emplace(cls);
    if (added) {
        it->second.reset(static_cast<IActionComponent*>(objects_.CreateBoss(cls, IID_IACTIONCOMPONENT)));
        if (!it->second)
            Report("class " + HexId(cls.Get()) + " gives no action component (0xD201); its actions do nothing");
    }
    return it->second.get();
}

std::vector<int16> ActionManager::States(const std::vector<ActionID>& actions)
{
    std::vector<int16> states(actions.size(), 0);
    // The actions each component decides, with their places in `actions`.
    std::map<ClassID, std::vector<std::size_t>> asked;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const auto it = index_.find(actions[i]);
        if (it == index_.end())
            continue;
        const Entry& entry = entries_[it->second];
        states[i] = entry.state ? entry.state() : kEnabledAction;
        // Only actions without a host handler that are flagged for custom enabling are put to
        // their component; the rest keep the state just set, and undeclared ones 0.
        if (!entry.run && (entry.def.enablingType & pmres::kCustomEnabling) != 0)
            asked[entry.def.component].push_back(i);
    }
    for (const auto& [cls, places] : asked) {
        IActionComponent* component = Component(cls);
        if (!component)
            continue;
        std::vector<ActionID> ids;
        for (std::size_t i : places)
            ids.push_back(actions[i]);
        // Each component is asked once for all its actions. If it decides places 0 and 2 of
        // `actions`, its list has positions 0 and 1, and position 1 is written back to place 2.
        ActionStateList list(ids);
        component->UpdateActionStates(nullptr, &list, GSysPoint{}, nullptr);
        for (std::size_t k = 0; k < places.size(); ++k)
            states[places[k]] = list.GetNthActionState(int32(k));
    }
    return states;
}

bool ActionManager::Invoke(ActionID action)
{
    const auto it = index_.find(action);
    if (it == index_.end()) {
        Report("action " + HexId(action.Get()) + " is not declared");
        return false;
    }
    if (entries_[it->second].run) {
        // The handler may add actions: run a copy.
        const std::function<void()> run = entries_[it->second].run;
        run();
        return true;
    }
    IActionComponent* component = Component(entries_[it->second].def.component);
    if (!component)
        return false;
    component->DoAction(nullptr, action, GSysPoint{}, nullptr);
    // True means that the component was called, not that the action had an effect.
    return true;
}

void ActionManager::Clear()
{
    // Entries and index must be emptied together, as the index holds places in `entries_`.
    // Dropping the components also forgets failed creations.
    components_.clear();
    entries_.clear();
    index_.clear();
}

} // namespace pagehost
