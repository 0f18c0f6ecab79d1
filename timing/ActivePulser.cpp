#include "timing/ActivePulser.h"

namespace timing {
namespace {

ActivePulserRecord* (*g_provider)() = nullptr;
bool (*g_typeReader)(int32_t*) = nullptr;

} // namespace

void SetActivePulserRecordProvider(ActivePulserRecord* (*provider)())
{
    g_provider = provider;
}
ActivePulserRecord* GetActivePulserRecord()
{
    return g_provider ? g_provider() : nullptr;
}
void SetStoredPulserTypeReader(bool (*reader)(int32_t*))
{
    g_typeReader = reader;
}
bool ReadStoredPulserType(int32_t* type)
{
    return g_typeReader && type && g_typeReader(type);
}

} // namespace timing
