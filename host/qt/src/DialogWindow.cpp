/*
 * Shows a host dialog as a fixed-size Qt window. The constructor walks the children of the view's
 * root, and Build turns each into a label, a picture or a button, or goes through a group to the
 * widgets inside it. Texts, pictures and states are read once, while the window is built. Button
 * clicks and the closing of the window go back to the host's dialog, which is held by reference
 * and so must outlive the window.
 */
#include "DialogWindow.h"

#include "Images.h"
#include "MainWindow.h"
#include "PanelWindow.h"

#include <pagehost/DesktopFrontEnd.h>
#include <pagehost/Dialogs.h>
#include <sdk/HostIDs.h>

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>

#include <cmath>

namespace pagehost {
namespace {

// The size is rounded from the frame's extent, not from its rounded edges: with left 10.4, right
// 50.6 and an offset of 5, x is 10 + 5 = 15 and the width is 40.
QRect FrameRect(const pmres::Frame& frame, int left, int top)
{
    const int x = int(std::lround(frame.left)) + left;
    const int y = int(std::lround(frame.top)) + top;
    return {x, y, int(std::lround(frame.right - frame.left)), int(std::lround(frame.bottom - frame.top))};
}

} // namespace

DialogWindow::DialogWindow(DesktopFrontEnd& front, HostDialog& dialog) : QDialog(&front.Main()), front_(front), dialog_(dialog)
{
    setWindowTitle(QString::fromStdString(dialog.Title()));
    // The frames are in points, laid out for the host's small type: the
    // panel's, so that the texts fit their frames at every screen scale.
    QFont small = font();
    small.setPixelSize(PanelWindow::kFontPixels);
    setFont(small);
    const pmres::Widget& root = dialog.View().root;
    // Only the root's size counts; its position is ignored and its children start at 0, 0.
    setFixedSize(FrameRect(root.frame, 0, 0).size());
    for (const pmres::Widget& child : root.children)
        Build(child, this, 0, 0);
}

// Groups get no Qt widget, so the parent stays the dialog at every depth, and left and top carry
// the origin of the enclosing groups. A child at 5, 6 in a group at 20, 30 lands at 25, 36.
void DialogWindow::Build(const pmres::Widget& widget, QWidget* parent, int left, int top)
{
    const QRect rect = FrameRect(widget.frame, left, top);
    QWidget* made = nullptr;
    if (widget.widgetClass == kStaticTextWidgetBoss || widget.widgetClass == kMultiLineStaticTextWidgetBoss) {
        auto* label = new QLabel(QString::fromStdString(dialog_.ShownText(widget)), parent);
        label->setTextFormat(Qt::PlainText);
        const bool multiLine = widget.widgetClass == kMultiLineStaticTextWidgetBoss;
        label->setWordWrap(multiLine);
        label->setAlignment(multiLine ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        made = label;
        if (multiLine && label->heightForWidth(rect.width()) > rect.height()) {
            // More text than its frame holds (a longer translation): it scrolls inside the frame.
            auto* scroll = new QScrollArea(parent);
            // From here the scroll area takes the label's place: setWidget makes it the label's
            // parent, and it gets the frame and the visibility. The label still carries the
            // widget's id as its name, hence the return before the common steps below.
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setWidgetResizable(true);
            scroll->setWidget(label);
            scroll->setObjectName(QStringLiteral("scroll"));
            scroll->setGeometry(rect);
            scroll->setVisible(widget.visible);
            label->setObjectName(QString::number(widget.id.Get(), 16));
            return;
        }
    } else if (widget.widgetClass == kPictureWidgetBoss) {
        auto* label = new QLabel(parent);
        const pmres::Picture* picture = dialog_.PictureOf(widget);
        // A missing or unreadable picture leaves an empty label that still has its frame and id.
        const QImage image = picture ? BitmapImage(picture->bytes) : QImage();
        if (!image.isNull())
            label->setPixmap(QPixmap::fromImage(image));
        label->setAlignment(Qt::AlignCenter);
        made = label;
    } else if (widget.widgetClass == kButtonWidgetBoss) {
        auto* button = new QPushButton(QString::fromStdString(dialog_.ShownText(widget)), parent);
        button->setEnabled(widget.enabled);
        button->setDefault(widget.isDefaultButton);
        // Push buttons in a QDialog are auto-default unless told otherwise, and one with the focus
        // would then take Enter from the declared default button.
        button->setAutoDefault(widget.isDefaultButton);
        const std::string text = dialog_.ShownText(widget);
        connect(button, &QPushButton::clicked, this, [this, text] {
            dialog_.Press(text);
            front_.AfterUserOperation();
        });
        made = button;
    } else {
        // A group: its children are placed inside its frame.
        for (const pmres::Widget& child : widget.children)
            Build(child, parent, rect.x(), rect.y());
        return;
    }
    made->setObjectName(QString::number(widget.id.Get(), 16));
    made->setGeometry(rect);
    made->setVisible(widget.visible);
}

// The base class's reject is not called, so this neither hides the window nor sets a result by
// itself.
void DialogWindow::reject()
{
    dialog_.Close();
}

} // namespace pagehost
