// The fixed identifiers of the program's type library "PELLAM32Lib" 3.1: the
// library, the application, and the interfaces and classes of the automation
// objects and of the recordable dialogs, pages and sheets on every floor. The
// description itself (automation/server/PellamTypeLib.h) sits above the subsystems
// whose enumerations it lists. Immutable; any thread.
#pragma once

#include "platform/com/TypeLib.h"

#include <QString>

namespace automation {

// Fixed identifiers: scripts and other programs bind to them, so they never change.
constexpr com::Guid LumetraGuid(std::uint16_t kind, std::uint16_t index)
{
    return com::Guid{0x4C554D33,
                     kind,
                     0x4E00,
                     {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(index >> 8),
                      static_cast<std::uint8_t>(index & 0xFF)}};
}
inline constexpr com::Guid LIBID_PELLAM32Lib = LumetraGuid(0x0001, 0);
// The application id; also the class id under which "Pellam32.Application" is registered.
inline constexpr com::Guid APPID_Lumetra = LumetraGuid(0x0002, 0);
constexpr com::Guid InterfaceGuid(std::uint16_t index)
{
    return LumetraGuid(0x0010, index);
}
constexpr com::Guid CoClassGuid(std::uint16_t index)
{
    return LumetraGuid(0x0020, index);
}
constexpr com::Guid UiClassGuid(std::uint16_t index)
{
    return LumetraGuid(0x0030, index);
}

constexpr std::uint16_t kTypeLibMajor = 3;
constexpr std::uint16_t kTypeLibMinor = 1;

// The recorder's helper: the member name of enumeration enumName with this
// value, or the value's decimal text. S_OK, or the failure of loading the
// registered library (then the decimal text).
inline com::HRESULT GetTypeLibConstantName(const QString& enumName, std::int32_t value, QString& out)
{
    return com::GetTypeLibConstantName(LIBID_PELLAM32Lib, kTypeLibMajor, kTypeLibMinor, enumName, value, out);
}

} // namespace automation
