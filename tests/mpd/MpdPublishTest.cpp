// jukebox on its MPD backend, on a private session bus: what another MPD
// client (mpc) changes reaches the bus's listeners, and playerctl drives MPD.

#include "mpd/MpdSession.h"
#include "support/BackgroundProcess.h"
#include "support/PrivateBus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using mpdtest::CurrentTitle;
using mpdtest::MpdSession;
using namespace std::chrono_literals;

std::string Playerctl(const std::string& arguments)
{
    const CommandResult run = RunCommand("playerctl", "-p jukebox " + arguments);
    EXPECT_EQ(run.status, 0) << "playerctl " << arguments << ": " << run.err;
    return run.out.substr(0, run.out.find('\n'));
}

TEST(MpdOnTheBus, WhatMpcChangesIsSignalledAndPlayerctlDrivesMpd)
{
    MpdSession session;
    PrivateBus bus;
    ASSERT_EQ(session.Mpd().Mpc("add /").status, 0);
    ASSERT_EQ(ScriptedSession::PlayerStatus().status, 0);
    ASSERT_TRUE(comtest::Eventually([] { return PrivateBus::Owned("org.mpris.MediaPlayer2.jukebox"); }));

    BackgroundProcess status("/usr/bin/playerctl", {"-p", "jukebox", "--follow", "status"});
    BackgroundProcess title("/usr/bin/playerctl", {"-p", "jukebox", "--follow", "metadata", "title"});
    ASSERT_EQ(status.ReadLine(5s), "Stopped") << status.Errors();

    // Nobody tells jukebox of these: it finds them when it reads MPD again, within a second or so.
    ASSERT_EQ(session.Mpd().Mpc("play").status, 0);
    EXPECT_EQ(status.ReadLine(5s), "Playing") << status.Errors();
    const std::string first = CurrentTitle(session.Mpd());
    EXPECT_EQ(title.ReadLine(5s), first) << title.Errors();
    ASSERT_EQ(session.Mpd().Mpc("next").status, 0);
    const std::string second = CurrentTitle(session.Mpd());
    ASSERT_NE(second, first);
    EXPECT_EQ(title.ReadLine(5s), second) << title.Errors();
    ASSERT_EQ(session.Mpd().Mpc("pause").status, 0);
    EXPECT_EQ(status.ReadLine(5s), "Paused") << status.Errors();

    // And the bus drives MPD.
    Playerctl("previous");
    EXPECT_EQ(CurrentTitle(session.Mpd()), first);
    // MPD may or may not play on after "previous"; play-pause turns it round from there, twice.
    const std::string was = mpdtest::Status(session.Mpd()).state;
    for (const std::string& state : {std::string(was == "playing" ? "paused" : "playing"), was}) {
        Playerctl("play-pause");
        EXPECT_EQ(mpdtest::Status(session.Mpd()).state, state);
        EXPECT_EQ(Playerctl("status"), state == "playing" ? "Playing" : "Paused");
    }
    Playerctl("volume 0.3");
    EXPECT_EQ(mpdtest::Status(session.Mpd()).volume, 30);
    EXPECT_EQ(Playerctl("metadata title"), first);
}

} // namespace
