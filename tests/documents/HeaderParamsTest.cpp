#include "documents/HeaderParams.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using Kind = HeaderParams::ParamKind;

FileHeader RandomHeader(unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> bytes(FileHeader::kSize);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(gen());
    return *FileHeader::FromBytes(bytes);
}

TEST(HeaderParams, XDimStoresTheLowSixteenBits)
{
    FileHeader h;
    EXPECT_EQ(HeaderParams::SetParam(h, DM_XDIM, 0x12345, 0), DOC_DONE);
    EXPECT_EQ(h.XDim(), 0x2345);
    int32_t v = 0;
    EXPECT_EQ(HeaderParams::GetParam(h, DM_XDIM, v, 0), DOC_DONE);
    EXPECT_EQ(v, 0x2345);
}

TEST(HeaderParams, IntegersWidenWithTheFieldsSignedness)
{
    const struct
    {
        int32_t id;
        int32_t written;
        int32_t readBack;
    } cases[] = {
        {DM_TIMINGMODE, 0xFFFF, -1},         // int16
        {DM_XDIMDET, -1, 65535},             // uint16
        {DM_xCAL_CURR_UNIT, 0x1FF, -1},      // int8
        {DM_xCAL_CALIB_COUNT, 0x105, 5},     // int8, low byte
        {DM_ACCUMS, -123456789, -123456789}, // int32
        {DM_NUMEXPREPEATS, -1, -1},          // uint32 travels as its 32 bits
        {DM_LASTVALUE, 0x5555, 0x5555},
    };
    for (const auto& c : cases) {
        FileHeader h;
        EXPECT_EQ(HeaderParams::SetParam(h, c.id, c.written, 0), DOC_DONE) << c.id;
        int32_t v = 0;
        EXPECT_EQ(HeaderParams::GetParam(h, c.id, v, 0), DOC_DONE) << c.id;
        EXPECT_EQ(v, c.readBack) << c.id;
    }
}

TEST(HeaderParams, DataTypeAndControllerTypeTranslate)
{
    FileHeader h;
    EXPECT_EQ(HeaderParams::SetParam(h, DM_DATATYPE, X_FLOAT, 0), DOC_DONE);
    EXPECT_EQ(h.Get<int16_t>(108), 0);
    int32_t v = -5;
    HeaderParams::GetParam(h, DM_DATATYPE, v, 0);
    EXPECT_EQ(v, X_FLOAT);

    EXPECT_EQ(HeaderParams::SetParam(h, DM_CONTROLLERTYPE, 6, 0), DOC_DONE);
    EXPECT_EQ(h.Get<int16_t>(704), -1);
    HeaderParams::GetParam(h, DM_CONTROLLERTYPE, v, 0);
    EXPECT_EQ(v, 0);
}

TEST(HeaderParams, FrameCountGoesThroughTheLegacyRule)
{
    FileHeader h;
    h.Set<int32_t>(664, 1000);
    h.SetYDim(100);
    h.Set<uint32_t>(1446, 3);
    int32_t v = 0;
    HeaderParams::GetParam(h, DM_NUMFRAMES, v, 0);
    EXPECT_EQ(v, 10);
    EXPECT_EQ(HeaderParams::SetParam(h, DM_NUMFRAMES, 5, 0), DOC_DONE);
    EXPECT_EQ(h.Get<int32_t>(664), -1);
    EXPECT_EQ(h.Get<int16_t>(34), -1);
    HeaderParams::GetParam(h, DM_NUMFRAMES, v, 0);
    EXPECT_EQ(v, 5);
}

struct IndexCase
{
    const char* what;
    int32_t id;
    int16_t index;
    int16_t setAnswer;
    int16_t getAnswer;
};

TEST(HeaderParams, ArrayIndexesOutsideTheFieldNeverReachMemory)
{
    const IndexCase cases[] = {
        {"mirror location 1", DM_SPECMIRRORLOCATION, 1, DOC_DONE, DOC_DONE},
        {"mirror location 2", DM_SPECMIRRORLOCATION, 2, DOC_BAD_INDEX, DOC_BAD_INDEX},
        {"slit location 3", DM_SPECSLITLOCATION, 3, DOC_DONE, DOC_DONE},
        {"slit location 4", DM_SPECSLITLOCATION, 4, DOC_BAD_INDEX, DOC_BAD_INDEX},
        {"mirror position -1", DM_SPECMIRRORPOS, -1, DOC_BAD_INDEX, DOC_BAD_INDEX},
        {"roi 9", DM_ROI_ENDY, 9, DOC_DONE, DOC_DONE},
        {"roi 10: write refused, read 0", DM_ROI_STARTX, 10, DOC_BAD_INDEX, DOC_DONE},
        {"roi -1: write refused, read 0", DM_ROI_GP_Y, -1, DOC_BAD_INDEX, DOC_DONE},
        {"scalar ignores the index", DM_GAIN, 123, DOC_DONE, DOC_DONE},
    };
    for (const auto& c : cases) {
        FileHeader h = RandomHeader(7);
        const FileHeader before = h;
        int32_t v = 77;
        EXPECT_EQ(HeaderParams::GetParam(h, c.id, v, c.index), c.getAnswer) << c.what;
        const int16_t set = HeaderParams::SetParam(h, c.id, 0x1234, c.index);
        EXPECT_EQ(set, c.setAnswer) << c.what;
        if (set != DOC_DONE) {
            EXPECT_EQ(std::memcmp(h.Bytes(), before.Bytes(), FileHeader::kSize), 0) << c.what;
        }
        if (c.getAnswer == DOC_DONE && c.setAnswer != DOC_DONE) {
            EXPECT_EQ(v, 0) << c.what << ": reads outside give 0";
        }
    }
}

TEST(HeaderParams, RealArrayIndexesOutsideTheField)
{
    const IndexCase cases[] = {
        {"pixel position 9", DM_xCAL_PXL_POS, 9, DOC_DONE, DOC_DONE},
        {"pixel position 10", DM_xCAL_PXL_POS, 10, DOC_BAD_INDEX, DOC_DONE},
        {"pixel value -1", DM_xCAL_PXL_VAL, -1, DOC_BAD_INDEX, DOC_DONE},
        {"coefficient 5", DM_xCAL_COEFFS, 5, DOC_DONE, DOC_DONE},
        {"coefficient 6", DM_xCAL_COEFFS, 6, DOC_BAD_INDEX, DOC_DONE},
        {"slit position 3", DM_SPECSLITPOS, 3, DOC_DONE, DOC_DONE},
        {"slit position 4", DM_SPECSLITPOS, 4, DOC_BAD_INDEX, DOC_BAD_INDEX},
    };
    for (const auto& c : cases) {
        FileHeader h = RandomHeader(8);
        const FileHeader before = h;
        double v = 77.0;
        EXPECT_EQ(HeaderParams::GetParamDouble(h, c.id, v, c.index), c.getAnswer) << c.what;
        if (c.getAnswer == DOC_DONE && c.setAnswer != DOC_DONE) {
            EXPECT_EQ(v, 0.0) << c.what;
        }
        const int16_t set = HeaderParams::SetParamDouble(h, c.id, 1.5, c.index);
        EXPECT_EQ(set, c.setAnswer) << c.what;
        if (set != DOC_DONE) {
            EXPECT_EQ(std::memcmp(h.Bytes(), before.Bytes(), FileHeader::kSize), 0) << c.what;
        }
    }
}

TEST(HeaderParams, CoefficientSixStoresNothingAndReadsZero)
{
    FileHeader h;
    EXPECT_EQ(HeaderParams::SetParamDouble(h, DM_xCAL_COEFFS, 1.5, 6), DOC_BAD_INDEX);
    double v = -1;
    EXPECT_EQ(HeaderParams::GetParamDouble(h, DM_xCAL_COEFFS, v, 6), DOC_DONE);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(h.Get<double>(3311), 0.0) << "the laser line after the coefficients is untouched";
}

TEST(HeaderParams, RoiFieldsSitInTheirEntry)
{
    FileHeader h;
    ASSERT_EQ(HeaderParams::SetParam(h, DM_ROI_STARTY, 17, 3), DOC_DONE);
    EXPECT_EQ(h.Get<uint16_t>(1512 + 12 * 3 + 6), 17);
    ASSERT_EQ(HeaderParams::SetParam(h, DM_ROI_GP_X, 4, 9), DOC_DONE);
    EXPECT_EQ(h.Get<uint16_t>(1512 + 12 * 9 + 4), 4);
}

TEST(HeaderParams, FloatFieldsNarrowAndWiden)
{
    FileHeader h;
    EXPECT_EQ(HeaderParams::SetParamDouble(h, DM_EXPOSEC, 0.1, 0), DOC_DONE);
    EXPECT_EQ(h.Get<float>(10), 0.1f);
    double v = 0;
    HeaderParams::GetParamDouble(h, DM_EXPOSEC, v, 0);
    EXPECT_EQ(v, double{0.1f});

    EXPECT_EQ(HeaderParams::SetParamDouble(h, DM_SPECGROOVES, 1e300, 0), DOC_DONE);
    EXPECT_TRUE(std::isinf(h.Get<float>(650)));

    EXPECT_EQ(HeaderParams::SetParamDouble(h, DM_xCAL_LASERLINE, 532.123456789, 0), DOC_DONE);
    HeaderParams::GetParamDouble(h, DM_xCAL_LASERLINE, v, 0);
    EXPECT_EQ(v, 532.123456789);
}

TEST(HeaderParams, WrongKindOfOperationAnswersFive)
{
    FileHeader h;
    int32_t i = 0;
    double d = 0;
    char buf[200];
    EXPECT_EQ(HeaderParams::GetParam(h, DM_EXPOSEC, i, 0), DOC_NO_PARAM);
    EXPECT_EQ(HeaderParams::SetParam(h, DM_XLABEL, 1, 0), DOC_NO_PARAM);
    EXPECT_EQ(HeaderParams::GetParamDouble(h, DM_XDIM, d, 0), DOC_NO_PARAM);
    EXPECT_EQ(HeaderParams::SetParamDouble(h, DM_FILEDATE, 1.0, 0), DOC_NO_PARAM);
    EXPECT_EQ(HeaderParams::GetParamString(h, DM_XDIM, buf, sizeof buf), DOC_NO_PARAM);
    EXPECT_EQ(HeaderParams::SetParamString(h, DM_xCAL_OFFSET, "x", 1), DOC_NO_PARAM);
}

TEST(HeaderParams, IdsWithoutAHeaderFieldAnswerFive)
{
    // Ids without storage, and the ids that live in the document rather than the header.
    const int32_t ids[] = {0,  35, 36, 37, 38, 39, 40, 49, 50, 51, 61,  89,  101, 102, 103, 109,
                           10, 90, 91, 92, 93, 94, 95, 96, 97, 98, 100, 104, 105, 106, 174, -1};
    FileHeader h;
    for (int32_t id : ids) {
        int32_t i = 0;
        double d = 0;
        char buf[8];
        EXPECT_EQ(HeaderParams::KindOf(id), Kind::None) << id;
        EXPECT_EQ(HeaderParams::GetParam(h, id, i, 0), DOC_NO_PARAM) << id;
        EXPECT_EQ(HeaderParams::SetParam(h, id, 1, 0), DOC_NO_PARAM) << id;
        EXPECT_EQ(HeaderParams::GetParamDouble(h, id, d, 0), DOC_NO_PARAM) << id;
        EXPECT_EQ(HeaderParams::SetParamDouble(h, id, 1, 0), DOC_NO_PARAM) << id;
        EXPECT_EQ(HeaderParams::GetParamString(h, id, buf, 8), DOC_NO_PARAM) << id;
        EXPECT_EQ(HeaderParams::SetParamString(h, id, "a", 1), DOC_NO_PARAM) << id;
    }
}

TEST(HeaderParams, EveryIdServedByTheRightFamily)
{
    const int32_t reals[] = {4,   21,  25,  26,  28,  33,  43,  111, 112, 140, 141, 142, 143, 144, 145, 146,
                             147, 148, 149, 150, 151, 152, 153, 173, 154, 67,  68,  79,  75,  76,  78};
    const int32_t texts[] = {22, 54, 55, 56, 57, 58, 59, 60, 62, 63, 64, 65, 66, 70, 80, 110, 135, 169, 170};
    for (int32_t id : reals)
        EXPECT_EQ(HeaderParams::KindOf(id), Kind::Real) << id;
    for (int32_t id : texts)
        EXPECT_EQ(HeaderParams::KindOf(id), Kind::Text) << id;
    int integers = 0;
    for (const auto& entry : kDmCmdNames)
        if (HeaderParams::KindOf(entry.value) == Kind::Integer) ++integers;
    // Every header field of the layout has its id: 173 ids less 31 real, 19 text,
    // 15 without storage and 14 that live in the document.
    EXPECT_EQ(integers, 173 - 31 - 19 - 15 - 14);
}

TEST(HeaderParams, GetStringPadsOrFillsTheCallersSize)
{
    FileHeader h;
    HeaderParams::SetParamString(h, DM_XLABEL, "Wavelength", 16);

    char buf[20];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(HeaderParams::GetParamString(h, DM_XLABEL, buf, 16), DOC_DONE);
    EXPECT_STREQ(buf, "Wavelength");
    for (int i = 10; i < 16; ++i)
        EXPECT_EQ(buf[i], 0) << i;
    EXPECT_EQ(buf[16], '#') << "nothing beyond the size";

    std::memset(buf, '#', sizeof buf);
    HeaderParams::GetParamString(h, DM_XLABEL, buf, 4);
    EXPECT_EQ(std::string(buf, 5), "Wave#") << "a text of the size or more has no terminator";

    EXPECT_EQ(HeaderParams::GetParamString(h, DM_XLABEL, nullptr, 16), DOC_DONE);
}

TEST(HeaderParams, CommentReadWritesNoMoreThanTheSize)
{
    FileHeader h;
    HeaderParams::SetParamString(h, DM_USERCOMMENT1, std::string(80, 'c'), 1);
    EXPECT_EQ(h.Text(200, 80), std::string(80, 'c')) << "comments are always written with 80";

    char buf[100];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(HeaderParams::GetParamString(h, DM_USERCOMMENT1, buf, 10), DOC_DONE);
    EXPECT_EQ(std::string(buf, 10), std::string(10, 'c'));
    EXPECT_EQ(buf[10], '#') << "a size of 10 writes 10 bytes, not 80";
}

TEST(HeaderParams, SetStringIsCutToLengthAndWidth)
{
    const struct
    {
        const char* what;
        int32_t id;
        std::string text;
        uint16_t length;
        std::string stored;
    } cases[] = {
        {"fits", DM_XLABEL, "Pixel", 16, "Pixel"},
        {"cut to the length", DM_XLABEL, "Wavelength", 4, "Wave"},
        {"cut to the width", DM_XLABEL, std::string(30, 'x'), 200, std::string(16, 'x')},
        {"empty clears", DM_XLABEL, "", 16, ""},
        {"the text ends at its NUL", DM_DLABEL, std::string("ab\0cd", 5), 16, "ab"},
        {"local time of 7", DM_EXPERIMENTTIMELOCAL, "1234567890", 10, "1234567"},
        {"calibration file label of 168", DM_xCAL_FILE_LABEL, std::string(170, 'L'), 170,
         std::string(168, 'L')},
    };
    for (const auto& c : cases) {
        FileHeader h;
        const auto* f = HeaderParams::Find(c.id);
        ASSERT_NE(f, nullptr);
        HeaderParams::SetParamString(h, c.id, "previous text that is long", 100);
        EXPECT_EQ(HeaderParams::SetParamString(h, c.id, c.text, c.length), DOC_DONE) << c.what;
        EXPECT_EQ(h.Text(f->offset, f->width), c.stored) << c.what;
    }
}

TEST(HeaderParams, RoiRecordsInRecordOrder)
{
    FileHeader h;
    const RoiRecord roi{10, 20, 30, 40, 2, 4};
    EXPECT_EQ(HeaderParams::SetRoi(h, 2, roi), DOC_DONE);
    EXPECT_EQ(h.Get<uint16_t>(1512 + 24 + 0), 10); // x start
    EXPECT_EQ(h.Get<uint16_t>(1512 + 24 + 2), 30); // x end
    EXPECT_EQ(h.Get<uint16_t>(1512 + 24 + 4), 2);  // x group
    EXPECT_EQ(h.Get<uint16_t>(1512 + 24 + 6), 20); // y start
    EXPECT_EQ(h.Get<int16_t>(1510), 0) << "the ROI count is not changed";

    RoiRecord out;
    EXPECT_EQ(HeaderParams::GetRoi(h, 0, out), DOC_NO_PARAM) << "ROI count 0 means no entries to read";
    h.Set<int16_t>(1510, 3);
    EXPECT_EQ(HeaderParams::GetRoi(h, 2, out), DOC_DONE);
    EXPECT_EQ(out, roi);
    EXPECT_EQ(HeaderParams::GetRoi(h, 3, out), DOC_NO_PARAM);
    EXPECT_EQ(HeaderParams::GetRoi(h, -1, out), DOC_NO_PARAM);
    h.Set<int16_t>(1510, 50);
    EXPECT_EQ(HeaderParams::GetRoi(h, 10, out), DOC_NO_PARAM) << "never past the ten entries";

    EXPECT_EQ(HeaderParams::SetRoi(h, 10, roi), DOC_NO_PARAM);
    EXPECT_EQ(HeaderParams::SetRoi(h, -1, roi), DOC_NO_PARAM);
}

TEST(HeaderParams, ReadingAndWritingBackEveryFieldLeavesTheBytesAlone)
{
    for (unsigned seed : {11u, 12u, 13u}) {
        FileHeader h = RandomHeader(seed);
        // Translated fields do not round-trip by design (unknown codes read as 0).
        h.SetDataType(X_LONG);
        h.SetControllerType(3);
        const FileHeader before = h;
        for (const auto& entry : kDmCmdNames) {
            const auto* f = HeaderParams::Find(entry.value);
            if (!f || entry.value == DM_NUMFRAMES) continue;
            for (int16_t i = 0; i < f->count; ++i) {
                switch (HeaderParams::KindOf(entry.value)) {
                case Kind::Integer: {
                    int32_t v = 0;
                    ASSERT_EQ(HeaderParams::GetParam(h, entry.value, v, i), DOC_DONE);
                    ASSERT_EQ(HeaderParams::SetParam(h, entry.value, v, i), DOC_DONE);
                    break;
                }
                case Kind::Real: {
                    double v = 0;
                    ASSERT_EQ(HeaderParams::GetParamDouble(h, entry.value, v, i), DOC_DONE);
                    // A float NaN may come back quietened; those bytes are the hardware's choice.
                    if (!std::isnan(v)) {
                        ASSERT_EQ(HeaderParams::SetParamDouble(h, entry.value, v, i), DOC_DONE);
                    }
                    break;
                }
                case Kind::Text: {
                    // Text stops at the first NUL; only fully used fields round-trip by bytes.
                    break;
                }
                case Kind::None:
                    break;
                }
            }
        }
        EXPECT_EQ(std::memcmp(h.Bytes(), before.Bytes(), FileHeader::kSize), 0) << seed;
    }
}

TEST(HeaderParams, TextRoundTripKeepsTheFieldText)
{
    FileHeader h = RandomHeader(21);
    for (const auto& entry : kDmCmdNames) {
        if (HeaderParams::KindOf(entry.value) != Kind::Text) continue;
        const auto* f = HeaderParams::Find(entry.value);
        std::vector<char> buf(f->width);
        ASSERT_EQ(HeaderParams::GetParamString(h, entry.value, buf.data(), f->width), DOC_DONE);
        const std::string before = h.Text(f->offset, f->width);
        HeaderParams::SetParamString(h, entry.value, std::string_view(buf.data(), buf.size()), f->width);
        EXPECT_EQ(h.Text(f->offset, f->width), before) << entry.name;
    }
}

} // namespace
