#pragma once
// Follows the maker's shared services: when they announce new log settings,
// the log level is fetched again.

#include <sdk/CObserver.h>

class VMXCommonObserver : public CObserver {
public:
    explicit VMXCommonObserver(IPMUnknown* boss);
    ~VMXCommonObserver() override = default;

    void HandleChange(MessageID change, ISubject* subject, PMIID protocol, void* changedBy) override;
    /** Attaches to the session workspace's subject for the shared services' protocol. */
    void AttachToSubjects() override;
    void DetachFromSubjects() override;
};
