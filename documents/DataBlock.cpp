// Strip and pixel access inside a data block (see DataBlock.h).
#include "documents/DataBlock.h"

#include "documents/DocReport.h"
#include "platform/win32/CLocale.h"

#include <cstring>

namespace {

// True when strip `strip` lies in the block.
bool StripInside(const CDataBlock* block, int32_t strip)
{
    // The sign test must come before the cast, which would turn -1 into 4294967295.
    if (!block || !block->data || strip < 0) return false;
    const uint32_t s = static_cast<uint32_t>(strip);
    // Subtracting after the lower-bound test cannot wrap, while firstStrip + strips could. With
    // firstStrip 5 and strips 3, strip 7 gives 2 and passes; strip 8 gives 3 and fails.
    return s >= block->firstStrip && s - block->firstStrip < block->strips;
}

} // namespace

uint32_t Get_datablock_available(const CDataBlock* block, int32_t strip)
{
    // Tested before the null block, so a negative strip is reported even without a block.
    if (strip < 0) {
        DocReport::Show(DocReport::Kind::ErrorBox,
                        win32::FormatC("Get_datablock_available: wrong stripe %d", strip));
        return 0;
    }
    if (!block) return 0;
    const uint32_t s = static_cast<uint32_t>(strip);
    if (s < block->firstStrip || s - block->firstStrip >= block->strips) return 0;
    // Counts the strip itself: firstStrip 1, strips 10 and strip 4 give 10 - 3 = 7.
    return block->strips - (s - block->firstStrip);
}

uint8_t* GetStripAddress(const CDataBlock* block, int32_t strip)
{
    if (!StripInside(block, strip)) return nullptr;
    // StripInside has ruled out a strip below firstStrip, so the difference cannot wrap.
    const uint64_t index = static_cast<uint32_t>(strip) - block->firstStrip;
    return block->data + index * block->StripBytes();
}

uint8_t* GetPixelAddress(const CDataBlock* block, int32_t x, int32_t strip)
{
    if (x < 1 || !block || static_cast<uint32_t>(x) > block->points) return nullptr;
    uint8_t* row = GetStripAddress(block, strip);
    if (!row) return nullptr;
    // x counts from 1: with 2-byte pixels, x = 3 lies 4 bytes into the row.
    return row + uint64_t{static_cast<uint32_t>(x) - 1} * block->PixelWidth();
}

double GetPixel(const CDataBlock* block, int32_t x, int32_t strip)
{
    // A result of 0.0 can also be a real pixel value, so it does not prove failure.
    if (!block || !IsPixelType(block->pixelType)) return 0.0;
    const uint8_t* p = GetPixelAddress(block, x, strip);
    if (!p) return 0.0;
    double result = 0.0;
    VisitPixelType(block->pixelType,
                   [&](auto pixel) { result = static_cast<double>(LoadPixel<decltype(pixel)>(p)); });
    return result;
}

double SetPixel(CDataBlock* block, int32_t x, int32_t strip, double value)
{
    if (!block || !IsPixelType(block->pixelType)) return 0.0;
    uint8_t* p = GetPixelAddress(block, x, strip);
    if (!p) return 0.0;
    double result = 0.0;
    VisitPixelType(block->pixelType, [&](auto pixel) {
        using T = decltype(pixel);
        // For X_UINT16, 70000.9 truncates to 70000 and keeps its low 16 bits, 4464, which is also
        // the answer returned.
        const T stored = PixelFromDouble<T>(value);
        // Copied bytewise because p may not be aligned for T.
        std::memcpy(p, &stored, sizeof(T));
        result = static_cast<double>(stored);
    });
    return result;
}
