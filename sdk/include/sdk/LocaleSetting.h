#pragma once
// The host's locale: the product it runs as and its language code.

#include <sdk/IDs.h>

#include <compare>

struct PMLocaleId {
    /** The host's product (0x101), or 0xFFFE for any. */
    uint32 product = 0xFFFE;
    /** The host's language code (1 to 13), or 0xFE for any. */
    uint32 language = 0xFE;
    auto operator<=>(const PMLocaleId&) const = default;
};

class WLocaleSetting {
public:
    /** The locale of the running host; any product and language when no host runs. */
    static PMLocaleId GetLocale();
};
