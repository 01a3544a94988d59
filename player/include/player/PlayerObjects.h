#pragma once
// The player's automation objects over a PlayerModel (PlayerAutomation.h), their
// class factory and its registration. Each object holds the model; a track
// object plays within the playlist it was reached through. Main thread only.
//
// Every call answers S_OK on success and E_POINTER for a null out-pointer;
// values the model refuses give E_INVALIDARG, playing a missing track E_FAIL.

#include <player/PlayerModel.h>

#include <com/ComPtr.h>
#include <com/PlayerAutomation.h>

#include <cstddef>
#include <memory>
#include <optional>

namespace player {

/** The number of player objects (class factories included) alive in this process. */
std::size_t LiveObjectCount();

com::ComPtr<IPlayerApp> CreatePlayerApp(std::shared_ptr<PlayerModel> model);
/** A factory of IPlayerApp objects over `model`. */
com::ComPtr<IClassFactory> CreatePlayerAppFactory(std::shared_ptr<PlayerModel> model);

/** Where a player object sits in its model: 0-based playlist and entry, where they apply. */
struct ObjectLocation {
    std::optional<std::size_t> playlist;
    std::optional<std::size_t> entry;

    bool operator==(const ObjectLocation&) const = default;
};
/** The location of an object made here; nothing for null or anybody else's object. */
std::optional<ObjectLocation> LocationOf(IUnknown* object);

/** A class object registered in this process for local-server activation by many clients, revoked on destruction. */
class ClassObjectRegistration {
public:
    ClassObjectRegistration() = default;
    /** Throws std::runtime_error when the runtime refuses. */
    ClassObjectRegistration(REFCLSID clsid, IUnknown* factory);
    ClassObjectRegistration(ClassObjectRegistration&& other) noexcept;
    ClassObjectRegistration& operator=(ClassObjectRegistration&& other) noexcept;
    ~ClassObjectRegistration();

    bool Registered() const { return cookie_ != 0; }
    void Revoke();

private:
    DWORD cookie_ = 0;
};

/** Registers a factory of IPlayerApp objects over `model` under CLSID_PlayerApp. */
ClassObjectRegistration RegisterPlayerApp(std::shared_ptr<PlayerModel> model);

} // namespace player
