#pragma once
// An observer outside any boss that records the notifications it gets, for
// tests that attach it to a subject themselves. Not reference counted.

#include <sdk/HostIDs.h>
#include <sdk/IObserver.h>

#include <algorithm>
#include <vector>

class RecordingObserver : public IObserver {
public:
    struct Notification {
        MessageID change;
        PMIID protocol;
        void* data;
    };

    IPMUnknown* QueryInterface(PMIID iid) const override
    {
        return iid == IID_IOBSERVER ? const_cast<RecordingObserver*>(this) : nullptr;
    }
    void AddRef() const override {}
    void Release() const override {}
    void HandleChange(MessageID change, ISubject*, PMIID protocol, void* data) override
    {
        seen.push_back({change, protocol, data});
    }
    void AttachToSubjects() override {}
    void DetachFromSubjects() override {}
    void SetAttachIID(PMIID) override {}
    PMIID GetAttachIID() const override { return IID_IOBSERVER; }
    void SetEnabled(bool) override {}
    bool IsEnabled() const override { return true; }

    /** How many notifications of `change` under `protocol` came, with no data. */
    long Count(MessageID change, PMIID protocol) const
    {
        return std::count_if(seen.begin(), seen.end(), [&](const Notification& n) {
            return n.change == change && n.protocol == protocol && !n.data;
        });
    }

    std::vector<Notification> seen;
};
