#pragma once
// A window of the host, such as a dialog's.

#include <sdk/IPMUnknown.h>
#include <sdk/PMString.h>

class IWindow : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x112 };

    /** The title bar's text, shown as it stands (translate a key first). */
    virtual void SetTitle(const PMString& title) = 0;
    virtual PMString GetTitle() const = 0;

protected:
    ~IWindow() = default;
};
