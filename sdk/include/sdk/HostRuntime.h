#pragma once
// The seam through which the SDK's static helpers (string translation,
// object creation, ...) reach the running host. The host installs its
// implementation at start and removes it at exit; without one the helpers
// answer as if nothing were there (no translation, no object).

#include <sdk/ErrorCode.h>
#include <sdk/IDs.h>
#include <sdk/LocaleSetting.h>
#include <sdk/UIDRef.h>

#include <string>
#include <vector>

class ICommand;
class IPMUnknown;
class PMString;

/** One alert as the SDK hands it to the host. */
struct AlertRequest {
    enum class Kind { Error, Modal };
    Kind kind = Kind::Modal;
    const PMString* text = nullptr;
    /** The texts of the buttons present, in order: button 1 first. */
    std::vector<const PMString*> buttons;
    /** 1-based numbers of the buttons that Return and Escape choose. */
    int16 defaultButton = 1;
    int16 cancelButton = 1;
};

class IHostRuntime {
public:
    /** The text of `key` in the string tables of the current locale; false when there is none. */
    virtual bool TranslateKey(const std::u16string& key, std::u16string& text) const = 0;
    /** A new boss of class `cls`, queried for `iid`, with a reference for the caller; or null. */
    virtual IPMUnknown* CreateObject(ClassID cls, PMIID iid) = 0;
    /** Shows an alert and answers the 1-based number of the button chosen. */
    virtual int16 ShowAlert(const AlertRequest& alert) = 0;
    /** The reference of `object`'s boss; by default none is persistent. */
    virtual UIDRef GetUIDRef(const IPMUnknown* object) const;
    /** Marks or unmarks implementation `impl` of `object`'s boss for the next save; by default nothing is saved. */
    virtual void Dirty(const IPMUnknown* object, ImplementationID impl, bool16 dirty);
    /** Runs `command` and saves what it marked dirty; by default there is no command processor (kFailure). */
    virtual ErrorCode ProcessCommand(ICommand* command);
    /** The host's locale; by default any product and any language. */
    virtual PMLocaleId GetLocale() const;
    /** The host's utilities boss as `iid`, with a reference for the caller; by default null. */
    virtual IPMUnknown* QueryUtils(PMIID iid);

protected:
    ~IHostRuntime() = default;
};

namespace HostRuntime {
/** Installs the host's runtime (null removes it). Main thread only. */
void Install(IHostRuntime* runtime);
IHostRuntime* Get();
} // namespace HostRuntime

/** A new boss of class `cls` as interface `iid`, or null. */
IPMUnknown* CreateObject(ClassID cls, PMIID iid);

template <class T>
T* CreateObject2(ClassID cls, PMIID iid = PMIID{T::kDefaultIID})
{
    return static_cast<T*>(CreateObject(cls, iid));
}
