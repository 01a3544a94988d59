#pragma once
// Names a resource of a plug-in: directly by type and ID, or through a locale
// index record whose entry for the locale names it.

#include <sdk/LocaleSetting.h>

class ResourceLocator {
public:
    /**
     * Resource `id` of `type` in plug-in `plugin`. With `isLocaleIndex` true,
     * `id` is a locale index record of `type`, whose entry for `locale` names
     * the resource.
     */
    ResourceLocator(PMLocaleId locale, PluginID plugin, RsrcType type, RsrcID id, bool16 isLocaleIndex) :
        locale_(locale),
        plugin_(plugin),
        type_(type),
        id_(id),
        isLocaleIndex_(isLocaleIndex)
    {
    }

    PMLocaleId GetLocale() const { return locale_; }
    PluginID GetPluginID() const { return plugin_; }
    RsrcType GetType() const { return type_; }
    RsrcID GetRsrcID() const { return id_; }
    bool16 IsLocaleIndex() const { return isLocaleIndex_; }

private:
    PMLocaleId locale_;
    PluginID plugin_;
    RsrcType type_;
    RsrcID id_;
    bool16 isLocaleIndex_;
};
