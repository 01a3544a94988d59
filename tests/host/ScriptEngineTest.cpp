// The JavaScript `host` object and `$`, on a host with the probe plug-in.

#include "host/ProbeHost.h"

#include <pagehost/ScriptEngine.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace pagehost;
using testing::ElementsAre;
using testing::StartsWith;

// Runs JavaScript inside the test process, in a ScriptEngine on a started host with the probe
// plug-in. SetUp() starts the host, builds the engine on it and defines a global for the scripts.
// Tests then pass source to Lines() and compare the printed lines, or the one line that stands for
// a failure. One engine serves all the scripts of a test, so globals and host state carry over
// from one Lines() call to the next.
class ScriptTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so the tests use the engine
        // without checking it.
        ASSERT_TRUE(probe->Start());
        engine = std::make_unique<ScriptEngine>(*probe.host, out);
        // FLYOUT is a global of this first script and stays visible to the later ones run by the
        // same engine. Run() returns nothing on success and the message on failure.
        ASSERT_EQ(engine->Run("setup.js", std::string("var FLYOUT = '") + probe::kMenuName + "';"), std::nullopt);
    }

    /** Runs `source`; the lines it printed, or its failure. */
    std::vector<std::string> Lines(const std::string& source)
    {
        // Clears what earlier scripts printed, so the result holds the lines of this source alone.
        out.str("");
        // A failure replaces the printed lines: the caller gets a single element starting with
        // "failed: ".
        if (const auto failure = engine->Run("test.js", source))
            return {"failed: " + *failure};
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    ProbeHost probe;
    std::ostringstream out;
    // Declared last and so destroyed first, while the host and the stream it was given still
    // exist.
    std::unique_ptr<ScriptEngine> engine;
};

TEST_F(ScriptTest, ReadsAndChoosesMenuItems)
{
    // show() writes each item as its name plus marks: ">" for a submenu, "*" for checked, "(off)"
    // for disabled. A separator counts as disabled, hence "-(separator)(off)". Choosing "Probe
    // check" adds its "*" in the second line, and show() without a path lists the menu bar.
    EXPECT_THAT(Lines(R"js(
        function show(path) {
            return host.menuItems(path).map(function (i) {
                return i.name + (i.submenu ? ">" : "") + (i.separator ? "(separator)" : "") +
                       (i.checked ? "*" : "") + (i.enabled ? "" : "(off)");
            }).join("|");
        }
        $.writeln(show(FLYOUT));
        host.menu(FLYOUT + ":Probe check");
        $.writeln(show(FLYOUT));
        $.writeln(show(), " ", host.menuItems()[3].mnemonic);
    )js"),
        ElementsAre("Views...>|Probe check|Never enabled(off)|-(separator)(off)|Probe About...",
            "Views...>|Probe check*|Never enabled(off)|-(separator)(off)|Probe About...",
            "File>|Edit>|Window>|Help> H"));
}

TEST_F(ScriptTest, MisuseThrowsAnErrorAtTheScriptsLine)
{
    // The messages are compared as beginnings, so some are cut short on purpose. The host prints
    // IDs in decimal: 0x7E600 appears as 517632. 86400001 is one above the limit of 24 * 60 * 60 *
    // 1000 ms. A thrown string is no Error object, so its report names the file but no line.
    const std::pair<std::string, std::string> cases[] = {
        {"host.menu('Help:Nothing')", "test.js:1: Error: host.menu: no menu item 'Help:Nothing'"},
        {"\nhost.menu(FLYOUT + ':Never enabled')", "test.js:2: Error: host.menu: the menu item '" +
                                                       std::string(probe::kMenuName) + ":Never enabled' is disabled"},
        {"function f() {\n  host.menu(FLYOUT + ':Views...');\n}\nf();", "test.js:2: Error: host.menu: '"},
        {"host.menuItems('Nope')", "test.js:1: Error: host.menuItems: no menu 'Nope'"},
        {"host.menu(3)", "test.js:1: Error: host.menu: the menu path must be a string"},
        {"host.shortcuts.bind('Nowhere', 'Play Probe', 'F1')", "test.js:1: Error: no shortcut area 'Nowhere'"},
        {"host.key('Ctrl+')", "test.js:1: Error: 'Ctrl+' is not a key combination"},
        {"host.pressButton('OK')", "test.js:1: Error: host.pressButton: no dialog is open"},
        {"host.advance(-1)", "test.js:1: Error: host.advance: the clock does not go back"},
        {"host.advance(1e300)", "test.js:1: Error: host.advance: at most 86400000 ms (one day) at a time"},
        {"host.advance(86400001)", "test.js:1: Error: host.advance: at most 86400000 ms (one day) at a time"},
        {"host.panelWidget(1e300, 1)",
         "test.js:1: Error: host.panelWidget: the panel's widget ID must be a whole number from 0 to 4294967295"},
        {"host.press(-1, 1)", "test.js:1: Error: host.press: the panel's widget ID must be a whole number from 0 to"},
        {"host.panelLevel(0.5)", "test.js:1: Error: host.panelLevel: the panel's widget ID must be a whole number"},
        {"host.choose(0x7E600, 1, 0)", "test.js:1: Error: host.choose: no panel 517632"},
        {"\n\nthrow new TypeError('own')", "test.js:3: TypeError: own"},
        {"\n\nvar x = ;", "test.js:3: SyntaxError"},
        {"throw 'plain'", "test.js: uncaught plain"},
    };
    // All cases run on the same engine, so each one also shows that the failure before it, even a
    // syntax error, left the engine usable.
    for (const auto& [source, failure] : cases)
        EXPECT_THAT(Lines(source), ElementsAre(StartsWith("failed: " + failure))) << source;
}

TEST_F(ScriptTest, BindsAndPressesKeys)
{
    // "alt+ctrl+p" comes back as "Ctrl+Alt+P", with the modifiers in the host's order. F9 has no
    // binding and gives false, and so does the first combination once it is unbound.
    EXPECT_THAT(Lines(R"js(
        $.writeln(host.shortcuts.bind("Probe Tools", "Play Probe", "alt+ctrl+p"));
        $.writeln(JSON.stringify(host.shortcuts.bindings()));
        $.writeln(host.key("Ctrl+Alt+P"), " ", host.key("F9"), " ", JSON.stringify(host.alerts()));
        $.writeln(host.shortcuts.unbind("Ctrl+Alt+P"), " ", host.key("Ctrl+Alt+P"));
        $.writeln(JSON.stringify(host.shortcuts.areas()[2]));
    )js"),
        ElementsAre("Ctrl+Alt+P", R"([{"keys":"Ctrl+Alt+P","area":"Probe Tools","action":"Play Probe"}])",
            R"(true false ["Probe played"])", "true false", R"({"area":"Probe Other","actions":["Other Probe"]})"));
}

TEST_F(ScriptTest, ReadsTheOpenDialogAndPressesItsButtons)
{
    // host.menu() returns while the dialog is still open, so the same script can read it and press
    // its button. JSON.stringify keeps the dialog on one printed line: the \n in the raw strings
    // below is the two-character JSON escape, not a line break.
    EXPECT_THAT(Lines(R"js(
        $.writeln(host.dialog());
        host.menu("Help:About Plug-ins:Probe Maker:Probe About...");
        $.writeln(JSON.stringify(host.dialog()));
        host.pressButton("OK");
        $.writeln(host.dialog());
    )js"),
        ElementsAre("null",
            R"({"title":"About the Probe","texts":["\nProbe, version 1\nfor the host's tests","Caption"],)"
            R"("pictures":[{"width":4,"height":2}],"buttons":["OK"]})",
            "null"));
    // OK closed the first dialog, so this script opens it again before asking for a button it does
    // not have.
    EXPECT_THAT(Lines("host.menu('Help:About Plug-ins:Probe Maker:Probe About...'); host.pressButton('Close');"),
        ElementsAre("failed: test.js:1: Error: host.pressButton: the dialog has no enabled button 'Close'"));
}

TEST_F(ScriptTest, AdvancesTheClockRunningTheTasksDue)
{
    // The task asks to run again 100 ms after each run. Advancing by 250 therefore runs it at 100
    // and 200, with the next run due at 300, which gives the two runs expected below.
    struct Tick : IIdleTask {
        uint32 RunTask() override
        {
            ++runs;
            return 100;
        }
        int runs = 0;
    } tick;
    probe->Scheduler().Add(&tick, 100);
    // advance() returns the clock's reading, not the step: advancing by 0 still gives 250.
    EXPECT_THAT(Lines("$.writeln(host.advance(250), ' ', host.advance(0));"), ElementsAre("250 250"));
    EXPECT_EQ(tick.runs, 2);
    // The task is a local variable, so the scheduler must let go of it before the function ends.
    probe->Scheduler().Remove(&tick);
}

} // namespace
