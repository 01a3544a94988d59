#pragma once
// The output of scripts run from File > Run Script...: what they wrote with
// $.writeln, and their failures.

#include <QWidget>

class QPlainTextEdit;

namespace pagehost {

class ScriptWindow final : public QWidget {
public:
    explicit ScriptWindow(QWidget* parent);

    /** Appends `text` (lines) as the script wrote it. */
    void AppendOutput(const QString& text);
    /** Appends a failure line ("FILE:LINE: Error: ..."). */
    void AppendFailure(const QString& line);
    QString Text() const;

private:
    QPlainTextEdit* output_;
};

} // namespace pagehost
