/*
 * Builds the host's menu bar and keyboard shortcuts as Qt objects and passes what the user chooses
 * back to the host. The top menus are made once, in the constructor, while FillMenu makes their
 * items anew at each opening. Keys take a separate path, through the QShortcut objects of
 * RebuildShortcuts; the menu items only display them. Both paths end in the front end's
 * AfterUserOperation.
 */
#include "MainWindow.h"

#include "KeyText.h"

#include <pagehost/DesktopFrontEnd.h>
#include <pagehost/Menus.h>
#include <pagehost/Shortcuts.h>

#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

namespace pagehost {

// The doubling must come first, or the mnemonic's own "&" would be doubled too: "Save & Close"
// with "c" becomes "Save && Close", then "Save && &Close". A letter that the name lacks leaves the
// text without a mnemonic.
QString MenuText(const std::string& name, const std::string& mnemonic)
{
    QString text = QString::fromStdString(name);
    text.replace('&', QLatin1String("&&"));
    if (!mnemonic.empty()) {
        const QString letter = QString::fromStdString(mnemonic);
        const qsizetype at = text.indexOf(letter, 0, Qt::CaseInsensitive);
        if (at >= 0)
            text.insert(at, '&');
    }
    return text;
}

MainWindow::MainWindow(DesktopFrontEnd& front, MenuManager& menus, ShortcutManager& shortcuts) :
    front_(front), menus_(menus), bindings_(shortcuts)
{
    setWindowTitle(QStringLiteral("pagehost"));
    // The document area: a plain page on the pasteboard.
    auto* pasteboard = new QWidget(this);
    pasteboard->setAutoFillBackground(true);
    QPalette palette = pasteboard->palette();
    palette.setColor(QPalette::Window, QColor(0xB8, 0xB8, 0xB8));
    pasteboard->setPalette(palette);
    auto* page = new QWidget(pasteboard);
    page->setAutoFillBackground(true);
    palette.setColor(QPalette::Window, Qt::white);
    page->setPalette(palette);
    page->setGeometry(40, 30, 420, 595);
    setCentralWidget(pasteboard);
    resize(720, 680);

    const std::optional<std::vector<ShownMenuItem>> top = menus_.Items("");
    for (const ShownMenuItem& item : top.value_or(std::vector<ShownMenuItem>{})) {
        if (!item.submenu)
            continue;
        QMenu* menu = menuBar()->addMenu(MenuText(item.name, item.mnemonic));
        menu->setObjectName(QString::fromStdString(item.name));
        const std::string path = item.name;
        // Filled when it opens, so that item states are current.
        connect(menu, &QMenu::aboutToShow, this, [this, menu, path] { FillMenu(menu, path); });
        // Filled now as well, so that its items can be found before it is first opened.
        FillMenu(menu, path);
    }
    RebuildShortcuts();
}

QMenu* MainWindow::MenuNamed(const QString& name) const
{
    for (QAction* action : menuBar()->actions())
        if (action->menu() && action->menu()->objectName() == name)
            return action->menu();
    return nullptr;
}

void MainWindow::FillMenu(QMenu* menu, const std::string& path)
{
    // Cleared before the host is asked, so a path the host does not know leaves the menu empty.
    menu->clear();
    const std::optional<std::vector<ShownMenuItem>> items = menus_.Items(path);
    if (!items)
        return;
    for (const ShownMenuItem& item : *items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        // Paths grow by one shown name per level: the item "Open" in the menu "File" is chosen as
        // "File:Open".
        const std::string itemPath = path + ":" + item.name;
        if (item.submenu) {
            QMenu* sub = menu->addMenu(MenuText(item.name, item.mnemonic));
            sub->setObjectName(QString::fromStdString(item.name));
            QObject::connect(sub, &QMenu::aboutToShow, sub, [this, sub, itemPath] { FillMenu(sub, itemPath); });
            FillMenu(sub, itemPath);
            continue;
        }
        QAction* action = menu->addAction(MenuText(item.name, item.mnemonic));
        action->setObjectName(QString::fromStdString(item.name));
        action->setEnabled(item.enabled);
        // Qt ignores setChecked on an action that is not checkable, so this comes first. Items
        // without a tick stay plain.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        // With several bindings for one action, the last one's keys are shown.
        for (const ShortcutBinding& binding : bindings_.Bindings())
            if (binding.id == item.action)
                action->setShortcut(ToQtKeys(binding.keys));
        // The shortcut itself goes through the host's bindings, not the menu.
        action->setShortcutContext(Qt::WidgetShortcut);
        QObject::connect(action, &QAction::triggered, menu, [this, itemPath] {
            menus_.Choose(itemPath);
            front_.AfterUserOperation();
        });
    }
}

// The old shortcuts must be gone before new ones are made: Qt treats two active shortcuts with the
// same keys as ambiguous and does not emit activated for them. Call this again whenever the
// bindings change, as each shortcut keeps its own copy of the keys.
void MainWindow::RebuildShortcuts()
{
    for (QShortcut* shortcut : shortcuts_)
        delete shortcut;
    shortcuts_.clear();
    for (const ShortcutBinding& binding : bindings_.Bindings()) {
        auto* shortcut = new QShortcut(ToQtKeys(binding.keys), this);
        // Works while a panel or another of the application's windows has the focus, too.
        shortcut->setContext(Qt::ApplicationShortcut);
        const std::string keys = binding.keys;
        connect(shortcut, &QShortcut::activated, this, [this, keys] {
            bindings_.Press(keys);
            front_.AfterUserOperation();
        });
        shortcuts_.push_back(shortcut);
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The main window's close button is File > Quit.
    front_.Quit();
    event->accept();
}

} // namespace pagehost
