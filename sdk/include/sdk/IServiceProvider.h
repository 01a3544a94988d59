#pragma once
// Names the service a boss offers, so that the host can find it by kind.

#include <sdk/IPMUnknown.h>

/** The kinds of service the host knows. */
enum class ServiceID : uint32 {
    kNone = 0,
    /** The boss offers IStartupShutdown. */
    kStartupShutdownService = 1,
};

class IServiceProvider : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x124 };

    virtual ServiceID GetServiceID() const = 0;

protected:
    ~IServiceProvider() = default;
};
