#pragma once
// The probe plug-in's IDs: a plug-in that declares actions, menus, shortcut
// areas and an about dialog, for the host's tests.

#include <sdk/IDs.h>

namespace probe {

inline constexpr PluginID kPluginID{0x7E600};

inline constexpr ClassID kComponentBoss{0x7E600};
inline constexpr ClassID kOtherComponentBoss{0x7E601};
inline constexpr ImplementationID kComponentImpl{0x7E600};
inline constexpr ImplementationID kOtherComponentImpl{0x7E601};

/** Opens the about dialog; in Help > About Plug-ins > Probe Maker and in the fly-out menu. */
inline constexpr ActionID kAboutAction{0x7E600};
/** Shows the alert "Probe played"; shortcut area "Probe Tools". */
inline constexpr ActionID kPlayAction{0x7E601};
/** A check item: each choice flips its check mark (custom enabling). */
inline constexpr ActionID kCheckAction{0x7E602};
/** Always disabled by its component (custom enabling). */
inline constexpr ActionID kNeverEnabledAction{0x7E603};
/** Carried out by the other component; shortcut area "Probe Other". */
inline constexpr ActionID kOtherAction{0x7E604};
/** A separator of the fly-out menu: in the menu list only. */
inline constexpr ActionID kSeparatorAction{0x7E605};
/** Two view levels, in the fly-out's "Views..." sub-menu. */
inline constexpr ActionID kLevel1Action{0x7E606};
inline constexpr ActionID kLevel2Action{0x7E607};

inline constexpr WidgetID kAboutTextWidgetID{0x7E600};

/** The script provider: carries out the probe's scripting events. */
inline constexpr ClassID kScriptProviderBoss{0x7E602};
inline constexpr ImplementationID kScriptProviderImpl{0x7E602};

/** "probe echo" (text: string, flag: boolean, count: 16-bit integer): reads them in order, answers them as strings. */
inline constexpr ScriptElementID kEchoEvent{0x7E601};
inline constexpr ScriptID kEchoScriptID = MakeScriptID("PrEc");
inline constexpr ScriptID kTextParam = MakeScriptID("PRtx");
inline constexpr ScriptID kFlagParam = MakeScriptID("PRfl");
inline constexpr ScriptID kCountParam = MakeScriptID("PRct");
/** "probe names" (list: strings): answers the list's entries reversed. */
inline constexpr ScriptElementID kNamesEvent{0x7E602};
inline constexpr ScriptID kNamesScriptID = MakeScriptID("PrNm");
inline constexpr ScriptID kListParam = MakeScriptID("PRls");
/** "probe quiet": returns nothing, though the provider sets a result. */
inline constexpr ScriptElementID kQuietEvent{0x7E603};
inline constexpr ScriptID kQuietScriptID = MakeScriptID("PrQt");
/** "probe refuse": the provider answers 3. */
inline constexpr ScriptElementID kRefuseEvent{0x7E604};
inline constexpr ScriptID kRefuseScriptID = MakeScriptID("PrRf");

/** The fly-out menu's internal name (its text is the key itself). */
inline constexpr const char* kMenuName = "0x7E600kProbeMenuNameKey";

} // namespace probe
