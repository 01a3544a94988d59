// A whole desktop session as a person has it, from start-up to quitting it
// with File > Quit, the main window's close button or SIGTERM: the panels
// open then are noted and open again in the next session, where they were,
// at their view level; what a click changed is saved without the click
// waiting for the disk, and whatever quits the session saves it too.

#include "support/ComSandbox.h"
#include "support/SyncCounter.h"
#include "support/TestHost.h"

#include "DesktopSupport.h"
#include "PanelWindow.h"

#include "plugin/VMXID.h"
#include "prefs/IVMXPrefs.h"

#include <com/ClassRegistry.h>
#include <com/PlayerAutomation.h>
#include <pagehost/DesktopSession.h>
#include <pagehost/SavedDataFormat.h>
#include <pagehost/TaskScheduler.h>

#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include <unistd.h>

namespace {

using desktoptest::MenuAction;
using nlohmann::json;
using pagehost::DesktopFrontEnd;
using pagehost::PanelWindow;

/** How a person ends the session. */
struct QuitPath {
    const char* name;
    std::function<void(DesktopFrontEnd&)> quit;
};

const QuitPath kQuitPaths[] = {
    {"File > Quit", [](DesktopFrontEnd& front) { MenuAction(front, "File", {"Quit"})->trigger(); }},
    // The close button: the window system asks the window to close.
    {"the close button", [](DesktopFrontEnd& front) { front.Main().windowHandle()->close(); }},
    // The session's end, or `kill`: the handler only wakes the event loop.
    {"SIGTERM", [](DesktopFrontEnd&) { ::kill(::getpid(), SIGTERM); }},
};

class DesktopSessionTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(com::RegisterLocalServer(CLSID_PlayerApp, JUKEBOX_PATH), S_OK); }

    /**
     * Runs one session on the test's data folder: `use` is called once the
     * event loop runs and must end the session. Answers the session's status.
     */
    int Session(const std::function<void(DesktopFrontEnd&, pagehost::Host&)>& use)
    {
        TestHost host(TestHostOptions().InDataFolder(data.Root().string()));
        desktoptest::AlertAnswerer answerer;
        pagehost::DesktopSession session(*host.host);
        bool used = false;
        QTimer::singleShot(0, [&] {
            used = true;
            use(session.Front(), *host.host);
        });
        const int status = session.Run({});
        EXPECT_TRUE(used);
        EXPECT_THAT(host.diagnostics.str(), testing::Not(testing::HasSubstr("still alive")));
        return status;
    }

    /** The panels noted in the settings file. */
    json NotedPanels() const
    {
        std::ifstream in(data.Path("settings.json"));
        const json settings = json::parse(in, nullptr, false);
        return settings.is_object() && settings.contains("panels") ? settings["panels"] : json();
    }

    /** The plug-in's count of the person's operations as the saved data holds it; -1 when it holds none. */
    std::int64_t SavedOperationCount() const
    {
        std::ifstream in(data.Path("session.pmdata"), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const pagehost::SavedDataContents contents = pagehost::DecodeSavedData(bytes);
        const auto record = contents.records.find(kVMXPersistPrefsImpl);
        // The record: version and a reserved field (2 bytes each), the start count, the operation count.
        if (contents.fault != pagehost::SavedDataFault::kNone || record == contents.records.end() ||
            record->second.size() < 12)
            return -1;
        const std::uint8_t* count = record->second.data() + 8;
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | count[i];
        return std::int64_t(value);
    }
    /** The same count in the running plug-in. */
    static std::int64_t LiveOperationCount()
    {
        const InterfacePtr<IVMXPrefs> prefs(VMXQueryWorkspacePrefs());
        return prefs ? std::int64_t(prefs->GetSessionOpCount()) : -1;
    }

    static pagehost::HostPanel* Panel(pagehost::Host& host) { return host.Panels().Find(kVMXPanelWidgetID); }
    static PanelWindow* PanelShown(DesktopFrontEnd& front, pagehost::Host& host)
    {
        return Panel(host) ? front.WindowOf(*Panel(host)) : nullptr;
    }

    comtest::ComSandbox sandbox;
    comtest::ScopedEnv stateHome{"XDG_STATE_HOME", sandbox.Path("state")};
    comtest::ScopedEnv configHome{"XDG_CONFIG_HOME", sandbox.Path("config")};
    TempDir data;
};

TEST_F(DesktopSessionTest, ThePanelsOpenAtQuittingOpenAgainInTheNextSession)
{
    for (const QuitPath& path : kQuitPaths) {
        SCOPED_TRACE(path.name);
        std::filesystem::remove(data.Path("settings.json"));
        QPoint placed;
        // First session: open the panel, switch it on, level 3, move it; quit.
        EXPECT_EQ(Session([&](DesktopFrontEnd& front, pagehost::Host& host) {
                      MenuAction(front, "Window", {"Velmar", "Velmar Melodex"})->trigger();
                      PanelWindow* panel = PanelShown(front, host);
                      ASSERT_NE(panel, nullptr);
                      QTest::mouseClick(qobject_cast<QToolButton*>(panel->WidgetFor(kVMXOnOffButtonWidgetID)),
                                        Qt::LeftButton);
                      Panel(host)->SetLevel(3);
                      panel->move(310, 220);
                      QApplication::processEvents();
                      placed = panel->pos();
                      path.quit(front);
                  }),
                  0);
        const json noted = NotedPanels();
        ASSERT_TRUE(noted.is_array()) << noted.dump();
        ASSERT_EQ(noted.size(), 1u) << noted.dump();
        EXPECT_EQ(noted[0]["plugin"], "0xA8230");
        EXPECT_EQ(noted[0]["level"], 3);
        EXPECT_EQ(noted[0]["x"], placed.x());
        EXPECT_EQ(noted[0]["y"], placed.y());

        // Second session: it is open again, there, at its level; quitting again keeps it noted.
        bool reopened = false;
        EXPECT_EQ(Session([&](DesktopFrontEnd& front, pagehost::Host& host) {
                      PanelWindow* panel = PanelShown(front, host);
                      reopened = panel && panel->isVisible() && panel->pos() == placed && Panel(host)->Level() == 3;
                      path.quit(front);
                  }),
                  0);
        EXPECT_TRUE(reopened);
        EXPECT_EQ(NotedPanels(), noted) << "not wiped by the second quit";
    }
}

TEST_F(DesktopSessionTest, AClickWaitsForNoDiskItsChangeIsSavedWhenIdleAndByEveryQuitPath)
{
    // The first run's greeting holds the host's clock while it waits: have it shown and answered.
    EXPECT_EQ(Session([](DesktopFrontEnd& front, pagehost::Host&) { front.Quit(); }), 0);
    for (const QuitPath& path : kQuitPaths) {
        SCOPED_TRACE(path.name);
        std::int64_t counted = -1;
        EXPECT_EQ(Session([&](DesktopFrontEnd& front, pagehost::Host& host) {
                      // Whatever fails, the session ends.
                      const std::shared_ptr<void> quit(nullptr, [&](void*) { path.quit(front); });
                      // Open, or open again from the session before.
                      if (!PanelShown(front, host))
                          MenuAction(front, "Window", {"Velmar", "Velmar Melodex"})->trigger();
                      PanelWindow* panel = PanelShown(front, host);
                      ASSERT_NE(panel, nullptr);
                      auto click = [panel](WidgetID id) {
                          QTest::mouseClick(qobject_cast<QToolButton*>(panel->WidgetFor(id)), Qt::LeftButton);
                      };
                      // Switched on: the panel's first operation reaches the disk once the host is idle.
                      const std::uint64_t beforeIdle = synccounter::Flushes();
                      click(kVMXOnOffButtonWidgetID);
                      ASSERT_GE(LiveOperationCount(), 1);
                      ASSERT_TRUE(QTest::qWaitFor([&] { return SavedOperationCount() == LiveOperationCount(); }, 5000))
                          << SavedOperationCount() << " saved, " << LiveOperationCount() << " counted; "
                          << host.Scheduler().Now() << " ms on the clock";
                      EXPECT_GT(synccounter::Flushes(), beforeIdle) << "the idle save is durable";

                      // Within the second after that save, a shuffle click: counted, not written yet.
                      const std::int64_t before = LiveOperationCount();
                      const std::uint64_t flushes = synccounter::Flushes();
                      click(kVMXShuffleButtonWidgetID);
                      EXPECT_EQ(synccounter::Flushes(), flushes) << "the click waited for the disk";
                      counted = LiveOperationCount();
                      EXPECT_EQ(counted, before + 1);
                      EXPECT_EQ(SavedOperationCount(), before) << "saved within the click";
                  }),
                  0);
        EXPECT_EQ(SavedOperationCount(), counted) << "the quit saved the last click";
    }
}

TEST_F(DesktopSessionTest, APanelClosedWithItsOwnCloseButtonStaysClosed)
{
    for (const QuitPath& path : kQuitPaths) {
        SCOPED_TRACE(path.name);
        EXPECT_EQ(Session([&](DesktopFrontEnd& front, pagehost::Host& host) {
                      MenuAction(front, "Window", {"Velmar", "Velmar Melodex"})->trigger();
                      ASSERT_NE(PanelShown(front, host), nullptr);
                      PanelShown(front, host)->windowHandle()->close();
                      EXPECT_FALSE(Panel(host)->IsOpen());
                      EXPECT_FALSE(MenuAction(front, "Window", {"Velmar", "Velmar Melodex"})->isChecked());
                      path.quit(front);
                  }),
                  0);
        EXPECT_TRUE(NotedPanels().empty()) << NotedPanels().dump();
        bool reopened = true;
        EXPECT_EQ(Session([&](DesktopFrontEnd& front, pagehost::Host& host) {
                      reopened = PanelShown(front, host) != nullptr;
                      path.quit(front);
                  }),
                  0);
        EXPECT_FALSE(reopened);
    }
}

} // namespace
