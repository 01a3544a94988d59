// The programs in a tree of their own, laid out as an installed tree
// (bin/, lib/pagehost/plugins/, share/melodex/): each finds its plug-ins and
// its sample library in that tree however it is started, and jukebox
// registers that copy of itself.

#include "support/ComSandbox.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <com/ClassRegistry.h>
#include <com/PlayerAutomation.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using comtest::ComSandbox;
using comtest::ScopedEnv;
using nlohmann::json;

/** A library that only the copied tree holds. */
constexpr const char* kTreeLibrary = R"({
  "tracks": [{"id": "t1", "name": "Copied Song", "size": 1000, "duration": 60000}],
  "playlists": [{"name": "Copied Tree Mix", "tracks": ["t1"]}]
})";

/** Copies of pagehost and jukebox in a fresh tree, with one plug-in and the tree's own library. */
class CopiedTree {
public:
    // Lays out the tree that the programs expect around themselves. The programs are real copies,
    // so that their own location lies in this tree, while the plug-in is only a link.
    CopiedTree()
    {
        fs::create_directories(Bin());
        fs::create_directories(Plugins());
        fs::create_directories(Data());
        fs::copy_file(PAGEHOST_PATH, Program("pagehost"));
        fs::copy_file(JUKEBOX_PATH, Program("jukebox"));
        fs::create_symlink(VELMARCOMMON_LIBRARY_PATH, Plugins() / "libvelmarcommon.so");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a program reads it.
        std::ofstream(Data() / "sample-library.json") << kTreeLibrary;
    }

    // Resolved to a path without links, because the tests compare it as text with the paths that
    // the programs print. canonical() throws if the folder doesn't exist.
    fs::path Root() const { return fs::canonical(root_.Root()); }
    fs::path Bin() const { return Root() / "bin"; }
    fs::path Plugins() const { return Root() / "lib/pagehost/plugins"; }
    fs::path Data() const { return Root() / "share/melodex"; }
    std::string Program(const char* name) const { return (Bin() / name).string(); }

private:
    TempDir root_;
};

std::vector<std::string> LinesWith(const std::string& text, const std::string& part)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
    return lines;
}

TEST(ProgramLayout, PagehostLoadsThePluginsOfItsOwnTreeHoweverItIsStarted)
{
    CopiedTree tree;
    TempDir elsewhere, data;
    // A plug-in folder where a lookup from the working folder would find one.
    fs::create_directories(elsewhere.Root() / "lib/pagehost/plugins");
    fs::create_symlink(VELMARCOMMON_LIBRARY_PATH, elsewhere.Root() / "lib/pagehost/plugins/libvelmarcommon.so");
    fs::create_directories(elsewhere.Root() / "bin");
    // The link has the decoy folder beside it too, so looking for plug-ins from the link's folder
    // instead of the program's would find the wrong one.
    fs::create_symlink(tree.Program("pagehost"), elsewhere.Path("bin/linked-pagehost"));

    // The first three starts run from the decoy's bin folder. RunCommand's arguments follow the
    // whole command text, so they reach pagehost and not cd.
    const std::string into = "cd " + elsewhere.Path("bin") + " && ";
    const struct {
        const char* how;
        std::string command;
    } starts[] = {
        {"by its path", into + tree.Program("pagehost")},
        {"through a link in another folder", into + "./linked-pagehost"},
        {"found on PATH", into + "PATH=" + tree.Bin().string() + ":\"$PATH\" pagehost"},
        {"by a path relative to the working folder", "cd " + tree.Root().string() + " && bin/pagehost"},
    };
    // Ends with " (" so that the complete path is compared, not just its beginning.
    const std::string expected = "pagehost: loaded " + (tree.Plugins() / "libvelmarcommon.so").string() + " (";
    int started = 0;
    for (const auto& start : starts) {
        // Each start gets a data folder of its own, "1" to "4", so none of them sees what an
        // earlier one saved.
        const std::string dataDir = data.Path(std::to_string(++started));
        const CommandResult run = RunCommand(start.command, "--headless --verbose --data-dir " + dataDir);
        EXPECT_EQ(run.status, 0) << start.how << '\n' << run.err;
        const std::vector<std::string> loaded = LinesWith(run.err, "pagehost: loaded ");
        // Exactly one plug-in may load: the decoy must not come in addition to the tree's own.
        // Stopping here also keeps front() below from being called on an empty list.
        ASSERT_EQ(loaded.size(), 1u) << start.how << '\n' << run.err;
        EXPECT_EQ(loaded.front().rfind(expected, 0), 0u) << start.how << '\n' << run.err;
        const CommandResult help = RunCommand(start.command, "--help");
        // The default shown in the help has to be the tree's folder as well; the line break makes
        // sure that nothing follows the path.
        EXPECT_NE(help.out.find("--plugins TEXT=" + tree.Plugins().string() + "\n"), std::string::npos)
            << start.how << '\n' << help.out;
    }
}

TEST(ProgramLayout, JukeboxRegistersItsCopyWhichPlaysTheLibraryOfItsTree)
{
    // Each pass builds its own sandbox, settings folders and tree, so the second can't find the
    // first one's registration.
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "registered through a link" : "registered by its path");
        ComSandbox sandbox;
        const ScopedEnv state{"XDG_STATE_HOME", sandbox.Path("state")};
        const ScopedEnv config{"XDG_CONFIG_HOME", sandbox.Path("config")};
        CopiedTree tree;
        TempDir elsewhere;
        std::string program = tree.Program("jukebox");
        // Only the path used for the start changes. The checks below expect the copy in the tree
        // in both passes, so the link must be resolved before registering.
        if (throughLink) {
            fs::create_symlink(program, elsewhere.Path("jukebox"));
            program = elsewhere.Path("jukebox");
        }

        const CommandResult registered = RunCommand(program, "--register");
        ASSERT_EQ(registered.status, 0) << registered.err;
        EXPECT_EQ(registered.out.rfind("registered " + tree.Program("jukebox") + " as ", 0), 0u) << registered.out;
        std::string server;
        // Reads the entry back from the registry, since the printed line alone doesn't prove what
        // was stored.
        ASSERT_EQ(com::LookUpLocalServer(CLSID_PlayerApp, &server), S_OK);
        EXPECT_EQ(server, tree.Program("jukebox"));

        // The build's jukebox as a client: the server started is the registered copy.
        const CommandResult status = RunCommand(JUKEBOX_PATH, "status");
        ASSERT_EQ(status.status, 0) << status.err;
        const json player = json::parse(status.out);
        json names = json::array();
        for (const json& playlist : player.at("playlists"))
            names.push_back(playlist.at("name"));
        // Compares the names and their order. "Copied Tree Mix" stands only in the copied tree's
        // library, so it shows which copy answered; "Library" isn't in that file and comes from
        // the player itself.
        EXPECT_EQ(names, json::array({"Library", "Copied Tree Mix"})) << status.out;
    }
}

} // namespace
