// The desktop host in real Qt windows on the offscreen platform: its menus,
// the panel with its buttons, drop-downs, view levels and tips, the about
// dialog and the keyboard-shortcut editor, against a real jukebox.

#include "support/ComSandbox.h"
#include "support/RunCommand.h"
#include "support/TestHost.h"

#include "DesktopSupport.h"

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
#include <QFileDialog>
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
#include <sstream>

namespace {

using nlohmann::json;
using pagehost::DesktopFrontEnd;
using pagehost::PanelWindow;
using testing::HasSubstr;

using desktoptest::MenuAction;
using desktoptest::Screenshot;
using desktoptest::Status;

// Fixture for the tests below. Each test gets its own sandbox, environment and data folder, a
// registered jukebox, and a host with its desktop windows. Actions go in through the widgets or
// menus, and many results are read back with Status(), which runs the jukebox program anew, so a
// panel that merely looks right does not pass. Stop() followed by Start() inside a test is a
// second session on the same data; pointers and references into the first one's windows are dead
// by then and must be fetched again.
class DesktopTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The class is registered before the host starts. If this or an ASSERT in Start() fails,
        // googletest skips the test body but still runs TearDown(), which is why Stop() copes with
        // a missing host.
        ASSERT_EQ(com::RegisterLocalServer(CLSID_PlayerApp, JUKEBOX_PATH), S_OK);
        Start();
    }
    void TearDown() override { Stop(); }

    /** A host on the test's data folder behind the desktop front end; an alert is answered by its default button. */
    void Start()
    {
        // The data folder belongs to the fixture and not to the host, so a second Start() finds
        // the settings the first session left there.
        host = std::make_unique<TestHost>(TestHostOptions().InDataFolder(data.Root().string()));
        front = std::make_unique<DesktopFrontEnd>(*host->host);
        // Must be polling before host->Start(): the greeting is a modal box that comes up during
        // the start and waits for its answer. Its timer fires from the event loop the box itself
        // runs.
        closer = std::make_unique<desktoptest::AlertAnswerer>();
        ASSERT_TRUE(host->Start());
        front->Main().show();
    }
    void Stop()
    {
        // Null after a SetUp() that failed early or after an earlier Stop(), so calling this twice
        // does no harm.
        if (!host)
            return;
        // The shutdown comes first, while the front end can still show alerts and the answerer can
        // still click them. After that the front end goes before the host it was built on.
        host->Shutdown();
        closer.reset();
        front.reset();
        // Objects given to deleteLater() wait for an event loop that may not run again here. A
        // null receiver delivers the pending deletions of all objects now, while the host still
        // exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        host.reset();
    }

    pagehost::HostPanel* Panel() { return host->host->Panels().Find(kVMXPanelWidgetID); }
    // Looks the panel up anew on each call and gives null while it has no window, so callers can
    // use it to ask whether the panel is open.
    PanelWindow* PanelShown() { return Panel() ? front->WindowOf(*Panel()) : nullptr; }
    // Opens the panel through its menu item, as a person does. The item toggles the panel, so it
    // is triggered only while the panel is closed; otherwise a panel reopened from the last
    // session would be shut here. EXPECT is used because ASSERT works only in functions that
    // return void.
    PanelWindow& OpenPanel()
    {
        QAction* item = MenuAction(*front, "Window", {"Velmar", "Velmar Melodex"});
        EXPECT_NE(item, nullptr);
        if (item && !PanelShown())
            item->trigger();
        EXPECT_NE(PanelShown(), nullptr);
        return *PanelShown();
    }
    // Gives null, with a failure noted, both when the panel has no widget for `id` and when that
    // widget is of another class than W. Click and Choose test for that before they go on.
    template <class W> W* Widget(PanelWindow& panel, WidgetID id)
    {
        auto* widget = qobject_cast<W*>(panel.WidgetFor(id));
        EXPECT_NE(widget, nullptr) << id.Get();
        return widget;
    }
    // Clicks through real mouse events, which QTest delivers before it returns, so callers can
    // check the effect on the next line. The ASSERT leaves only this helper: after a hidden or
    // disabled button the test itself goes on.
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
        // findText gives -1 for an entry that is not there; the match is exact, including case.
        const int index = list->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        // The list is opened and clicked instead of calling setCurrentIndex, because QComboBox
        // emits activated() only for a choice made by a person. The popup has to be open first so
        // that its rows have a place to click.
        list->showPopup();
        QAbstractItemView* view = list->view();
        // Item views take their mouse events on the viewport, and visualRect is in the viewport's
        // coordinates, so the centre of the row can be used as it is.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(index, 0)).center());
        QApplication::processEvents();
    }
    QString Text(PanelWindow& panel, WidgetID id) { return Widget<QLabel>(panel, id)->text(); }
    // The icon's resource ID is read from a dynamic property, so tests compare IDs and not pixels.
    // A button without the property gives 0.
    uint32 IconOf(PanelWindow& panel, WidgetID id) { return Widget<QToolButton>(panel, id)->property("iconResource").toUInt(); }

    // Declared ahead of the two variables below because their values are paths inside it, and
    // members are initialized in the order of declaration.
    comtest::ComSandbox sandbox;
    comtest::ScopedEnv stateHome{"XDG_STATE_HOME", sandbox.Path("state")};
    comtest::ScopedEnv configHome{"XDG_CONFIG_HOME", sandbox.Path("config")};
    TempDir data;
    // Should Stop() not have run, these three are still destroyed in reverse order: answerer,
    // front end, host, as Stop() does it.
    std::unique_ptr<TestHost> host;
    std::unique_ptr<DesktopFrontEnd> front;
    std::unique_ptr<desktoptest::AlertAnswerer> closer;
};

TEST_F(DesktopTest, TheGreetingIsAMessageBoxAndTheMenusAreTheHosts)
{
    // Nothing has to be awaited: the greeting was answered inside Start(), before the test body
    // began.
    ASSERT_FALSE(closer->seen.empty());
    const desktoptest::SeenAlert& greeting = closer->seen.front();
    EXPECT_THAT(greeting.text, testing::StartsWith("Welcome to Melodex"));
    EXPECT_THAT(greeting.text, testing::EndsWith("\nVelmar")) << "to its last line";
    // Its own line breaks and no others: no line ends ragged.
    EXPECT_TRUE(greeting.linesWhole) << greeting.fault;
    QStringList menus;
    for (QAction* action : front->Main().menuBar()->actions())
        menus << action->text();
    // These are the texts as Qt holds them, with & before the mnemonic letter, while MenuAction
    // looks menus and items up by their plain names.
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
    // MenuAction emits aboutToShow before it looks for the item, so the check mark is the one a
    // person opening the menu would see.
    EXPECT_TRUE(MenuAction(*front, "Window", {"Velmar", "Velmar Melodex"})->isChecked());
    EXPECT_EQ(panel.windowTitle(), "Velmar Melodex");
    Click(panel, kVMXOnOffButtonWidgetID);
    EXPECT_EQ(IconOf(panel, kVMXOnOffButtonWidgetID), kVMXOnIconID.Get());
    auto* playlists = Widget<QComboBox>(panel, kVMXPlaylistDropDownWidgetID);
    ASSERT_NE(playlists, nullptr);
    // The same number the script test gets from app.velmarMelodexPlaylists().length.
    EXPECT_EQ(playlists->count(), 6);

    Choose(panel, kVMXPlaylistDropDownWidgetID, "Road Trip");
    Click(panel, kVMXPlayPauseButtonWidgetID);
    json status = Status();
    EXPECT_EQ(status["state"], "playing");
    EXPECT_EQ(status["currentPlaylist"], "Road Trip");
    // The title is compared with what the jukebox reports and not with a fixed name, so the test
    // does not depend on which track of the playlist comes first.
    EXPECT_EQ(Text(panel, kVMXTitleTextWidgetID).toStdString(), status["currentTrack"]["name"]);

    Click(panel, kVMXNextButtonWidgetID);
    status = Status();
    EXPECT_EQ(Text(panel, kVMXTitleTextWidgetID).toStdString(), status["currentTrack"]["name"]);
    // The drop-down has to follow a change made with another control, here the Next button.
    EXPECT_EQ(Widget<QComboBox>(panel, kVMXTrackListDropDownWidgetID)->currentText().toStdString(),
              status["currentTrack"]["name"]);

    Choose(panel, kVMXTrackListDropDownWidgetID, "Kilometre Zero");
    EXPECT_EQ(Status()["currentTrack"]["name"], "Kilometre Zero");
    EXPECT_EQ(Text(panel, kVMXTitleTextWidgetID), "Kilometre Zero");

    // One click each. For the playlist mode that must end at repeatMode 2 in the jukebox, which
    // the panel shows with the repeat-all icon.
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

    // The button that started playback now pauses it, since the jukebox is playing.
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
    // Heights without the header, as sums of the visible groups. With the playlist, the track list
    // and the controls that is 22 + 22 + 16 = 60, and with the song details added it is 116.
    const std::pair<const char*, int> levels[] = {
        {"Show Playlist", 22 + 16},
        {"Show Playlist and Songlist", 22 + 22 + 16},
        {"Show Playlist and Song Details", 22 + 56 + 16},
        {"Show Playlist, Songlist and Song Details", 22 + 22 + 56 + 16},
    };
    // The entries stand in the order of their levels, so counting up from 2 pairs "Show Playlist"
    // with level 2 and the fullest view with level 5.
    int16 level = 2;
    for (const auto& [item, height] : levels) {
        // The menu and its actions are looked up again in each round, after aboutToShow has
        // brought them up to date, so no pointer from before a level change is used.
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
        // Checked straight after the trigger: the window has its new height without a turn of the
        // event loop.
        EXPECT_EQ(panel.height(), header + height) << item;
        Screenshot(panel, "panel-level-" + std::to_string(level));
        ++level;
    }
    // The controls stay at the bottom, the playlist row at the top.
    EXPECT_EQ(panel.WidgetFor(kVMXControlClusterWidgetID)->y(), 22 + 22 + 56);
    // Positions are relative to the area below the header: the playlist is at 0, and at level 5
    // the controls follow the three groups above them, at 22 + 22 + 56 = 100.
    EXPECT_EQ(panel.WidgetFor(kVMXPlaylistClusterWidgetID)->y(), 0);
    Click(panel, kVMXOnOffButtonWidgetID);
    // Switching off hides the other groups again, whatever level was chosen.
    EXPECT_EQ(panel.height(), header + 16);
}

TEST_F(DesktopTest, EveryTipIsATooltip)
{
    // The panel stays switched off here, so the widgets of the hidden groups must exist and have
    // their tips as well.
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
    // Level 3 is the view with playlist and songlist, a level the panel does not have on its own
    // when switched on for the first time in this test's eyes: it is set here explicitly.
    Panel()->SetLevel(3);
    panel.move(300, 200);
    QApplication::processEvents();
    // Read back and not assumed to be 300, 200, and copied before Stop(), after which `panel`
    // refers to a window that is gone.
    const QPoint placed = panel.pos();
    Stop();
    Start();
    // PanelShown() and not OpenPanel(), which would open the panel itself and hide a host that
    // failed to.
    ASSERT_NE(PanelShown(), nullptr) << "reopened";
    EXPECT_EQ(PanelShown()->pos(), placed);
    EXPECT_EQ(Panel()->Level(), 3);
}

TEST_F(DesktopTest, TheAboutDialogShowsTheLogoAndClosesWithOk)
{
    QAction* about = MenuAction(*front, "Help", {"About Plug-ins", "Velmar", "Velmar Melodex..."});
    ASSERT_NE(about, nullptr);
    // The trigger returns with the dialog still open, so it can be examined here without a helper
    // running in its event loop.
    about->trigger();
    const std::vector<pagehost::HostDialog*> open = host->host->Dialogs().Dialogs();
    ASSERT_EQ(open.size(), 1u);
    pagehost::DialogWindow* window = front->WindowOf(*open[0]);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "About Velmar Melodex");
    QSize logo;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (!label->pixmap().isNull())
            logo = label->pixmap().size();
    // A pixmap's size counts its own pixels, so the logo has to be 190 by 70 at any screen scale.
    // With no logo found, `logo` stays an invalid size and the comparison fails.
    EXPECT_EQ(logo, QSize(190, 70));
    // The whole about text, down to its last line, in its declared frame.
    auto* text = window->findChild<QLabel*>(QString::number(kVelmarAboutTextWidgetID.Get(), 16));
    ASSERT_NE(text, nullptr);
    EXPECT_THAT(text->text().toStdString(), testing::StartsWith("\nVelmar Melodex, version 4.0.6\n"));
    EXPECT_THAT(text->text().toStdString(), testing::EndsWith("This plugin proves that:\nVelmar can make everything possible!"));
    // QRect takes a width and a height where the frame names right and bottom edges: 295 - 5 = 290
    // and 235 - 80 = 155.
    EXPECT_EQ(text->geometry(), QRect(5, 80, 290, 155)) << "its frame, 5, 80, 295, 235";
    EXPECT_TRUE(desktoptest::ShowsItsLinesWhole(*text, *window)) << "at scale " << desktoptest::Scale();
    QPushButton* ok = nullptr;
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == "OK")
            ok = button;
    ASSERT_NE(ok, nullptr);
    // The button belongs in the right half and the lowest quarter of the window.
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
    // The order matters: the action is selected first, then the keys are entered, and the assign
    // button joins the two.
    ASSERT_TRUE(editor->Select("Velmar Melodex", "Play / Pause Song"));
    editor->KeysEdit()->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+P")));
    QTest::mouseClick(editor->findChild<QPushButton*>("assign"), Qt::LeftButton);
    EXPECT_EQ(editor->Message(), "Ctrl+Alt+P runs Play / Pause Song.");
    EXPECT_EQ(editor->Actions()->currentItem()->text(1), "Ctrl+Alt+P");
    Screenshot(*editor, "shortcut-dialog");
    editor->close();

    std::ostringstream settings;
    // The file is read while the host is still running, so an assignment must be saved when it is
    // made and not only at shutdown.
    settings << std::ifstream(host->DataFile("settings.json")).rdbuf();
    EXPECT_THAT(settings.str(), HasSubstr("Ctrl+Alt+P"));
    EXPECT_EQ(Status()["state"], "stopped");
    front->Main().raise();
    front->Main().activateWindow();
    QApplication::processEvents();
    // Qt matches shortcuts against the active window, so the key press has to wait until the main
    // window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front->Main()));
    // The panel was never opened in this test, so the action has to run without it.
    QTest::keyClick(&front->Main(), Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Status()["state"], "playing");
}

TEST_F(DesktopTest, TheHostsClockFollowsRealTime)
{
    struct Task : IIdleTask {
        uint32 RunTask() override
        {
            ++runs;
            // Asks not to be run again, so the count below must stop at 1.
            return kStop;
        }
        int runs = 0;
    } task;
    host->host->Scheduler().Add(&task, 100);
    // qWait keeps the event loop running, so a task that came too early would get its chance here.
    // The wait below is generous, for slow machines.
    QTest::qWait(40);
    EXPECT_EQ(task.runs, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return task.runs == 1; }, 5000));
    // The task is a local variable, so the scheduler must let go of it before the test returns.
    host->host->Scheduler().Remove(&task);
}

TEST_F(DesktopTest, ARunScriptsOutputAndErrorsShowInTheScriptWindow)
{
    TempDir scripts;
    std::ofstream(scripts.Path("ok.js")) << "$.writeln('playlists: ' + app.velmarMelodexPlaylists().length);";
    std::ofstream(scripts.Path("bad.js")) << "\napp.velmarMelodexChangeto();";
    EXPECT_TRUE(front->RunScript(scripts.Path("ok.js")));
    EXPECT_FALSE(front->RunScript(scripts.Path("bad.js")));
    // Read once after both runs: the window keeps the first script's output when the second one
    // runs.
    const QString shown = front->Scripts().Text();
    EXPECT_THAT(shown.toStdString(), HasSubstr("playlists: 6"));
    EXPECT_THAT(shown.toStdString(), HasSubstr("bad.js:2: Error: velmar melodex changeto: the parameter 'playlist' is missing"));
    EXPECT_TRUE(front->Scripts().isVisible());
}

TEST_F(DesktopTest, ARunawayScriptEndsWithStopOrEscWhileTheWindowStaysResponsive)
{
    const struct {
        const char* how;
        std::function<void(pagehost::ScriptWindow&)> stop;
    } ways[] = {
        {"the Stop button", [](pagehost::ScriptWindow& window) { QTest::mouseClick(window.StopButton(), Qt::LeftButton); }},
        {"Esc", [](pagehost::ScriptWindow& window) { QTest::keyClick(&window, Qt::Key_Escape); }},
    };
    TempDir scripts;
    std::ofstream(scripts.Path("spin.js")) << "$.writeln('spinning');\nvar turns = 0; while (true) { turns++; }\n";
    for (const auto& way : ways) {
        bool sawItRunning = false;
        bool runScriptDisabled = false;
        bool panelOpened = false;
        // RunScript returns only when the script has ended, so this fires from the events handled
        // while the script spins. That is also why capturing the round's variables by reference
        // holds. The findings are stored and checked after the run.
        QTimer::singleShot(300, [&] {
            // The script runs meanwhile: the window handles menus, panels and the Stop button.
            pagehost::ScriptWindow& window = front->Scripts();
            sawItRunning = window.StopButton()->isEnabled() && window.Status() == "Running spin.js...";
            QAction* runScript = MenuAction(*front, "File", {"Run Script..."});
            runScriptDisabled = runScript && !runScript->isEnabled();
            if (QAction* item = MenuAction(*front, "Window", {"Velmar", "Velmar Melodex"}))
                item->trigger();
            const PanelWindow* shown = PanelShown();
            panelOpened = shown && shown->isVisible();
            // Comes last, since stopping the script would change the states recorded above.
            way.stop(window);
        });
        EXPECT_FALSE(front->RunScript(scripts.Path("spin.js"))) << way.how;
        EXPECT_TRUE(sawItRunning) << way.how;
        EXPECT_TRUE(runScriptDisabled) << way.how << ": no second script while one runs";
        EXPECT_TRUE(panelOpened) << way.how;
        EXPECT_THAT(front->Scripts().Text().toStdString(),
                    testing::MatchesRegex("(.*\n)?" + scripts.Path("spin.js") + ":2: script stopped after 0\\.[3-9] s"))
            << way.how;
        EXPECT_FALSE(front->Scripts().StopButton()->isEnabled()) << way.how;
        EXPECT_TRUE(MenuAction(*front, "File", {"Run Script..."})->isEnabled()) << way.how;
        // The engine goes on with the next script, its globals kept.
        std::ofstream(scripts.Path("after.js")) << "$.writeln('turns counted: ' + (turns > 0));";
        // `turns` is declared in spin.js alone, so this script works only if the stopped one left
        // its globals behind.
        EXPECT_TRUE(front->RunScript(scripts.Path("after.js"))) << way.how;
        EXPECT_THAT(front->Scripts().Text().toStdString(), testing::EndsWith("turns counted: true")) << way.how;
        EXPECT_FALSE(host->host->QuitRequested());
        // The item toggles: without closing the panel here, the next round's trigger would close
        // it and not open it.
        MenuAction(*front, "Window", {"Velmar", "Velmar Melodex"})->trigger();
        ASSERT_EQ(PanelShown(), nullptr) << "closed for the next way";
    }
}

TEST_F(DesktopTest, FileRunScriptRunsTheChosenFileFromTheEventLoopUntilStopped)
{
    TempDir scripts;
    std::ofstream(scripts.Path("spin.js")) << "$.writeln('chosen and running');\nvar turns = 0; while (true) { turns++; }\n";
    // The person picks the file in the file dialog and opens it.
    desktoptest::WhenModal<QFileDialog>([&](QFileDialog& chooser) {
        // The dialog fills in its file-name field only while that field lacks the focus.
        if (QWidget* focused = chooser.focusWidget())
            focused->clearFocus();
        // Runs inside the file dialog's own event loop; the helper was set up before the trigger
        // below because that call does not return while the dialog is open.
        chooser.selectFile(QString::fromStdString(scripts.Path("spin.js")));
        // QFileDialog declares accept() protected while QDialog has it public. The call is
        // virtual, so the cast still reaches the file dialog's own version.
        static_cast<QDialog&>(chooser).accept(); // its Open button
    });
    QAction* runScript = MenuAction(*front, "File", {"Run Script..."});
    ASSERT_NE(runScript, nullptr);
    runScript->trigger();
    // The menu's call is over; the script starts from the event loop, and Stop ends it.
    bool stopped = false;
    QTimer::singleShot(300, [&] {
        EXPECT_TRUE(front->ScriptRunning());
        QTest::mouseClick(front->Scripts().StopButton(), Qt::LeftButton);
        stopped = true;
    });
    // `stopped` is part of the condition because ScriptRunning() can also be false before the
    // script has begun, which would end the wait at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stopped && !front->ScriptRunning(); }, 10000));
    EXPECT_THAT(front->Scripts().Text().toStdString(),
                testing::MatchesRegex("chosen and running\n" + scripts.Path("spin.js") + ":2: script stopped after [0-9.]+ s"));
}

TEST_F(DesktopTest, TheShortcutEditorAsksBeforeTakingKeysFromAnotherAction)
{
    QAction* editorItem = MenuAction(*front, "Edit", {"Keyboard Shortcuts..."});
    ASSERT_NE(editorItem, nullptr);
    editorItem->trigger();
    pagehost::ShortcutDialog* editor = front->ShortcutEditor();
    ASSERT_NE(editor, nullptr);
    // An ASSERT that fails in here leaves only the lambda, not the test.
    auto assign = [&](const QString& action, const QKeySequence& keys) {
        ASSERT_TRUE(editor->Select("Velmar Melodex", action)) << action.toStdString();
        editor->KeysEdit()->setKeySequence(keys);
        QTest::mouseClick(editor->findChild<QPushButton*>("assign"), Qt::LeftButton);
    };
    assign("Play / Pause Song", QKeySequence(QStringLiteral("Ctrl+Alt+P")));
    ASSERT_EQ(editor->Message(), "Ctrl+Alt+P runs Play / Pause Song.");
    // Keys of another area, and keys of a plug-in that is not loaded now.
    host->host->Shortcuts().Bind("File Menu", "Quit", "Ctrl+Alt+Q");
    // Read after the two bindings were made, so writing the file back keeps them and adds the
    // third.
    auto settings = json::parse(std::ifstream(host->DataFile("settings.json")));
    settings["shortcuts"].push_back({{"keys", "Ctrl+Alt+U"}, {"action", "0x12345"}});
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the host stops. The added entry must survive the shutdown, or the last question below would
    // not come up.
    std::ofstream(host->DataFile("settings.json")) << settings.dump();
    Stop();
    Start();
    // The item and the editor from before belonged to the front end that Stop() destroyed.
    editorItem = MenuAction(*front, "Edit", {"Keyboard Shortcuts..."});
    editorItem->trigger();
    editor = front->ShortcutEditor();
    ASSERT_NE(editor, nullptr);

    // The rows build on each other: the first leaves Ctrl+Alt+P with Play / Pause Song, the second
    // moves it to Next Song, and the last two must leave it there.
    const struct {
        const char* keys;
        const char* answer;
        const char* asked;
        const char* message;
        const char* playPauseKeys;
        const char* nextKeys;
    } answers[] = {
        {"Ctrl+Alt+P", "Cancel",
         "Ctrl+Alt+P is assigned to Play / Pause Song.\nAssign it to Next Song instead? Then Play / Pause Song loses it.",
         "Ctrl+Alt+P still runs Play / Pause Song.", "Ctrl+Alt+P", ""},
        {"Ctrl+Alt+P", "Reassign",
         "Ctrl+Alt+P is assigned to Play / Pause Song.\nAssign it to Next Song instead? Then Play / Pause Song loses it.",
         "Ctrl+Alt+P runs Next Song; Play / Pause Song has lost it.", "", "Ctrl+Alt+P"},
        {"Ctrl+Alt+Q", "Cancel",
         "Ctrl+Alt+Q is assigned to Quit (File Menu).\nAssign it to Previous Song instead? Then Quit (File Menu) loses it.",
         "Ctrl+Alt+Q still runs Quit (File Menu).", "", "Ctrl+Alt+P"},
        {"Ctrl+Alt+U", "Reassign",
         "Ctrl+Alt+U is assigned to an action of a plug-in that is not loaded (0x12345).\nAssign it to Previous Song "
         "instead? Then an action of a plug-in that is not loaded (0x12345) loses it.",
         "Ctrl+Alt+U runs Previous Song; an action of a plug-in that is not loaded (0x12345) has lost it.", "",
         "Ctrl+Alt+P"},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(std::string(a.keys) + ", " + a.answer);
        std::string asked;
        bool cancelIsDefault = false;
        // Set up before assign(), whose click does not return until the question is answered. The
        // poll runs in the question's own event loop.
        desktoptest::WhenModal<QMessageBox>([&](QMessageBox& question) {
            asked = (question.text() + "\n" + question.informativeText()).toStdString();
            // Button texts can hold an & for the mnemonic, which is taken out before comparing.
            cancelIsDefault = question.defaultButton() && question.defaultButton()->text().remove('&') == "Cancel";
            Screenshot(question, "shortcut-reassign");
            for (QAbstractButton* button : question.buttons())
                if (button->text().remove('&') == a.answer)
                    button->click();
        });
        assign(std::string_view(a.keys) == "Ctrl+Alt+P" ? "Next Song" : "Previous Song", QKeySequence(QString(a.keys)));
        EXPECT_EQ(asked, a.asked);
        EXPECT_TRUE(cancelIsDefault) << "Enter keeps what is there";
        EXPECT_EQ(editor->Message(), a.message);
        std::map<std::string, std::string> bound;
        for (const pagehost::ShortcutBinding& b : host->host->Shortcuts().Bindings())
            bound[b.action] = b.keys;
        // For an action without keys the map's operator[] adds an empty string, so a lost binding
        // can be compared like a held one.
        EXPECT_EQ(bound["Play / Pause Song"], a.playPauseKeys);
        EXPECT_EQ(bound["Next Song"], a.nextKeys);
    }
    // Quit was asked about and cancelled, so it keeps its keys; the keys of the plug-in that is
    // not loaded were handed over.
    EXPECT_EQ(host->host->Shortcuts().Holder("Ctrl+Alt+Q")->action, "Quit");
    EXPECT_EQ(host->host->Shortcuts().Holder("Ctrl+Alt+U")->action, "Previous Song");
    // Keys the action holds already: nothing to ask.
    assign("Next Song", QKeySequence(QStringLiteral("Ctrl+Alt+P")));
    EXPECT_EQ(editor->Message(), "Ctrl+Alt+P runs Next Song already.");
    editor->close();
}

TEST_F(DesktopTest, AMediaKeyAssignedInTheEditorPlaysAndIsSaved)
{
    QAction* editorItem = MenuAction(*front, "Edit", {"Keyboard Shortcuts..."});
    ASSERT_NE(editorItem, nullptr);
    editorItem->trigger();
    pagehost::ShortcutDialog* editor = front->ShortcutEditor();
    ASSERT_NE(editor, nullptr);
    const std::pair<Qt::Key, const char*> keys[] = {
        {Qt::Key_MediaPlay, "Media Play"},
        {Qt::Key_MediaPause, "Media Pause"},
        {Qt::Key_MediaStop, "Media Stop"},
        {Qt::Key_MediaNext, "Media Next"},
        {Qt::Key_MediaPrevious, "Media Previous"},
        {Qt::Key_VolumeMute, "Volume Mute"},
        {Qt::Key_VolumeUp, "Volume Up"},
        {Qt::Key_VolumeDown, "Volume Down"},
    };
    for (const auto& [key, name] : keys) {
        ASSERT_TRUE(editor->Select("Velmar Melodex", "Play / Pause Song"));
        // As the key sequence edit takes the key pressed on it (a key with no text of its own).
        editor->KeysEdit()->setFocus();
        // The empty text is deliberate: the edit has to recognize these keys by their key code
        // alone.
        QTest::sendKeyEvent(QTest::Click, editor->KeysEdit(), key, QString(), Qt::NoModifier);
        QTest::mouseClick(editor->findChild<QPushButton*>("assign"), Qt::LeftButton);
        EXPECT_EQ(editor->Message().toStdString(), std::string(name) + " runs Play / Pause Song.");
    }
    editor->close();
    std::ifstream settings(host->DataFile("settings.json"));
    // Parsing without exceptions gives a discarded value for a broken file; contains() is then
    // false and the ASSERT below reports it.
    const json saved = json::parse(settings, nullptr, false);
    ASSERT_TRUE(saved.contains("shortcuts")) << saved.dump();
    std::vector<std::string> savedKeys;
    for (const json& binding : saved["shortcuts"])
        savedKeys.push_back(binding["keys"]);
    // All the keys went to the same action, so this also shows that a later assignment adds to the
    // earlier ones and does not replace them. Other entries and the order do not matter.
    EXPECT_THAT(savedKeys, testing::IsSupersetOf({"Media Play", "Volume Up", "Media Previous"}));

    EXPECT_EQ(Status()["state"], "stopped");
    front->Main().raise();
    front->Main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front->Main()));
    QTest::sendKeyEvent(QTest::Click, &front->Main(), Qt::Key_MediaPlay, QString(), Qt::NoModifier);
    EXPECT_EQ(Status()["state"], "playing");
    // Media Pause is bound to the same Play / Pause Song action as Media Play, so it pauses
    // because the jukebox is playing by now.
    QTest::sendKeyEvent(QTest::Click, &front->Main(), Qt::Key_MediaPause, QString(), Qt::NoModifier);
    EXPECT_EQ(Status()["state"], "paused");
}

} // namespace
