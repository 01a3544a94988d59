// The shared services' declarations: the two interfaces on the session
// workspace and the start-up boss that watches the log settings.

#include "../src/VelmarIDs.h"

#include <sdk/HostIDs.h>
#include <sdk/resources/Declarations.h>

using namespace pmres;

ResourceSet PluginResourceDeclarations()
{
    using Kind = ClassDeclaration::Kind;
    ResourceSet set;
    // The workspace class belongs to the host, so it is extended by an addition; the start-up boss
    // is declared as new.
    set.resources.push_back(ClassTable{
        RsrcID{1},
        {
            {Kind::Addition,
             kSessionWorkspaceBoss,
             kInvalidClass,
             {{IID_IVELMARCOMMON, kVelmarCommonImpl}, {IID_IVELMARLOGSETTINGS, kVelmarLogSettingsImpl}}},
            {Kind::NewClass,
             kVelmarStartupShutdownBoss,
             kInvalidClass,
             {{IID_ISTARTUPSHUTDOWN, kVelmarSettingsWatcherImpl},
              {IID_ISERVICEPROVIDER, kStartupShutdownProviderImpl}}},
        }});
    // Lists the three implementation IDs from VelmarIDs.h; kStartupShutdownProviderImpl, bound
    // above, is not among them. Sharing ID 1 with the class table is allowed, since IDs are
    // compared within a kind.
    set.resources.push_back(ImplementationList{
        RsrcID{1}, 259, {kVelmarCommonImpl, kVelmarLogSettingsImpl, kVelmarSettingsWatcherImpl}});
    PluginVersion version;
    version.id = RsrcID{1};
    // The resource compiler refuses a version whose plug-in ID is kInvalidPlugin.
    version.plugin = kVelmarCommonPluginID;
    version.pluginVersion = {1, 0};
    version.hostVersion = {4, 0};
    version.dataFormatVersion = {1, 0};
    version.products = {0x101, 0x102};
    version.featureSets = kAnyProduct;
    version.versionText = "1.0.0.0";
    set.resources.push_back(version);
    return set;
}
