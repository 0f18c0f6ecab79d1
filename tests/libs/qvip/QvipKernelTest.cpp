// The image-processing library against OpenCV and hand-computed arrays: every type on a
// seeded 64 x 48 frame of every pixel type, the refusals that must leave the destination
// alone, the look-up table's text, and the parameter rules callers rely on.
#include "libs/qvdp/PixelIo.h"
#include "libs/qvip/Qvip.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace {

// Width and height differ, so a mix-up of the two axes changes the results.
constexpr int kW = 64, kH = 48;
constexpr int32_t kTypes[] = {1, 2, 3, 4, 5, 6, 7};

// The library reads the bytes and OpenCV reads the doubles. Both must describe the same pixels, or
// a comparison means nothing.
struct Frame
{
    int32_t type;
    std::vector<unsigned char> bytes;
    cv::Mat values; // the same pixels as doubles
};

// One seed gives the same pixels for each type, so a result that differs between types comes from
// the library's handling of the type. The values are drawn as doubles, copied into the matrix and
// then stored once more in the requested type.
Frame MakeFrame(int32_t type, int w = kW, int h = kH, unsigned seed = 7)
{
    Frame f{type, std::vector<unsigned char>(size_t(w) * h * qvdp::PixelBytes(type)), cv::Mat(h, w, CV_64F)};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 250); // every pixel type holds these exactly
    std::vector<double> v(size_t(w) * h);
    for (double& x : v)
        x = pick(rng);
    // A newly allocated matrix is continuous, so one copy fills all of its rows.
    std::memcpy(f.values.data, v.data(), v.size() * sizeof(double));
    // The tag is there for its type alone: the pointer is stripped to get the pixel type that
    // StoreAs writes.
    qvdp::DispatchPixel(type, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        qvdp::StoreAs<T>(v.data(), f.bytes.data(), 0, v.size());
    });
    return f;
}

using Setup = std::function<void(QVIP_HANDLE)>;

// Runs one frame into pixels of type `dest` (double unless named), read back as doubles; empty
// when the library refused it (the destination then untouched).
std::vector<double> RunFrame(int32_t processType, const Frame& f, const Setup& setup, int w = kW, int h = kH,
                             int32_t dest = QVDP_X_DOUBLE)
{
    QVIP_HANDLE p = QVIP_Create(processType);
    EXPECT_NE(p, 0);
    EXPECT_EQ(QVIP_SetLongParam(p, XLENGTH, w), 1);
    EXPECT_EQ(QVIP_SetLongParam(p, YLENGTH, h), 1);
    EXPECT_EQ(QVIP_SetLongParam(p, SRC_DATATYPE, f.type), 1);
    EXPECT_EQ(QVIP_SetLongParam(p, DEST_DATATYPE, dest), 1);
    // The setup runs after the lengths and types, and before the output size is asked for, because
    // that size can depend on it: a histogram's width follows from its range and group.
    setup(p);
    QVDP_LONG outW = 0, outH = 0;
    QVIP_GetLongParam(p, XPIXELS, &outW);
    QVIP_GetLongParam(p, YPIXELS, &outH);
    // At least one pixel is allocated, so the destination pointer is valid even when the library
    // reports an empty result and the refusal itself is what gets tested.
    const size_t pixels = size_t(std::max<QVDP_LONG>(outW * outH, 1));
    // The fill pattern lets the comparison below notice a refused run that wrote something.
    std::vector<unsigned char> buffer(pixels * qvdp::PixelBytes(dest), 0xA5);
    const auto before = buffer;
    QVIP_SetLongParam(p, DEST_PTR, reinterpret_cast<QVDP_LONG>(buffer.data()));
    // The process call takes the address of a pointer to the pixels, so the pointer needs a
    // variable of its own.
    void* cell = const_cast<unsigned char*>(f.bytes.data());
    const int32_t ok = QVIP_Process(p, &cell);
    // The handle is released before the result is looked at, so both ways out leave nothing
    // behind.
    QVIP_Destroy(p);
    if (!ok) {
        EXPECT_EQ(buffer, before) << "a refusal wrote to the destination";
        return {};
    }
    std::vector<double> out(pixels);
    qvdp::DispatchPixel(dest, [&](auto* tag) {
        qvdp::LoadAs<std::remove_pointer_t<decltype(tag)>>(buffer.data(), 0, out.data(), out.size());
    });
    return out;
}

// `absolute` allows for sums whose terms cancel: OpenCV's double filter takes large kernels
// through the DFT, whose error is some ulps of the terms, not of the result.
void ExpectEqualTo(const std::vector<double>& got, const cv::Mat& want, double tolerance, const char* what,
                   double absolute = 0.0)
{
    // Converting into a new matrix gives continuous doubles whatever the type of the reference, so
    // the loop can walk it as one array.
    cv::Mat w;
    want.convertTo(w, CV_64F);
    ASSERT_EQ(got.size(), w.total()) << what;
    const double* expected = w.ptr<double>();
    // The margin grows with the expected value: at 99 a tolerance of 1e-12 allows 1e-10. With both
    // tolerances 0 the values have to be equal.
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], expected[i], absolute + tolerance * (1.0 + std::abs(expected[i])))
            << what << " at " << i;
}

Setup WithKernel(const std::vector<double>& k, int kx, int ky)
{
    // The kernel is captured by reference and its address goes to the library, so the vector must
    // outlive each run made with this setup. The two sizes are set before the address, which
    // carries no length of its own.
    return [&k, kx, ky](QVIP_HANDLE p) {
        EXPECT_EQ(QVIP_SetLongParam(p, KERNELX, kx), 1);
        EXPECT_EQ(QVIP_SetLongParam(p, KERNELY, ky), 1);
        EXPECT_EQ(QVIP_SetLongParam(p, KERNEL, reinterpret_cast<QVDP_LONG>(k.data())), 1);
    };
}

std::vector<double> RandomKernel(int n, unsigned seed)
{
    // The fixed seed gives the same taps on each run of the test. Taps of both signs make the sums
    // cancel, which is the harder case for rounding.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pick(-1.0, 1.0);
    std::vector<double> k(static_cast<size_t>(n));
    for (double& x : k)
        x = pick(rng);
    return k;
}

// The kernel whose element (i, j) is column[i] * row[j].
std::vector<double> Outer(const std::vector<double>& column, const std::vector<double>& row)
{
    // Elements are appended row by row, so the column's length is the kernel's height and the
    // row's length its width. The column 1, 2, 1 and the row 1, 2, 1 give 1 2 1, 2 4 2, 1 2 1.
    std::vector<double> k;
    for (double c : column)
        for (double r : row)
            k.push_back(c * r);
    return k;
}

struct FilterCase
{
    const char* name;
    std::vector<double> kernel;
    int kx, ky;

    // OpenCV's correlation of the values with replicated edges.
    cv::Mat Reference(const cv::Mat& values) const
    {
        cv::Mat want;
        // This matrix is a view of the kernel without a copy. The constructor wants a pointer to
        // non-const data, though filter2D merely reads it; ky comes first because OpenCV takes
        // rows before columns.
        const cv::Mat k(ky, kx, CV_64F, const_cast<double*>(kernel.data()));
        // The anchor is the middle tap, (2, 1) for a kernel 5 wide and 3 high. filter2D correlates
        // and does not flip the kernel, so with the asymmetric kernels a library that convolved
        // would fail.
        cv::filter2D(values, want, CV_64F, k, cv::Point(kx / 2, ky / 2), 0, cv::BORDER_REPLICATE);
        return want;
    }
    // The largest sum of |tap x pixel| (pixels are at most 250).
    double Terms() const
    {
        // The result scales the allowed error: the laplacian's taps add up to 8 in absolute value,
        // so this gives 2000 and the tests allow 2e-11 for it in double.
        double terms = 0.0;
        for (double t : kernel)
            terms += std::abs(t) * 250.0;
        return terms;
    }
};

const std::vector<FilterCase>& FilterCases()
{
    // The list is built once and lives to the end of the program, which keeps the kernel
    // references held by the setups valid. Kernels that are a column times a row can be applied as
    // two one-dimensional passes, so they stand beside random ones that cannot.
    static const std::vector<FilterCase> cases = {
        {"laplacian", {0, 1, 0, 1, -4, 1, 0, 1, 0}, 3, 3},
        {"asymmetric 5x5", RandomKernel(25, 3), 5, 5},
        {"11x11", RandomKernel(121, 4), 11, 11},
        {"5x3 wide", RandomKernel(15, 5), 5, 3},
        {"box 3x3 (a column times a row)", std::vector<double>(9, 1.0 / 9), 3, 3},
        {"integer column times row", {-1, 0, 1, -2, 0, 2, -1, 0, 1}, 3, 3},
        {"7x3 column times row", Outer({0.5, -1.25, 2.0}, RandomKernel(7, 6)), 7, 3},
        {"5x5 column times row", Outer({0.25, 1, -2, 1, 0.5}, {1, 0.5, -0.25, 2, 1}), 5, 5},
        {"5x5 column times random row", Outer({0.25, 1, -2, 1, 0.5}, RandomKernel(5, 8)), 5, 5},
        {"integer 3x3 column times row", Outer({1, 2, 1}, {1, 2, 1}), 3, 3},
    };
    return cases;
}

TEST(QvipFiltering, CorrelatesLikeFilter2DWithReplicatedEdgesForEveryPixelType)
{
    for (int32_t type : kTypes) {
        const Frame f = MakeFrame(type);
        for (const FilterCase& c : FilterCases()) {
            ExpectEqualTo(RunFrame(FILTERING, f, WithKernel(c.kernel, c.kx, c.ky)), c.Reference(f.values),
                          1e-12, c.name, 1e-14 * c.Terms());
            // Frames no wider or higher than the kernel are all edge.
            const cv::Mat corner = f.values(cv::Rect(0, 0, 3, 5)).clone();
            // This frame supplies buffers of the right size; its pixels are then replaced by the
            // corner of the large frame, in both forms.
            Frame small = MakeFrame(type, 3, 5);
            corner.copyTo(small.values);
            // The corner was cloned, which makes its rows contiguous, so all 15 doubles can be
            // read in one go. Read from the large frame directly, they would run on along its
            // first row.
            qvdp::DispatchPixel(type, [&](auto* tag) {
                qvdp::StoreAs<std::remove_pointer_t<decltype(tag)>>(corner.ptr<double>(), small.bytes.data(),
                                                                    0, 15);
            });
            ExpectEqualTo(RunFrame(FILTERING, small, WithKernel(c.kernel, c.kx, c.ky), 3, 5),
                          c.Reference(small.values), 1e-12, c.name, 1e-14 * c.Terms());
        }
    }
}

// A float frame into float sums in float: within float's rounding of the sum of |tap x pixel|
// of OpenCV's double filter2D. Taps float cannot hold as normal numbers keep the double sum.
TEST(QvipFiltering, FloatFramesIntoFloatSumInFloatWithinItsRoundingOfFilter2D)
{
    const Frame f = MakeFrame(QVDP_X_FLOAT);
    // The nine taps of the laplacian show the size of the bound: (9 + 2) * 2^-24 * 2000 is about
    // 0.0013.
    for (const FilterCase& c : FilterCases()) {
        // Each tap, each partial sum and the stored result rounded once to float.
        const double bound = double(c.kernel.size() + 2) * std::ldexp(1.0, -24) * c.Terms();
        ExpectEqualTo(RunFrame(FILTERING, f, WithKernel(c.kernel, c.kx, c.ky), kW, kH, QVDP_X_FLOAT),
                      c.Reference(f.values), 0, c.name, bound);
    }
    // 1e39 * 0 would be 0 * inf in float: the double sum gives 0 there, inf elsewhere.
    for (const std::vector<double>& kernel : {std::vector<double>{0, 0, 0, 0, 1e39, 0, 0, 0, 0},
                                              std::vector<double>{1e-40, 1, 1, 1, 1, 1, 1, 1, 1}}) {
        // The double run is the reference: narrowed once to float, it must match the float run
        // exactly.
        const auto asDouble = RunFrame(FILTERING, f, WithKernel(kernel, 3, 3));
        const auto got = RunFrame(FILTERING, f, WithKernel(kernel, 3, 3), kW, kH, QVDP_X_FLOAT);
        ASSERT_EQ(got.size(), asDouble.size());
        // Equality is needed here and not a tolerance: infinite results compare equal, but their
        // difference is not a number.
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], double(static_cast<float>(asDouble[i]))) << kernel[0] << " at " << i;
    }
}

TEST(QvipMorphology, DilateAndErodeTakeTheMaxAndMinOverTheMaskLikeOpenCV)
{
    // The masks are the full square, a row, a column and the two diagonals. Each is unchanged by a
    // half turn, so it makes no difference whether a side mirrors the mask.
    const std::vector<std::vector<double>> masks = {{1, 1, 1, 1, 1, 1, 1, 1, 1},
                                                    {0, 0, 0, 1, 1, 1, 0, 0, 0},
                                                    {0, 1, 0, 0, 1, 0, 0, 1, 0},
                                                    {1, 0, 0, 0, 1, 0, 0, 0, 1},
                                                    {0, 0, 1, 0, 1, 0, 1, 0, 0}};
    for (int32_t type : kTypes) {
        const Frame f = MakeFrame(type);
        for (const auto& mask : masks) {
            // OpenCV looks at whether an element is zero, so the mask is reduced to 0 and 1. With
            // its default border, pixels outside the frame take no part in the maximum or minimum.
            cv::Mat element(3, 3, CV_8U);
            for (int i = 0; i < 9; ++i)
                element.data[i] = mask[size_t(i)] != 0;
            cv::Mat dilated, eroded;
            cv::dilate(f.values, dilated, element);
            cv::erode(f.values, eroded, element);
            // Maximum and minimum pick a pixel that exists and compute nothing, so the tolerance
            // is 0.
            ExpectEqualTo(RunFrame(MORPHOLOGICAL_DILATE, f, WithKernel(mask, 3, 3)), dilated, 0, "dilate");
            ExpectEqualTo(RunFrame(MORPHOLOGICAL_ERODE, f, WithKernel(mask, 3, 3)), eroded, 0, "erode");
        }
    }
}

TEST(QvipMorphology, OperationAndIterationsRunErodeDilateOpenAndCloseLikeMorphologyEx)
{
    const std::vector<double> vert = {0, 1, 0, 0, 1, 0, 0, 1, 0};
    cv::Mat element(3, 3, CV_8U);
    for (int i = 0; i < 9; ++i)
        element.data[i] = vert[size_t(i)] != 0;
    // The position in this list is the MORPH_OPERATION value sent to the library: 0 erodes, 1
    // dilates, 2 opens and 3 closes. Reordering the list would compare different operations.
    const int ops[] = {cv::MORPH_ERODE, cv::MORPH_DILATE, cv::MORPH_OPEN, cv::MORPH_CLOSE};
    for (int32_t type : {QVDP_X_UINT16, QVDP_X_FLOAT, QVDP_X_DOUBLE}) {
        const Frame f = MakeFrame(type);
        for (int32_t op = 0; op < 4; ++op) {
            cv::Mat want;
            // Two iterations of an opening mean two erosions followed by two dilations, not the
            // whole opening done twice; the closing is the same the other way round.
            cv::morphologyEx(f.values, want, ops[op], element, cv::Point(1, 1), 2);
            // The class does not matter once the operation is set.
            for (int32_t processType : {MORPHOLOGICAL_DILATE, MORPHOLOGICAL_ERODE}) {
                const auto got = RunFrame(processType, f, [&](QVIP_HANDLE p) {
                    // WithKernel returns a setup, which is called at once so that the operation
                    // and the iterations can be added to the same process.
                    WithKernel(vert, 3, 3)(p);
                    EXPECT_EQ(QVIP_SetLongParam(p, MORPH_OPERATION, op), 1);
                    EXPECT_EQ(QVIP_SetLongParam(p, MORPH_ITERATIONS, 2), 1);
                });
                ExpectEqualTo(got, want, 0, "operation");
            }
        }
    }
    QVIP_HANDLE p = QVIP_Create(MORPHOLOGICAL_DILATE);
    QVDP_LONG v = -1;
    EXPECT_EQ(QVIP_GetLongParam(p, MORPH_OPERATION, &v), 1);
    EXPECT_EQ(v, 1); // the type's own until set
    // The operations end at 3 and at least one iteration is needed, so both values are refused
    // when they are set and not later at the run.
    EXPECT_EQ(QVIP_SetLongParam(p, MORPH_OPERATION, 4), 0);
    EXPECT_EQ(QVIP_SetLongParam(p, MORPH_ITERATIONS, 0), 0);
    QVIP_Destroy(p);
}

TEST(QvipSobel, IsTheMagnitudeOfTheTwoSobelDerivativesAndKeepsAGivenKernelUnused)
{
    // Taps of 5 would give a plain weighted sum if they were used. The library must accept the
    // kernel and still return the root of gx * gx + gy * gy.
    const std::vector<double> unused(9, 5.0);
    for (int32_t type : kTypes) {
        const Frame f = MakeFrame(type);
        cv::Mat gx, gy, want;
        cv::Sobel(f.values, gx, CV_64F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
        cv::Sobel(f.values, gy, CV_64F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
        cv::magnitude(gx, gy, want);
        ExpectEqualTo(RunFrame(SOBEL, f, [](QVIP_HANDLE) {}), want, 1e-12, "no kernel");
        ExpectEqualTo(RunFrame(SOBEL, f, WithKernel(unused, 3, 3)), want, 1e-12, "kernel kept");
    }
}

TEST(QvipClipAndThreshold, CapFloorAndZeroLikeOpenCV)
{
    for (int32_t type : kTypes) {
        const Frame f = MakeFrame(type);
        cv::Mat capped = cv::min(f.values, 180.0), floored = cv::max(f.values, 40.0), zeroed;
        // Values above 100 stay and the others become 0, including 100 itself, so the library must
        // treat the limit in the same way.
        cv::threshold(f.values, zeroed, 100.0, 0, cv::THRESH_TOZERO);
        cv::Mat both = cv::max(cv::min(f.values, 180.0), 40.0);
        // All three limits are set in each run and the flags alone choose which take effect. With
        // both clips 20 becomes 40, 200 becomes 180 and 100 stays.
        auto clip = [](int32_t flags) {
            return [flags](QVIP_HANDLE p) {
                EXPECT_EQ(QVIP_SetDoubleParam(p, LOWCLIPVAL, 40.0), 1);
                EXPECT_EQ(QVIP_SetDoubleParam(p, HIGHCLIPVAL, 180.0), 1);
                EXPECT_EQ(QVIP_SetDoubleParam(p, THRESHVAL, 100.0), 1);
                EXPECT_EQ(QVIP_SetLongParam(p, CLIPFLAGS, flags), 1);
            };
        };
        ExpectEqualTo(RunFrame(CLIPNTHRESH, f, clip(CLIP_HIGH)), capped, 0, "high");
        ExpectEqualTo(RunFrame(CLIPNTHRESH, f, clip(CLIP_LOW)), floored, 0, "low");
        ExpectEqualTo(RunFrame(CLIPNTHRESH, f, clip(CLIP_BOTH)), both, 0, "both");
        ExpectEqualTo(RunFrame(CLIPNTHRESH, f, clip(THRESHOLD)), zeroed, 0, "threshold");
    }
}

TEST(QvipHistogram, CountsGroupsLikeCalcHistAndRunsTheCumulativeSum)
{
    for (int32_t type : kTypes) {
        const Frame f = MakeFrame(type);
        cv::Mat asFloat, hist;
        // calcHist does not take doubles. The pixels are whole numbers up to 250, so float holds
        // them exactly.
        f.values.convertTo(asFloat, CV_32F);
        const int bins = 64;
        // OpenCV leaves the upper end out while the library's HIGHVAL of 255 belongs to the range,
        // hence 256 here. Both then have 256 / 4 = 64 groups, and a pixel of 250 falls into group
        // 62.
        const float range[] = {0.0f, 256.0f};
        const float* ranges[] = {range};
        const int channel = 0;
        cv::calcHist(&asFloat, 1, &channel, cv::Mat(), hist, 1, &bins, ranges);
        auto histogram = [](int32_t operation) {
            return [operation](QVIP_HANDLE p) {
                EXPECT_EQ(QVIP_SetLongParam(p, HISTOGRAM_LOWVAL, 0), 1);
                EXPECT_EQ(QVIP_SetLongParam(p, HISTOGRAM_HIGHVAL, 255), 1);
                EXPECT_EQ(QVIP_SetLongParam(p, HISTOGRAM_GROUP, 4), 1);
                EXPECT_EQ(QVIP_SetLongParam(p, HISTOGRAM_OPERATIONS, operation), 1);
            };
        };
        ExpectEqualTo(RunFrame(HISTOGRAM, f, histogram(HISTOGRAM_NORMAL)), hist.reshape(1, 1), 0, "normal");
        // The sum runs over a copy, as the plain counts must stay intact. Its last group ends at
        // 64 * 48 = 3072, the number of pixels, which float still holds exactly.
        cv::Mat running = hist.clone();
        for (int i = 1; i < bins; ++i)
            running.at<float>(i) += running.at<float>(i - 1);
        ExpectEqualTo(RunFrame(HISTOGRAM, f, histogram(HISTOGRAM_CUMULATIVE)), running.reshape(1, 1), 0,
                      "cumulative");
    }
}

TEST(QvipCrossSections, SumOrAveragePerColumnRowOrFrameLikeReduce)
{
    for (int32_t type : kTypes) {
        const Frame f = MakeFrame(type);
        for (int32_t math : {CS_AVERAGE, SUMMATION}) {
            const int op = math == CS_AVERAGE ? cv::REDUCE_AVG : cv::REDUCE_SUM;
            cv::Mat columns, rows, all;
            // Dimension 0 folds the rows together and leaves one value for each of the 64 columns;
            // dimension 1 leaves one for each of the 48 rows.
            cv::reduce(f.values, columns, 0, op, CV_64F);
            cv::reduce(f.values, rows, 1, op, CV_64F);
            // The whole-frame value is taken from the columns. That holds for the average too,
            // because all columns have the same height and so the same weight.
            cv::reduce(columns, all, 1, op, CV_64F);
            auto cross = [math](int32_t which) {
                return [math, which](QVIP_HANDLE p) {
                    EXPECT_EQ(QVIP_SetLongParam(p, CROSS_MATHTYPE, math), 1);
                    EXPECT_EQ(QVIP_SetLongParam(p, CROSS_SECTION_TYPE, which), 1);
                };
            };
            ExpectEqualTo(RunFrame(CROSSSECTIONS, f, cross(XCROSS)), columns, 1e-12, "x");
            ExpectEqualTo(RunFrame(CROSSSECTIONS, f, cross(YCROSS)), rows.reshape(1, 1), 1e-12, "y");
            ExpectEqualTo(RunFrame(CROSSSECTIONS, f, cross(ZCROSS)), all, 1e-12, "z");
        }
    }
}

// A 6 x 4 frame whose pixel (x, y) is x + 10 y.
Frame SmallFrame(int32_t type)
{
    // The largest value is 35, which fits each pixel type. A value names its position: 23 is
    // column 3 of row 2, which makes the sums in the next test easy to check by hand.
    Frame f{type, std::vector<unsigned char>(24 * qvdp::PixelBytes(type)), cv::Mat(4, 6, CV_64F)};
    std::vector<double> v(24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            v[size_t(y * 6 + x)] = x + 10 * y;
    std::memcpy(f.values.data, v.data(), sizeof(double) * 24);
    qvdp::DispatchPixel(type, [&](auto* tag) {
        qvdp::StoreAs<std::remove_pointer_t<decltype(tag)>>(v.data(), f.bytes.data(), 0, 24);
    });
    return f;
}

TEST(QvipBinSkip, BlocksStartAtBinPlusSkipAndSumOrAverage)
{
    const Frame f = SmallFrame(QVDP_X_UINT16);
    // The setup is run after this call has returned, so the arguments are captured by value. The
    // distance from one block to the next is the bin plus the skip: 2 + 1 columns give two blocks
    // across a width of 6.
    auto binSkip = [](int bx, int by, int sx, int sy, int average) {
        return [=](QVIP_HANDLE p) {
            EXPECT_EQ(QVIP_SetLongParam(p, BINSKIP_BINX, bx), 1);
            EXPECT_EQ(QVIP_SetLongParam(p, BINSKIP_BINY, by), 1);
            EXPECT_EQ(QVIP_SetLongParam(p, BINSKIP_SKIPX, sx), 1);
            EXPECT_EQ(QVIP_SetLongParam(p, BINSKIP_SKIPY, sy), 1);
            EXPECT_EQ(QVIP_SetLongParam(p, BINSKIP_AVGFLAG, average), 1);
        };
    };
    // Blocks of 2 x 1 every 3 columns and 2 rows: (0,0) 0+1, (3,0) 3+4, (0,2) 20+21, (3,2) 23+24.
    EXPECT_EQ(RunFrame(BINSKIP, f, binSkip(2, 1, 1, 1, 0), 6, 4), (std::vector<double>{1, 7, 41, 47}));
    // The same blocks divided by their two pixels: 1 becomes 0.5 and 7 becomes 3.5.
    EXPECT_EQ(RunFrame(BINSKIP, f, binSkip(2, 1, 1, 1, 1), 6, 4),
              (std::vector<double>{0.5, 3.5, 20.5, 23.5}));
    // 2 x 2 blocks without skips: 0+1+10+11, 2+3+12+13, ...
    EXPECT_EQ(RunFrame(BINSKIP, f, binSkip(2, 2, 0, 0, 0), 6, 4),
              (std::vector<double>{22, 30, 38, 102, 110, 118}));
    // 2 x 2 blocks every 3 columns, averaged.
    EXPECT_EQ(RunFrame(BINSKIP, f, binSkip(2, 2, 1, 0, 1), 6, 4),
              (std::vector<double>{5.5, 8.5, 25.5, 28.5}));
    // A frame smaller than one block gives nothing.
    EXPECT_TRUE(RunFrame(BINSKIP, f, binSkip(7, 1, 0, 0, 0), 6, 4).empty());
    QVIP_HANDLE p = QVIP_Create(BINSKIP);
    // A bin must be at least 1, whereas a skip of 0 is valid, as the runs above show, and a
    // negative one is not.
    EXPECT_EQ(QVIP_SetLongParam(p, BINSKIP_BINX, 0), 0);
    EXPECT_EQ(QVIP_SetLongParam(p, BINSKIP_SKIPX, -1), 0);
    QVIP_Destroy(p);
}

std::string WriteText(const char* name, const char* text)
{
    const auto path = std::filesystem::temp_directory_path() / name;
    // Binary mode keeps the line ends as they are written, so the table test's mixed line ends
    // reach the library on each platform. The stream is a temporary that closes at the end of the
    // statement, so the file is complete before it is read.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

std::vector<uint16_t> BuildTable(const std::string& path, int32_t* ok)
{
    // The fill of 7 is the mark by which the caller can tell that a refused file left the table
    // alone.
    std::vector<uint16_t> table(65536, 7);
    QVIP_HANDLE p = QVIP_Create(LOOKUPTABLE);
    EXPECT_EQ(QVIP_SetLongParam(p, LUT_PROCESS_MODE, LUT_PROCESS_INPUT), 1);
    std::string copy = path;
    EXPECT_EQ(QVIP_SetLongParam(p, LUT_INPUT_FILENAME, reinterpret_cast<QVDP_LONG>(copy.c_str())), 1);
    copy.assign(copy.size(), 'x'); // the library keeps its own copy of the name
    // In this mode no destination is set: the cell points to the buffer that receives the table.
    void* cell = table.data();
    *ok = QVIP_Process(p, &cell);
    QVIP_Destroy(p);
    return table;
}

TEST(QvipLookUpTable, BuildsTheTableLinearlyBetweenPairsAndHeldBeyondTheEnds)
{
    int32_t ok = 0;
    const auto table = BuildTable(
        WriteText("qvip_lut_good.txt", "; comment\n10 100\n  20 200 ; ten steps\n\n30 150\r\n"), &ok);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(table[0], 100);
    EXPECT_EQ(table[10], 100);
    // Halfway between the pairs 10 100 and 20 200 lies 150; 25 lies halfway between 200 and 150,
    // so the table may also fall. Below 10 the first value holds, and above 30 the last.
    EXPECT_EQ(table[15], 150);
    EXPECT_EQ(table[20], 200);
    EXPECT_EQ(table[25], 175);
    EXPECT_EQ(table[30], 150);
    EXPECT_EQ(table[65535], 150);

    // In order: inputs that decrease, a word in place of a number, an output above 65535, a third
    // number on a line, and a file without pairs.
    const char* bad[] = {"10 100\n5 50\n", "10 100\nten 20\n", "10 70000\n", "10 100 3\n", "; nothing\n"};
    for (const char* text : bad) {
        const auto untouched = BuildTable(WriteText("qvip_lut_bad.txt", text), &ok);
        EXPECT_EQ(ok, 0) << text;
        // Entry 10 is the one to look at: most of these files begin with a valid pair for it, and
        // a table filled line by line would already have changed it before the bad line.
        EXPECT_EQ(untouched[10], 7) << text;
    }
}

TEST(QvipLookUpTable, MapsEachPixelRoundedAndClampedThroughTheTable)
{
    std::vector<uint16_t> table(65536);
    // The table runs backwards, so a result gives away the index that was used: 65535 minus the
    // result.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = uint16_t(65535 - i);
    // Halves round up, so 2.5 reads entry 3, where rounding to even would read 2. 0.49999997 must
    // read entry 0, although adding 0.5 to it in float rounds to 1. Values below 0 and NaN read
    // entry 0, while 70000 and infinity read the last one.
    const float pixels[] = {0.0f, 1.4f,     1.6f,  -3.0f,  70000.0f,   40.0f,         0.49999997f, 0.5f,
                            2.5f, 65534.5f, -0.0f, 1e-30f, 65534.496f, std::nanf(""), INFINITY};
    const std::vector<double> want = {65535, 65534, 65533, 65535, 0, 65495, 65535, 65534,
                                      65532, 0,     65535, 65535, 1, 65535, 0};
    // The matrix stays empty because RunFrame reads the type and the bytes alone.
    Frame f{QVDP_X_FLOAT, std::vector<unsigned char>(sizeof pixels), cv::Mat()};
    std::memcpy(f.bytes.data(), pixels, sizeof pixels);
    const auto setup = [&](QVIP_HANDLE p) {
        EXPECT_EQ(QVIP_SetLongParam(p, LUT_BINARY_PTR, reinterpret_cast<QVDP_LONG>(table.data())), 1);
    };
    // Into double through the double path, into float straight from the float pixels.
    for (int32_t dest : {QVDP_X_DOUBLE, QVDP_X_FLOAT})
        EXPECT_EQ(RunFrame(LOOKUPTABLE, f, setup, int(std::size(pixels)), 1, dest), want) << dest;
}

TEST(QvipRefusals, LeaveTheDestinationUntouched)
{
    const Frame f = MakeFrame(QVDP_X_UINT16);
    const std::vector<double> k(9, 1.0);
    // Null source and no SRC_PTR.
    {
        // The process is set up by hand, since RunFrame hands over a valid source each time.
        QVIP_HANDLE p = QVIP_Create(FILTERING);
        QVIP_SetLongParam(p, XLENGTH, kW);
        QVIP_SetLongParam(p, YLENGTH, kH);
        QVIP_SetLongParam(p, SRC_DATATYPE, QVDP_X_UINT16);
        WithKernel(k, 3, 3)(p);
        std::vector<uint16_t> out(size_t(kW) * kH, 9);
        QVIP_SetLongParam(p, DEST_PTR, reinterpret_cast<QVDP_LONG>(out.data()));
        void* none = nullptr;
        // The two calls differ: the first passes a cell that holds null, the second has no cell at
        // all.
        EXPECT_EQ(QVIP_Process(p, &none), 0);
        EXPECT_EQ(QVIP_Process(p, nullptr), 0);
        // Overlap other than equality: the destination one pixel further on.
        std::vector<uint16_t> both(size_t(kW) * kH + 1, 3);
        std::memcpy(both.data(), f.bytes.data(), f.bytes.size());
        const auto before = both;
        // Output pixel i would land on source pixel i + 1, which the kernel still needs, so this
        // overlap is refused while an identical address is allowed.
        QVIP_SetLongParam(p, DEST_PTR, reinterpret_cast<QVDP_LONG>(both.data() + 1));
        void* cell = both.data();
        EXPECT_EQ(QVIP_Process(p, &cell), 0);
        EXPECT_EQ(both, before);
        // The same buffer as source and destination works; a source cell of 0 reads SRC_PTR.
        QVIP_SetLongParam(p, DEST_PTR, reinterpret_cast<QVDP_LONG>(both.data()));
        QVIP_SetLongParam(p, SRC_PTR, reinterpret_cast<QVDP_LONG>(both.data()));
        EXPECT_EQ(QVIP_Process(p, &none), 1);
        // Nine taps of 1 add up whole neighbourhoods, so a run that worked cannot leave the frame
        // as it was.
        EXPECT_NE(both, before);
        // The first output buffer still holds its 9s, so neither the refused runs nor the later
        // ones wrote to it.
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint16_t v) { return v == 9; }));
        QVIP_Destroy(p);
    }
    // No kernel for the three kernel types.
    for (int32_t type : {MORPHOLOGICAL_DILATE, MORPHOLOGICAL_ERODE, FILTERING})
        EXPECT_TRUE(RunFrame(type, f, [](QVIP_HANDLE) {}).empty()) << type;
    // HIGH below LOW, and more than 65535 groups.
    EXPECT_TRUE(RunFrame(HISTOGRAM, f, [](QVIP_HANDLE p) {
                    QVIP_SetLongParam(p, HISTOGRAM_LOWVAL, 10);
                    QVIP_SetLongParam(p, HISTOGRAM_HIGHVAL, 9);
                }).empty());
    EXPECT_TRUE(RunFrame(HISTOGRAM, f, [](QVIP_HANDLE p) {
                    // A group of 0 counts as 1, so 0 to 65535 would make 65536 groups, one too
                    // many. The next run ends at 65534 and gets exactly 65535.
                    QVIP_SetLongParam(p, HISTOGRAM_HIGHVAL, 65535);
                    QVIP_SetLongParam(p, HISTOGRAM_GROUP, 0);
                }).empty());
    EXPECT_EQ(RunFrame(HISTOGRAM, f,
                       [](QVIP_HANDLE p) {
                           QVIP_SetLongParam(p, HISTOGRAM_HIGHVAL, 65534);
                           QVIP_SetLongParam(p, HISTOGRAM_GROUP, 0); // counts as 1
                       })
                  .size(),
              65535u);
}

TEST(QvipParameters, TypesChainAndIdsBelongToTheirTypes)
{
    QVIP_HANDLE p = QVIP_Create(FILTERING);
    ASSERT_NE(p, 0);
    QVDP_LONG v = 0;
    // Setting the source type alone also gives the destination its type, until the destination is
    // set itself. The refused value 8 below must not end that link or change either type.
    EXPECT_EQ(QVIP_SetLongParam(p, SRC_DATATYPE, QVDP_X_UINT16), 1);
    ASSERT_EQ(QVIP_GetLongParam(p, DEST_DATATYPE, &v), 1);
    EXPECT_EQ(v, QVDP_X_UINT16);
    EXPECT_EQ(QVIP_SetLongParam(p, DEST_DATATYPE, 8), 0);
    EXPECT_EQ(QVIP_SetLongParam(p, DEST_DATATYPE, QVDP_X_FLOAT), 1);
    EXPECT_EQ(QVIP_GetLongParam(p, DEST_DATATYPE, &v), 1);
    EXPECT_EQ(v, QVDP_X_FLOAT);
    EXPECT_EQ(QVIP_SetLongParam(p, XPIXELS, 5), 0);   // a result
    EXPECT_EQ(QVIP_SetLongParam(p, CLIPFLAGS, 1), 0); // another type's id
    EXPECT_EQ(QVIP_SetLongParam(p, ORIENT_MODE, 4), 0);
    // KERNELX is a long parameter, so the setter for doubles refuses it even though 3.0 is a whole
    // number.
    EXPECT_EQ(QVIP_SetDoubleParam(p, KERNELX, 3.0), 0);
    EXPECT_EQ(QVIP_SetLongParam(p, KERNELX, 0), 0);
    QVIP_Destroy(p);
    EXPECT_EQ(QVIP_SetLongParam(p, XLENGTH, 4), 0); // stale
    EXPECT_EQ(QVIP_Create(0), 0);
    // The first number past the library's types.
#define QVIP_TYPE_VALUE(name, value) value,
    // The macro turns each entry of the type list into its value and a comma, so a type added to
    // the list moves the first invalid number along by itself.
    constexpr int types[] = {QVIP_PROCESSTYPE_LIST(QVIP_TYPE_VALUE)};
#undef QVIP_TYPE_VALUE
    EXPECT_EQ(QVIP_Create(*std::max_element(std::begin(types), std::end(types)) + 1), 0);

    QVIP_HANDLE h = QVIP_Create(HISTOGRAM);
    // The link works in the other direction as well: with the destination type alone set, the
    // source reads the same.
    EXPECT_EQ(QVIP_SetLongParam(h, DEST_DATATYPE, QVDP_X_LONG), 1);
    EXPECT_EQ(QVIP_GetLongParam(h, SRC_DATATYPE, &v), 1);
    EXPECT_EQ(v, QVDP_X_LONG);
    QVIP_SetLongParam(h, HISTOGRAM_HIGHVAL, 255);
    QVIP_SetLongParam(h, HISTOGRAM_GROUP, 4);
    // The result size can be asked for before a run. With LOWVAL left alone, 0 to 255 in groups of
    // 4 makes 64 groups.
    EXPECT_EQ(QVIP_GetLongParam(h, XPIXELS, &v), 1);
    EXPECT_EQ(v, 64);
    QVIP_Destroy(h);
}

TEST(QvipThreads, ProcessesOnTwoThreadsGiveTheirOwnResults)
{
    // The frame and the kernel are shared but merely read. Each RunFrame creates and destroys its
    // own process, so state shared between processes inside the library would be what makes the
    // results differ.
    const Frame f = MakeFrame(QVDP_X_FLOAT);
    const std::vector<double> k = RandomKernel(25, 9);
    const auto want = RunFrame(FILTERING, f, WithKernel(k, 5, 5));
    std::vector<double> a, b;
    std::thread t1([&] {
        for (int i = 0; i < 20; ++i)
            a = RunFrame(FILTERING, f, WithKernel(k, 5, 5));
    });
    std::thread t2([&] {
        for (int i = 0; i < 20; ++i)
            b = RunFrame(FILTERING, f, WithKernel(k, 5, 5));
    });
    t1.join();
    t2.join();
    // Each vector is written by one thread and read after both joins. The same computation must
    // give the same bits, so there is no tolerance.
    EXPECT_EQ(a, want);
    EXPECT_EQ(b, want);
}

} // namespace

namespace {

// Float destinations of the exact types take a float path: the same bits as the double one.
TEST(QvipFloatPath, GivesTheSameBitsAsTheDoublePath)
{
    std::vector<uint16_t> table(65536);
    // The factor 13 is odd, so no two of the 65536 entries are equal, and a pixel sent to the
    // wrong entry shows up in the result.
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = uint16_t((i * 13 + 5) & 0xFFFF);
    const std::vector<double> cross = {0, 1, 0, 1, 1, 1, 0, 1, 0};
    struct Case
    {
        const char* name;
        int32_t type;
        ::Setup setup;
    };
    const Case cases[] = {
        {"dilate", MORPHOLOGICAL_DILATE, WithKernel(cross, 3, 3)},
        {"erode", MORPHOLOGICAL_ERODE, WithKernel(cross, 3, 3)},
        {"clip and threshold", CLIPNTHRESH,
         [](QVIP_HANDLE p) {
             // Both clip limits have fractions that float represents exactly, so a difference
             // between the two paths cannot come from rounding the limits.
             QVIP_SetDoubleParam(p, LOWCLIPVAL, 40.5);
             QVIP_SetDoubleParam(p, HIGHCLIPVAL, 180.25);
             QVIP_SetDoubleParam(p, THRESHVAL, 30.0);
             QVIP_SetLongParam(p, CLIPFLAGS, CLIP_BOTH | THRESHOLD);
         }},
        {"table", LOOKUPTABLE,
         [&table](QVIP_HANDLE p) {
             QVIP_SetLongParam(p, LUT_BINARY_PTR, reinterpret_cast<QVDP_LONG>(table.data()));
         }},
    };
    // Float holds each value of these four types exactly. The 32-bit integers need more than its
    // 24 bits of precision and double has more range, so they are left out.
    for (int32_t type : {QVDP_X_BYTE, QVDP_X_SHORT, QVDP_X_UINT16, QVDP_X_FLOAT}) {
        const Frame f = MakeFrame(type);
        for (const Case& c : cases) {
            const auto asDouble = RunFrame(c.type, f, c.setup);
            QVIP_HANDLE p = QVIP_Create(c.type);
            QVIP_SetLongParam(p, XLENGTH, kW);
            QVIP_SetLongParam(p, YLENGTH, kH);
            QVIP_SetLongParam(p, SRC_DATATYPE, type);
            QVIP_SetLongParam(p, DEST_DATATYPE, QVDP_X_FLOAT);
            c.setup(p);
            std::vector<float> out(size_t(kW) * kH, -1.0f);
            QVIP_SetLongParam(p, DEST_PTR, reinterpret_cast<QVDP_LONG>(out.data()));
            void* cell = const_cast<unsigned char*>(f.bytes.data());
            ASSERT_EQ(QVIP_Process(p, &cell), 1) << c.name;
            QVIP_Destroy(p);
            ASSERT_EQ(asDouble.size(), out.size());
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], static_cast<float>(asDouble[i]))
                    << c.name << " type " << type << " at " << i;
        }
    }
}

} // namespace

namespace {

// Filter and Sobel write the rows they sum as they go: a destination equal to the source, of the
// same or a wider pixel type, still gives the values of separate buffers. Float destinations take
// the double result's nearest float, except a float frame filtered into float, which sums in float.
TEST(QvipNeighbourhood, InPlaceGivesTheSeparateResultAndFloatDestinationsTheDoubleResult)
{
    // These vectors live to the end of the test because the setups below keep references to them.
    const std::vector<double> box(9, 1.0 / 9), random = RandomKernel(25, 11);
    const std::vector<double> product = Outer({0.25, 1, -2, 1, 0.5}, {1, 0.5, -0.25, 2, 1});
    struct Case
    {
        const char* name;
        int32_t type;
        ::Setup setup;
    };
    const Case cases[] = {{"box", FILTERING, WithKernel(box, 3, 3)},
                          {"random 5x5", FILTERING, WithKernel(random, 5, 5)},
                          {"5x5 column times row", FILTERING, WithKernel(product, 5, 5)},
                          {"sobel", SOBEL, [](QVIP_HANDLE) {}}};
    for (int32_t source : {QVDP_X_UINT16, QVDP_X_FLOAT}) {
        const Frame f = MakeFrame(source);
        for (const Case& c : cases) {
            const auto want = RunFrame(c.type, f, c.setup);
            ASSERT_FALSE(want.empty()) << c.name;
            // This is the one combination that sums in float, so narrowing the double result could
            // miss it in the last bits; the run with separate float buffers is its reference
            // instead.
            const bool inFloat = source == QVDP_X_FLOAT && c.type == FILTERING;
            const auto separate = RunFrame(c.type, f, c.setup, kW, kH, QVDP_X_FLOAT);
            ASSERT_FALSE(separate.empty()) << c.name;
            // A float source meets the float destination twice; a uint16 source is tested once
            // into its own type and once into a wider one.
            for (int32_t dest : {source, int32_t(QVDP_X_FLOAT)}) {
                SCOPED_TRACE(testing::Message() << c.name << " from " << source << " into " << dest);
                std::vector<unsigned char> buffer(size_t(kW) * kH * qvdp::PixelBytes(dest));
                // The source sits at the front of a buffer sized for the destination. From uint16
                // to float, output pixel i covers source pixels 2i and 2i + 1, so the library must
                // have read these before it writes there.
                std::memcpy(buffer.data(), f.bytes.data(), f.bytes.size());
                QVIP_HANDLE p = QVIP_Create(c.type);
                QVIP_SetLongParam(p, XLENGTH, kW);
                QVIP_SetLongParam(p, YLENGTH, kH);
                QVIP_SetLongParam(p, SRC_DATATYPE, source);
                QVIP_SetLongParam(p, DEST_DATATYPE, dest);
                c.setup(p);
                QVIP_SetLongParam(p, DEST_PTR, reinterpret_cast<QVDP_LONG>(buffer.data()));
                void* cell = buffer.data();
                ASSERT_EQ(QVIP_Process(p, &cell), 1);
                QVIP_Destroy(p);
                std::vector<double> got(want.size());
                qvdp::DispatchPixel(dest, [&](auto* tag) {
                    qvdp::LoadAs<std::remove_pointer_t<decltype(tag)>>(buffer.data(), 0, got.data(),
                                                                       got.size());
                });
                std::size_t differ = 0;
                for (std::size_t i = 0; i < want.size(); ++i) {
                    double expected = want[i];
                    if (dest == QVDP_X_FLOAT) expected = inFloat ? separate[i] : static_cast<float>(expected);
                    // Whole-number destinations round halves up and then clamp: 12.5 is stored as
                    // 13 and -3.2 as 0. The reference has to go through the same steps.
                    if (dest == QVDP_X_UINT16)
                        expected = std::clamp(std::floor(expected + 0.5), 0.0, 65535.0);
                    // Differences are counted and checked once, so a broken case gives one failure
                    // and not thousands.
                    differ += got[i] != expected;
                }
                EXPECT_EQ(differ, 0u);
            }
        }
    }
}

} // namespace
