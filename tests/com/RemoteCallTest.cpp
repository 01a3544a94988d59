// Calls across the connection: every method of every interface answers through
// a proxy exactly what it answers in process; strings keep their exact units;
// out-objects are proxies; references are given back to the server.

#include "support/ComSandbox.h"
#include "ServerThread.h"

#include <com/BSTR.h>
#include <com/Remote.h>
#include <com/Runtime.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace comtest {
namespace {

using com::BString;
using com::ComPtr;
using namespace std::string_literals;

/** The objects one walk from the application reaches: first playlist, its first track. */
struct Tree {
    ComPtr<IPlayerApp> app;
    ComPtr<IPlayerSource> source;
    ComPtr<IPlayerPlaylists> playlists;
    ComPtr<IPlayerPlaylist> playlist;
    ComPtr<IPlayerTracks> tracks;
    ComPtr<IPlayerTrack> track;
};

// Takes its own reference to the application and moves it into the tree, then steps down one
// interface at a time, each call using the pointer filled by the one before. It serves a local
// application and a proxy alike. Item 1 is the first element, as the lists count from 1. The
// checks are EXPECT because the ASSERT macros return without a value and so need a void function.
Tree Walk(ComPtr<IPlayerApp> app)
{
    Tree tree{std::move(app), {}, {}, {}, {}, {}};
    EXPECT_EQ(tree.app->get_LibrarySource(tree.source.out()), S_OK);
    EXPECT_EQ(tree.source->get_Playlists(tree.playlists.out()), S_OK);
    EXPECT_EQ(tree.playlists->get_Item(1, tree.playlist.out()), S_OK);
    EXPECT_EQ(tree.playlist->get_Tracks(tree.tracks.out()), S_OK);
    EXPECT_EQ(tree.tracks->get_Item(1, tree.track.out()), S_OK);
    return tree;
}

// Eight hex digits and the terminating NUL need 9 of the 16 characters. The cast to unsigned
// prints a failing, negative HRESULT as its bit pattern: S_OK gives 00000000, E_FAIL gives
// 80004005.
std::string Hr(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", unsigned(hr));
    return text;
}

std::string Show(HRESULT hr) { return Hr(hr); }
std::string Show(HRESULT hr, LONG value) { return Hr(hr) + " " + std::to_string(value); }
// LONG and VARIANT_BOOL are different integer types, so each call picks its overload exactly. The
// raw number is printed, not true or false: VARIANT_TRUE shows as "bool -1" and a stored 1 as
// "bool 1", so a proxy that normalised the value would be noticed.
std::string Show(HRESULT hr, VARIANT_BOOL value) { return Hr(hr) + " bool " + std::to_string(value); }
// Prints the length and then each UTF-16 unit as a number, so that NULs and unpaired surrogates
// show in the result. The name "Na\0me" with S_OK becomes "00000000 [5] 78 97 0 109 101".
std::string Show(HRESULT hr, const BString& text)
{
    // Keeps a null BSTR ("null") distinct from an empty one ("[0]").
    if (!text.get())
        return Hr(hr) + " null";
    std::string units = Hr(hr) + " [" + std::to_string(text.view().size()) + "]";
    for (const char16_t unit : text.view()) {
        units += ' ';
        units += std::to_string(unsigned(unit));
    }
    return units;
}
/** An out-object by what it says about itself: proves it works where it came back. */
std::string Show(HRESULT hr, IPlayerTrack* track)
{
    BString name;
    // The name is passed by reference, so Show reads it only after get_Name has filled it,
    // whichever argument is evaluated first. The text carries two results, that of the call that
    // returned the object and that of get_Name. A null object with S_OK gives "00000000 no track".
    return track ? Show(hr) + " track " + Show(track->get_Name(name.out()), name) : Show(hr) + " no track";
}
std::string Show(HRESULT hr, IPlayerPlaylist* playlist)
{
    BString name;
    return playlist ? Show(hr) + " playlist " + Show(playlist->get_Name(name.out()), name) : Show(hr) + " none";
}
std::string Show(HRESULT hr, IPlayerSource* source)
{
    BString name;
    return source ? Show(hr) + " source " + Show(source->get_Name(name.out()), name) : Show(hr) + " none";
}
template <class List>
std::string ShowList(HRESULT hr, List* list)
{
    // Starts at -1, which no list size can be, so a get_Count that reports success without writing
    // is visible.
    LONG count = -1;
    return list ? Show(hr) + " list " + Show(list->get_Count(&count), count) : Show(hr) + " none";
}

// Runs a getter for an interface pointer and turns result and object into text. The ComPtr owns
// the returned reference and drops it on return, so a row leaves no object behind.
template <class I, class Get>
std::string Object(Get get)
{
    ComPtr<I> object;
    const HRESULT hr = get(object.out());
    // The two list interfaces have no get_Name and no Show overload, so they are described by
    // their count. The choice must be made at compile time: in a plain if, the other branch would
    // have to compile for them too.
    if constexpr (std::is_same_v<I, IPlayerTracks> || std::is_same_v<I, IPlayerPlaylists>)
        return ShowList(hr, object.get());
    else
        return Show(hr, object.get());
}

template <class Get>
std::string Text(Get get)
{
    BString text;
    // The call gets a statement of its own, so the string is filled before Show looks at it.
    const HRESULT hr = get(text.out());
    return Show(hr, text);
}

template <class T, class Get>
std::string Value(Get get)
{
    // Zeroed first, so a getter that fails without writing gives the same text on both sides
    // instead of a stray value.
    T value{};
    const HRESULT hr = get(&value);
    return Show(hr, value);
}

// One call with its label. The result is a string, so calls with quite different out-parameters
// fit one table and can be compared between two trees.
struct Row {
    const char* call;
    std::function<std::string(Tree&)> run;
};

/** Every method of the six interfaces, with failing arguments too; in order, since they change the player. */
const std::vector<Row>& Rows()
{
    // Built once, on first use. The lambdas in the table capture nothing and reach the player only
    // through the tree they are given, so the same rows can run on several trees. A new row must
    // go where the state left by the earlier ones suits it, and may alter what later ones see.
    static const std::vector<Row> rows = {
        {"app get_PlayerState", [](Tree& t) { return Value<LONG>([&](LONG* v) { return t.app->get_PlayerState(v); }); }},
        {"app get_CurrentTrack, none yet",
         [](Tree& t) { return Object<IPlayerTrack>([&](IPlayerTrack** o) { return t.app->get_CurrentTrack(o); }); }},
        {"app get_CurrentPlaylist, none yet",
         [](Tree& t) {
             // Nothing has been played yet, which is no error: the answer is S_OK with a null
             // object, "00000000 none".
             return Object<IPlayerPlaylist>([&](IPlayerPlaylist** o) { return t.app->get_CurrentPlaylist(o); });
         }},
        {"app NextTrack with nothing current", [](Tree& t) { return Show(t.app->NextTrack()); }},
        {"app Play", [](Tree& t) { return Show(t.app->Play()); }},
        {"app get_PlayerState playing",
         [](Tree& t) { return Value<LONG>([&](LONG* v) { return t.app->get_PlayerState(v); }); }},
        {"app NextTrack", [](Tree& t) { return Show(t.app->NextTrack()); }},
        {"app get_CurrentTrack",
         [](Tree& t) { return Object<IPlayerTrack>([&](IPlayerTrack** o) { return t.app->get_CurrentTrack(o); }); }},
        {"app PreviousTrack", [](Tree& t) { return Show(t.app->PreviousTrack()); }},
        {"app get_CurrentPlaylist",
         [](Tree& t) {
             // Play chose the first track of the first playlist, NextTrack went from position 0 to
             // 1 and PreviousTrack back to 0, so the first playlist is current here.
             return Object<IPlayerPlaylist>([&](IPlayerPlaylist** o) { return t.app->get_CurrentPlaylist(o); });
         }},
        {"app Pause", [](Tree& t) { return Show(t.app->Pause()); }},
        {"app get_PlayerState paused",
         [](Tree& t) { return Value<LONG>([&](LONG* v) { return t.app->get_PlayerState(v); }); }},
        {"app get_SoundVolume", [](Tree& t) { return Value<LONG>([&](LONG* v) { return t.app->get_SoundVolume(v); }); }},
        {"app put_SoundVolume 73", [](Tree& t) { return Show(t.app->put_SoundVolume(73)); }},
        {"app get_SoundVolume 73",
         [](Tree& t) { return Value<LONG>([&](LONG* v) { return t.app->get_SoundVolume(v); }); }},
        {"app put_SoundVolume 101 fails", [](Tree& t) { return Show(t.app->put_SoundVolume(101)); }},
        {"app put_SoundVolume -1 fails", [](Tree& t) { return Show(t.app->put_SoundVolume(-1)); }},
        {"app get_Mute", [](Tree& t) { return Value<VARIANT_BOOL>([&](VARIANT_BOOL* v) { return t.app->get_Mute(v); }); }},
        {"app put_Mute true", [](Tree& t) { return Show(t.app->put_Mute(VARIANT_TRUE)); }},
        {"app get_Mute true",
         [](Tree& t) { return Value<VARIANT_BOOL>([&](VARIANT_BOOL* v) { return t.app->get_Mute(v); }); }},
        {"app put_Mute 1, not canonical", [](Tree& t) { return Show(t.app->put_Mute(1)); }},
        {"app get_Mute 1", [](Tree& t) { return Value<VARIANT_BOOL>([&](VARIANT_BOOL* v) { return t.app->get_Mute(v); }); }},
        {"app get_LibrarySource",
         [](Tree& t) { return Object<IPlayerSource>([&](IPlayerSource** o) { return t.app->get_LibrarySource(o); }); }},

        {"source get_Name", [](Tree& t) { return Text([&](BSTR* s) { return t.source->get_Name(s); }); }},
        {"source get_Playlists",
         [](Tree& t) {
             return Object<IPlayerPlaylists>([&](IPlayerPlaylists** o) { return t.source->get_Playlists(o); });
         }},

        {"playlists get_Count", [](Tree& t) { return Value<LONG>([&](LONG* v) { return t.playlists->get_Count(v); }); }},
        {"playlists get_Item 3",
         [](Tree& t) {
             // The third playlist has an empty name, so this row ends in "[0]" and not in "null".
             return Object<IPlayerPlaylist>([&](IPlayerPlaylist** o) { return t.playlists->get_Item(3, o); });
         }},
        {"playlists get_Item 0 fails",
         [](Tree& t) {
             // Counting starts at 1, so 0 is just below the range. Its partner below, 4, is just
             // above the three playlists of the sample.
             return Object<IPlayerPlaylist>([&](IPlayerPlaylist** o) { return t.playlists->get_Item(0, o); });
         }},
        {"playlists get_Item 4 fails",
         [](Tree& t) {
             return Object<IPlayerPlaylist>([&](IPlayerPlaylist** o) { return t.playlists->get_Item(4, o); });
         }},
        {"playlists get_ItemByName with a surrogate pair",
         [](Tree& t) {
             // The name is 10 units long: 8 for "Morning " and 2 for the surrogate pair. The
             // BString lives until the lambda ends and so outlasts the call that borrows its
             // pointer.
             const BString name(u"Morning \U0001D11E"s);
             return Object<IPlayerPlaylist>(
                 [&](IPlayerPlaylist** o) { return t.playlists->get_ItemByName(name.get(), o); });
         }},
        {"playlists get_ItemByName null finds the unnamed one",
         [](Tree& t) {
             // By COM convention a null BSTR means the empty string, which is the name of the
             // third playlist.
             return Object<IPlayerPlaylist>([&](IPlayerPlaylist** o) { return t.playlists->get_ItemByName(nullptr, o); });
         }},
        {"playlists get_ItemByName unknown fails",
         [](Tree& t) {
             // The trailing space matters: the sample has "Evening" with 7 units, this asks for 8,
             // and names are compared whole.
             const BString name(u"Evening "s);
             return Object<IPlayerPlaylist>(
                 [&](IPlayerPlaylist** o) { return t.playlists->get_ItemByName(name.get(), o); });
         }},

        {"playlist get_Name", [](Tree& t) { return Text([&](BSTR* s) { return t.playlist->get_Name(s); }); }},
        {"playlist get_Shuffle",
         [](Tree& t) { return Value<VARIANT_BOOL>([&](VARIANT_BOOL* v) { return t.playlist->get_Shuffle(v); }); }},
        {"playlist put_Shuffle true", [](Tree& t) { return Show(t.playlist->put_Shuffle(VARIANT_TRUE)); }},
        {"playlist get_Shuffle true",
         [](Tree& t) { return Value<VARIANT_BOOL>([&](VARIANT_BOOL* v) { return t.playlist->get_Shuffle(v); }); }},
        {"playlist get_SongRepeat",
         [](Tree& t) { return Value<LONG>([&](LONG* v) { return t.playlist->get_SongRepeat(v); }); }},
        {"playlist put_SongRepeat all", [](Tree& t) { return Show(t.playlist->put_SongRepeat(kRepeatAll)); }},
        {"playlist get_SongRepeat all",
         [](Tree& t) { return Value<LONG>([&](LONG* v) { return t.playlist->get_SongRepeat(v); }); }},
        {"playlist put_SongRepeat 7 fails", [](Tree& t) { return Show(t.playlist->put_SongRepeat(7)); }},
        {"playlist get_Tracks",
         [](Tree& t) { return Object<IPlayerTracks>([&](IPlayerTracks** o) { return t.playlist->get_Tracks(o); }); }},
        {"playlist PlayFirstTrack", [](Tree& t) { return Show(t.playlist->PlayFirstTrack()); }},

        {"tracks get_Count", [](Tree& t) { return Value<LONG>([&](LONG* v) { return t.tracks->get_Count(v); }); }},
        {"tracks get_Item 2",
         [](Tree& t) { return Object<IPlayerTrack>([&](IPlayerTrack** o) { return t.tracks->get_Item(2, o); }); }},
        {"tracks get_Item -1 fails",
         [](Tree& t) { return Object<IPlayerTrack>([&](IPlayerTrack** o) { return t.tracks->get_Item(-1, o); }); }},
        {"tracks get_ItemByName with an embedded NUL",
         [](Tree& t) {
             // The s suffix keeps all five units of the literal; read as a plain pointer, it would
             // end at the NUL. This must find the first track.
             const BString name(u"Na\0me"s);
             return Object<IPlayerTrack>([&](IPlayerTrack** o) { return t.tracks->get_ItemByName(name.get(), o); });
         }},
        {"tracks get_ItemByName, the part before the NUL",
         [](Tree& t) {
             // Two units, the start of the first track's name but the whole of the second's.
             // Should a name be cut at its NUL on the way, the row above would find this track
             // too.
             const BString name(u"Na"s);
             return Object<IPlayerTrack>([&](IPlayerTrack** o) { return t.tracks->get_ItemByName(name.get(), o); });
         }},
        {"tracks get_ItemByName, with a NUL after it fails",
         [](Tree& t) {
             // Three units, the last one a NUL. No track has this name, so a match would mean that
             // the length was lost.
             const BString name(u"Na\0"s);
             return Object<IPlayerTrack>([&](IPlayerTrack** o) { return t.tracks->get_ItemByName(name.get(), o); });
         }},
        {"second track's tags",
         [](Tree& t) {
             // Covers the second track's album with a surrogate pair, its artist with an unpaired
             // surrogate, and the size 0.
             ComPtr<IPlayerTrack> second;
             const HRESULT hr = t.tracks->get_Item(2, second.out());
             if (!second)
                 return Show(hr);
             return Show(hr) + Text([&](BSTR* s) { return second->get_Album(s); }) +
                    Text([&](BSTR* s) { return second->get_Artist(s); }) +
                    Value<LONG>([&](LONG* v) { return second->get_Size(v); });
         }},
        {"third track's empty album and NUL artist",
         [](Tree& t) {
             ComPtr<IPlayerTrack> third;
             const HRESULT hr = t.tracks->get_Item(3, third.out());
             if (!third)
                 return Show(hr);
             // The album gives "00000000 null" and the artist, a single NUL, "00000000 [1] 0". The
             // parts are joined without a separator, which is enough for comparing two runs.
             return Show(hr) + Text([&](BSTR* s) { return third->get_Album(s); }) +
                    Text([&](BSTR* s) { return third->get_Artist(s); });
         }},

        {"track get_Name", [](Tree& t) { return Text([&](BSTR* s) { return t.track->get_Name(s); }); }},
        {"track get_Album", [](Tree& t) { return Text([&](BSTR* s) { return t.track->get_Album(s); }); }},
        {"track get_Artist", [](Tree& t) { return Text([&](BSTR* s) { return t.track->get_Artist(s); }); }},
        {"track get_Size", [](Tree& t) { return Value<LONG>([&](LONG* v) { return t.track->get_Size(v); }); }},
        {"track Play", [](Tree& t) { return Show(t.track->Play()); }},
        {"app get_CurrentTrack after track Play",
         [](Tree& t) { return Object<IPlayerTrack>([&](IPlayerTrack** o) { return t.app->get_CurrentTrack(o); }); }},
    };
    return rows;
}

class RemoteCallTest : public ::testing::Test {
protected:
    // Starts the server, which each test must do before it calls Remote. The data is shared with
    // the player's objects, so a test that wants other contents changes them before this call,
    // while no server thread is running. A failed ASSERT leaves only this helper, not the test.
    void Serve(std::shared_ptr<PlayerData> data = SampleLibrary())
    {
        server_.emplace(std::move(data));
        ASSERT_EQ(server_->Listened(), S_OK);
    }

    // Each call creates a new application object on the server and, as EachTreeHasItsOwnConnection
    // checks, opens a connection of its own. On failure the test is marked as failed but goes on
    // with what is returned, so a caller that cannot continue must check the pointer.
    ComPtr<IPlayerApp> Remote()
    {
        ComPtr<IPlayerApp> app;
        EXPECT_EQ(CoCreateInstance(CLSID_TestPlayer, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp, app.out_void()),
                  S_OK);
        return app;
    }

    // Declared before the server, and members are destroyed in reverse order: the server thread is
    // stopped and joined while the sandbox still exists.
    ComSandbox sandbox_;
    std::optional<ServerThread> server_;
};

TEST_F(RemoteCallTest, EveryMethodAnswersAsItDoesInProcess)
{
    Serve();
    ComPtr<IPlayerApp> local;
    // The local player gets a sample library of its own. With one shared library, each row that
    // changes the player would act twice on the same state, and the server thread and the test
    // would both touch it.
    ASSERT_EQ(MakeFactory(SampleLibrary())->CreateInstance(nullptr, IID_IPlayerApp, local.out_void()), S_OK);
    ComPtr<IPlayerApp> remote = Remote();
    ASSERT_TRUE(remote);
    Tree here = Walk(local);
    Tree there = Walk(remote);
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.call);
        // Both players start equal and go through the same rows, so they stay in step. Which side
        // runs first does not matter, as they have no data in common.
        EXPECT_EQ(row.run(there), row.run(here));
    }
}

TEST_F(RemoteCallTest, StringsKeepTheirExactUnits)
{
    Serve();
    Tree tree = Walk(Remote());
    BString text;
    ASSERT_EQ(tree.track->get_Name(text.out()), S_OK);
    EXPECT_EQ(text.view(), u"Na\0me"s);
    ComPtr<IPlayerTrack> second;
    ASSERT_EQ(tree.tracks->get_Item(2, second.out()), S_OK);
    ASSERT_EQ(second->get_Album(text.out()), S_OK);
    // No s suffix is needed here: the literal has no NUL inside, so reading it up to its end gives
    // the whole text.
    EXPECT_EQ(text.view(), u"\U0001F3B5 surrogate pair");
    ASSERT_EQ(second->get_Artist(text.out()), S_OK);
    // The high surrogate is followed by a space, not by a low surrogate, so this is not valid
    // UTF-16. A strict conversion to UTF-8 and back could not keep it.
    EXPECT_EQ(text.view(), u"lone \xD800 surrogate"s);
    // Null and empty stay apart.
    ComPtr<IPlayerTrack> third;
    ASSERT_EQ(tree.tracks->get_Item(3, third.out()), S_OK);
    ASSERT_EQ(third->get_Album(text.out()), S_OK);
    // The sample's third album is empty, and the player answers that with a null BSTR, which must
    // not arrive as an empty string.
    EXPECT_EQ(text.get(), nullptr);
    ComPtr<IPlayerPlaylist> unnamed;
    ASSERT_EQ(tree.playlists->get_Item(3, unnamed.out()), S_OK);
    ASSERT_EQ(unnamed->get_Name(text.out()), S_OK);
    // The opposite case: an empty playlist name is answered as an allocated BSTR of length 0 and
    // must not arrive as null.
    ASSERT_NE(text.get(), nullptr);
    EXPECT_EQ(SysStringLen(text.get()), 0u);
}

TEST_F(RemoteCallTest, LongStringsCrossBothWaysUpToTheMessageLimit)
{
    auto data = SampleLibrary();
    // More than a socket buffer takes at once, every unit value along the way.
    std::u16string longName(300'000, u'\0');
    // 7919 is odd, so its multiples modulo 65536 pass through all 65536 unit values before one
    // repeats; 300,000 units make more than four rounds. For i = 9, 71271 wraps to 5735. The
    // largest product, about 2.4 billion, still fits in 32 unsigned bits.
    for (std::size_t i = 0; i < longName.size(); ++i)
        longName[i] = char16_t(i * 7919 % 0x10000);
    // Index 1 here is the playlist that get_Item(2) returns below: the vectors count from 0, the
    // interface from 1.
    data->playlists[1].tracks[0].name = longName;
    data->playlists[1].tracks[0].album = std::u16string(600'000, u'x');
    Serve(data);
    Tree tree = Walk(Remote());
    ComPtr<IPlayerPlaylist> evening;
    ASSERT_EQ(tree.playlists->get_Item(2, evening.out()), S_OK);
    ComPtr<IPlayerTracks> tracks;
    ASSERT_EQ(evening->get_Tracks(tracks.out()), S_OK);

    const BString name(longName);
    ComPtr<IPlayerTrack> track;
    // The long name goes to the server as an argument here and comes back as a result in get_Name,
    // so both directions are tried with the same 300,000 units.
    ASSERT_EQ(tracks->get_ItemByName(name.get(), track.out()), S_OK);
    BString text;
    ASSERT_EQ(track->get_Name(text.out()), S_OK);
    // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both strings.
    EXPECT_TRUE(text.view() == longName);

    // Over the limit: refused on its side, and the connection goes on.
    EXPECT_EQ(track->get_Album(text.out()), E_OUTOFMEMORY);
    EXPECT_EQ(text.get(), nullptr);
    const BString tooLong(std::u16string(600'000, u'y'));
    ComPtr<IPlayerTrack> none;
    // The server's own lookup answers an unknown name with DISP_E_BADINDEX, so E_INVALIDARG shows
    // that the argument was refused before reaching it.
    EXPECT_EQ(tracks->get_ItemByName(tooLong.get(), none.out()), E_INVALIDARG);
    LONG count = 0;
    EXPECT_EQ(tracks->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
}

TEST_F(RemoteCallTest, OutObjectsAreProxiesWithTheirOwnInterfaces)
{
    Serve();
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(CoCreateInstance(CLSID_TestPlayer, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, unknown.out_void()), S_OK);
    // One proxy stands for one interface pointer, not for one object: asking the same application
    // for IPlayerApp adds a second proxy, and the source a third.
    EXPECT_EQ(com::LiveProxyCount(), 1u);
    ComPtr<IPlayerApp> app;
    ASSERT_EQ(unknown->QueryInterface(IID_IPlayerApp, app.out_void()), S_OK);
    EXPECT_EQ(com::LiveProxyCount(), 2u);
    ComPtr<IPlayerSource> source;
    ASSERT_EQ(app->get_LibrarySource(source.out()), S_OK);
    EXPECT_EQ(com::LiveProxyCount(), 3u);

    // Its own interface and IUnknown answer the proxy itself.
    ComPtr<IPlayerApp> same;
    ASSERT_EQ(app->QueryInterface(IID_IPlayerApp, same.out_void()), S_OK);
    EXPECT_EQ(same.get(), app.get());
    ComPtr<IUnknown> identity;
    ASSERT_EQ(source->QueryInterface(IID_IUnknown, identity.out_void()), S_OK);
    EXPECT_EQ(identity.get(), static_cast<IUnknown*>(source.get()));

    // The pointer is borrowed from the ComPtrs above, which outlive the table, and the reference
    // names a constant interface id.
    struct Case {
        const char* what;
        IUnknown* from;
        const IID& iid;
    };
    const Case refused[] = {
        {"an interface that cannot cross", app.get(), IID_IClassFactory},
        {"one the server's object lacks", app.get(), IID_IPlayerTrack},
        {"another object's interface", source.get(), IID_IPlayerApp},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        // Starts as a non-null pointer, its own address, so that the null found afterwards must
        // have been written by the refused call.
        void* object = &object;
        EXPECT_EQ(c.from->QueryInterface(c.iid, &object), E_NOINTERFACE);
        EXPECT_EQ(object, nullptr);
    }
    void* track = &track;
    EXPECT_EQ(CoCreateInstance(CLSID_TestPlayer, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerTrack, &track),
              E_NOINTERFACE);
    EXPECT_EQ(track, nullptr);
    // Still three: neither the refusals nor the second references held by same and identity made a
    // proxy.
    EXPECT_EQ(com::LiveProxyCount(), 3u);
}

TEST_F(RemoteCallTest, OutParametersAreClearedOnFailureAndNullOnesRefused)
{
    Serve();
    Tree tree = Walk(Remote());
    // Only a non-null marker, never dereferenced. It is a raw pointer because a ComPtr would try
    // to release the marker if the call failed to clear it.
    IPlayerPlaylist* playlist = reinterpret_cast<IPlayerPlaylist*>(&tree);
    EXPECT_EQ(tree.playlists->get_Item(99, &playlist), DISP_E_BADINDEX);
    EXPECT_EQ(playlist, nullptr);
    EXPECT_EQ(tree.app->get_SoundVolume(nullptr), E_POINTER);
    EXPECT_EQ(tree.app->get_LibrarySource(nullptr), E_POINTER);
    EXPECT_EQ(tree.track->get_Name(nullptr), E_POINTER);
    EXPECT_EQ(tree.app->QueryInterface(IID_IPlayerApp, nullptr), E_POINTER);
    LONG volume = 0;
    // The connection still answers after the refused calls. Nothing here has set the volume, so 50
    // is the value a new player starts with.
    EXPECT_EQ(tree.app->get_SoundVolume(&volume), S_OK);
    EXPECT_EQ(volume, 50);
}

TEST_F(RemoteCallTest, ReleasingEveryProxyEmptiesTheServersHandleTable)
{
    Serve();
    com::LocalServer& server = server_->Server();
    {
        Tree tree = Walk(Remote());
        EXPECT_EQ(com::LiveProxyCount(), 6u);
        // The server counts on its own thread, so its numbers are polled; LiveProxyCount is
        // checked directly, as proxies are made and released on this thread.
        EXPECT_TRUE(Eventually([&] { return server.HandleCount() == 6; })) << server.HandleCount();

        // References are counted in the proxy: the server sees one handle per proxy.
        tree.track->AddRef();
        // The count goes from 1 to 2 and back to 1. Asking for IUnknown below again only adds a
        // reference to the same proxy, so no handle is added.
        EXPECT_EQ(tree.track->Release(), 1u);
        ComPtr<IUnknown> again;
        ASSERT_EQ(tree.track->QueryInterface(IID_IUnknown, again.out_void()), S_OK);
        again.reset();

        // The children go and the application stays, because its proxy keeps the connection open
        // for the checks that follow.
        tree.track.reset();
        tree.tracks.reset();
        tree.playlist.reset();
        tree.playlists.reset();
        tree.source.reset();
        EXPECT_EQ(com::LiveProxyCount(), 1u);
        // Releases are one-way; a call after them is answered after they are done.
        LONG state = 0;
        ASSERT_EQ(tree.app->get_PlayerState(&state), S_OK);
        EXPECT_TRUE(Eventually([&] { return server.HandleCount() == 1; })) << server.HandleCount();
        // The one object left is the application; the factory is not counted.
        EXPECT_TRUE(Eventually([] { return LiveObjects() == 1; })) << LiveObjects();
    }
    // The tree's last proxy closes the connection.
    EXPECT_EQ(com::LiveProxyCount(), 0u);
    EXPECT_EQ(com::LiveConnectionCount(), 0u);
    EXPECT_TRUE(Eventually([&] { return server.ClientCount() == 0 && server.HandleCount() == 0; }));
    // Closing the connection must also free the application on the server, not just its handle.
    EXPECT_TRUE(Eventually([] { return LiveObjects() == 0; })) << LiveObjects();
}

TEST_F(RemoteCallTest, ManyCallsOnOneTreeLeaveNothingBehind)
{
    Serve();
    // Taken once the server is up, so strings already alive then do not count as left behind.
    const std::size_t strings = com::LiveStringCount();
    {
        Tree tree = Walk(Remote());
        for (int i = 0; i < 2000; ++i) {
            BString name;
            ASSERT_EQ(tree.track->get_Name(name.out()), S_OK);
            // i % 101 runs through 0 to 100, the whole accepted range, so no call is refused; 1 +
            // i % 3 below visits the sample's three tracks in turn.
            ASSERT_EQ(tree.app->put_SoundVolume(i % 101), S_OK);
            ComPtr<IPlayerTrack> track;
            ASSERT_EQ(tree.tracks->get_Item(1 + i % 3, track.out()), S_OK);
        }
        // Items read ahead and not asked for are given back with a call that changes the player.
        ASSERT_EQ(tree.app->put_SoundVolume(50), S_OK);
        EXPECT_EQ(com::LiveProxyCount(), 6u);
        EXPECT_TRUE(Eventually([&] { return server_->Server().HandleCount() == 6; }));
    }
    EXPECT_EQ(com::LiveStringCount(), strings);
    EXPECT_TRUE(Eventually([] { return LiveObjects() == 0; }));
}

TEST_F(RemoteCallTest, EachTreeHasItsOwnConnection)
{
    Serve();
    ComPtr<IPlayerApp> first = Remote();
    ComPtr<IPlayerApp> second = Remote();
    EXPECT_EQ(com::LiveConnectionCount(), 2u);
    EXPECT_TRUE(Eventually([&] { return server_->Server().ClientCount() == 2; }));
    ASSERT_EQ(first->put_SoundVolume(10), S_OK);
    LONG volume = 0;
    ASSERT_EQ(second->get_SoundVolume(&volume), S_OK);
    // The two connections have different application objects, but one factory made both and gave
    // them the same PlayerData, so a volume set through one is read through the other.
    EXPECT_EQ(volume, 10);
    first.reset();
    EXPECT_EQ(com::LiveConnectionCount(), 1u);
    // Closing the first tree's connection must leave the second one working.
    EXPECT_EQ(second->get_SoundVolume(&volume), S_OK);
}

} // namespace
} // namespace comtest
