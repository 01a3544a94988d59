#pragma once
// The host's panel utilities, on its utilities boss (UtilsBoss::QueryUtils).

#include <sdk/IPMUnknown.h>

class IPanelUtils : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x682 };

    /** The boss of the panel whose widget ID is `id`, with a reference for the caller; null when there is none. */
    virtual IPMUnknown* QueryPanelByWidgetID(WidgetID id) = 0;

protected:
    ~IPanelUtils() = default;
};
