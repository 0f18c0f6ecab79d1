// Class, interface and library identifiers. Fixed values for all builds, since
// scripts and other programs bind to them; text form "{XXXXXXXX-XXXX-...}".
// Plain value type, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace com {

struct Guid
{
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    constexpr bool operator==(const Guid&) const = default;
    constexpr bool IsNull() const { return *this == Guid{}; }

    // "{01234567-89AB-CDEF-0123-456789ABCDEF}", upper-case hex, braces included.
    std::string ToString() const;
    // Accepts the form above with or without braces, any hex case.
    static std::optional<Guid> FromString(std::string_view text);
};

// Identifiers of the platform interfaces themselves.
inline constexpr Guid IID_NULL{};
inline constexpr Guid IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IEnumVARIANT{0x00020404, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_ISupportErrorInfo{0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

} // namespace com
