// The program's front end to the parameter-text library: setup texts and
// registry value names by text id, enumeration texts of controller parameters.
// Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>

// The text of textId, or an empty buffer when the library has none.
char* LoadParamTextString(uint32_t textId, char* buffer, int32_t size);
// Up to 100 characters of a text of the library (registry value names).
std::string GetTextDllString(uint32_t textId);
int16_t GetParamEnumString(int32_t paramId, int32_t value, std::string& out);
int16_t GetParamResId(int32_t a, int32_t b, int32_t c);
