// The pagehost executable as a person runs it.

#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using RunResult = CommandResult;

// The arguments are one string, blanks between them. Tests that need another environment, a time
// limit or a copy of the program call RunCommand themselves.
RunResult RunPagehost(const std::string& arguments) { return RunCommand(PAGEHOST_PATH, arguments); }

// Counts the lines that hold `needle`, not its occurrences: a line holding it twice adds 1. A
// count of 1 therefore says that something was reported in one line and not repeated in another.
int CountLines(const std::string& text, const std::string& needle)
{
    int n = 0;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        n += line.find(needle) != std::string::npos;
    return n;
}

TEST(Pagehost, LoadsThePluginsRefusesBrokenFilesAndRunsStartUpAndShutDown)
{
    TempDir plugins, data;
    std::filesystem::create_symlink(MELODEX_LIBRARY_PATH, plugins.Path("libmelodex.so"));
    std::filesystem::create_symlink(VELMARCOMMON_LIBRARY_PATH, plugins.Path("libvelmarcommon.so"));
    // Two kinds of refusal: this one is a library the loader accepts (the last test gets as far as
    // looking for an entry in it), the next is plain text under a library's name.
    std::filesystem::create_symlink(NO_RESOURCES_LIBRARY_PATH, plugins.Path("libplain.so"));
    std::ofstream(plugins.Path("libgarbage.so")) << "not a library";

    const RunResult run = RunPagehost("--headless --verbose --plugins " + plugins.Root().string() + " --data-dir " +
                                data.Root().string());
    // Refusing two of the four files must not change the exit status.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(CountLines(run.err, "libplain.so"), 1) << run.err;
    EXPECT_EQ(CountLines(run.err, "libgarbage.so"), 1) << run.err;
    // The line names the link in the plug-ins folder, not the file it leads to. The leading
    // "pagehost: " keeps the needle from matching a line that says "unloaded".
    EXPECT_EQ(CountLines(run.err, "pagehost: loaded " + plugins.Path("libmelodex.so") + " (plug-in 0xA8230"), 1) << run.err;
    EXPECT_EQ(CountLines(run.err, "pagehost: loaded " + plugins.Path("libvelmarcommon.so")), 1) << run.err;
    EXPECT_EQ(CountLines(run.err, "start-up service of class 0xA8232"), 1) << run.err;
    // One for each library that loaded; a refused file that was reported here as well would make
    // it more.
    EXPECT_EQ(CountLines(run.err, "unloaded"), 2) << run.err;
    EXPECT_EQ(CountLines(run.err, "still alive"), 0) << run.err;
}

TEST(Pagehost, GreetsOnTheFirstRunOnly)
{
    TempDir plugins, data;
    std::filesystem::create_symlink(MELODEX_LIBRARY_PATH, plugins.Path("libmelodex.so"));
    std::filesystem::create_symlink(VELMARCOMMON_LIBRARY_PATH, plugins.Path("libvelmarcommon.so"));
    // Both runs get this same string, so the second one finds the data folder as the first one
    // left it.
    const std::string arguments = "--headless --plugins " + plugins.Root().string() + " --data-dir " + data.Root().string();

    const RunResult first = RunPagehost(arguments);
    ASSERT_EQ(first.status, 0) << first.err;
    // Its own line breaks, each further line indented under the first; no "\\n" in sight.
    const std::string greeting =
        "alert: Welcome to Melodex\n"
        "       Melodex is a small tool to help you control iTunes.\n"
        "\n"
        "       Please note that you can assign InDesign keyboard shortcuts to all buttons.\n"
        "       Go to the Edit menu and select Keyboard Shortcuts.\n"
        "       Under the \"Velmar Melodex\" product area you will find the added Melodex functionality.\n"
        "\n"
        "       Melodex has also been made scriptable. So you can now automate iTunes via\n"
        "       AppleScripts and JavaScripts directly from InDesign.\n"
        "\n"
        "       Please send any input about Melodex to support@velmar.example.\n"
        "       We would like to get all you idears for improvement of the product.\n"
        "\n"
        "       Kind Regards\n"
        "       Velmar\n";
    // Searched as one block, so the order of the lines, the indent and the bare empty lines all
    // count. The indent is seven spaces, the width of "alert: ".
    EXPECT_NE(first.err.find(greeting), std::string::npos) << first.err;
    // The needle is two characters, a backslash and an n: an escape that was printed instead of
    // becoming a line break.
    EXPECT_EQ(first.err.find("\\n"), std::string::npos) << first.err;

    const RunResult second = RunPagehost(arguments);
    ASSERT_EQ(second.status, 0) << second.err;
    // Only the prefix is looked for, so an alert with some other text fails the second run too.
    EXPECT_EQ(CountLines(second.err, "alert:"), 0) << second.err;
}

/** How a test puts an odd file into the data folder. */
using Maker = std::function<void(const std::string& path)>;

// Opening a FIFO for reading normally blocks until a writer opens it, which is how such a file
// could hold up the start. A failed ASSERT returns from this function only; the test that called
// it goes on.
void MakeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }
void MakeFolder(const std::string& path) { std::filesystem::create_directory(path); }
// Takes a second argument, so it does not fit Maker by itself; the cases wrap it in lambdas that
// supply the text.
void MakeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(Pagehost, OddFilesInTheDataFolderAreRefusedInOneLineAndNeverHoldUpTheStart)
{
    TempDir plugins, scripts;
    std::filesystem::create_symlink(MELODEX_LIBRARY_PATH, plugins.Path("libmelodex.so"));
    std::filesystem::create_symlink(VELMARCOMMON_LIBRARY_PATH, plugins.Path("libvelmarcommon.so"));
    // Opening the panel makes the shut-down note it in the settings; the tick is saved in the session's data.
    const std::string script = scripts.Path("use.js");
    std::ofstream(script) << "host.menu('Window:Velmar:Velmar Melodex');\n"
                             "host.menu('0xA8230kVMXInternalPopupMenuNameKey:Always start turned off');\n";
    // Brackets that match, 100000 deep, so the settings made from them are well-formed JSON and
    // only the depth can be at fault. At about 200 KB the file is also far below the 16 MiB named
    // for the session's data.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');

    // Each `line` starts right after the path, with the closing quote where the message quotes the
    // path, and stops before anything that varies, such as the name the file is moved to. The
    // oversized file has 16 * 1024 * 1024 + 1 = 16777217 bytes, one more than 16 MiB.
    const struct {
        const char* file;
        Maker make;
        /** The one line that refuses it, after the file's path. */
        std::string line;
        /** Whether the host moves it aside (its own files) or leaves it (the log settings, which it never writes). */
        bool movedAside;
    } cases[] = {
        {"session.pmdata", &MakeFifo, "' is a FIFO, not a regular file; using the defaults, the file is kept as", true},
        {"session.pmdata", &MakeFolder, "' is a folder, not a regular file; using the defaults", true},
        {"session.pmdata", [](const std::string& p) { MakeText(p, std::string(16 * 1024 * 1024 + 1, 'x')); },
         "' is too large (more than 16 MiB); using the defaults", true},
        {"settings.json", &MakeFifo, "' is unusable (a FIFO, not a regular file); moved it to", true},
        {"settings.json", [&](const std::string& p) { MakeText(p, R"({"format": 1, "newer": )" + deep + "}"); },
         "' is unusable (nested deeper than 64 levels); moved it to", true},
        {"velmar-log-settings.json", &MakeFifo, ": not a regular file; the log levels stay as they were", false},
        {"velmar-log-settings.json", [](const std::string& p) { MakeText(p, R"({"level": "loud"})"); },
         ": \"level\" is not a whole number; the log levels stay as they were", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ":" + c.line);
        // A new folder for each case, so that neither an odd file nor its ".bad-" copy from one
        // case is counted in the next.
        TempDir data;
        // Has to come before the run: the host must meet the odd file when it starts.
        c.make(data.Path(c.file));
        // Bounded: a host that waits for a FIFO's writer is killed and reported as status 124.
        const RunResult run = RunCommand("timeout", "60 " + std::string(PAGEHOST_PATH) + " --headless --plugins " +
                                                        plugins.Root().string() + " --data-dir " +
                                                        data.Root().string() + " --script " + script);
        // The host must end normally although it refused a file. Being an ASSERT, a failure here,
        // a timeout's 124 included, also skips the remaining cases.
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(CountLines(run.err, data.Path(c.file) + c.line), 1) << run.err;
        const std::string prefix = std::string(c.file) + ".bad-";
        const std::vector<std::string> entries = data.Entries();
        // `rfind(prefix, 0) == 0` means "starts with", as the search may only match at position 0.
        // The rest of the name is left open.
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                [&](const std::string& name) { return name.rfind(prefix, 0) == 0; }),
                  c.movedAside ? 1 : 0);
        // The host's own files came out whole and small.
        for (const char* own : {"session.pmdata", "settings.json"}) {
            std::error_code ec;
            // Where the odd file was moved aside, both files must exist afterwards, because the
            // script gives the host something to save in each. With `ec`, a file that cannot be
            // examined answers false instead of throwing.
            EXPECT_TRUE(std::filesystem::is_regular_file(data.Path(own), ec) || !c.movedAside) << own;
            if (std::filesystem::is_regular_file(data.Path(own), ec)) {
                // Far less than the 16 MiB and the 200 KB put in, so none of that bulk was carried
                // over into the new file.
                EXPECT_LT(std::filesystem::file_size(data.Path(own)), 4096u) << own;
            }
        }
    }
}

TEST(Pagehost, DumpsTheResourcesOfALibraryAsJson)
{
    const RunResult run = RunPagehost(std::string("--dump-resources ") + MELODEX_LIBRARY_PATH);
    ASSERT_EQ(run.status, 0) << run.err;
    // Throws if standard output holds anything besides one JSON document, so messages must not be
    // mixed into the dump.
    const nlohmann::json dump = nlohmann::json::parse(run.out);
    int classes = 0;
    for (const auto& resource : dump.at("resources"))
        if (resource.at("kind") == "classTable")
            classes += int(resource.at("classes").size());
    // The sum over all class tables, however the classes are divided among them. It changes when
    // the plug-in gains or loses a class.
    EXPECT_EQ(classes, 6);

    const RunResult missing = RunPagehost("--dump-resources /nonexistent/libnothing.so");
    // A library that cannot be dumped gives 1; a window that cannot be opened gives 2 in the tests
    // below.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(CountLines(missing.err, "/nonexistent/libnothing.so"), 1) << missing.err;
}

TEST(Pagehost, HelpNamesEveryOption)
{
    // Asked-for help is a success: it goes to standard output with status 0.
    const RunResult run = RunPagehost("--help");
    EXPECT_EQ(run.status, 0);
    for (const char* option : {"--headless", "--data-dir", "--plugins", "--dump-resources", "--verbose", "--script-timeout"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

TEST(Pagehost, WithoutADisplaySaysSoInOneLineAndNamesHeadless)
{
    TempDir data;
    // QT_QPA_PLATFORM is cleared as well, since a value such as offscreen, which the next test
    // uses, lets Qt run without a display.
    const RunResult run = RunCommand("env", "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                                std::string(PAGEHOST_PATH) + " --data-dir " + data.Root().string());
    EXPECT_EQ(run.status, 2);
    // Compares the whole of standard error, so one further line, from Qt for instance, fails the
    // test.
    EXPECT_EQ(run.err, "pagehost: cannot open a window: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is "
                       "set); run without a window with --headless (./run.sh --headless --script FILE)\n");
    EXPECT_TRUE(data.Entries().empty()) << "nothing started";
}

TEST(Pagehost, WithoutAWorkingDesktopLibrarySaysSoInOneLineAndStillRunsHeadless)
{
    // A copy of the program in a tree of its own, which looks for its desktop library beside it.
    TempDir tree, data, headlessData, noPlugins, scripts;
    std::filesystem::create_directories(tree.Path("bin"));
    std::filesystem::create_directories(tree.Path("lib/pagehost"));
    const std::string program = tree.Path("bin/pagehost");
    // A real copy, not a link like those used for the libraries: a link could lead the program
    // back to the build's tree and the desktop library there.
    std::filesystem::copy_file(PAGEHOST_PATH, program);
    const std::string library = tree.Path("lib/pagehost/libpagehost-desktop.so");
    const std::string script = scripts.Path("hello.js");
    std::ofstream(script) << "$.writeln('hello');\n";

    // Each case gets one step further than the one before: no file, a file that does not load, a
    // library without the entry, and one with the entry but of another build. `why` may be only
    // the beginning of the reason; what follows it is not compared.
    const struct {
        const char* name;
        std::function<void()> make;
        std::string why;
    } cases[] = {
        {"missing", [] {}, "is missing"},
        {"not a library", [&] { std::ofstream(library) << "not a library"; }, "cannot be loaded: "},
        {"another library", [&] { std::filesystem::create_symlink(NO_RESOURCES_LIBRARY_PATH, library); },
         "has no entry PagehostDesktopEntry: "},
        {"another build", [&] { std::filesystem::create_symlink(OTHER_BUILD_DESKTOP_PATH, library); },
         "is of another build (another build; this program is " + std::string(DESKTOP_BUILD) + ")"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Does nothing in the first case, where no file exists. Later it is needed: create_symlink
        // fails on an existing name, and writing through a leftover link would overwrite the
        // library it points to. Removing a link leaves its target alone.
        std::filesystem::remove(library);
        each.make();
        // With the offscreen platform a missing display cannot be the reason, so the refusal has
        // to come from the library.
        const RunResult window =
            RunCommand("env", "QT_QPA_PLATFORM=offscreen " + program + " --data-dir " + data.Root().string());
        EXPECT_EQ(window.status, 2);
        EXPECT_EQ(window.out, "") << "nothing of the library ran";
        const std::string start = "pagehost: cannot open a window: the desktop library " + library + " " + each.why;
        const std::string end = "; run without a window with --headless (./run.sh --headless --script FILE)\n";
        EXPECT_EQ(window.err.substr(0, start.size()), start) << window.err;
        EXPECT_TRUE(window.err.size() > end.size() && window.err.ends_with(end)) << window.err;
        EXPECT_EQ(CountLines(window.err, "pagehost:"), 1) << window.err;
        // The first line break is the last character, so the message is a single line whatever
        // reason was put into it. Empty output would pass here, with npos on both sides; the
        // checks above rule that out.
        EXPECT_EQ(window.err.find('\n'), window.err.size() - 1) << window.err;
        EXPECT_TRUE(data.Entries().empty()) << "nothing started";

        // Run while the unusable library is still in place. It has a data folder of its own,
        // because `data` is shared by all cases and must stay empty.
        const RunResult headless = RunCommand(program, "--headless --plugins " + noPlugins.Root().string() +
                                                           " --data-dir " + headlessData.Root().string() +
                                                           " --script " + script);
        EXPECT_EQ(headless.status, 0) << headless.err;
        EXPECT_EQ(headless.out, "hello\n");
    }
}

} // namespace
