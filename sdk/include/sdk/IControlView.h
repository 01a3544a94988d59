#pragma once
// A widget's view: its ID, its icon, whether it is shown and enabled, and its
// redraw. Every widget of a panel answers it.

#include <sdk/IPMUnknown.h>

class IControlView : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x601 };

    virtual WidgetID GetWidgetID() const = 0;
    /** The icon resource an icon button shows; 0 for none. */
    virtual RsrcID GetRsrcID() const = 0;
    virtual void SetRsrcID(RsrcID icon) = 0;

    virtual void Enable(bool16 invalidate = kTrue) = 0;
    virtual void Disable(bool16 invalidate = kTrue) = 0;
    virtual bool16 IsEnabled() const = 0;

    virtual void Show(bool16 invalidate = kTrue) = 0;
    virtual void Hide(bool16 invalidate = kTrue) = 0;
    virtual bool16 IsVisible() const = 0;

    /** Asks the front end to draw the widget again. */
    virtual void Invalidate() = 0;

protected:
    ~IControlView() = default;
};
