/*
 * Checks the tables that tie enumeration numbers to names for commands, pixel types, document
 * types and calibration settings. Where a test walks a table, it compares each value with its
 * position, so an entry inserted, dropped or moved is noticed. The command and pixel type lookups
 * answer an unknown number with an empty name, and an unknown command name gives -1.
 */
#include "documents/CalibUnits.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"

#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>

namespace {

TEST(EnumLists, DmCmdNamesAndValuesBothWays)
{
    EXPECT_EQ(DmCmdToName(6), "DM_XDIM");
    EXPECT_EQ(DmCmdToName(DM_xCAL_COEFFS), "DM_xCAL_COEFFS");
    EXPECT_EQ(DmCmdToName(0), "");
    // Values start at 1, so the table size is itself a valid value and size + 1 is the first one
    // past the end.
    EXPECT_EQ(DmCmdToName(int32_t(std::size(kDmCmdNames)) + 1), "");
    EXPECT_EQ(DmCmdFromName("DM_CLKSPD_us"), 33);
    EXPECT_EQ(DmCmdFromName("DM_NOSUCH"), -1);

    // Declaration order is value order, from 1 without gaps, and names are unique: a
    // number once given keeps its name.
    std::set<std::string> names;
    int32_t expected = 1;
    for (const auto& entry : kDmCmdNames) {
        EXPECT_EQ(entry.value, expected++) << entry.name;
        // The second member of insert's result is false when the name was already in the set,
        // which is how a duplicate is found.
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        EXPECT_EQ(DmCmdFromName(entry.name), entry.value);
    }
}

// A type counts as a pixel type exactly when its element size is not 0. The entries without a size
// still have names, whereas -1 and 12 lie outside the list and give an empty one.
TEST(EnumLists, PixelTypesAndTheirSizes)
{
    const struct
    {
        int32_t type;
        int16_t bytes;
        const char* name;
    } rows[] = {{X_UNKNOWN, 0, "X_UNKNOWN"},
                {X_SHORT, 2, "X_SHORT"},
                {X_LONG, 4, "X_LONG"},
                {X_FLOAT, 4, "X_FLOAT"},
                {X_DOUBLE, 8, "X_DOUBLE"},
                {X_BYTE, 1, "X_BYTE"},
                {X_UINT16, 2, "X_UINT16"},
                {X_ULONG, 4, "X_ULONG"},
                {X_LASTTYPE, 0, "X_LASTTYPE"},
                {X_ENUM, 0, "X_ENUM"},
                {X_NODATATYPE, 0, "X_NODATATYPE"},
                {X_BOOL, 0, "X_BOOL"},
                {-1, 0, ""},
                {12, 0, ""}};
    for (const auto& r : rows) {
        EXPECT_EQ(GetElementSize(r.type), r.bytes) << r.type;
        EXPECT_EQ(DataTypeName(r.type), r.name) << r.type;
        EXPECT_EQ(IsPixelType(r.type), r.bytes != 0) << r.type;
    }
}

TEST(EnumLists, DocumentTypesAndCalibrationEnumerations)
{
    EXPECT_EQ(DocTypeName(dt_KXD), "dt_KXD");
    EXPECT_EQ(DocTypeName(4), "dt_ASCII");
    // The script numbers run from 0 without gaps to dt_NUMTYPES, the last.
    for (std::size_t i = 0; i < std::size(kDocTypes); ++i)
        EXPECT_EQ(kDocTypes[i].value, int32_t(i)) << kDocTypes[i].name;
    // The loop ties each value to its index and this line fixes the length; together they make
    // dt_NUMTYPES the last entry. The + 1 is there because counting starts at 0.
    EXPECT_EQ(std::size(kDocTypes), std::size_t(dt_NUMTYPES) + 1);
    // The units run from 0 without gaps to XW_PARAMETRIC, the last.
    for (std::size_t i = 0; i < std::size(kXCalibUnitNames); ++i)
        EXPECT_EQ(kXCalibUnitNames[i].value, int32_t(i)) << kXCalibUnitNames[i].name;
    EXPECT_EQ(std::size(kXCalibUnitNames), std::size_t(XW_PARAMETRIC) + 1);
    // The index is a position in the table, so reordering the usages breaks this. EXPECT_STREQ
    // compares the characters, where EXPECT_EQ on C strings would compare pointers.
    EXPECT_STREQ(kCalibUsageNames[2].name, "CALIB_OFF");
    EXPECT_STREQ(kCalibUsageNames[2].help, "Don't use calibration");
}

} // namespace
