/*
 * Converts the player's state to JSON and back, and moves that JSON to and from disk. CaptureState
 * combines the two smaller captures, which KeptState also calls to refresh single members.
 * RestoreState takes each member on its own, so one that is missing or of the wrong type does not
 * stop the others. Both ways of saving end in SaveStateText, which replaces the old file only
 * after the new one is written and flushed.
 */
#include "StateStore.h"

#include <utf/Codec.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace jukebox {

using nlohmann::json;
using player::PlayerModel;

json CapturePlaylistMode(const PlayerModel& model, std::size_t playlist)
{
    return {{"name", utf::ToUtf8(model.PlaylistName(playlist))},
            {"shuffle", model.Shuffle(playlist)},
            {"repeat", static_cast<int>(model.Repeat(playlist))}};
}

json CaptureCurrent(const PlayerModel& model)
{
    const auto playlist = model.CurrentPlaylist();
    if (!playlist || !model.CurrentEntry())
        return nullptr;
    // A playing track is recorded as "paused" too, since RestoreState never leaves a track
    // playing.
    const char* playing = model.State() == player::PlayerState::Stopped ? "stopped" : "paused";
    return {{"playlist", utf::ToUtf8(model.PlaylistName(*playlist))},
            {"index", *playlist},
            {"entry", *model.CurrentEntry()},
            {"state", playing}};
}

json CaptureState(const PlayerModel& model)
{
    json state;
    state["version"] = 1;
    state["volume"] = model.Volume();
    state["mute"] = model.Muted();
    json playlists = json::array();
    for (std::size_t p = 0; p < model.PlaylistCount(); ++p)
        playlists.push_back(CapturePlaylistMode(model, p));
    state["playlists"] = std::move(playlists);
    state["current"] = CaptureCurrent(model);
    return state;
}

namespace {

/** The playlist called `name`, preferring position `hint`. */
std::optional<std::size_t> FindPlaylist(const PlayerModel& model, const std::u16string& name, std::size_t hint)
{
    // Trying the kept position first tells playlists of the same name apart: with "Mix" at 0 and
    // 1, hint 1 finds the second, while a search by name alone would stop at 0.
    if (hint < model.PlaylistCount() && model.PlaylistName(hint) == name)
        return hint;
    for (std::size_t p = 0; p < model.PlaylistCount(); ++p)
        if (model.PlaylistName(p) == name)
            return p;
    return std::nullopt;
}

// Gives nothing when `object` is no object, the key is missing or the type differs: a bool is not
// read from 1, nor an integer from 3.5.
template <class T>
std::optional<T> Get(const json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key))
        return std::nullopt;
    const json& value = object.at(key);
    if constexpr (std::is_same_v<T, bool>) {
        if (value.is_boolean())
            return value.get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (value.is_string())
            return value.get<std::string>();
    } else {
        if (value.is_number_integer())
            return value.get<T>();
    }
    return std::nullopt;
}

} // namespace

void RestoreState(const json& state, PlayerModel& model)
{
    if (!state.is_object())
        return;
    if (const auto volume = Get<std::int32_t>(state, "volume"))
        model.SetVolume(*volume);
    if (const auto mute = Get<bool>(state, "mute"))
        model.SetMute(*mute);
    if (state.contains("playlists") && state.at("playlists").is_array()) {
        const json& playlists = state.at("playlists");
        for (std::size_t i = 0; i < playlists.size(); ++i) {
            const auto name = Get<std::string>(playlists[i], "name");
            if (!name)
                continue;
            // The position in the array serves as the hint, because the playlists were saved in
            // model order.
            const auto p = FindPlaylist(model, utf::ToUtf16(*name), i);
            if (!p)
                continue;
            if (const auto shuffle = Get<bool>(playlists[i], "shuffle"))
                model.SetShuffle(*p, *shuffle);
            if (const auto repeat = Get<std::int32_t>(playlists[i], "repeat"))
                model.SetRepeat(*p, *repeat);
        }
    }
    // A missing "current" becomes null, from which Get reads nothing, so the function ends below
    // with volume and modes already restored.
    const json current = state.value("current", json());
    const auto name = Get<std::string>(current, "playlist");
    const auto index = Get<std::size_t>(current, "index");
    const auto entry = Get<std::size_t>(current, "entry");
    if (!name || !entry)
        return;
    // Without a kept index the search prefers position 0; the name still has to match.
    const auto p = FindPlaylist(model, utf::ToUtf16(*name), index.value_or(0));
    // PlayTrack makes the entry current but also starts it, so Stop or Pause must follow. If it
    // refuses the entry, the player's transport is left alone.
    if (!p || model.PlayTrack(*p, *entry) != player::Status::Ok)
        return;
    // Any state other than "stopped", even a missing one, comes back as paused.
    if (Get<std::string>(current, "state") == std::optional<std::string>("stopped"))
        model.Stop();
    else
        model.Pause();
}

json LoadStateFile(const std::filesystem::path& file)
{
    // A file that cannot be opened gives null, which RestoreState ignores, so a first start needs
    // no special case.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return nullptr;
    std::stringstream text;
    text << in.rdbuf();
    try {
        return json::parse(text.str());
    } catch (const json::exception& e) {
        throw std::runtime_error(file.string() + ": malformed state: " + e.what());
    }
}

std::string StateText(const json& state) { return state.dump(2) + "\n"; }

bool SaveStateFile(const std::filesystem::path& file, const json& state, std::string& error)
{
    return SaveStateText(file, StateText(state), error);
}

bool SaveStateText(const std::filesystem::path& file, const std::string& text, std::string& error)
{
    std::error_code ec;
    // An error here is not looked at: if the folder is missing, the open below fails and reports
    // it.
    std::filesystem::create_directories(file.parent_path(), ec);
    const std::string temporary = file.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    // The flush comes before the rename; otherwise a crash could leave the final name on a file
    // whose contents never reached the disk. A short write counts as a failure.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    // close stands on the left of && so that it runs even after a failed write; otherwise the
    // descriptor would leak.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), file.c_str()) != 0) {
        error = file.string() + ": cannot save the state: " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    if (const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace jukebox
