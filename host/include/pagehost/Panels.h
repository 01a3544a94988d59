#pragma once
// The panels that exist, by their widget ID, for IPanelUtils (0x682). Panels
// add themselves when they are made and leave when they go. Main thread only.

#include <sdk/IDs.h>
#include <sdk/InterfacePtr.h>

#include <map>

namespace pagehost {

class PanelRegistry {
public:
    /** Keeps a reference to `panel` under `id`, replacing one kept before. */
    void Add(WidgetID id, IPMUnknown* panel);
    void Remove(WidgetID id) { panels_.erase(id); }
    /** The panel of `id` with a reference for the caller; null when there is none. */
    IPMUnknown* Query(WidgetID id) const;
    void Clear() { panels_.clear(); }

private:
    std::map<WidgetID, InterfacePtr<IPMUnknown>> panels_;
};

} // namespace pagehost
