/*
 * Turns alert calls into an AlertRequest and hands it to the installed host. Without a host, an
 * error alert does nothing.
 */
#include <sdk/CAlert.h>
#include <sdk/HostRuntime.h>

void CAlert::ErrorAlert(const PMString& text)
{
    static const PMString kOK("OK", PMString::kNoTranslate);
    if (IHostRuntime* runtime = HostRuntime::Get())
        runtime->ShowAlert({AlertRequest::Kind::Error, &text, {&kOK}, 1, 1});
}

int16 CAlert::ModalAlert(const PMString& text, const PMString& button1, const PMString& button2,
                         const PMString& button3, int16 defaultButton, int16 cancelButton)
{
    // The request holds pointers to the caller's strings, so those must outlive the ShowAlert
    // call.
    AlertRequest alert{AlertRequest::Kind::Modal, &text, {}, defaultButton, cancelButton};
    // Empty captions are skipped: "Yes", "", "No" gives two buttons, while the default and cancel
    // numbers pass through unchanged.
    for (const PMString* button : {&button1, &button2, &button3})
        if (!button->IsEmpty())
            alert.buttons.push_back(button);
    IHostRuntime* runtime = HostRuntime::Get();
    // Without a host nobody can choose: the default answers.
    return runtime ? runtime->ShowAlert(alert) : defaultButton;
}
