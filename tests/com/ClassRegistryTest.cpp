// The class registry: entries written atomically, read back, refused when unsafe.

#include "support/ComSandbox.h"

#include <com/ClassRegistry.h>
#include <com/Runtime.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace comtest {
namespace {

constexpr CLSID kClass{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

class ClassRegistryTest : public ::testing::Test {
protected:
    std::string EntryPath() const { return com::ClassRegistryFolder() + "/" + FormatGUID(kClass); }

    void WriteEntry(const std::string& content, mode_t mode) const
    {
        std::filesystem::create_directories(com::ClassRegistryFolder());
        std::ofstream(EntryPath(), std::ios::binary) << content;
        ASSERT_EQ(::chmod(EntryPath().c_str(), mode), 0);
    }

    ComSandbox sandbox_;
};

TEST_F(ClassRegistryTest, RegisterLookUpReplaceAndUnregister)
{
    std::string found;
    EXPECT_EQ(com::LookUpLocalServer(kClass, &found), REGDB_E_CLASSNOTREG);

    ASSERT_EQ(com::RegisterLocalServer(kClass, "/opt/player/bin/server one"), S_OK);
    ASSERT_EQ(com::LookUpLocalServer(kClass, &found), S_OK);
    EXPECT_EQ(found, "/opt/player/bin/server one");

    ASSERT_EQ(com::RegisterLocalServer(kClass, "/usr/bin/other"), S_OK);
    ASSERT_EQ(com::LookUpLocalServer(kClass, &found), S_OK);
    EXPECT_EQ(found, "/usr/bin/other");
    // One file per class, named by its braced form; no temporary left beside it.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(com::ClassRegistryFolder()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"{11111111-2222-3333-4444-555555555555}"});

    EXPECT_EQ(com::UnregisterLocalServer(kClass), S_OK);
    EXPECT_EQ(com::LookUpLocalServer(kClass, &found), REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(com::UnregisterLocalServer(kClass), S_FALSE);
}

TEST_F(ClassRegistryTest, RefusesPathsThatAreNotOneAbsolutePath)
{
    const std::string paths[] = {"", "relative/server", "/usr/bin/a\nb", std::string("/usr/bin/a\0b", 12)};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(com::RegisterLocalServer(kClass, path), E_INVALIDARG);
    }
    EXPECT_FALSE(std::filesystem::exists(EntryPath()));
}

TEST_F(ClassRegistryTest, EntriesAreReadOnlyWhenSafeAndWellFormed)
{
    struct Case {
        const char* what;
        std::string content;
        mode_t mode;
        HRESULT expected;
        std::string path;
    };
    const Case cases[] = {
        {"one line", "/usr/bin/server\n", 0600, S_OK, "/usr/bin/server"},
        {"no line break", "/usr/bin/server", 0644, S_OK, "/usr/bin/server"},
        {"only the first line", "/usr/bin/server\n/usr/bin/evil\n", 0600, S_OK, "/usr/bin/server"},
        {"empty", "", 0600, REGDB_E_CLASSNOTREG, ""},
        {"relative", "bin/server\n", 0600, REGDB_E_CLASSNOTREG, ""},
        {"too long for a path", "/" + std::string(5000, 'x'), 0600, REGDB_E_CLASSNOTREG, ""},
        {"others may write it", "/usr/bin/server\n", 0666, E_ACCESSDENIED, ""},
        {"the group may write it", "/usr/bin/server\n", 0620, E_ACCESSDENIED, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteEntry(c.content, c.mode);
        std::string found = "stale";
        EXPECT_EQ(com::LookUpLocalServer(kClass, &found), c.expected);
        EXPECT_EQ(found, c.path);
    }
}

TEST_F(ClassRegistryTest, FolderComesFromTheEnvironment)
{
    struct Case {
        std::optional<std::string> registry, dataHome, home;
        std::string expected;
    };
    const Case cases[] = {
        {"/tmp/own", "/data", "/home/u", "/tmp/own"},
        {std::nullopt, "/data", "/home/u", "/data/comrt/classes"},
        {std::nullopt, "relative", "/home/u", "/home/u/.local/share/comrt/classes"},
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share/comrt/classes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ScopedEnv registry("COMRT_CLASS_REGISTRY", c.registry);
        ScopedEnv data("XDG_DATA_HOME", c.dataHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(com::ClassRegistryFolder(), c.expected);
    }
}

TEST_F(ClassRegistryTest, CreatingAnUnregisteredClassFails)
{
    void* object = &object;
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    // Asking leaves nothing behind: the runtime folder is the servers' to make.
    EXPECT_FALSE(std::filesystem::exists(sandbox_.RuntimeFolder()));
}

} // namespace
} // namespace comtest
