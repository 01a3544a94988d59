// The desktop pagehost as a person runs it from a shell, on Qt's offscreen
// platform: ended by a signal (SIGTERM from the session or `kill`, Ctrl+C,
// the terminal going away), with several --script files on one engine, a
// script that runs too long, and which libraries it loads with and without
// its window.

#include "support/ComSandbox.h"
#include "support/PipedProcess.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <com/ClassRegistry.h>
#include <com/PlayerAutomation.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace {

using nlohmann::json;
using testing::HasSubstr;
using testing::Not;
using namespace std::chrono_literals;

class DesktopProcessTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(withMelodex.Root());
        // Links the plug-in and its common library side by side in one folder, which is then
        // passed as the plug-in folder. Tests that need no plug-in pass the empty folder `none`
        // instead.
        std::filesystem::create_symlink(MELODEX_LIBRARY_PATH, withMelodex.Path("libmelodex.so"));
        std::filesystem::create_symlink(VELMARCOMMON_LIBRARY_PATH, withMelodex.Path("libvelmarcommon.so"));
        ASSERT_EQ(com::RegisterLocalServer(CLSID_PlayerApp, JUKEBOX_PATH), S_OK);
    }

    // Returns the full path, ready to be an argument; the temporary stream is closed by the end of
    // its statement, so the file is complete before a process reads it.
    std::string Script(const std::string& name, const std::string& source) const
    {
        std::ofstream(scripts.Path(name)) << source;
        return scripts.Path(name);
    }

    /**
     * pagehost in its window (unless `arguments` say --headless), on the
     * test's data folder, with `plugins`, HOME and XDG folders its own, and
     * `environment` besides (NAME=VALUE).
     */
    std::unique_ptr<PipedProcess> Desktop(const TempDir& plugins, const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& environment = {}) const
    {
        std::vector<std::string> words{"--plugins", plugins.Root().string(), "--data-dir", data.Root().string()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<std::string> variables{"QT_QPA_PLATFORM=offscreen", "HOME=" + home.Root().string(),
                                           "XDG_CACHE_HOME=" + home.Path("cache"),
                                           "XDG_DATA_HOME=" + home.Path("data"),
                                           "XDG_RUNTIME_DIR=" + sandbox.Path("run")};
        variables.insert(variables.end(), environment.begin(), environment.end());
        return std::make_unique<PipedProcess>(PAGEHOST_PATH, words, variables);
    }

    // Parsing is told not to throw: a missing or broken file gives a discarded value, which is no
    // object, and the answer is then null, as it is when no panels are noted.
    json NotedPanels() const
    {
        std::ifstream in(data.Path("settings.json"));
        const json settings = json::parse(in, nullptr, false);
        return settings.is_object() && settings.contains("panels") ? settings["panels"] : json();
    }

    comtest::ComSandbox sandbox;
    comtest::ScopedEnv stateHome{"XDG_STATE_HOME", sandbox.Path("state")};
    comtest::ScopedEnv configHome{"XDG_CONFIG_HOME", sandbox.Path("config")};
    TempDir withMelodex, none, data, scripts, home;
};

TEST_F(DesktopProcessTest, ASignalToEndItQuitsAsFileQuitDoesAndThePanelStaysNoted)
{
    // The first run's greeting waits for a person: have it shown headless.
    const CommandResult greeted = RunCommand(PAGEHOST_PATH, "--headless --plugins " + withMelodex.Root().string() +
                                                                " --data-dir " + data.Root().string());
    ASSERT_EQ(greeted.status, 0) << greeted.err;

    // Only the first run opens the panel. The others merely look, so finding it open there proves
    // that it was restored from the data folder all the runs share.
    const std::string open = Script("open.js", "host.menu('Window:Velmar:Velmar Melodex');\n$.writeln('ready');\n");
    const std::string look = Script("look.js", R"(
        var items = host.menuItems('Window:Velmar');
        $.writeln('ready, panel open: ' + items[0].checked);
    )");
    const struct {
        int signal;
        const char* name;
        std::string script;
        const char* ready;
    } runs[] = {
        {SIGTERM, "SIGTERM", open, "ready\n"},
        // The panel noted by the run before is open again, and stays noted.
        {SIGTERM, "SIGTERM", look, "ready, panel open: true\n"},
        {SIGINT, "SIGINT", look, "ready, panel open: true\n"},
        {SIGHUP, "SIGHUP", look, "ready, panel open: true\n"},
    };
    json first;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        const std::unique_ptr<PipedProcess> host = Desktop(withMelodex, {"--verbose", "--script", run.script});
        // The signal must wait for this line, or it could arrive before the script has opened or
        // inspected the panel.
        ASSERT_TRUE(host->WaitForOutput(run.ready, 60s)) << host->Output() << host->Errors();
        host->Signal(run.signal);
        EXPECT_EQ(host->Wait(60s), 0) << host->Errors();
        EXPECT_EQ(host->Output(), run.ready);
        EXPECT_THAT(host->Errors(), HasSubstr("shut-down service"));
        EXPECT_THAT(host->Errors(), Not(HasSubstr("still alive")));
        const json noted = NotedPanels();
        ASSERT_TRUE(noted.is_array() && noted.size() == 1) << noted.dump();
        EXPECT_EQ(noted[0]["plugin"], "0xA8230");
        EXPECT_TRUE(noted[0].contains("x")) << "where the window stood";
        // The first run's note, position included, becomes the measure for the later runs; `first`
        // is null until then.
        if (first.is_null())
            first = noted;
        EXPECT_EQ(noted, first) << "the same place and level";
    }
}

TEST_F(DesktopProcessTest, TheScriptFilesShareOneEngine)
{
    // A variable and a function are both carried over: K is 1, so twice(K) gives 2 and the output
    // is "number 2". With an engine for each file, K would be undefined in the second.
    const std::string first = Script("first.js", "var K = 1;\nfunction twice(n) { return 2 * n; }\n");
    const std::string second = Script("second.js", "$.writeln(typeof K, ' ', twice(K));\nhost.menu('File:Quit');\n");
    const std::unique_ptr<PipedProcess> host = Desktop(none, {"--script", first, "--script", second});
    EXPECT_EQ(host->Wait(60s), 0) << host->Errors();
    EXPECT_EQ(host->Output(), "number 2\n");
}

TEST_F(DesktopProcessTest, AScriptThatRunsTooLongIsStoppedAndTheNextOneRuns)
{
    // The endless loop stands on the script's second line, which is where the error message below
    // must point. The line written before it shows that the script had started.
    const std::string spin = Script("spin.js", "$.writeln('spinning');\nvar turns = 0; while (true) { turns++; }\n");
    const std::string after = Script("after.js", "$.writeln('after ran');\nhost.menu('File:Quit');\n");
    const std::unique_ptr<PipedProcess> host =
        Desktop(none, {"--script-timeout", "0.5", "--script", spin, "--script", after});
    // The second script still runs and quits the host in the ordinary way, yet the status has to
    // be 1, so the stopped script is not forgotten.
    EXPECT_EQ(host->Wait(60s), 1) << host->Errors();
    EXPECT_EQ(host->Output(), "spinning\nafter ran\n");
    EXPECT_THAT(host->Errors(), HasSubstr("pagehost: " + spin + ":2: script stopped after 0.5 s\n"));
}

/** The file names (without folders) of the shared objects the dynamic loader loaded, from its LD_DEBUG=files records in `trace`. */
std::vector<std::string> LoadedObjects(const TempDir& trace)
{
    std::vector<std::string> names;
    for (const std::string& entry : trace.Entries()) {
        std::ifstream in(trace.Path(entry));
        for (std::string line; std::getline(in, line);) {
            const std::size_t at = line.find("file=");
            if (at == std::string::npos)
                continue;
            const std::string file = line.substr(at + 5, line.find_first_of(" \t;", at) - at - 5);
            names.push_back(std::filesystem::path(file).filename().string());
        }
    }
    return names;
}

TEST_F(DesktopProcessTest, OnlyTheWindowLoadsQtAndTheLibrariesItDrawsWith)
{
    const std::string quit = Script("quit.js", "$.writeln('ready');\nhost.menu('File:Quit');\n");
    // The toolkit and what it draws and types with: Qt, ICU, OpenGL, EGL, X11, XCB, xkbcommon.
    const testing::Matcher<std::string> drawing = testing::ContainsRegex("^lib(Qt6|icu|GL|EGL|OpenGL|X11|xcb|xkb)");
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool window;
    } runs[] = {
        // Headless first: it answers the first run's greeting, which the window would wait on.
        {"headless", {"--headless", "--script", quit}, false},
        {"window", {"--script", quit}, true},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        TempDir trace;
        const std::unique_ptr<PipedProcess> host =
            Desktop(withMelodex, run.arguments, {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + trace.Path("loader")});
        EXPECT_EQ(host->Wait(60s), 0) << host->Errors();
        EXPECT_EQ(host->Output(), "ready\n");
        const std::vector<std::string> loaded = LoadedObjects(trace);
        // What both load: the trace sees the plug-ins come in.
        EXPECT_THAT(loaded, testing::Contains("libmelodex.so"));
        if (run.window) {
            EXPECT_THAT(loaded, testing::Contains("libpagehost-desktop.so"));
            EXPECT_THAT(loaded, testing::Contains("libQt6Widgets.so.6"));
        } else {
            EXPECT_THAT(loaded, testing::Not(testing::Contains("libpagehost-desktop.so")));
            EXPECT_THAT(loaded, testing::Not(testing::Contains(drawing)));
        }
    }
}

} // namespace
