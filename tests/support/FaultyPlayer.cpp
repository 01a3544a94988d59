/*
 * Builds track libraries in memory and serves one through COM activation, with a fault plan
 * wrapped around the model's class factory. Playlists refer to tracks by index, so a builder needs
 * its tracks before the playlists that name them. The player takes a finished library, registers
 * the wrapped factory, then notes the live counts that the leak report later compares against.
 */
#include "support/FaultyPlayer.h"

#include <utf/Codec.h>

#include <com/BSTR.h>
#include <com/Runtime.h>

#include <algorithm>
#include <stdexcept>

namespace player::test {

LibraryBuilder& LibraryBuilder::AddTrack(std::u16string name, std::int32_t durationMs, std::int32_t sizeBytes)
{
    // Track takes the size before the duration, the reverse of this overload's parameters; album
    // and artist stay empty.
    return AddTrack(Track{std::move(name), u"", u"", sizeBytes, durationMs});
}

LibraryBuilder& LibraryBuilder::AddTrack(Track track)
{
    library_.tracks.push_back(std::move(track));
    return *this;
}

LibraryBuilder& LibraryBuilder::AddPlaylist(std::u16string name, const std::vector<std::u16string>& trackNames,
                                            bool shuffle, RepeatMode repeat)
{
    PlaylistEntries playlist{std::move(name), {}, shuffle, repeat};
    for (const std::u16string& wanted : trackNames) {
        const auto found = std::find_if(library_.tracks.begin(), library_.tracks.end(),
                                        [&](const Track& track) { return track.name == wanted; });
        // Throwing here leaves the library without the playlist, as it is appended only once every
        // name is resolved.
        if (found == library_.tracks.end())
            throw std::invalid_argument("no track named " + utf::ToUtf8(wanted));
        // An index stays valid when later tracks make the vector reallocate. A name given twice is
        // entered twice.
        playlist.tracks.push_back(std::size_t(found - library_.tracks.begin()));
    }
    library_.playlists.push_back(std::move(playlist));
    return *this;
}

Library StandardTestLibrary()
{
    // "Late Night" becomes indices 2, 3, 4, sharing track 2 with "Focus".
    return LibraryBuilder()
        .AddTrack({u"Morning Light", u"Dawn", u"Aria Vale", 4'100'000, 200'000})
        .AddTrack({u"Blue Hour", u"Dawn", u"Aria Vale", 3'600'000, 180'000})
        .AddTrack({u"Café Noir", u"Nuit", u"Les Quatre", 4'800'000, 240'000})
        .AddTrack({u"Lost File", u"Nuit", u"Les Quatre", 0, 210'000})
        .AddTrack({u"\U0001D11E Overture", u"Staves", u"Orchestre Lumen", 6'000'000, 300'000})
        .AddPlaylist(u"Focus", {u"Morning Light", u"Blue Hour", u"Café Noir"})
        .AddPlaylist(u"Late Night", {u"Café Noir", u"Lost File", u"\U0001D11E Overture"})
        .AddPlaylist(u"Empty", {})
        .Build();
}

// The counts are read after registration, so whatever registering keeps alive belongs to the
// baseline.
FaultyPlayer::FaultyPlayer(Library library, std::uint64_t shuffleSeed)
    : model_(std::make_shared<PlayerModel>(std::move(library), shuffleSeed)),
      plan_(std::make_shared<FaultPlan>()),
      registration_(CLSID_PlayerApp, WrapFactory(CreatePlayerAppFactory(model_), plan_).get()),
      objectsBefore_(LiveObjectCount()),
      wrappersBefore_(LiveWrapperCount()),
      stringsBefore_(com::LiveStringCount())
{
}

com::ComPtr<IPlayerApp> FaultyPlayer::CreateApp() const
{
    com::ComPtr<IPlayerApp> app;
    if (FAILED(CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void())))
        app.reset();
    return app;
}

std::string FaultyPlayer::Leaks() const
{
    std::string report;
    const auto add = [&report](std::size_t now, std::size_t before, const char* what) {
        if (now == before)
            return;
        if (!report.empty())
            report += ", ";
        report += what;
        report += now > before ? " +" : " -";
        // The counts are unsigned, so the smaller is subtracted from the larger: 5 before and 3
        // now gives " -2".
        report += std::to_string(now > before ? now - before : before - now);
    };
    add(LiveObjectCount(), objectsBefore_, "player objects");
    add(LiveWrapperCount(), wrappersBefore_, "wrappers");
    add(com::LiveStringCount(), stringsBefore_, "strings");
    return report;
}

} // namespace player::test
