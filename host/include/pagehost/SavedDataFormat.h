#pragma once
// The saved-data file's bytes (docs/saved-data.md): the records of the
// persistent implementations, by implementation ID, under a checksum. Pure
// functions on memory; reading and writing the file is the database's.

#include <sdk/IDs.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace pagehost {

/** The bytes each implementation wrote, by implementation ID. */
using SavedRecords = std::map<ImplementationID, std::vector<std::uint8_t>>;

inline constexpr std::uint8_t kSavedDataMagic[4] = {'P', 'H', 'S', 'D'};
inline constexpr std::uint32_t kSavedDataVersion = 1;
/** Files larger than this are refused without reading them. */
inline constexpr std::size_t kSavedDataMaxSize = 16 * 1024 * 1024;

/** Why bytes were refused as saved data. */
enum class SavedDataFault {
    kNone,
    /** Shorter than the header and checksum, or cut inside the magic. */
    kTruncated,
    /** Not saved data of this host: another magic. */
    kForeign,
    /** Saved data of a format version this host does not read. */
    kUnknownVersion,
    /** The checksum does not match the bytes before it. */
    kChecksum,
    /** Sound checksum, but records that do not fit or are out of order. */
    kCorrupt,
    /** Larger than kSavedDataMaxSize. */
    kTooLarge,
};

/** A few words for a fault, for the host's diagnostics. */
const char* Describe(SavedDataFault fault);

struct SavedDataContents {
    SavedDataFault fault = SavedDataFault::kNone;
    /** Empty unless fault is kNone. */
    SavedRecords records;
};

/** Decodes a whole file. What it accepts, EncodeSavedData gives back byte for byte. */
SavedDataContents DecodeSavedData(std::span<const std::uint8_t> bytes);
/** The file for `records`, in ascending implementation ID order. */
std::vector<std::uint8_t> EncodeSavedData(const SavedRecords& records);
/** CRC-32 (as zlib computes it) of `bytes`. */
std::uint32_t SavedDataChecksum(std::span<const std::uint8_t> bytes);

} // namespace pagehost
