#pragma once
// Reads a plug-in library's resources from its file, without loading it: no
// code of the library runs.

#include <sdk/resources/Declarations.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace pagehost {

/** A library whose resources cannot be read; what() is one line naming the file and the fault. */
class ResourceReadError : public std::runtime_error {
public:
    ResourceReadError(const std::string& path, const std::string& fault);
};

/** The bytes of the library's section pmres::kResourceSectionName (possibly empty). */
std::vector<std::byte> ReadResourceSection(const std::string& libraryPath);

/** The library's declarations, decoded from its resource section. */
pmres::ResourceSet ReadPluginResources(const std::string& libraryPath);

} // namespace pagehost
