#pragma once
// A dialog made by the dialog manager (IDialogMgr). The dialog manager owns it:
// callers neither reference nor release it. It stays valid until it is closed
// (by Close or by its OK button), and at most until the host shuts down.

#include <sdk/IPMUnknown.h>

class IDialog {
public:
    /** Dialog types of IDialogMgr::CreateNewDialog. */
    enum DialogType : int32 {
        /** Stays in front of the host's windows until it is closed. */
        kModal = 1,
    };

    /** The boss of the dialog's panel (answers IDialogController), with a reference for the caller. */
    virtual IPMUnknown* QueryDialogPanel() = 0;
    /** The dialog's window object (answers IWindow), with a reference for the caller. */
    virtual IPMUnknown* QueryWindow() = 0;
    /**
     * Shows the dialog over `parent` (null: the host's main window). The
     * headless host records it as the open dialog and returns at once; it
     * stays open until a button closes it.
     */
    virtual void Open(IPMUnknown* parent) = 0;
    /** Closes the dialog; the dialog manager then lets it go. */
    virtual void Close() = 0;

protected:
    ~IDialog() = default;
};
