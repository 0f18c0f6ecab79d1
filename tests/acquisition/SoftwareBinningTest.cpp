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

// 3 and 5 do not divide 1024, 7 does not divide 256: the frame's lines keep their full width.
TEST_F(SoftwareBinning, EveryBinnedPixelIsTheSumOfItsBlockForEveryShapeRotationAndType)
{
    settings->SetParam(EXP_AUTOD, 0);
    (controller->*ostrel::alias::SetFrameCount)(controller, 1);
    controller->SetCcdChip(controller, 5); // 1024 x 256: a non-square frame
    const BinCase cases[] = {{1, 1}, {2, 2}, {3, 2}, {2, 3}, {5, 7}};
    for (const int32_t type : {X_UINT16, X_FLOAT, X_DOUBLE, X_LONG}) {
        for (const bool rotate : {false, true}) {
            settings->SetParam(EXP_DATATYPE, type);
            settings->SetParam(EXP_ROTATE, rotate ? 1 : 0);
            settings->SetParam(EXP_SWBINNING, 0);
            settings->SetParam(EXP_USEROI, 0);
            settings->ClearRois();
            const Frame raw = RunOnce("raw");
            ASSERT_EQ(raw.x, rotate ? 256 : 1024);
            ASSERT_EQ(raw.y, rotate ? 1024 : 256);
            for (const BinCase& c : cases) {
                SCOPED_TRACE(testing::Message() << "type " << type << " rotate " << rotate << " bin " << c.xBin
                                                << " x " << c.yBin);
                ExpRoi roi{};
                roi.xStart = 1;
                roi.xEnd = 1024;
                roi.yStart = 1;
                roi.yEnd = 256;
                roi.xGroup = c.xBin;
                roi.yGroup = c.yBin;
                settings->SetParam(EXP_SWBINNING, 1);
                settings->SetParam(EXP_USEROI, 1);
                settings->ClearRois();
                settings->StoreRoi(roi, 1, true, false);
                // The bins apply to the frame's sides as stored (after rotation).
                const int32_t dataXBin = c.xBin, dataYBin = c.yBin;
                const Frame binned = RunOnce("binned");
                ASSERT_EQ(binned.x, raw.x / dataXBin);
                ASSERT_EQ(binned.y, raw.y / dataYBin);
                ASSERT_EQ(binned.v.size(), std::size_t(binned.x) * std::size_t(binned.y));
                std::size_t differ = 0;
                for (int32_t py = 0; py < binned.y; ++py)
                    for (int32_t px = 0; px < binned.x; ++px) {
                        double sum = 0.0;
                        for (int32_t j = 0; j < dataYBin; ++j)
                            for (int32_t i = 0; i < dataXBin; ++i)
                                sum += raw.v[std::size_t(py * dataYBin + j) * std::size_t(raw.x) +
                                             std::size_t(px * dataXBin + i)];
                        if (type == X_UINT16) sum = std::min(sum, 65535.0); // the stage saturates
                        differ += binned.v[std::size_t(py) * std::size_t(binned.x) + std::size_t(px)] != sum;
                    }
                EXPECT_EQ(differ, 0u);
                EXPECT_TRUE(fw::MessageBoxService::Log().empty());
            }
        }
    }
    settings->SetParam(EXP_SWBINNING, 0);
    settings->SetParam(EXP_USEROI, 0);
    settings->SetParam(EXP_ROTATE, 0);
    settings->ClearRois();
}

} // namespace
