/*
 * Streams the stored preferences and finds their record on the session's workspace. ReadWrite
 * serves both loading and saving, so the order of its calls is the stored format.
 */
#include "prefs/VMXPersistPrefs.h"

#include "plugin/VMXPlugIn.h"
#include "plugin/VMXRegistration.h"

#include <sdk/IPMStream.h>
#include <sdk/ISession.h>
#include <sdk/InterfacePtr.h>
#include <sdk/PersistUtils.h>

VMX_REGISTER_PERSISTENT_IMPLEMENTATION(VMXPersistPrefs, kVMXPersistPrefsImpl);

void VMXPersistPrefs::IncrementStartCount()
{
    ++startCount_;
    MarkDirty();
}

void VMXPersistPrefs::MarkDirty() { Dirty(this, kVMXPersistPrefsImpl, kTrue); }

void VMXPersistPrefs::ReadWrite(IPMStream* stream, ImplementationID /*implementation*/)
{
    // Saving writes 1; loading replaces it with the stored number. A record of version 0 ends
    // after startActive_, so reservedB_ keeps its value.
    int16 version = 1;
    stream->XferInt16(version);
    if (version < 0)
        return;
    stream->XferInt16(reservedA_);
    stream->XferUInt32(startCount_);
    stream->XferUInt32(sessionOpCount_);
    stream->XferBool(activeState_);
    stream->XferBool(startActive_);
    if (version >= 1)
        stream->XferUInt32(reservedB_);
}

IVMXPrefs* VMXQueryWorkspacePrefs()
{
    if (!gHostSession)
        return nullptr;
    InterfacePtr<IWorkspace> workspace(gHostSession->QueryWorkspace());
    if (!workspace)
        return nullptr;
    return static_cast<IVMXPrefs*>(workspace->QueryInterface(IID_IVMXPrefs));
}
