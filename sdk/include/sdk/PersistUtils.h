#pragma once
// Persistent objects as the plug-ins reach them: their references and their
// marks for the next save. Main thread only.

#include <sdk/IPMUnknown.h>
#include <sdk/UIDRef.h>

/**
 * The reference of the boss that `object` belongs to; an invalid reference
 * (no database, kInvalidUID) when the boss is not persistent or no host runs.
 */
UIDRef GetUIDRef(const IPMUnknown* object);

/**
 * Marks implementation `impl` of the boss that `object` belongs to for the
 * next save of the host's data (`dirty` true), or takes the mark back (false).
 * Objects that are not persistent are not saved: the mark is ignored.
 */
void Dirty(const IPMUnknown* object, ImplementationID impl, bool16 dirty);
