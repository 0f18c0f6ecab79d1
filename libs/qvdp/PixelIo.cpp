// The one table of pixel loaders and storers, indexed by pixel type.
#include "libs/qvdp/PixelIo.h"

namespace qvdp {

namespace {

struct PixelIo
{
    LoadFn load;
    StoreFn store;
};

constexpr PixelIo kPixelIo[] = {
    {nullptr, nullptr},                               // 0: no type
    {&LoadAs<int16_t>, &StoreAs<int16_t>},            // X_SHORT
    {&LoadAs<int32_t>, &StoreAs<int32_t>},            // X_LONG
    {&LoadAs<float>, &StoreAs<float>},                // X_FLOAT
    {&LoadAs<double>, &StoreAs<double>},              // X_DOUBLE
    {&LoadAs<uint8_t>, &StoreAs<uint8_t>},            // X_BYTE
    {&LoadAs<uint16_t>, &StoreAs<uint16_t>},          // X_UINT16
    {&LoadAs<uint32_t>, &StoreAs<uint32_t>},          // X_ULONG
};

} // namespace

LoadFn LoaderFor(int32_t type)
{
    return IsPixelType(type) ? kPixelIo[type].load : nullptr;
}

StoreFn StorerFor(int32_t type)
{
    return IsPixelType(type) ? kPixelIo[type].store : nullptr;
}

} // namespace qvdp
