// Fuzzes the built-in player's library loader with arbitrary text: it gives a
// library or a LibraryError whose message is one line of well-formed UTF-8,
// and every library it gives makes a player.

#include <player/LibraryFile.h>
#include <player/PlayerModel.h>
#include <utf/Codec.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    player::Library library;
    try {
        library = player::ParseLibrary(text);
    } catch (const player::LibraryError& error) {
        const std::string message = error.what();
        if (message.find('\n') != std::string::npos || utf::ToUtf8(utf::ToUtf16(message)) != message)
            std::abort();
        return 0;
    }
    // Throws (and so fails) for a library the model refuses.
    const player::PlayerModel model(std::move(library));
    return 0;
}
