/*
 * Takes over the log level kept by the shared services, first broadcasting the refresh message on
 * their subject, then reading the level for this product's code.
 */
#include "VMXUtils.h"

#include "plugin/VMXID.h"
#include "plugin/VMXLog.h"
#include "plugin/VMXPlugIn.h"

#include <sdk/ISubject.h>
#include <sdk/InterfacePtr.h>
#include <velmar/IVelmarCommon.h>
#include <velmar/IVelmarLogSettings.h>

void VMXUtils::RefreshLogLevel()
{
    InterfacePtr<IVelmarCommon> common(VMXQueryVelmarCommon());
    if (!common)
        return;
    if (InterfacePtr<ISubject> subject(common, IID_ISUBJECT); subject)
        subject->Change(kVMXLogLevelRefreshMessage, IID_IVELMARCOMMON, nullptr);
    InterfacePtr<IVelmarLogSettings> settings(common, IID_IVELMARLOGSETTINGS);
    if (!settings) {
        VMX_LOG_FAILURE();
        return;
    }
    // In a state other than 0 the current level stays.
    if (settings->GetLogSettingsState() == 0)
        VMXSetLogLevel(settings->GetLogLevel(kVMXProductCode));
}
