// A player server that cannot start: how long a client waits to hear it. The
// jukebox is registered in folders of its own with settings that name a
// library that is not there, so that every activation starts a jukebox that
// exits at once; the activator hears of it from its launcher instead of
// waiting out its bound (COMRT_ACTIVATION_TIMEOUT_MS, 5 s by default).

#include "BenchContext.h"

#include "utils/VMXUtils.h"

#include <com/ActivationFailure.h>
#include <com/ClassRegistry.h>
#include <com/ComPtr.h>
#include <com/PlayerAutomation.h>
#include <com/Runtime.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace linkbench {

namespace {

using comtest::ScopedEnv;

/** Folders of its own, for the benchmark's length, with a jukebox registered that cannot start. */
class FailingPlayer {
public:
    FailingPlayer()
    {
        std::filesystem::create_directories(folder_.Path("config/jukebox"));
        std::ofstream(folder_.Path("config/jukebox/settings.json"))
            << R"({"library": ")" << folder_.Path("no-such-library.json") << R"("})";
        registered_ = com::RegisterLocalServer(CLSID_PlayerApp, JUKEBOX_PATH) == S_OK;
    }

    std::string Error() const { return registered_ ? "" : "cannot register jukebox"; }

private:
    TempDir folder_;
    ScopedEnv runtime_{"COMRT_RUNTIME_DIR", folder_.Path("run")};
    ScopedEnv registry_{"COMRT_CLASS_REGISTRY", folder_.Path("classes")};
    ScopedEnv config_{"XDG_CONFIG_HOME", folder_.Path("config")};
    ScopedEnv state_{"XDG_STATE_HOME", folder_.Path("state")};
    bool registered_ = false;
};

/** CoCreateInstance, answered CO_E_SERVER_EXEC_FAILURE with the server's reason. */
void CreateFails(benchmark::State& state)
{
    FailingPlayer player;
    if (const std::string error = player.Error(); !error.empty())
        return state.SkipWithError(error.c_str());
    for (auto _ : state) {
        com::ComPtr<IPlayerApp> app;
        const HRESULT hr =
            CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void());
        if (hr != CO_E_SERVER_EXEC_FAILURE)
            return state.SkipWithError("the activation did not fail as it should");
    }
    state.SetLabel(com::LastActivationFailure().reason.substr(0, 60) + "...");
}

/** A whole bridge operation that finds no player: the alert included. */
void OperationAlerts(benchmark::State& state)
{
    FailingPlayer player;
    if (const std::string error = player.Error(); !error.empty())
        return state.SkipWithError(error.c_str());
    Sandbox().TakeAlerts();
    std::size_t alerts = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(VMXUtils::Play());
        alerts += Sandbox().TakeAlerts().size();
    }
    if (alerts != std::size_t(state.iterations()))
        return state.SkipWithError("not one alert per operation");
}

} // namespace

void RegisterActivationFailureBenchmarks()
{
    benchmark::RegisterBenchmark("activation/CoCreateInstance/server_cannot_start", CreateFails)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
    benchmark::RegisterBenchmark("bridge/Play/server_cannot_start", OperationAlerts)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
}

} // namespace linkbench
