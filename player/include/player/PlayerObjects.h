#pragma once
// The built-in player's automation objects: the automation objects
// (AutomationObjects.h) over a PlayerModel, through its built-in backend, and
// their registration. Main thread only.

#include <player/AutomationObjects.h>
#include <player/ClassObjectRegistration.h>
#include <player/PlayerModel.h>

#include <com/ComPtr.h>
#include <com/PlayerAutomation.h>

#include <memory>

namespace player {

com::ComPtr<IPlayerApp> CreatePlayerApp(std::shared_ptr<PlayerModel> model);
/** A factory of IPlayerApp objects over `model`. */
com::ComPtr<IClassFactory> CreatePlayerAppFactory(std::shared_ptr<PlayerModel> model);

/** Registers a factory of IPlayerApp objects over `model` under CLSID_PlayerApp. */
ClassObjectRegistration RegisterPlayerApp(std::shared_ptr<PlayerModel> model);

} // namespace player
