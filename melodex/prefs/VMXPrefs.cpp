#include "prefs/VMXPrefs.h"

#include "plugin/VMXRegistration.h"

#include <type_traits>

// Destroying the scratch record runs no code.
static_assert(std::is_trivially_destructible_v<VMXPrefs>);

VMX_REGISTER_IMPLEMENTATION(VMXPrefs, kVMXPrefsImpl);
