#pragma once
// Why the last activation of a local server on this thread failed, in words:
// for a command-line client that explains a failure (`jukebox status`) or a
// host that reports more when asked to.
//
// With COMRT_VERBOSE set to anything but "" or "0", every failed activation
// also writes one line "comrt: REASON (0xCODE)" to standard error.

#include <com/IUnknown.h>

#include <string>

namespace com {

struct ActivationFailure {
    /** What the activation answered; S_OK when it succeeded (or none ran yet on this thread). */
    HRESULT code = S_OK;
    /**
     * One line saying what failed, naming the file, folder or program at
     * fault: "... is not registered (no entry ...)", "the runtime folder ...
     * is not safe: ...", "... exited with status 1 before it listened: LAST
     * LINE", ... Empty after a success.
     */
    std::string reason;
};

/** The last activation on the calling thread (ActivateLocalServer, or CoCreateInstance through it). */
const ActivationFailure& LastActivationFailure();

} // namespace com
