/*
 * Publishes a server's description of itself as a JSON file and reads it back for clients. The
 * process ID in the file ties it to its writer: RemoveServerInfo deletes the file only if it
 * carries the caller's ID, and ReadServerInfo accepts it only if it carries the ID of the process
 * serving now. A file left behind by a server that has ended is therefore ignored.
 */
#include "ServerInfo.h"

#include <com/PlayerAutomation.h>
#include <com/Remote.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace jukebox {

namespace {

using nlohmann::json;

std::optional<ServerInfo> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // With exceptions turned off, malformed text gives a discarded value, which fails the
    // is_object test below.
    const json data = json::parse(in, nullptr, false);
    if (!data.is_object() || !data.contains("pid") || !data["pid"].is_number_integer())
        return std::nullopt;
    ServerInfo info;
    info.pid = data["pid"].get<pid_t>();
    // A member that is missing or not a string reads as empty; only the process ID is required.
    const auto text = [&](const char* key) {
        return data.contains(key) && data[key].is_string() ? data[key].get<std::string>() : std::string();
    };
    info.backend = text("backend");
    info.source = text("source");
    info.log = text("log");
    if (data.contains("faults") && data["faults"].is_object())
        for (const auto& [source, message] : data["faults"].items())
            if (message.is_string())
                info.faults[source] = message.get<std::string>();
    return info;
}

} // namespace

std::filesystem::path ServerInfoPath() { return std::filesystem::path(com::RuntimeFolderPath()) / "jukebox.json"; }

bool PublishServerInfo(const ServerInfo& info)
{
    json data = {{"pid", info.pid}, {"backend", info.backend}, {"source", info.source}, {"log", info.log},
                 {"faults", info.faults}};
    const std::filesystem::path path = ServerInfoPath();
    // The process ID keeps two writers apart, and staying in the same folder lets the rename
    // replace the old file in one step.
    const std::filesystem::path temporary = path.string() + "." + std::to_string(::getpid()) + ".tmp";
    {
        // The inner block closes the stream before the rename makes the file visible under its
        // final name.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << data.dump() << '\n';
        out.flush();
    }
    std::error_code error;
    if (!std::ifstream(temporary)) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    std::filesystem::rename(temporary, path, error);
    if (error)
        std::filesystem::remove(temporary, error);
    return !error;
}

void RemoveServerInfo()
{
    const std::filesystem::path path = ServerInfoPath();
    // Another server may have published its own file meanwhile; that one has a different ID and
    // stays.
    if (const std::optional<ServerInfo> info = ReadFile(path); info && info->pid == ::getpid()) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
}

std::optional<ServerInfo> ReadServerInfo()
{
    const pid_t serving = com::ServingProcess(CLSID_PlayerApp);
    if (serving == 0)
        return std::nullopt;
    std::optional<ServerInfo> info = ReadFile(ServerInfoPath());
    if (!info || info->pid != serving)
        return std::nullopt;
    return info;
}

} // namespace jukebox
