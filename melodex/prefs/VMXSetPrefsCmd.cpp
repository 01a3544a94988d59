/*
 * Copies the marked fields of the command's own scratch record into the stored record that the
 * first item of its list names. Do checks the scratch record, the item and the stored record
 * before it writes anything, so a failed check sets kFailure and leaves the stored values alone.
 * Each Has query guards its getter, which keeps unmarked fields as they are.
 */
#include "prefs/VMXSetPrefsCmd.h"

#include "plugin/VMXLog.h"
#include "plugin/VMXRegistration.h"
#include "prefs/IVMXPrefs.h"

#include <sdk/IDataBase.h>
#include <sdk/InterfacePtr.h>
#include <sdk/UIDList.h>

VMX_REGISTER_IMPLEMENTATION(VMXSetPrefsCmd, kVMXSetPrefsCmdImpl);

VMXSetPrefsCmd::VMXSetPrefsCmd(IPMUnknown* boss) : Command(boss) { SetUndoability(ICommand::kAutoUndo); }

PMString* VMXSetPrefsCmd::CreateName() { return new PMString("Set PRoX Prefs", PMString::kDontTranslateDuringCall); }

void VMXSetPrefsCmd::Do()
{
    InterfacePtr<IVMXPrefs> scratch(this, IID_IVMXPrefs);
    if (!scratch) {
        VMX_LOG_FAILURE();
        return SetErrorCode(kFailure);
    }
    const UIDList* items = GetItemList();
    if (!items || items->IsEmpty()) {
        VMX_LOG_MESSAGE("The itemList is nil or empty");
        return SetErrorCode(kFailure);
    }
    // Only the first item counts; further items in the list are ignored.
    const UIDRef target = items->GetRef(0);
    IDataBase* database = target.GetDataBase();
    if (!database || target.GetUID() == kInvalidUID || !database->IsValidUID(target.GetUID())) {
        VMX_LOG_MESSAGE("Invalid UIDRef");
        return SetErrorCode(kFailure);
    }
    InterfacePtr<IVMXPrefs> stored(static_cast<IVMXPrefs*>(database->Instantiate(target.GetUID(), IID_IVMXPrefs)));
    if (!stored) {
        VMX_LOG_FAILURE();
        return SetErrorCode(kFailure);
    }
    // Field order; each field only when marked (reading it clears the mark).
    if (scratch->HasReservedA())
        stored->SetReservedA(scratch->GetReservedA());
    // This query clears its mark itself, so ask it once per command; no getter call follows.
    if (scratch->HasStartCountIncrement())
        stored->IncrementStartCount();
    if (scratch->HasSessionOpCount())
        stored->SetSessionOpCount(scratch->GetSessionOpCount());
    if (scratch->HasActiveState())
        stored->SetActiveState(scratch->GetActiveState());
    if (scratch->HasStartActive())
        stored->SetStartActive(scratch->GetStartActive());
}
