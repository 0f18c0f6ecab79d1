// Parameter-text library QVXCMTXT32: texts by text id (registry value names of
// the hardware set-up, setup texts) and the texts of controller parameter values.
// Pure lookups in constant tables; safe on any thread.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Copies the text of textId into buffer (always terminated, cut to fit);
// 0 when the library has no such text or the buffer has no room.
int32_t QVXCM_LoadString(uint32_t textId, char* buffer, int32_t bufferSize);

// Text of value `value` of controller parameter `paramId`. The low 16 bits of the
// answer are 1 when the value has a text, 0 otherwise. The buffer is always
// terminated when bufferSize > 0, cutting a longer text to bufferSize - 1 characters.
int32_t QVXCMTXT_GetEnumString(int32_t paramId, int32_t value, char* buffer, int32_t bufferSize);

// Text id (low 16 bits) under which QVXCM_LoadString serves the text of a
// parameter value (kind 0) or the parameter's own name (kind 1); 0 when none.
int32_t QVXCMTXT_GetResID(int32_t paramId, int32_t value, int32_t kind);

// Number of values with a text for a parameter, and the index-th of them in
// table order; lets a controller list a parameter's choices from the one table.
int32_t QVXCMTXT_GetEnumCount(int32_t paramId);
int32_t QVXCMTXT_GetEnumValue(int32_t paramId, int32_t index, int32_t* value);

#ifdef __cplusplus
}
#endif
