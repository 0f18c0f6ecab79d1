// Pulser settings in the registry: one numbered instance key per pulser under
// "Pulsers", value names from the timing-generator library's texts, the load
// and save of a whole PulserInstance, instance numbering and the one-time
// migration of the older per-type keys. Write failures go to the diagnostic
// report only. User-interface thread.
#pragma once

#include "hardware/PulserInstance.h"
#include "platform/win32/Registry.h"
#include "timing/ActivePulser.h"

#include <QString>
#include <cstdint>

namespace timing {

inline constexpr const char* kMissingValuesMessage =
    "One Or More Values Were Not Found In The Registry And Will Be Set To Default(s)";

// Where the load finds the bracket type of the current camera: false when it has
// none; else *value gets the controller's parameter 271 (false when unreadable).
void SetBracketSource(bool (*source)(bool* readable, int32_t* value));

// "Pulsers\<text 171 with the number>"; numbers below 1 are taken as 1.
QString PulserInstanceKeyName(int16_t number);
bool OpenPulserInstanceKey(win32::HKEY& key, int16_t number);
bool CreatePulserInstanceKey(win32::HKEY& key, int16_t number);
// The library's name of a value, empty when the library has none.
QString PulserValueName(int16_t textId);
// The type's default name (texts 169, 168, 170, 216; "Unknown").
QString DefaultPulserName(int32_t type);

bool ReadPulserInstanceValue(int16_t number, int16_t textId, double* value);
bool ReadPulserInstanceValue(int16_t number, int16_t textId, int16_t* value);
bool ReadPulserInstanceValue(int16_t number, int16_t textId, uint16_t* value);
bool ReadPulserInstanceValue(int16_t number, int16_t textId, int32_t* value);
bool ReadPulserInstanceValue(int16_t number, int16_t textId, uint32_t* value);
bool WritePulserInstanceValue(int16_t number, int16_t textId, double value);
bool WritePulserInstanceValue(int16_t number, int16_t textId, int16_t value);
bool WritePulserInstanceValue(int16_t number, int16_t textId, uint16_t value);
bool WritePulserInstanceValue(int16_t number, int16_t textId, int32_t value);
bool WritePulserInstanceValue(int16_t number, int16_t textId, uint32_t value);

// True when every counted value was found; message (when given) shown otherwise.
// A stored NaN or infinite number, or a count outside the generator's range, is
// read as missing and takes its default.
bool LoadPulserSettings(int32_t type, PulserInstance& record, const char* message);
void SavePulserSettings(int32_t type, const PulserInstance& record);
int16_t FindPulserInstance(int32_t type);
// The lowest number without an instance key; "Number Of Pulsers" never goes down.
int16_t AssignPulserInstance(PulserInstance& record, int32_t type, bool loadAndSave);
int32_t CountPulserKeys();
void CleanPulserKeys();
void ReadGeneratorCalibration(win32::HKEY key, intptr_t generator);
void WriteGeneratorCalibration(win32::HKEY key, intptr_t generator);

} // namespace timing
