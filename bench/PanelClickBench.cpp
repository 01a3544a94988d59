// A person's clicks on the panel's buttons, in the host's widget model as the
// front end reports them: the whole of each (the bridge operation, the
// player's calls, the panel's redisplay of 1,000 playlists, whatever the host
// does after it), and whether any of them waited for the disk (fsync).

#include "BenchContext.h"
#include "MessageCounter.h"
#include "SyncCounter.h"

#include "plugin/VMXID.h"

#include "utils/VMXUtils.h"

#include <pagehost/Panels.h>
#include <sdk/LocaleSetting.h>
#include <sdk/ResourceLocator.h>

#include <cstdint>
#include <exception>
#include <string>

namespace linkbench {

namespace {

struct Click {
    const char* name;
    WidgetID button;
};

const Click kClicks[] = {
    {"NextTrack", kVMXNextButtonWidgetID},
    {"Shuffle", kVMXShuffleButtonWidgetID},
    {"Repeat", kVMXPlaylistModeButtonWidgetID},
    {"Mute", kVMXMuteButtonWidgetID},
};

void PanelClick(benchmark::State& state, const Click& click)
{
    try {
        if (std::string error = ServeError(Library::ManyPlaylists); !error.empty())
            return state.SkipWithError(error.c_str());
        // The first mix current, paused, repeating all: every Next moves on.
        VMXUtils::PlayPlaylist(P(kFirstMix));
        VMXUtils::Pause();
        VMXUtils::SetRepeatMode(2);
        if (std::string error = AlertError(); !error.empty())
            return state.SkipWithError(error.c_str());
        TestHost& test = Sandbox().Host();
        pagehost::HostPanel* panel = test.host->Panels().Show(
            ResourceLocator(WLocaleSetting::GetLocale(), kVMXPluginID, RsrcType{501}, RsrcID{700}, kTrue));
        if (!panel)
            return state.SkipWithError(("the panel did not open: " + test.diagnostics.str()).c_str());
        // Switched on as a person does when its buttons are not usable yet; one click before timing.
        if (!panel->Press(click.button) && !(panel->Press(kVMXOnOffButtonWidgetID) && panel->Press(click.button)))
            return state.SkipWithError("the button cannot be pressed");
        const std::uint64_t messages = MessagesSent();
        const std::uint64_t syncs = SyncsMade();
        bool pressed = true;
        for (auto _ : state)
            pressed = panel->Press(click.button) && pressed;
        state.counters["fsyncs"] = benchmark::Counter(double(SyncsMade() - syncs), benchmark::Counter::kAvgIterations);
        ReportMessages(state, messages);
        const std::size_t listed = panel->Entries(kVMXPlaylistDropDownWidgetID).size();
        test.host->Panels().Hide(kVMXPanelWidgetID);
        if (std::string error = AlertError(); !error.empty())
            return state.SkipWithError(error.c_str());
        if (!pressed)
            return state.SkipWithError("a click was not taken");
        if (listed != kManyPlaylists)
            return state.SkipWithError(("the panel lists " + std::to_string(listed) + " playlists").c_str());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

} // namespace

void RegisterPanelClickBenchmarks()
{
    for (const Click& click : kClicks) {
        const std::string name = std::string("click/") + click.name + "/playlists:" + std::to_string(kManyPlaylists);
        benchmark::RegisterBenchmark(name.c_str(), [&click](benchmark::State& state) { PanelClick(state, click); })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3);
    }
}

} // namespace linkbench
