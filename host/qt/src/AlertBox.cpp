/*
 * Builds a modal dialog from one alert and turns the way it was closed into a button number. The
 * constructor makes the icon, text and button row once, and each button's click handler stores its
 * number in answer_ before accepting the dialog. Ask runs the dialog's event loop and returns
 * answer_, which is preset to the cancel button, so closing without a click needs no handling of
 * its own. Cancel ends that loop from outside.
 */
#include "AlertBox.h"

#include <pagehost/FrontEnd.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace pagehost {
namespace {

/** The text as shown: "\r\n" and lone "\r" are line breaks; breaks at the end show nothing. */
QString ShownText(const std::string& text)
{
    QString shown = QString::fromStdString(text);
    // Pairs go first: were lone "\r" replaced before them, "a\r\nb" would become "a\n\nb", with an
    // empty line between.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace('\r', '\n');
    while (shown.endsWith('\n'))
        shown.chop(1);
    return shown;
}

} // namespace

AlertBox::AlertBox(const Alert& alert, QWidget* parent)
    : QDialog(parent), text_(new QLabel(this)), defaultButton_(alert.defaultButton),
      cancelButton_(alert.cancelButton), answer_(alert.cancelButton)
{
    setWindowTitle(QStringLiteral("pagehost"));
    setModal(true);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()
                        ->standardIcon(alert.kind == Alert::Kind::Error ? QStyle::SP_MessageBoxCritical
                                                                        : QStyle::SP_MessageBoxInformation,
                                       nullptr, this)
                        .pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    const QString text = ShownText(alert.text);
    text_->setObjectName(QStringLiteral("text"));
    text_->setTextFormat(Qt::PlainText);
    text_->setText(text);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setWordWrap(true);
    // Wide enough for the longest line, so that only a line too long for the
    // screen wraps; a few pixels spare for the rounding of the advances.
    int longest = 0;
    for (const QString& line : text.split('\n'))
        longest = std::max(longest, text_->fontMetrics().horizontalAdvance(line));
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    // On a 1920-pixel screen with a 48-pixel icon a text with breaks may be 1920 * 9 / 10 - 48 -
    // 64 = 1616 pixels wide; kReadingWidth is the floor on narrow screens.
    const int widest = text.contains('\n') ? std::max(kReadingWidth, screenWidth * 9 / 10 - iconSize - 64)
                                           : kReadingWidth;
    text_->setFixedWidth(std::min(longest + 4, widest));

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // An alert without buttons still gets one to click, answered as 1.
    const std::vector<std::string> texts = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    for (const std::string& buttonText : texts) {
        auto* button = new QPushButton(QString::fromStdString(buttonText), this);
        const auto number = int16(buttons_.size() + 1);
        // An auto-default button would take over Enter on getting the focus; without it Enter
        // stays with the alert's default.
        button->setAutoDefault(false);
        button->setDefault(number == alert.defaultButton);
        connect(button, &QPushButton::clicked, this, [this, number] {
            answer_ = number;
            accept();
        });
        row->addWidget(button);
        buttons_.push_back(button);
    }
    auto* body = new QHBoxLayout;
    body->addWidget(icon, 0, Qt::AlignTop);
    body->addSpacing(8);
    body->addWidget(text_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addSpacing(8);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (QPushButton* button = DefaultButton())
        button->setFocus();
}

int16 AlertBox::Ask()
{
    // Drops the click of an earlier run, which closing the box would otherwise answer again.
    answer_ = cancelButton_;
    exec();
    return answer_;
}

void AlertBox::Cancel()
{
    answer_ = cancelButton_;
    reject();
}

QString AlertBox::Text() const { return text_->text(); }

QPushButton* AlertBox::DefaultButton() const
{
    // Numbers count from 1: with two buttons, 2 gives buttons_[1], while 0 or 3 gives null.
    return defaultButton_ >= 1 && std::size_t(defaultButton_) <= buttons_.size() ? buttons_[std::size_t(defaultButton_) - 1]
                                                                                 : nullptr;
}

} // namespace pagehost
