/*
 * Puts a PlayerModel behind COM: each function moves the model into a new BuiltinBackend, which
 * the app or class factory is then built on.
 */
#include <player/PlayerObjects.h>

#include <player/BuiltinBackend.h>

#include <new>
#include <utility>

namespace player {

com::ComPtr<IPlayerApp> CreatePlayerApp(std::shared_ptr<PlayerModel> model)
{
    return CreateApp(std::make_shared<BuiltinBackend>(std::move(model)));
}

com::ComPtr<IClassFactory> CreatePlayerAppFactory(std::shared_ptr<PlayerModel> model)
{
    return CreateAppFactory(std::make_shared<BuiltinBackend>(std::move(model)));
}

ClassObjectRegistration RegisterPlayerApp(std::shared_ptr<PlayerModel> model)
{
    const auto factory = CreatePlayerAppFactory(std::move(model));
    // Stops a null factory here, before its raw pointer reaches the registration.
    if (!factory)
        throw std::bad_alloc();
    return ClassObjectRegistration(CLSID_PlayerApp, factory.get());
}

} // namespace player
