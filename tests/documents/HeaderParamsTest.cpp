/*
 * Pins down where each parameter lives in the fixed-size file header and how the typed calls read
 * and write it. Find and Fields give the layout, KindOf sorts an id into integer, real, text or
 * none, and the Get and Set calls of each family then work on a FileHeader. Many tests write
 * through a call and read the raw bytes at a literal offset, so an error made alike in both
 * directions still shows. Headers filled from a seeded generator make a stray write visible in a
 * whole-header compare.
 */
#include "documents/HeaderParams.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// Every header field by id as files have always had it: place, type, elements, text width.
TEST(HeaderParams, EveryFieldKeepsItsPlaceAndType)
{
    using FT = HeaderParams::FieldType;
    // The offsets are plain numbers, not worked out from one another, because existing files
    // depend on each of them. Gaps are part of the layout: nothing listed owns bytes 32 to 35, yet
    // the frame count test reads offset 34 directly.
    const struct
    {
        int32_t id;
        uint16_t offset;
        FT type;
        // Elements of an array field, which need not lie side by side: the six ROI fields start 2
        // bytes apart with 10 elements each, so their elements interleave with a step of 12 bytes.
        uint8_t count;
        uint8_t width = 0;
    } fields[] = {
        {DM_CONTROLLERVERSION, 0, FT::Int16, 1},
        {DM_LOGICOUTPUT, 2, FT::Int16, 1},
        {DM_AMPHICAPLOWNOISE, 4, FT::UInt16, 1},
        {DM_XDIMDET, 6, FT::UInt16, 1},
        {DM_TIMINGMODE, 8, FT::Int16, 1},
        {DM_EXPOSEC, 10, FT::Float32, 1},
        {DM_VCHIPXDIM, 14, FT::Int16, 1},
        {DM_VCHIPYDIM, 16, FT::Int16, 1},
        {DM_YDIMDET, 18, FT::UInt16, 1},
        {DM_FILEDATE, 20, FT::Text, 1, 10},
        {DM_VIRTUALCHIPFLAG, 30, FT::Int16, 1},
        {DM_DETTEMPERATURE, 36, FT::Float32, 1},
        {DM_DETTYPE, 40, FT::Int16, 1},
        {DM_XDIM, 42, FT::UInt16, 1},
        {DM_DELAYTIME, 46, FT::Float32, 1},
        {DM_SHUTTERCONTROL, 50, FT::UInt16, 1},
        {DM_ABSORBLIVE, 52, FT::Int16, 1},
        {DM_ABSORBMODE, 54, FT::UInt16, 1},
        {DM_CANDOVIRTUALCHIPFLAG, 56, FT::Int16, 1},
        {DM_THRESHOLDMINLIVE, 58, FT::Int16, 1},
        {DM_THRESHOLDMINVAL, 60, FT::Float32, 1},
        {DM_THRESHOLDMAXLIVE, 64, FT::Int16, 1},
        {DM_THRESHOLDMAXVAL, 66, FT::Float32, 1},
        {DM_SPECAUTOSPECTROMODE, 70, FT::Int16, 1},
        {DM_SPECCENTERWLNM, 72, FT::Float32, 1},
        {DM_SPECGLUEFLAG, 76, FT::Int16, 1},
        {DM_SPECGLUESTARTWLNM, 78, FT::Float32, 1},
        {DM_SPECGLUEENDWLNM, 82, FT::Float32, 1},
        {DM_SPECGLUEMINOVRLPNM, 86, FT::Float32, 1},
        {DM_SPECGLUEFINALRESNM, 90, FT::Float32, 1},
        {DM_PULSERTYPE, 94, FT::Int16, 1},
        {DM_CUSTOMCHIPFLAG, 96, FT::Int16, 1},
        {DM_XPREPIXELS, 98, FT::Int16, 1},
        {DM_XPOSTPIXELS, 100, FT::Int16, 1},
        {DM_YPREPIXELS, 102, FT::Int16, 1},
        {DM_YPOSTPIXELS, 104, FT::Int16, 1},
        {DM_ASYNEN, 106, FT::Int16, 1},
        {DM_DATATYPE, 108, FT::Int16, 1},
        {DM_PULSERMODE, 110, FT::Int16, 1},
        {DM_PULSERONCHIPACCUMS, 112, FT::UInt16, 1},
        {DM_PULSERREPEATEXP, 114, FT::UInt32, 1},
        {DM_PULSEREPWIDTH, 118, FT::Float32, 1},
        {DM_PULSEREPDELAY, 122, FT::Float32, 1},
        {DM_PULSESEQSTARTWIDTH, 126, FT::Float32, 1},
        {DM_PULSESEQENDWIDTH, 130, FT::Float32, 1},
        {DM_PULSESEQSTARTDELAY, 134, FT::Float32, 1},
        {DM_PULSESEQENDDELAY, 138, FT::Float32, 1},
        {DM_PULSESEQINCMODE, 142, FT::Int16, 1},
        {DM_LUMAGATEUSED, 144, FT::Int16, 1},
        {DM_LUMAGATEMODE, 146, FT::Int16, 1},
        {DM_LUMAGATEGAIN, 148, FT::Int16, 1},
        {DM_BACKGROUNDAPPLIED, 150, FT::Int16, 1},
        {DM_LUMAGATE2NSBRDUSED, 152, FT::Int16, 1},
        {DM_MINBLK, 154, FT::UInt16, 1},
        {DM_NUMMINBLK, 156, FT::UInt16, 1},
        {DM_SPECMIRRORLOCATION, 158, FT::Int16, 2},
        {DM_SPECSLITLOCATION, 162, FT::Int16, 4},
        {DM_CUSTOMTIMINGFLAG, 170, FT::Int16, 1},
        {DM_EXPERIMENTTIMELOCAL, 172, FT::Text, 1, 7},
        {DM_EXPERIMENTTIMEUTC, 179, FT::Text, 1, 7},
        {DM_EXPOSUNITS, 186, FT::Int16, 1},
        {DM_ADCOFFSET, 188, FT::UInt16, 1},
        {DM_ADCRATE, 190, FT::UInt16, 1},
        {DM_ADCTYPE, 192, FT::UInt16, 1},
        {DM_ADCRESOLUTION, 194, FT::UInt16, 1},
        {DM_ADCBITADJUST, 196, FT::UInt16, 1},
        {DM_GAIN, 198, FT::UInt16, 1},
        {DM_USERCOMMENT1, 200, FT::Text, 1, 80},
        {DM_USERCOMMENT2, 280, FT::Text, 1, 80},
        {DM_USERCOMMENT3, 360, FT::Text, 1, 80},
        {DM_USERCOMMENT4, 440, FT::Text, 1, 80},
        {DM_USERCOMMENT5, 520, FT::Text, 1, 80},
        {DM_GEOMETRIC, 600, FT::UInt16, 1},
        {DM_XLABEL, 602, FT::Text, 1, 16},
        {DM_CLEANS, 618, FT::UInt16, 1},
        {DM_NUMSKPPERCLN, 620, FT::UInt16, 1},
        {DM_SPECMIRRORPOS, 622, FT::Int16, 2},
        {DM_SPECSLITPOS, 626, FT::Float32, 4},
        {DM_AUTOCLEANSACTIVE, 642, FT::Int16, 1},
        {DM_USECONTCLEANSINST, 644, FT::Int16, 1},
        {DM_ABSORBSTRIPNUM, 646, FT::Int16, 1},
        {DM_SPECSLITPOSUNITS, 648, FT::Int16, 1},
        {DM_SPECGROOVES, 650, FT::Float32, 1},
        {DM_YDIM, 656, FT::UInt16, 1},
        {DM_CONTINUOUSCLEANSFLAG, 660, FT::Int16, 1},
        {DM_EXTERNALTRIGGERFLAG, 662, FT::Int16, 1},
        {DM_ACCUMS, 668, FT::Int32, 1},
        {DM_READOUTTIME, 672, FT::Float32, 1},
        {DM_TRIGGEREDMODEFLAG, 676, FT::Int16, 1},
        {DM_SWVERSION, 688, FT::Text, 1, 16},
        {DM_CONTROLLERTYPE, 704, FT::Int16, 1},
        {DM_FLATFIELDAPPLIED, 706, FT::Int16, 1},
        {DM_KINTRIGMODE, 724, FT::Int16, 1},
        {DM_DLABEL, 726, FT::Text, 1, 16},
        {DM_PULSEFILENAME, 1178, FT::Text, 1, 120},
        {DM_ABSORBFILENAME, 1298, FT::Text, 1, 120},
        {DM_NUMEXPREPEATS, 1418, FT::UInt32, 1},
        {DM_NUMEXPACCUMS, 1422, FT::UInt32, 1},
        {DM_CLKSPD_us, 1428, FT::Float32, 1},
        {DM_HWACCUMS, 1432, FT::Int16, 1},
        {DM_STORESYNC, 1434, FT::Int16, 1},
        {DM_BLEMISHAPPLIED, 1436, FT::Int16, 1},
        {DM_COSMICAPPLIED, 1438, FT::Int16, 1},
        {DM_COSMICTYPE, 1440, FT::Int16, 1},
        {DM_COSMICTHRESHOLD, 1442, FT::Float32, 1},
        {DM_NUMFRAMES, 1446, FT::UInt32, 1},
        {DM_MAXINTENSITY, 1450, FT::Float32, 1},
        {DM_MININTENSITY, 1454, FT::Float32, 1},
        {DM_YLABEL, 1458, FT::Text, 1, 16},
        {DM_SHUTTERTYPE, 1474, FT::UInt16, 1},
        {DM_SHUTTERCOMP, 1476, FT::Float32, 1},
        {DM_READOUTMODE, 1480, FT::UInt16, 1},
        {DM_WINDOWSIZE, 1482, FT::UInt16, 1},
        {DM_CLKSPD, 1484, FT::UInt16, 1},
        {DM_INTERFACETYPE, 1486, FT::UInt16, 1},
        {DM_NUMROISINEXPERIMENT, 1488, FT::Int16, 1},
        {DM_CONTROLLERNUM, 1506, FT::UInt16, 1},
        {DM_SWMADE, 1508, FT::UInt16, 1},
        {DM_NUMROI, 1510, FT::Int16, 1},
        {DM_ROI_STARTX, 1512, FT::UInt16, 10},
        {DM_ROI_ENDX, 1514, FT::UInt16, 10},
        {DM_ROI_GP_X, 1516, FT::UInt16, 10},
        {DM_ROI_STARTY, 1518, FT::UInt16, 10},
        {DM_ROI_ENDY, 1520, FT::UInt16, 10},
        {DM_ROI_GP_Y, 1522, FT::UInt16, 10},
        {DM_FLATFIELDNAME, 1632, FT::Text, 1, 120},
        {DM_BACKSUBNAME, 1752, FT::Text, 1, 120},
        {DM_BLEMISHFILE, 1872, FT::Text, 1, 120},
        {DM_FILEVERSION, 1992, FT::Float32, 1},
        {DM_xCAL_OFFSET, 3000, FT::Float64, 1},
        {DM_xCAL_FACTOR, 3008, FT::Float64, 1},
        {DM_xCAL_CURR_UNIT, 3016, FT::Int8, 1},
        {DM_xCAL_STRING, 3018, FT::Text, 1, 40},
        {DM_xCAL_VALID, 3098, FT::Int8, 1},
        {DM_xCAL_INPUT_UNIT, 3099, FT::Int8, 1},
        {DM_xCAL_POLYNOM_UNIT, 3100, FT::Int8, 1},
        {DM_xCAL_POLYNOM_ORDER, 3101, FT::Int8, 1},
        {DM_xCAL_CALIB_COUNT, 3102, FT::Int8, 1},
        {DM_xCAL_PXL_POS, 3103, FT::Float64, 10},
        {DM_xCAL_PXL_VAL, 3183, FT::Float64, 10},
        {DM_xCAL_COEFFS, 3263, FT::Float64, 6},
        {DM_xCAL_LASERLINE, 3311, FT::Float64, 1},
        {DM_xCAL_FILE_LABEL, 3321, FT::Text, 1, 168},
        {DM_LASTVALUE, 4098, FT::Int16, 1},
    };
    // The loop shows that each listed field exists, and equal sizes show that the table holds no
    // further one. A field added to the layout therefore needs a row here as well.
    ASSERT_EQ(HeaderParams::Fields().size(), std::size(fields));
    for (const auto& f : fields) {
        const HeaderParams::Field* found = HeaderParams::Find(f.id);
        ASSERT_NE(found, nullptr) << f.id;
        EXPECT_EQ(found->offset, f.offset) << f.id;
        EXPECT_EQ(found->type, f.type) << f.id;
        EXPECT_EQ(found->count, f.count) << f.id;
        EXPECT_EQ(found->width, f.width) << f.id;
    }
}

using Kind = HeaderParams::ParamKind;

// Fills a header with repeatable noise: mt19937 gives the same sequence for the same seed, so a
// failure can be repeated. Coded fields may then hold unknown codes and texts may lack a NUL, so a
// test that depends on such a field has to set it first.
FileHeader RandomHeader(unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> bytes(FileHeader::kSize);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(gen());
    return *FileHeader::FromBytes(bytes);
}

// A value too wide for the field is cut, not refused: 0x12345 keeps its low half 0x2345, which is
// 9029, and the call still answers DOC_DONE.
TEST(HeaderParams, XDimStoresTheLowSixteenBits)
{
    FileHeader h;
    EXPECT_EQ(HeaderParams::SetParam(h, DM_XDIM, 0x12345, 0), DOC_DONE);
    EXPECT_EQ(h.XDim(), 0x2345);
    int32_t v = 0;
    EXPECT_EQ(HeaderParams::GetParam(h, DM_XDIM, v, 0), DOC_DONE);
    EXPECT_EQ(v, 0x2345);
}

// A write keeps the low bits that fit, and a read widens them by the field's own type. 0xFFFF in
// an int16 field comes back as -1, while -1 in a uint16 field leaves the same bits and comes back
// as 65535. In an int8 field 0x1FF keeps 0xFF, again -1, and 0x105 keeps 5.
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

// For these two ids the number in the file differs from the one callers use. X_FLOAT is stored at
// offset 108 as 0 and turned back on reading. Controller type 6 is stored at offset 704 as -1 and
// reads back as 0, so that value is lost although the write answers DOC_DONE.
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

// The frame count is not a plain read of offset 1446. With 1000 at offset 664 and a y dimension of
// 100 the read gives 1000 / 100 = 10 and passes over the 3 stored at 1446. A write also puts -1 at
// offsets 664 and 34, after which the stored count is the one read.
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
    // If the old 1000 stayed here, the next read would work out 10 again and hide the 5 just
    // written.
    EXPECT_EQ(h.Get<int32_t>(664), -1);
    EXPECT_EQ(h.Get<int16_t>(34), -1);
    HeaderParams::GetParam(h, DM_NUMFRAMES, v, 0);
    EXPECT_EQ(v, 5);
}

// One index probe, used by the integer and the real test. Writing and reading have separate
// answers because some fields refuse a write outside their range but answer a read there with
// DOC_DONE and 0.
struct IndexCase
{
    const char* what;
    int32_t id;
    int16_t index;
    int16_t setAnswer;
    int16_t getAnswer;
};

// Valid indexes run from 0 to the element count less one, so the two-element mirror location takes
// 1 and refuses 2. Outside that range the ROI fields read as 0, while the mirror and slit fields
// answer DOC_BAD_INDEX. A scalar does not look at the index, so 123 is accepted.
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
        // Random bytes rather than zeros, so that a stray write is unlikely to match what was
        // there and a 0 is unlikely to have come from neighbouring bytes.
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

// The same probes through the double calls. The calibration arrays read as 0 outside their range,
// as the ROI fields do, but the slit positions answer DOC_BAD_INDEX both ways, so the rule goes by
// field and not by number type.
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

// The six coefficients take up 3263 to 3310, so a seventh would start at 3263 + 6 * 8 = 3311,
// which is the laser line. An unchecked index 6 would change that field without any sign of an
// error.
TEST(HeaderParams, CoefficientSixStoresNothingAndReadsZero)
{
    FileHeader h;
    EXPECT_EQ(HeaderParams::SetParamDouble(h, DM_xCAL_COEFFS, 1.5, 6), DOC_BAD_INDEX);
    double v = -1;
    EXPECT_EQ(HeaderParams::GetParamDouble(h, DM_xCAL_COEFFS, v, 6), DOC_DONE);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(h.Get<double>(3311), 0.0) << "the laser line after the coefficients is untouched";
}

// The ROI entries start at 1512 and are 12 bytes each, so a value lies at 1512 + 12 * index + its
// place in the entry. That gives 1554 for the y start of entry 3 and 1624 for the x group of entry
// 9. The tenth entry ends at 1632, where the flat field name begins.
TEST(HeaderParams, RoiFieldsSitInTheirEntry)
{
    FileHeader h;
    ASSERT_EQ(HeaderParams::SetParam(h, DM_ROI_STARTY, 17, 3), DOC_DONE);
    EXPECT_EQ(h.Get<uint16_t>(1512 + 12 * 3 + 6), 17);
    ASSERT_EQ(HeaderParams::SetParam(h, DM_ROI_GP_X, 4, 9), DOC_DONE);
    EXPECT_EQ(h.Get<uint16_t>(1512 + 12 * 9 + 4), 4);
}

// Real values travel as double but are kept in the field's type. 0.1 becomes the nearest float, so
// the read gives double{0.1f}, and a compare with 0.1 itself would fail.
TEST(HeaderParams, FloatFieldsNarrowAndWiden)
{
    FileHeader h;
    EXPECT_EQ(HeaderParams::SetParamDouble(h, DM_EXPOSEC, 0.1, 0), DOC_DONE);
    EXPECT_EQ(h.Get<float>(10), 0.1f);
    double v = 0;
    HeaderParams::GetParamDouble(h, DM_EXPOSEC, v, 0);
    EXPECT_EQ(v, double{0.1f});

    // 1e300 is beyond the range of a float and is stored as infinity, with DOC_DONE and so no hint
    // to the caller.
    EXPECT_EQ(HeaderParams::SetParamDouble(h, DM_SPECGROOVES, 1e300, 0), DOC_DONE);
    EXPECT_TRUE(std::isinf(h.Get<float>(650)));

    EXPECT_EQ(HeaderParams::SetParamDouble(h, DM_xCAL_LASERLINE, 532.123456789, 0), DOC_DONE);
    HeaderParams::GetParamDouble(h, DM_xCAL_LASERLINE, v, 0);
    EXPECT_EQ(v, 532.123456789);
}

// A family refuses fields of another kind instead of converting them: no integer read of an
// exposure time, no text form of a number. Code that handles ids in general has to choose the call
// by KindOf first.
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

// Ids without storage, and the ids that live in the document rather than the header.
constexpr int32_t kWithoutField[] = {35, 36, 37, 38, 39, 40, 49, 50, 51, 61,  89,  101, 102, 103, 109,
                                     10, 90, 91, 92, 93, 94, 95, 96, 97, 98, 100, 104, 105, 106};

// All six calls must refuse these ids, and KindOf must answer None. The ids 0, -1 and one past the
// number of names probe the ends of the lookup, where an id used as an index without a check would
// leave the table.
TEST(HeaderParams, IdsWithoutAHeaderFieldAnswerFive)
{
    std::vector<int32_t> ids(std::begin(kWithoutField), std::end(kWithoutField));
    // No id, and the first past the list.
    for (int32_t id : {0, int32_t(std::size(kDmCmdNames)) + 1, -1})
        ids.push_back(id);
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

// The 31 real and 19 text ids are checked one by one. Integers are counted instead: the number of
// names less those two lists and the 29 ids without a field. A new id that is not an integer has
// to join one of the three lists, or the count comes out one short.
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
    // Every other id is an integer field of the layout.
    EXPECT_EQ(std::size_t(integers),
              std::size(kDmCmdNames) - std::size(reals) - std::size(texts) - std::size(kWithoutField));
}

// The size passed is the number of bytes written. With 16, the ten letters of Wavelength are
// followed by zeros at 10 to 15; with 4, the buffer gets Wave and no terminator, so the caller
// must not treat it as a C string.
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

// For this comment field a write passes over the length given, so a length of 1 still stores all
// 80 letters. A read does keep to the caller's size, since writing the full 80 would overrun a
// buffer of 10.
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

// The text is cut at whichever comes first: the length passed, the field's width or a NUL inside
// the text. Wavelength with length 4 gives Wave, 30 letters with length 200 stop at the label's
// 16, and the text with a NUL after ab stops there.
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
        // A longer text goes in first to show that a write clears the rest of the field. Otherwise
        // Pixel, written over the first 16 letters of this text, would read back as "Pixelous text
        // th".
        HeaderParams::SetParamString(h, c.id, "previous text that is long", 100);
        EXPECT_EQ(HeaderParams::SetParamString(h, c.id, c.text, c.length), DOC_DONE) << c.what;
        EXPECT_EQ(h.Text(f->offset, f->width), c.stored) << c.what;
    }
}

// A RoiRecord runs x start, y start, x end, y end, x group, y group, while an entry in the header
// holds its three x values and then its three y values. SetRoi and GetRoi reorder between the two.
// Entry 2 starts at 1512 + 24 = 1536.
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
    // The stored count may exceed the room for entries. With 50, index 10 is within the count but
    // would start at 1632, inside the flat field name, so the limit of ten has to hold as well.
    h.Set<int16_t>(1510, 50);
    EXPECT_EQ(HeaderParams::GetRoi(h, 10, out), DOC_NO_PARAM) << "never past the ten entries";

    // Writes are limited by the ten entries and not by the count: entry 2 was accepted above while
    // the count was still 0.
    EXPECT_EQ(HeaderParams::SetRoi(h, 10, roi), DOC_NO_PARAM);
    EXPECT_EQ(HeaderParams::SetRoi(h, -1, roi), DOC_NO_PARAM);
}

// Reads each number and writes the same value back, which must not change a byte. This finds a
// read and a write that disagree on place, width or sign, element by element for the arrays.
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
            // Ids without a field have nothing to copy. The frame count is left out because
            // writing it puts -1 at offsets 664 and 34, which changes bytes even when the count is
            // the same.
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

// Covers the text fields that the test above passes over. It compares the text and not the bytes,
// because whatever follows the first NUL is not part of the text and need not survive the write.
TEST(HeaderParams, TextRoundTripKeepsTheFieldText)
{
    FileHeader h = RandomHeader(21);
    for (const auto& entry : kDmCmdNames) {
        if (HeaderParams::KindOf(entry.value) != Kind::Text) continue;
        const auto* f = HeaderParams::Find(entry.value);
        // Just the width, with no room for a terminator. The text therefore goes back as a
        // string_view with its size; a bare pointer would be read past the end when the field
        // holds no NUL.
        std::vector<char> buf(f->width);
        ASSERT_EQ(HeaderParams::GetParamString(h, entry.value, buf.data(), f->width), DOC_DONE);
        const std::string before = h.Text(f->offset, f->width);
        HeaderParams::SetParamString(h, entry.value, std::string_view(buf.data(), buf.size()), f->width);
        EXPECT_EQ(h.Text(f->offset, f->width), before) << entry.name;
    }
}

} // namespace
