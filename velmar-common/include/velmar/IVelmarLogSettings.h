#pragma once
// The log level each Velmar product is to log at.

#include <sdk/IPMUnknown.h>
#include <sdk/PMString.h>
#include <velmar/VelmarIDs.h>

class IVelmarLogSettings : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = kVelmarPrefix + 2 };

    /** 0 once the settings have been read and the level may be asked for; nonzero otherwise. */
    virtual int32 GetLogSettingsState() const = 0;
    /** The level for `productCode`: records of a level above it are not wanted. */
    virtual uint16 GetLogLevel(const PMString& productCode) const = 0;

protected:
    ~IVelmarLogSettings() = default;
};
