#pragma once
// The resource compiler: checks a plug-in's declarations and writes their blob.

#include <sdk/resources/Declarations.h>

#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rescomp {

/** One line per fault of the set; empty when the host can take it. */
std::vector<std::string> Check(const pmres::ResourceSet& set);

/**
 * The command line: `--output FILE` (required) or `--help`. `args` excludes the
 * program name. Returns the exit status: 0 written (or help), 1 otherwise.
 */
int Run(std::string_view program, std::span<const std::string_view> args,
        const std::function<pmres::ResourceSet()>& declarations, std::ostream& out, std::ostream& err);

} // namespace rescomp
