// NVRAM items and checksum over small hand-built blocks.
#include "libs/nvram/Nvram.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

// Builds the 64-byte block the tests share. Each put returns the offset where the next item goes,
// so the calls are chained through `at`. Sealing comes last because the checksum covers the items:
// a byte changed after it makes the check fail.
std::vector<uint8_t> Block() {
  std::vector<uint8_t> b(64, 0);
  int32_t at = 0;
  at = NVRAM_PutLong(b.data(), 64, at, 0x5000, 0x5A5A);
  at = NVRAM_PutDouble(b.data(), 64, at, 0x6005, -12.5);
  at = NVRAM_PutLong(b.data(), 64, at, 0x5000, 7); // a second value of the same id
  EXPECT_GT(at, 0);
  EXPECT_TRUE(NVRAM_Seal(b.data(), 64));
  return b;
}

TEST(Nvram, ItemsAreFoundByIdIndexAndKind) {
  const std::vector<uint8_t> b = Block();
  int32_t l = 0;
  double d = 0;
  int16_t error = -1;
  EXPECT_TRUE(_Get_IDLongParam(0x5000, &l, 0, b.data(), 64, &error));
  EXPECT_EQ(l, 0x5A5A);
  EXPECT_EQ(error, NVRAM_OK);
  EXPECT_TRUE(_Get_IDDbleParam(0x6005, &d, 0, b.data(), 64, nullptr));
  EXPECT_DOUBLE_EQ(d, -12.5);
  EXPECT_TRUE(_Get_IDLongParam(0x6005, &l, 0, b.data(), 64, nullptr));
  EXPECT_EQ(l, -12) << "a double read as long is truncated";
  EXPECT_FALSE(_Get_IDLongParam(0x1234, &l, 0, b.data(), 64, &error));
  EXPECT_EQ(error, NVRAM_NOT_FOUND);
  // The index counts values inside one item, not items of the same id. The second 0x5000 item,
  // which holds 7, is therefore not reached by asking for index 1.
  EXPECT_FALSE(_Get_IDLongParam(0x5000, &l, 1, b.data(), 64, nullptr)) << "index within one item";
}

TEST(Nvram, ReadsStayInsideTheGivenLength) {
  std::vector<uint8_t> b = Block();
  int32_t l = 0;
  int16_t error = 0;
  EXPECT_FALSE(_Get_IDDbleParam(0x6005, nullptr, 0, b.data(), 14, &error)) << "item cut by the length";
  EXPECT_EQ(error, NVRAM_MALFORMED);
  // Byte 2 belongs to the first item, whose id is the one asked for. The id alone is not enough:
  // the bad kind is reported as malformed, not as not found.
  b[2] = 9; // unknown kind
  EXPECT_FALSE(_Get_IDLongParam(0x5000, &l, 0, b.data(), 64, &error));
  EXPECT_EQ(error, NVRAM_MALFORMED);
  EXPECT_FALSE(_Get_IDLongParam(0x5000, &l, 0, nullptr, 64, &error));
  EXPECT_EQ(error, NVRAM_BAD_ARGUMENT);
}

// A damaged double item must not reach the long reader's conversion (undefined
// for values no long holds): it is refused and the caller's value left alone.
TEST(Nvram, ADoubleNoLongCanHoldIsRefusedAsLong) {
  // The two finite limits lie one step outside the 32-bit range on either side, so truncation
  // cannot bring them back in. The value -2147483648.9 further down loses its fraction and becomes
  // INT32_MIN, which fits.
  for (const double d : {std::nan(""), HUGE_VAL, -HUGE_VAL, 2147483648.0, -2147483649.0, -1.13e294}) {
    std::vector<uint8_t> b(16, 0);
    ASSERT_GT(NVRAM_PutDouble(b.data(), 16, 0, 0x6005, d), 0);
    int32_t l = 99;
    int16_t error = 0;
    EXPECT_FALSE(_Get_IDLongParam(0x6005, &l, 0, b.data(), 16, &error)) << d;
    EXPECT_EQ(error, NVRAM_MALFORMED);
    EXPECT_EQ(l, 99);
  }
  std::vector<uint8_t> b(16, 0);
  ASSERT_GT(NVRAM_PutDouble(b.data(), 16, 0, 0x6005, -2147483648.9), 0);
  int32_t l = 0;
  EXPECT_TRUE(_Get_IDLongParam(0x6005, &l, 0, b.data(), 16, nullptr)) << "truncates into range";
  EXPECT_EQ(l, INT32_MIN);
}

TEST(Nvram, ChecksumDetectsAnyChangedByte) {
  std::vector<uint8_t> b = Block();
  EXPECT_TRUE(_Verify_CheckSum(b.data(), 64));
  for (size_t i : {size_t(0), size_t(17), size_t(59), size_t(62)}) {
    std::vector<uint8_t> broken = b;
    broken[i] ^= 1;
    EXPECT_FALSE(_Verify_CheckSum(broken.data(), 64)) << i;
  }
  EXPECT_FALSE(_Verify_CheckSum(b.data(), 4));
  // Offset 60 leaves four bytes, enough for the value of a long but not for its id as well, so the
  // put answers -1 and not a next offset.
  EXPECT_EQ(NVRAM_PutLong(b.data(), 64, 60, 1, 1), -1) << "an item that does not fit";
}

} // namespace
