/*
 * Keeps one list of attachments, shared by attaching, detaching and Change, so a change reaches
 * the observers whose protocol equals the one given.
 */
#pragma once
// The host's subject: observers attached per protocol, called in attach order.

#include <sdk/CPMUnknown.h>
#include <sdk/ISubject.h>

#include <vector>

namespace pagehost {

class SubjectImpl final : public CPMUnknown<ISubject> {
public:
    explicit SubjectImpl(IPMUnknown* boss) : CPMUnknown<ISubject>(boss) {}

    void AttachObserver(IObserver* observer, PMIID protocol, PMIID asObserver) override;
    void DetachObserver(IObserver* observer, PMIID protocol, PMIID asObserver) override;
    bool IsAttached(const IObserver* observer, PMIID protocol, PMIID asObserver) const override;
    void Change(MessageID change, PMIID protocol, void* changedBy) override;

private:
    // The three fields together are the identity: an observer may attach again under another
    // protocol, but an equal triple is not added twice.
    struct Attachment {
        IObserver* observer;
        PMIID protocol;
        PMIID asObserver;
        bool operator==(const Attachment&) const = default;
    };
    // Holds no references: an observer must detach before it is destroyed.
    std::vector<Attachment> attachments_;
};

} // namespace pagehost
