#pragma once
// The player's automation objects (PlayerAutomation.h) over a Backend, and
// their class factory: the one set of COM objects whatever plays the music.
// Main thread only.
//
// Each object shares the backend. The collections hold what the backend
// listed when they were made (the playlists, a playlist's tracks), a track
// what it was then; each other call asks the backend. A track plays within
// the playlist it was reached through.
//
// HRESULTs: S_OK on success; E_POINTER for a null out-pointer (nothing asked
// of the backend); DISP_E_BADINDEX for an item that is not in a collection;
// E_INVALIDARG for a repeat mode outside 0 to 2 and for what the backend finds
// out of range; E_FAIL for a track without its file and for a player that did
// not do it.

#include <player/Backend.h>

#include <com/ComPtr.h>
#include <com/PlayerAutomation.h>

#include <cstddef>
#include <memory>
#include <optional>

namespace player {

/** The number of automation objects (class factories included) alive in this process. */
std::size_t LiveObjectCount();

com::ComPtr<IPlayerApp> CreateApp(std::shared_ptr<Backend> backend);
/** A factory of IPlayerApp objects over `backend`. */
com::ComPtr<IClassFactory> CreateAppFactory(std::shared_ptr<Backend> backend);

/**
 * Where an automation object sits: the 0-based position of its playlist in
 * the library source's collection, and its entry there, where they apply and
 * are known.
 */
struct ObjectLocation {
    std::optional<std::size_t> playlist;
    std::optional<std::size_t> entry;

    bool operator==(const ObjectLocation&) const = default;
};
/** The location of an object made here; nothing for null or anybody else's object. */
std::optional<ObjectLocation> LocationOf(IUnknown* object);

} // namespace player
