// jukebox's player commands (play, volume 30, tracks Focus, ...) as a person
// or a script runs them: the real program, its output read through a pipe,
// its exit status, against a jukebox that activation starts in a sandbox of
// its own folders; what each did is read back with another command or with
// `jukebox status`.

#include "support/ComSandbox.h"
#include "support/PipedProcess.h"

#include <com/ClassRegistry.h>
#include <com/PlayerAutomation.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using comtest::ComSandbox;
using comtest::ScopedEnv;
using nlohmann::json;

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

/** `jukebox ARGUMENTS...`, its standard output through a pipe; with `environment` (NAME=VALUE) added. */
Ran Jukebox(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
{
    PipedProcess run(JUKEBOX_PATH, arguments, environment);
    const std::optional<int> status = run.Wait(std::chrono::seconds(30));
    return {status.value_or(-1), run.Output(), run.Errors()};
}

std::string Words(const std::vector<std::string>& arguments)
{
    std::string words = "jukebox";
    for (const std::string& a : arguments)
        words += " " + a;
    return words;
}

std::size_t LineCount(const std::string& text) { return std::size_t(std::count(text.begin(), text.end(), '\n')); }

class JukeboxCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(com::RegisterLocalServer(CLSID_PlayerApp, JUKEBOX_PATH), S_OK); }

    json Status()
    {
        const Ran run = Jukebox({"status"});
        EXPECT_EQ(run.status, 0) << run.err;
        return json::parse(run.out);
    }

    /** The status entry of playlist `name`. */
    json PlaylistStatus(const std::string& name)
    {
        const json status = Status();
        for (const json& playlist : status["playlists"])
            if (playlist["name"] == name)
                return playlist;
        ADD_FAILURE() << "no playlist " << name << " in the status";
        return json();
    }

    /** Makes the jukebox started next serve `library` (library-format.md). */
    void UseLibrary(const json& library)
    {
        std::filesystem::create_directories(sandbox.Path("config/jukebox"));
        std::ofstream(sandbox.Path("library.json")) << library.dump();
        std::ofstream(sandbox.Path("config/jukebox/settings.json"))
            << json{{"backend", "builtin"}, {"library", sandbox.Path("library.json")}}.dump();
    }

    pid_t ServerPid() const { return sandbox.LockedPid(CLSID_PlayerApp); }

    ComSandbox sandbox;
    ScopedEnv stateHome{"XDG_STATE_HOME", sandbox.Path("state")};
    ScopedEnv configHome{"XDG_CONFIG_HOME", sandbox.Path("config")};
    ScopedEnv deadline{"COMRT_CALL_TIMEOUT_MS", std::string("1500")};
};

TEST_F(JukeboxCommandsTest, EachVerbDoesWhatThePanelDoesAsAnotherClientSees)
{
    const std::string first = "Morning Fog over Kestrel Bay\tWren Halloway\tTidewater\n";
    const std::string second = "Slow Current\tWren Halloway\tTidewater\n";
    const struct Step {
        std::vector<std::string> arguments;
        std::string out; // exactly what it prints
        std::function<void()> check;
    } steps[] = {
        {{"current"}, "nothing is playing\n", [this] { EXPECT_TRUE(Status()["currentTrack"].is_null()); }},
        {{"play", "Focus"}, "",
         [this] {
             const json status = Status();
             EXPECT_EQ(status["state"], "playing");
             EXPECT_EQ(status["currentPlaylist"], "Focus");
         }},
        {{"current"}, first, [this] { EXPECT_EQ(Status()["currentTrack"]["name"], "Morning Fog over Kestrel Bay"); }},
        {{"next"}, "", [&] { EXPECT_EQ(Jukebox({"current"}).out, second); }},
        {{"previous"}, "", [&] { EXPECT_EQ(Jukebox({"current"}).out, first); }},
        {{"pause"}, "", [this] { EXPECT_EQ(Status()["state"], "paused"); }},
        {{"toggle"}, "", [this] { EXPECT_EQ(Status()["state"], "playing"); }},
        {{"toggle"}, "", [this] { EXPECT_EQ(Status()["state"], "paused"); }},
        {{"play"}, "",
         [&] {
             EXPECT_EQ(Status()["state"], "playing");
             EXPECT_EQ(Jukebox({"current"}).out, first) << "resumed, not started again";
         }},
        {{"volume", "30"}, "", [this] { EXPECT_EQ(Status()["volume"], 30); }},
        {{"volume"}, "30\n", nullptr},
        {{"volume", "0"}, "", [] { EXPECT_EQ(Jukebox({"volume"}).out, "0\n"); }},
        {{"volume", "100"}, "", [this] { EXPECT_EQ(Status()["volume"], 100); }},
        {{"shuffle"}, "off\n", nullptr},
        {{"shuffle", "on"}, "", [this] { EXPECT_EQ(PlaylistStatus("Focus")["shuffle"], true); }},
        {{"shuffle"}, "on\n", nullptr},
        {{"shuffle", "off"}, "", [this] { EXPECT_EQ(PlaylistStatus("Focus")["shuffle"], false); }},
        {{"repeat"}, "all\n", nullptr},
        {{"repeat", "one"}, "", [this] { EXPECT_EQ(PlaylistStatus("Focus")["repeatMode"], int(kRepeatOne)); }},
        {{"repeat"}, "one\n", nullptr},
        {{"repeat", "off"}, "", [this] { EXPECT_EQ(PlaylistStatus("Focus")["repeatMode"], int(kRepeatOff)); }},
        {{"repeat", "all"}, "", [this] { EXPECT_EQ(PlaylistStatus("Focus")["repeatMode"], int(kRepeatAll)); }},
        // Another playlist: shuffle and repeat are the current playlist's.
        {{"play", "Road Trip"}, "",
         [this] {
             EXPECT_EQ(Status()["currentPlaylist"], "Road Trip");
             EXPECT_EQ(PlaylistStatus("Focus")["repeatMode"], int(kRepeatAll));
         }},
        {{"repeat"}, "off\n", nullptr},
        {{"shuffle", "on"}, "",
         [this] {
             EXPECT_EQ(PlaylistStatus("Road Trip")["shuffle"], true);
             EXPECT_EQ(PlaylistStatus("Focus")["shuffle"], false);
         }},
        {{"playlists"}, "Library\nFocus\nLate Night Jazz\nRoad Trip\nNordic & Far East\nOdds & Ends\n",
         [this] { EXPECT_EQ(Status()["playlists"].size(), 6u); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(Words(step.arguments));
        const Ran run = Jukebox(step.arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, step.out);
        if (step.check)
            step.check();
    }
    EXPECT_EQ(comtest::LiveChildren().size(), 1u) << "every command was a client of the one server";
}

TEST_F(JukeboxCommandsTest, TracksAndPlaylistsPrintOneLineEachAsThePanelListsThem)
{
    UseLibrary({
        {"tracks",
         {
             {{"id", "a"}, {"name", "Søndag på kajen"}, {"artist", "Mara Quint"}, {"album", "Harbour Lights"},
              {"size", 100}, {"duration", 1000}},
             {{"id", "b"}, {"name", "Gone Missing"}, {"artist", "Nobody"}, {"size", 0}, {"duration", 1000}},
             {{"id", "c"}, {"name", "Two\tColumns\nand a line"}, {"size", 100}, {"duration", 1000}},
             {{"id", "d"}, {"name", "夜の雨"}, {"album", "Kanazawa"}, {"size", 100}, {"duration", 1000}},
         }},
        {"playlists",
         {
             {{"name", "Mixed\nBag"}, {"tracks", {"d", "b", "c", "a", "d"}}},
             {{"name", "Empty"}, {"tracks", json::array()}},
             {{"name", "-dash"}, {"tracks", {"a"}}},
             {{"name", "\x1b[2J\u009b31mLoud"}, {"tracks", json::array()}},
         }},
    });
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        // A terminal's escapes are printed as spaces too: a name cannot drive the terminal.
        {{"playlists"}, "Library\nMixed Bag\nEmpty\n-dash\n [2J 31mLoud\n"},
        // The missing file left out; no column or line more than the track has.
        {{"tracks", "Mixed\nBag"},
         "夜の雨\t\tKanazawa\n"
         "Two Columns and a line\t\t\n"
         "Søndag på kajen\tMara Quint\tHarbour Lights\n"
         "夜の雨\t\tKanazawa\n"},
        {{"tracks", "Library"},
         "Søndag på kajen\tMara Quint\tHarbour Lights\n"
         "Two Columns and a line\t\t\n"
         "夜の雨\t\tKanazawa\n"},
        {{"tracks", "Empty"}, ""},
        {{"tracks", "--", "-dash"}, "Søndag på kajen\tMara Quint\tHarbour Lights\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Words(c.arguments));
        const Ran run = Jukebox(c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, c.out);
    }
    const Ran play = Jukebox({"play", "Mixed\nBag"});
    ASSERT_EQ(play.status, 0) << play.err;
    EXPECT_EQ(Jukebox({"current"}).out, "夜の雨\t\tKanazawa\n");

    // What the panel passes over: a size that cannot be read leaves the track out, an artist shows as none.
    comtest::KillChildren();
    const Ran faulty = Jukebox({"tracks", "Mixed\nBag"},
                               {"JUKEBOX_FAULTS=track[2][1].get_Size=0x80004005;track[2][4].get_Artist=0x80004005"});
    EXPECT_EQ(faulty.status, 0) << faulty.err;
    EXPECT_EQ(faulty.out, "Two Columns and a line\t\t\nSøndag på kajen\t\tHarbour Lights\n夜の雨\t\tKanazawa\n");
}

TEST_F(JukeboxCommandsTest, AWrongCommandLineIsRefusedWithOneLineBeforeThePlayerIsReached)
{
    const struct {
        std::vector<std::string> arguments;
        std::string words;
    } cases[] = {
        {{"volume", "101"}, "volume: \"101\" is not a volume from 0 to 100"},
        {{"volume", "-1"}, "-1"},
        {{"volume", "loud"}, "\"loud\" is not a volume"},
        {{"volume", "30%"}, "\"30%\" is not a volume"},
        {{"volume", ""}, "\"\" is not a volume"},
        {{"shuffle", "maybe"}, "shuffle: \"maybe\" is neither on nor off"},
        {{"shuffle", "ON"}, "neither on nor off"},
        {{"repeat", "twice"}, "repeat: \"twice\" is not off, one or all"},
        {{"tracks"}, "tracks: needs a playlist's name"},
        {{"tracks", "Road", "Trip"}, "quote a name with spaces"},
        {{"pause", "now"}, "pause: takes no argument"},
        {{"volume", "3", "4"}, "takes one argument"},
        {{"rewind"}, "unknown command \"rewind\""},
        {{"--loud"}, "--loud"},
        {{"play", "--shuffle"}, "--shuffle"},
        {{"--backend", "mpd", "play"}, "--backend is for serving"},
        {{"--register", "next"}, "--register is for serving"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Words(c.arguments));
        const Ran run = Jukebox(c.arguments);
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(LineCount(run.err), 1u) << run.err;
        EXPECT_EQ(run.err.rfind("jukebox: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
    }
    EXPECT_EQ(ServerPid(), 0) << "no server was started";
    EXPECT_TRUE(comtest::LiveChildren().empty());
}

TEST_F(JukeboxCommandsTest, FailuresHaveTheirOwnStatusAndOneLine)
{
    // The player answers with a failure, or does not answer within the deadline.
    const struct {
        const char* faults;
        std::vector<std::string> arguments;
        int status;
        std::string words;
    } cases[] = {
        {"", {"tracks", "Nope"}, 6, "no playlist is called \"Nope\""},
        {"", {"play", "Road Trip "}, 6, "no playlist is called \"Road Trip \""},
        {"", {"play", "Odd\nName"}, 6, "no playlist is called \"Odd Name\""},
        {"", {"shuffle", "on"}, 1, "no playlist is current"},
        {"", {"repeat"}, 1, "no playlist is current"},
        {"app.Play=0x80004005", {"play"}, 1, "the player failed Play (0x80004005)"},
        {"app.get_PlayerState=0x8000FFFF", {"toggle"}, 1, "get_PlayerState (0x8000FFFF)"},
        {"playlist[3].get_Name=0x80004005", {"playlists"}, 1, "playlist.get_Name (0x80004005)"},
        {"app.get_LibrarySource=noobject", {"tracks", "Focus"}, 1, "get_LibrarySource with no object"},
        {"app.put_SoundVolume=delay:5000", {"volume", "20"}, 5, "does not answer"},
        // Not one deadline for each track of the list.
        {"track[2][1].get_Artist=delay:5000", {"tracks", "Focus"}, 5, "track.get_Artist got no answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Words(c.arguments) + " with " + c.faults);
        const Ran run = Jukebox(c.arguments, {std::string("JUKEBOX_FAULTS=") + c.faults});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "") << "nothing printed of what could not be read whole";
        EXPECT_EQ(LineCount(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
        // Each case its own server: the next one's faults are its own.
        comtest::KillChildren();
    }
}

TEST_F(JukeboxCommandsTest, APlayerThatCannotBeReachedHasTheStatusOfJukeboxStatus)
{
    // A jukebox that cannot start: its library is not there.
    std::filesystem::create_directories(sandbox.Path("config/jukebox"));
    std::ofstream(sandbox.Path("config/jukebox/settings.json"))
        << json{{"library", sandbox.Path("nowhere.json")}}.dump();
    for (const char* verb : {"play", "current", "playlists"}) {
        SCOPED_TRACE(verb);
        const Ran run = Jukebox({verb});
        EXPECT_EQ(run.status, 4);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(LineCount(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find("could not start"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("nowhere.json"), std::string::npos) << "the server's reason: " << run.err;
    }

    ASSERT_EQ(com::UnregisterLocalServer(CLSID_PlayerApp), S_OK);
    const Ran run = Jukebox({"next"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(LineCount(run.err), 1u) << run.err;
    EXPECT_NE(run.err.find("jukebox --register"), std::string::npos) << run.err;
}

} // namespace
