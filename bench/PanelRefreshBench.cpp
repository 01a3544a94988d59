// The panel redisplaying the shared player state: VMXPnlObserver::
// RefreshFromPlayerState on the panel opened in the host's widget model, with
// gPlayerState filled directly (no player behind it) and the same playlist
// selected before and after, so that no track list is fetched.

#include "BenchContext.h"
#include "MessageCounter.h"

#include "panel/VMXPnlObserver.h"
#include "plugin/VMXID.h"
#include "utils/VMXPlayerState.h"

#include <pagehost/Panels.h>
#include <sdk/IControlView.h>
#include <sdk/IDropDownListController.h>
#include <sdk/IObserver.h>
#include <sdk/IStringListControlData.h>
#include <sdk/InterfacePtr.h>
#include <sdk/LocaleSetting.h>
#include <sdk/ResourceLocator.h>
#include <sdk/WidgetMessages.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

namespace linkbench {

namespace {

/** Points gPlayerState at a record of the benchmark's for a scope, then back at the bridge's own. */
class PlayerStateOverride {
public:
    explicit PlayerStateOverride(VMXPlayerState* record) : earlier_(gPlayerState) { gPlayerState = record; }
    PlayerStateOverride(const PlayerStateOverride&) = delete;
    PlayerStateOverride& operator=(const PlayerStateOverride&) = delete;
    ~PlayerStateOverride() { gPlayerState = earlier_; }

private:
    VMXPlayerState* earlier_;
};

/** The state of a player with `playlists` playlists, playing a track of none of them in particular. */
VMXPlayerState FilledState(std::int64_t playlists)
{
    VMXPlayerState filled;
    filled.shuffle = 1;
    filled.repeatMode = 2;
    filled.trackName = P("Slow Current");
    filled.album = P("Tidal");
    filled.artist = P("The Quiet Hours");
    filled.playlistName = kNullString;
    for (std::int64_t i = 1; i <= playlists; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Playlist %05lld", static_cast<long long>(i));
        filled.playlistNames.push_back(P(name));
    }
    return filled;
}

void PanelRefresh(benchmark::State& state)
{
    const std::int64_t playlists = state.range(0);
    try {
        TestHost& test = Sandbox().Host();
        pagehost::HostPanel* panel = test.host->Panels().Show(
            ResourceLocator(WLocaleSetting::GetLocale(), kVMXPluginID, RsrcType{501}, RsrcID{700}, kTrue));
        if (!panel)
            return state.SkipWithError(("the panel did not open: " + test.diagnostics.str()).c_str());
        InterfacePtr<IObserver> observer(panel->Boss(), IID_IOBSERVER);
        InterfacePtr<IControlView> list(panel->QueryWidget(kVMXPlaylistDropDownWidgetID));
        InterfacePtr<IDropDownListController> selection(list.get(), IID_IDROPDOWNLISTCONTROLLER);
        InterfacePtr<IStringListControlData> entries(list.get(), IID_ISTRINGLISTCONTROLDATA);
        if (!observer || !selection || !entries)
            return state.SkipWithError("the panel lacks its observer or its playlist list");
        // The panel's observer is the plug-in's, linked into this program.
        auto* panelObserver = static_cast<VMXPnlObserver*>(observer.get());

        VMXPlayerState filled = FilledState(playlists);
        const PlayerStateOverride shared(&filled);
        const std::uint64_t before = MessagesSent();
        // The first fill selects nothing (no current playlist); then a person's
        // choice, made without notifying, is the current playlist from now on.
        panelObserver->RefreshFromPlayerState(gPlayerState);
        const int32 chosen = int32(playlists / 2);
        selection->Select(chosen, kFalse, kFalse);
        filled.playlistName = filled.playlistNames[chosen];

        for (auto _ : state)
            panelObserver->RefreshFromPlayerState(gPlayerState);

        const std::uint64_t sent = MessagesSent() - before;
        state.counters["messages"] = double(sent);
        const bool filledIn = entries->Length() == int32(playlists) && selection->GetSelected() == chosen;
        test.host->Panels().Hide(kVMXPanelWidgetID);
        if (std::string error = AlertError(); !error.empty())
            return state.SkipWithError(error.c_str());
        if (sent != 0)
            return state.SkipWithError("the refresh called the player");
        if (!filledIn)
            return state.SkipWithError("the panel does not show every playlist with the current one selected");
        state.SetItemsProcessed(state.iterations() * playlists);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

} // namespace

void RegisterPanelRefreshBenchmarks()
{
    // 1,000 playlists is the case of interest; 100 and 10,000 show how it scales.
    benchmark::RegisterBenchmark("panel/RefreshFromPlayerState", PanelRefresh)
        ->ArgName("playlists")
        ->Arg(100)
        ->Arg(1'000)
        ->Arg(10'000)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond)
        // In-process and CPU-bound, so other load on the machine shows: the median of three.
        ->MinTime(0.2)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
}

} // namespace linkbench
