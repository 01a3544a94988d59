// The declarations the host reads before any of the plug-in's code runs: boss
// classes, the implementation list, the version record and the locale index.

#include "VMXResources.h"

#include "plugin/VMXID.h"

using namespace pmres;

namespace {

InterfaceBinding Bind(PMIID iid, ImplementationID impl) { return {iid, impl}; }

// IID_IVMXPrefs is bound twice: to the persistent record, added to the existing session workspace
// boss, and to the scratch record on the command boss. VMXSetPrefsCmd::Do therefore uses one
// interface for both ends of its copy. The start-up boss carries an observer because
// VMXStartupShutdown queries its own boss for one.
ClassTable VMXClassTable()
{
    using Kind = ClassDeclaration::Kind;
    return {RsrcID{1},
            {
                {Kind::NewClass,
                 kVMXStartupShutdownBoss,
                 kInvalidClass,
                 {Bind(IID_ISTARTUPSHUTDOWN, kVMXStartupShutdownImpl),
                  Bind(IID_ISERVICEPROVIDER, kStartupShutdownProviderImpl),
                  Bind(IID_IOBSERVER, kVMXCommonObserverImpl)}},
                {Kind::NewClass,
                 kVMXActionComponentBoss,
                 kInvalidClass,
                 {Bind(IID_IACTIONCOMPONENT, kVMXActionComponentImpl),
                  Bind(IID_IACTIONCOMPONENTPROVIDER, kActionComponentProviderImpl)}},
                {Kind::NewClass,
                 kVMXPanelWidgetBoss,
                 kPanelWidgetBoss,
                 {Bind(IID_IPANELMENUDATA, kPanelMenuDataImpl), Bind(IID_IOBSERVER, kVMXPnlObserverImpl),
                  Bind(IID_IPANELDETAILCONTROLLER, kPanelDetailControllerImpl),
                  Bind(IID_IPANELTIMER, kPanelTimerImpl)}},
                {Kind::NewClass,
                 kVMXScriptProviderBoss,
                 kBaseScriptProviderBoss,
                 {Bind(IID_ISCRIPTPROVIDER, kVMXScriptProviderImpl)}},
                {Kind::Addition, kSessionWorkspaceBoss, kInvalidClass, {Bind(IID_IVMXPrefs, kVMXPersistPrefsImpl)}},
                {Kind::NewClass,
                 kVMXSetPrefsCmdBoss,
                 kInvalidClass,
                 {Bind(IID_ICOMMAND, kVMXSetPrefsCmdImpl), Bind(IID_IVMXPrefs, kVMXPrefsImpl)}},
            }};
}

ImplementationList VMXImplementationList()
{
    // The loop lists eight consecutive ids, kVMXPrefix + 0 to kVMXPrefix + 7, as many as the class
    // table binds of the plug-in's own implementations. An id beyond that range is not listed
    // until the bound is raised.
    ImplementationList list{RsrcID{1}, 259, {}};
    for (uint32 i = 0; i < 8; ++i)
        list.implementations.push_back(ImplementationID{kVMXPrefix + i});
    return list;
}

PluginVersion VMXPluginVersion()
{
    PluginVersion v;
    v.id = RsrcID{1};
    v.leading = 0;
    v.plugin = kVMXPluginID;
    v.pluginVersion = {4, 0};
    v.hostVersion = {4, 0};
    v.dataFormatVersion = {1, 0};
    v.products = {0x101, 0x102};
    v.featureSets = kAnyProduct;
    // Spelled out separately, not built from pluginVersion, so changing one does not change the
    // other.
    v.versionText = "4.0.6.0";
    return v;
}

// Each index maps a product and language to the resource that holds the content: 250 leads to the
// about dialog 251, and 700 to the panel view 701.
std::vector<LocaleIndex> VMXLocaleIndexes()
{
    LocaleIndex strings{RsrcID{300}, kStringTableRsrcType, {}};
    // Language 5 is left out here because the entry after the loop adds it for product 0x101
    // alone.
    for (uint32 language : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u})
        strings.entries.push_back({kAnyProduct, language, RsrcID{301}});
    strings.entries.push_back({0x101, 5, RsrcID{301}});
    return {
        {RsrcID{250}, kViewRsrcType, {{kAnyProduct, kAnyLanguage, RsrcID{251}}}},
        strings,
        {RsrcID{350}, kStringTableRsrcType, {{kAnyProduct, kAnyLanguage, RsrcID{351}}}},
        {RsrcID{700}, kViewRsrcType, {{kAnyProduct, kAnyLanguage, RsrcID{701}}}},
    };
}

} // namespace

void AddVMXClassDeclarations(ResourceSet& set)
{
    set.resources.push_back(VMXClassTable());
    set.resources.push_back(VMXImplementationList());
    set.resources.push_back(VMXPluginVersion());
    // The loop keeps the returned vector alive until it ends, so its elements can be moved out.
    for (LocaleIndex& index : VMXLocaleIndexes())
        set.resources.push_back(std::move(index));
}
