#pragma once
// The compiled form of a plug-in's declarations: encoding (resource compiler)
// and decoding (host). The blob is one Cap'n Proto message, schema
// resources.capnp, stored in the library's ELF section kResourceSectionName.

#include <sdk/resources/Declarations.h>

#include <cstddef>
#include <span>
#include <stdexcept>
#include <vector>

namespace pmres {

inline constexpr const char* kResourceSectionName = ".pagehost.resources";
inline constexpr uint16 kResourceFormatVersion = 1;

/** A blob that is not a well-formed resource file; what() names the fault. */
class ResourceFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<std::byte> Encode(const ResourceSet& set);

/** Decodes a blob; throws ResourceFormatError for anything malformed. */
ResourceSet Decode(std::span<const std::byte> blob);

} // namespace pmres
