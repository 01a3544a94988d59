#pragma once
// A class object registered in this process for local-server activation by
// many clients (CoRegisterClassObject), revoked when the registration goes.
// Main thread only.

#include <com/IUnknown.h>

namespace player {

class ClassObjectRegistration {
public:
    ClassObjectRegistration() = default;
    /** Registers `factory` under `clsid`; throws std::runtime_error when the runtime refuses. */
    ClassObjectRegistration(REFCLSID clsid, IUnknown* factory);
    ClassObjectRegistration(ClassObjectRegistration&& other) noexcept;
    ClassObjectRegistration& operator=(ClassObjectRegistration&& other) noexcept;
    ~ClassObjectRegistration();

    bool Registered() const { return cookie_ != 0; }
    void Revoke();

private:
    DWORD cookie_ = 0;
};

} // namespace player
