#include "ScriptWindow.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pagehost {

ScriptWindow::ScriptWindow(QWidget* parent) : QWidget(parent, Qt::Tool), output_(new QPlainTextEdit(this))
{
    setWindowTitle(QStringLiteral("Script Output"));
    output_->setReadOnly(true);
    output_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    output_->setObjectName(QStringLiteral("output"));
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    connect(clear, &QPushButton::clicked, output_, &QPlainTextEdit::clear);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(output_);
    layout->addWidget(clear, 0, Qt::AlignRight);
    resize(520, 300);
}

void ScriptWindow::AppendOutput(const QString& text)
{
    QString lines = text;
    if (lines.endsWith('\n'))
        lines.chop(1);
    if (!lines.isEmpty())
        output_->appendPlainText(lines);
}

void ScriptWindow::AppendFailure(const QString& line) { output_->appendPlainText(line); }

QString ScriptWindow::Text() const { return output_->toPlainText(); }

} // namespace pagehost
