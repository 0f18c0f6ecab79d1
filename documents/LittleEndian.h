// Little-endian reads and writes of fixed-width values at any byte offset,
// for the stored structures (file header, calibration record). Any thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <class T> inline T LoadLE(const uint8_t* p)
{
    static_assert(std::is_arithmetic_v<T>);
    T value;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, p, sizeof(T));
    } else {
        uint8_t swapped[sizeof(T)];
        for (std::size_t i = 0; i < sizeof(T); ++i)
            swapped[i] = p[sizeof(T) - 1 - i];
        std::memcpy(&value, swapped, sizeof(T));
    }
    return value;
}

template <class T> inline void StoreLE(uint8_t* p, T value)
{
    static_assert(std::is_arithmetic_v<T>);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &value, sizeof(T));
    } else {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        for (std::size_t i = 0; i < sizeof(T); ++i)
            p[i] = raw[sizeof(T) - 1 - i];
    }
}
