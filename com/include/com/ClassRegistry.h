#pragma once
// The class registry: which executable serves a class as a local server. One
// file per class in the registry folder, named by the class ID's braced form and
// holding the executable's absolute path on one line.
//
// The folder is $COMRT_CLASS_REGISTRY when set, else
// ${XDG_DATA_HOME:-$HOME/.local/share}/comrt/classes.

#include <com/GUID.h>

#include <string>

namespace com {

/** The registry folder, from the environment at the time of the call. */
std::string ClassRegistryFolder();

/**
 * Records `executable` as the local server of `clsid`, replacing an earlier
 * entry atomically (a temporary file renamed over it). E_INVALIDARG when the
 * path is not absolute or holds a line break; E_FAIL when the folder or the file
 * cannot be written.
 */
HRESULT RegisterLocalServer(REFCLSID clsid, const std::string& executable);

/** Removes the entry of `clsid`: S_OK, S_FALSE when there was none, E_FAIL when it cannot be removed. */
HRESULT UnregisterLocalServer(REFCLSID clsid);

/**
 * The registered executable of `clsid` into `executable`: S_OK;
 * REGDB_E_CLASSNOTREG when there is no entry or it does not hold an absolute
 * path; E_ACCESSDENIED when the entry belongs to another user or others may
 * write it (it could start anybody's program).
 */
HRESULT LookUpLocalServer(REFCLSID clsid, std::string* executable);

} // namespace com
