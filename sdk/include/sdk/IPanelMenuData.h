#pragma once
// The internal name of a panel's fly-out menu.

#include <sdk/IPMUnknown.h>
#include <sdk/PMString.h>

class IPanelMenuData : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x617 };

    virtual PMString GetMenuName() const = 0;
    virtual void SetMenuName(const PMString& name) = 0;

protected:
    ~IPanelMenuData() = default;
};
