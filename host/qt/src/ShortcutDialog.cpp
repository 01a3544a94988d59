/*
 * Edits key bindings in a two-level tree, areas above their actions, that is rebuilt from the
 * ShortcutManager after each change. The tree is also the dialog's working state: Assign and
 * Remove read the area, the action and, for Remove, the keys from the selected row. Both change
 * the manager first, then call Reload, select the same action again and tell the front end.
 * Refusals and results appear in the message label.
 */
#include "ShortcutDialog.h"

#include "KeyText.h"
#include "MainWindow.h"

#include <pagehost/DesktopFrontEnd.h>
#include <pagehost/Shortcuts.h>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace pagehost {
namespace {

// Action rows carry their area's name under this role, in column 0, so that a row alone identifies
// a binding's target.
constexpr int kAreaRole = Qt::UserRole;

} // namespace

ShortcutDialog::ShortcutDialog(DesktopFrontEnd& front, ShortcutManager& shortcuts)
    : QDialog(&front.Main()), front_(front), shortcuts_(shortcuts), actions_(new QTreeWidget(this)), keys_(new QKeySequenceEdit(this)),
      assign_(new QPushButton(QStringLiteral("&Assign"), this)), remove_(new QPushButton(QStringLiteral("&Remove"), this)),
      message_(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
    actions_->setColumnCount(2);
    actions_->setHeaderLabels({QStringLiteral("Product area / action"), QStringLiteral("Keys")});
    actions_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    actions_->setObjectName(QStringLiteral("actions"));
    keys_->setObjectName(QStringLiteral("keys"));
    assign_->setObjectName(QStringLiteral("assign"));
    remove_->setObjectName(QStringLiteral("remove"));
    message_->setObjectName(QStringLiteral("message"));
    message_->setWordWrap(true);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("New shortcut:"), this));
    row->addWidget(keys_, 1);
    row->addWidget(assign_);
    row->addWidget(remove_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(actions_, 1);
    layout->addLayout(row);
    layout->addWidget(message_);
    layout->addWidget(buttons);

    connect(assign_, &QPushButton::clicked, this, &ShortcutDialog::Assign);
    connect(remove_, &QPushButton::clicked, this, &ShortcutDialog::Remove);
    // Assign needs an action row; Remove also needs that row to show keys in column 1. Selecting
    // an area or nothing turns both off.
    connect(actions_, &QTreeWidget::itemSelectionChanged, this, [this] {
        const bool action = Selected() != nullptr;
        assign_->setEnabled(action);
        remove_->setEnabled(action && !Selected()->text(1).isEmpty());
    });
    resize(520, 480);
    Reload();
}

void ShortcutDialog::Reload()
{
    // Fetched once for the whole rebuild; each action then picks out its own bindings by area and
    // name.
    const std::vector<ShortcutBinding> bindings = shortcuts_.Bindings();
    actions_->clear();
    for (const ShortcutArea& area : shortcuts_.Areas()) {
        auto* areaItem = new QTreeWidgetItem(actions_, {QString::fromStdString(area.area)});
        // Without the selectable flag an area row serves as a heading that can be opened and
        // closed but not chosen.
        areaItem->setFlags(Qt::ItemIsEnabled);
        for (const std::string& action : area.actions) {
            QStringList keys;
            for (const ShortcutBinding& b : bindings)
                if (b.area == area.area && b.action == action)
                    keys << QString::fromStdString(b.keys);
            // An action with several bindings shows them in one cell, such as "F5, F6". Remove
            // splits the cell at the same separator, so the two must change together.
            auto* item = new QTreeWidgetItem(areaItem, {QString::fromStdString(action), keys.join(QStringLiteral(", "))});
            item->setData(0, kAreaRole, QString::fromStdString(area.area));
        }
    }
    actions_->expandAll();
    // The rebuilt tree has no selection yet, so both buttons wait until a row is selected.
    assign_->setEnabled(false);
    remove_->setEnabled(false);
}

// Compares with the texts shown in the tree, and the same action name may occur in several areas,
// so the area is matched first. Making the row current also selects it, which updates the buttons.
bool ShortcutDialog::Select(const QString& area, const QString& action)
{
    for (int i = 0; i < actions_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* areaItem = actions_->topLevelItem(i);
        if (areaItem->text(0) != area)
            continue;
        for (int k = 0; k < areaItem->childCount(); ++k)
            if (areaItem->child(k)->text(0) == action) {
                actions_->setCurrentItem(areaItem->child(k));
                return true;
            }
    }
    return false;
}

QTreeWidgetItem* ShortcutDialog::Selected() const
{
    // Only action rows have a parent; a current area row counts as no selection.
    QTreeWidgetItem* item = actions_->currentItem();
    return item && item->parent() ? item : nullptr;
}

void ShortcutDialog::Assign()
{
    QTreeWidgetItem* item = Selected();
    const std::string keys = FromQtKeys(keys_->keySequence());
    if (!item || keys.empty()) {
        message_->setText(QStringLiteral("Choose an action and press the keys first."));
        return;
    }
    // Copied out of the row because Reload deletes the tree's items, and both names are needed
    // afterwards to select the action again.
    const QString area = item->data(0, kAreaRole).toString();
    const QString action = item->text(0);
    std::string bound;
    QString taken;
    try {
        // Three outcomes: free keys go straight to Bind, keys this action already has end here
        // with a message, and keys held elsewhere need consent. The holder is named by its action,
        // with the area added if it differs, or by its ID in hexadecimal if it has no action name:
        // 6699 shows as 0x1A2B.
        if (const std::optional<ShortcutBinding> holder = shortcuts_.Holder(keys)) {
            const QString held = QString::fromStdString(holder->keys);
            if (holder->area == area.toStdString() && holder->action == action.toStdString()) {
                message_->setText(QStringLiteral("%1 runs %2 already.").arg(held, action));
                return;
            }
            // The action named as the editor lists it; its area too when that is another one.
            if (holder->action.empty())
                taken = QStringLiteral("an action of a plug-in that is not loaded (0x%1)")
                            .arg(QString::number(holder->id.Get(), 16).toUpper());
            else if (holder->area != area.toStdString())
                taken = QStringLiteral("%1 (%2)").arg(QString::fromStdString(holder->action),
                                                      QString::fromStdString(holder->area));
            else
                taken = QString::fromStdString(holder->action);
            // Asked before Bind, so a refusal leaves the bindings as they were, and the keys stay
            // in the edit for another try.
            if (!AskToReassign(held, taken, action)) {
                message_->setText(QStringLiteral("%1 still runs %2.").arg(held, taken));
                return;
            }
        }
        // Reached only with free keys or after consent. A std::invalid_argument from here or from
        // Holder becomes the message, and the list is not rebuilt.
        bound = shortcuts_.Bind(area.toStdString(), action.toStdString(), keys);
    } catch (const std::invalid_argument& e) {
        message_->setText(QString::fromStdString(e.what()));
        return;
    }
    // An empty `taken` means that nobody held the keys, so no loss is reported.
    message_->setText(taken.isEmpty() ? QStringLiteral("%1 runs %2.").arg(QString::fromStdString(bound), action)
                                      : QStringLiteral("%1 runs %2; %3 has lost it.")
                                            .arg(QString::fromStdString(bound), action, taken));
    keys_->clear();
    Reload();
    Select(area, action);
    front_.BindingsChanged();
}

bool ShortcutDialog::AskToReassign(const QString& keys, const QString& holder, const QString& action)
{
    QMessageBox question(QMessageBox::Question, QStringLiteral("Keyboard Shortcuts"),
                         QStringLiteral("%1 is assigned to %2.").arg(keys, holder), QMessageBox::NoButton, this);
    question.setObjectName(QStringLiteral("reassign"));
    question.setTextFormat(Qt::PlainText);
    question.setInformativeText(QStringLiteral("Assign it to %1 instead? Then %2 loses it.").arg(action, holder));
    QPushButton* reassign = question.addButton(QStringLiteral("&Reassign"), QMessageBox::AcceptRole);
    QPushButton* keep = question.addButton(QMessageBox::Cancel);
    // Enter keeps what is there: taking keys away is the person's explicit choice.
    question.setDefaultButton(keep);
    question.setEscapeButton(keep);
    question.exec();
    // Compares the button itself, so Cancel, Esc and closing the box all count as no.
    return question.clickedButton() == reassign;
}

void ShortcutDialog::Remove()
{
    QTreeWidgetItem* item = Selected();
    // Remove is public and can be called while its button is disabled, so it checks the row again.
    if (!item || item->text(1).isEmpty())
        return;
    const QString area = item->data(0, kAreaRole).toString();
    const QString action = item->text(0);
    // Removes all the keys of the action, not just one: "F5, F6" leads to two Unbind calls.
    for (const QString& keys : item->text(1).split(QStringLiteral(", ")))
        shortcuts_.Unbind(keys.toStdString());
    message_->setText(QStringLiteral("%1 has no shortcut now.").arg(action));
    Reload();
    Select(area, action);
    front_.BindingsChanged();
}

QString ShortcutDialog::Message() const { return message_->text(); }

} // namespace pagehost
