#pragma once
// A panel's or group's children, and the search for a widget by its ID.

#include <sdk/IPMUnknown.h>

class IControlView;

class IPanelControlData : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x607 };

    /** Searches the widget tree this deep (1: the children only; 9999: the whole tree). */
    static constexpr int32 kWholeTree = 9999;

    /** The widget of `id`, with a reference; null when there is none within `depth`. */
    virtual IControlView* QueryWidget(WidgetID id, int32 depth = kWholeTree) const = 0;
    virtual int32 Length() const = 0;
    /** Child `index` (0-based), with a reference. */
    virtual IControlView* QueryNthWidget(int32 index) const = 0;

protected:
    ~IPanelControlData() = default;
};
