#pragma once
// `jukebox status`: the player's state as JSON on standard output, as a client
// reads it (starting the server when none runs), with the backend the server
// uses; and every failure explained in words on standard error.

#include <com/IUnknown.h>

#include <ostream>
#include <string>

namespace jukebox {

/** The exit codes of `jukebox status`. */
enum StatusExit : int {
    /** The player answered every call. */
    kStatusOk = 0,
    /** The player answered, but a call failed or the server reports a fault (such as MPD out of reach). */
    kStatusPlayerFault = 1,
    /** The player is not registered. */
    kStatusNotRegistered = 2,
    /** Refused as unsafe: the registry entry, the program it names, or the runtime folder. */
    kStatusRefused = 3,
    /** The server could not be started. */
    kStatusNotStarted = 4,
    /** The server took the connection but did not answer in time, or went away. */
    kStatusNoAnswer = 5,
};

/** The exit codes as `jukebox --help` lists them. */
extern const char* const kStatusExitCodesHelp;

/** A failure, in words, and the exit code that goes with it. */
struct Explanation {
    int exitCode = kStatusOk;
    std::string words;
};

/** Why the player could not be reached: what CoCreateInstance answered and the activation's reason. */
Explanation ExplainActivationFailure(HRESULT code, const std::string& reason);

/**
 * Runs the command. `settingsBackend` is the backend the settings name, to
 * point out a running server that serves another one. Answers a StatusExit.
 */
int ShowStatus(const std::string& settingsBackend, std::ostream& out, std::ostream& err);

} // namespace jukebox
