// pagehost --headless --script as a person runs it, with the probe plug-in.

#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using testing::HasSubstr;
using testing::Not;

// Runs the pagehost executable as a separate command and judges it by its exit status, its output
// and its error text. Script writes a JavaScript file and returns its path, and Run puts the
// test's own plug-in and data folders in front of the arguments it is given. Runs within one test
// share the data folder, so settings stored by one are there for the next.
class ScriptCliTest : public testing::Test {
protected:
    // The link's name matters: tests that check the shut-down look for this path in the line about
    // the unloaded plug-in. This overload throws when the link can't be made, which fails the test
    // before its body runs.
    void SetUp() override { std::filesystem::create_symlink(PROBE_PLUGIN_PATH, plugins.Path("libprobe.so")); }

    std::string Script(const std::string& name, const std::string& source)
    {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is handed to a run.
        std::ofstream(scripts.Path(name)) << source;
        return scripts.Path(name);
    }
    CommandResult Run(const std::string& arguments)
    {
        return RunCommand(PAGEHOST_PATH, "--headless --plugins " + plugins.Root().string() + " --data-dir " +
                                             data.Root().string() + " " + arguments);
    }

    TempDir plugins, data, scripts;
};

TEST_F(ScriptCliTest, RunsTheScriptsInOrderAfterStartUp)
{
    const std::string first = Script("first.js", R"(
        $.writeln("first: ", host.shortcuts.bind("Probe Tools", "Play Probe", "ctrl+alt+p"));
    )");
    // Depends on first.js: the key answers true only because the binding made there still holds in
    // the same host. The title is read before OK is pressed, while the dialog is still open.
    const std::string second = Script("second.js", R"(
        $.writeln("second: ", host.key("Ctrl+Alt+P"));
        host.menu("Help:About Plug-ins:Probe Maker:Probe About...");
        $.writeln(host.dialog().title);
        host.pressButton("OK");
    )");
    const CommandResult run = Run("--script " + first + " --script " + second);
    EXPECT_EQ(run.status, 0) << run.err;
    // The chord was bound as "ctrl+alt+p" and comes back in the host's own spelling. Alerts go to
    // the error text, which is why the output can be compared whole.
    EXPECT_EQ(run.out, "first: Ctrl+Alt+P\nsecond: true\nAbout the Probe\n");
    EXPECT_THAT(run.err, HasSubstr("alert: Probe played\n"));

    // The binding is the host's setting: the next run has it.
    const CommandResult next = Run("--script " + Script("third.js", "$.writeln(host.shortcuts.bindings()[0].keys);"));
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out, "Ctrl+Alt+P\n");
}

TEST_F(ScriptCliTest, MediaKeysAreBoundPressedAndKeptLikeOthers)
{
    // Both chords go to the same action, and the second adds to the first: press.js later gets
    // true for each of them.
    const std::string bind = Script("bind.js", R"(
        $.writeln(host.shortcuts.bind("Probe Tools", "Play Probe", "media play"));
        $.writeln(host.shortcuts.bind("Probe Tools", "Play Probe", "Shift+Volume Up"));
    )");
    const CommandResult bound = Run("--script " + bind);
    EXPECT_EQ(bound.status, 0) << bound.err;
    EXPECT_EQ(bound.out, "Media Play\nShift+Volume Up\n");
    std::stringstream settings;
    // If the settings file is missing, nothing is inserted and the text stays empty, so the check
    // below fails with a plain message.
    settings << std::ifstream(data.Path("settings.json")).rdbuf();
    EXPECT_THAT(settings.str(), HasSubstr("\"Media Play\""));

    // The next run reads them back from the settings and presses them.
    const std::string press = Script("press.js", R"(
        $.writeln(host.key("Media Play"), " ", host.key("shift+volumeup"), " ", host.key("Media Stop"));
    )");
    // Spelling is matched loosely, as "shift+volumeup" finds "Shift+Volume Up". "Media Stop" was
    // never bound and gives the one false.
    const CommandResult pressed = Run("--script " + press);
    EXPECT_EQ(pressed.status, 0) << pressed.err;
    EXPECT_EQ(pressed.out, "true true false\n");
    EXPECT_THAT(pressed.err, HasSubstr("alert: Probe played\n"));
}

TEST_F(ScriptCliTest, AThrowingScriptEndsTheRunWithItsFileAndLine)
{
    const std::string good = Script("good.js", "$.writeln('good ran');");
    const std::string bad = Script("bad.js", "$.writeln('bad started');\n\nhost.menu('Help:Nothing');\n");
    const std::string later = Script("later.js", "$.writeln('later ran');");
    // The line about the unloaded plug-in is looked for only in runs with --verbose.
    const CommandResult run = Run("--verbose --script " + good + " --script " + bad + " --script " + later);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "good ran\nbad started\n");
    EXPECT_THAT(run.err, HasSubstr("pagehost: " + bad + ":3: Error: host.menu: no menu item 'Help:Nothing'\n"));
    // Shut down cleanly all the same.
    EXPECT_THAT(run.err, HasSubstr("unloaded " + plugins.Path("libprobe.so")));
    EXPECT_THAT(run.err, Not(HasSubstr("still alive")));

    const CommandResult missing = Run("--script " + scripts.Path("none.js"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.err, HasSubstr(scripts.Path("none.js") + ": cannot read the script"));
}

TEST_F(ScriptCliTest, AScriptThatCannotRunFailsTheRunWithOneLine)
{
    std::filesystem::create_directory(scripts.Path("folder.js"));
    const std::string later = Script("later.js", "$.writeln('later ran');");
    // Building the table also writes the scripts. The folder exists, so it fails on being read and
    // not on being found. In huge.js the first line prints and the second throws, hence ":2:", and
    // 1e300 is far above 4294967295, the largest 32-bit value.
    const std::pair<std::string, std::string> cases[] = {
        {scripts.Path("folder.js"), scripts.Path("folder.js") + ": cannot read the script: Is a directory"},
        {Script("far.js", "host.advance(1e300);"),
         scripts.Path("far.js") + ":1: Error: host.advance: at most 86400000 ms (one day) at a time"},
        {Script("huge.js", "$.writeln('huge ran');\nhost.panelWidget(1e300, 1);"),
         scripts.Path("huge.js") +
             ":2: Error: host.panelWidget: the panel's widget ID must be a whole number from 0 to 4294967295"},
    };
    for (const auto& [script, line] : cases) {
        SCOPED_TRACE(script);
        const CommandResult run = Run("--script " + script + " --script " + later);
        EXPECT_EQ(run.status, 1);
        // Searched for and not compared whole, because huge.js may print its own first line before
        // it fails.
        EXPECT_EQ(run.out.find("later ran"), std::string::npos) << "no further script runs";
        EXPECT_THAT(run.err, HasSubstr("pagehost: " + line + "\n"));
    }
}

TEST_F(ScriptCliTest, HelpNamesTheScriptOption)
{
    const CommandResult run = RunCommand(PAGEHOST_PATH, "--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, HasSubstr("--script"));
    EXPECT_THAT(run.out, HasSubstr("--script-timeout SECONDS"));
}

TEST_F(ScriptCliTest, AScriptThatRunsTooLongIsStoppedWhereItWas)
{
    const struct {
        const char* name;
        const char* source;
        int line;
    } cases[] = {
        {"spin.js", "$.writeln('spinning');\nvar turns = 0; while (true) { turns++; }\n", 2},
        {"deep.js", "function spin() {\n  for (;;) {}\n}\nspin();\n", 2},
        // Catching the stop does not let it go on.
        {"catches.js", "for (;;) {\n  try { while (true) {} } catch (e) { $.writeln('caught ' + e); }\n}\n", 2},
        // Most of its time in the host's calls, not in its own instructions.
        // All of its code on line 2: the stop may come at any of its instructions,
        // the loop's own jumps among them, and the case is about host calls.
        {"calls.js", "// calls the host in a loop\nvar n = 0; while (true) { try { host.menuItems(''); } catch (e) {} n++; }\n",
         2},
        // Inside a host call: a getter of an argument the host reads.
        {"getter.js", "app.probeEcho({flag: true, count: 1,\n  get text() { while (true) {} }\n});\n", 2},
    };
    const std::string later = Script("later.js", "$.writeln('later ran');");
    for (const auto& c : cases) {
        const std::string script = Script(c.name, c.source);
        const CommandResult run =
            Run("--verbose --script-timeout 0.3 --script " + script + " --script " + later);
        EXPECT_EQ(run.status, 1) << c.name << run.err;
        // The leading newline demands that the message starts a line of its own, after earlier
        // error text.
        EXPECT_THAT(run.err, HasSubstr("\npagehost: " + script + ":" + std::to_string(c.line) +
                                       ": script stopped after 0.3 s\n"))
            << c.name;
        // Only catches.js could print this word; it would mean that a script's catch block had
        // received the stop.
        EXPECT_THAT(run.out, Not(HasSubstr("caught"))) << c.name;
        EXPECT_THAT(run.out, Not(HasSubstr("later ran"))) << c.name << ": no further script runs";
        EXPECT_THAT(run.err, HasSubstr("unloaded " + plugins.Path("libprobe.so"))) << c.name << ": shut down as usual";
    }

    // Within the limit a script runs to its end.
    const CommandResult quick = Run("--script-timeout 5 --script " + later);
    EXPECT_EQ(quick.status, 0) << quick.err;
    EXPECT_EQ(quick.out, "later ran\n");
}

TEST_F(ScriptCliTest, ATimeLimitThatIsNoNumberOfSecondsIsRefused)
{
    const std::string script = Script("never.js", "$.writeln('ran');");
    // Covers zero, a negative number, a word, a number that is too large, and "nan", which
    // compares false with everything and so slips past a plain test for "not above 0".
    for (const char* limit : {"0", "-2", "soon", "1e9", "nan"}) {
        const CommandResult run = Run(std::string("--script-timeout ") + limit + " --script " + script);
        EXPECT_NE(run.status, 0) << limit;
        EXPECT_THAT(run.err, HasSubstr("--script-timeout: SECONDS must be a number above 0")) << limit;
        // Empty output shows that the limit is refused before the script starts.
        EXPECT_EQ(run.out, "") << limit;
    }
}

} // namespace
