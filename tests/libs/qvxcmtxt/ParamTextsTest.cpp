// The parameter-text library: value texts always terminated, stable text ids.
#include "libs/qvxcmtxt/QvxcmTxt.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The third row cuts at nothing: "KX430" is five characters and fits 6 with its terminator, while
// 4 leaves room for "KX4".
TEST(ParamTexts, EnumerationTextIsCutAndTerminatedToTheBuffer) {
  struct Case {
    int32_t size;
    const char* expected;
  } cases[] = {{4, "KX4"}, {1, ""}, {6, "KX430"}, {64, "KX430"}};
  for (const Case& k : cases) {
    char buffer[64];
    // With no zero byte left in the buffer, a text cut without its terminator would compare as a
    // longer string.
    std::memset(buffer, 'x', sizeof buffer);
    // The low word must be 1 even when the text was cut; the high word is left out of the
    // comparison.
    EXPECT_EQ(QVXCMTXT_GetEnumString(150, 10, buffer, k.size) & 0xFFFF, 1);
    EXPECT_STREQ(buffer, k.expected) << k.size;
  }
}

TEST(ParamTexts, ValuesWithoutATextAnswerZeroAndAnEmptyBuffer) {
  char buffer[16] = "junk";
  EXPECT_EQ(QVXCMTXT_GetEnumString(150, 6, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(QVXCMTXT_GetEnumString(99999, 1, buffer, sizeof buffer), 0);
  // Value 10 has a text in the test above, so here the missing buffer makes the answer zero.
  EXPECT_EQ(QVXCMTXT_GetEnumString(150, 10, nullptr, 0), 0);
}

TEST(ParamTexts, RegistryValueNamesAreStable) {
  struct Case {
    uint32_t id;
    const char* name;
  } cases[] = {{1496, "HardwareFamily"}, {1237, "LayoutVersion"}, {1139, "ControllerType"}, {1132, "AdcRate"},
               {1091, "Regions"}, {1999, "HwValue1999"}};
  for (const Case& k : cases) {
    char buffer[101];
    ASSERT_TRUE(QVXCM_LoadString(k.id, buffer, sizeof buffer)) << k.id;
    EXPECT_STREQ(buffer, k.name);
  }
  // The old content shows that a failed load empties the buffer.
  char buffer[8] = "junk";
  EXPECT_FALSE(QVXCM_LoadString(1, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "");
}

TEST(ParamTexts, ResourceIdLeadsToTheSameValueText) {
  // The low word is the string id that QVXCM_LoadString takes.
  const int32_t id = QVXCMTXT_GetResID(85, 3, 0) & 0xFFFF;
  ASSERT_NE(id, 0);
  char buffer[32];
  ASSERT_TRUE(QVXCM_LoadString(uint32_t(id), buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "Kinetics");
  EXPECT_EQ(QVXCMTXT_GetResID(85, 99, 0), 0);
}

TEST(ParamTexts, EnumerationListsWalkTheTableInOrder) {
  EXPECT_EQ(QVXCMTXT_GetEnumCount(155), 5);
  int32_t v = 0;
  // Position and value differ: the last of five entries, position 4, holds value 5.
  EXPECT_TRUE(QVXCMTXT_GetEnumValue(155, 4, &v));
  EXPECT_EQ(v, 5);
  EXPECT_FALSE(QVXCMTXT_GetEnumValue(155, 5, &v));
  EXPECT_FALSE(QVXCMTXT_GetEnumValue(155, -1, &v));
}

} // namespace
