// Fuzzes the saved-data reader with arbitrary bytes, and with the same bytes
// with their checksum made right so that mutations reach the records. What
// decodes must encode back to the very same bytes, and each record must read
// through the host's stream up to its end and no further.

#include <pagehost/MemoryStream.h>
#include <pagehost/SavedDataFormat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using pagehost::MemoryStream;

/** Reads `record` as an implementation would: items of mixed sizes until the stream fails. */
void ReadThrough(std::span<const std::uint8_t> record)
{
    MemoryStream stream = MemoryStream::ForReading(record);
    std::size_t lastSize = 0;
    for (std::size_t n = 0; !stream.Failed(); ++n) {
        const std::size_t before = stream.Remaining();
        switch (n % 3) {
        case 0: {
            int16 item = 0;
            stream.XferInt16(item);
            lastSize = 2;
            break;
        }
        case 1: {
            uint32 item = 0;
            stream.XferUInt32(item);
            lastSize = 4;
            break;
        }
        default: {
            bool16 item = kFalse;
            stream.XferBool(item);
            lastSize = 2;
            break;
        }
        }
        if (!stream.Failed() && stream.Remaining() != before - lastSize)
            std::abort();
    }
    if (stream.Remaining() >= lastSize)
        std::abort(); // failed although the item fitted
}

void Check(std::span<const std::uint8_t> bytes)
{
    const pagehost::SavedDataContents contents = pagehost::DecodeSavedData(bytes);
    if (contents.fault != pagehost::SavedDataFault::kNone)
        return;
    const std::vector<std::uint8_t> again = pagehost::EncodeSavedData(contents.records);
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()))
        std::abort();
    for (const auto& [impl, record] : contents.records)
        ReadThrough(record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    Check(input);
    if (size >= 4) {
        std::vector<std::uint8_t> fixed(input.begin(), input.end());
        const std::uint32_t crc = pagehost::SavedDataChecksum(input.first(size - 4));
        for (std::size_t i = 0; i < 4; ++i)
            fixed[size - 4 + i] = std::uint8_t(crc >> (8 * i));
        Check(fixed);
    }
    return 0;
}
