// Where the build's programs and libraries look for the shared libraries they
// need: in folders named by absolute paths or relative to their own file
// ($ORIGIN), never in the working folder, which an empty or relative run path
// entry would make the loader search first. Read from the files themselves,
// and seen from the programs started in a folder full of junk libraries.

#include "support/ComSandbox.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gelf.h>
#include <gtest/gtest.h>
#include <libelf.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

/** What an executable or shared object tells the loader about the libraries it needs. */
struct LinkEntries {
    std::vector<std::string> needed;
    /** The DT_RUNPATH and DT_RPATH strings, each with its tag's name. */
    std::vector<std::pair<std::string, std::string>> runPaths;
};

class OpenFile {
public:
    explicit OpenFile(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Fd() const { return fd_; }

private:
    int fd_;
};

struct ElfEnd {
    void operator()(Elf* elf) const { elf_end(elf); }
};

/** The link entries of `path`; none when it is not an ELF executable or shared object. */
std::optional<LinkEntries> ReadLinkEntries(const fs::path& path)
{
    if (elf_version(EV_CURRENT) == EV_NONE)
        throw std::runtime_error(elf_errmsg(-1));
    const OpenFile file(path);
    if (file.Fd() < 0)
        return std::nullopt;
    const std::unique_ptr<Elf, ElfEnd> elf(elf_begin(file.Fd(), ELF_C_READ, nullptr));
    GElf_Ehdr header;
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF || !gelf_getehdr(elf.get(), &header) ||
        (header.e_type != ET_EXEC && header.e_type != ET_DYN))
        return std::nullopt;
    LinkEntries entries;
    for (Elf_Scn* scn = elf_nextscn(elf.get(), nullptr); scn; scn = elf_nextscn(elf.get(), scn)) {
        GElf_Shdr section;
        if (!gelf_getshdr(scn, &section) || section.sh_type != SHT_DYNAMIC || section.sh_entsize == 0)
            continue;
        Elf_Data* data = elf_getdata(scn, nullptr);
        for (std::size_t i = 0; data && i < section.sh_size / section.sh_entsize; ++i) {
            GElf_Dyn entry;
            if (!gelf_getdyn(data, static_cast<int>(i), &entry))
                break;
            const char* text = nullptr;
            if (entry.d_tag == DT_NEEDED || entry.d_tag == DT_RUNPATH || entry.d_tag == DT_RPATH)
                text = elf_strptr(elf.get(), section.sh_link, entry.d_un.d_val);
            if (!text)
                continue;
            if (entry.d_tag == DT_NEEDED)
                entries.needed.emplace_back(text);
            else
                entries.runPaths.emplace_back(entry.d_tag == DT_RUNPATH ? "RUNPATH" : "RPATH", text);
        }
    }
    return entries;
}

/** Why the loader would take `entry` of a run path against the working folder; empty when it would not. */
std::string WorkingFolderFault(const std::string& entry)
{
    if (entry.empty())
        return "an empty entry, which is the working folder";
    if (entry.front() == '/' || entry.rfind("${ORIGIN}", 0) == 0)
        return {};
    if (entry.rfind("$ORIGIN", 0) == 0 && (entry.size() == 7 || entry[7] == '/'))
        return {};
    return "the entry \"" + entry + "\", relative to the working folder";
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type begin = 0;
    for (std::string::size_type end; (end = text.find(separator, begin)) != std::string::npos; begin = end + 1)
        parts.push_back(text.substr(begin, end - begin));
    parts.push_back(text.substr(begin));
    return parts;
}

/** The build's programs and the libraries it makes that the programs load. */
const std::vector<std::string>& ShippedFiles()
{
    static const std::vector<std::string> files{PAGEHOST_PATH, JUKEBOX_PATH, DESKTOP_LIBRARY_PATH,
                                                MELODEX_LIBRARY_PATH, VELMARCOMMON_LIBRARY_PATH};
    return files;
}

TEST(LibrarySearch, NoRunPathInTheBuildNamesTheWorkingFolder)
{
    std::set<std::string> withRunPath;
    std::ostringstream faults;
    // Other tests may add and remove files in the build tree meanwhile: a file that goes away is passed over.
    std::error_code error, gone;
    for (fs::recursive_directory_iterator it(BUILD_DIR, error), end; !error && it != end; it.increment(error)) {
        // CMake's own probes and the object files.
        if (it->is_directory(gone) && it->path().filename() == "CMakeFiles") {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink(gone) || !it->is_regular_file(gone))
            continue;
        const std::optional<LinkEntries> entries = ReadLinkEntries(it->path());
        if (!entries)
            continue;
        for (const auto& [tag, runPath] : entries->runPaths) {
            withRunPath.insert(it->path().string());
            for (const std::string& entry : Split(runPath, ':'))
                if (const std::string fault = WorkingFolderFault(entry); !fault.empty())
                    faults << it->path().string() << ": " << tag << " [" << runPath << "] has " << fault << '\n';
        }
    }
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(faults.str(), "");
    // Each of them loads a library of this build, which it finds through its run path.
    for (const std::string& file : ShippedFiles())
        EXPECT_EQ(withRunPath.count(file), 1u) << file << " was not read, or has no run path";
}

TEST(LibrarySearch, ProgramsStartedAmongJunkLibrariesLoadTheRealOnes)
{
    // The plug-ins start up: they meet no real registry or folders of the user's.
    const comtest::ComSandbox sandbox;
    const comtest::ScopedEnv state{"XDG_STATE_HOME", sandbox.Path("state")};
    const comtest::ScopedEnv config{"XDG_CONFIG_HOME", sandbox.Path("config")};
    TempDir junk, plugins, data, home, scripts;
    // A file that is no library, under the name of every library the programs and their plug-ins need.
    std::set<std::string> needed;
    for (const std::string& file : ShippedFiles()) {
        const std::optional<LinkEntries> entries = ReadLinkEntries(file);
        ASSERT_TRUE(entries) << file;
        needed.insert(entries->needed.begin(), entries->needed.end());
    }
    for (const std::string& name : needed)
        std::ofstream(junk.Path(name)) << "not a library\n";
    ASSERT_EQ(needed.count("libpmsdk.so.4"), 1u);
    ASSERT_EQ(needed.count("libcomrt.so.4"), 1u);
    fs::create_directory(home.Path("run"));
    fs::permissions(home.Path("run"), fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(scripts.Path("quit.js")) << "$.writeln('window ready');\nhost.menu('File:Quit');\n";

    const std::string there = "cd " + junk.Root().string() + " && HOME=" + home.Path("home") +
                              " XDG_DATA_HOME=" + home.Path("data") + " XDG_CACHE_HOME=" + home.Path("cache") +
                              " XDG_RUNTIME_DIR=" + home.Path("run") + " ";
    const std::string desktop = there + "QT_QPA_PLATFORM=offscreen " + PAGEHOST_PATH;
    const struct {
        const char* what;
        std::string program;
        std::string arguments;
        /** What its standard output and its standard error hold. */
        std::vector<std::string> out, err;
    } runs[] = {
        {"pagehost --help", there + PAGEHOST_PATH, "--help", {"--headless"}, {}},
        {"jukebox --help", there + JUKEBOX_PATH, "--help", {"--register"}, {}},
        {"pagehost --headless with the build's plug-ins", there + PAGEHOST_PATH,
         "--headless --verbose --data-dir " + data.Path("headless"), {},
         {"pagehost: loaded " + std::string(MELODEX_LIBRARY_PATH) + " (plug-in 0xA8230",
          "pagehost: loaded " + std::string(VELMARCOMMON_LIBRARY_PATH) + " ("}},
        {"pagehost in its window", desktop,
         "--plugins " + plugins.Root().string() + " --data-dir " + data.Path("window") + " --script " +
             scripts.Path("quit.js"),
         {"window ready\n"}, {}},
    };
    for (const auto& run : runs) {
        const CommandResult result = RunCommand(run.program, run.arguments);
        EXPECT_EQ(result.status, 0) << run.what << '\n' << result.err;
        for (const std::string& part : run.out)
            EXPECT_NE(result.out.find(part), std::string::npos) << run.what << ": " << part << '\n' << result.out;
        for (const std::string& part : run.err)
            EXPECT_NE(result.err.find(part), std::string::npos) << run.what << ": " << part << '\n' << result.err;
    }

    // The junk is what the loader refuses, were it to look there.
    const CommandResult misled = RunCommand("LD_LIBRARY_PATH=" + junk.Root().string() + " " + PAGEHOST_PATH, "--help");
    EXPECT_NE(misled.status, 0) << misled.out;
    EXPECT_NE(misled.err.find("error while loading shared libraries"), std::string::npos) << misled.err;
}

} // namespace
