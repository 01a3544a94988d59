// The desktop host in real Qt windows on the offscreen platform: its menus,
// the panel with its buttons, drop-downs, view levels and tips, the about
// dialog and the keyboard-shortcut editor, against a real jukebox.

#include "support/ComSandbox.h"
#include "support/RunCommand.h"
#include "support/TestHost.h"

#include "DialogWindow.h"
#include "MainWindow.h"
#include "PanelWindow.h"
#include "ScriptWindow.h"
#include "ShortcutDialog.h"

#include "plugin/VMXID.h"

#include <com/ClassRegistry.h>
#include <com/PlayerAutomation.h>
#include <pagehost/DesktopFrontEnd.h>
#include <sdk/IIdleTask.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

using nlohmann::json;
using pagehost::DesktopFrontEnd;
using pagehost::PanelWindow;
using testing::HasSubstr;

json Status()
{
    const CommandResult run = RunCommand(JUKEBOX_PATH, "status");
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out, nullptr, false);
}

/** Saves `widget` as it is drawn now into the build's artifacts folder. */
void Screenshot(QWidget& widget, const std::string& name)
{
    std::filesystem::create_directories(ARTIFACTS_DIR);
    QApplication::processEvents();
    EXPECT_TRUE(widget.grab().save(QString::fromStdString(std::string(ARTIFACTS_DIR) + "/" + name + ".png"))) << name;
}

/** The action at `path` of the menu bar's menu `top`, through its sub-menus, as Qt shows them. */
QAction* MenuAction(DesktopFrontEnd& front, const QString& top, const QStringList& path)
{
    QMenu* menu = front.Main().MenuNamed(top);
    for (qsizetype i = 0; menu && i < path.size(); ++i) {
        emit menu->aboutToShow(); // item states as a person opening it sees them
        QAction* found = nullptr;
        for (QAction* action : menu->actions())
            if (action->objectName() == path[i] || (action->menu() && action->menu()->objectName() == path[i]))
                found = action;
        if (!found || i + 1 == path.size())
            return found;
        menu = found->menu();
    }
    return nullptr;
}

class DesktopTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(com::RegisterLocalServer(CLSID_PlayerApp, JUKEBOX_PATH), S_OK);
        Start();
    }
    void TearDown() override { Stop(); }

    /** A host on the test's data folder behind the desktop front end; a message box is answered by its default button. */
    void Start()
    {
        host = std::make_unique<TestHost>(TestHostOptions().InDataFolder(data.Root().string()));
        front = std::make_unique<DesktopFrontEnd>(*host->host);
        closer = std::make_unique<QTimer>();
        QObject::connect(closer.get(), &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                alerts.push_back(box->text().toStdString());
                box->defaultButton()->click();
            }
        });
        closer->start(5);
        ASSERT_TRUE(host->Start());
        front->Main().show();
    }
    void Stop()
    {
        if (!host)
            return;
        host->Shutdown();
        closer.reset();
        front.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        host.reset();
    }

    pagehost::HostPanel* Panel() { return host->host->Panels().Find(kVMXPanelWidgetID); }
    PanelWindow* PanelShown() { return Panel() ? front->WindowOf(*Panel()) : nullptr; }
    PanelWindow& OpenPanel()
    {
        QAction* item = MenuAction(*front, "Window", {"Velmar", "Velmar Melodex"});
        EXPECT_NE(item, nullptr);
        if (item && !PanelShown())
            item->trigger();
        EXPECT_NE(PanelShown(), nullptr);
        return *PanelShown();
    }
    template <class W> W* Widget(PanelWindow& panel, WidgetID id)
    {
        auto* widget = qobject_cast<W*>(panel.WidgetFor(id));
        EXPECT_NE(widget, nullptr) << id.Get();
        return widget;
    }
    void Click(PanelWindow& panel, WidgetID id)
    {
        if (auto* button = Widget<QToolButton>(panel, id)) {
            ASSERT_TRUE(button->isVisible() && button->isEnabled()) << id.Get();
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    /** Opens drop-down `id` and clicks its entry `text`. */
    void Choose(PanelWindow& panel, WidgetID id, const QString& text)
    {
        auto* list = Widget<QComboBox>(panel, id);
        ASSERT_NE(list, nullptr);
        const int index = list->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        list->showPopup();
        QAbstractItemView* view = list->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(index, 0)).center());
        QApplication::processEvents();
    }
    QString Text(PanelWindow& panel, WidgetID id) { return Widget<QLabel>(panel, id)->text(); }
    uint32 IconOf(PanelWindow& panel, WidgetID id) { return Widget<QToolButton>(panel, id)->property("iconResource").toUInt(); }

    comtest::ComSandbox sandbox;
    comtest::ScopedEnv stateHome{"XDG_STATE_HOME", sandbox.Path("state")};
    comtest::ScopedEnv configHome{"XDG_CONFIG_HOME", sandbox.Path("config")};
    TempDir data;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<DesktopFrontEnd> front;
    std::unique_ptr<QTimer> closer;
    std::vector<std::string> alerts;
};

TEST_F(DesktopTest, TheGreetingIsAMessageBoxAndTheMenusAreTheHosts)
{
    ASSERT_FALSE(alerts.empty());
    EXPECT_THAT(alerts.front(), testing::StartsWith("Welcome to Melodex"));
    QStringList menus;
    for (QAction* action : front->Main().menuBar()->actions())
        menus << action->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&Window", "&Help"}));
    QAction* runScript = MenuAction(*front, "File", {"Run Script..."});
    ASSERT_NE(runScript, nullptr);
    EXPECT_EQ(runScript->text(), "Run &Script...");
    EXPECT_TRUE(runScript->isEnabled());
    EXPECT_EQ(MenuAction(*front, "Help", {"About Plug-ins", "Velmar", "Velmar Melodex..."})->text(), "Velmar Melodex...");
}

TEST_F(DesktopTest, ThePanelsButtonsAndDropDownsDriveTheJukebox)
{
    PanelWindow& panel = OpenPanel();
    EXPECT_TRUE(MenuAction(*front, "Window", {"Velmar", "Velmar Melodex"})->isChecked());
    EXPECT_EQ(panel.windowTitle(), "Velmar Melodex");
    Click(panel, kVMXOnOffButtonWidgetID);
    EXPECT_EQ(IconOf(panel, kVMXOnOffButtonWidgetID), kVMXOnIconID.Get());
    auto* playlists = Widget<QComboBox>(panel, kVMXPlaylistDropDownWidgetID);
    ASSERT_NE(playlists, nullptr);
    EXPECT_EQ(playlists->count(), 6);

    Choose(panel, kVMXPlaylistDropDownWidgetID, "Road Trip");
    Click(panel, kVMXPlayPauseButtonWidgetID);
    json status = Status();
    EXPECT_EQ(status["state"], "playing");
    EXPECT_EQ(status["currentPlaylist"], "Road Trip");
    EXPECT_EQ(Text(panel, kVMXTitleTextWidgetID).toStdString(), status["currentTrack"]["name"]);

    Click(panel, kVMXNextButtonWidgetID);
    status = Status();
    EXPECT_EQ(Text(panel, kVMXTitleTextWidgetID).toStdString(), status["currentTrack"]["name"]);
    EXPECT_EQ(Widget<QComboBox>(panel, kVMXTrackListDropDownWidgetID)->currentText().toStdString(),
              status["currentTrack"]["name"]);

    Choose(panel, kVMXTrackListDropDownWidgetID, "Kilometre Zero");
    EXPECT_EQ(Status()["currentTrack"]["name"], "Kilometre Zero");
    EXPECT_EQ(Text(panel, kVMXTitleTextWidgetID), "Kilometre Zero");

    Click(panel, kVMXShuffleButtonWidgetID);
    Click(panel, kVMXPlaylistModeButtonWidgetID);
    Click(panel, kVMXMuteButtonWidgetID);
    status = Status();
    EXPECT_EQ(status["mute"], true);
    for (const json& p : status["playlists"])
        if (p["name"] == "Road Trip") {
            EXPECT_EQ(p["shuffle"], true);
            EXPECT_EQ(p["repeatMode"], 2);
        }
    EXPECT_EQ(IconOf(panel, kVMXShuffleButtonWidgetID), kVMXShuffleOnIconID.Get());
    EXPECT_EQ(IconOf(panel, kVMXPlaylistModeButtonWidgetID), kVMXRepeatAllIconID.Get());

    Click(panel, kVMXPlayPauseButtonWidgetID);
    EXPECT_EQ(Status()["state"], "paused");
    Screenshot(panel, "panel-playing");
}

TEST_F(DesktopTest, EachViewLevelFromTheFlyoutMenuSizesTheWindow)
{
    PanelWindow& panel = OpenPanel();
    const int header = PanelWindow::kHeaderHeight;
    // Groups: controls 16 points high, playlist 22, track list 22, song details 56.
    EXPECT_EQ(panel.height(), header + 16) << "switched off: the controls only";
    EXPECT_EQ(panel.width(), 207);
    Screenshot(panel, "panel-off");
    Click(panel, kVMXOnOffButtonWidgetID);
    ASSERT_NE(panel.MenuButton(), nullptr);
    const std::pair<const char*, int> levels[] = {
        {"Show Playlist", 22 + 16},
        {"Show Playlist and Songlist", 22 + 22 + 16},
        {"Show Playlist and Song Details", 22 + 56 + 16},
        {"Show Playlist, Songlist and Song Details", 22 + 22 + 56 + 16},
    };
    int16 level = 2;
    for (const auto& [item, height] : levels) {
        QMenu* flyout = panel.MenuButton()->menu();
        emit flyout->aboutToShow();
        QAction* views = nullptr;
        for (QAction* action : flyout->actions())
            if (action->menu() && action->menu()->objectName() == "Views...")
                views = action;
        ASSERT_NE(views, nullptr);
        QAction* choice = nullptr;
        for (QAction* action : views->menu()->actions())
            if (action->objectName() == item)
                choice = action;
        ASSERT_NE(choice, nullptr) << item;
        choice->trigger();
        EXPECT_EQ(Panel()->Level(), level) << item;
        EXPECT_EQ(panel.height(), header + height) << item;
        Screenshot(panel, "panel-level-" + std::to_string(level));
        ++level;
    }
    // The controls stay at the bottom, the playlist row at the top.
    EXPECT_EQ(panel.WidgetFor(kVMXControlClusterWidgetID)->y(), 22 + 22 + 56);
    EXPECT_EQ(panel.WidgetFor(kVMXPlaylistClusterWidgetID)->y(), 0);
    Click(panel, kVMXOnOffButtonWidgetID);
    EXPECT_EQ(panel.height(), header + 16);
}

TEST_F(DesktopTest, EveryTipIsATooltip)
{
    PanelWindow& panel = OpenPanel();
    const std::pair<WidgetID, const char*> tips[] = {
        {kVMXShuffleButtonWidgetID, "Turn shuffle on or off."},
        {kVMXPlaylistModeButtonWidgetID, "Play playlist once, repeat playlist, or repeat song."},
        {kVMXPlaylistDropDownWidgetID, "Available playlists."},
        {kVMXRefreshPlaylistButtonWidgetID, "Refresh list of playlists."},
        {kVMXPrevButtonWidgetID, "Previous Song."},
        {kVMXPlayPauseButtonWidgetID, "Play / Pause Song."},
        {kVMXNextButtonWidgetID, "Next Song."},
        {kVMXTrackListDropDownWidgetID, "Tracks in current playlist."},
        {kVMXOnOffButtonWidgetID, "Turn On / Off."},
        {kVMXMuteButtonWidgetID, "(Un)Mute sound."},
    };
    for (const auto& [id, tip] : tips) {
        ASSERT_NE(panel.WidgetFor(id), nullptr) << id.Get();
        EXPECT_EQ(panel.WidgetFor(id)->toolTip(), tip) << id.Get();
    }
}

TEST_F(DesktopTest, ThePanelsPlaceLevelAndOpenStateOutliveTheSession)
{
    PanelWindow& panel = OpenPanel();
    Click(panel, kVMXOnOffButtonWidgetID);
    Panel()->SetLevel(3);
    panel.move(300, 200);
    QApplication::processEvents();
    const QPoint placed = panel.pos();
    Stop();
    Start();
    ASSERT_NE(PanelShown(), nullptr) << "reopened";
    EXPECT_EQ(PanelShown()->pos(), placed);
    EXPECT_EQ(Panel()->Level(), 3);
}

TEST_F(DesktopTest, TheAboutDialogShowsTheLogoAndClosesWithOk)
{
    QAction* about = MenuAction(*front, "Help", {"About Plug-ins", "Velmar", "Velmar Melodex..."});
    ASSERT_NE(about, nullptr);
    about->trigger();
    const std::vector<pagehost::HostDialog*> open = host->host->Dialogs().Dialogs();
    ASSERT_EQ(open.size(), 1u);
    pagehost::DialogWindow* window = front->WindowOf(*open[0]);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "About Velmar Melodex");
    QSize logo;
    QString text;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->pixmap().isNull())
            logo = label->pixmap().size();
        else if (label->wordWrap())
            text = label->text();
    }
    EXPECT_EQ(logo, QSize(190, 70));
    EXPECT_THAT(text.toStdString(), HasSubstr("Melodex"));
    QPushButton* ok = nullptr;
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == "OK")
            ok = button;
    ASSERT_NE(ok, nullptr);
    EXPECT_GT(ok->geometry().center().x(), window->width() / 2);
    EXPECT_GT(ok->geometry().center().y(), window->height() * 3 / 4);
    Screenshot(*window, "about-dialog");
    QTest::mouseClick(ok, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(host->host->Dialogs().Dialogs().empty());
}

TEST_F(DesktopTest, AShortcutAssignedInTheEditorWorksApplicationWide)
{
    QAction* editorItem = MenuAction(*front, "Edit", {"Keyboard Shortcuts..."});
    ASSERT_NE(editorItem, nullptr);
    editorItem->trigger();
    pagehost::ShortcutDialog* editor = front->ShortcutEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    ASSERT_TRUE(editor->Select("Velmar Melodex", "Play / Pause Song"));
    editor->KeysEdit()->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+P")));
    QTest::mouseClick(editor->findChild<QPushButton*>("assign"), Qt::LeftButton);
    EXPECT_EQ(editor->Message(), "Ctrl+Alt+P runs Play / Pause Song.");
    EXPECT_EQ(editor->Actions()->currentItem()->text(1), "Ctrl+Alt+P");
    Screenshot(*editor, "shortcut-dialog");
    editor->close();

    std::ifstream settings(host->DataFile("settings.json"));
    EXPECT_THAT(std::string(std::istreambuf_iterator<char>(settings), {}), HasSubstr("Ctrl+Alt+P"));
    EXPECT_EQ(Status()["state"], "stopped");
    front->Main().raise();
    front->Main().activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front->Main()));
    QTest::keyClick(&front->Main(), Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Status()["state"], "playing");
}

TEST_F(DesktopTest, TheHostsClockFollowsRealTime)
{
    struct Task : IIdleTask {
        uint32 RunTask() override
        {
            ++runs;
            return kStop;
        }
        int runs = 0;
    } task;
    host->host->Scheduler().Add(&task, 100);
    QTest::qWait(40);
    EXPECT_EQ(task.runs, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return task.runs == 1; }, 5000));
    host->host->Scheduler().Remove(&task);
}

TEST_F(DesktopTest, ARunScriptsOutputAndErrorsShowInTheScriptWindow)
{
    TempDir scripts;
    std::ofstream(scripts.Path("ok.js")) << "$.writeln('playlists: ' + app.velmarMelodexPlaylists().length);";
    std::ofstream(scripts.Path("bad.js")) << "\napp.velmarMelodexChangeto();";
    EXPECT_TRUE(front->RunScript(scripts.Path("ok.js")));
    EXPECT_FALSE(front->RunScript(scripts.Path("bad.js")));
    const QString shown = front->Scripts().Text();
    EXPECT_THAT(shown.toStdString(), HasSubstr("playlists: 6"));
    EXPECT_THAT(shown.toStdString(), HasSubstr("bad.js:2: Error: velmar melodex changeto: the parameter 'playlist' is missing"));
    EXPECT_TRUE(front->Scripts().isVisible());
}

} // namespace
