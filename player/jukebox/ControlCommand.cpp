/*
 * Turns the words after one player verb into a ControlRequest, then carries that request out
 * through COM calls on the player's application object. ParseControl judges the words alone, so a
 * wrong command line is answered before the player is contacted. RunControl then makes one Run,
 * connects it and hands it to the function for the verb. Run carries the connection and the exit
 * code: a helper that gives up writes its line to the error stream, keeps the code and returns
 * false, and its callers pass that false straight up. Listings are gathered in full before they
 * are printed, so a failure halfway leaves no partial output.
 */
#include "ControlCommand.h"

#include "StatusCommand.h"

#include <utf/Codec.h>

#include <com/ActivationFailure.h>
#include <com/BSTR.h>
#include <com/ComPtr.h>
#include <com/PlayerAutomation.h>
#include <com/Runtime.h>

#include <array>
#include <charconv>
#include <cstdio>

namespace jukebox {

namespace {

using com::ComPtr;

// One row for each verb, which both the usage errors and the callers of Verbs() read. A verb
// without arguments has an empty usage text, not a null one, because Usage dereferences it. The
// size is written out, so a new row needs a new count; a count too high would leave an empty row
// at the end.
constexpr std::array<VerbInfo, 11> kVerbs{{
    {Verb::Play, "play", "[PLAYLIST]", "PLAYLIST",
     "Play: resume, or start the current playlist; with PLAYLIST, start that playlist from its first track"},
    {Verb::Pause, "pause", "", nullptr, "Pause"},
    {Verb::Toggle, "toggle", "", nullptr, "Pause while playing, play otherwise (the panel's play/pause)"},
    {Verb::Next, "next", "", nullptr, "Go to the next track"},
    {Verb::Previous, "previous", "", nullptr, "Go to the previous track"},
    {Verb::Volume, "volume", "[N]", "N", "Set the volume to N, 0 to 100; without N, print it"},
    {Verb::Shuffle, "shuffle", "[on|off]", "SETTING",
     "Turn the current playlist's shuffle on or off; without a word, print it"},
    {Verb::Repeat, "repeat", "[off|one|all]", "SETTING",
     "Set the current playlist's repeat mode; without a word, print it"},
    {Verb::Playlists, "playlists", "", nullptr, "Print the playlists' names, one a line"},
    {Verb::Tracks, "tracks", "NAME", "NAME",
     "Print playlist NAME's tracks, one a line: name, artist, album, separated by tabs (tracks whose file is "
     "missing are left out, as in the panel)"},
    {Verb::Current, "current", "", nullptr,
     "Print the current track as name, artist, album, separated by tabs; or \"nothing is playing\""},
}};

// Searches the table by verb, so the order of the rows does not matter here. The reference points
// into the constant table and stays valid for the whole run.
const VerbInfo& InfoOf(Verb verb)
{
    for (const VerbInfo& info : kVerbs)
        if (info.verb == verb)
            return info;
    // Reached only for a verb without a row, which then borrows the first row's name and usage.
    return kVerbs.front();
}

// Puts the verb in front and its usage behind: for volume and the word 200 the result is `volume:
// "200" is not a volume from 0 to 100 (usage: jukebox volume [N])`.
UsageError Usage(Verb verb, const std::string& what)
{
    const VerbInfo& info = InfoOf(verb);
    std::string words = std::string(info.name) + ": " + what + " (usage: jukebox " + info.name;
    // Without this test a verb that takes nothing would end in a stray space before the closing
    // bracket.
    if (*info.arguments)
        words += std::string(" ") + info.arguments;
    return {words + ")"};
}

std::string Quoted(std::string_view utf8)
{
    // Appended rather than `"\"" + text`: GCC 12 sees a false overlap in that insert when optimising.
    std::string quoted(1, '"');
    // The word goes through OneLine so that a line break typed inside an argument cannot split the
    // single line an error is meant to be.
    quoted += OneLine(utf::ToUtf16(utf8));
    quoted += '"';
    return quoted;
}

/** The index of `word` in `words`, if it is one of them. */
template <std::size_t N>
std::optional<LONG> WordIndex(const std::string& word, const std::array<const char*, N>& words)
{
    for (std::size_t i = 0; i < N; ++i)
        if (word == words[i])
            return LONG(i);
    return std::nullopt;
}

// The position of each word is the value the request carries: off gives 0 and on gives 1, which
// Shuffle tests as false and true.
constexpr std::array<const char*, 2> kShuffleWords{"off", "on"};
// In RepeatModeValue's order.
constexpr std::array<const char*, 3> kRepeatWords{"off", "one", "all"};

std::string Hex(HRESULT code)
{
    // Ten characters and the terminator fit in 16. The cast is there because HRESULT is signed
    // while %X expects an unsigned value.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

/** One run against the player: the calls, and the one line a failure leaves. */
class Run {
public:
    // Only references are kept, so both streams must outlive the Run.
    Run(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

    /** Creates the player as the plug-in does; false (said) when it cannot be reached. */
    bool Connect()
    {
        const HRESULT hr =
            CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app_.out_void());
        // Success without an object is no use to the verbs, which call through App() unchecked, so
        // both are required.
        if (hr == S_OK && app_)
            return true;
        app_.reset();
        const com::ActivationFailure failure = com::LastActivationFailure();
        // The recorded reason is used only when its code equals this call's result; otherwise it
        // may belong to another failure and would mislead.
        const std::string reason = FAILED(hr) && failure.code == hr ? failure.reason : "";
        // A success code that came without an object has no failure to explain, so E_POINTER
        // stands in for it.
        const Explanation why = ExplainActivationFailure(FAILED(hr) ? hr : E_POINTER, reason);
        Say(why.words);
        code_ = why.exitCode;
        return false;
    }

    // Borrowed from this Run: null until Connect has returned true, and not to be kept beyond the
    // Run's life.
    IPlayerApp* App() const { return app_.get(); }

    /** Whether `call` answered S_OK; otherwise says so and keeps the exit code. */
    bool Check(HRESULT hr, const char* call)
    {
        // Only S_OK passes. Other success codes such as S_FALSE are treated as failures too.
        if (hr == S_OK)
            return true;
        // A server lost in the middle of a command is explained by the same function as one that
        // could not be reached at the start, so both follow the same choice of words and exit
        // code.
        if (Lost(hr)) {
            const Explanation why = ExplainActivationFailure(
                hr, call + std::string(hr == RPC_E_TIMEOUT ? " got no answer within the call deadline"
                                                           : " lost the connection"));
            return Fail(why.exitCode, why.words);
        }
        return Fail(kControlCallFailed,
                    "the player failed " + std::string(call) + " (" + Hex(hr) + "); `jukebox status` tells more");
    }

    /**
     * For a call whose failure the panel passes over (an item it leaves out, a
     * size or an artist it counts as none): false (said) only when the server
     * is lost, so that a hung one does not cost a deadline for every item.
     */
    bool Tolerable(HRESULT hr, const char* call) { return !Lost(hr) || Check(hr, call); }

    /** Like Check, and the call must hand out an object. */
    template <class T>
    bool Obtained(HRESULT hr, const ComPtr<T>& object, const char* call)
    {
        // The object is taken by reference because the call that fills it stands in the same
        // argument list; a copy might be made before the call had run.
        if (!Check(hr, call))
            return false;
        return object || Fail(kControlCallFailed, "the player answered " + std::string(call) + " with no object");
    }

    // The result is false in every case, so that a caller can report and leave in one return
    // statement. A later failure would replace the code, which is why callers stop at the first
    // false.
    bool Fail(int code, const std::string& words)
    {
        Say(words);
        code_ = code;
        return false;
    }

    /** The current playlist; false (said) when none is current. */
    bool CurrentPlaylist(ComPtr<IPlayerPlaylist>& playlist)
    {
        if (!Check(app_->get_CurrentPlaylist(playlist.out()), "get_CurrentPlaylist"))
            return false;
        // S_OK with no object is the player's way of saying that nothing is current, so this gets
        // advice of its own instead of going through Obtained.
        return playlist ||
               Fail(kControlCallFailed, "no playlist is current; start one with `jukebox play PLAYLIST`");
    }

    /** The library source's playlist called `name` (UTF-8); false (said) when there is none. */
    bool FindPlaylist(const std::string& name, ComPtr<IPlayerPlaylist>& playlist)
    {
        ComPtr<IPlayerPlaylists> playlists;
        if (!OpenPlaylists(playlists))
            return false;
        const com::BString wanted(utf::ToUtf16(name));
        const HRESULT hr = playlists->get_ItemByName(wanted.get(), playlist.out());
        // Tested ahead of Obtained because it is an answer about the name, not a broken call, and
        // it has its own exit code.
        if (hr == DISP_E_BADINDEX)
            return Fail(kControlUnknownPlaylist, "no playlist is called " + Quoted(name));
        return Obtained(hr, playlist, "playlists.get_ItemByName");
    }

    bool OpenPlaylists(ComPtr<IPlayerPlaylists>& playlists)
    {
        ComPtr<IPlayerSource> source;
        // The && matters: source is filled and checked by the first half before the second half
        // calls through it.
        return Obtained(app_->get_LibrarySource(source.out()), source, "get_LibrarySource") &&
               Obtained(source->get_Playlists(playlists.out()), playlists, "source.get_Playlists");
    }

    /** A string property; false (said) when the read fails. */
    template <class Read>
    bool Text(Read read, const char* call, std::string& text)
    {
        com::BString value;
        if (!Check(read(value.out()), call))
            return false;
        // Cleaning the text here keeps tabs and line breaks inside a name from being read as
        // separators in the printed lines.
        text = OneLine(value.view());
        return true;
    }

    /** A string property as the plug-in reads one for display: empty when the read fails. False as Tolerable. */
    template <class Read>
    bool TextOrEmpty(Read read, const char* call, std::string& text)
    {
        com::BString value;
        const HRESULT hr = read(value.out());
        // The value is looked at only after S_OK; whatever a failed call may have left in it is
        // ignored.
        text = hr == S_OK ? OneLine(value.view()) : std::string();
        return Tolerable(hr, call);
    }

    /** Appends the line of a track to `lines`: name, artist, album. False as Tolerable. */
    bool AddTrackLine(const std::string& name, IPlayerTrack* track, std::vector<std::string>& lines)
    {
        std::string artist, album;
        if (!TextOrEmpty([&](BSTR* s) { return track->get_Artist(s); }, "track.get_Artist", artist) ||
            !TextOrEmpty([&](BSTR* s) { return track->get_Album(s); }, "track.get_Album", album))
            return false;
        // The name must already have been through OneLine, as artist and album have, so that each
        // line holds exactly two tabs. An empty artist still keeps its place between them.
        lines.push_back(name + '\t' + artist + '\t' + album);
        return true;
    }

    /** Prints `lines`, all of them once every call has succeeded. */
    void Print(const std::vector<std::string>& lines)
    {
        for (const std::string& line : lines)
            out_ << line << '\n';
        out_.flush();
    }

    int Code() const { return code_; }

private:
    // These two results mean that further calls would probably fare no better, so even the
    // tolerant readers stop on them.
    static bool Lost(HRESULT hr) { return hr == RPC_E_TIMEOUT || hr == RPC_E_DISCONNECTED; }

    void Say(const std::string& words) { err_ << "jukebox: " << words << '\n'; }

    std::ostream& out_;
    std::ostream& err_;
    ComPtr<IPlayerApp> app_;
    // Stays at success unless Connect or Fail changes it.
    int code_ = kControlOk;
};

bool Toggle(Run& run)
{
    LONG state = kPlayerStopped;
    if (!run.Check(run.App()->get_PlayerState(&state), "get_PlayerState"))
        return false;
    // Anything but playing leads to Play, so a stopped player starts and a paused one resumes.
    return state == kPlayerPlaying ? run.Check(run.App()->Pause(), "Pause") : run.Check(run.App()->Play(), "Play");
}

bool Play(Run& run, const std::string& playlistName)
{
    // An empty name means that none was given. ParseControl refuses an empty word, so the two
    // cases cannot be confused.
    if (playlistName.empty())
        return run.Check(run.App()->Play(), "Play");
    ComPtr<IPlayerPlaylist> playlist;
    return run.FindPlaylist(playlistName, playlist) && run.Check(playlist->PlayFirstTrack(), "playlist.PlayFirstTrack");
}

bool Volume(Run& run, const std::optional<LONG>& volume)
{
    if (volume)
        return run.Check(run.App()->put_SoundVolume(*volume), "put_SoundVolume");
    LONG now = 0;
    if (!run.Check(run.App()->get_SoundVolume(&now), "get_SoundVolume"))
        return false;
    run.Print({std::to_string(now)});
    return true;
}

bool Shuffle(Run& run, const std::optional<LONG>& on)
{
    ComPtr<IPlayerPlaylist> playlist;
    if (!run.CurrentPlaylist(playlist))
        return false;
    // VARIANT_TRUE is -1, so the request's 1 has to be translated and not passed on as it is.
    if (on)
        return run.Check(playlist->put_Shuffle(*on ? VARIANT_TRUE : VARIANT_FALSE), "playlist.put_Shuffle");
    VARIANT_BOOL now = VARIANT_FALSE;
    if (!run.Check(playlist->get_Shuffle(&now), "playlist.get_Shuffle"))
        return false;
    run.Print({now == VARIANT_TRUE ? "on" : "off"});
    return true;
}

bool Repeat(Run& run, const std::optional<LONG>& mode)
{
    ComPtr<IPlayerPlaylist> playlist;
    if (!run.CurrentPlaylist(playlist))
        return false;
    if (mode)
        return run.Check(playlist->put_SongRepeat(*mode), "playlist.put_SongRepeat");
    LONG now = kRepeatOff;
    if (!run.Check(playlist->get_SongRepeat(&now), "playlist.get_SongRepeat"))
        return false;
    // The answer is used as an index into kRepeatWords just below, so a value outside the known
    // modes must be stopped here.
    if (now < kRepeatOff || now > kRepeatAll)
        return run.Fail(kControlCallFailed, "the player answered an unknown repeat mode " + std::to_string(now));
    run.Print({kRepeatWords[std::size_t(now)]});
    return true;
}

bool Playlists(Run& run)
{
    ComPtr<IPlayerPlaylists> playlists;
    LONG count = 0;
    if (!run.OpenPlaylists(playlists) || !run.Check(playlists->get_Count(&count), "playlists.get_Count"))
        return false;
    std::vector<std::string> names;
    // Items are numbered from 1 to count inclusive, and a count of 0 prints nothing and still
    // succeeds.
    for (LONG i = 1; i <= count; ++i) {
        // As in the panel, an item the player does not hand out is left out.
        ComPtr<IPlayerPlaylist> item;
        const HRESULT hr = playlists->get_Item(i, item.out());
        if (!run.Tolerable(hr, "playlists.get_Item"))
            return false;
        // A lost server has already ended the loop above, so what gets here is a single item that
        // failed or came back empty.
        if (hr != S_OK || !item)
            continue;
        std::string name;
        // Unlike a missing item, a name that cannot be read ends the whole command, and nothing is
        // printed.
        if (!run.Text([&](BSTR* s) { return item->get_Name(s); }, "playlist.get_Name", name))
            return false;
        names.push_back(std::move(name));
    }
    run.Print(names);
    return true;
}

bool Tracks(Run& run, const std::string& playlistName)
{
    ComPtr<IPlayerPlaylist> playlist;
    ComPtr<IPlayerTracks> tracks;
    LONG count = 0;
    if (!run.FindPlaylist(playlistName, playlist) ||
        !run.Obtained(playlist->get_Tracks(tracks.out()), tracks, "playlist.get_Tracks") ||
        !run.Check(tracks->get_Count(&count), "tracks.get_Count"))
        return false;
    std::vector<std::string> lines;
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<IPlayerTrack> track;
        // The track pointer is declared inside the loop, so each turn starts empty and releases
        // its track before the next one is fetched.
        const HRESULT hr = tracks->get_Item(i, track.out());
        if (!run.Tolerable(hr, "tracks.get_Item"))
            return false;
        if (hr != S_OK || !track)
            continue;
        std::string name;
        if (!run.Text([&](BSTR* s) { return track->get_Name(s); }, "track.get_Name", name))
            return false;
        // A size that cannot be read counts as 0: the file is missing, and the panel leaves the track out.
        LONG size = 0;
        if (!run.Tolerable(track->get_Size(&size), "track.get_Size"))
            return false;
        // Artist and album are asked for only once the size is known to be above 0, which spares
        // two calls for each track left out. Sizes of 10, 0 and 5 give two lines.
        if (size > 0 && !run.AddTrackLine(name, track.get(), lines))
            return false;
    }
    run.Print(lines);
    return true;
}

bool Current(Run& run)
{
    ComPtr<IPlayerTrack> track;
    if (!run.Check(run.App()->get_CurrentTrack(track.out()), "get_CurrentTrack"))
        return false;
    // No current track is an ordinary answer, so it is printed to the normal output and the exit
    // code stays 0.
    if (!track) {
        run.Print({"nothing is playing"});
        return true;
    }
    std::string name;
    std::vector<std::string> line;
    // An unreadable name becomes an empty column here, whereas Tracks gives up on it.
    if (!run.TextOrEmpty([&](BSTR* s) { return track->get_Name(s); }, "track.get_Name", name) ||
        !run.AddTrackLine(name, track.get(), line))
        return false;
    run.Print(line);
    return true;
}

} // namespace

// The numbers are written out by hand, so this text has to be changed along with the exit code
// constants.
const char* const kControlExitCodesHelp =
    "Exit codes of the player commands (play ... current): 0 done; 1 the player answered with a failure (no\n"
    "current playlist for shuffle or repeat, MPD out of reach); 2 to 5 the player cannot be reached, as for\n"
    "`jukebox status`; 6 no playlist has that name; 64 a wrong command line (nothing was asked of the player).\n"
    "A failure is one line on standard error.";

// The span views the constant table, so callers may keep it as long as they like.
std::span<const VerbInfo> Verbs() { return kVerbs; }

std::variant<ControlRequest, UsageError> ParseControl(Verb verb, const std::vector<std::string>& arguments)
{
    ControlRequest request;
    request.verb = verb;
    // The largest number of arguments the verb accepts. A new verb that takes one must be added
    // here, or its argument is refused before the switch below sees it.
    const std::size_t most = verb == Verb::Play || verb == Verb::Volume || verb == Verb::Shuffle ||
                                     verb == Verb::Repeat || verb == Verb::Tracks
                                 ? 1
                                 : 0;
    if (arguments.size() > most)
        return Usage(verb, most == 0 ? "takes no argument" : "takes one argument; quote a name with spaces");
    const std::optional<std::string> word =
        arguments.empty() ? std::nullopt : std::optional<std::string>(arguments.front());
    switch (verb) {
    case Verb::Play:
        // Refused because RunControl would take an empty playlist name as a plain resume, which is
        // not what the user typed.
        if (word && word->empty())
            return Usage(verb, "the playlist's name is empty");
        request.playlist = word.value_or("");
        break;
    case Verb::Tracks:
        if (!word || word->empty())
            return Usage(verb, "needs a playlist's name");
        request.playlist = *word;
        break;
    case Verb::Volume:
        if (word) {
            LONG volume = -1;
            const char* end = word->data() + word->size();
            const auto [stop, error] = std::from_chars(word->data(), end, volume);
            // The whole word must be a number: 7x stops before the end, +5 does not parse, and a
            // number too large for LONG sets the error. The minus sign is tested separately
            // because -0 would otherwise pass as 0. The empty test comes first so that the first
            // character is not examined when there is none.
            if (word->empty() || (*word)[0] == '-' || error != std::errc() || stop != end || volume > 100)
                return Usage(verb, Quoted(*word) + " is not a volume from 0 to 100");
            request.value = volume;
        }
        break;
    case Verb::Shuffle:
        if (word) {
            // The match is exact, so On or ON is refused. An absent word leaves the value unset,
            // which later means print the setting instead of changing it.
            request.value = WordIndex(*word, kShuffleWords);
            if (!request.value)
                return Usage(verb, Quoted(*word) + " is neither on nor off");
        }
        break;
    case Verb::Repeat:
        if (word) {
            request.value = WordIndex(*word, kRepeatWords);
            if (!request.value)
                return Usage(verb, Quoted(*word) + " is not off, one or all");
        }
        break;
    // The remaining verbs take nothing, and the count above has already turned away any argument.
    default:
        break;
    }
    return request;
}

int RunControl(const ControlRequest& request, std::ostream& out, std::ostream& err)
{
    Run run(out, err);
    if (!run.Connect())
        return run.Code();
    IPlayerApp* app = run.App();
    // The results of the verb functions are dropped on purpose: whatever went wrong has been
    // written out and its code kept in run.
    switch (request.verb) {
    case Verb::Play: Play(run, request.playlist); break;
    case Verb::Pause: run.Check(app->Pause(), "Pause"); break;
    case Verb::Toggle: Toggle(run); break;
    case Verb::Next: run.Check(app->NextTrack(), "NextTrack"); break;
    case Verb::Previous: run.Check(app->PreviousTrack(), "PreviousTrack"); break;
    case Verb::Volume: Volume(run, request.value); break;
    case Verb::Shuffle: Shuffle(run, request.value); break;
    case Verb::Repeat: Repeat(run, request.value); break;
    case Verb::Playlists: Playlists(run); break;
    case Verb::Tracks: Tracks(run, request.playlist); break;
    case Verb::Current: Current(run); break;
    }
    return run.Code();
}

// Replaces each control character with one space, so the length in UTF-16 units stays the same: a
// name holding A, tab, B, line feed, C becomes "A B C". Going unit by unit cannot harm a surrogate
// pair, since surrogates lie far above the ranges tested.
std::string OneLine(std::u16string_view text)
{
    std::u16string line(text);
    for (char16_t& unit : line)
        if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F))
            unit = u' ';
    return utf::ToUtf8(line);
}

} // namespace jukebox
