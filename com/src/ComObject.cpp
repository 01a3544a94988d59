#include <com/ComObject.h>

#include <cstdio>
#include <cstdlib>

namespace com {

void ReleasedBelowZero(REFIID iid)
{
    // A count below zero means memory that is freed, or about to be, is still in use: stop before it is reused.
    std::fprintf(stderr, "comrt: an object of interface %s was released with no reference left\n",
                 FormatGUID(iid).c_str());
    std::abort();
}

} // namespace com
