#pragma once
// Broadcasts of (change, protocol, data) to the observers attached for that protocol.

#include <sdk/IPMUnknown.h>

class IObserver;

class ISubject : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x119 };

    /**
     * Attaches `observer` for changes on `protocol`; it is called through its
     * interface `asObserver`. The subject holds no reference: an observer
     * detaches before its boss goes away. Attaching twice is one attachment.
     */
    virtual void AttachObserver(IObserver* observer, PMIID protocol, PMIID asObserver) = 0;
    virtual void DetachObserver(IObserver* observer, PMIID protocol, PMIID asObserver) = 0;
    virtual bool IsAttached(const IObserver* observer, PMIID protocol, PMIID asObserver) const = 0;
    /** Calls HandleChange of every observer attached for `protocol`, in attach order. */
    virtual void Change(MessageID change, PMIID protocol, void* changedBy = nullptr) = 0;

protected:
    ~ISubject() = default;
};
