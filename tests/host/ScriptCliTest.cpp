// pagehost --headless --script as a person runs it, with the probe plug-in.

#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using testing::HasSubstr;
using testing::Not;

class ScriptCliTest : public testing::Test {
protected:
    void SetUp() override { std::filesystem::create_symlink(PROBE_PLUGIN_PATH, plugins.Path("libprobe.so")); }

    std::string Script(const std::string& name, const std::string& source)
    {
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
    const std::string second = Script("second.js", R"(
        $.writeln("second: ", host.key("Ctrl+Alt+P"));
        host.menu("Help:About Plug-ins:Probe Maker:Probe About...");
        $.writeln(host.dialog().title);
        host.pressButton("OK");
    )");
    const CommandResult run = Run("--script " + first + " --script " + second);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "first: Ctrl+Alt+P\nsecond: true\nAbout the Probe\n");
    EXPECT_THAT(run.err, HasSubstr("alert: Probe played\n"));

    // The binding is the host's setting: the next run has it.
    const CommandResult next = Run("--script " + Script("third.js", "$.writeln(host.shortcuts.bindings()[0].keys);"));
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out, "Ctrl+Alt+P\n");
}

TEST_F(ScriptCliTest, AThrowingScriptEndsTheRunWithItsFileAndLine)
{
    const std::string good = Script("good.js", "$.writeln('good ran');");
    const std::string bad = Script("bad.js", "$.writeln('bad started');\n\nhost.menu('Help:Nothing');\n");
    const std::string later = Script("later.js", "$.writeln('later ran');");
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
        EXPECT_EQ(run.out.find("later ran"), std::string::npos) << "no further script runs";
        EXPECT_THAT(run.err, HasSubstr("pagehost: " + line + "\n"));
    }
}

TEST_F(ScriptCliTest, HelpNamesTheScriptOption)
{
    const CommandResult run = RunCommand(PAGEHOST_PATH, "--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, HasSubstr("--script"));
}

} // namespace
