/*
 * Fetches the log level again when the shared services announce changed log settings. Attaching
 * and detaching take the same route to the subject, through the shared services, and do nothing
 * when these are missing.
 */
#include "VMXCommonObserver.h"

#include "plugin/VMXID.h"
#include "plugin/VMXLog.h"
#include "plugin/VMXRegistration.h"
#include "utils/VMXUtils.h"

#include <sdk/ISubject.h>
#include <sdk/InterfacePtr.h>
#include <velmar/IVelmarCommon.h>

VMX_REGISTER_IMPLEMENTATION(VMXCommonObserver, kVMXCommonObserverImpl);

VMXCommonObserver::VMXCommonObserver(IPMUnknown* boss) : CObserver(boss, IID_IOBSERVER) {}

void VMXCommonObserver::HandleChange(MessageID change, ISubject* /*subject*/, PMIID protocol, void* /*changedBy*/)
{
    if (protocol == IID_IVELMARCOMMON && change == kVelmarLogSettingsChangedMessage)
        VMXUtils::RefreshLogLevel();
}

namespace {

/** Runs `act` on the session workspace's subject, reached through the shared services. */
template <class Act>
void WithSharedServicesSubject(Act act)
{
    // The references are released on return, so act must not keep the subject pointer.
    InterfacePtr<IVelmarCommon> common(VMXQueryVelmarCommon());
    if (!common)
        return;
    if (InterfacePtr<ISubject> subject(common, IID_ISUBJECT); subject)
        act(subject.get());
}

} // namespace

void VMXCommonObserver::AttachToSubjects()
{
    WithSharedServicesSubject([this](ISubject* s) { s->AttachObserver(this, IID_IVELMARCOMMON, IID_IOBSERVER); });
}

void VMXCommonObserver::DetachFromSubjects()
{
    // Names the same protocol and observer interface as the attachment, so that this one is
    // removed.
    WithSharedServicesSubject([this](ISubject* s) { s->DetachObserver(this, IID_IVELMARCOMMON, IID_IOBSERVER); });
}
