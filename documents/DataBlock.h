// The frame descriptor of a data document (CDataBlock) and the free accessors
// that address strips and pixels in it and convert pixels from and to double.
// One block per document; whoever uses it holds the document's mutex, so the
// accessors themselves lock nothing and may run on any thread.
#pragma once

#include "documents/DataType.h"
#include "documents/NumericCast.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

class CPellamDoc;

class CDataBlock
{
public:
    uint8_t* data = nullptr; // first byte of the frame the block points at
    uint32_t points = 0;     // points per strip (xdim)
    uint32_t strips = 0;     // strips in the block (ydim)
    uint32_t frames = 0;     // frames of the document
    int32_t pixelType = 0;   // dataType 1-7
    int16_t bytesPerPixel = 0;
    uint32_t originX = 1;
    uint32_t firstStrip = 1; // number of the block's first strip
    uint32_t originFrame = 1;
    int16_t extra = 0; // the header's 16-bit value at byte 654, carried for the users
    int16_t one = 1;
    CPellamDoc* owner = nullptr;
    uint32_t spare = 0;

    // Bytes of one pixel as addressed: the pixel type's width, so a stray
    // bytes-per-pixel value never widens an access; the field for other types.
    uint32_t PixelWidth() const
    {
        return IsPixelType(pixelType) ? static_cast<uint32_t>(GetElementSize(pixelType))
                                      : static_cast<uint32_t>(bytesPerPixel > 0 ? bytesPerPixel : 0);
    }
    // Bytes of one strip and of the whole block, in 64 bits.
    uint64_t StripBytes() const { return uint64_t{points} * PixelWidth(); }
    uint64_t BlockBytes() const { return StripBytes() * strips; }
};

// Strips of the block from `strip` to its end: 0 before the first strip or
// past the end. A negative strip number is also reported as an error.
uint32_t Get_datablock_available(const CDataBlock* block, int32_t strip);
// First point of strip `strip`; null outside the block.
uint8_t* GetStripAddress(const CDataBlock* block, int32_t strip);
// Point x (from 1) of strip `strip`; null outside the block.
uint8_t* GetPixelAddress(const CDataBlock* block, int32_t x, int32_t strip);
// The pixel as double; 0.0 outside the block or for a type outside 1-7.
double GetPixel(const CDataBlock* block, int32_t x, int32_t strip);
// Converts, stores and answers the stored value read back; 0.0 and nothing
// stored outside the block or for a type outside 1-7.
double SetPixel(CDataBlock* block, int32_t x, int32_t strip, double value);

// Calls f(T{}) with the C++ type of the pixel type, once per frame, so the
// loops inside f run over plain arrays of T. Answers false (f not called) for
// a type outside 1-7.
template <class F> bool VisitPixelType(int32_t type, F&& f)
{
    switch (type) {
    case X_SHORT:
        f(int16_t{});
        return true;
    case X_LONG:
        f(int32_t{});
        return true;
    case X_FLOAT:
        f(float{});
        return true;
    case X_DOUBLE:
        f(double{});
        return true;
    case X_BYTE:
        f(uint8_t{});
        return true;
    case X_UINT16:
        f(uint16_t{});
        return true;
    case X_ULONG:
        f(uint32_t{});
        return true;
    default:
        return false;
    }
}

// Pixel i of the run of T pixels that starts at p. A native file's frames start 4100 bytes
// into it, so its 8-byte pixels sit off their alignment: typed reads of a frame go through
// this copy (one unaligned load) rather than through a T pointer.
template <class T> inline T LoadPixel(const void* p, std::size_t i = 0)
{
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(p) + i * sizeof(T), sizeof(T));
    return value;
}

// The stored form of a double for pixel type T: integers truncate toward zero
// (saturating at the 64-bit range, NaN as 0) and keep their low bits; float
// rounds to float32; double is unchanged.
template <class T> inline T PixelFromDouble(double value)
{
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(value); // IEEE narrowing: beyond the float range gives infinity
    } else {
        const auto wide = static_cast<uint64_t>(SaturatingTruncate(value));
        return static_cast<T>(static_cast<std::make_unsigned_t<T>>(wide));
    }
}
