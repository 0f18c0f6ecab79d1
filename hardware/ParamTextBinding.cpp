// Thin wrappers over QVXCMTXT32; the buffers here are always terminated.
#include "hardware/ParamTextBinding.h"

#include "libs/qvxcmtxt/QvxcmTxt.h"

char* LoadParamTextString(uint32_t textId, char* buffer, int32_t size) {
  // Emptied on failure, so the returned pointer can be used as a string without a check.
  if (!QVXCM_LoadString(textId, buffer, size) && buffer && size > 0)
    buffer[0] = '\0';
  return buffer;
}

std::string GetTextDllString(uint32_t textId) {
  // 100 characters and the terminator.
  char text[101];
  return LoadParamTextString(textId, text, sizeof text);
}

int16_t GetParamEnumString(int32_t paramId, int32_t value, std::string& out) {
  char text[260];
  // Only the low 16 bits of the library's result are kept, and out is assigned whatever that
  // result is.
  const int16_t result = int16_t(QVXCMTXT_GetEnumString(paramId, value, text, sizeof text) & 0xFFFF);
  out = text;
  return result;
}

int16_t GetParamResId(int32_t a, int32_t b, int32_t c) { return int16_t(QVXCMTXT_GetResID(a, b, c) & 0xFFFF); }
