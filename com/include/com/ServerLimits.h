#pragma once
// What one local server takes on at most, so that clients that misbehave (or
// too many of them) can neither exhaust it nor keep its other clients waiting.

#include <chrono>
#include <cstddef>

namespace com {

struct ServerLimits {
    /**
     * Connections served at once; lowered to what the process's descriptor
     * limit (RLIMIT_NOFILE) leaves room for. A connection beyond it takes the
     * place of the connection quiet the longest, when one has been quiet for
     * quietBeforeEviction; otherwise it is refused at once.
     */
    std::size_t maxConnections = 512;
    /** Connections one client process (the process ID of SO_PEERCRED) may hold; beyond, refused at once. */
    std::size_t maxConnectionsPerProcess = 32;
    /**
     * Bytes that requests larger than a connection's own receive room (4 KiB)
     * may take, all connections together; a request that does not fit closes
     * its connection.
     */
    std::size_t maxBufferedBytes = std::size_t(16) << 20;
    /**
     * A request must arrive whole within this after its first bytes, and the
     * client must take its replies within this; otherwise its connection closes.
     */
    std::chrono::milliseconds messageDeadline{2000};
    /** How long a connection must have sent nothing before a new one may take its place. */
    std::chrono::milliseconds quietBeforeEviction{1000};
};

} // namespace com
