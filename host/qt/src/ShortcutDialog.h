#pragma once
// Edit > Keyboard Shortcuts...: the product areas and their actions with the
// keys bound to them; a key sequence edit assigns keys (media keys too) to the
// chosen action, saved with the host's settings at once. Keys that another
// action holds are taken from it only once the person agrees.

#include <QDialog>

class QKeySequenceEdit;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pagehost {

class DesktopFrontEnd;
class ShortcutManager;

class ShortcutDialog final : public QDialog {
public:
    /** Edits the bindings of `shortcuts`, which outlives the dialog. */
    ShortcutDialog(DesktopFrontEnd& front, ShortcutManager& shortcuts);

    /** Lists the areas, actions and bindings again. */
    void Reload();
    /** Selects the action shown as `action` in `area`; false when there is none. */
    bool Select(const QString& area, const QString& action);
    /**
     * Assigns the keys of the sequence edit to the selected action. When
     * another action holds them, asks first (a modal question, "reassign",
     * naming the action that loses them; Cancel is its default).
     */
    void Assign();
    /** Removes the binding of the selected action. */
    void Remove();

    QTreeWidget* Actions() const { return actions_; }
    QKeySequenceEdit* KeysEdit() const { return keys_; }
    /** The last message: what was bound, or why not. */
    QString Message() const;

private:
    QTreeWidgetItem* Selected() const;
    /** Asks whether `keys`, which `holder` has, go to `action`; true when the person says so. */
    bool AskToReassign(const QString& keys, const QString& holder, const QString& action);

    DesktopFrontEnd& front_;
    ShortcutManager& shortcuts_;
    QTreeWidget* actions_;
    QKeySequenceEdit* keys_;
    QPushButton* assign_;
    QPushButton* remove_;
    QLabel* message_;
};

} // namespace pagehost
