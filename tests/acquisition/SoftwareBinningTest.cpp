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

} // namespace
