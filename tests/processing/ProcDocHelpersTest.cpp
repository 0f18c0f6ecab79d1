// Result data types of image math, data-type names, and the parameters a
// result takes over from its source or gets as this program's result.
#include "processing/ProcDocHelpers.h"

#include "documents/CameraParam.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "documents/FileHeader.h"
#include "documents/HeaderParams.h"
#include "libs/qvdp/Qvdp.h"
#include "platform/framework/dialogs/Controls.h"
#include "tests/experiment/FakeDocument.h"

#include <QComboBox>
#include <algorithm>
#include <gtest/gtest.h>
#include <utility>

namespace {

TEST(ProcDocHelpersTest, ResultTypesWidenToWhatTheOperationNeeds)
{
    struct Case
    {
        int32_t a;
        // Says whether b takes part. When false, b is ignored: X_SHORT divided with b given as
        // X_DOUBLE still yields X_FLOAT and not X_DOUBLE.
        bool two;
        // The operation matters as much as the types: X_BYTE with X_UINT16 becomes X_LONG for an
        // addition, whose sum may outgrow 16 bits, but stays X_UINT16 for AND, which cannot. An
        // expected 0 means that no type was found.
        int32_t b, op, expected;
    } cases[] = {
        {X_BYTE, true, X_UINT16, IMAGEMATH_ADDITION, X_LONG},
        {X_BYTE, true, X_UINT16, IMAGEMATH_AND, X_UINT16},
        {X_SHORT, false, X_DOUBLE, IMAGEMATH_DIVISION, X_FLOAT},
        {X_DOUBLE, false, 0, IMAGEMATH_ADDITION, X_DOUBLE},
        {X_ULONG, true, X_LONG, IMAGEMATH_MAX, X_LONG},
        {X_ULONG, true, X_SHORT, IMAGEMATH_MIN, X_ULONG},
        {X_BYTE, false, 0, IMAGEMATH_SQUAREROOT, X_FLOAT},
        {X_BYTE, false, 0, IMAGEMATH_COMPLEMENT, X_BYTE},
        {9, true, 12, IMAGEMATH_XOR, 0},
        {9, true, 12, IMAGEMATH_SUBTRACTION, X_LONG},
    };
    for (const Case& k : cases)
        EXPECT_EQ(GetResultDataType(k.a, k.two, k.b, k.op), k.expected)
            << k.a << " " << k.b << " op " << k.op;
    EXPECT_EQ(WiderDataType(0, 0), 0);
    // Both types are 16 bits wide, and the signed one ranks higher.
    EXPECT_EQ(WiderDataType(X_UINT16, X_SHORT), X_SHORT);
}

TEST(ProcDocHelpersTest, DataTypesHaveTheirNames)
{
    QString name;
    uint32_t id = 0;
    EXPECT_TRUE(GetDataTypeName(X_UINT16, &id, name));
    EXPECT_EQ(name, "UINT16");
    EXPECT_EQ(id, 6090u);
    // A failed lookup still fills both outputs, so a caller may show the name without checking the
    // result first.
    EXPECT_FALSE(GetDataTypeName(8, &id, name));
    EXPECT_EQ(name, "Unknown");
    EXPECT_EQ(id, 7373u);

    QComboBox box;
    fw::CComboBox combo(&box);
    FillDataTypeCombo(combo);
    ASSERT_EQ(combo.GetCount(), 5);
    // The order is part of the check, as each entry's item data carries the type code that belongs
    // to its position. X_ULONG and X_DOUBLE are valid operand types above but are not offered
    // here.
    const int32_t expected[] = {X_BYTE, X_SHORT, X_LONG, X_FLOAT, X_UINT16};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(combo.GetItemData(i), expected[i]) << i;
    EXPECT_EQ(combo.GetLBText(1), "INT16");
}

TEST(ProcDocHelpersTest, ResultsTakeTheSourcesAcquisitionParameters)
{
    FakeDocument source, result;
    // This count decides how many regions are copied. Four are stored below, so the fourth, at
    // index 3, must stay behind.
    source.longs[DM_NUMROI] = 3;
    source.longs[DM_GAIN] = 2;
    source.longs[DM_XDIM] = 640; // geometry stays the result's own
    source.longs[DM_NUMROISINEXPERIMENT] = 12;
    // startx is the index plus one, so the value 3 at index 2 proves that each region lands at its
    // own place.
    for (int16_t i = 0; i < 4; ++i)
        source.rois[i] = RoiRecord{uint16_t(i + 1), 1, 10, 10, 1, 1};
    source.texts[DM_XLABEL] = "Wavelength";
    // Indexes above zero check that the copy runs through the arrays and does not stop at the
    // first element.
    source.doubles[{DM_xCAL_COEFFS, 5}] = 0.5;
    source.doubles[{DM_SPECSLITPOS, 3}] = 7.0;
    CopyDocParams(&source, &result);
    EXPECT_EQ(result.longs.at(DM_GAIN), 2);
    // Counts entries instead of reading a value: the dimension must never be set on the result,
    // not even to zero.
    EXPECT_EQ(result.longs.count(DM_XDIM), 0u);
    EXPECT_EQ(result.longs.at(DM_NUMROISINEXPERIMENT), 12);
    EXPECT_EQ(result.rois.size(), 3u) << "entries 0, 1 and 2";
    EXPECT_EQ(result.rois.at(2).startx, 3);
    EXPECT_EQ(result.texts.at(DM_XLABEL), "Wavelength");
    EXPECT_EQ(result.doubles.at({DM_xCAL_COEFFS, 5}), 0.5);
    EXPECT_EQ(result.doubles.at({DM_SPECSLITPOS, 3}), 7.0);
}

TEST(ProcDocHelpersTest, ResultsAreMarkedAndCalibrationsCleared)
{
    FakeDocument doc;
    // Values other than zero go in first, so that the zeros and the empty text checked afterwards
    // can only come from the clearing.
    doc.longs[DM_xCAL_VALID] = 1;
    doc.doubles[{DM_xCAL_PXL_POS, 9}] = 3.0;
    doc.texts[DM_xCAL_STRING] = "nm";
    ClearCalibrationParams(&doc);
    EXPECT_EQ(doc.longs.at(DM_xCAL_VALID), 0);
    EXPECT_EQ(doc.doubles.at({DM_xCAL_PXL_POS, 9}), 0.0);
    EXPECT_EQ(doc.texts.at(DM_xCAL_STRING), "");
    SetResultDocParams(&doc);
    EXPECT_EQ(doc.doubles.at({DM_FILEVERSION, 0}), 2.0);
    EXPECT_EQ(doc.texts.at(DM_SWVERSION), "2.5.7 NOV2001");
    EXPECT_EQ(doc.longs.at(DM_SWMADE), 1);
    EXPECT_EQ(doc.texts.at(DM_FILEDATE), "stamped");
}

} // namespace

namespace {

// A document over a header of its own, answering as the native document does.
class HeaderDocument : public CPellamDoc
{
public:
    // Public so that a test can fill or inspect the raw bytes, while CopyDocParams goes through
    // the virtual accessors. These pass each call on to HeaderParams, so the real field offsets
    // and widths are exercised, which the maps of FakeDocument cannot do.
    FileHeader header;
    int16_t SetParam(int32_t id, int32_t v, int16_t i = 0) override
    {
        return HeaderParams::SetParam(header, id, v, i);
    }
    int16_t GetParam(int32_t id, int32_t& v, int16_t i = 0) override
    {
        return HeaderParams::GetParam(header, id, v, i);
    }
    int16_t SetParamDouble(int32_t id, double v, int16_t i = 0) override
    {
        return HeaderParams::SetParamDouble(header, id, v, i);
    }
    int16_t GetParamDouble(int32_t id, double& v, int16_t i = 0) override
    {
        return HeaderParams::GetParamDouble(header, id, v, i);
    }
    int16_t GetParamString(int32_t id, char* buffer, uint16_t size) override
    {
        return HeaderParams::GetParamString(header, id, buffer, size);
    }
    int16_t SetParamString(int32_t id, const char* text, uint16_t length) override
    {
        return HeaderParams::SetParamString(header, id, text, length);
    }
    int16_t GetRoi(int16_t index, RoiRecord& roi) override
    {
        return HeaderParams::GetRoi(header, index, roi);
    }
    int16_t SetRoi(int16_t index, const RoiRecord& roi) override
    {
        return HeaderParams::SetRoi(header, index, roi);
    }
    // There is no data file behind this document, only the header in memory.
    uint64_t GetDataFileSize() override { return 0; }
};

// The byte runs [first, end) of a header that are not zero.
std::string Runs(const FileHeader& h)
{
    // Builds text such as "2-4 " for the bytes 0 0 5 5 0, with the end exclusive. Two headers can
    // then be compared as strings, and a failure names the offsets that differ.
    std::string out;
    const uint8_t* p = h.Bytes();
    for (std::size_t at = 0; at < FileHeader::kSize;) {
        if (!p[at]) {
            ++at;
            continue;
        }
        const std::size_t first = at;
        // The bound is tested before the byte, so a run that reaches the last byte ends without
        // reading past the header.
        while (at < FileHeader::kSize && p[at])
            ++at;
        out += std::to_string(first) + "-" + std::to_string(at) + " ";
    }
    return out;
}

// The bytes of one element of a header field.
std::size_t ElementBytes(HeaderParams::FieldType type)
{
    using FT = HeaderParams::FieldType;
    // Types not listed here count as four bytes wide, so a new type of another width needs its own
    // case.
    switch (type) {
    case FT::Int8: return 1;
    case FT::Int16:
    case FT::UInt16: return 2;
    case FT::Float64: return 8;
    default: return 4;
    }
}

TEST(ProcDocHelpersTest, AResultTakesOverExactlyTheseHeaderBytes)
{
    HeaderDocument source, result;
    // With every source byte non-zero, a byte that was copied stands out in a result that was
    // never filled.
    std::fill_n(source.header.Bytes(), FileHeader::kSize, uint8_t{0x41});
    CopyDocParams(&source, &result);
    // The bytes of the header's own layout, and each camera setting's field as its
    // descriptor says (taken over or not).
    FileHeader expected;
    // Each pair is a start and an exclusive end: {0, 20} covers bytes 0 to 19.
    const std::pair<std::size_t, std::size_t> runs[] = {
        {0, 20},      {30, 32},     {36, 42},     {46, 96},     {106, 108},   {110, 118},   {126, 148},
        {150, 152},   {154, 170},   {172, 186},   {188, 200},   {600, 642},   {648, 654},   {660, 664},
        {668, 678},   {688, 708},   {724, 742},   {1298, 1418}, {1428, 1446}, {1450, 1490}, {1506, 1996},
        {3000, 3017}, {3018, 3058}, {3098, 3319}, {3321, 3402}, {4098, 4100}};
    for (auto [first, end] : runs)
        std::fill(expected.Bytes() + first, expected.Bytes() + end, uint8_t{0x41});
    // Comes after the runs because it may overrule them: a field marked as not copied is zeroed
    // even inside a run, and a copied one is added. A copied two-byte field at 96, for example,
    // would stretch 46-96 to 46-98.
    for (const CameraParam& p : camera::kParams) {
        if (!p.header.dm) continue;
        const std::size_t first = p.header.offset;
        std::fill_n(expected.Bytes() + first, ElementBytes(p.header.type), uint8_t(p.header.copied ? 0x41 : 0));
    }
    // Compares which bytes are non-zero, not what they hold, so it proves the extent of the copy
    // and not the values.
    EXPECT_EQ(Runs(result.header), Runs(expected)) << Runs(result.header);
}

} // namespace
