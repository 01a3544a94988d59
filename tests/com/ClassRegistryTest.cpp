// The class registry: entries written atomically, read back, refused when unsafe.

#include "support/ComSandbox.h"

#include <com/ClassRegistry.h>
#include <com/Runtime.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace comtest {
namespace {

// Puts one class id through registration, look-up and removal, and checks the result code together
// with the strings handed back. Entries get on disk in two ways: through RegisterLocalServer, or
// by WriteEntry, which gives a file content and modes that registering would not produce. Both
// meet again in LookUpLocalServer, which judges the entry file first and then the program it
// names. The remaining tests cover how the environment picks the folder and what creating a class
// without an entry does.
constexpr CLSID kClass{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

class ClassRegistryTest : public ::testing::Test {
protected:
    // Worked out afresh on each call, because the folder depends on environment variables; the
    // file name is the braced form of the id.
    std::string EntryPath() const { return com::ClassRegistryFolder() + "/" + FormatGUID(kClass); }

    // Goes round RegisterLocalServer, so a test can store what that function refuses, such as
    // "bin/server". The ASSERT inside leaves only this helper, not the test that called it.
    void WriteEntry(const std::string& content, mode_t mode) const
    {
        std::filesystem::create_directories(com::ClassRegistryFolder());
        // The unnamed stream is destroyed at the end of this statement, so the content is written
        // out and the file closed before the mode changes.
        std::ofstream(EntryPath(), std::ios::binary) << content;
        // The mode is set explicitly because a new file's mode is cut by the umask, and an
        // overwritten file keeps its old one. Under umask 022 a wanted 0666 would become 0644 and
        // the refusal would never be seen.
        ASSERT_EQ(::chmod(EntryPath().c_str(), mode), 0);
    }

    ComSandbox sandbox_;
};

TEST_F(ClassRegistryTest, RegisterLookUpReplaceAndUnregister)
{
    std::string found;
    EXPECT_EQ(com::LookUpLocalServer(kClass, &found), REGDB_E_CLASSNOTREG);

    // The space is part of the path: an entry holds one path, not a command line to be split.
    ASSERT_EQ(com::RegisterLocalServer(kClass, "/opt/player/bin/server one"), S_OK);
    ASSERT_EQ(com::LookUpLocalServer(kClass, &found), S_OK);
    EXPECT_EQ(found, "/opt/player/bin/server one");

    // Registering again without unregistering first replaces the entry and is no error.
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
    // `found` still held "/usr/bin/other" from the look-up before, so this shows that a failed
    // look-up clears it.
    EXPECT_TRUE(found.empty());
    // Removing what is not there is a success code of its own; SUCCEEDED() would not tell it from
    // S_OK.
    EXPECT_EQ(com::UnregisterLocalServer(kClass), S_FALSE);
}

TEST_F(ClassRegistryTest, RefusesPathsThatAreNotOneAbsolutePath)
{
    // The last path needs its length of 12: built from the literal alone it would end at the NUL
    // and become the acceptable "/usr/bin/a".
    const std::string paths[] = {"", "relative/server", "/usr/bin/a\nb", std::string("/usr/bin/a\0b", 12)};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(com::RegisterLocalServer(kClass, path), E_INVALIDARG);
    }
    // A refused registration must not leave an entry behind either.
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
    // The group's write bit is 020 and the others' is 002. 0600 and 0644 have neither, 0620 has
    // the first and 0666 has both, and either one is enough for E_ACCESSDENIED. The long path has
    // 5001 characters, more than the 4096 of Linux's PATH_MAX.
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
        // The cases share one entry file. Opening it truncates the old content, and each mode
        // keeps the owner's write bit, so the next case can write over it.
        WriteEntry(c.content, c.mode);
        std::string found = "stale";
        EXPECT_EQ(com::LookUpLocalServer(kClass, &found), c.expected);
        EXPECT_EQ(found, c.path);
    }
}

TEST_F(ClassRegistryTest, RefusedEntriesSayWhy)
{
    std::string found, why;
    EXPECT_EQ(com::LookUpLocalServer(kClass, &found, &why), REGDB_E_CLASSNOTREG);
    EXPECT_NE(why.find("is not registered"), std::string::npos) << why;
    EXPECT_NE(why.find(EntryPath()), std::string::npos) << why;
    WriteEntry("bin/server\n", 0600);
    EXPECT_EQ(com::LookUpLocalServer(kClass, &found, &why), REGDB_E_CLASSNOTREG);
    EXPECT_NE(why.find("does not hold one absolute path"), std::string::npos) << why;
    // 0662 sets the write bits of both group and others, yet the reason for an entry speaks of
    // others only; for programs, further down, the group is named too.
    WriteEntry("/usr/bin/server\n", 0662);
    EXPECT_EQ(com::LookUpLocalServer(kClass, &found, &why), E_ACCESSDENIED);
    EXPECT_NE(why.find(EntryPath() + " is writable by others (mode 0662)"), std::string::npos) << why;
}

/** A program that nobody but its user may change is started; any other is refused, and why names the culprit. */
TEST_F(ClassRegistryTest, ProgramsOthersCouldChangeAreRefused)
{
    // Only root may give a file to another user, so the cases about foreign owners depend on this.
    const bool root = ::geteuid() == 0;
    int made = 0;
    struct Layout {
        std::string top;     // a folder of its own for the case, mode 0755
        std::string program; // what the entry names
    };
    // `top/dir/prog` with the given modes; `owner` of the program when root may give it away.
    const auto folders = [&](mode_t dirMode, mode_t programMode, uid_t owner = ::geteuid()) {
        // The counter gives each call a folder of its own, case1, case2 and so on, so modes and
        // links of one case cannot reach the next.
        Layout layout{sandbox_.Path("case" + std::to_string(++made)), ""};
        const std::string dir = layout.top + "/dir";
        std::filesystem::create_directories(dir);
        layout.program = dir + "/prog";
        std::ofstream(layout.program) << "#!/bin/sh\n";
        // The modes are set after creation because the umask would cut them. The top folder starts
        // at 0755, so by default only `dir` and `prog` can be at fault.
        EXPECT_EQ(::chmod(layout.top.c_str(), 0755), 0);
        EXPECT_EQ(::chmod(dir.c_str(), dirMode), 0);
        EXPECT_EQ(::chmod(layout.program.c_str(), programMode), 0);
        if (owner != ::geteuid()) {
            EXPECT_EQ(::lchown(layout.program.c_str(), owner, owner), 0);
        }
        return layout;
    };
    struct Case {
        const char* what;
        // Run inside the loop, not while the table is built, so a failure while making the layout
        // is reported under the case's trace.
        std::function<Layout()> make;
        HRESULT expected;
        const char* because; // the reason's words after the path at fault
        std::string culprit; // the path the reason names, relative to the case's folder
    };
    // 0757 opens a path to others, 0775 to its group and 0777 to both, and the reason has to name
    // exactly those. A sticky folder passes although it is open to everyone, since there only the
    // owner of a file or folder, or root, may rename or delete.
    std::vector<Case> cases = {
        {"a private program", [&] { return folders(0755, 0755); }, S_OK, "", ""},
        {"writable by others", [&] { return folders(0755, 0757); }, E_ACCESSDENIED,
         " is writable by others (mode 0757)", "/dir/prog"},
        {"writable by its group", [&] { return folders(0755, 0775); }, E_ACCESSDENIED,
         " is writable by its group (mode 0775)", "/dir/prog"},
        {"in a folder others may write", [&] { return folders(0777, 0755); }, E_ACCESSDENIED,
         " is writable by its group and others (mode 0777)", "/dir"},
        {"below a folder its group may write",
         [&] {
             Layout layout = folders(0755, 0755);
             // The program and its own folder are fine here; the empty culprit stands for the top
             // folder, so folders further up count as well.
             EXPECT_EQ(::chmod(layout.top.c_str(), 0775), 0);
             return layout;
         },
         E_ACCESSDENIED, " is writable by its group (mode 0775)", ""},
        {"in a sticky folder, as in /tmp", [&] { return folders(01777, 0755); }, S_OK, "", ""},
        {"through a link to a program others may write",
         [&] {
             // The link lies in a folder with mode 0755, so what is at fault is its target, and
             // the reason names that instead of the link.
             Layout layout = folders(0755, 0757);
             std::filesystem::create_symlink(layout.program, layout.top + "/link");
             layout.program = layout.top + "/link";
             return layout;
         },
         E_ACCESSDENIED, " is writable by others (mode 0757)", "/dir/prog"},
        {"through a link in a folder others may write",
         [&] {
             // The program itself is in order, but whoever may write `open` could point the link
             // elsewhere. Folders passed on the way to a link therefore count like those above its
             // target.
             Layout layout = folders(0755, 0755);
             const std::string open = layout.top + "/open";
             std::filesystem::create_directory(open);
             EXPECT_EQ(::chmod(open.c_str(), 0757), 0);
             std::filesystem::create_symlink("../dir/prog", open + "/link");
             layout.program = open + "/link";
             return layout;
         },
         E_ACCESSDENIED, " is writable by others (mode 0757)", "/open"},
        {"through a relative link and ..",
         [&] {
             Layout layout = folders(0755, 0755);
             std::filesystem::create_directory(layout.top + "/bin");
             // Read from `bin`, the target is top/bin/../dir/./prog, which comes down to
             // top/dir/prog.
             std::filesystem::create_symlink("../dir/./prog", layout.top + "/bin/prog");
             layout.program = layout.top + "/bin/prog";
             return layout;
         },
         S_OK, "", ""},
        {"through a loop of links",
         [&] {
             Layout layout = folders(0755, 0755);
             // `a` leads to `b` and back, so following links has to stop at some bound. The links
             // may be made in this order because a target need not exist yet.
             std::filesystem::create_symlink(layout.top + "/b", layout.top + "/a");
             std::filesystem::create_symlink(layout.top + "/a", layout.top + "/b");
             layout.program = layout.top + "/a";
             return layout;
         },
         E_ACCESSDENIED, ": too many symbolic links", "/a"},
    };
    if (root) {
        cases.push_back({"another user's", [&] { return folders(0755, 0755, 65534); }, E_ACCESSDENIED,
                         " belongs to user 65534", "/dir/prog"});
        // The sticky bit excuses a folder's open mode but not a program that belongs to someone
        // else.
        cases.push_back({"another user's in a sticky folder", [&] { return folders(01777, 0755, 65534); },
                         E_ACCESSDENIED, " belongs to user 65534", "/dir/prog"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Layout layout = c.make();
        // Registering succeeds even for the programs refused below: they are judged at look-up, so
        // a later change of mode counts too.
        ASSERT_EQ(com::RegisterLocalServer(kClass, layout.program), S_OK);
        std::string found = "stale", why = "stale";
        EXPECT_EQ(com::LookUpLocalServer(kClass, &found, &why), c.expected) << why;
        if (c.expected == S_OK) {
            // The path comes back as registered, with links left in it, not as the resolved
            // target.
            EXPECT_EQ(found, layout.program);
            EXPECT_EQ(why, "");
        } else {
            EXPECT_EQ(found, "");
            // For the second case the text sought is the folder case2, then "/dir/prog", then " is
            // writable by others (mode 0757)".
            EXPECT_NE(why.find(layout.top + c.culprit + c.because), std::string::npos) << why;
        }
    }
}

TEST_F(ClassRegistryTest, FolderComesFromTheEnvironment)
{
    struct Case {
        std::optional<std::string> registry, dataHome, home;
        std::string expected;
    };
    // The registry variable wins and is taken as it stands. Next comes XDG_DATA_HOME with
    // comrt/classes added, but only if it is absolute: "relative" is passed over for HOME.
    const Case cases[] = {
        {"/tmp/own", "/data", "/home/u", "/tmp/own"},
        {std::nullopt, "/data", "/home/u", "/data/comrt/classes"},
        {std::nullopt, "relative", "/home/u", "/home/u/.local/share/comrt/classes"},
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share/comrt/classes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // These need names: unnamed temporaries would be destroyed before the folder is asked for.
        ScopedEnv registry("COMRT_CLASS_REGISTRY", c.registry);
        ScopedEnv data("XDG_DATA_HOME", c.dataHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(com::ClassRegistryFolder(), c.expected);
    }
}

TEST_F(ClassRegistryTest, CreatingAnUnregisteredClassFails)
{
    // Pointing at itself makes the variable non-null, so the null found afterwards must have been
    // written by the call.
    void* object = &object;
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    // Asking leaves nothing behind: the runtime folder is the servers' to make.
    EXPECT_FALSE(std::filesystem::exists(sandbox_.RuntimeFolder()));
}

} // namespace
} // namespace comtest
