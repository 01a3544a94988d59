#include "VMXStartupShutdown.h"

#include "plugin/VMXID.h"
#include "plugin/VMXRegistration.h"
#include "utils/VMXUtils.h"

#include <sdk/IObserver.h>
#include <sdk/InterfacePtr.h>

VMX_REGISTER_IMPLEMENTATION(VMXStartupShutdown, kVMXStartupShutdownImpl);

void VMXStartupShutdown::Startup()
{
    VMXUtils::RefreshLogLevel();
    InterfacePtr<IObserver> observer(this, IID_IOBSERVER);
    if (observer)
        observer->AttachToSubjects();
}

void VMXStartupShutdown::Shutdown()
{
    InterfacePtr<IObserver> observer(this, IID_IOBSERVER);
    if (observer)
        observer->DetachFromSubjects();
}
