// Plug-in code outside the player bridge that includes the COM runtime's
// headers. Built as plug-in code, it must not compile: the SDK and the plug-in's
// own headers are found, the COM header is not.
#include <sdk/PMString.h>

#include "utils/VMXUtils.h"

#include <com/ComPtr.h>
