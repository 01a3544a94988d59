// The host killed while it saves: the saved data is the old file or the new
// one, never a broken one, and the next start uses it.

#include "support/TempDir.h"

#include <pagehost/SavedDataFormat.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace {

/** Starts pagehost headless on `data` with `script`; its output goes to `log`. */
pid_t StartPagehost(const std::string& data, const std::string& plugins, const std::string& script,
                    const std::string& log)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execl(PAGEHOST_PATH, PAGEHOST_PATH, "--headless", "--plugins", plugins.c_str(), "--data-dir", data.c_str(),
                "--script", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

TEST(CrashSafety, AHostKilledWhileSavingLeavesWholeSavedData)
{
    TempDir data, plugins, io;
    std::filesystem::create_symlink(MELODEX_LIBRARY_PATH, plugins.Path("libmelodex.so"));
    std::filesystem::create_symlink(VELMARCOMMON_LIBRARY_PATH, plugins.Path("libvelmarcommon.so"));
    // Each choice flips a preference through the set-preferences command; the second the clock then moves saves it.
    std::ofstream(io.Path("flip.js"))
        << "for (;;) { host.menu('0xA8230kVMXInternalPopupMenuNameKey:Always start turned off'); host.advance(1000); }\n";
    std::mt19937 random(5);
    const std::string saved = data.Path("session.pmdata");
    for (int round = 0; round < 12; ++round) {
        const pid_t host = StartPagehost(data.Root().string(), plugins.Root().string(), io.Path("flip.js"),
                                         io.Path("log"));
        ASSERT_GT(host, 0);
        if (round == 0) {
            // The first round runs until it has saved, however slow the machine.
            for (int i = 0; i < 2000 && !std::filesystem::exists(saved); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_TRUE(std::filesystem::exists(saved)) << "the host never saved";
        }
        // Then at random moments: starting up, or in the middle of saving again and again.
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 300));
        ::kill(host, SIGKILL);
        int status = 0;
        ::waitpid(host, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the host ended by itself";
        std::ifstream in(saved, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(pagehost::DecodeSavedData(bytes).fault, pagehost::SavedDataFault::kNone) << "round " << round;
    }
    // Nothing was ever taken for damaged.
    for (const auto& entry : std::filesystem::directory_iterator(data.Root()))
        EXPECT_EQ(entry.path().filename().string().find(".bad-"), std::string::npos) << entry.path();
}

TEST(CrashSafety, TwoHostsSavingOnOneFolderAtOnceNeverFailAndLeaveWholeData)
{
    TempDir data, plugins, io;
    std::filesystem::create_symlink(MELODEX_LIBRARY_PATH, plugins.Path("libmelodex.so"));
    std::filesystem::create_symlink(VELMARCOMMON_LIBRARY_PATH, plugins.Path("libvelmarcommon.so"));
    std::ofstream(io.Path("flip.js"))
        << "for (var i = 0; i < 300; ++i) {\n"
           "  host.menu('0xA8230kVMXInternalPopupMenuNameKey:Always start turned off');\n"
           "  host.advance(1000);\n"
           "}\n";
    const pid_t first = StartPagehost(data.Root().string(), plugins.Root().string(), io.Path("flip.js"), io.Path("a"));
    const pid_t second = StartPagehost(data.Root().string(), plugins.Root().string(), io.Path("flip.js"), io.Path("b"));
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    for (const pid_t host : {first, second}) {
        int status = 0;
        ::waitpid(host, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (const char* log : {"a", "b"}) {
        std::stringstream text;
        text << std::ifstream(io.Path(log)).rdbuf();
        EXPECT_EQ(text.str().find("pagehost: "), std::string::npos) << "no save failed: " << text.str();
    }
    std::ifstream in(data.Path("session.pmdata"), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(pagehost::DecodeSavedData(bytes).fault, pagehost::SavedDataFault::kNone);
    EXPECT_EQ(data.Entries(), std::vector<std::string>{"session.pmdata"}) << "no temporary file is left";
}

} // namespace
