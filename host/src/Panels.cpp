#include <pagehost/Panels.h>

namespace pagehost {

void PanelRegistry::Add(WidgetID id, IPMUnknown* panel)
{
    if (!panel)
        return;
    panel->AddRef();
    panels_[id].reset(panel);
}

IPMUnknown* PanelRegistry::Query(WidgetID id) const
{
    const auto it = panels_.find(id);
    if (it == panels_.end())
        return nullptr;
    it->second->AddRef();
    return it->second.get();
}

} // namespace pagehost
