// Fixed identifiers of the Display Layout sheet's automation interfaces: scripts bind
// to them, so they never change. The sheet's class id is the one the program registers
// for "Pellam32.DisplayLayoutUI" (creatable user-interface class 3).
#pragma once

#include "platform/com/Guid.h"

#include <cstdint>

constexpr com::Guid LayoutGuid(std::uint16_t kind, std::uint16_t index)
{
    return com::Guid{0x4C554D33, kind, 0x4E00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                 static_cast<std::uint8_t>(index >> 8),
                                                 static_cast<std::uint8_t>(index & 0xFF)}};
}
inline constexpr com::Guid CLSID_DisplayLayoutUI = LayoutGuid(0x0030, 3);
constexpr com::Guid LayoutInterfaceGuid(std::uint16_t index) { return LayoutGuid(0x3114, index); }
