// Reading a plug-in library's resources from its file.
#include <pagehost/ResourceReader.h>

#include <rescomp/Declarations.h>
#include <sdk/resources/ResourceBlob.h>

#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <gelf.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;
using testing::StartsWith;

const std::string kMarkerPlugin = MARKER_PLUGIN_PATH;
const std::string kPlainLibrary = PLAIN_LIBRARY_PATH;

/** Where the marker plug-in's static initialiser leaves its mark in this test. */
class MarkTest : public testing::Test {
protected:
    // The variable has to be set before the library is loaded, since its static initialiser runs
    // inside dlopen.
    void SetUp() override { ::setenv("MARKER_PLUGIN_MARK", mark_.c_str(), 1); }
    void TearDown() override { ::unsetenv("MARKER_PLUGIN_MARK"); }

    // Declared before mark_, whose initialiser calls dir_.Path. Each test gets its own fixture
    // object, and so a directory without an old mark.
    TempDir dir_;
    const std::string mark_ = dir_.Path("mark");
};

TEST_F(MarkTest, LoadingTheFixtureLeavesTheMark)
{
    // Shows the mark works, so that its absence below means something.
    void* handle = ::dlopen(kMarkerPlugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    EXPECT_TRUE(fs::exists(mark_));
    ::dlclose(handle);
}

TEST_F(MarkTest, ReadsTheDeclarationsWithoutRunningTheLibrary)
{
    // RTLD_NOLOAD answers a handle only for a library that is already in the process. If it were,
    // its initialiser would have run earlier and the missing mark would prove nothing.
    ASSERT_EQ(::dlopen(kMarkerPlugin.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "already loaded";
    EXPECT_EQ(pagehost::ReadPluginResources(kMarkerPlugin), PluginResourceDeclarations());
    EXPECT_FALSE(fs::exists(mark_));
    // The reader must not leave the library loaded either, which the mark alone would not show.
    EXPECT_EQ(::dlopen(kMarkerPlugin.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// The header means something only when found is true; after a failed search it may hold the last
// section looked at.
struct SectionHeader {
    GElf_Shdr header{};
    bool found = false;
};

// Owns the descriptor, so it must not be copied: each copy would close the same number.
struct Fd {
    int fd;
    ~Fd() { ::close(fd); }
};

struct ElfEnd {
    void operator()(Elf* elf) const { elf_end(elf); }
};

/** The header of the library's section `name`, read independently of the reader under test. */
SectionHeader FindSection(const std::string& path, const char* name)
{
    // libelf needs elf_version before elf_begin. The descriptor is declared before the Elf handle
    // so that it is closed after elf_end has run.
    SectionHeader result;
    elf_version(EV_CURRENT);
    const Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    const std::unique_ptr<Elf, ElfEnd> elf(elf_begin(file.fd, ELF_C_READ, nullptr));
    std::size_t names = 0;
    // A file that could not be opened gives a null handle, and one that is not ELF has no section
    // name table; both end as not found.
    if (!elf || elf_getshdrstrndx(elf.get(), &names) != 0)
        return result;
    // Starting from null skips the reserved section 0. After a match the loop still steps scn
    // once, but the header is filled only in the body, so it keeps the matching section.
    for (Elf_Scn* scn = elf_nextscn(elf.get(), nullptr); scn && !result.found; scn = elf_nextscn(elf.get(), scn)) {
        gelf_getshdr(scn, &result.header);
        const char* n = elf_strptr(elf.get(), names, result.header.sh_name);
        result.found = n && std::string(n) == name;
    }
    return result;
}

TEST(ResourceSection, IsInTheFileButNotLoaded)
{
    const SectionHeader s = FindSection(kMarkerPlugin, pmres::kResourceSectionName);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.header.sh_type, SHT_PROGBITS);
    // Without SHF_ALLOC the loader does not map the section, so its bytes have to come from the
    // file.
    EXPECT_EQ(s.header.sh_flags & SHF_ALLOC, 0u);
    EXPECT_EQ(pmres::Decode(pagehost::ReadResourceSection(kMarkerPlugin)), PluginResourceDeclarations());
}

void Copy(const std::string& from, const std::string& to) { fs::copy_file(from, to); }

/** Overwrites `count` bytes at `offset` of the file with `value`. */
void Scribble(const std::string& path, std::uint64_t offset, std::size_t count, char value)
{
    // Opening for both reading and writing keeps the existing bytes; output alone would truncate
    // the file.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f << std::string(count, value);
}

struct FaultCase {
    const char* name;
    /** Makes the file to read in `dir` and answers its path. */
    std::function<std::string(const TempDir& dir)> make;
    // The text expected after "path: ". It is matched as a prefix, so the corrupt blob's case can
    // stop before the decoder's own detail.
    std::string fault;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const FaultCase kFaults[] = {
    {"Missing", [](const TempDir& d) { return d.Path("absent.so"); }, "cannot open: No such file or directory"},
    {"Directory", [](const TempDir& d) { return d.Root().string(); }, "not a regular file"},
    {"Empty",
     [](const TempDir& d) {
         std::ofstream(d.Path("empty.so"));
         return d.Path("empty.so");
     },
     "not an ELF file"},
    {"Text",
     [](const TempDir& d) {
         // The temporary stream closes at the end of the statement, so the text is on disk before
         // the path is handed back.
         std::ofstream(d.Path("text.so")) << "INPUT(-lfoo)\n";
         return d.Path("text.so");
     },
     "not an ELF file"},
    {"NoSection", [](const TempDir&) { return kPlainLibrary; }, "no resource section .pagehost.resources"},
    {"TruncatedLibrary",
     [](const TempDir& d) {
         const std::string path = d.Path("truncated.so");
         Copy(kMarkerPlugin, path);
         // Cutting the file in half keeps the ELF header at its start, whose offset to the section
         // headers then points past the end.
         fs::resize_file(path, fs::file_size(path) / 2);
         return path;
     },
     "truncated ELF file: its section headers lie past its end"},
    {"CorruptBlob",
     [](const TempDir& d) {
         const std::string path = d.Path("corrupt.so");
         Copy(kMarkerPlugin, path);
         const GElf_Shdr h = FindSection(kMarkerPlugin, pmres::kResourceSectionName).header;
         // Only the section's contents are overwritten. The ELF structure stays whole, so the
         // section is still found and the failure comes from decoding.
         Scribble(path, h.sh_offset, h.sh_size, '\x7f');
         return path;
     },
     "malformed resource section: "},
};

class ReadFault : public testing::TestWithParam<FaultCase> {};

TEST_P(ReadFault, IsOneLineNamingTheFile)
{
    const TempDir dir;
    const std::string path = GetParam().make(dir);
    try {
        // Another type of exception would pass the handler below and fail the test, so callers can
        // rely on ResourceReadError for these cases.
        pagehost::ReadPluginResources(path);
        FAIL() << "read " << path;
    } catch (const pagehost::ResourceReadError& e) {
        const std::string what = e.what();
        EXPECT_THAT(what, StartsWith(path + ": " + GetParam().fault));
        EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadFault, testing::ValuesIn(kFaults),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
