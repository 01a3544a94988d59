#pragma once
// A host alert as a modal box: its icon, its text and its buttons, the
// default one marked. A text with line breaks of its own is shown with just
// those breaks, the box as wide as its longest line (up to most of the
// screen); a text without them wraps at a reading width.

#include <QDialog>

#include <cstdint>
#include <vector>

class QLabel;
class QPushButton;

namespace pagehost {

struct Alert;

class AlertBox final : public QDialog {
    Q_OBJECT

public:
    AlertBox(const Alert& alert, QWidget* parent);

    /** Runs the box until a button is pressed or it is closed; answers the alert's 1-based button. */
    std::int16_t Ask();
    /** Closes the box as Esc does: it answers the alert's cancel button. */
    void Cancel();

    QString Text() const;
    /** The label that shows the text. */
    QLabel* TextLabel() const { return text_; }
    const std::vector<QPushButton*>& Buttons() const { return buttons_; }
    /** The button Enter presses; null when the alert names none. */
    QPushButton* DefaultButton() const;

    /** The width at which a text without line breaks of its own wraps. */
    static constexpr int kReadingWidth = 420;

private:
    QLabel* text_;
    std::vector<QPushButton*> buttons_;
    std::int16_t defaultButton_;
    std::int16_t cancelButton_;
    std::int16_t answer_;
};

} // namespace pagehost
