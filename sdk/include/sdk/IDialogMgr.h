#pragma once
// The dialog manager, on the application object: makes dialogs from view
// resources. Main thread only.

#include <sdk/IDialog.h>
#include <sdk/IDialogController.h>
#include <sdk/IPMUnknown.h>
#include <sdk/IWindow.h>
#include <sdk/ResourceLocator.h>

class IDialogMgr : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x11C };

    /**
     * A new dialog built from the view resource that `resource` names, not open
     * yet; null when the resource cannot be found. The dialog belongs to the
     * manager, which keeps it until it is closed: the caller gets no reference.
     * `dialogType` is an IDialog::DialogType; the two flags are kept with the
     * dialog and change nothing in this host.
     */
    virtual IDialog* CreateNewDialog(const ResourceLocator& resource, int32 dialogType, bool16 flag1, bool16 flag2) = 0;

protected:
    ~IDialogMgr() = default;
};
