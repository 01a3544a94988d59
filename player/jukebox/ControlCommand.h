#pragma once
// The player verbs of jukebox's command line (`jukebox play`, `jukebox volume
// 30`, `jukebox tracks Focus`, ...), for people and scripts, as mpc and
// playerctl are. Each run is one client of the player, reached through
// activation as the plug-in reaches it (a jukebox is started when none
// serves), and makes the automation calls that the plug-in makes for the same
// action. Output is plain text, one item a line; a failure is one line on the
// error stream and an exit status of its own. Main thread; nothing is kept
// between runs.

#include <com/Types.h>

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace jukebox {

/** The exit codes of the player verbs; 2 to 5 are those of `jukebox status` (StatusExit). */
enum ControlExit : int {
    kControlOk = 0,
    /** The player answered a call with a failure (no current playlist for shuffle, a fault of its backend). */
    kControlCallFailed = 1,
    /** No playlist has the name given. */
    kControlUnknownPlaylist = 6,
    /** The command line was wrong; nothing was asked of the player. */
    kControlUsage = 64,
};

/** The exit codes as `jukebox --help` lists them. */
extern const char* const kControlExitCodesHelp;

enum class Verb { Play, Pause, Toggle, Next, Previous, Volume, Shuffle, Repeat, Playlists, Tracks, Current };

/** One verb as the command line offers it. */
struct VerbInfo {
    Verb verb;
    const char* name;
    /** Its arguments as --help shows them ("" for none). */
    const char* arguments;
    /** The name of its one argument in the verb's own help; null when it takes none. */
    const char* word;
    const char* help;
};

/** Every verb, in the order --help lists them. */
std::span<const VerbInfo> Verbs();

/** What one run asks of the player, checked before any call. */
struct ControlRequest {
    Verb verb = Verb::Play;
    /** Volume 0 to 100, shuffle 0 or 1, repeat a RepeatModeValue; none: read the setting and print it. */
    std::optional<LONG> value;
    /** Play: the playlist to start, empty for none; Tracks: the playlist to list. UTF-8. */
    std::string playlist;
};

/** The usage error of a command line, in words, without the program's name. */
struct UsageError {
    std::string words;
};

/** Reads `verb`'s `arguments` (the words after it); a UsageError for anything it does not take. */
std::variant<ControlRequest, UsageError> ParseControl(Verb verb, const std::vector<std::string>& arguments);

/**
 * Reaches the player and carries `request` out. Prints what it read on `out`
 * (nothing for a verb that only changes the player) and, on failure, exactly
 * one line on `err`. Answers a ControlExit or a StatusExit of 2 to 5.
 */
int RunControl(const ControlRequest& request, std::ostream& out, std::ostream& err);

/**
 * `text` as one line of output: UTF-8, every control character (C0 and C1: a
 * tab, a line break, a terminal's escape) as a space, so that a name can
 * neither split a line nor drive the terminal it is printed on.
 */
std::string OneLine(std::u16string_view text);

} // namespace jukebox
