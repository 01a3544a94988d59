// desktop_bench: the panel in the desktop host (its Qt window on the
// offscreen platform) against the same panel in the headless host, in one
// run: a redisplay of the shared player state with 50, 300 and 1,000
// playlists, and a 10,000-track playlist becoming current (chosen in the
// panel, its tracks listed from a real jukebox). The desktop figure includes
// bringing the window up to date, as the event loop does after the person's
// operation. Each figure is also given as a multiple of the headless one.
// A shuffle click is timed too, with the disk flushes (fsync, fdatasync) it
// waits for counted.

#include "BenchContext.h"
#include "SyncCounter.h"

#include "panel/VMXPnlObserver.h"
#include "plugin/VMXID.h"
#include "utils/VMXPlayerState.h"

#include <pagehost/DesktopFrontEnd.h>
#include <pagehost/Panels.h>
#include <sdk/IControlView.h>
#include <sdk/IDropDownListController.h>
#include <sdk/IObserver.h>
#include <sdk/InterfacePtr.h>
#include <sdk/LocaleSetting.h>
#include <sdk/ResourceLocator.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace linkbench {
namespace {

enum Front : std::int64_t { kHeadless = 0, kDesktop = 1 };

const char* FrontName(std::int64_t front) { return front == kDesktop ? "desktop" : "headless"; }

/**
 * The Melodex panel shown in `front` of the sandbox's host, at its fullest
 * view level; hidden again, and the desktop front end gone, at the end of
 * the scope.
 */
class ShownPanel {
public:
    explicit ShownPanel(std::int64_t front) : test_(Sandbox().Host())
    {
        if (front == kDesktop) {
            desktop_ = std::make_unique<pagehost::DesktopFrontEnd>(*test_.host);
            // An alert waits for a person in the desktop: closed at once and counted, so that the run goes on.
            closer_ = std::make_unique<QTimer>();
            QObject::connect(closer_.get(), &QTimer::timeout, [this] {
                if (auto* alert = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    ++alerts_;
                    alert->reject();
                }
            });
            closer_->start(5);
        }
        panel_ = test_.host->Panels().Show(
            ResourceLocator(WLocaleSetting::GetLocale(), kVMXPluginID, RsrcType{501}, RsrcID{700}, kTrue));
        if (!panel_)
            throw std::runtime_error("the panel did not open: " + test_.diagnostics.str());
        panel_->SetLevel(int16(panel_->Levels().size()));
        Settle();
    }
    ShownPanel(const ShownPanel&) = delete;
    ShownPanel& operator=(const ShownPanel&) = delete;
    ~ShownPanel()
    {
        closer_.reset();
        test_.host->Panels().Hide(kVMXPanelWidgetID);
        desktop_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    pagehost::HostPanel& Panel() const { return *panel_; }
    /** The alerts the desktop showed (and that were closed) so far; empty when there were none. */
    std::string AlertError() const
    {
        return alerts_ == 0 ? linkbench::AlertError() : std::to_string(alerts_) + " alerts came up in the desktop";
    }
    /** The desktop's event loop turning once: the window shows what the operation changed. */
    void Settle() const
    {
        if (desktop_)
            QCoreApplication::processEvents();
    }

private:
    TestHost& test_;
    std::unique_ptr<pagehost::DesktopFrontEnd> desktop_;
    std::unique_ptr<QTimer> closer_;
    int alerts_ = 0;
    pagehost::HostPanel* panel_ = nullptr;
};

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

void Refresh(benchmark::State& state)
{
    const std::int64_t front = state.range(0);
    const std::int64_t playlists = state.range(1);
    // The panel asks the player for its state as it opens at its fullest level.
    if (std::string error = ServeError(Library::Playlists); !error.empty())
        return state.SkipWithError(error.c_str());
    try {
        const ShownPanel shown(front);
        InterfacePtr<IObserver> observer(shown.Panel().Boss(), IID_IOBSERVER);
        if (!observer)
            return state.SkipWithError("the panel has no observer");
        // The plug-in's own, linked into this program.
        auto* panelObserver = static_cast<VMXPnlObserver*>(observer.get());
        VMXPlayerState filled;
        filled.shuffle = 1;
        filled.repeatMode = 2;
        filled.trackName = P("Slow Current");
        filled.album = P("Tidal");
        filled.artist = P("The Quiet Hours");
        for (std::int64_t i = 1; i <= playlists; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Playlist %05lld", static_cast<long long>(i));
            filled.playlistNames.push_back(P(name));
        }
        const PlayerStateOverride override(&filled);
        // The first fill selects nothing; then a person's choice, made without
        // notifying, is the current playlist, selected before and after each
        // refresh, so that no track list is fetched.
        panelObserver->RefreshFromPlayerState(gPlayerState);
        const int32 chosen = int32(playlists / 2);
        const InterfacePtr<IControlView> list(shown.Panel().QueryWidget(kVMXPlaylistDropDownWidgetID));
        const InterfacePtr<IDropDownListController> selection(list.get(), IID_IDROPDOWNLISTCONTROLLER);
        if (!selection)
            return state.SkipWithError("the panel has no playlist list");
        selection->Select(chosen, kFalse, kFalse);
        filled.playlistName = filled.playlistNames[chosen];
        panelObserver->RefreshFromPlayerState(gPlayerState);
        shown.Settle();
        if (std::string error = shown.AlertError(); !error.empty())
            return state.SkipWithError(error.c_str());
        for (auto _ : state) {
            panelObserver->RefreshFromPlayerState(gPlayerState);
            shown.Settle();
        }
        if (shown.Panel().Entries(kVMXPlaylistDropDownWidgetID).size() != std::size_t(playlists))
            return state.SkipWithError("the panel does not list every playlist");
        if (std::string error = shown.AlertError(); !error.empty())
            return state.SkipWithError(error.c_str());
        state.SetLabel(FrontName(front));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void PlaylistBecomesCurrent(benchmark::State& state)
{
    const std::int64_t front = state.range(0);
    const std::int64_t tracks = state.range(1);
    if (std::string error = ServeError(Library::Long); !error.empty())
        return state.SkipWithError(error.c_str());
    try {
        const ShownPanel shown(front);
        pagehost::HostPanel& panel = shown.Panel();
        // Switched on, and listing the player's playlists (not those a refresh benchmark filled in).
        const InterfacePtr<IControlView> onOff(panel.QueryWidget(kVMXOnOffButtonWidgetID));
        if (!onOff)
            return state.SkipWithError("the panel has no on/off button");
        if (onOff->GetRsrcID() != kVMXOnIconID && !panel.Press(kVMXOnOffButtonWidgetID))
            return state.SkipWithError("the panel cannot be switched on");
        if (!panel.Press(kVMXRefreshPlaylistButtonWidgetID))
            return state.SkipWithError("the panel's playlists cannot be refreshed");
        shown.Settle();
        const std::vector<std::string> playlists = panel.Entries(kVMXPlaylistDropDownWidgetID);
        const auto indexOf = [&playlists](const std::string& name) {
            return int32(std::find(playlists.begin(), playlists.end(), name) - playlists.begin());
        };
        const int32 shorter = indexOf(LongPlaylistName(kPlaylistLengths[0]));
        const int32 chosen = indexOf(LongPlaylistName(tracks));
        if (shorter == int32(playlists.size()) || chosen == int32(playlists.size()))
            return state.SkipWithError("the panel does not list the long library's playlists");
        for (auto _ : state) {
            // Another playlist first, untimed, so that each turn lists the chosen one afresh.
            state.PauseTiming();
            panel.Choose(kVMXPlaylistDropDownWidgetID, shorter);
            shown.Settle();
            state.ResumeTiming();
            panel.Choose(kVMXPlaylistDropDownWidgetID, chosen);
            shown.Settle();
        }
        if (panel.Entries(kVMXTrackListDropDownWidgetID).size() != std::size_t(tracks))
            return state.SkipWithError("the panel does not list every track of the chosen playlist");
        if (std::string error = shown.AlertError(); !error.empty())
            return state.SkipWithError(error.c_str());
        state.SetLabel(FrontName(front));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

/** A click on the panel's shuffle button, switched on, against the 50-playlist jukebox; counts its disk flushes. */
void ShuffleClick(benchmark::State& state)
{
    const std::int64_t front = state.range(0);
    if (std::string error = ServeError(Library::Playlists); !error.empty())
        return state.SkipWithError(error.c_str());
    try {
        const ShownPanel shown(front);
        pagehost::HostPanel& panel = shown.Panel();
        const InterfacePtr<IControlView> onOff(panel.QueryWidget(kVMXOnOffButtonWidgetID));
        if (!onOff)
            return state.SkipWithError("the panel has no on/off button");
        if (onOff->GetRsrcID() != kVMXOnIconID && !panel.Press(kVMXOnOffButtonWidgetID))
            return state.SkipWithError("the panel cannot be switched on");
        // The player's playlists, not those of another library a benchmark before left listed; the first mix
        // chosen and played, so that the player has a current playlist to shuffle.
        if (!panel.Press(kVMXRefreshPlaylistButtonWidgetID))
            return state.SkipWithError("the panel's playlists cannot be refreshed");
        const std::vector<std::string> playlists = panel.Entries(kVMXPlaylistDropDownWidgetID);
        const auto mix = std::find(playlists.begin(), playlists.end(), kFirstMix);
        if (mix == playlists.end() || !panel.Choose(kVMXPlaylistDropDownWidgetID, int32(mix - playlists.begin())) ||
            !panel.Press(kVMXPlayPauseButtonWidgetID))
            return state.SkipWithError("the first mix cannot be played");
        shown.Settle();
        if (std::string error = shown.AlertError(); !error.empty())
            return state.SkipWithError(("before the clicks: " + error).c_str());
        std::uint64_t flushes = 0;
        for (auto _ : state) {
            const std::uint64_t before = SyncsMade();
            const bool pressed = panel.Press(kVMXShuffleButtonWidgetID);
            flushes += SyncsMade() - before;
            shown.Settle();
            if (!pressed)
                return state.SkipWithError("the shuffle button cannot be pressed");
        }
        state.counters["fsyncs_per_click"] = double(flushes) / double(state.iterations());
        if (std::string error = shown.AlertError(); !error.empty())
            return state.SkipWithError(error.c_str());
        state.SetLabel(FrontName(front));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

/** One turn of the desktop's event loop with the panel shown and nothing to do: what Settle adds by itself. */
void EventLoopTurn(benchmark::State& state)
{
    try {
        const ShownPanel shown(kDesktop);
        for (auto _ : state)
            shown.Settle();
        state.SetLabel("desktop, idle");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

/** The console report, then each desktop figure as a multiple of the headless one of the same run. */
class RatioReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[{run.run_name.function_name, run.run_name.args}] =
                    run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::cout << "\ndesktop / headless (medians of the same run):\n";
        const std::string desktopArg = "front:1", headlessArg = "front:0";
        for (const auto& [name, desktop] : medians_) {
            const auto& [function, args] = name;
            if (args.compare(0, desktopArg.size(), desktopArg) != 0)
                continue;
            const std::string rest = args.substr(desktopArg.size());
            const auto other = medians_.find({function, headlessArg + rest});
            if (other == medians_.end() || other->second <= 0)
                continue;
            char line[200];
            std::snprintf(line, sizeof line, "  %-50s %10.3f ms desktop, %10.3f ms headless: %.2fx\n",
                          (function + rest).c_str(), desktop, other->second, desktop / other->second);
            std::cout << line;
        }
    }

private:
    /** Milliseconds, by benchmark and arguments. */
    std::map<std::pair<std::string, std::string>, double> medians_;
};

} // namespace
} // namespace linkbench

int main(int argc, char** argv)
{
    // Windows on Qt's offscreen platform unless another is asked for.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    // The two front ends' repetitions interleaved, so that the load of the machine falls on both alike.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(arguments.begin(), arguments.end(), [](const char* a) {
            return std::string_view(a).starts_with("--benchmark_enable_random_interleaving");
        }))
        arguments.insert(arguments.begin() + 1, interleave.data());
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    benchmark::SetDefaultTimeUnit(benchmark::kMillisecond);
    using linkbench::kDesktop;
    using linkbench::kHeadless;
    benchmark::RegisterBenchmark("front_end/panel_refresh", linkbench::Refresh)
        ->ArgNames({"front", "playlists"})
        ->ArgsProduct({{kHeadless, kDesktop}, {50, 300, 1'000}})
        ->UseRealTime()
        ->MinTime(0.2)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("front_end/shuffle_click", linkbench::ShuffleClick)
        ->ArgNames({"front"})
        ->Args({kHeadless})
        ->Args({kDesktop})
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.5)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("front_end/event_loop_turn", linkbench::EventLoopTurn)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.2)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("front_end/playlist_becomes_current", linkbench::PlaylistBecomesCurrent)
        ->ArgNames({"front", "tracks"})
        ->ArgsProduct({{kHeadless, kDesktop}, {10'000}})
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    try {
        linkbench::LinkSandbox sandbox;
        linkbench::SetSandbox(&sandbox);
        linkbench::RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        linkbench::SetSandbox(nullptr);
    } catch (const std::exception& e) {
        linkbench::SetSandbox(nullptr);
        std::cerr << "desktop_bench: " << e.what() << '\n';
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
