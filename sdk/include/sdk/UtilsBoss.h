#pragma once
// The host's utilities boss: one object that carries the host's utility
// interfaces, such as IPanelUtils. Main thread only.

#include <sdk/IPMUnknown.h>

class UtilsBoss {
public:
    /** The utilities boss as its interface `iid`, with a reference for the caller; null without a host or such an
     * interface. */
    static IPMUnknown* QueryUtilsInterface(PMIID iid);

    /** The utilities boss queried for T's default interface ID, with a reference; or null. */
    template <class T> static T* QueryUtils() { return static_cast<T*>(QueryUtilsInterface(PMIID{T::kDefaultIID})); }
};
