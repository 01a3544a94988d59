/*
 * Keeps the linked list of implementation entries, which grows at the front as each static entry
 * is constructed.
 */
#include "VMXRegistration.h"

namespace {
// Constant-initialised, so it is null before any entry links itself in.
const VMXRegistrationEntry* gHead = nullptr;
} // namespace

VMXRegistrationEntry::VMXRegistrationEntry(ImplementationID entryId, ImplementationCreateFn entryCreate,
                                           ImplementationDestroyFn entryDestroy, ImplementationSizeFn entrySize,
                                           ImplementationReadWriteFn entryReadWrite)
    : id(entryId), create(entryCreate), destroy(entryDestroy), size(entrySize), readWrite(entryReadWrite),
      next(gHead)
{
    // The initialiser has already saved the old head in next. After entries A and B, Head()
    // returns B, whose next is A.
    gHead = this;
}

const VMXRegistrationEntry* VMXRegistrationEntry::Head() { return gHead; }
