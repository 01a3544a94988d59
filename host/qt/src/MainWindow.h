#pragma once
// The host's main window: a plain document area under the host's menus, built
// from its menu manager, and the application-wide keyboard shortcuts of its
// bindings.

#include <QMainWindow>

#include <string>
#include <vector>

class QMenu;
class QShortcut;

namespace pagehost {

class DesktopFrontEnd;
class MenuManager;
class ShortcutManager;

class MainWindow final : public QMainWindow {
public:
    /** The menus of `menus`, with the keys of `shortcuts`; both outlive the window. */
    MainWindow(DesktopFrontEnd& front, MenuManager& menus, ShortcutManager& shortcuts);

    /** The menu bar's menu shown as `name` ("File", "Window"); null when there is none. */
    QMenu* MenuNamed(const QString& name) const;
    /** Makes the shortcuts again from the host's bindings. */
    void RebuildShortcuts();
    /**
     * Refills `menu` with the items of the host's menu at `path` (shown names,
     * or a fly-out menu's internal name first), with their states; sub-menus
     * refill themselves whenever they open. Choosing an item chooses it in the
     * host. `menu` lives no longer than this window.
     */
    void FillMenu(QMenu* menu, const std::string& path);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    DesktopFrontEnd& front_;
    MenuManager& menus_;
    ShortcutManager& bindings_;
    std::vector<QShortcut*> shortcuts_;
};

/** A menu text with its mnemonic marked for Qt: "&" before the letter, other "&" doubled. */
QString MenuText(const std::string& name, const std::string& mnemonic);

} // namespace pagehost
