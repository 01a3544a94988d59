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
inline constexpr PMIID IID_IWINDOW{0x112};
inline constexpr PMIID IID_ISUBJECT{0x119};
inline constexpr PMIID IID_IOBSERVER{0x11A};
inline constexpr PMIID IID_IDIALOGMGR{0x11C};
inline constexpr PMIID IID_IPANELTIMER{0x11E};
inline constexpr PMIID IID_ISERVICEPROVIDER{0x124};
inline constexpr PMIID IID_IACTIONCOMPONENTPROVIDER{0x130};
inline constexpr PMIID IID_ISTARTUPSHUTDOWN{0x149};
inline constexpr PMIID IID_IPANELMENUDATA{0x617};
inline constexpr PMIID IID_ICONTROLVIEW{0x601};
inline constexpr PMIID IID_ITEXTCONTROLDATA{0x603};
inline constexpr PMIID IID_IPANELCONTROLDATA{0x607};
inline constexpr PMIID IID_IDROPDOWNLISTCONTROLLER{0x636};
inline constexpr PMIID IID_IDIALOGCONTROLLER{0x62A};
inline constexpr PMIID IID_IPANELDETAILCONTROLLER{0x648};
inline constexpr PMIID IID_IPANELUTILS{0x682};
inline constexpr PMIID IID_ICOMMAND{0x1001};
inline constexpr PMIID IID_ISCRIPT{0x7700};
inline constexpr PMIID IID_ISCRIPTPROVIDER{0x7704};
inline constexpr PMIID IID_IACTIONCOMPONENT{0xD201};

// Classes.
inline constexpr ClassID kSessionBoss{0x2200};
inline constexpr ClassID kSessionWorkspaceBoss{0x2201};
inline constexpr ClassID kApplicationBoss{0x2202};
/** The session's database, holding the session workspace. */
inline constexpr ClassID kDataBaseBoss{0x2203};
/** The host's utilities (UtilsBoss::QueryUtils): IPanelUtils. */
inline constexpr ClassID kUtilsBoss{0x2204};
/** A dialog's window: IWindow. */
inline constexpr ClassID kDialogWindowBoss{0x2205};
inline constexpr ClassID kPanelWidgetBoss{0x6B4};
inline constexpr ClassID kBaseScriptProviderBoss{0x770B};

// Widget classes of view resources. A dialog's root is of kDialogBoss (or a
// class derived from it), whose boss is the dialog's panel: IDialogController.
inline constexpr ClassID kDialogBoss{0x63E};
inline constexpr ClassID kButtonWidgetBoss{0x290};
inline constexpr ClassID kPictureWidgetBoss{0x1E0};
inline constexpr ClassID kMultiLineStaticTextWidgetBoss{0x488};
inline constexpr ClassID kStaticTextWidgetBoss{0x60B};
inline constexpr ClassID kSeparatorWidgetBoss{0x604};
inline constexpr ClassID kGroupPanelWidgetBoss{0x61C};
inline constexpr ClassID kDropDownListWidgetBoss{0x64F};
inline constexpr ClassID kIconButtonWidgetBoss{0x6A0};

// Script elements.
/** The application as a script object: `app` in the host's JavaScript. */
inline constexpr ScriptElementID kApplicationObjectScriptElement{0x16128};

// Widgets.
/** A dialog's OK button: pressing it closes the dialog. */
inline constexpr WidgetID kOKButtonWidgetID{0x602};

// Implementations.
inline constexpr ImplementationID kPanelTimerImpl{0x13E};
inline constexpr ImplementationID kActionComponentProviderImpl{0x14F};
inline constexpr ImplementationID kStartupShutdownProviderImpl{0x1A9};
inline constexpr ImplementationID kPanelMenuDataImpl{0x609};
inline constexpr ImplementationID kPanelDetailControllerImpl{0x76A};
