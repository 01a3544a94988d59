#pragma once
// The interface ID of each interface type, the one trait that QueryInterface,
// the holders, the proxies and the stubs ask: InterfaceID<I>::value. Each
// interface specializes it beside its declaration.

#include <com/GUID.h>

namespace com {

template <class Interface>
struct InterfaceID;

} // namespace com
