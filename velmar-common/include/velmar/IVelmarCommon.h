#pragma once
// The maker's shared services on the session workspace: the error log.

#include <sdk/IPMUnknown.h>
#include <sdk/PMString.h>
#include <velmar/VelmarIDs.h>

class IVelmarCommon : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = kVelmarPrefix + 0 };

    /**
     * Appends one record to the log: its level, the calling product's code and
     * version, the source file and line of the site, and a message (may be empty).
     */
    virtual void VelmarLog(int32 level, const PMString& productCode, const PMString& version,
                           const PMString& sourcePath, int32 line, const PMString& message) = 0;

protected:
    ~IVelmarCommon() = default;
};
