/*
 * Passes log records to the shared services, which are looked up on the session's workspace for
 * each record. The level check comes first, so a record that is not wanted costs no lookup.
 */
#include "VMXLog.h"
#include "VMXID.h"
#include "VMXPlugIn.h"

#include <sdk/ISession.h>
#include <sdk/InterfacePtr.h>
#include <velmar/IVelmarCommon.h>

namespace {
uint16 gLogLevel = 0;
}

IVelmarCommon* VMXQueryVelmarCommon()
{
    if (!gHostSession)
        return nullptr;
    InterfacePtr<IWorkspace> workspace(gHostSession->QueryWorkspace());
    if (!workspace)
        return nullptr;
    return static_cast<IVelmarCommon*>(workspace->QueryInterface(IID_IVELMARCOMMON));
}

uint16 VMXGetLogLevel() { return gLogLevel; }

void VMXSetLogLevel(uint16 level) { gLogLevel = level; }

void VMXLogRecord(uint16 level, const char* source, int32 line, const PMString& message)
{
    // With the level at 20, messages of level 20 pass and failures of level 30 are dropped.
    if (gLogLevel < level)
        return;
    InterfacePtr<IVelmarCommon> common(VMXQueryVelmarCommon());
    if (!common)
        return;
    common->VelmarLog(level, kVMXProductCode, kVMXVersionString, PMString(source, PMString::kNoTranslate), line,
                      message);
}
