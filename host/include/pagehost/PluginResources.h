#pragma once
// The loaded plug-ins' resources, looked up by plug-in: the views dialogs and
// panels are made from (directly or through a locale index record), pictures,
// icons, tips and detail levels. Reads only what the plug-in loader holds, so
// it answers for the plug-ins loaded now. Main thread only.

#include <pagehost/PluginLoader.h>
#include <sdk/ResourceLocator.h>
#include <sdk/resources/Declarations.h>

#include <string>

namespace pagehost {

class PluginResources {
public:
    /** Looks into the plug-ins `plugins` holds; `plugins` outlives this. */
    explicit PluginResources(const PluginLoader& plugins) : plugins_(plugins) {}
    PluginResources(const PluginResources&) = delete;
    PluginResources& operator=(const PluginResources&) = delete;

    /** The resources of plug-in `plugin`; null when it is not loaded. */
    const pmres::ResourceSet* Of(PluginID plugin) const;
    /**
     * The view `resource` names: with IsLocaleIndex, through the plug-in's
     * locale index record of its type and ID, whose first entry for its
     * locale (or any product, any language) names the view; otherwise the view
     * of that ID. Null (with `fault`) when there is none.
     */
    const pmres::View* FindView(const ResourceLocator& resource, std::string& fault) const;
    /** Picture `id` of `plugin`; null when there is none. */
    const pmres::Picture* FindPicture(PluginID plugin, RsrcID id) const;
    /** Icon `id` of `plugin`; null when there is none. */
    const pmres::Icon* FindIcon(PluginID plugin, RsrcID id) const;
    /** The string key of the tip of widget `widget` in `plugin`'s tip tables; empty when it has none. */
    std::string TipKey(PluginID plugin, WidgetID widget) const;
    /** `plugin`'s first DetailLevels resource; null when it has none. */
    const pmres::DetailLevels* FindDetailLevels(PluginID plugin) const;

private:
    const PluginLoader& plugins_;
};

} // namespace pagehost
