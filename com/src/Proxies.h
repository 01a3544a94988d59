#pragma once
// Proxies: the client's stand-ins for the server's interface pointers.

#include "Connection.h"

namespace com::remote {

/**
 * Asks the server behind `connection` for a new object of `clsid` and answers
 * its `iid` as a proxy holding the connection. Out-pointer null on failure.
 */
HRESULT CreateRemoteInstance(const std::shared_ptr<Connection>& connection, REFCLSID clsid, REFIID iid,
                             void** object);

} // namespace com::remote
