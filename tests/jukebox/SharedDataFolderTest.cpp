// Two hosts on one data folder at once, as a person runs a headless script
// beside a host that is open: neither undoes what the other changed, and
// the files stay whole.

#include "support/BackgroundProcess.h"
#include "support/ScriptedSession.h"

#include <pagehost/SavedDataFormat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

/**
 * The host that was started first: it opens the panel and binds a key, then
 * works on (each call to the player counts an operation, which saves the
 * session's data) until the player's current playlist becomes "Focus". At
 * its exit it notes its open panel in the settings.
 */
constexpr const char* kFirstHost = R"js(
app.velmarMelodexChangeto("Library");
host.menu("Window:Velmar:Velmar Melodex");
host.shortcuts.bind("Velmar Melodex", "Previous Song", "Ctrl+Alt+1");
$.writeln("ready");
while (app.velmarMelodexCurrentPlaylist() !== "Focus") {
    for (var until = Date.now() + 5; Date.now() < until;) {}
}
$.writeln("done");
)js";

/** The second host, run whole while the first works: a key and the tally plug-in's number. */
constexpr const char* kSecondHost = R"js(
host.shortcuts.bind("Velmar Melodex", "Next Song", "Ctrl+Alt+2");
$.writeln(app.tallyRaise());
)js";

std::string WriteScript(const TempDir& folder, const std::string& name, const std::string& source)
{
    std::ofstream(folder.Path(name)) << source;
    return folder.Path(name);
}

TEST(SharedDataFolder, NeitherHostUndoesWhatTheOtherChanged)
{
    ScriptedSession session;
    session.AddPlugin(TALLY_PLUGIN_PATH);
    TempDir scripts;

    BackgroundProcess first(PAGEHOST_PATH, session.HostArgumentList(WriteScript(scripts, "first.js", kFirstHost)));
    ASSERT_TRUE(first.Started());
    ASSERT_EQ(first.ReadLine(30s), "ready") << first.Errors();

    BackgroundProcess second(PAGEHOST_PATH, session.HostArgumentList(WriteScript(scripts, "second.js", kSecondHost)));
    ASSERT_EQ(second.Wait(60s), 0) << second.Errors();
    EXPECT_EQ(second.Output(), "1\n");

    // Only now may the first host go on and end: it saves after the second.
    const CommandResult signal = session.Run("app.velmarMelodexChangeto('Focus');");
    ASSERT_EQ(signal.status, 0) << signal.err;
    ASSERT_EQ(first.Wait(60s), 0) << first.Errors();
    EXPECT_EQ(first.Output(), "ready\ndone\n");
    for (const std::string& err : {first.Errors(), second.Errors(), signal.err})
        EXPECT_THAT(err, Not(HasSubstr("pagehost: "))) << "no host reported a problem";

    // Everything each host changed is there for the next.
    const CommandResult next = session.Run(R"js(
var keys = host.shortcuts.bindings().map(function (b) { return b.keys + " " + b.action; });
$.writeln(keys.join(", "));
$.writeln(app.tallyCount());
$.writeln(host.menuItems("Window:Velmar")[0].checked);
)js");
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out, "Ctrl+Alt+1 Previous Song, Ctrl+Alt+2 Next Song\n1\ntrue\n")
        << "the second host's key and number, and the first host's key and open panel";

    // Whole files, and nothing left beside them.
    std::ifstream saved(session.Data().Path("session.pmdata"), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(saved), {}};
    EXPECT_EQ(pagehost::DecodeSavedData(bytes).fault, pagehost::SavedDataFault::kNone);
    EXPECT_FALSE(nlohmann::json::parse(std::ifstream(session.Data().Path("settings.json")), nullptr, false)
                     .is_discarded());
    for (const std::string& name : session.Data().Entries())
        EXPECT_THAT(name, testing::AnyOf("session.pmdata", "settings.json", "session.js", "velmar.log"));
}

} // namespace
