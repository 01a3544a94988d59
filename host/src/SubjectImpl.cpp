#include "SubjectImpl.h"

#include <sdk/IObserver.h>
#include <sdk/InterfacePtr.h>

#include <algorithm>

namespace pagehost {

void SubjectImpl::AttachObserver(IObserver* observer, PMIID protocol, PMIID asObserver)
{
    if (!observer || IsAttached(observer, protocol, asObserver))
        return;
    attachments_.push_back({observer, protocol, asObserver});
}

void SubjectImpl::DetachObserver(IObserver* observer, PMIID protocol, PMIID asObserver)
{
    std::erase(attachments_, Attachment{observer, protocol, asObserver});
}

bool SubjectImpl::IsAttached(const IObserver* observer, PMIID protocol, PMIID asObserver) const
{
    return std::any_of(attachments_.begin(), attachments_.end(), [&](const Attachment& a) {
        return a.observer == observer && a.protocol == protocol && a.asObserver == asObserver;
    });
}

void SubjectImpl::Change(MessageID change, PMIID protocol, void* changedBy)
{
    // Observers may attach or detach while they are called: work on a copy and
    // skip any that detached in the meantime.
    const std::vector<Attachment> snapshot = attachments_;
    for (const Attachment& a : snapshot) {
        if (a.protocol != protocol || !IsAttached(a.observer, a.protocol, a.asObserver))
            continue;
        // Called through the interface it attached as, which also keeps its boss alive meanwhile.
        InterfacePtr<IObserver> observer(a.observer, a.asObserver);
        if (observer && observer->IsEnabled())
            observer->HandleChange(change, this, protocol, changedBy);
    }
}

} // namespace pagehost
