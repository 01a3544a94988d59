#pragma once
// The JSON form of a plug-in's resources (pagehost --dump-resources).
// IDs of the object model's ID spaces are "0x" hexadecimal strings; resource
// IDs, resource types and counts are numbers.

#include <sdk/resources/Declarations.h>

#include <nlohmann/json.hpp>

namespace pagehost {

/** {"resources": [ one object per resource, in declaration order ]} */
nlohmann::json ResourcesToJson(const pmres::ResourceSet& set);

/** One resource: {"kind": ..., "id": ..., and the kind's own fields}. */
nlohmann::json ResourceToJson(const pmres::Resource& resource);

} // namespace pagehost
