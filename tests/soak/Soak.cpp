// melodex_soak: a headless host with the panel open makes a steady mix of
// bridge operations, scripting events and panel clicks against a real
// jukebox, and checks that nothing builds up: memory and open files of both
// processes flat after warm-up, the saved data and the player's state file
// valid at the end. With --faults the jukebox is killed (SIGKILL) and hung
// (SIGSTOP) at random moments: every operation caught by it must end within
// its deadline with its alert, and the next ones must work again.
//
//   melodex_soak [--operations N] [--faults] [--seed S]
//
// Exit status 0 when every check held. Runs in a sandbox of its own folders.

#include "support/ComSandbox.h"
#include "support/TestHost.h"

#include "plugin/VMXID.h"
#include "utils/VMXUtils.h"

#include <com/ClassRegistry.h>
#include <com/PlayerAutomation.h>
#include <pagehost/Panels.h>
#include <pagehost/SavedDataFormat.h>
#include <pagehost/ScriptEngine.h>
#include <sdk/LocaleSetting.h>
#include <sdk/ResourceLocator.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using comtest::ComSandbox;
using comtest::ScopedEnv;

/** How long one call may take before the runtime gives up on the server. */
constexpr int kCallDeadlineMs = 400;
/** What an operation caught by a dead or hung server may take at most: starting a server, then one call's deadline. */
constexpr auto kOperationBound = std::chrono::milliseconds(6000);

struct Usage {
    long rssKb = 0;
    long files = 0;
};

Usage UsageOf(pid_t pid)
{
    Usage usage;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            usage.rssKb = std::strtol(line.c_str() + 6, nullptr, 10);
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++usage.files;
    return usage;
}

bool UnderAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

struct Options {
    long operations = 2000;
    bool faults = false;
    unsigned seed = 1;
};

bool Parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--faults") {
            options.faults = true;
        } else if (arg == "--operations" && i + 1 < argc) {
            options.operations = std::atol(argv[++i]);
        } else if (arg == "--seed" && i + 1 < argc) {
            options.seed = unsigned(std::atol(argv[++i]));
        } else {
            std::cerr << "usage: melodex_soak [--operations N] [--faults] [--seed S]\n";
            return false;
        }
    }
    return options.operations > 0;
}

class Soak {
public:
    explicit Soak(const Options& options) : options_(options), random_(options.seed) {}

    int Run()
    {
        if (com::RegisterLocalServer(CLSID_PlayerApp, JUKEBOX_PATH) != S_OK)
            return Fail("cannot register jukebox in the sandbox");
        if (!host_.Start())
            return Fail("the host did not start");
        engine_ = std::make_unique<pagehost::ScriptEngine>(*host_.host, scriptOutput_);
        panel_ = host_.host->Panels().Show(
            ResourceLocator(WLocaleSetting::GetLocale(), kVMXPluginID, RsrcType{501}, RsrcID{700}, kTrue));
        if (!panel_ || !panel_->Press(kVMXOnOffButtonWidgetID))
            return Fail("the panel did not open and switch on");

        const long warmUp = std::max(1L, options_.operations / 5);
        Usage hostWarm, playerWarm;
        pid_t playerWarmPid = 0;
        const Clock::time_point started = Clock::now();
        for (long n = 0; n < options_.operations; ++n) {
            if (options_.faults)
                MaybeFault();
            Operate();
            if (n + 1 == warmUp) {
                hostWarm = UsageOf(::getpid());
                playerWarmPid = PlayerPid();
                playerWarm = playerWarmPid ? UsageOf(playerWarmPid) : Usage{};
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        Heal();
        const Usage hostEnd = UsageOf(::getpid());
        const pid_t playerPid = PlayerPid();
        const Usage playerEnd = playerPid ? UsageOf(playerPid) : Usage{};

        std::printf("melodex_soak: %ld operations in %.1f s, %.0f per second; %ld alerts, %ld jukebox kills, %ld hangs\n",
                    options_.operations, seconds, double(options_.operations) / seconds, alerts_, kills_, hangs_);
        std::printf("  host:    %ld kB, %ld files after warm-up; %ld kB, %ld files at the end\n", hostWarm.rssKb,
                    hostWarm.files, hostEnd.rssKb, hostEnd.files);
        std::printf("  jukebox: %ld kB, %ld files after warm-up; %ld kB, %ld files at the end%s\n", playerWarm.rssKb,
                    playerWarm.files, playerEnd.rssKb, playerEnd.files,
                    playerPid != playerWarmPid ? " (another process: it was restarted)" : "");

        CheckFlat("host", hostWarm, hostEnd);
        if (playerPid == playerWarmPid && playerPid != 0)
            CheckFlat("jukebox", playerWarm, playerEnd);

        // A clean end: the host saves, the player's server saves and leaves.
        host_.Shutdown();
        if (playerPid) {
            // It leaves with status 0 only when its own checks (a sanitizer's leak check among them) hold.
            ::kill(playerPid, SIGTERM);
            int status = -1;
            const bool ended = comtest::Eventually([&] { return ::waitpid(playerPid, &status, WNOHANG) == playerPid; },
                                                   std::chrono::milliseconds(10000));
            if (!ended)
                Problem("jukebox did not stop at SIGTERM");
            else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                Problem("jukebox ended with status " + std::to_string(status) +
                        " (a sanitizer's report, if any, went to its standard error: /dev/null once it served)");
        }
        CheckSavedData();
        CheckStateFile();
        if (problems_ == 0)
            std::printf("melodex_soak: every check held\n");
        return problems_ == 0 ? 0 : 1;
    }

private:
    int Fail(const std::string& why)
    {
        std::fprintf(stderr, "melodex_soak: %s\n", why.c_str());
        return 1;
    }
    void Problem(const std::string& what)
    {
        ++problems_;
        std::fprintf(stderr, "melodex_soak: %s\n", what.c_str());
    }

    pid_t PlayerPid() const { return sandbox_.LockedPid(CLSID_PlayerApp); }

    /** One operation of the mix, timed; one caught by a fault must have shown its alert. */
    void Operate()
    {
        const std::size_t alertsBefore = host_.host->Headless().Alerts().size();
        const Clock::time_point begun = Clock::now();
        const int kind = int(random_() % 3);
        bool reachedPlayer = true;
        if (kind == 0)
            BridgeOperation();
        else if (kind == 1)
            ScriptEvent();
        else
            reachedPlayer = PanelClick();
        const auto took = Clock::now() - begun;
        const std::size_t alerts = host_.host->Headless().Alerts().size() - alertsBefore;
        alerts_ += long(alerts);
        if (took > kOperationBound)
            Problem("an operation took " +
                    std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + " ms");
        if (hungSince_ && reachedPlayer && alerts == 0)
            Problem("an operation on a hung server ended without its alert");
        // Without faults the only alerts are those for a player with nothing current.
        if (!options_.faults && alerts != 0) {
            const std::string& text = host_.host->Headless().Alerts().back().text;
            if (text != "ERROR Line: 1159" && text != "ERROR Line: 993")
                Problem("an alert without a fault: " + text);
        }
        // Keep the host's record of alerts from growing without end.
        if (host_.host->Headless().Alerts().size() > 1000)
            host_.host->Headless().ClearAlerts();
    }

    void BridgeOperation()
    {
        K2Vector<PMString> names;
        switch (random_() % 8) {
        case 0:
            VMXUtils::RefreshPlayerState();
            break;
        case 1:
            VMXUtils::NextTrack();
            break;
        case 2:
            VMXUtils::PreviousTrack();
            break;
        case 3:
            VMXUtils::PlayPause();
            break;
        case 4:
            VMXUtils::GetPlaylistNames(names);
            break;
        case 5:
            VMXUtils::GetTrackNames(PMString(kPlaylists[random_() % std::size(kPlaylists)], PMString::kNoTranslate),
                                    names);
            break;
        case 6:
            VMXUtils::SetVolume(int32(random_() % 101));
            break;
        default:
            VMXUtils::GetCurrentTrackInfo(names);
        }
    }

    void ScriptEvent()
    {
        static const char* const kEvents[] = {
            "app.velmarMelodexPlaylists()",
            "app.velmarMelodexCurrentTrack()",
            "app.velmarMelodexCurrentPlaylist()",
            "app.velmarMelodexTracks('Focus')",
            "app.velmarMelodexNextTrack()",
            "app.velmarMelodexPlaypause()",
            "app.velmarMelodexSetShuffle(false)",
            "app.velmarMelodexSetRepeatmode(2)",
            "app.velmarMelodexSetMute(false)",
            "app.velmarMelodexChangeto('Road Trip')",
            "app.velmarMelodexPlayTrack('Focus', 'Slow Current')",
        };
        scriptOutput_.str("");
        if (const auto failure = engine_->Run("soak.js", kEvents[random_() % std::size(kEvents)]))
            Problem("a script event failed: " + *failure);
    }

    /** False when the click did nothing (a disabled button, an empty list). */
    bool PanelClick()
    {
        static const WidgetID kButtons[] = {kVMXPlayPauseButtonWidgetID, kVMXNextButtonWidgetID,
                                            kVMXPrevButtonWidgetID,      kVMXRefreshPlaylistButtonWidgetID,
                                            kVMXShuffleButtonWidgetID,   kVMXPlaylistModeButtonWidgetID};
        if (random_() % 3 == 0) {
            const WidgetID list = random_() % 2 ? kVMXPlaylistDropDownWidgetID : kVMXTrackListDropDownWidgetID;
            const std::size_t entries = panel_->Entries(list).size();
            return entries > 0 && panel_->Choose(list, int32(random_() % entries));
        }
        return panel_->Press(kButtons[random_() % std::size(kButtons)]);
    }

    /** Now and then kills the server, or stops it for a while and then kills it, as a person would a hung player. */
    void MaybeFault()
    {
        const pid_t pid = PlayerPid();
        if (hungSince_) {
            if (Clock::now() - *hungSince_ > std::chrono::milliseconds(1500)) {
                ::kill(hungPid_, SIGKILL);
                comtest::WaitForExit(hungPid_, std::chrono::seconds(5));
                hungSince_.reset();
            }
            return;
        }
        if (pid == 0 || random_() % 40 != 0)
            return;
        if (random_() % 2) {
            ::kill(pid, SIGKILL);
            comtest::WaitForExit(pid, std::chrono::seconds(5));
            ++kills_;
        } else {
            ::kill(pid, SIGSTOP);
            hungSince_ = Clock::now();
            hungPid_ = pid;
            ++hangs_;
        }
    }

    void Heal()
    {
        if (hungSince_) {
            ::kill(hungPid_, SIGKILL);
            comtest::WaitForExit(hungPid_, std::chrono::seconds(5));
            hungSince_.reset();
        }
        // The next operation starts a fresh server, which must work.
        host_.host->Headless().ClearAlerts();
        K2Vector<PMString> names;
        VMXUtils::GetPlaylistNames(names);
        if (!host_.host->Headless().Alerts().empty() || names.size() < 5)
            Problem("after the faults, the player does not answer again");
    }

    void CheckFlat(const std::string& who, const Usage& warm, const Usage& end)
    {
        if (end.files > warm.files + 2)
            Problem(who + ": open files grew from " + std::to_string(warm.files) + " to " + std::to_string(end.files));
        // The sanitizer's quarantine holds freed memory back: memory is judged in builds without it.
        if (!UnderAddressSanitizer() && end.rssKb > warm.rssKb + std::max(8 * 1024L, warm.rssKb / 5))
            Problem(who + ": memory grew from " + std::to_string(warm.rssKb) + " kB to " + std::to_string(end.rssKb) +
                    " kB");
    }

    void CheckSavedData()
    {
        std::ifstream in(host_.DataFile("session.pmdata"), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const pagehost::SavedDataContents contents = pagehost::DecodeSavedData(bytes);
        if (contents.fault != pagehost::SavedDataFault::kNone)
            Problem(std::string("the saved data is damaged: ") + pagehost::Describe(contents.fault));
    }

    void CheckStateFile()
    {
        const std::string path = sandbox_.Path("state") + "/jukebox/state.json";
        std::ifstream in(path);
        try {
            const nlohmann::json state = nlohmann::json::parse(in);
            if (!state.is_object())
                Problem("the player's state file holds no object");
        } catch (const std::exception& e) {
            Problem("the player's state file is damaged: " + std::string(e.what()));
        }
    }

    static constexpr const char* kPlaylists[] = {"Library", "Focus", "Late Night Jazz", "Road Trip", "Odds & Ends"};

    Options options_;
    std::mt19937 random_;
    ComSandbox sandbox_;
    ScopedEnv stateHome_{"XDG_STATE_HOME", sandbox_.Path("state")};
    ScopedEnv configHome_{"XDG_CONFIG_HOME", sandbox_.Path("config")};
    ScopedEnv deadline_{"COMRT_CALL_TIMEOUT_MS", std::to_string(kCallDeadlineMs)};
    TestHost host_;
    std::ostringstream scriptOutput_;
    std::unique_ptr<pagehost::ScriptEngine> engine_;
    pagehost::HostPanel* panel_ = nullptr;
    std::optional<Clock::time_point> hungSince_;
    pid_t hungPid_ = 0;
    long alerts_ = 0;
    long kills_ = 0;
    long hangs_ = 0;
    int problems_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!Parse(argc, argv, options))
        return 2;
    // Writing to a server that was killed must not end the host.
    std::signal(SIGPIPE, SIG_IGN);
    return Soak(options).Run();
}
