// What jukebox keeps across restarts, brought up to date from the model's
// change marks: every change of the kept state is seen, with exactly the
// document a whole capture gives, and nothing is seen while nothing changed;
// and a write that failed is tried again.

#include "KeptState.h"
#include "StateSaver.h"
#include "StateStore.h"

#include "support/FaultyPlayer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <random>
#include <thread>

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Checks the two steps by which jukebox keeps its state: KeptState notices changes in the model
// and hands out the document to keep, and StateSaver writes such a document to disk. The first is
// compared with a whole capture after each of thousands of random operations. The second is tested
// for retries after failed writes and for the spacing between writes. A file's inode number serves
// as the sign of a write, with 0 standing for a file that cannot be found.
ino_t Inode(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}
using player::PlayerModel;
using player::RepeatMode;
using player::test::LibraryBuilder;

/** Short tracks, so that the clock crosses them often; playlists that shuffle and repeat. */
player::Library ShortTracks()
{
    return LibraryBuilder()
        .AddTrack(u"A", 1000)
        .AddTrack(u"B", 1500)
        .AddTrack(u"Lost", 1000, 0)
        .AddTrack(u"C", 0)
        .AddTrack(u"D", 2500)
        .AddPlaylist(u"Plain", {u"A", u"B", u"C"})
        .AddPlaylist(u"Gaps", {u"Lost", u"A", u"Lost", u"D"}, false, RepeatMode::All)
        .AddPlaylist(u"Shuffled", {u"D", u"C", u"B", u"A"}, true, RepeatMode::One)
        .AddPlaylist(u"Empty", {})
        .Build();
}

// A model operation with a name for failure messages. It draws its arguments from the generator
// passed in, so a seed determines the whole run.
struct Operation {
    const char* name;
    std::function<void(PlayerModel&, std::mt19937&)> run;
};

/** Every operation of the model, with arguments out of range too. */
const std::vector<Operation>& Operations()
{
    // Indexes run from 0 to 5, beyond the four playlists built above even with a library list
    // added; volumes run from -10 to 119 and repeat modes from 0 to 3. The short advance stays
    // under 700 ms, less than the shortest timed track, while the long one, up to 19,999 ms, can
    // cross several tracks at once.
    static const std::vector<Operation> operations = {
        {"Play", [](PlayerModel& m, std::mt19937&) { m.Play(); }},
        {"Pause", [](PlayerModel& m, std::mt19937&) { m.Pause(); }},
        {"Stop", [](PlayerModel& m, std::mt19937&) { m.Stop(); }},
        {"NextTrack", [](PlayerModel& m, std::mt19937&) { m.NextTrack(); }},
        {"PreviousTrack", [](PlayerModel& m, std::mt19937&) { m.PreviousTrack(); }},
        {"PlayFirstTrack", [](PlayerModel& m, std::mt19937& r) { m.PlayFirstTrack(r() % 6); }},
        {"PlayTrack", [](PlayerModel& m, std::mt19937& r) { m.PlayTrack(r() % 6, r() % 6); }},
        {"SetShuffle", [](PlayerModel& m, std::mt19937& r) { m.SetShuffle(r() % 6, r() % 2 == 0); }},
        {"SetRepeat", [](PlayerModel& m, std::mt19937& r) { m.SetRepeat(r() % 6, std::int32_t(r() % 4)); }},
        {"SetVolume", [](PlayerModel& m, std::mt19937& r) { m.SetVolume(std::int32_t(r() % 130) - 10); }},
        {"SetMute", [](PlayerModel& m, std::mt19937& r) { m.SetMute(r() % 2 == 0); }},
        {"Advance a little", [](PlayerModel& m, std::mt19937& r) { m.Advance(std::int64_t(r() % 700)); }},
        {"Advance a lot", [](PlayerModel& m, std::mt19937& r) { m.Advance(std::int64_t(r() % 20'000)); }},
    };
    return operations;
}

// CaptureState is the reference here: comparing captures before and after an operation tells
// whether KeptState should report a change, and with what content.
TEST(KeptState, SeesEveryChangeOfTheKeptStateAsAWholeCaptureAndNothingElse)
{
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        auto model = std::make_shared<PlayerModel>(ShortTracks(), seed);
        model->SetVolume(60); // marks taken over by the start: what is there is what was read back
        jukebox::KeptState kept(model);
        // Creating the object takes the present state as already kept, so nothing is pending at
        // first.
        EXPECT_EQ(kept.TakeChanged(), nullptr);
        std::mt19937 random(seed);
        json before = jukebox::CaptureState(*model);
        for (int step = 0; step < 4000; ++step) {
            const Operation& operation = Operations()[random() % Operations().size()];
            operation.run(*model, random);
            const json now = jukebox::CaptureState(*model);
            // Called after every operation, even one without effect, so that an answer covers just
            // the latest step and can be compared with that step's capture.
            const json* changed = kept.TakeChanged();
            if (now == before) {
                EXPECT_EQ(changed, nullptr) << "step " << step << ": " << operation.name << " changed nothing kept";
            } else {
                // ASSERT, as the pointer is dereferenced next.
                ASSERT_NE(changed, nullptr) << "step " << step << ": " << operation.name << " went unseen";
                EXPECT_EQ(*changed, now) << "step " << step << ": " << operation.name;
            }
            before = now;
        }
    }
}

TEST(KeptState, PlaybackWithinATrackChangesNothingKept)
{
    auto model = std::make_shared<PlayerModel>(ShortTracks());
    jukebox::KeptState kept(model);
    ASSERT_EQ(model->PlayFirstTrack(1), player::Status::Ok);
    // Takes the change made by starting playback, so the ticks below begin with nothing pending.
    ASSERT_NE(kept.TakeChanged(), nullptr);
    // Nine ticks of 100 ms reach 900 ms of track A's 1000; the tenth, after the loop, crosses into
    // the next track.
    for (int tick = 0; tick < 9; ++tick) {
        model->Advance(100);
        EXPECT_EQ(kept.TakeChanged(), nullptr) << "at " << model->PositionMs() << " ms";
    }
    model->Advance(100); // track A ends: B is current
    const json* changed = kept.TakeChanged();
    ASSERT_NE(changed, nullptr);
    // Entries count from 0, so 1 is the second track.
    EXPECT_EQ((*changed)["current"]["entry"], 1);
}

TEST(StateSaver, WritesOnlyWhatChangedAndTriesAFailedWriteAgain)
{
    TempDir dir;
    const std::string file = dir.Path("state/state.json");
    // Where the folder should be, a file: nothing can be written there, whoever runs the test.
    std::ofstream(dir.Path("state")) << "in the way";
    std::vector<std::string> reports;
    // A spacing of 0 ms lets each Flush try to write at once, so a false result here comes from a
    // failed write and not from waiting.
    jukebox::StateSaver saver(file, [&](const std::string& line) { reports.push_back(line); }, 0ms);
    EXPECT_TRUE(saver.Flush()) << "nothing to write";

    json state = {{"version", 1}, {"volume", 40}};
    saver.Changed(state);
    EXPECT_FALSE(saver.Flush());
    // The second attempt shows that a failure does not discard the state. Each failed attempt
    // reports one line, hence two reports.
    EXPECT_FALSE(saver.Flush());
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_TRUE(saver.Pending());

    std::filesystem::remove(dir.Path("state"));
    // With the obstacle gone, the same state is written without a new call to Changed, and the
    // saver creates the missing folder itself.
    EXPECT_TRUE(saver.Flush());
    EXPECT_FALSE(saver.Pending());
    EXPECT_EQ(jukebox::LoadStateFile(file), state);

    const ino_t written = Inode(file);
    EXPECT_TRUE(saver.Flush());
    EXPECT_EQ(Inode(file), written) << "written again without a change";
    // Still the two reports from the failures: successful writes report nothing.
    EXPECT_EQ(reports.size(), 2u);
}

TEST(StateSaver, ChangesInQuickSuccessionAreWrittenOnceASpacing)
{
    TempDir dir;
    const std::string file = dir.Path("state.json");
    // The reporting function may be null. The spacing of one second is what the rest of the test
    // measures against.
    jukebox::StateSaver saver(file, nullptr, 1s);
    json state = {{"volume", 1}};
    saver.Changed(state);
    EXPECT_TRUE(saver.Flush()) << "the first change after a quiet spell is written at once";
    const ino_t first = Inode(file);
    for (int volume = 2; volume <= 50; ++volume) {
        state["volume"] = volume;
        saver.Changed(state);
        // False here means that the change is held back, not lost. The 49 changes replace one
        // another, so only volume 50 remains to be written.
        EXPECT_FALSE(saver.Flush());
    }
    EXPECT_EQ(Inode(file), first) << "written within the spacing";
    // A full second from here is enough, as the spacing began earlier, at the first write.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(saver.Flush());
    EXPECT_EQ(jukebox::LoadStateFile(file)["volume"], 50) << "the state as it is at the write";

    state["volume"] = 51;
    saver.Changed(state);
    // The write just made starts a new spacing, so this change has to wait as well.
    EXPECT_FALSE(saver.Flush());
    // FlushNow writes despite the spacing; otherwise a change made shortly before the server's
    // exit would be lost.
    EXPECT_TRUE(saver.FlushNow()) << "as the server leaves";
    EXPECT_EQ(jukebox::LoadStateFile(file)["volume"], 51);
}

} // namespace
