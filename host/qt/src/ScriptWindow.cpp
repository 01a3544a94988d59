/*
 * Shows script output in a read-only text box above a row with the status, Stop and Clear. The
 * caller reports a run through SetRunning, and the Stop button's enabled state then serves as the
 * record that a script runs. Stop and Esc both end in the callback given at construction; the
 * window itself stops nothing and waits for the next SetRunning to change its state.
 */
#include "ScriptWindow.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace pagehost {

ScriptWindow::ScriptWindow(QWidget* parent, std::function<void()> stop)
    : QWidget(parent, Qt::Tool), onStop_(std::move(stop)), output_(new QPlainTextEdit(this)), status_(new QLabel(this)),
      stop_(new QPushButton(QStringLiteral("&Stop"), this))
{
    setWindowTitle(QStringLiteral("Script Output"));
    output_->setReadOnly(true);
    output_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    output_->setObjectName(QStringLiteral("output"));
    status_->setObjectName(QStringLiteral("status"));
    // A script file's name may hold characters such as < or &, which must show as they are and not
    // as markup.
    status_->setTextFormat(Qt::PlainText);
    stop_->setObjectName(QStringLiteral("stop"));
    stop_->setToolTip(QStringLiteral("End the script that runs (Esc)"));
    stop_->setEnabled(false);
    connect(stop_, &QPushButton::clicked, this, [this] { onStop_(); });
    // Esc anywhere in this window stops the script, as the button does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // The shortcut stays active when no script runs, so it checks the button to keep Esc from
        // calling the callback then.
        if (stop_->isEnabled())
            onStop_();
    });
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    connect(clear, &QPushButton::clicked, output_, &QPlainTextEdit::clear);
    auto* row = new QHBoxLayout;
    row->addWidget(status_, 1);
    row->addWidget(stop_);
    row->addWidget(clear);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(output_);
    layout->addLayout(row);
    resize(520, 300);
}

void ScriptWindow::AppendOutput(const QString& text)
{
    QString lines = text;
    // appendPlainText starts a new paragraph by itself, so one final line break is dropped: "a\n"
    // adds one line, while "a\n\n" keeps its blank line.
    if (lines.endsWith('\n'))
        lines.chop(1);
    if (!lines.isEmpty())
        output_->appendPlainText(lines);
}

void ScriptWindow::AppendFailure(const QString& line) { output_->appendPlainText(line); }

QString ScriptWindow::Text() const { return output_->toPlainText(); }

void ScriptWindow::SetRunning(const QString& name)
{
    stop_->setEnabled(!name.isEmpty());
    status_->setText(name.isEmpty() ? QString() : QStringLiteral("Running %1...").arg(QFileInfo(name).fileName()));
}

QString ScriptWindow::Status() const { return status_->text(); }

} // namespace pagehost
