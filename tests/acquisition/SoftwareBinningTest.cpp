// Software binning in a simulated run: every stored frame holds the sums of the bin blocks of
// the unbinned frame, for any bin shape, with and without rotation, in every run type, and the
// binning stage stays inside the buffers it was given.
#include "tests/acquisition/RunTestSupport.h"

#include "documents/DataType.h"

#include <algorithm>
#include <cstring>

namespace {

struct Frame
{
    int32_t x = 0, y = 0;
    std::vector<double> v;
};

double PixelAt(const uint8_t* p, int32_t type, std::size_t i)
{
    auto at = [&](auto t) {
        decltype(t) v;
        std::memcpy(&v, p + i * sizeof v, sizeof v);
        return double(v);
    };
    switch (type) {
    case X_SHORT: return at(int16_t{});
    case X_LONG: return at(int32_t{});
    case X_FLOAT: return at(float{});
    case X_DOUBLE: return at(double{});
    case X_BYTE: return at(uint8_t{});
    case X_UINT16: return at(uint16_t{});
    case X_ULONG: return at(uint32_t{});
    default: return 0.0;
    }
}

class SoftwareBinning : public RunTest
{
protected:
    // The first frame of a one-frame run.
    Frame RunOnce(const char* name)
    {
        controller->SetupExperiment(controller);
        settings->SetStringParam(EXP_DATFILENAME, dir.filePath(QString::fromLatin1(name)));
        Frame out;
        if (!StartRun(nullptr, nullptr) || !WaitForRunDone(finishes + 1)) return out;
        CPellamDoc* d = services.created.back();
        out.x = Doc(d, DM_XDIM);
        out.y = Doc(d, DM_YDIM);
        const int32_t type = Doc(d, DM_DATATYPE);
        if (const CDataBlock* block = d->GetFramePointer(1, FALSE))
            for (std::size_t i = 0; i < std::size_t(out.x) * std::size_t(out.y); ++i)
                out.v.push_back(PixelAt(block->data, type, i));
        EXPECT_EQ(GetRunDroppedFrames(), 0);
        d->OnCloseDocument();
        services.created.pop_back();
        return out;
    }
};

struct BinCase
{
    int32_t xBin, yBin;
};

struct Region
{
    int32_t xStart, xEnd, yStart, yEnd;
};

// 3 and 5 do not divide 1024 or 600, 7 does not divide 256 or 200: the frame's lines keep
// their full width. The partial region is what the camera reads with use-ROI on.
TEST_F(SoftwareBinning, EveryBinnedPixelIsTheSumOfItsBlockForEveryShapeRegionRotationAndType)
{
    settings->SetParam(EXP_AUTOD, 0);
    (controller->*ostrel::alias::SetFrameCount)(controller, 1);
    controller->SetCcdChip(controller, 5); // 1024 x 256: a non-square frame
    const BinCase cases[] = {{1, 1}, {2, 2}, {3, 2}, {2, 3}, {5, 7}};
    const Region regions[] = {{1, 1024, 1, 256}, {101, 700, 31, 230}};
    auto useRegion = [&](const Region& r, int32_t xBin, int32_t yBin, bool binning) {
        settings->SetParam(EXP_SWBINNING, binning ? 1 : 0);
        settings->SetParam(EXP_USEROI, 1);
        settings->ClearRois();
        settings->StoreRoi(ExpRoi{r.xStart, r.xEnd, xBin, r.yStart, r.yEnd, yBin}, 1, true, false);
    };
    for (const int32_t type : {X_UINT16, X_FLOAT, X_DOUBLE, X_LONG}) {
        for (const bool rotate : {false, true}) {
            settings->SetParam(EXP_DATATYPE, type);
            settings->SetParam(EXP_ROTATE, rotate ? 1 : 0);
            for (Region r : regions) {
                // Regions are given in the frame's orientation.
                if (rotate) r = Region{r.yStart, r.yEnd, r.xStart, r.xEnd};
                useRegion(r, 1, 1, false);
                const Frame raw = RunOnce("raw");
                const int32_t width = r.xEnd - r.xStart + 1, height = r.yEnd - r.yStart + 1;
                ASSERT_EQ(raw.x, width);
                ASSERT_EQ(raw.y, height);
                for (const BinCase& c : cases) {
                    SCOPED_TRACE(testing::Message() << "type " << type << " rotate " << rotate << " region "
                                                    << width << " x " << height << " bin " << c.xBin << " x "
                                                    << c.yBin);
                    useRegion(r, c.xBin, c.yBin, true);
                    // The bins apply to the frame's sides as stored (after rotation).
                    const Frame binned = RunOnce("binned");
                    ASSERT_EQ(binned.x, raw.x / c.xBin);
                    ASSERT_EQ(binned.y, raw.y / c.yBin);
                    ASSERT_EQ(binned.v.size(), std::size_t(binned.x) * std::size_t(binned.y));
                    std::size_t differ = 0;
                    for (int32_t py = 0; py < binned.y; ++py)
                        for (int32_t px = 0; px < binned.x; ++px) {
                            double sum = 0.0;
                            for (int32_t j = 0; j < c.yBin; ++j)
                                for (int32_t i = 0; i < c.xBin; ++i)
                                    sum += raw.v[std::size_t(py * c.yBin + j) * std::size_t(raw.x) +
                                                 std::size_t(px * c.xBin + i)];
                            if (type == X_UINT16) sum = std::min(sum, 65535.0); // the stage saturates
                            differ += binned.v[std::size_t(py) * std::size_t(binned.x) + std::size_t(px)] != sum;
                        }
                    EXPECT_EQ(differ, 0u);
                    EXPECT_TRUE(fw::MessageBoxService::Log().empty());
                }
            }
            // Use-ROI off: no binning, the whole chip as it is read.
            settings->SetParam(EXP_SWBINNING, 1);
            settings->SetParam(EXP_USEROI, 0);
            const Frame whole = RunOnce("whole");
            EXPECT_EQ(whole.x, rotate ? 256 : 1024);
            EXPECT_EQ(whole.y, rotate ? 1024 : 256);
        }
    }
    settings->SetParam(EXP_SWBINNING, 0);
    settings->SetParam(EXP_USEROI, 0);
    settings->SetParam(EXP_ROTATE, 0);
    settings->ClearRois();
}

// Regions stacked in one frame, each with its own y bin, heights that are and are not
// multiples of it: every region is binned from its own rows, the rows its bin leaves
// over are dropped and never become the start of the next region.
TEST_F(SoftwareBinning, SeveralRegionsEachSumTheirOwnRowsWhateverTheirLeftovers)
{
    settings->SetParam(EXP_AUTOD, 0);
    settings->SetParam(EXP_DATATYPE, X_LONG);
    settings->SetParam(EXP_USEROI, 1);
    (controller->*ostrel::alias::SetFrameCount)(controller, 1);
    struct Band
    {
        int32_t yStart, yEnd, yBin;
    };
    struct Case
    {
        const char* name;
        int32_t xStart, xEnd, xBin;
        std::vector<Band> bands;
    };
    const Case cases[] = {
        {"every height a multiple", 21, 320, 2, {{1, 40, 2}, {101, 130, 3}, {201, 220, 4}}},
        {"the first leaves a row", 21, 320, 2, {{1, 41, 2}, {101, 130, 3}}},
        {"each its own bin, two leave rows", 21, 321, 3, {{11, 60, 3}, {101, 137, 4}, {301, 330, 5}}},
        {"the last leaves rows", 1, 512, 4, {{1, 8, 2}, {51, 63, 5}}},
    };
    auto store = [&](const Case& c, bool binned) {
        settings->SetParam(EXP_SWBINNING, binned ? 1 : 0);
        settings->ClearRois();
        int16_t n = 1;
        for (const Band& b : c.bands)
            settings->StoreRoi(
                ExpRoi{c.xStart, c.xEnd, binned ? c.xBin : 1, b.yStart, b.yEnd, binned ? b.yBin : 1}, n++,
                true, false);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(c, false);
        const Frame raw = RunOnce("raw");
        const int32_t width = c.xEnd - c.xStart + 1;
        int32_t rows = 0, binnedRows = 0;
        for (const Band& b : c.bands) {
            rows += b.yEnd - b.yStart + 1;
            binnedRows += (b.yEnd - b.yStart + 1) / b.yBin;
        }
        ASSERT_EQ(raw.x, width);
        ASSERT_EQ(raw.y, rows) << "the regions lie one under the other";

        // Sums over each region's own rows, from the unbinned frame.
        std::vector<double> expected;
        int32_t top = 0;
        for (const Band& b : c.bands) {
            const int32_t height = b.yEnd - b.yStart + 1;
            for (int32_t py = 0; py < height / b.yBin; ++py)
                for (int32_t px = 0; px < width / c.xBin; ++px) {
                    double sum = 0.0;
                    for (int32_t j = 0; j < b.yBin; ++j)
                        for (int32_t i = 0; i < c.xBin; ++i)
                            sum += raw.v[std::size_t(top + py * b.yBin + j) * std::size_t(raw.x) +
                                         std::size_t(px * c.xBin + i)];
                    expected.push_back(sum);
                }
            top += height;
        }

        store(c, true);
        const Frame binned = RunOnce("binned");
        ASSERT_EQ(binned.x, width / c.xBin);
        ASSERT_EQ(binned.y, binnedRows);
        std::size_t differ = 0, first = expected.size();
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (binned.v[i] != expected[i]) {
                ++differ;
                first = std::min(first, i);
            }
        EXPECT_EQ(differ, 0u) << "first wrong pixel at strip " << (first / std::size_t(binned.x) + 1);
        EXPECT_TRUE(fw::MessageBoxService::Log().empty());
    }
    settings->SetParam(EXP_SWBINNING, 0);
    settings->SetParam(EXP_USEROI, 0);
    settings->ClearRois();
}

} // namespace
