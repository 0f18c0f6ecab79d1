// The one table of pixel loaders and storers, indexed by pixel type. Runs on the caller's thread.
#include "libs/qvdp/PixelIo.h"

namespace qvdp {

namespace {

// LoadAs and StoreAs are always inlined, so each wrapper compiles the loop for its own instruction
// set; being plain functions, the wrappers can be cloned and have their address taken for the
// table.
#define QVDP_PIXEL_IO(T, suffix)                                                                             \
    QVDP_KERNEL void Load##suffix(const void* src, size_t first, double* out, size_t n)                      \
    {                                                                                                        \
        LoadAs<T>(src, first, out, n);                                                                       \
    }                                                                                                        \
    QVDP_KERNEL void Store##suffix(const double* in, void* dst, size_t first, size_t n)                      \
    {                                                                                                        \
        StoreAs<T>(in, dst, first, n);                                                                       \
    }
QVDP_PIXEL_IO(int16_t, Short)
QVDP_PIXEL_IO(int32_t, Long)
QVDP_PIXEL_IO(float, Float)
QVDP_PIXEL_IO(double, Double)
QVDP_PIXEL_IO(uint8_t, Byte)
QVDP_PIXEL_IO(uint16_t, Uint16)
QVDP_PIXEL_IO(uint32_t, Ulong)
#undef QVDP_PIXEL_IO

struct PixelIo
{
    // The offset first counts pixels, not bytes, and moves only the frame side; the double buffer
    // is filled from index 0.
    LoadFn load;
    // Values pass through FromDouble: for X_BYTE 300.0 stores 255, for X_SHORT -2.5 stores -3.
    StoreFn store;
};

// Rows must stay in the numeric order of the pixel type codes, because lookup is by position
// alone.
const PixelIo kPixelIo[] = {
    {nullptr, nullptr},          // 0: no type
    {&LoadShort, &StoreShort},   // X_SHORT
    {&LoadLong, &StoreLong},     // X_LONG
    {&LoadFloat, &StoreFloat},   // X_FLOAT
    {&LoadDouble, &StoreDouble}, // X_DOUBLE
    {&LoadByte, &StoreByte},     // X_BYTE
    {&LoadUint16, &StoreUint16}, // X_UINT16
    {&LoadUlong, &StoreUlong},   // X_ULONG
};

} // namespace

LoadFn LoaderFor(int32_t type)
{
    // The range test precedes the indexing, so 0, 8 or a negative type yields null without
    // touching the table.
    return IsPixelType(type) ? kPixelIo[type].load : nullptr;
}

StoreFn StorerFor(int32_t type)
{
    return IsPixelType(type) ? kPixelIo[type].store : nullptr;
}

} // namespace qvdp
