// Preference access: the set-preferences command aimed at the stored record,
// and the count of handled user operations.

#include "utils/VMXUtils.h"

#include "plugin/VMXLog.h"
#include "prefs/IVMXPrefs.h"

#include <sdk/CmdUtils.h>
#include <sdk/ICommand.h>
#include <sdk/IDataBase.h>
#include <sdk/InterfacePtr.h>
#include <sdk/PersistUtils.h>
#include <sdk/UIDList.h>

ICommand* VMXUtils::CreateSetPrefsCmd()
{
    InterfacePtr<IVMXPrefs> stored(VMXQueryWorkspacePrefs());
    if (!stored) {
        VMX_LOG_FAILURE();
        return nullptr;
    }
    const UIDRef ref = GetUIDRef(stored);
    IDataBase* database = ref.GetDataBase();
    // The command names its target by UID within a database, so a record lacking either cannot be
    // aimed at.
    if (!database || ref.GetUID() == kInvalidUID || !database->IsValidUID(ref.GetUID())) {
        VMX_LOG_MESSAGE("Invalid prefs UIDRef");
        return nullptr;
    }
    InterfacePtr<ICommand> command(CmdUtils::CreateCommand(kVMXSetPrefsCmdBoss));
    if (!command) {
        VMX_LOG_FAILURE();
        return nullptr;
    }
    UIDList items(database);
    items.Insert(ref.GetUID(), 0);
    command->SetItemList(items);
    // detach gives up the reference without releasing it, so the caller takes it over;
    // CountOperation puts it straight into an InterfacePtr.
    return command.detach();
}

void VMXUtils::CountOperation()
{
    InterfacePtr<IVMXPrefs> stored(VMXQueryWorkspacePrefs());
    InterfacePtr<ICommand> command(CreateSetPrefsCmd());
    if (!command)
        return;
    // The command carries an IVMXPrefs of its own. The new count goes there and not into the
    // stored record: a stored 4 puts 5 in the command, which is then processed.
    InterfacePtr<IVMXPrefs> scratch(command, IID_IVMXPrefs);
    if (scratch && stored)
        scratch->SetSessionOpCount(stored->GetSessionOpCount() + 1);
    CmdUtils::ProcessCommand(command);
}
