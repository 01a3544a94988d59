#pragma once
// Why the last activation of a local server failed, in words:
// for a command-line client that explains a failure (`jukebox status`) or a
// host that reports more when asked to.
//
// With COMRT_VERBOSE set to anything but "" or "0", every failed activation
// also writes one line "comrt: REASON (0xCODE)" to standard error.

#include <com/IUnknown.h>

#include <string>

namespace com {

struct ActivationFailure {
    /** What the activation answered; S_OK when it succeeded (or none ran yet). */
    HRESULT code = S_OK;
    /**
     * One line saying what failed, naming the file, folder or program at
     * fault: "... is not registered (no entry ...)", "the runtime folder ...
     * is not safe: ...", "... exited with status 1 before it listened: LAST
     * LINE", ... Empty after a success.
     */
    std::string reason;
};

/**
 * The last activation in this process (ActivateLocalServer, or CoCreateInstance
 * through it), which clients make on their main thread; any thread may ask.
 */
ActivationFailure LastActivationFailure();

} // namespace com
