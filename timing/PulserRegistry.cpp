/*
 * Reads and writes single numbers under the Pulsers key, opening and closing the key within each
 * call so that no handle outlives it.
 */
#include "timing/PulserRegistry.h"

#include "ui/RegistryHelpers.h"

namespace timing {

bool ReadPulserRegValue(const char* valueName, int32_t* value)
{
    if (!value) return false;
    win32::HKEY key = nullptr;
    if (!OpenPellamRegistryKey(&key, kPulsersKey)) return false;
    // Read into a local first, so *value keeps what the caller had when the read fails.
    int32_t read = 0;
    const bool ok = ReadRegistryData(key, valueName, &read, true);
    win32::RegCloseKey(key);
    if (ok) *value = read;
    return ok;
}

bool WritePulserRegValue(const char* valueName, int32_t value)
{
    win32::HKEY key = nullptr;
    if (!CreatePellamRegistryKey(&key, kPulsersKey)) return false;
    WriteRegistryData(key, valueName, value, true);
    win32::RegCloseKey(key);
    return true;
}

} // namespace timing
