/*
 * Holds one COM class object registration by its cookie, where 0 means nothing is held:
 * construction registers or throws, a move hands the cookie on, and destruction revokes.
 */
#include <player/ClassObjectRegistration.h>

#include <com/Runtime.h>

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace player {

ClassObjectRegistration::ClassObjectRegistration(REFCLSID clsid, IUnknown* factory)
{
    const HRESULT hr = CoRegisterClassObject(clsid, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
    if (FAILED(hr)) {
        cookie_ = 0;
        char text[64];
        std::snprintf(text, sizeof text, "cannot register the class object (0x%08X)", unsigned(hr));
        throw std::runtime_error(text);
    }
}

ClassObjectRegistration::ClassObjectRegistration(ClassObjectRegistration&& other) noexcept
    : cookie_(std::exchange(other.cookie_, 0))
{
}

ClassObjectRegistration& ClassObjectRegistration::operator=(ClassObjectRegistration&& other) noexcept
{
    if (this != &other) {
        // The registration held so far ends first; overwriting its cookie would leave nothing to
        // revoke it with.
        Revoke();
        cookie_ = std::exchange(other.cookie_, 0);
    }
    return *this;
}

ClassObjectRegistration::~ClassObjectRegistration() { Revoke(); }

void ClassObjectRegistration::Revoke()
{
    // The cookie is zeroed as it is read, so a second Revoke does nothing.
    if (cookie_ != 0)
        CoRevokeClassObject(std::exchange(cookie_, 0));
}

} // namespace player
