/*
 * Converts saved records to and from one checksummed block of bytes. The block holds the magic, a
 * version, the records as ID, length and content, and a closing checksum, with numbers stored
 * lowest byte first. DecodeSavedData tests the outer frame before it looks at records, and gives
 * back either all of them or a fault with none. EncodeSavedData writes the same layout, so the two
 * must change together.
 */
#include <pagehost/SavedDataFormat.h>

#include <zlib.h>

#include <algorithm>

namespace pagehost {
namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kRecordHeaderSize = 8;
constexpr std::size_t kChecksumSize = 4;

// The caller must ensure that four bytes exist from at onwards. Bytes 01 02 00 00 give 1 + 2 * 256
// = 513.
std::uint32_t ReadUInt32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}

void AppendUInt32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(value >> shift));
}

SavedDataContents Refused(SavedDataFault fault) { return {fault, {}}; }

static_assert(kSavedDataMaxSize == 16 * 1024 * 1024, "Describe names the size");

} // namespace

const char* Describe(SavedDataFault fault)
{
    switch (fault) {
    case SavedDataFault::kNone:
        return "sound";
    case SavedDataFault::kTruncated:
        return "truncated";
    case SavedDataFault::kForeign:
        return "not saved data of this host";
    case SavedDataFault::kUnknownVersion:
        return "of an unknown format version";
    case SavedDataFault::kChecksum:
        return "damaged (checksum mismatch)";
    case SavedDataFault::kCorrupt:
        return "corrupt (records do not fit)";
    case SavedDataFault::kTooLarge:
        return "too large (more than 16 MiB)";
    }
    // Reached only by a value that is none of the enumerators, for instance one cast from a
    // number.
    return "unreadable";
}

std::uint32_t SavedDataChecksum(std::span<const std::uint8_t> bytes)
{
    // The inner call yields zlib's starting value. crc32_z takes a size_t length, so the span's
    // size is not narrowed.
    return std::uint32_t(crc32_z(crc32_z(0, nullptr, 0), bytes.data(), bytes.size()));
}

SavedDataContents DecodeSavedData(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > kSavedDataMaxSize)
        return Refused(SavedDataFault::kTooLarge);
    // Only the bytes present are compared, so a file cut within the magic, or an empty one, counts
    // as truncated rather than foreign.
    const std::size_t magicShown = std::min(bytes.size(), sizeof kSavedDataMagic);
    if (!std::equal(bytes.begin(), bytes.begin() + std::ptrdiff_t(magicShown), kSavedDataMagic))
        return Refused(SavedDataFault::kForeign);
    if (bytes.size() < kHeaderSize)
        return Refused(SavedDataFault::kTruncated);
    // Tested before the checksum, so another version is reported as such even if its layout
    // differs.
    if (ReadUInt32(bytes, 4) != kSavedDataVersion)
        return Refused(SavedDataFault::kUnknownVersion);
    if (bytes.size() < kHeaderSize + kChecksumSize)
        return Refused(SavedDataFault::kTruncated);
    // The smallest valid block has 12 bytes: end is then 8 and the record loop does not run.
    const std::size_t end = bytes.size() - kChecksumSize;
    if (ReadUInt32(bytes, end) != SavedDataChecksum(bytes.first(end)))
        return Refused(SavedDataFault::kChecksum);

    SavedDataContents contents;
    for (std::size_t at = kHeaderSize; at < end;) {
        if (end - at < kRecordHeaderSize)
            return Refused(SavedDataFault::kCorrupt);
        const ImplementationID impl{ReadUInt32(bytes, at)};
        const std::size_t length = ReadUInt32(bytes, at + 4);
        at += kRecordHeaderSize;
        // Each ID once, ascending: the one encoding of a set of records.
        const bool inOrder = contents.records.empty() || contents.records.rbegin()->first < impl;
        // Comparing length with the space left avoids an overflowing sum. With 5 bytes left, a
        // length of 6 is corrupt.
        if (impl == kInvalidImpl || !inOrder || length > end - at)
            return Refused(SavedDataFault::kCorrupt);
        const auto first = bytes.begin() + std::ptrdiff_t(at);
        contents.records.emplace_hint(contents.records.end(), impl,
                                      std::vector<std::uint8_t>(first, first + std::ptrdiff_t(length)));
        at += length;
    }
    return contents;
}

// A single record of 3 bytes gives 8 + 8 + 3 + 4 = 23 bytes. The size limit is not applied here.
std::vector<std::uint8_t> EncodeSavedData(const SavedRecords& records)
{
    std::vector<std::uint8_t> out(std::begin(kSavedDataMagic), std::end(kSavedDataMagic));
    AppendUInt32(out, kSavedDataVersion);
    for (const auto& [impl, bytes] : records) {
        AppendUInt32(out, impl.Get());
        AppendUInt32(out, std::uint32_t(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    // Computed before anything is appended, so it covers the header and all records but not
    // itself.
    AppendUInt32(out, SavedDataChecksum(out));
    return out;
}

} // namespace pagehost
