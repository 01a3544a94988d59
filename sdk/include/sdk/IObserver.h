#pragma once
// An observer of subjects.

#include <sdk/IPMUnknown.h>

class ISubject;

class IObserver : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x11A };

    /** One notification: `change` on `protocol` from `subject`; `changedBy` is the sender's data. */
    virtual void HandleChange(MessageID change, ISubject* subject, PMIID protocol, void* changedBy) = 0;
    /** Attaches to the subjects the observer follows. */
    virtual void AttachToSubjects() = 0;
    /** Detaches from them again. */
    virtual void DetachFromSubjects() = 0;
    virtual void SetAttachIID(PMIID iid) = 0;
    virtual PMIID GetAttachIID() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() const = 0;

protected:
    ~IObserver() = default;
};
