#pragma once
// Text between the host (UTF-8) and the JavaScript engine, which keeps a
// character outside the Basic Multilingual Plane as its two UTF-16
// surrogates, each encoded on its own in three bytes (CESU-8), as a
// script's own literals hold it. Everything else is the same in both.

#include <string>
#include <string_view>

namespace pagehost::scripting {

/** The engine's form of the UTF-8 text `utf8`: each four-byte character becomes its two surrogates. */
std::string ToEngineText(std::string_view utf8);

/**
 * UTF-8 from the engine's text `text`: each pair of surrogates becomes one
 * four-byte character, a surrogate without its pair U+FFFD; every other
 * byte stays as it is.
 */
std::string FromEngineText(std::string_view text);

} // namespace pagehost::scripting
