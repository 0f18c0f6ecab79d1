// The C interface of the data-processing library: handles, parameter ids and kinds, the
// type chaining the run engine relies on, refusals, the record geometry, and QVIP32's entry points.
#include "libs/qvdp/Qvdp.h"
#include "libs/qvip/Qvip.h"
#include "tests/libs/qvdp/TestProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using qvdp::test::TestProcess;

namespace {

constexpr int32_t kInterfaceTypes[] = {
    ABSORBANCE_PROCESSING, FASTMATH_PROCESSING,         BLEMISH_REMOVAL, COSMIC_RAY_REMOVAL,
    SOFTWARE_BINNING,      TEMPORAL_COSMIC_RAY_REMOVAL, IMAGE_MATH,      IMAGE_STATISTICS};

// Callers may test for failure with either value. 0 is also what QVDP_Create answers for an
// unknown type.
TEST(QvdpHandles, EveryProcessTypeGivesAHandleThatIsNeitherZeroNorMinusOne)
{
    for (int32_t type : kInterfaceTypes) {
        TestProcess p(type);
        EXPECT_NE(p.handle(), 0) << type;
        EXPECT_NE(p.handle(), -1) << type;
    }
}

TEST(QvdpHandles, UnknownProcessTypesGiveNoHandle)
{
    for (int32_t type : {-1, 3, 9, 100})
        EXPECT_EQ(QVDP_Create(type), 0) << type;
}

// Runs every entry point that takes a handle against four bad ones. The library must tell a live
// handle from any other number before it touches a record.
TEST(QvdpHandles, CallsOnDeadOrMadeUpHandlesAnswerZero)
{
    QVDP_HANDLE dead = QVDP_Create(FASTMATH_PROCESSING);
    // After this the value in dead still looks like a handle, but it no longer stands for a
    // process.
    ASSERT_EQ(QVDP_Destroy(dead), 1);
    uint16_t pixel = 1;
    // QVDP_Process takes the address of a cell that holds the source address, hence the extra
    // level of pointer.
    void* cell = &pixel;
    // The last handle is the address of a real variable. It is readable memory but only two bytes
    // long, so taking it for a record would read beyond it.
    for (QVDP_HANDLE h : {QVDP_HANDLE(0), QVDP_HANDLE(-1), dead, reinterpret_cast<QVDP_HANDLE>(&pixel)}) {
        // The 7s are marks: the checks at the end of the loop show that a failed read leaves the
        // caller's variable alone.
        QVDP_LONG l = 7;
        double d = 7.0;
        EXPECT_EQ(QVDP_SetLongParam(h, XPIXELS, 1), 0);
        EXPECT_EQ(QVDP_GetLongParam(h, XPIXELS, &l), 0);
        EXPECT_EQ(QVDP_SetDoubleParam(h, FASTMATH_THRESHOLD_MIN_VALUE, 1.0), 0);
        EXPECT_EQ(QVDP_GetDoubleParam(h, FASTMATH_THRESHOLD_MIN_VALUE, &d), 0);
        EXPECT_EQ(QVDP_Process(h, &cell), 0);
        // Destroying a process a second time answers 0 and has no other effect, as the dead handle
        // shows.
        EXPECT_EQ(QVDP_Destroy(h), 0);
        EXPECT_EQ(l, 7);
        EXPECT_EQ(d, 7.0);
    }
}

TEST(QvdpParams, UnknownIdsAndNullOutAddressesAnswerZero)
{
    TestProcess p(FASTMATH_PROCESSING);
    QVDP_LONG l = 0;
    double d = 0;
    // Each id is tried through all four accessors, so it cannot slip through as the other kind.
    for (int32_t id : {0, 13, 18, 99, 600, 615, 9999, -5}) {
        EXPECT_EQ(p.Set(id, 1), 0) << id;
        EXPECT_EQ(QVDP_GetLongParam(p.handle(), id, &l), 0) << id;
        EXPECT_EQ(p.SetDouble(id, 1.0), 0) << id;
        EXPECT_EQ(QVDP_GetDoubleParam(p.handle(), id, &d), 0) << id;
    }
    // XPIXELS is a valid id of this process, so the null address is the only reason to refuse. The
    // same holds for the double on the next line.
    EXPECT_EQ(QVDP_GetLongParam(p.handle(), XPIXELS, nullptr), 0);
    EXPECT_EQ(QVDP_GetDoubleParam(p.handle(), FASTMATH_THRESHOLD_MAX_VALUE, nullptr), 0);
}

TEST(QvdpParams, EachIdTravelsOnlyAsItsOwnKindSoCallersCanFallBackFromLongToDouble)
{
    TestProcess p(FASTMATH_PROCESSING);
    // The threshold is a double parameter. The 0 from the long setter tells a caller to try the
    // double setter, which succeeds on the next line.
    EXPECT_EQ(p.Set(FASTMATH_THRESHOLD_MIN_VALUE, 5), 0);
    EXPECT_EQ(p.SetDouble(FASTMATH_THRESHOLD_MIN_VALUE, 5.5), 1);
    EXPECT_EQ(p.Double(FASTMATH_THRESHOLD_MIN_VALUE), 5.5);
    QVDP_LONG l = 0;
    EXPECT_EQ(QVDP_GetLongParam(p.handle(), FASTMATH_THRESHOLD_MIN_VALUE, &l), 0);
    // The other direction: XPIXELS is a long, and a double is not converted for it, even when it
    // is a whole number like 3.0.
    EXPECT_EQ(p.SetDouble(XPIXELS, 3.0), 0);
    double d = 0;
    EXPECT_EQ(QVDP_GetDoubleParam(p.handle(), XPIXELS, &d), 0);
}

TEST(QvdpParams, IdsOfAnotherProcessTypeAreRefused)
{
    struct Case
    {
        int32_t type, id;
    };
    // Each id here is taken from a process type other than the one it is tried on.
    const Case cases[] = {{IMAGE_MATH, FASTMATH_ROTATE},
                          {FASTMATH_PROCESSING, IMAGEMATH_OPERATION},
                          {BLEMISH_REMOVAL, ABSORBANCE_STRIP},
                          {IMAGE_STATISTICS, NUMBER_PATTERNS},
                          {ABSORBANCE_PROCESSING, BLEMISH_PATTERN},
                          {SOFTWARE_BINNING, FASTMATH_NBYTES}};
    for (const Case& c : cases) {
        TestProcess p(c.type);
        EXPECT_EQ(p.Set(c.id, 1), 0) << c.type << " " << c.id;
    }
    // The long setter would refuse a double id anyway, so the refusal of a foreign double needs
    // the double setter.
    TestProcess stats(IMAGE_STATISTICS);
    EXPECT_EQ(stats.SetDouble(CRR_SENSITIVITY, 10.0), 0);
}

TEST(QvdpParams, BadValuesAreRefusedAndLeaveTheOldValue)
{
    struct Case
    {
        int32_t type, id;
        // good must be accepted first. It is then the value that has to survive the attempt with
        // bad.
        QVDP_LONG good, bad;
    };
    // Many bad values sit just past the accepted ones, such as math mode 4 after 3 or orientation
    // 8 after 7. The 1 << 40 checks that the range test comes before narrowing: cut to the 32 bits
    // of the record field it would become 0 and look harmless.
    const Case cases[] = {
        {FASTMATH_PROCESSING, SRC_DATATYPE, QVDP_X_FLOAT, 0},
        {FASTMATH_PROCESSING, SRC_DATATYPE, QVDP_X_FLOAT, 8},
        {FASTMATH_PROCESSING, DEST_DATATYPE, QVDP_X_LONG, -1},
        {FASTMATH_PROCESSING, XPIXELS, 512, -1},
        {FASTMATH_PROCESSING, YLENGTH, 3, QVDP_LONG(1) << 40},
        {FASTMATH_PROCESSING, FASTMATH_MATH_MODE, 3, 4},
        {FASTMATH_PROCESSING, FASTMATH_ORIENTATION, 7, 8},
        {FASTMATH_PROCESSING, FASTMATH_NBYTES, 4, 3},
        {FASTMATH_PROCESSING, FASTMATH_ACCUMULATIONS, 5, -2},
        {FASTMATH_PROCESSING, BACK_DATATYPE, QVDP_X_SHORT, 11},
        {IMAGE_MATH, IMAGEMATH_OPERATION, IMAGEMATH_XOR, IMAGEMATH_END_OF_LIST},
        {IMAGE_MATH, IMAGEMATH_OPERATION, IMAGEMATH_ABSOLUTE, -1},
        {IMAGE_MATH, IF2_DATATYPE, QVDP_X_BYTE, 9},
        {ABSORBANCE_PROCESSING, ABSORBANCE_STRIP, 2, -1},
        {SOFTWARE_BINNING, NUMBER_PATTERNS, 2, 0},
    };
    for (const Case& c : cases) {
        TestProcess p(c.type);
        ASSERT_EQ(p.Set(c.id, c.good), 1) << c.id;
        EXPECT_EQ(p.Set(c.id, c.bad), 0) << c.id << " " << c.bad;
        // Reads back the good value, so the setter has to check before it stores.
        EXPECT_EQ(p.Long(c.id), c.good) << c.id;
    }
}

TEST(QvdpParams, BadDoublesAreRefused)
{
    TestProcess crr(COSMIC_RAY_REMOVAL);
    EXPECT_EQ(crr.SetDouble(CRR_SENSITIVITY, 101.0), 0);
    EXPECT_EQ(crr.SetDouble(CRR_SENSITIVITY, -1.0), 0);
    EXPECT_EQ(crr.SetDouble(CRR_MINIMUM_RATIO, -0.1), 0);
    // The refused calls leave the values a new process starts with, 50 and 0.25.
    EXPECT_EQ(crr.Double(CRR_SENSITIVITY), 50.0);
    EXPECT_EQ(crr.Double(CRR_MINIMUM_RATIO), 0.25);
    TestProcess math(IMAGE_MATH);
    // NaN fails every ordinary comparison, so a plain range test written with < and > would let it
    // through. It needs a check of its own kind.
    EXPECT_EQ(math.SetDouble(IMAGEMATH_CONSTANT, std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(math.SetDouble(IMAGEMATH_CONSTANT, std::numeric_limits<double>::infinity()), 0);
}

TEST(QvdpParams, StatisticsResultsCannotBeSet)
{
    TestProcess p(IMAGE_STATISTICS);
    EXPECT_EQ(p.Set(IMAGESTATS_TOTAL_PIXELS, 5), 0);
    EXPECT_EQ(p.SetDouble(IMAGESTATS_AVERAGE_INTENSITY, 5.0), 0);
    // Before any run the result reads as 0, and the refused 5 has left no trace.
    EXPECT_EQ(p.Long(IMAGESTATS_TOTAL_PIXELS), 0);
}

// NUMBER_PATTERNS creates the patterns, PATTERN_NUMBER picks one, and the strip parameters then
// read and write the picked one. The calls have to come in that order.
TEST(QvdpParams, SoftwareBinningSizesNeedAPatternAndAValidPatternNumber)
{
    TestProcess p(SOFTWARE_BINNING);
    EXPECT_EQ(p.Set(STRIP_XBIN_SIZE, 2), 0);
    ASSERT_EQ(p.Set(NUMBER_PATTERNS, 2), 1);
    // Pattern numbers run from 1 to the number of patterns, so with two patterns both 3 and 0 are
    // refused.
    EXPECT_EQ(p.Set(PATTERN_NUMBER, 3), 0);
    EXPECT_EQ(p.Set(PATTERN_NUMBER, 0), 0);
    ASSERT_EQ(p.Set(PATTERN_NUMBER, 2), 1);
    EXPECT_EQ(p.Set(STRIP_XBIN_SIZE, 0), 0);
    ASSERT_EQ(p.Set(STRIP_XBIN_SIZE, 4), 1);
    ASSERT_EQ(p.Set(PATTERN_NUMBER, 1), 1);
    // Pattern 1 still has its starting bin size of 1, because the 4 was stored in pattern 2 alone.
    // Going back to pattern 2 finds the 4 again.
    EXPECT_EQ(p.Long(STRIP_XBIN_SIZE), 1);
    ASSERT_EQ(p.Set(PATTERN_NUMBER, 2), 1);
    EXPECT_EQ(p.Long(STRIP_XBIN_SIZE), 4);
}

TEST(QvdpTypes, FastMathSourceTypeFollowsTheRawPixelWidthUntilSet)
{
    struct Case
    {
        QVDP_LONG nBytes;
        QVDP_LONG sourceType;
    };
    // The raw pixel width picks the type: 1 byte is unsigned 8 bit, 2 bytes unsigned 16 bit, 4
    // bytes signed 32 bit.
    const Case cases[] = {{1, QVDP_X_BYTE}, {2, QVDP_X_UINT16}, {4, QVDP_X_LONG}};
    for (const Case& c : cases) {
        TestProcess p(FASTMATH_PROCESSING);
        ASSERT_EQ(p.Set(FASTMATH_NBYTES, c.nBytes), 1);
        EXPECT_EQ(p.Long(SRC_DATATYPE), c.sourceType) << c.nBytes;
        // The destination follows along: with neither type set, the width alone decides both.
        EXPECT_EQ(p.Long(DEST_DATATYPE), c.sourceType) << "no destination type: the source's";
    }
    TestProcess fresh(FASTMATH_PROCESSING);
    EXPECT_EQ(fresh.Long(FASTMATH_NBYTES), 2);
    EXPECT_EQ(fresh.Long(SRC_DATATYPE), QVDP_X_UINT16);
    ASSERT_EQ(fresh.Set(SRC_DATATYPE, QVDP_X_FLOAT), 1);
    // The width is changed after the type was set, so this shows that the later call does not
    // override the explicit type.
    ASSERT_EQ(fresh.Set(FASTMATH_NBYTES, 1), 1);
    EXPECT_EQ(fresh.Long(SRC_DATATYPE), QVDP_X_FLOAT) << "a type that was set wins";
}

TEST(QvdpTypes, DestinationTypeReadAfterSourceTypeIsTheStageOutput)
{
    struct Case
    {
        int32_t type;
        // A destSet of 0 means that the destination type is not set at all, and the read is then
        // expected to give the source type.
        QVDP_LONG source, destSet, destRead;
    };
    const Case cases[] = {
        {FASTMATH_PROCESSING, QVDP_X_UINT16, 0, QVDP_X_UINT16},
        {FASTMATH_PROCESSING, QVDP_X_UINT16, QVDP_X_FLOAT, QVDP_X_FLOAT},
        {SOFTWARE_BINNING, QVDP_X_UINT16, 0, QVDP_X_UINT16},
        {SOFTWARE_BINNING, QVDP_X_UINT16, QVDP_X_LONG, QVDP_X_LONG},
        {BLEMISH_REMOVAL, QVDP_X_LONG, 0, QVDP_X_LONG},
        {COSMIC_RAY_REMOVAL, QVDP_X_BYTE, 0, QVDP_X_BYTE},
        {TEMPORAL_COSMIC_RAY_REMOVAL, QVDP_X_SHORT, 0, QVDP_X_SHORT},
        {ABSORBANCE_PROCESSING, QVDP_X_FLOAT, QVDP_X_FLOAT, QVDP_X_FLOAT},
    };
    for (const Case& c : cases) {
        TestProcess p(c.type);
        // Set before the source type on purpose: a later SRC_DATATYPE must not overwrite a
        // destination type that was already chosen.
        if (c.destSet) {
            ASSERT_EQ(p.Set(DEST_DATATYPE, c.destSet), 1);
        }
        ASSERT_EQ(p.Set(SRC_DATATYPE, c.source), 1);
        EXPECT_EQ(p.Long(DEST_DATATYPE), c.destRead) << c.type;
    }
    TestProcess math(IMAGE_MATH);
    ASSERT_EQ(math.Set(IF1_DATATYPE, QVDP_X_SHORT), 1);
    EXPECT_EQ(math.Long(DEST_DATATYPE), QVDP_X_SHORT) << "image math writes input 1's type unless told";
}

TEST(QvdpTypes, InPlaceRepairsRefuseADestinationTypeOtherThanTheirSource)
{
    for (int32_t type : {BLEMISH_REMOVAL, COSMIC_RAY_REMOVAL, TEMPORAL_COSMIC_RAY_REMOVAL}) {
        TestProcess p(type);
        // The source type comes first, since it is what the destination type is checked against.
        ASSERT_EQ(p.Set(SRC_DATATYPE, QVDP_X_UINT16), 1);
        EXPECT_EQ(p.Set(DEST_DATATYPE, QVDP_X_FLOAT), 0) << type;
        // Naming the same type again is allowed, so a caller may set both without a special case
        // for these processes.
        EXPECT_EQ(p.Set(DEST_DATATYPE, QVDP_X_UINT16), 1) << type;
    }
}

// The run engine's storage set-up with binning and blemish removal, read back as it reads it.
TEST(QvdpTypes, RunStagesChainTheirTypesThroughTheReadBack)
{
    // Each stage's DEST_DATATYPE is read back and becomes the next stage's SRC_DATATYPE. Here that
    // gives unsigned 16 bit into binning, float out of binning and float through blemish removal.
    TestProcess a(FASTMATH_PROCESSING), binning(SOFTWARE_BINNING), blemish(BLEMISH_REMOVAL);
    ASSERT_EQ(a.Set(DEST_DATATYPE, QVDP_X_FLOAT), 1);
    ASSERT_EQ(binning.Set(DEST_DATATYPE, QVDP_X_FLOAT), 1);
    ASSERT_EQ(a.Set(FASTMATH_NBYTES, 2), 1);
    // The final output type is read before the next step replaces the first stage's destination
    // type.
    const QVDP_LONG output = a.Long(DEST_DATATYPE);
    EXPECT_EQ(output, QVDP_X_FLOAT);
    // With binning in the chain, the first stage passes on its input type, so the conversion to
    // float is left to binning.
    ASSERT_EQ(a.Set(DEST_DATATYPE, a.Long(SRC_DATATYPE)), 1);
    QVDP_LONG chain = a.Long(DEST_DATATYPE);
    EXPECT_EQ(chain, QVDP_X_UINT16) << "raw pixels into the binning input";
    ASSERT_EQ(binning.Set(SRC_DATATYPE, chain), 1);
    chain = binning.Long(DEST_DATATYPE);
    // Blemish removal has no destination type set and therefore reports its source type, the float
    // that binning writes.
    ASSERT_EQ(blemish.Set(SRC_DATATYPE, chain), 1);
    chain = blemish.Long(DEST_DATATYPE);
    EXPECT_EQ(chain, QVDP_X_FLOAT);
}

TEST(QvdpProcess, NullSourceOrDestinationAnswersZero)
{
    uint16_t in[4] = {1, 2, 3, 4};
    float out[4] = {};
    // One set-up serves all three types. Ids that a process does not know answer 0 and change
    // nothing, so their results are not checked here.
    for (int32_t type : {FASTMATH_PROCESSING, IMAGE_MATH, SOFTWARE_BINNING}) {
        TestProcess p(type);
        p.Frame(2, 2, QVDP_X_UINT16, QVDP_X_FLOAT);
        p.Set(IF1_DATATYPE, QVDP_X_UINT16);
        // A unary operator, so that image math needs no second input and only the tested addresses
        // can be missing.
        p.Set(IMAGEMATH_OPERATION, IMAGEMATH_SQUARED);
        p.Set(NUMBER_PATTERNS, 1);
        p.Set(NUM_PIXELS, 2);
        p.Set(NUM_LINES, 2);
        EXPECT_EQ(p.Run(in), 0) << "no destination, type " << type;
        p.SetAddress(DEST_PTR, out);
        // The destination stays set from the line before, so the source is the only thing missing.
        EXPECT_EQ(p.Run(nullptr), 0) << "no source, type " << type;
        EXPECT_EQ(QVDP_Process(p.handle(), nullptr), 0) << type;
        // The same handle now succeeds, which shows that the missing addresses caused the refusals
        // and not the rest of the set-up.
        EXPECT_EQ(p.Run(in), 1) << type;
    }
    // These types are only tested for a missing source. No destination is given, so nothing can be
    // said here about one being required.
    for (int32_t type : {ABSORBANCE_PROCESSING, BLEMISH_REMOVAL, COSMIC_RAY_REMOVAL,
                         TEMPORAL_COSMIC_RAY_REMOVAL, IMAGE_STATISTICS}) {
        TestProcess p(type);
        p.Frame(2, 2, QVDP_X_UINT16, 0);
        EXPECT_EQ(p.Run(nullptr), 0) << type;
    }
}

TEST(QvdpProcess, WithoutASourceCellTheSourceParameterIsRead)
{
    TestProcess p(FASTMATH_PROCESSING);
    uint16_t in[2] = {3, 4}, out[2] = {};
    p.Frame(2, 1, QVDP_X_UINT16, 0);
    // SRC_PTR is the fallback for the source when QVDP_Process gets no cell. With neither, as in
    // the test above, the call answers 0.
    p.SetAddress(SRC_PTR, in);
    p.SetAddress(DEST_PTR, out);
    EXPECT_EQ(QVDP_Process(p.handle(), nullptr), 1);
    EXPECT_EQ(out[1], 4);
}

// The size has no usable default: the run is refused until both XPIXELS and YPIXELS are set. The
// pixel type does have one, unsigned 16 bit, so it is left out here.
TEST(QvdpProcess, MissingGeometryAnswersZero)
{
    TestProcess p(FASTMATH_PROCESSING);
    uint16_t in[2] = {3, 4}, out[2] = {};
    p.SetAddress(DEST_PTR, out);
    EXPECT_EQ(p.Run(in), 0);
    p.Set(XPIXELS, 2);
    EXPECT_EQ(p.Run(in), 0);
    p.Set(YPIXELS, 1);
    EXPECT_EQ(p.Run(in), 1);
}

// The script object reads and fills the geometry in the record the handle addresses.
TEST(QvdpRecord, GeometryLiesAtTheFixedOffsetsOfTheRecord)
{
    TestProcess p(IMAGE_STATISTICS);
    // Runs parallel to offsets below: entry i of one belongs to entry i of the other.
    const int32_t ids[] = {XPIXELS, YPIXELS, XSTART, XEND, XLENGTH, YSTART, YEND, YLENGTH};
    const int32_t offsets[] = {QVDP_RECORD_XPIXELS, QVDP_RECORD_YPIXELS, QVDP_RECORD_XSTART,
                               QVDP_RECORD_XEND,    QVDP_RECORD_XLENGTH, QVDP_RECORD_YSTART,
                               QVDP_RECORD_YEND,    QVDP_RECORD_YLENGTH};
    // The handle's value is the address of the record, so the fields can be reached without the
    // library. This layout is a contract: moving a field breaks code that reads it directly.
    auto* record = reinterpret_cast<unsigned char*>(p.handle());
    for (size_t i = 0; i < 8; ++i) {
        // Every field gets its own value, 100 to 107, so a swapped offset is noticed.
        ASSERT_EQ(p.Set(ids[i], 100 + int32_t(i)), 1);
        int32_t field = 0;
        std::memcpy(&field, record + offsets[i], sizeof field);
        EXPECT_EQ(field, 100 + int32_t(i)) << offsets[i];
        const int32_t written = 200 + int32_t(i);
        // Writes past the setters. The getter must then return the new value, so the process may
        // not keep a second copy of the geometry.
        std::memcpy(record + offsets[i], &written, sizeof written);
        EXPECT_EQ(p.Long(ids[i]), written) << offsets[i];
    }
}

TEST(QvdpVersion, EachLibraryNamesItselfUnderItsOwnId)
{
    char text[QVDP_VERSION_BUFFER_SIZE] = {};
    ASSERT_NE(QVDP_Get_DLLVersionString(QVDP_VERSION_QVDP32, text), 0);
    // rfind with position 0 can only match at the very start, so this tests that the text begins
    // with the name.
    EXPECT_EQ(std::string(text).rfind("QVDP32", 0), 0u) << text;
    // Asking a library for the other one's id answers 0, so a caller can tell which library it has
    // loaded.
    EXPECT_EQ(QVDP_Get_DLLVersionString(QVDP_VERSION_QVIP32, text), 0);
    EXPECT_EQ(QVDP_Get_DLLVersionString(QVDP_VERSION_QVDP32, nullptr), 0);
    char other[QVDP_VERSION_BUFFER_SIZE] = {};
    ASSERT_NE(QVIP_Get_DLLVersionString(QVDP_VERSION_QVIP32, other), 0);
    EXPECT_EQ(std::string(other).rfind("QVIP32", 0), 0u) << other;
    EXPECT_EQ(QVIP_Get_DLLVersionString(QVDP_VERSION_QVDP32, other), 0);
}

TEST(QvipEntryPoints, EveryTypeIsCreatedAndCallsOnAZeroHandleAnswerZero)
{
    // Relies on the type ids being consecutive between these two names.
    for (int32_t type = MORPHOLOGICAL_DILATE; type <= LOOKUPTABLE; ++type) {
        const QVIP_HANDLE h = QVIP_Create(type);
        EXPECT_NE(h, 0) << type;
        EXPECT_EQ(QVIP_SetLongParam(h, XLENGTH, 5), 1) << type;
        EXPECT_EQ(QVIP_Destroy(h), 1) << type;
    }
    // 0 lies outside the types and gives the zero handle that the calls below are tried on.
    EXPECT_EQ(QVIP_Create(0), 0);
    QVDP_LONG l = 0;
    double d = 0;
    EXPECT_EQ(QVIP_SetLongParam(0, XLENGTH, 5), 0);
    EXPECT_EQ(QVIP_GetLongParam(0, XLENGTH, &l), 0);
    EXPECT_EQ(QVIP_SetDoubleParam(0, LOWCLIPVAL, 1.0), 0);
    EXPECT_EQ(QVIP_GetDoubleParam(0, LOWCLIPVAL, &d), 0);
    EXPECT_EQ(QVIP_Process(0, nullptr), 0);
    EXPECT_EQ(QVIP_Destroy(0), 0);
}

} // namespace

namespace {

// The run thread and the user-interface thread each drive their own processes at once.
TEST(QvdpThreads, ProcessesOnSeveralThreadsDoNotDisturbOneAnother)
{
    constexpr int kThreads = 4, kRounds = 200;
    std::vector<std::thread> threads;
    // One counter per thread, so no two threads write the same element and no lock is needed.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop variable changes while the thread runs. failures is taken
        // by reference and outlives the threads, which are joined below.
        threads.emplace_back([t, &failures] {
            std::vector<uint16_t> in(64), out(64);
            // A new process in each round makes creation and destruction overlap between threads
            // as well, 800 processes in all.
            for (int round = 0; round < kRounds; ++round) {
                for (size_t i = 0; i < in.size(); ++i)
                    in[i] = uint16_t(t * 1000 + round + int(i));
                TestProcess p(FASTMATH_PROCESSING);
                p.Set(XPIXELS, 8);
                p.Set(YPIXELS, 8);
                p.Set(FASTMATH_ORIENTATION, QVDP_ORIENT_FLIP);
                p.SetAddress(DEST_PTR, out.data());
                // The flip reverses the row order, so the first output pixel is the first of the
                // last row: 7 * 8 = 56. Thread numbers are 1000 apart and a thread's values span
                // less than 300, so a pixel from another thread cannot match. One left from the
                // round before is off by 1.
                if (p.Run(in.data()) != 1 || out[0] != in[56]) ++failures[size_t(t)];
            }
        });
    }
    // The counters may only be read once every thread has finished.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

} // namespace
