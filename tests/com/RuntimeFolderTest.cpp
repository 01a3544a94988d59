// The per-user runtime folder that holds the servers' sockets: where it is,
// created private, and refused when anybody else could reach into it.

#include "support/ComSandbox.h"
#include "TestPlayer.h"

#include <com/ActivationFailure.h>
#include <com/Remote.h>
#include <com/Runtime.h>
#include <com/Server.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>

namespace comtest {
namespace {

// Checks how the folder's path is picked from the environment and which things found at that path
// are accepted. A fixture gives each test a sandbox and the path the folder should have; the test
// puts a folder, link or file there, or nothing, then compares the HRESULT and the exact reason
// text of com::PrepareRuntimeFolder. ModeOf uses lstat, so a link would show its own mode and not
// its target's, and a path it cannot read gives 0.
mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(RuntimeFolderPath, ComesFromTheEnvironment)
{
    struct Case {
        std::optional<std::string> own, xdg;
        std::string expected;
    };
    const std::string fallback = "/tmp/comrt-" + std::to_string(::geteuid());
    // The program's own variable wins and is used unchanged, while an absolute XDG folder gets
    // "/comrt" appended. A relative one, such as run/user/5, counts as not set, so the path falls
    // back to /tmp with the effective user's ID.
    const Case cases[] = {
        {"/tmp/mine", "/run/user/5", "/tmp/mine"},
        {std::nullopt, "/run/user/5", "/run/user/5/comrt"},
        {std::nullopt, "run/user/5", fallback},
        {std::nullopt, std::nullopt, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ScopedEnv own("COMRT_RUNTIME_DIR", c.own);
        ScopedEnv xdg("XDG_RUNTIME_DIR", c.xdg);
        EXPECT_EQ(com::RuntimeFolderPath(), c.expected);
    }
}

class RuntimeFolderTest : public ::testing::Test {
protected:
    ComSandbox sandbox_;
    // Has to stay below sandbox_, since members are initialised in the order of their declaration.
    const std::string folder_ = sandbox_.RuntimeFolder();
};

TEST_F(RuntimeFolderTest, IsCreatedPrivateWhateverTheUmask)
{
    // With this umask a plain mkdir would leave no permission bits at all, so 0700 is reached only
    // if the mode is set regardless of it. The umask belongs to the whole process and is put back
    // before the first assertion can return.
    const mode_t old = ::umask(0777);
    std::string folder;
    const HRESULT hr = com::PrepareRuntimeFolder(&folder);
    ::umask(old);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(folder, folder_);
    EXPECT_EQ(ModeOf(folder_), 0700u);
    // Prepared again, it is accepted as it is.
    EXPECT_EQ(com::PrepareRuntimeFolder(&folder), S_OK);
}

TEST_F(RuntimeFolderTest, IsRefusedWhenOthersCouldReachIn)
{
    // The mode must be exactly 0700: 01700 lets nobody else in, yet its sticky bit alone gets it
    // refused.
    const mode_t modes[] = {0755, 0711, 0701, 0770, 0750, 01700};
    for (const mode_t mode : modes) {
        SCOPED_TRACE(mode);
        std::filesystem::create_directory(folder_);
        // Set by chmod because the mode create_directory gives depends on the umask.
        ASSERT_EQ(::chmod(folder_.c_str(), mode), 0);
        std::string folder;
        EXPECT_EQ(com::PrepareRuntimeFolder(&folder), E_ACCESSDENIED);
        // The server does not listen there, and clients do not go looking.
        const auto factory = MakeFactory(SampleLibrary());
        com::LocalServer server(CLSID_TestPlayer, factory.get());
        EXPECT_EQ(server.Listen(), E_ACCESSDENIED);
        // Starts as a non-null address, so the null check below proves that the failed call
        // cleared it.
        void* object = &object;
        EXPECT_EQ(CoCreateInstance(CLSID_TestPlayer, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, &object),
                  E_ACCESSDENIED);
        EXPECT_EQ(object, nullptr);
        char octal[8];
        std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
        EXPECT_EQ(com::LastActivationFailure().reason,
                  "the runtime folder " + folder_ + " is not safe: its mode is " + octal + ", not 0700");
        // A refusal leaves the folder as it was and does not repair its mode.
        EXPECT_EQ(ModeOf(folder_), mode);
        std::filesystem::remove(folder_);
    }
}

TEST_F(RuntimeFolderTest, IsRefusedWhenALinkOrAFile)
{
    const std::string target = sandbox_.Path("elsewhere");
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    // The target is a private folder of this user, so the link itself is the only ground for
    // refusal.
    std::filesystem::create_directory_symlink(target, folder_);
    std::string folder, why;
    EXPECT_EQ(com::PrepareRuntimeFolder(&folder, &why), E_ACCESSDENIED);
    EXPECT_EQ(why, "the runtime folder " + folder_ + " is not safe: it is a symbolic link");
    std::filesystem::remove(folder_);

    std::ofstream(folder_) << "not a folder";
    EXPECT_EQ(com::PrepareRuntimeFolder(&folder, &why), E_ACCESSDENIED);
    EXPECT_EQ(why, "the runtime folder " + folder_ + " is not safe: it is not a folder");
}

TEST_F(RuntimeFolderTest, IsRefusedWhenSomebodyElseOwnsIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
    // The mode stays 0700, which leaves the owner as the only thing wrong.
    ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0);
    std::string folder, why;
    EXPECT_EQ(com::PrepareRuntimeFolder(&folder, &why), E_ACCESSDENIED);
    EXPECT_EQ(why, "the runtime folder " + folder_ + " is not safe: it belongs to user 65534");
}

} // namespace
} // namespace comtest
