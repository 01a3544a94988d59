#pragma once
// A panel's view levels: which of its widget groups are shown. On the panel
// boss; the host carries the requests out on the panel's detail-level data.

#include <sdk/IPMUnknown.h>

class IPanelDetailController : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x648 };

    /** Shows the lowest level and remembers the level it left. */
    virtual void Collapse() = 0;
    /** One level down, not below the lowest. */
    virtual void ShowLess() = 0;
    /** Shows `level` (1-based). */
    virtual void ShowDetailLevel(int16 level) = 0;
    /** Back to the remembered level, or to the highest when none above the lowest is remembered. */
    virtual void Expand() = 0;
    /** One level up, not above the highest. */
    virtual void ShowMore() = 0;
    virtual int16 GetDetailLevelCount() const = 0;
    /** The level shown now. */
    virtual int16 GetDetailLevel() const = 0;

protected:
    ~IPanelDetailController() = default;
};
