#pragma once
// Numbers of the host's own interfaces, classes and implementations that
// plug-ins name in their declarations and code.

#include <sdk/IDs.h>

// Interfaces.
inline constexpr PMIID IID_ISESSION{0x100};
inline constexpr PMIID IID_IWORKSPACE{0x101};
inline constexpr PMIID IID_IAPPLICATION{0x102};
inline constexpr PMIID IID_IIDLETASKMANAGER{0x103};
inline constexpr PMIID IID_IIMPLEMENTATIONREGISTRY{0x104};
inline constexpr PMIID IID_IDATABASE{0x105};
inline constexpr PMIID IID_ISUBJECT{0x119};
inline constexpr PMIID IID_IOBSERVER{0x11A};
inline constexpr PMIID IID_IPANELTIMER{0x11E};
inline constexpr PMIID IID_ISERVICEPROVIDER{0x124};
inline constexpr PMIID IID_IACTIONCOMPONENTPROVIDER{0x130};
inline constexpr PMIID IID_ISTARTUPSHUTDOWN{0x149};
inline constexpr PMIID IID_IPANELMENUDATA{0x617};
inline constexpr PMIID IID_IPANELDETAILCONTROLLER{0x648};
inline constexpr PMIID IID_ICOMMAND{0x1001};
inline constexpr PMIID IID_ISCRIPTPROVIDER{0x7704};
inline constexpr PMIID IID_IACTIONCOMPONENT{0xD201};

// Classes.
inline constexpr ClassID kSessionBoss{0x2200};
inline constexpr ClassID kSessionWorkspaceBoss{0x2201};
inline constexpr ClassID kApplicationBoss{0x2202};
/** The session's database, holding the session workspace. */
inline constexpr ClassID kDataBaseBoss{0x2203};
inline constexpr ClassID kPanelWidgetBoss{0x6B4};
inline constexpr ClassID kBaseScriptProviderBoss{0x770B};

// Implementations.
inline constexpr ImplementationID kPanelTimerImpl{0x13E};
inline constexpr ImplementationID kActionComponentProviderImpl{0x14F};
inline constexpr ImplementationID kStartupShutdownProviderImpl{0x1A9};
inline constexpr ImplementationID kPanelMenuDataImpl{0x609};
inline constexpr ImplementationID kPanelDetailControllerImpl{0x76A};
