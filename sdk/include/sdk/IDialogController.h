#pragma once
// The controller of a dialog's panel: sets the contents of its widgets.

#include <sdk/IPMUnknown.h>
#include <sdk/PMString.h>

class IDialogController : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x62A };

    /**
     * Sets the text of the widget `widget` of the dialog. `text` may be a key,
     * whose translation the host shows. `view` names the view holding the
     * widget (null: the dialog's panel); `invalidate` redraws it, `notify`
     * tells its observers. An unknown widget is ignored.
     */
    virtual void SetTextControlData(
        WidgetID widget, const PMString& text, IPMUnknown* view, bool16 invalidate, bool16 notify) = 0;

protected:
    ~IDialogController() = default;
};
