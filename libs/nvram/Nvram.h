// NVRAM library "nvram.dll": reads identified items out of a controller NVRAM
// block held in memory and checks the block's checksum. Stateless; any thread.
//
// Block format (all little-endian), from offset 0:
//   item := uint16 id, uint8 kind (1 = int32, 2 = double), uint8 count (>= 1),
//           then count values of 4 (int32) or 8 (IEEE double) bytes
//   an item id of 0 ends the list.
// Checksum over a length n (the value of item 0x5003): the uint32 at offset n - 4
// equals NVRAM_CheckSum of bytes [0, n - 4): s = 0x5A5A5A5A, then for each byte
// s = rotl(s, 1) + byte.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { NVRAM_KIND_LONG = 1, NVRAM_KIND_DOUBLE = 2 };
enum { NVRAM_OK = 0, NVRAM_NOT_FOUND = 1, NVRAM_MALFORMED = 2, NVRAM_BAD_ARGUMENT = 3 };

// Value `index` (0 = first) of item `id` within the first `length` bytes of the
// block. Non-zero when found; *error gets an NVRAM_* code when given. A double
// item read as long is truncated toward zero; one no long can hold (NaN,
// infinite, out of range) answers 0 with NVRAM_MALFORMED.
int16_t _Get_IDLongParam(uint16_t id, int32_t* value, int32_t index, const uint8_t* buffer, int32_t length,
                         int16_t* error);
int16_t _Get_IDDbleParam(uint16_t id, double* value, int32_t index, const uint8_t* buffer, int32_t length,
                         int16_t* error);
// Non-zero when the checksum of the first `length` bytes holds (length >= 8).
int16_t _Verify_CheckSum(const uint8_t* buffer, int32_t length);

uint32_t NVRAM_CheckSum(const uint8_t* buffer, int32_t length);
// Writers for whoever builds a block: each answers the offset after the item,
// or -1 when it does not fit.
int32_t NVRAM_PutLong(uint8_t* buffer, int32_t length, int32_t offset, uint16_t id, int32_t value);
int32_t NVRAM_PutDouble(uint8_t* buffer, int32_t length, int32_t offset, uint16_t id, double value);
// Stores the checksum of the first `length` bytes in their last four; non-zero on success.
int32_t NVRAM_Seal(uint8_t* buffer, int32_t length);

#ifdef __cplusplus
}
#endif
