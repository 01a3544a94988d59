/*
 * Extracts the resource section of a plug-in library by parsing the file with libelf, without
 * loading the library or running its code. ReadResourceSection opens the file, checks that the
 * tables and the section lie inside it and copies the bytes out; ReadPluginResources decodes that
 * copy. Faults found on the way, including decoding ones, leave as ResourceReadError with the path
 * in front, so callers have one type to catch.
 */
#include <pagehost/ResourceReader.h>

#include <sdk/resources/ResourceBlob.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pagehost {
namespace {

/** Messages are single lines, whatever the libraries below put in them. */
std::string OneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Sole owner of a descriptor. Copying is barred because two owners would close the same number
// twice; a negative value, from a failed open, is never closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

struct ElfEnd {
    void operator()(Elf* elf) const { elf_end(elf); }
};
using ElfHandle = std::unique_ptr<Elf, ElfEnd>;

// With -1, elf_errmsg gives a string even when no error is recorded; with 0 it could give null,
// from which a std::string must not be built.
std::string ElfFault() { return elf_errmsg(-1); }

/** Whether [offset, offset + size) lies within a file of `fileSize` bytes. */
bool Within(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize)
{
    // Written without offset + size, which could wrap around. For a file of 100 bytes, offset 90
    // and size 20 fail because 20 exceeds the 10 left. The first test keeps the subtraction from
    // going below zero.
    return offset <= fileSize && size <= fileSize - offset;
}

} // namespace

ResourceReadError::ResourceReadError(const std::string& path, const std::string& fault)
    : std::runtime_error(OneLine(path + ": " + fault))
{
}

std::vector<std::byte> ReadResourceSection(const std::string& libraryPath)
{
    // libelf requires this call before elf_begin; the static makes it happen once per process.
    static const bool elfReady = elf_version(EV_CURRENT) != EV_NONE;
    if (!elfReady)
        throw ResourceReadError(libraryPath, "libelf is unusable");

    // The descriptor outlives the ELF handle that reads through it.
    const FileDescriptor fd(::open(libraryPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        throw ResourceReadError(libraryPath, std::string("cannot open: ") + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        throw ResourceReadError(libraryPath, std::string("cannot read: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw ResourceReadError(libraryPath, "not a regular file");

    const ElfHandle elf(elf_begin(fd.Get(), ELF_C_READ, nullptr));
    if (!elf)
        throw ResourceReadError(libraryPath, "cannot read: " + ElfFault());
    if (elf_kind(elf.get()) != ELF_K_ELF)
        throw ResourceReadError(libraryPath, "not an ELF file");

    elf_errno(); // forget faults of earlier files
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    GElf_Ehdr ehdr;
    std::size_t count = 0;
    std::size_t names = 0;
    // The count and the name table's index come from libelf calls, not from the header's 16-bit
    // fields, which cannot hold large section numbers.
    if (!gelf_getehdr(elf.get(), &ehdr) || elf_getshdrnum(elf.get(), &count) != 0 ||
        elf_getshdrstrndx(elf.get(), &names) != 0)
        throw ResourceReadError(libraryPath, "malformed ELF file: " + ElfFault());
    // A table of 30 headers of 64 bytes, for example, needs 1920 bytes from e_shoff onwards.
    if (!Within(ehdr.e_shoff, std::uint64_t{count} * ehdr.e_shentsize, fileSize))
        throw ResourceReadError(libraryPath, "truncated ELF file: its section headers lie past its end");

    const std::string section = pmres::kResourceSectionName;
    for (Elf_Scn* scn = elf_nextscn(elf.get(), nullptr); scn; scn = elf_nextscn(elf.get(), scn)) {
        GElf_Shdr header;
        if (!gelf_getshdr(scn, &header))
            throw ResourceReadError(libraryPath, "malformed ELF file: " + ElfFault());
        const char* name = elf_strptr(elf.get(), names, header.sh_name);
        // A section whose name cannot be read is passed over; the recorded error is reported after
        // the loop if no section matches.
        if (!name || section != name)
            continue;
        // Such a section states a size but occupies no bytes in the file.
        if (header.sh_type == SHT_NOBITS)
            throw ResourceReadError(libraryPath, "resource section " + section + " has no contents in the file");
        if (!Within(header.sh_offset, header.sh_size, fileSize))
            throw ResourceReadError(libraryPath, "truncated ELF file: resource section " + section + " lies past its end");
        // Raw bytes: no translation for the file's byte order.
        Elf_Data* data = elf_rawdata(scn, nullptr);
        if (!data) {
            // An empty section is a valid, empty result, not a fault.
            if (header.sh_size == 0)
                return {};
            throw ResourceReadError(libraryPath, "resource section " + section + " is unreadable: " + ElfFault());
        }
        const auto* bytes = static_cast<const std::byte*>(data->d_buf);
        // Copied because libelf's buffer goes away with the ELF handle on return.
        return bytes ? std::vector<std::byte>(bytes, bytes + data->d_size) : std::vector<std::byte>{};
    }
    // elf_nextscn answers null both at the end and on error, so the error state tells a damaged
    // file from one that lacks the section.
    if (const int fault = elf_errno(); fault != 0)
        throw ResourceReadError(libraryPath, std::string("malformed ELF file: ") + elf_errmsg(fault));
    throw ResourceReadError(libraryPath, "no resource section " + section);
}

pmres::ResourceSet ReadPluginResources(const std::string& libraryPath)
{
    const std::vector<std::byte> blob = ReadResourceSection(libraryPath);
    try {
        return pmres::Decode(blob);
    } catch (const pmres::ResourceFormatError& e) {
        throw ResourceReadError(libraryPath, e.what());
    }
}

} // namespace pagehost
