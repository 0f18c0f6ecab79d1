// Type codes of automation values and the boolean convention (True is -1).
// Plain constants, any thread.
#pragma once

#include "platform/com/HResult.h"

#include <cstdint>

namespace com {

using VARTYPE = std::uint16_t;
using DISPID = std::int32_t;
using VARIANT_BOOL = std::int16_t;
using SCODE = HRESULT;

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,   // currency: a 64-bit integer in units of 1/10000
    VT_DATE = 7, // double: days since 1899-12-30, the time of day as the fraction
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// -1 for any non-zero value, 0 for zero.
constexpr VARIANT_BOOL ToVariantBool(std::int32_t value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Flags of ChangeType.
enum : unsigned {
    VARIANT_NOVALUEPROP = 0x01, // an object is not asked for its default (memid 0) value
    VARIANT_ALPHABOOL = 0x02,   // booleans become "True"/"False" rather than "-1"/"0"
};

} // namespace com
