#pragma once
// Base for observers: keeps the interface ID under which subjects know it and
// an enabled flag; a disabled observer ignores its notifications.

#include <sdk/CPMUnknown.h>
#include <sdk/IObserver.h>

class CObserver : public CPMUnknown<IObserver> {
public:
    CObserver(IPMUnknown* boss, PMIID attachIID) : CPMUnknown<IObserver>(boss), attachIID_(attachIID) {}
    virtual ~CObserver() = default;

    void HandleChange(MessageID, ISubject*, PMIID, void*) override {}
    void AttachToSubjects() override {}
    void DetachFromSubjects() override {}
    void SetAttachIID(PMIID iid) override { attachIID_ = iid; }
    PMIID GetAttachIID() const override { return attachIID_; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool IsEnabled() const override { return enabled_; }

private:
    PMIID attachIID_;
    bool enabled_ = true;
};
