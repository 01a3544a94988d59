#pragma once
// A drop-down list's selection.

#include <sdk/IPMUnknown.h>

class IDropDownListController : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x636 };

    /** The selected entry (0-based), or kNoSelection. */
    virtual int32 GetSelected() const = 0;
    /** Selects entry `index`; `notify` tells the list's observers as a person's choice would. */
    virtual void Select(int32 index, bool16 invalidate = kTrue, bool16 notify = kTrue) = 0;
    virtual void Deselect(bool16 invalidate = kTrue, bool16 notify = kTrue) = 0;

    static constexpr int32 kNoSelection = -1;

protected:
    ~IDropDownListController() = default;
};
