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

void VMXCommonObserver::AttachToSubjects()
{
    InterfacePtr<IVelmarCommon> common(VMXQueryVelmarCommon());
    if (!common)
        return;
    if (InterfacePtr<ISubject> subject(common, IID_ISUBJECT); subject)
        subject->AttachObserver(this, IID_IVELMARCOMMON, IID_IOBSERVER);
}

void VMXCommonObserver::DetachFromSubjects()
{
    InterfacePtr<IVelmarCommon> common(VMXQueryVelmarCommon());
    if (!common)
        return;
    if (InterfacePtr<ISubject> subject(common, IID_ISUBJECT); subject)
        subject->DetachObserver(this, IID_IVELMARCOMMON, IID_IOBSERVER);
}
