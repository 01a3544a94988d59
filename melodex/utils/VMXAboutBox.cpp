// The about box: the dialog of view resource 251 (through locale index 250),
// with the about text and the translated title.

#include "utils/VMXUtils.h"

#include "plugin/VMXID.h"
#include "plugin/VMXLog.h"
#include "plugin/VMXPlugIn.h"

#include <sdk/IDialogMgr.h>
#include <sdk/ISession.h>
#include <sdk/InterfacePtr.h>
#include <sdk/ResourceLocator.h>
#include <velmar/VelmarIDs.h>

void VMXUtils::ShowAboutBox()
{
    InterfacePtr<IApplication> application(gHostSession ? gHostSession->QueryApplication() : nullptr);
    if (!application) {
        VMX_LOG_FAILURE();
        return;
    }
    InterfacePtr<IDialogMgr> dialogs(application, IID_IDIALOGMGR);
    if (!dialogs) {
        VMX_LOG_FAILURE();
        return;
    }
    const PMLocaleId locale = WLocaleSetting::GetLocale();
    const ResourceLocator locator(locale, kVMXPluginID, RsrcType{501}, RsrcID{250}, kTrue);
    // The dialog belongs to the dialog manager.
    IDialog* dialog = dialogs->CreateNewDialog(locator, 1, kTrue, kTrue);
    if (!dialog) {
        VMX_LOG_FAILURE();
        return;
    }
    InterfacePtr<IPMUnknown> panel(dialog->QueryDialogPanel());
    InterfacePtr<IDialogController> controller(panel, IID_IDIALOGCONTROLLER);
    if (!controller) {
        VMX_LOG_FAILURE();
        return;
    }
    // The key itself: the host shows its text.
    controller->SetTextControlData(kVelmarAboutTextWidgetID, PMString("0xA8230kVMXAboutBoxStringKey"), nullptr, kTrue,
                                   kTrue);
    PMString title("0xA8230kVMXLogoDialogTitleKey");
    title.Translate();
    InterfacePtr<IPMUnknown> windowObject(dialog->QueryWindow());
    InterfacePtr<IWindow> window(windowObject, IID_IWINDOW);
    if (!window) {
        VMX_LOG_FAILURE();
        return;
    }
    window->SetTitle(title);
    dialog->Open(nullptr);
}
