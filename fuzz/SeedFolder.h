#pragma once
// What every seed generator shares: the folder named on its command line, and
// writing one seed file into it.

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

/** The one argument, the seed folder; none (after a usage line) otherwise. */
inline std::optional<std::string> SeedFolder(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return std::nullopt;
    }
    return std::string(argv[1]);
}

/** Writes `bytes` as `folder`/`name`; false (reported) when that fails. */
inline bool WriteSeed(const std::string& folder, const std::string& name, const void* bytes, std::size_t size)
{
    const std::string path = folder + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), std::streamsize(size));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

template <class Bytes> bool WriteSeed(const std::string& folder, const std::string& name, const Bytes& bytes)
{
    return WriteSeed(folder, name, bytes.data(), bytes.size() * sizeof(bytes[0]));
}
