// Photon estimation in a simulated run: the custom filter and the look-up table act on every
// frame, and the stored frames are OpenCV's filter of the raw frames (within float's rounding)
// followed by the table, also with rotation and 2 x 2 software binning on a non-square frame.
#include "tests/acquisition/RunTestSupport.h"

#include "documents/DataType.h"
#include "experiment/BlemishFile.h"
#include "processing/CustomFilterFiles.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>

namespace {

class PhotonStages : public RunTest
{
protected:
    struct Frames
    {
        int32_t x = 0, y = 0;
        std::vector<std::vector<float>> frames;
    };

    // Two float frames of a run with the photon stages on or off.
    Frames RunOnce(bool photon, const char* name)
    {
        settings->SetParam(EXP_PHOTON_ESTIMATION_ENABLE, photon ? 1 : 0);
        settings->SetParam(EXP_CUSTOMFILTER_ENABLE, 1);
        settings->SetParam(EXP_CUSTOMFILTER_SIZE, 5);
        settings->SetParam(EXP_LOOKUPTABLE_ENABLE, 1);
        controller->SetupExperiment(controller);
        settings->SetStringParam(EXP_DATFILENAME, dir.filePath(QString::fromLatin1(name)));
        Frames out;
        if (!StartRun(nullptr, nullptr) || !WaitForRunDone(finishes + 1)) return out;
        CPellamDoc* d = services.created.back();
        out.x = Doc(d, DM_XDIM);
        out.y = Doc(d, DM_YDIM);
        EXPECT_EQ(Doc(d, DM_DATATYPE), X_FLOAT);
        for (int32_t f = 1; f <= Doc(d, DM_NUMFRAMES); ++f) {
            CDataBlock* block = d->GetFramePointer(f, FALSE);
            const auto* p = reinterpret_cast<const float*>(block->data);
            out.frames.emplace_back(p, p + std::size_t(out.x) * std::size_t(out.y));
        }
        EXPECT_EQ(GetRunDroppedFrames(), 0);
        d->OnCloseDocument();
        services.created.pop_back();
        return out;
    }

    void WriteStageFiles()
    {
        std::vector<uint8_t> file(custfilt::kKernelFileBytes, 0);
        const double kernel[25] = {0.01, 0.02, 0.03,  0.02, 0.01, 0.02, 0.05, 0.08, 0.05,
                                   0.0,  0.03, 0.08,  0.25, 0.08, 0.03, 0.02, 0.05, 0.08,
                                   0.05, 0.02, -0.01, 0.02, 0.03, 0.02, 0.04}; // asymmetric on purpose
        std::memcpy(file.data() + custfilt::CustomKernelOffset(5), kernel, sizeof kernel);
        ASSERT_TRUE(SaveCustomKernels(file.data()));
        std::vector<uint16_t> table(65536);
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = uint16_t((i * 7 + 3) & 0xFFFF); // not monotonic: a skipped or doubled stage shows
        ASSERT_TRUE(SaveLookUpTableFile(reinterpret_cast<const uint8_t*>(table.data())));
        this->table = table;
        const auto loaded = LoadCustomKernel(5);
        ASSERT_NE(loaded, nullptr);
        this->kernel.assign(loaded.get(), loaded.get() + 25);
    }

    // OpenCV's correlation with replicated edges, then the table: per pixel the entries of every
    // table index within float's rounding of the sum (the filter adds a float frame in float:
    // each of the 25 taps, partial sums and the stored value rounded once, so within 27 halves of
    // a float step of the sum of |tap x pixel|). Most pixels have one; a pixel near a rounding
    // boundary of the table's index has two.
    struct Allowed
    {
        std::vector<float> low, high;
    };
    Allowed Expected(const Frames& raw, std::size_t frame) const
    {
        std::vector<double> in(raw.frames[frame].begin(), raw.frames[frame].end());
        const cv::Mat src(raw.y, raw.x, CV_64F, in.data());
        cv::Mat filtered, terms;
        const cv::Mat k(5, 5, CV_64F, const_cast<double*>(kernel.data()));
        cv::filter2D(src, filtered, CV_64F, k, cv::Point(2, 2), 0, cv::BORDER_REPLICATE);
        cv::filter2D(cv::abs(src), terms, CV_64F, cv::abs(k), cv::Point(2, 2), 0, cv::BORDER_REPLICATE);
        auto entry = [&](double v) {
            v = std::min(std::max(v, 0.0), 65535.0);
            return float(table[std::size_t(v + 0.5)]);
        };
        Allowed out{std::vector<float>(in.size()), std::vector<float>(in.size())};
        for (std::size_t i = 0; i < in.size(); ++i) {
            const double v = filtered.at<double>(int(i));
            const double slack = 27.0 * std::ldexp(1.0, -24) * terms.at<double>(int(i));
            out.low[i] = entry(v - slack);
            out.high[i] = entry(v + slack);
        }
        return out;
    }

    void ExpectPhotonFramesMatch(const char* tag)
    {
        const std::string off = std::string(tag) + "raw", on = std::string(tag) + "photon";
        const Frames raw = RunOnce(false, off.c_str());
        const Frames photon = RunOnce(true, on.c_str());
        ASSERT_EQ(raw.frames.size(), 2u);
        ASSERT_EQ(photon.frames.size(), 2u);
        ASSERT_EQ(photon.x, raw.x);
        ASSERT_EQ(photon.y, raw.y);
        EXPECT_NE(photon.frames[0], raw.frames[0]) << "the stages ran";
        EXPECT_NE(raw.frames[0], raw.frames[1]) << "the frames differ";
        for (std::size_t f = 0; f < 2; ++f) {
            const Allowed want = Expected(raw, f);
            std::size_t differ = 0;
            for (std::size_t i = 0; i < want.low.size(); ++i)
                differ += photon.frames[f][i] != want.low[i] && photon.frames[f][i] != want.high[i];
            EXPECT_EQ(differ, 0u) << tag << " frame " << f + 1;
        }
        EXPECT_TRUE(fw::MessageBoxService::Log().empty());
    }

    std::vector<double> kernel;
    std::vector<uint16_t> table;
};

TEST_F(PhotonStages, EveryFrameIsTheFilterOfTheRawFrameFollowedByTheTable)
{
    WriteStageFiles();
    settings->SetParam(EXP_AUTOD, 0);
    settings->SetParam(EXP_DATATYPE, X_FLOAT);
    (controller->*ostrel::alias::SetFrameCount)(controller, 2);
    ExpectPhotonFramesMatch("plain");
}

// The blemish stage brings the intermediate buffer: the filter writes there and the table maps
// that result, not the frame before the filter.
TEST_F(PhotonStages, WithTheIntermediateBufferTheTableMapsTheFiltersResult)
{
    WriteStageFiles();
    settings->SetParam(EXP_AUTOD, 0);
    settings->SetParam(EXP_DATATYPE, X_FLOAT);
    (controller->*ostrel::alias::SetFrameCount)(controller, 2);
    const QString blemish = dir.filePath(QStringLiteral("none.ble"));
    std::vector<int32_t> flags(512, 0); // no bad column: the stage runs and changes nothing
    ASSERT_TRUE(WriteBlemishFile(blemish, 512, flags.data(), false));
    settings->SetStringParam(EXP_BLEMISHFILENAME, blemish);
    settings->SetParam(EXP_DOBLEMISH, 1);
    ExpectPhotonFramesMatch("blemish");
    settings->SetParam(EXP_DOBLEMISH, 0);
}

// Rotation alone, and 2 x 2 software binning under rotation: the stages take the sides of the
// buffers they work on, binned and oriented.
TEST_F(PhotonStages, RotationAndSoftwareBinningOnANonSquareFrameKeepTheStagesInsideTheirBuffers)
{
    WriteStageFiles();
    settings->SetParam(EXP_AUTOD, 0);
    settings->SetParam(EXP_DATATYPE, X_FLOAT);
    (controller->*ostrel::alias::SetFrameCount)(controller, 2);
    controller->SetCcdChip(controller, 5); // 1024 x 256
    struct Row
    {
        const char* tag;
        int32_t bin;
        int32_t x, y;
    };
    const Row rows[] = {{"rotated", 1, 256, 1024}, {"binned", 2, 128, 512}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tag);
        settings->SetParam(EXP_ROTATE, 1);
        settings->SetParam(EXP_SWBINNING, r.bin > 1 ? 1 : 0);
        settings->SetParam(EXP_USEROI, r.bin > 1 ? 1 : 0);
        settings->ClearRois();
        // Regions are given in the frame's orientation.
        settings->StoreRoi(ExpRoi{1, 256, r.bin, 1, 1024, r.bin}, 1, true, false);
        controller->SetupExperiment(controller);
        int32_t x = 0, y = 0;
        settings->GetParam(EXP_XBINNED, &x);
        settings->GetParam(EXP_YBINNED, &y);
        EXPECT_EQ(x, r.x);
        EXPECT_EQ(y, r.y);
        ExpectPhotonFramesMatch(r.tag);
    }
    settings->SetParam(EXP_SWBINNING, 0);
    settings->SetParam(EXP_USEROI, 0);
    settings->SetParam(EXP_ROTATE, 0);
    settings->ClearRois();
}

} // namespace
