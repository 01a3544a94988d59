// Fuzzes the resource blob reader with arbitrary bytes: a blob decodes or is
// refused with a ResourceFormatError, and what decodes encodes to a blob that
// decodes and encodes to the very same bytes (bytes, so that NaN frames count).

#include <sdk/resources/ResourceBlob.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::byte> blob(reinterpret_cast<const std::byte*>(data), size);
    pmres::ResourceSet set;
    try {
        set = pmres::Decode(blob);
    } catch (const pmres::ResourceFormatError&) {
        return 0;
    }
    const std::vector<std::byte> again = pmres::Encode(set);
    if (pmres::Encode(pmres::Decode(again)) != again)
        std::abort();
    return 0;
}
