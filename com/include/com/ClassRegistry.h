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
 * write it, or when the program it names is not safe to start
 * (CheckServerProgram). Either failure says why in `reason`, when given.
 */
HRESULT LookUpLocalServer(REFCLSID clsid, std::string* executable, std::string* reason = nullptr);

/**
 * Whether `program` is safe to start as a local server: S_OK when nobody but
 * this user or root can change what it runs, that is when the file and every
 * folder the path passes through (symbolic links followed, each link's folder
 * counted too) belong to this user or root and neither the group nor others
 * may write them. A folder that others may write counts only when it is sticky
 * (as /tmp is) and the entry looked up in it belongs to this user or root.
 * E_ACCESSDENIED otherwise, with the file or folder at fault and why in
 * `reason`, when given. A path that leads nowhere passes: starting it fails.
 */
HRESULT CheckServerProgram(const std::string& program, std::string* reason = nullptr);

} // namespace com
