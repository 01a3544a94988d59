#pragma once
// A static text's text: a string key the host translates, or plain text.

#include <sdk/IPMUnknown.h>
#include <sdk/PMString.h>

class ITextControlData : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x603 };

    virtual void SetString(const PMString& text, bool16 invalidate = kTrue, bool16 notify = kTrue) = 0;
    virtual PMString GetString() const = 0;

protected:
    ~ITextControlData() = default;
};
