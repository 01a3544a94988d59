#pragma once
// The strings of a drop-down list.

#include <sdk/IPMUnknown.h>
#include <sdk/PMString.h>

class IStringListControlData : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x637 };

    static constexpr int32 kEnd = -1;

    /** Empties the list. Filling never notifies as a selection change does. */
    virtual void Clear(bool16 invalidate = kTrue, bool16 notify = kTrue) = 0;
    /** Adds `text` at `position` (kEnd: at the end). */
    virtual void AddString(const PMString& text, int32 position = kEnd, bool16 invalidate = kTrue,
                           bool16 notify = kTrue) = 0;
    /** The index of the first entry equal to `text`, or -1. */
    virtual int32 GetIndex(const PMString& text) const = 0;
    virtual PMString GetString(int32 index) const = 0;
    virtual int32 Length() const = 0;

protected:
    ~IStringListControlData() = default;
};
