// The script provider, reached as scripts reach it (the host's `app` object)
// and directly with event data of the test's own, against the in-process player.

#include "support/FaultyPlayer.h"
#include "support/RecordingObserver.h"
#include "support/TestHost.h"

#include "plugin/VMXID.h"
#include "prefs/IVMXPrefs.h"

#include <pagehost/Panels.h>
#include <pagehost/ScriptEngine.h>
#include <sdk/IControlView.h>
#include <sdk/IScriptProvider.h>
#include <sdk/ISubject.h>
#include <sdk/LocaleSetting.h>
#include <sdk/ResourceLocator.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace {

using player::test::FaultyPlayer;
using testing::ElementsAre;
using testing::HasSubstr;

/** Event data of the test's own: the parameters it holds, and what the provider asked for and handed back. */
class RecordingEventData final : public IScriptEventData {
public:
    ErrorCode ExtractRequestData(ScriptID parameter, ScriptData& data) override
    {
        // Noted before the lookup, so a parameter that turns out to be absent is listed too. On
        // failure the caller's data stays untouched.
        requested.push_back(parameter);
        const auto it = parameters.find(parameter);
        if (it == parameters.end())
            return kFailure;
        data = it->second;
        return kSuccess;
    }
    void SetReturnData(const ScriptData& data) override { returned = data; }

    std::map<ScriptID, ScriptData> parameters;
    std::vector<ScriptID> requested;
    ScriptData returned;
};

// kNoTranslate keeps the text as given instead of treating it as a key for translation.
ScriptData String(const char* text)
{
    ScriptData data;
    data.SetPMString(PMString(text, PMString::kNoTranslate));
    return data;
}

class ScriptProviderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test.Start());
        engine = std::make_unique<pagehost::ScriptEngine>(*test.host, out);
        InterfacePtr<ISubject> subject(test.host->Workspace(), IID_ISUBJECT);
        ASSERT_TRUE(subject);
        // Refresh requests are broadcast on the workspace's subject under IID_IVMXPrefs, so an
        // observer attached there can count them without a panel.
        subject->AttachObserver(&counter, IID_IVMXPrefs, IID_IOBSERVER);
        // Drops whatever start-up left behind, so each test begins with empty alerts, player calls
        // and messages.
        Clear();
    }
    void TearDown() override
    {
        // The observer is a member declared after the host and so destroyed before it; without
        // detaching, the subject would keep a pointer to a dead observer.
        if (InterfacePtr<ISubject> subject(test.host->Workspace(), IID_ISUBJECT); subject)
            subject->DetachObserver(&counter, IID_IVMXPrefs, IID_IOBSERVER);
    }

    void Clear()
    {
        test.host->Headless().ClearAlerts();
        player.Plan().ClearCalls();
        counter.seen.clear();
    }

    /** What `expression` evaluates to as JSON ("undefined" for nothing), or "Error: MESSAGE". */
    std::string Eval(const std::string& expression)
    {
        out.str("");
        // Exceptions are caught inside the script and printed, so a test can compare their message
        // like a result. Strings come back as JSON with their quotes: the playlist Focus reads as
        // "Focus" in quotation marks.
        const std::string source = "try { var r = " + expression +
                                   "; $.writeln(r === undefined ? 'undefined' : JSON.stringify(r)); }"
                                   " catch (e) { $.writeln((e instanceof Error ? 'Error: ' : 'thrown: ') + e.message); }";
        // Reached by what the script's own catch cannot handle, such as an expression that does
        // not parse.
        if (const auto failure = engine->Run("test.js", source))
            return "failed: " + *failure;
        std::string text = out.str();
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    /** Calls the provider on the application as the host would, without the host's script layer. */
    ErrorCode Handle(ScriptID event, RecordingEventData& data)
    {
        // Makes a new provider for each call. Going past the script layer lets a test send events
        // and parameter sets which that layer would reject first.
        InterfacePtr<IScriptProvider> provider(static_cast<IScriptProvider*>(
            test.host->Objects().CreateBoss(kVMXScriptProviderBoss, IID_ISCRIPTPROVIDER)));
        InterfacePtr<IScript> application(test.host->Application(), IID_ISCRIPT);
        EXPECT_TRUE(provider && application);
        // The list holds a plain pointer, which stays valid because the application reference
        // lives until the call returns.
        return provider && application ? provider->HandleEvent(event, &data, ScriptList{application.get()}) : kFailure;
    }

    // Reads the stored record afresh on each call, and gives 0 if there is none.
    uint32 Operations()
    {
        InterfacePtr<IVMXPrefs> prefs(VMXQueryWorkspacePrefs());
        return prefs ? prefs->GetSessionOpCount() : 0;
    }
    long Refreshes() const { return counter.Count(kVMXRefreshPanelMessage, IID_IVMXPrefs); }
    std::vector<std::string> Alerts() const { return test.host->Headless().AlertTexts(); }
    const std::vector<std::string>& Calls() { return player.Plan().Calls(); }
    bool Called(const std::string& call)
    {
        return std::find(Calls().begin(), Calls().end(), call) != Calls().end();
    }

    // Declared first and so destroyed last: the engine, which refers to both the host and the
    // output stream, goes before either.
    TestHost test{TestHostOptions::WithoutSibling()};
    FaultyPlayer player;
    RecordingObserver counter;
    std::ostringstream out;
    std::unique_ptr<pagehost::ScriptEngine> engine;
};

TEST_F(ScriptProviderTest, EachEventActsOnThePlayerAndOnlyPlayerEventsAskThePanelToRedisplay)
{
    // Drives the model directly, so that the queries for the current playlist and track have an
    // answer. Model indexes start at 0, which makes Focus number 1.
    ASSERT_EQ(player.Model().PlayFirstTrack(1), player::Status::Ok); // Focus: Morning Light
    struct Case {
        const char* call;
        const char* result;
        bool refresh;
    };
    // The order matters, because the player's state carries over from row to row. The settings
    // come after the change to Late Night, so shuffle and repeat land on playlist 2, where the
    // checks after the loop look.
    const Case cases[] = {
        {"app.velmarMelodexPlaylists()", R"(["Library","Focus","Late Night","Empty"])", false},
        {"app.velmarMelodexCurrentPlaylist()", R"("Focus")", false},
        {"app.velmarMelodexCurrentTrack()", R"(["Morning Light","Dawn","Aria Vale"])", false},
        {"app.velmarMelodexTracks('Late Night')", R"(["Café Noir","𝄞 Overture"])", false},
        {"app.velmarMelodexPause()", "undefined", true},
        {"app.velmarMelodexPlay()", "undefined", true},
        {"app.velmarMelodexPlaypause()", "undefined", true},
        {"app.velmarMelodexNextTrack()", "undefined", true},
        {"app.velmarMelodexPreviousTrack()", "undefined", true},
        {"app.velmarMelodexPlayTrack('Focus', 'Café Noir')", "undefined", true},
        {"app.velmarMelodexChangeto('Late Night')", "undefined", false},
        {"app.velmarMelodexSetShuffle(true)", "undefined", false},
        {"app.velmarMelodexSetRepeatmode(2)", "undefined", false},
        {"app.velmarMelodexSetVolume(30)", "undefined", false},
        {"app.velmarMelodexSetMute(true)", "undefined", false},
    };
    uint32 operations = Operations();
    for (const Case& c : cases) {
        // Alerts and messages add up, so they are cleared for each row; the operation count is
        // not, and has to grow by exactly one each time.
        Clear();
        EXPECT_EQ(Eval(c.call), c.result) << c.call;
        EXPECT_EQ(Refreshes(), c.refresh ? 1 : 0) << c.call;
        EXPECT_EQ(Operations(), ++operations) << c.call;
        EXPECT_TRUE(Alerts().empty()) << c.call;
    }
    const player::PlayerModel& model = player.Model();
    EXPECT_EQ(model.CurrentPlaylist(), std::optional<std::size_t>(2));
    EXPECT_TRUE(model.Shuffle(2));
    EXPECT_EQ(model.Repeat(2), player::RepeatMode::All);
    EXPECT_EQ(model.Volume(), 30);
    EXPECT_TRUE(model.Muted());
}

TEST_F(ScriptProviderTest, ChangetoWithoutItsPlaylistFailsQuietlyButIsCounted)
{
    const uint32 operations = Operations();
    EXPECT_EQ(Eval("app.velmarMelodexChangeto()"), "Error: velmar melodex changeto: the parameter 'playlist' is missing");
    EXPECT_EQ(Eval("app.velmarMelodexChangeto(7)"), "Error: velmar melodex changeto: the parameter 'playlist' must be a string");
    // Both failed calls count as operations, though neither got as far as the player.
    EXPECT_EQ(Operations(), operations + 2);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Alerts().empty());
    EXPECT_EQ(Refreshes(), 0);
}

TEST_F(ScriptProviderTest, PlayTrackReadsTheTrackNameFirstAndStopsWhenItIsMissing)
{
    RecordingEventData data;
    data.parameters.emplace(kVMXPlaylistParamID, String("Focus"));
    // The playlist is supplied but the track name is not. The event fails with 1 and, as the list
    // of requests shows, never asks for the playlist.
    EXPECT_EQ(Handle(kVMXPlayTrackScriptID, data), 1);
    EXPECT_THAT(data.requested, ElementsAre(kVMXTrackNameParamID));
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Refreshes(), 0);

    RecordingEventData both;
    both.parameters.emplace(kVMXPlaylistParamID, String("Focus"));
    both.parameters.emplace(kVMXTrackNameParamID, String("Blue Hour"));
    EXPECT_EQ(Handle(kVMXPlayTrackScriptID, both), kSuccess);
    EXPECT_THAT(both.requested, ElementsAre(kVMXTrackNameParamID, kVMXPlaylistParamID));
    // Blue Hour is the second track of Focus, index 1 in the model.
    EXPECT_EQ(player.Model().CurrentTrack(), std::optional<std::size_t>(1));
    EXPECT_EQ(Refreshes(), 1);
}

TEST_F(ScriptProviderTest, AnUnknownEventIsCountedAndDoesNothingElse)
{
    const uint32 operations = Operations();
    RecordingEventData data;
    // An event with an unknown id still raises the count, yet it returns 1, asks for no parameter
    // and hands nothing back.
    EXPECT_EQ(Handle(MakeScriptID("VmXX"), data), 1);
    EXPECT_EQ(Operations(), operations + 1);
    EXPECT_TRUE(data.requested.empty());
    EXPECT_TRUE(data.returned.IsEmpty());
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(ScriptProviderTest, BridgeFailuresShowTheirAlertAndTheEventStillSucceeds)
{
    // Nothing is current in a fresh player.
    EXPECT_EQ(Eval("app.velmarMelodexCurrentTrack()"), "[]");
    EXPECT_THAT(Alerts(), ElementsAre("ERROR Line: 1159"));
    Clear();
    EXPECT_EQ(Eval("app.velmarMelodexCurrentPlaylist()"), R"("")");
    EXPECT_THAT(Alerts(), ElementsAre("ERROR Line: 993"));
    Clear();
    // Makes creating the player object fail as if its class were not registered, so the playlists
    // cannot be read at all.
    player.Plan().Fail("factory", "CreateInstance", REGDB_E_CLASSNOTREG);
    EXPECT_EQ(Eval("app.velmarMelodexPlaylists()"), "[]");
    EXPECT_THAT(Alerts(), ElementsAre("ERROR Line: 1014"));
}

TEST_F(ScriptProviderTest, PlayTrackWithAnUnknownTrackPlaysNothingButAsksForARedisplay)
{
    EXPECT_EQ(Eval("app.velmarMelodexPlayTrack('Focus', 'No Such Song')"), "undefined");
    EXPECT_EQ(player.Model().CurrentTrack(), std::nullopt);
    // Looks through the recorded calls for a play request, since the model alone cannot tell a
    // request that failed from one never made.
    for (const std::string& call : Calls())
        EXPECT_THAT(call, testing::Not(HasSubstr(".Play(")));
    EXPECT_TRUE(Alerts().empty());
    // The redisplay is asked for even though nothing was played: the event ran to its end with
    // both parameters present.
    EXPECT_EQ(Refreshes(), 1);
}

TEST_F(ScriptProviderTest, SettingsReachThePlayerUnchanged)
{
    // Makes Focus the current playlist, which gives the repeat setting something to act on.
    ASSERT_EQ(player.Model().PlayFirstTrack(1), player::Status::Ok);
    EXPECT_EQ(Eval("app.velmarMelodexSetVolume(150)"), "undefined");
    EXPECT_EQ(Eval("app.velmarMelodexSetRepeatmode(-1)"), "undefined");
    // Passes the argument by name, with the lowest 16-bit signed value.
    EXPECT_EQ(Eval("app.velmarMelodexSetVolume({toValue: -32768})"), "undefined");
    // Checks the recorded calls and not the model, because the point is that 150 and -1 arrive as
    // given, with no clamping on the way. The log numbers playlists from 1, so Focus, index 1 in
    // the model, appears as playlist[2].
    EXPECT_TRUE(Called("app.put_SoundVolume(150)"));
    EXPECT_TRUE(Called("playlist[2].put_SongRepeat(-1)"));
    EXPECT_TRUE(Called("app.put_SoundVolume(-32768)"));
}

TEST_F(ScriptProviderTest, SetShuffleShowsOnThePanelOnlyAfterTheNextRefresh)
{
    ASSERT_EQ(player.Model().PlayFirstTrack(1), player::Status::Ok);
    pagehost::HostPanel* panel = test.host->Panels().Show(
        ResourceLocator(WLocaleSetting::GetLocale(), kVMXPluginID, RsrcType{501}, RsrcID{700}, kTrue));
    ASSERT_NE(panel, nullptr);
    // The panel has to be switched on first, so that its buttons follow the player.
    ASSERT_TRUE(panel->Press(kVMXOnOffButtonWidgetID));
    auto shuffleIcon = [&] {
        // Looks the widget up again on each call, so the answer is the icon shown now; a widget
        // that is not found gives an empty id.
        InterfacePtr<IControlView> view(panel->QueryWidget(kVMXShuffleButtonWidgetID));
        return view ? view->GetRsrcID() : RsrcID{};
    };
    ASSERT_EQ(shuffleIcon(), kVMXShuffleOffIconID);

    EXPECT_EQ(Eval("app.velmarMelodexSetShuffle(true)"), "undefined");
    EXPECT_TRUE(player.Model().Shuffle(1));
    // The player already shuffles while the icon still says off, because setting shuffle sends no
    // refresh message.
    EXPECT_EQ(shuffleIcon(), kVMXShuffleOffIconID);
    // Play does send one, and the panel then picks up the shuffle state along with the rest.
    EXPECT_EQ(Eval("app.velmarMelodexPlay()"), "undefined");
    EXPECT_EQ(shuffleIcon(), kVMXShuffleOnIconID);
}

} // namespace
