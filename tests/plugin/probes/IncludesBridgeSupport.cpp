// Plug-in code outside the player bridge that includes the bridge's own
// support header, which speaks COM. Built as plug-in code, it must not
// compile: the header is found, the COM headers it needs are not.
#include "utils/VMXBridgeSupport.h"
