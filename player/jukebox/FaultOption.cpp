/*
 * Splits the text at ";" and ",", and turns each entry into one call on the plan: NoObject, Delay
 * or Fail. The result is tried as "noobject" first, then as "delay:", and last as a hexadecimal
 * code. Entries take effect as they are parsed, so when a later one throws, those before it are
 * already in the plan.
 */
#include "FaultOption.h"

#include <charconv>
#include <string>

namespace jukebox {

void ApplyFaults(std::string_view text, player::FaultPlan& plan)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of(";,", start);
        std::string_view entry = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Past the last entry start becomes size + 1, which ends the loop; "a.b=0x1;" thus yields
        // one more, empty entry, which is skipped.
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        if (entry.empty())
            continue;
        const std::size_t equals = entry.find('=');
        // The last dot before the equals sign divides the names, so an object may contain dots
        // itself: "a.b.c=0x1" gives object "a.b" and call "c".
        const std::size_t dot = entry.substr(0, equals).rfind('.');
        if (equals == std::string_view::npos || dot == std::string_view::npos || dot == 0 || dot + 1 == equals)
            throw FaultOptionError("fault \"" + std::string(entry) + "\": expected OBJECT.CALL=RESULT");
        const std::string object(entry.substr(0, dot));
        const std::string call(entry.substr(dot + 1, equals - dot - 1));
        const std::string_view result = entry.substr(equals + 1);
        if (result == "noobject") {
            plan.NoObject(object, call);
            continue;
        }
        if (result.substr(0, 6) == "delay:") {
            std::uint32_t ms = 0;
            const auto digits = result.substr(6);
            const auto delay = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
            // from_chars stops at the first character that is no digit, so the end pointer is
            // compared too: "20ms" is refused.
            if (digits.empty() || delay.ec != std::errc() || delay.ptr != digits.data() + digits.size())
                throw FaultOptionError("fault \"" + std::string(entry) + "\": delay:MILLISECONDS expected");
            plan.Delay(object, call, std::chrono::milliseconds(ms));
            continue;
        }
        std::uint32_t code = 0;
        // from_chars takes no "0x" prefix in base 16, so it is checked and skipped by hand.
        const bool hex = result.size() > 2 && result[0] == '0' && (result[1] == 'x' || result[1] == 'X');
        const auto parsed = hex ? std::from_chars(result.data() + 2, result.data() + result.size(), code, 16)
                                : std::from_chars_result{result.data(), std::errc::invalid_argument};
        if (parsed.ec != std::errc() || parsed.ptr != result.data() + result.size())
            throw FaultOptionError("fault \"" + std::string(entry) + "\": the result must be 0x..., noobject or delay:MILLISECONDS");
        plan.Fail(object, call, static_cast<HRESULT>(code));
    }
}

} // namespace jukebox
