#pragma once
// A host dialog as a Qt dialog: its view's widgets placed by their frames
// (static and multi-line texts, pictures, buttons), its window's title.

#include <QDialog>

namespace pmres {
struct Widget;
}

namespace pagehost {

class DesktopFrontEnd;
class HostDialog;

class DialogWindow final : public QDialog {
public:
    DialogWindow(DesktopFrontEnd& front, HostDialog& dialog);

    HostDialog& Dialog() const { return dialog_; }

protected:
    /** Closing the window (Esc, the title bar) closes the host's dialog. */
    void reject() override;

private:
    void Build(const pmres::Widget& widget, QWidget* parent, int left, int top);

    DesktopFrontEnd& front_;
    HostDialog& dialog_;
};

} // namespace pagehost
