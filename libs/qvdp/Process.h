// One process of the data-processing library: the record behind a handle, its parameters
// by id and the frame operation of its math type. Driven by one thread at a time (the run
// thread for online stages, the user-interface thread for processing runs).
#pragma once

#include "libs/qvdp/ProcessParams.h"
#include "libs/qvdp/Qvdp.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvdp {

// The first bytes of the record, whose address is the handle. Callers outside the library
// read and fill the geometry at the byte offsets of QVDP_RecordOffsets.
struct RecordHeader
{
    uint32_t magic = 0;
    int32_t processType = 0;
    int32_t reserved[10] = {};
    int32_t xPixels = 0;
    int32_t yPixels = 0;
    int32_t xStart = 0;
    int32_t xEnd = 0;
    int32_t xLength = 0;
    int32_t yStart = 0;
    int32_t yEnd = 0;
    int32_t yLength = 0;
};

constexpr uint32_t kRecordMagic = 0x50445651; // "QVDP"

struct BinPattern
{
    int32_t yBin = 1;
    int32_t lines = 0;
    int32_t xBin = 1;
    int32_t pixels = 0;
};

struct StatsResult
{
    double centreX = 0, centreY = 0, maxValue = 0, minValue = 0, total = 0, average = 0, sigma = 0;
    int32_t maxX = 0, maxY = 0, minX = 0, minY = 0, pixels = 0;
};

class Process : public ProcessParams<Process>
{
public:
    explicit Process(int32_t processType);

    int32_t Run(void* const* sourceCell);

    int32_t Type() const { return header.processType; }
    // Pixel types as the chain reads them: the source type (FASTMATH_NBYTES stands in when
    // no source type was set) and the type the process writes.
    int32_t SourceType() const;
    int32_t DestType() const;
    // True for the types that repair a frame where it lies: the output type is the source type.
    bool WorksInPlace() const;

    RecordHeader header; // the handle addresses this member

    // Generic ids beside those of ProcessParams.
    void* if1Ptr = nullptr;
    int32_t if1Type = 0;
    void* if2Ptr = nullptr;
    int32_t if2Type = 0;

    // Absorbance.
    int32_t absorbanceStrip = 0;

    // Blemish removal: one flag per column.
    std::vector<uint8_t> blemishColumns;

    // Cosmic-ray removal.
    double crrSensitivity = 50.0;
    double crrMinimumRatio = 0.25;
    std::vector<unsigned char> previousFrame; // temporal reference, raw pixels of the source type
    int32_t previousType = 0;

    // Image math.
    double mathConstant = 0.0;
    int32_t mathConstantFlag = 0;
    int32_t mathOperation = IMAGEMATH_ADDITION;

    // Statistics of the last frame.
    StatsResult stats;

    // Fast math.
    int32_t mathMode = QVDP_MODE_NONE;
    int32_t orientation = 0; // QVDP_OrientationBits
    int32_t accumulations = 1;
    int32_t accumulationsLeft = 1;
    int32_t nBytes = 2;
    int32_t thresholdMinEnable = 0;
    double thresholdMin = 0.0;
    int32_t thresholdMaxEnable = 0;
    double thresholdMax = 0.0;
    int32_t backType = 0;
    void* backPtr = nullptr;
    void* flatPtr = nullptr;

    // Software binning.
    std::vector<BinPattern> patterns;
    int32_t patternNumber = 1;

    // Working memory kept between frames, so a frame allocates nothing once sizes settle.
    std::vector<unsigned char> scratch;
    std::vector<double> rows;

private:
    friend class ProcessParams<Process>;
    static const libcommon::ParamEntry* Param(int32_t type, int32_t id);
    static auto& Window(auto& process) { return process.header; }
    bool TakesDestType(int32_t type) const { return !WorksInPlace() || type == SourceType(); }
    int32_t SetOwnLong(int32_t id, QVDP_LONG value);
    int32_t GetOwnLong(int32_t id, QVDP_LONG& value) const;
    int32_t SetOwnDouble(int32_t id, double value);
    int32_t GetOwnDouble(int32_t id, double& value) const;
};

// Frame operations of the math types; each answers 1 when the frame was processed.
int32_t RunFastMath(Process& p, void* source);
int32_t RunImageMath(Process& p, void* source);
int32_t RunStatistics(Process& p, const void* source);
int32_t RunBlemishRemoval(Process& p, void* source);
int32_t RunCosmicRayRemoval(Process& p, void* source);
int32_t RunTemporalCosmicRayRemoval(Process& p, void* source);
int32_t RunAbsorbance(Process& p, void* source);
int32_t RunSoftwareBinning(Process& p, const void* source);

} // namespace qvdp
