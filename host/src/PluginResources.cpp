/*
 * Answers lookups in the resources of loaded plug-ins by scanning the loader's list for the
 * plug-in and then its resource set. Nothing is cached, so a lookup reflects what is loaded at
 * that moment. The pointers handed out lead into the loader's records and must not be used after
 * the plug-in is unloaded.
 */
#include <pagehost/PluginResources.h>

#include <pagehost/StringTables.h>

#include "HexId.h"

namespace pagehost {
namespace {

// A linear search by ID within one resource kind, so a picture and an icon may share an ID. The
// first match wins.
template <class T> const T* FindResource(const pmres::ResourceSet& set, RsrcID id)
{
    for (const T* r : set.All<T>())
        if (r->id == id)
            return r;
    return nullptr;
}

} // namespace

const pmres::ResourceSet* PluginResources::Of(PluginID plugin) const
{
    for (const auto& loaded : plugins_.Plugins())
        if (loaded->id == plugin)
            return &loaded->resources;
    return nullptr;
}

// On failure the result is null and fault says which step failed; on success fault is left as it
// was.
const pmres::View* PluginResources::FindView(const ResourceLocator& resource, std::string& fault) const
{
    const std::string plugin = "plug-in " + HexId(resource.GetPluginID().Get());
    const pmres::ResourceSet* resources = Of(resource.GetPluginID());
    if (!resources) {
        fault = plugin + " is not loaded";
        return nullptr;
    }
    RsrcID id = resource.GetRsrcID();
    // A locale index adds one step. If locator 100 names an index whose entry for the locale holds
    // 101, the view searched for below is 101, not 100.
    if (resource.IsLocaleIndex() != kFalse) {
        const pmres::LocaleIndex* index = nullptr;
        // The loop does not stop at a match, so the last index with this ID and type is used.
        for (const pmres::LocaleIndex* candidate : resources->All<pmres::LocaleIndex>())
            if (candidate->id == id && candidate->type == resource.GetType())
                index = candidate;
        if (!index) {
            fault = plugin + " has no locale index " + std::to_string(id.Get()) + " of type " +
                    std::to_string(resource.GetType().Get());
            return nullptr;
        }
        const pmres::LocaleIndexEntry* entry =
            FindLocaleEntry(*index, resource.GetLocale().product, resource.GetLocale().language);
        if (!entry) {
            fault = "locale index " + std::to_string(id.Get()) + " of " + plugin + " has no entry for product " +
                    HexId(resource.GetLocale().product) + ", language " + HexId(resource.GetLocale().language);
            return nullptr;
        }
        id = entry->resource;
    }
    const pmres::View* view = FindResource<pmres::View>(*resources, id);
    // The type must match even when the ID came through a locale index.
    if (!view || view->type != resource.GetType()) {
        fault = plugin + " has no view " + std::to_string(id.Get()) + " of type " +
                std::to_string(resource.GetType().Get());
        return nullptr;
    }
    return view;
}

const pmres::Picture* PluginResources::FindPicture(PluginID plugin, RsrcID id) const
{
    const pmres::ResourceSet* resources = Of(plugin);
    return resources ? FindResource<pmres::Picture>(*resources, id) : nullptr;
}

const pmres::Icon* PluginResources::FindIcon(PluginID plugin, RsrcID id) const
{
    const pmres::ResourceSet* resources = Of(plugin);
    return resources ? FindResource<pmres::Icon>(*resources, id) : nullptr;
}

// An empty string means that the plug-in is not loaded or that its tables have no tip for the
// widget.
std::string PluginResources::TipKey(PluginID plugin, WidgetID widget) const
{
    if (const pmres::ResourceSet* resources = Of(plugin))
        for (const pmres::TipTable* table : resources->All<pmres::TipTable>())
            for (const pmres::TipEntry& tip : table->tips)
                if (tip.widget == widget)
                    return tip.key;
    return {};
}

const pmres::DetailLevels* PluginResources::FindDetailLevels(PluginID plugin) const
{
    const pmres::ResourceSet* resources = Of(plugin);
    if (!resources)
        return nullptr;
    // A plug-in may have no such resource; with several, the first is used.
    const auto all = resources->All<pmres::DetailLevels>();
    return all.empty() ? nullptr : all.front();
}

} // namespace pagehost
