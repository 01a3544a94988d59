#pragma once
// How a server started by activation tells its activator that it listens.
//
// The activator starts the server with standard error on a pipe to itself, so
// that it learns the server's last line should the server leave, and with the
// write end of a second pipe as descriptor COMRT_ACTIVATION_FD names. Once the
// server listens, LocalServer::Listen points standard error at /dev/null,
// writes kListeningByte to that descriptor and closes it; from then on the
// server has nothing of its activator's.

namespace com {

inline constexpr const char* kActivationFdVariable = "COMRT_ACTIVATION_FD";
/** The descriptor the activation channel has in a started server. */
inline constexpr int kActivationFd = 3;
inline constexpr char kListeningByte = 'L';
/** Written by the started process instead when exec fails, followed by the errno as an int. */
inline constexpr char kExecFailedByte = 'X';

/**
 * In a server started by activation (COMRT_ACTIVATION_FD set): standard error
 * to /dev/null, the activator told that the server listens, the channel closed
 * and the variable removed. Nothing otherwise. Call it once the socket listens.
 */
void AnnounceListening();

} // namespace com
