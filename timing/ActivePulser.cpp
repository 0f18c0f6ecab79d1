/*
 * Keeps process-wide state for pulser downloads: two replaceable callbacks, one supplying the
 * active record and one reading a stored type, and the reason for the last refused download of
 * each generator.
 */
#include "timing/ActivePulser.h"

#include <map>

namespace timing {
namespace {

ActivePulserRecord* (*g_provider)() = nullptr;
bool (*g_typeReader)(int32_t*) = nullptr;
std::map<intptr_t, QString> g_refused; // by generator handle; handles are never reused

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
    // False also means that no reader is set or that type is null.
    return g_typeReader && type && g_typeReader(type);
}

void NoteDownload(intptr_t generator, bool ok, const QString& reason)
{
    // Handle 0 stands for no generator and is ignored. Otherwise only the latest outcome counts,
    // as a success erases an earlier refusal.
    if (!generator) return;
    if (ok)
        g_refused.erase(generator);
    else
        g_refused[generator] = reason;
}

bool RefusedDownload(intptr_t generator, QString* reason)
{
    const auto it = g_refused.find(generator);
    if (it == g_refused.end()) return false;
    if (reason) *reason = it->second;
    return true;
}

} // namespace timing
