/*
 * Attaches the boss's observer at start-up, detaches it at shut-down, and records each start
 * through the set-preferences command instead of writing to the stored record. The stored count is
 * read before that command runs, because 0 is what tells a first run and the command marks an
 * increment.
 */
#include "VMXStartupShutdown.h"

#include "plugin/VMXID.h"
#include "plugin/VMXRegistration.h"
#include "prefs/IVMXPrefs.h"
#include "utils/VMXUtils.h"

#include <sdk/CAlert.h>
#include <sdk/CmdUtils.h>
#include <sdk/ICommand.h>

#include <sdk/IObserver.h>
#include <sdk/InterfacePtr.h>

VMX_REGISTER_IMPLEMENTATION(VMXStartupShutdown, kVMXStartupShutdownImpl);

void VMXStartupShutdown::Startup()
{
    VMXUtils::RefreshLogLevel();
    InterfacePtr<IObserver> observer(this, IID_IOBSERVER);
    if (observer)
        observer->AttachToSubjects();

    InterfacePtr<IVMXPrefs> stored(VMXQueryWorkspacePrefs());
    if (stored && stored->GetStartCount() == 0) {
        // The first run: the host shows the text of the key.
        CAlert::ModalAlert(PMString("0xA8230kVMXFirstRunTextStringKey"), PMString("OK"), kNullString, kNullString, 1,
                           1);
    }
    InterfacePtr<ICommand> command(VMXUtils::CreateSetPrefsCmd());
    if (command) {
        // These calls only mark fields on the scratch record; the stored one is reached when
        // ProcessCommand runs the command.
        if (InterfacePtr<IVMXPrefs> scratch(command, IID_IVMXPrefs); scratch) {
            scratch->IncrementStartCount();
            scratch->SetSessionOpCount(0);
        }
        CmdUtils::ProcessCommand(command);
    }
}

void VMXStartupShutdown::Shutdown()
{
    InterfacePtr<IObserver> observer(this, IID_IOBSERVER);
    if (observer)
        observer->DetachFromSubjects();
}
