// The pagehost executable as a person runs it.

#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

using RunResult = CommandResult;

RunResult RunPagehost(const std::string& arguments) { return RunCommand(PAGEHOST_PATH, arguments); }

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
    std::filesystem::create_symlink(NO_RESOURCES_LIBRARY_PATH, plugins.Path("libplain.so"));
    std::ofstream(plugins.Path("libgarbage.so")) << "not a library";

    const RunResult run = RunPagehost("--headless --verbose --plugins " + plugins.Root().string() + " --data-dir " +
                                data.Root().string());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(CountLines(run.err, "libplain.so"), 1) << run.err;
    EXPECT_EQ(CountLines(run.err, "libgarbage.so"), 1) << run.err;
    EXPECT_EQ(CountLines(run.err, "pagehost: loaded " + plugins.Path("libmelodex.so") + " (plug-in 0xA8230"), 1) << run.err;
    EXPECT_EQ(CountLines(run.err, "pagehost: loaded " + plugins.Path("libvelmarcommon.so")), 1) << run.err;
    EXPECT_EQ(CountLines(run.err, "start-up service of class 0xA8232"), 1) << run.err;
    EXPECT_EQ(CountLines(run.err, "unloaded"), 2) << run.err;
    EXPECT_EQ(CountLines(run.err, "still alive"), 0) << run.err;
}

TEST(Pagehost, GreetsOnTheFirstRunOnly)
{
    TempDir plugins, data;
    std::filesystem::create_symlink(MELODEX_LIBRARY_PATH, plugins.Path("libmelodex.so"));
    std::filesystem::create_symlink(VELMARCOMMON_LIBRARY_PATH, plugins.Path("libvelmarcommon.so"));
    const std::string arguments = "--headless --plugins " + plugins.Root().string() + " --data-dir " + data.Root().string();

    const RunResult first = RunPagehost(arguments);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string greeting =
        "alert: Welcome to Melodex\\n"
        "Melodex is a small tool to help you control iTunes.\\n"
        "\\n"
        "Please note that you can assign InDesign keyboard shortcuts to all buttons.\\n"
        "Go to the Edit menu and select Keyboard Shortcuts.\\n"
        "Under the \"Velmar Melodex\" product area you will find the added Melodex functionality.\\n"
        "\\n"
        "Melodex has also been made scriptable. So you can now automate iTunes via\\n"
        "AppleScripts and JavaScripts directly from InDesign.\\n"
        "\\n"
        "Please send any input about Melodex to support@velmar.example.\\n"
        "We would like to get all you idears for improvement of the product.\\n"
        "\\n"
        "Kind Regards\\n"
        "Velmar\\n\n";
    EXPECT_NE(first.err.find(greeting), std::string::npos) << first.err;

    const RunResult second = RunPagehost(arguments);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(CountLines(second.err, "alert:"), 0) << second.err;
}

TEST(Pagehost, DumpsTheResourcesOfALibraryAsJson)
{
    const RunResult run = RunPagehost(std::string("--dump-resources ") + MELODEX_LIBRARY_PATH);
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json dump = nlohmann::json::parse(run.out);
    int classes = 0;
    for (const auto& resource : dump.at("resources"))
        if (resource.at("kind") == "classTable")
            classes += int(resource.at("classes").size());
    EXPECT_EQ(classes, 6);

    const RunResult missing = RunPagehost("--dump-resources /nonexistent/libnothing.so");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(CountLines(missing.err, "/nonexistent/libnothing.so"), 1) << missing.err;
}

TEST(Pagehost, HelpNamesEveryOption)
{
    const RunResult run = RunPagehost("--help");
    EXPECT_EQ(run.status, 0);
    for (const char* option : {"--headless", "--data-dir", "--plugins", "--dump-resources", "--verbose"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

TEST(Pagehost, WithoutADisplaySaysSoInOneLineAndNamesHeadless)
{
    TempDir data;
    const RunResult run = RunCommand("env", "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                                std::string(PAGEHOST_PATH) + " --data-dir " + data.Root().string());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "pagehost: cannot open a window: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is "
                       "set); run without a window with --headless (./run.sh --headless --script FILE)\n");
    EXPECT_TRUE(data.Entries().empty()) << "nothing started";
}

} // namespace
