// Text form of identifiers.
#include "platform/com/Guid.h"

#include <charconv>
#include <cstdio>

namespace com {

// Converts identifiers to and from their hexadecimal text. The braced form is 38 characters, which
// with the terminator fits the 40-byte buffer, and FromString accepts what ToString writes.
std::string Guid::ToString() const
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3,
                  data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return buf;
}

std::optional<Guid> Guid::FromString(std::string_view text)
{
    // Braces are removed as a pair; text with just one has 37 characters and fails the length
    // check below.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    auto hex = [&](std::size_t pos, std::size_t len, auto& out) {
        std::uint64_t v = 0;
        auto [p, ec] = std::from_chars(text.data() + pos, text.data() + pos + len, v, 16);
        // from_chars stops quietly at the first non-hex character, so "12G4" is caught by the end
        // pointer, not by ec.
        if (ec != std::errc() || p != text.data() + pos + len)
            return false;
        out = static_cast<std::remove_reference_t<decltype(out)>>(v);
        return true;
    };
    Guid g;
    if (!hex(0, 8, g.data1) || !hex(9, 4, g.data2) || !hex(14, 4, g.data3))
        return std::nullopt;
    // Offsets of the last eight bytes; the step from 21 to 24 jumps the dash at 23.
    static constexpr std::size_t kPos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i)
        if (!hex(kPos[i], 2, g.data4[i]))
            return std::nullopt;
    return g;
}

} // namespace com
