// The image-math process: the sixteen operators over the pixel types, with the defined edge
// cases (saturation, rounding, division by zero, logarithms and roots of non-positive values).
#include "libs/qvdp/Qvdp.h"
#include "tests/libs/qvdp/TestProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using qvdp::test::TestProcess;

namespace {

// One pixel of the given type holding v (as the type stores it).
std::vector<unsigned char> Pixel(int32_t type, double v)
{
    // Eight bytes hold the widest type, double. Narrower values fill the first bytes and the rest
    // stay zero, so every pixel takes a slot of the same size until the test packs the slots.
    std::vector<unsigned char> b(8, 0);
    // The type of the argument decides how many bytes are copied, so the cast in each case below
    // picks the stored width.
    auto put = [&](auto x) { std::memcpy(b.data(), &x, sizeof x); };
    switch (type) {
    case QVDP_X_SHORT:
        // These casts cut off fractions and do not saturate. A table operand must fit its type,
        // because converting an out-of-range double to an integer is undefined in C++.
        put(int16_t(v));
        break;
    case QVDP_X_LONG:
        put(int32_t(v));
        break;
    case QVDP_X_FLOAT:
        put(float(v));
        break;
    case QVDP_X_DOUBLE:
        put(double(v));
        break;
    case QVDP_X_BYTE:
        put(uint8_t(v));
        break;
    case QVDP_X_UINT16:
        put(uint16_t(v));
        break;
    case QVDP_X_ULONG:
        put(uint32_t(v));
        break;
    }
    return b;
}

// The inverse of Pixel. A double holds every value of these types exactly, so 4294967295 from a
// 32-bit unsigned pixel comes back unchanged and can be compared with ==.
double Read(int32_t type, const unsigned char* b)
{
    // The argument only carries the type. Its value is overwritten by the copy, and memcpy lets b
    // point at any byte address.
    auto get = [&](auto x) {
        std::memcpy(&x, b, sizeof x);
        return double(x);
    };
    switch (type) {
    case QVDP_X_SHORT:
        return get(int16_t());
    case QVDP_X_LONG:
        return get(int32_t());
    case QVDP_X_FLOAT:
        return get(float());
    case QVDP_X_DOUBLE:
        return get(double());
    case QVDP_X_BYTE:
        return get(uint8_t());
    case QVDP_X_UINT16:
        return get(uint16_t());
    case QVDP_X_ULONG:
        return get(uint32_t());
    }
    // NaN equals nothing, so a row whose destination type is not handled above fails instead of
    // matching by chance.
    return NAN;
}

// Makes the flag column readable in the table: kConst marks rows that use the constant, a plain
// false marks rows with a second input or a unary operator.
constexpr bool kConst = true;

// One row of the table: operand a of typeA, operand b either as a constant or as a pixel of typeB,
// and the value expected in a pixel of typeD.
struct MathCase
{
    int32_t op;
    int32_t typeA;
    double a;
    bool constant; // b is IMAGEMATH_CONSTANT instead of a second input of typeB
    // 0 means there is no second input. The test then sets neither a type nor an address for it,
    // which is the case for constant and unary rows.
    int32_t typeB;
    double b;
    int32_t typeD;
    // Given after rounding and saturation to typeD. It is compared exactly unless typeD is F32.
    double expected;
};

constexpr int32_t U8 = QVDP_X_BYTE, I16 = QVDP_X_SHORT, U16 = QVDP_X_UINT16, I32 = QVDP_X_LONG,
                  U32 = QVDP_X_ULONG, F32 = QVDP_X_FLOAT, F64 = QVDP_X_DOUBLE;

// Worked rows: 60000 + 10000 = 70000 saturates to 65535 in U16, while 5 - 10 gives 0 in U16 but -5
// in I32, so clamping follows the destination type and not the inputs. Halves round away from
// zero: 3 + 0.5 gives 4 and -3 + -0.5 gives -4. Bitwise operators on float pixels round to an
// integer first: the complement of 2.6 is that of 3, which is -4, and 2.4 OR 1 is 2 | 1 = 3.
const MathCase kMathCases[] = {
    // Addition: saturation at both ends, rounding of a constant, each type.
    {IMAGEMATH_ADDITION, U16, 60000, false, U16, 10000, U16, 65535},
    {IMAGEMATH_ADDITION, I16, -30000, false, I16, -10000, I16, -32768},
    {IMAGEMATH_ADDITION, U8, 200, false, U8, 100, U8, 255},
    {IMAGEMATH_ADDITION, I32, 2147483000, false, I32, 1000, I32, 2147483647},
    {IMAGEMATH_ADDITION, U32, 4000000000.0, false, U32, 1000000000, U32, 4294967295.0},
    {IMAGEMATH_ADDITION, F32, 1.5, false, F32, 2.25, F32, 3.75},
    {IMAGEMATH_ADDITION, F64, 0.1, false, F64, 0.2, F64, 0.1 + 0.2},
    {IMAGEMATH_ADDITION, U16, 3, kConst, 0, 0.5, U16, 4},
    {IMAGEMATH_ADDITION, I16, -3, kConst, 0, -0.5, I16, -4},
    {IMAGEMATH_ADDITION, U16, 3, false, F32, 0.25, F32, 3.25},
    {IMAGEMATH_ADDITION, I16, -1, kConst, 0, 0.0, U16, 0},
    // The array converter's conversions: add 0.0 from one type to another.
    {IMAGEMATH_ADDITION, U16, 65535, kConst, 0, 0.0, I32, 65535},
    {IMAGEMATH_ADDITION, I16, -1, kConst, 0, 0.0, I32, -1},
    {IMAGEMATH_ADDITION, F32, 2.5, kConst, 0, 0.0, U8, 3},
    {IMAGEMATH_ADDITION, F64, -2.5, kConst, 0, 0.0, I16, -3},
    {IMAGEMATH_ADDITION, F64, 1e12, kConst, 0, 0.0, U32, 4294967295.0},
    // Subtraction.
    {IMAGEMATH_SUBTRACTION, U16, 5, false, U16, 10, U16, 0},
    {IMAGEMATH_SUBTRACTION, U16, 5, false, U16, 10, I32, -5},
    {IMAGEMATH_SUBTRACTION, F32, 1.0, kConst, 0, 0.25, F32, 0.75},
    // Multiplication.
    {IMAGEMATH_MULTIPLICATION, U16, 300, false, U16, 300, U16, 65535},
    {IMAGEMATH_MULTIPLICATION, U16, 300, false, U16, 300, I32, 90000},
    {IMAGEMATH_MULTIPLICATION, U8, 16, false, U8, 16, U8, 255},
    {IMAGEMATH_MULTIPLICATION, I16, -200, false, I16, 200, I16, -32768},
    {IMAGEMATH_MULTIPLICATION, U32, 70000, false, U32, 70000, U32, 4294967295.0},
    {IMAGEMATH_MULTIPLICATION, F32, 1.5, kConst, 0, -2.0, F32, -3.0},
    // Division: zero divisors give 0; integer quotients round half away from zero.
    {IMAGEMATH_DIVISION, U16, 7, false, U16, 2, F32, 3.5},
    {IMAGEMATH_DIVISION, U16, 7, false, U16, 2, U16, 4},
    {IMAGEMATH_DIVISION, I16, -7, false, I16, 2, I16, -4},
    {IMAGEMATH_DIVISION, U16, 7, false, U16, 0, U16, 0},
    {IMAGEMATH_DIVISION, F32, 1.0, false, F32, 0.0, F32, 0.0},
    {IMAGEMATH_DIVISION, F64, -1.0, kConst, 0, 0.0, F64, 0.0},
    {IMAGEMATH_DIVISION, I32, 100, kConst, 0, 10.0, I32, 10},
    // Unary operators.
    {IMAGEMATH_ABSOLUTE, I16, -5, false, 0, 0, I16, 5},
    {IMAGEMATH_ABSOLUTE, I16, -32768, false, 0, 0, I16, 32767},
    {IMAGEMATH_ABSOLUTE, I16, -32768, false, 0, 0, I32, 32768},
    {IMAGEMATH_ABSOLUTE, F32, -2.5, false, 0, 0, F32, 2.5},
    {IMAGEMATH_COMPLEMENT, U8, 0x0F, false, 0, 0, U8, 0xF0},
    {IMAGEMATH_COMPLEMENT, U16, 1, false, 0, 0, U16, 65534},
    {IMAGEMATH_COMPLEMENT, U32, 0, false, 0, 0, U32, 4294967295.0},
    {IMAGEMATH_COMPLEMENT, I16, 5, false, 0, 0, I16, -6},
    {IMAGEMATH_COMPLEMENT, F32, 2.6, false, 0, 0, F32, -4},
    {IMAGEMATH_LOG10, U16, 100, false, 0, 0, F32, 2},
    {IMAGEMATH_LOG10, U16, 0, false, 0, 0, F32, 0},
    {IMAGEMATH_LOG10, F32, -5, false, 0, 0, F32, 0},
    {IMAGEMATH_LOG10, U16, 1000, false, 0, 0, U16, 3},
    {IMAGEMATH_NATURALLOG, F64, M_E, false, 0, 0, F64, 1},
    {IMAGEMATH_NATURALLOG, I32, -1, false, 0, 0, F64, 0},
    {IMAGEMATH_NOT, U16, 0, false, 0, 0, U16, 1},
    {IMAGEMATH_NOT, U16, 5, false, 0, 0, U16, 0},
    {IMAGEMATH_NOT, F32, 0.5, false, 0, 0, F32, 0},
    {IMAGEMATH_SQUARED, U16, 300, false, 0, 0, U16, 65535},
    {IMAGEMATH_SQUARED, U16, 300, false, 0, 0, I32, 90000},
    {IMAGEMATH_SQUARED, I16, -3, false, 0, 0, I16, 9},
    {IMAGEMATH_SQUAREROOT, U16, 16, false, 0, 0, F32, 4},
    {IMAGEMATH_SQUAREROOT, F32, -4, false, 0, 0, F32, 0},
    {IMAGEMATH_SQUAREROOT, U16, 2, false, 0, 0, U16, 1},
    // Unary operators ignore a constant and a second input.
    {IMAGEMATH_SQUARED, U16, 4, kConst, 0, 100.0, U16, 16},
    // Extremes.
    {IMAGEMATH_MAX, U16, 3, false, U16, 9, U16, 9},
    {IMAGEMATH_MAX, F32, -1, kConst, 0, 0.0, F32, 0},
    {IMAGEMATH_MIN, I16, -3, false, I16, 9, I16, -3},
    {IMAGEMATH_MIN, U16, 3, false, F32, 2.5, F32, 2.5},
    // Logical operators on integer values.
    {IMAGEMATH_AND, U16, 0xF0F0, false, U16, 0x0FF0, U16, 0x00F0},
    {IMAGEMATH_OR, U16, 0xF000, false, U16, 0x000F, U16, 0xF00F},
    {IMAGEMATH_XOR, U8, 0xFF, false, U8, 0x0F, U8, 0xF0},
    {IMAGEMATH_AND, U16, 0xFF, kConst, 0, 15.0, U16, 15},
    {IMAGEMATH_OR, F32, 2.4, kConst, 0, 1.0, F32, 3},
    {IMAGEMATH_XOR, I32, -1, false, I32, 0, I32, -1},
};

TEST(ImageMath, OperatorsOverPixelTypesGiveTheDefinedResults)
{
    // Each row gets a new process, so no parameter of one row can carry over into the next.
    for (const MathCase& c : kMathCases) {
        // Three identical pixels: kernels with a tail and in one run.
        std::vector<unsigned char> a, b, d(3 * 8, 0xCD);
        // Builds both inputs in 8-byte slots first. The element size is applied afterwards by
        // pack.
        for (int i = 0; i < 3; ++i) {
            auto pa = Pixel(c.typeA, c.a);
            a.insert(a.end(), pa.begin(), pa.begin() + 8);
            // Rows without a second input still get a buffer, filled as doubles. Its address is
            // not handed over when typeB is 0.
            auto pb = Pixel(c.typeB ? c.typeB : QVDP_X_DOUBLE, c.b);
            b.insert(b.end(), pb.begin(), pb.begin() + 8);
        }
        // Pack to the element size of each type.
        auto pack = [](std::vector<unsigned char>& v, size_t size) {
            // Keeps the first size bytes of each 8-byte slot. For a 2-byte type, bytes 0-1, 8-9
            // and 16-17 become six contiguous bytes, which is the row layout the process reads.
            std::vector<unsigned char> out;
            for (size_t i = 0; i < 3; ++i)
                out.insert(out.end(), v.begin() + std::ptrdiff_t(i * 8),
                           v.begin() + std::ptrdiff_t(i * 8 + size));
            v = out;
        };
        // Everything not named here is 4 bytes wide: I32, U32 and F32. A new pixel type of another
        // width needs its own branch, or the packing and the reads of the result go wrong.
        auto sizeOf = [](int32_t t) {
            return t == U8 ? 1u : (t == I16 || t == U16) ? 2u : t == F64 ? 8u : 4u;
        };
        pack(a, sizeOf(c.typeA));
        // Must use the same fallback type as the Pixel call above, so that slot contents and
        // packed size agree.
        pack(b, sizeOf(c.typeB ? c.typeB : F64));

        TestProcess p(IMAGE_MATH);
        ASSERT_EQ(p.Set(IF1_DATATYPE, c.typeA), 1);
        // A unary row has neither a constant nor a typeB and takes no branch here. It thus runs
        // with the constant flag left as the new process has it.
        if (c.constant) {
            ASSERT_EQ(p.SetDouble(IMAGEMATH_CONSTANT, c.b), 1);
            ASSERT_EQ(p.Set(IMAGEMATH_CONSTANT_FLAG, 1), 1);
        } else if (c.typeB) {
            ASSERT_EQ(p.Set(IF2_DATATYPE, c.typeB), 1);
            ASSERT_EQ(p.Set(IMAGEMATH_CONSTANT_FLAG, 0), 1);
        }
        ASSERT_EQ(p.Set(XPIXELS, 3), 1);
        ASSERT_EQ(p.Set(YPIXELS, 1), 1);
        ASSERT_EQ(p.Set(DEST_DATATYPE, c.typeD), 1);
        ASSERT_EQ(p.Set(IMAGEMATH_OPERATION, c.op), 1);
        p.SetAddress(IF1_INPUT_PTR, a.data());
        // Unary operators have to succeed without a second address, so none is set for them.
        if (c.typeB) p.SetAddress(IF2_INPUT_PTR, b.data());
        p.SetAddress(DEST_PTR, d.data());
        // No source cell is passed, so the first input comes from IF1_INPUT_PTR.
        ASSERT_EQ(QVDP_Process(p.handle(), nullptr), 1) << "op " << c.op;
        // All three pixels must match. The destination was filled with 0xCD bytes, so a pixel the
        // process skipped shows up as a wrong value.
        for (unsigned i = 0; i < 3; ++i) {
            const double got = Read(c.typeD, d.data() + i * sizeOf(c.typeD));
            // Float results get gtest's tolerance of 4 units in the last place. All others must be
            // exact, doubles included: 0.1 + 0.2 has to be the very sum the compiler gives, and
            // the natural logarithm of M_E has to be 1.
            if (c.typeD == F32)
                EXPECT_FLOAT_EQ(got, c.expected) << "op " << c.op << " a " << c.a << " b " << c.b;
            else
                EXPECT_EQ(got, c.expected) << "op " << c.op << " types " << c.typeA << "," << c.typeB << "->"
                                           << c.typeD << " a " << c.a << " b " << c.b;
        }
    }
}

// Adds one missing parameter at a time to the same handle. The refused calls must leave the
// process usable, since the last call is expected to succeed with everything set before.
TEST(ImageMath, TwoInputOperatorsNeedTheSecondInputOrTheConstant)
{
    // The array a serves as both inputs later on, so the sum is each element doubled.
    uint16_t a[2] = {1, 2}, d[2] = {};
    TestProcess p(IMAGE_MATH);
    p.Set(IF1_DATATYPE, U16);
    p.Set(XPIXELS, 2);
    p.Set(YPIXELS, 1);
    p.Set(IMAGEMATH_OPERATION, IMAGEMATH_ADDITION);
    p.SetAddress(IF1_INPUT_PTR, a);
    p.SetAddress(DEST_PTR, d);
    EXPECT_EQ(QVDP_Process(p.handle(), nullptr), 0) << "no second input";
    // An address alone is not enough: without IF2_DATATYPE the element size of the second input is
    // not known.
    p.SetAddress(IF2_INPUT_PTR, a);
    EXPECT_EQ(QVDP_Process(p.handle(), nullptr), 0) << "second input without a type";
    p.Set(IF2_DATATYPE, U16);
    // No destination type has been set. The result takes the type of input 1, which is why d can
    // be an array of uint16_t.
    EXPECT_EQ(QVDP_Process(p.handle(), nullptr), 1);
    // 2 + 2, from the second element of a used twice.
    EXPECT_EQ(d[1], 4);
}

// The data-file object sums an array row into a document row: the destination is input 2.
TEST(ImageMath, SummingIntoOneOfTheInputsWorksElementByElement)
{
    const int32_t addend[4] = {1, 2, 3, 4};
    // Acts as second input and destination at once, so the sums replace these values.
    int32_t frame[4] = {10, 20, 30, 40};
    TestProcess p(IMAGE_MATH);
    p.Set(IF1_DATATYPE, I32);
    p.Set(DEST_DATATYPE, I32);
    p.Set(IF2_DATATYPE, I32);
    p.Set(IMAGEMATH_CONSTANT_FLAG, 0);
    p.Set(XPIXELS, 4);
    p.Set(YPIXELS, 1);
    p.Set(IMAGEMATH_OPERATION, IMAGEMATH_ADDITION);
    p.SetAddress(IF1_INPUT_PTR, addend);
    p.SetAddress(IF2_INPUT_PTR, frame);
    // The same address as input 2 and the same 4-byte type, so each sum lands exactly on the
    // element it was read from and disturbs no later one.
    p.SetAddress(DEST_PTR, frame);
    ASSERT_EQ(QVDP_Process(p.handle(), nullptr), 1);
    // 4 + 40. The last element would be wrong if an earlier write had reached an input that was
    // still to be read.
    EXPECT_EQ(frame[3], 44);
    // A wider destination over an input would overwrite pixels before they are read.
    ASSERT_EQ(p.Set(DEST_DATATYPE, F64), 1);
    // With 8-byte results, the first one would cover frame[0] and frame[1]. The call has to refuse
    // before it writes: frame has 16 bytes, and four doubles need 32.
    EXPECT_EQ(QVDP_Process(p.handle(), nullptr), 0);
}

// Division of a whole correction file by its accumulation count, in place, as a long frame.
TEST(ImageMath, InPlaceDivisionByAConstantOverManyChunks)
{
    // 5000 elements match the 100 by 50 geometry set below. Change them together, or the process
    // runs past the vector or leaves a part undone.
    std::vector<float> frame(5000);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = float(i) * 10.0f;
    TestProcess p(IMAGE_MATH);
    p.Set(IMAGEMATH_OPERATION, IMAGEMATH_DIVISION);
    p.Set(IMAGEMATH_CONSTANT_FLAG, 1);
    p.SetDouble(IMAGEMATH_CONSTANT, 10.0);
    p.Set(IF1_DATATYPE, F32);
    p.Set(XPIXELS, 100);
    p.Set(YPIXELS, 50);
    p.Set(DEST_DATATYPE, F32);
    p.SetAddress(IF1_INPUT_PTR, frame.data());
    // Source and destination are the same address with the same type, the overlap that is allowed.
    p.SetAddress(DEST_PTR, frame.data());
    ASSERT_EQ(QVDP_Process(p.handle(), nullptr), 1);
    // Looks at indexes 0, 997, 1994 and so on up to 4985, so samples fall across the whole frame
    // and close to its end.
    for (size_t i = 0; i < frame.size(); i += 997)
        EXPECT_FLOAT_EQ(frame[i], float(i));
}

} // namespace

namespace {

// Integer quotients must round as the exact quotient does, also where it lies just beside a half.
TEST(ImageMath, SixteenBitQuotientsRoundAsTheExactValue)
{
    // a and b are filled in step: a[i] divided by b[i] is one case.
    std::vector<uint16_t> a, b;
    // No divisor is 0, which the exact formula below relies on. The values take in both ends of
    // the 16-bit range and the neighbours of 256.
    for (uint32_t y : {1u, 2u, 3u, 7u, 255u, 256u, 257u, 12345u, 32767u, 65534u, 65535u})
        for (uint32_t x = 0; x <= 65535; x += 13) {
            a.push_back(uint16_t(x));
            b.push_back(uint16_t(y));
            // This is x plus half of y, limited to 65535 so that it fits the pixel. Where x is a
            // multiple of y the quotient lies at a half or just below it: x = 26, y = 2 gives 27 /
            // 2 = 13.5, and x = 91, y = 7 gives 94 / 7 = 13.43.
            a.push_back(uint16_t((2 * x + y) / 2 > 65535 ? 65535 : (2 * x + y) / 2)); // near a half
            b.push_back(uint16_t(y));
        }
    std::vector<uint16_t> d(a.size());
    TestProcess p(IMAGE_MATH);
    p.Set(IF1_DATATYPE, QVDP_X_UINT16);
    p.Set(IF2_DATATYPE, QVDP_X_UINT16);
    p.Set(DEST_DATATYPE, QVDP_X_UINT16);
    p.Set(IMAGEMATH_OPERATION, IMAGEMATH_DIVISION);
    // All pairs go through as a single row, so one call covers the whole list.
    p.Set(XPIXELS, int32_t(a.size()));
    p.Set(YPIXELS, 1);
    p.SetAddress(IF1_INPUT_PTR, a.data());
    p.SetAddress(IF2_INPUT_PTR, b.data());
    p.SetAddress(DEST_PTR, d.data());
    ASSERT_EQ(QVDP_Process(p.handle(), nullptr), 1);
    int wrong = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // Integer form of floor(a / b + 1/2), with no floating-point error. 27 / 2 gives (54 + 2)
        // / 4 = 14, and 94 / 7 gives (188 + 7) / 14 = 13. The numerator is at most 196605, so 32
        // bits are enough.
        const uint32_t exact = (2u * a[i] + b[i]) / (2u * b[i]); // half away from zero
        // Counts mismatches, so a failure gives one number and not a message for each of the many
        // pairs.
        wrong += d[i] != exact;
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
