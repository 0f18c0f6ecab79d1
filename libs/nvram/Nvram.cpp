// Item lookup and checksum over controller NVRAM blocks. Every read is bounded by
// the length the caller gives, so a damaged block can never be read past its end.
#include "libs/nvram/Nvram.h"

#include <cstring>

namespace {

// Reads and writes lists of numbered items in a byte block, and computes, checks and stores the
// checksum in the block's last four bytes. Both getters go through FindItem, which walks the items
// from the start, and then convert the stored kind to the type asked for. Both writers go through
// PutItem. A block is built by passing the offset each writer returns to the next one, and is
// sealed last, since any later change to the summed bytes makes the checksum stale.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = uint8_t(v >> (8 * i));
}

// Finds value `index` of item `id`; answers its kind and address, 0 when absent.
int FindItem(uint16_t id, int32_t index, const uint8_t* buffer, int32_t length, const uint8_t** value,
             int16_t* error) {
  auto fail = [&](int16_t code) {
    if (error)
      *error = code;
    return 0;
  };
  if (!buffer || length <= 0 || index < 0)
    return fail(NVRAM_BAD_ARGUMENT);
  int32_t at = 0;
  // Fewer than four bytes cannot hold an item header, so the walk ends there as not found.
  while (length - at >= 4) {
    const uint16_t itemId = uint16_t(buffer[at] | buffer[at + 1] << 8);
    const int kind = buffer[at + 2];
    const int count = buffer[at + 3];
    if (itemId == 0)
      break;
    const int width = kind == NVRAM_KIND_LONG ? 4 : kind == NVRAM_KIND_DOUBLE ? 8 : 0;
    // An unknown kind has no known width, so the next item could not be located and the search
    // stops. Three longs need 4 + 4 * 3 = 16 bytes from the item's start. Only items up to the
    // match are checked; damage after it goes unnoticed.
    if (width == 0 || count == 0 || 4 + width * count > length - at)
      return fail(NVRAM_MALFORMED);
    // When the index is past this item's count the walk goes on, and a later item with the same id
    // is tried with the same index.
    if (itemId == id && index < count) {
      *value = buffer + at + 4 + width * index;
      if (error)
        *error = NVRAM_OK;
      return kind;
    }
    at += 4 + width * count;
  }
  return fail(NVRAM_NOT_FOUND);
}

double ReadDouble(const uint8_t* p) {
  const uint64_t bits = uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

int32_t PutItem(uint8_t* buffer, int32_t length, int32_t offset, uint16_t id, int kind, const uint8_t* bytes,
                int width) {
  // Comparing with the space left avoids overflow in the sum. With length 16 and offset 8, a long
  // takes 8 bytes and returns 16, while a double needs 12 and returns -1. That -1, passed on as
  // the next offset, is refused too, so one check after the last writer is enough.
  if (!buffer || offset < 0 || width < 0 || offset > length || 4 + width > length - offset)
    return -1;
  buffer[offset] = uint8_t(id);
  buffer[offset + 1] = uint8_t(id >> 8);
  buffer[offset + 2] = uint8_t(kind);
  // Writes one value per item, and no end marker after it: the bytes behind the last item must
  // hold an id of 0, or the walk reads on into them.
  buffer[offset + 3] = 1;
  std::memcpy(buffer + offset + 4, bytes, width);
  return offset + 4 + width;
}

} // namespace

extern "C" int16_t _Get_IDLongParam(uint16_t id, int32_t* value, int32_t index, const uint8_t* buffer, int32_t length,
                                    int16_t* error) {
  const uint8_t* p = nullptr;
  const int kind = FindItem(id, index, buffer, length, &p, error);
  if (!kind)
    return 0;
  if (kind == NVRAM_KIND_LONG) {
    if (value)
      *value = int32_t(Le32(p));
    return 1;
  }
  // A double no long can hold (NaN, infinite, out of range) is a damaged item, not a number.
  const double d = ReadDouble(p);
  // NaN makes both comparisons false, so the negated form rejects it. The open bounds admit
  // fractions that truncate into range, such as 2147483647.9.
  if (!(d > -2147483649.0 && d < 2147483648.0)) {
    if (error)
      *error = NVRAM_MALFORMED;
    return 0;
  }
  if (value)
    *value = int32_t(d);
  return 1;
}

extern "C" int16_t _Get_IDDbleParam(uint16_t id, double* value, int32_t index, const uint8_t* buffer, int32_t length,
                                    int16_t* error) {
  const uint8_t* p = nullptr;
  const int kind = FindItem(id, index, buffer, length, &p, error);
  if (!kind)
    return 0;
  // A long converts to double exactly; a stored double is passed on as it is, NaN included.
  if (value)
    *value = kind == NVRAM_KIND_LONG ? double(int32_t(Le32(p))) : ReadDouble(p);
  return 1;
}

extern "C" uint32_t NVRAM_CheckSum(const uint8_t* buffer, int32_t length) {
  // Unsigned arithmetic wraps by design. A single byte 0x01 gives 0xB4B4B4B4 + 1 = 0xB4B4B4B5; a
  // null buffer or a length of 0 or less gives the seed itself.
  uint32_t s = 0x5A5A5A5Au;
  for (int32_t i = 0; buffer && i < length; ++i)
    s = ((s << 1) | (s >> 31)) + buffer[i];
  return s;
}

extern "C" int16_t _Verify_CheckSum(const uint8_t* buffer, int32_t length) {
  if (!buffer || length < 8)
    return 0;
  return NVRAM_CheckSum(buffer, length - 4) == Le32(buffer + length - 4) ? 1 : 0;
}

extern "C" int32_t NVRAM_PutLong(uint8_t* buffer, int32_t length, int32_t offset, uint16_t id, int32_t value) {
  uint8_t bytes[4];
  PutLe32(bytes, uint32_t(value));
  return PutItem(buffer, length, offset, id, NVRAM_KIND_LONG, bytes, 4);
}

extern "C" int32_t NVRAM_PutDouble(uint8_t* buffer, int32_t length, int32_t offset, uint16_t id, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  uint8_t bytes[8];
  PutLe32(bytes, uint32_t(bits));
  PutLe32(bytes + 4, uint32_t(bits >> 32));
  return PutItem(buffer, length, offset, id, NVRAM_KIND_DOUBLE, bytes, 8);
}

// Overwrites the last four bytes, so the items have to end at or before length - 4.
extern "C" int32_t NVRAM_Seal(uint8_t* buffer, int32_t length) {
  if (!buffer || length < 8)
    return 0;
  PutLe32(buffer + length - 4, NVRAM_CheckSum(buffer, length - 4));
  return 1;
}
