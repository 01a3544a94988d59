/*
 * Gives fixed numbers to implementations that the host supplies itself. HostImplementations.cpp
 * uses each constant twice, first to register the maker of an object and then to bind that
 * implementation to an interface in a class declaration, so the number is the only link between
 * the two steps. The values must therefore stay distinct from one another and from the
 * implementation IDs in sdk/HostIDs.h.
 */
#pragma once
// The host's own implementations, registered like the plug-ins'.

#include <sdk/HostIDs.h>

namespace pagehost {

inline constexpr ImplementationID kSessionImpl{0x2210};
inline constexpr ImplementationID kImplementationRegistryImpl{0x2211};
inline constexpr ImplementationID kIdleTaskManagerImpl{0x2212};
inline constexpr ImplementationID kWorkspaceImpl{0x2213};
inline constexpr ImplementationID kSubjectImpl{0x2214};
inline constexpr ImplementationID kApplicationImpl{0x2215};
inline constexpr ImplementationID kDataBaseImpl{0x2216};
inline constexpr ImplementationID kDialogMgrImpl{0x2217};
inline constexpr ImplementationID kDialogControllerImpl{0x2218};
inline constexpr ImplementationID kWindowImpl{0x2219};
inline constexpr ImplementationID kPanelUtilsImpl{0x221A};
inline constexpr ImplementationID kApplicationScriptImpl{0x221B};
// The widget model (pagehost/Widgets.h); kPanelMenuDataImpl, kPanelDetailControllerImpl
// and kPanelTimerImpl keep the numbers of sdk/HostIDs.h.
inline constexpr ImplementationID kControlViewImpl{0x2220};
inline constexpr ImplementationID kPanelControlDataImpl{0x2221};
inline constexpr ImplementationID kTextControlDataImpl{0x2222};
inline constexpr ImplementationID kStringListControlDataImpl{0x2223};
inline constexpr ImplementationID kDropDownListControllerImpl{0x2224};

} // namespace pagehost
