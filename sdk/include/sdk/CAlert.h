#pragma once
// Alerts: modal messages the host shows through its front end. The text may be
// a string key, which the host translates before showing it.

#include <sdk/PMString.h>

class CAlert {
public:
    /** An error message with one "OK" button; returns once it is closed. */
    static void ErrorAlert(const PMString& text);

    /**
     * A message with up to three buttons (an empty text leaves a button out).
     * Answers the number (1 to 3) of the button chosen; `defaultButton` is the
     * one Return chooses, `cancelButton` the one Escape chooses.
     */
    static int16 ModalAlert(const PMString& text, const PMString& button1, const PMString& button2,
                            const PMString& button3, int16 defaultButton, int16 cancelButton);
};
