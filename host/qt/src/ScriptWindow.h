#pragma once
// The scripts' window: what the scripts run in the window (--script, File >
// Run Script...) wrote with $.writeln, and their failures; while one runs,
// which one, and a Stop button (or Esc) that ends it.

#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace pagehost {

class ScriptWindow final : public QWidget {
public:
    /** `stop` is called when the person presses Stop or Esc while a script runs. */
    ScriptWindow(QWidget* parent, std::function<void()> stop);

    /** Appends `text` (lines) as the script wrote it. */
    void AppendOutput(const QString& text);
    /** Appends a failure line ("FILE:LINE: Error: ..."). */
    void AppendFailure(const QString& line);
    QString Text() const;

    /** The script `name` runs from now on (Stop is enabled); an empty name: none runs. */
    void SetRunning(const QString& name);
    QPushButton* StopButton() const { return stop_; }
    /** What the window says of the script that runs; empty when none runs. */
    QString Status() const;

private:
    std::function<void()> onStop_;
    QPlainTextEdit* output_;
    QLabel* status_;
    QPushButton* stop_;
};

} // namespace pagehost
