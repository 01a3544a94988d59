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

/** Registers the host's implementations and declares the host's classes. */
class ObjectModel;
void RegisterHostObjects(ObjectModel& objects);

} // namespace pagehost
