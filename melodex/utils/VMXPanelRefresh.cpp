/*
 * Announces a panel refresh on the workspace's subject, which is queried from the same object as
 * the preferences record.
 */
#include "utils/VMXPanelRefresh.h"

#include "plugin/VMXID.h"
#include "prefs/IVMXPrefs.h"

#include <sdk/ISubject.h>
#include <sdk/InterfacePtr.h>

void VMXBroadcastPanelRefresh()
{
    InterfacePtr<IVMXPrefs> prefs(VMXQueryWorkspacePrefs());
    if (!prefs)
        return;
    if (InterfacePtr<ISubject> subject(prefs, IID_ISUBJECT); subject)
        subject->Change(kVMXRefreshPanelMessage, IID_IVMXPrefs, nullptr);
}
