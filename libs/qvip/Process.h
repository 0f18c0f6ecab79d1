// One process of the image-processing library: its parameters by id and the frame operation
// of its type. One thread drives a given process; the run thread drives two at once.
#pragma once

#include "libs/qvdp/ProcessParams.h"
#include "libs/qvip/Qvip.h"

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <string>
#include <vector>

// Hot loops are built for the baseline, AVX2 and AVX-512 and bound at load; sanitizer builds
// use the baseline only.
#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) &&                          \
    !defined(__SANITIZE_THREAD__)
#define QVIP_KERNEL __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define QVIP_KERNEL
#endif

namespace qvip {

class Process : public qvdp::ProcessParams<Process>
{
public:
    explicit Process(int32_t processType) : type(processType) {}
    // A type of the library's list.
    static bool IsType(int32_t processType);

    int32_t Run(void* const* sourceCell);

    int32_t Type() const { return type; }
    // A type never set takes the other one, so callers that set only one are served.
    int32_t SourceType() const { return srcType ? srcType : destType; }
    int32_t DestType() const { return destType ? destType : srcType; }
    // Sides of the output for the current settings; 0 when they give no output.
    int32_t OutWidth() const;
    int32_t OutHeight() const;
    // Number of histogram groups, 0 when the bounds are refused.
    int32_t HistogramGroups() const;

    const int32_t type;

    int32_t xLength = 0, yLength = 0;
    int32_t xStart = 0, xEnd = 0, yStart = 0, yEnd = 0;

    int32_t kernelX = 0, kernelY = 0;
    const double* kernel = nullptr;

    double lowClip = 0.0, highClip = 0.0, threshold = 0.0;
    int32_t clipFlags = 0;

    int32_t histogramOperation = HISTOGRAM_NORMAL;
    int32_t histogramLow = 0, histogramHigh = 0, histogramGroup = 1;

    int32_t binX = 1, binY = 1, skipX = 0, skipY = 0, binAverage = 0;

    int32_t crossMath = CS_AVERAGE, crossType = XCROSS;

    int32_t morphOperation = -1, morphIterations = 1; // -1: the type's own operation
    int32_t MorphOperation() const
    {
        return morphOperation >= 0 ? morphOperation : type == MORPHOLOGICAL_DILATE ? 1 : 0;
    }

    int32_t lutMode = LUT_PROCESS_BINARY;
    std::string lutFileName;
    const uint16_t* lutTable = nullptr;

    // Working memory kept between frames.
    std::vector<double> in, out, work;
    std::vector<float> floatWork;
    std::vector<int32_t> intWork;
    std::vector<unsigned char> scratch; // a copy of the frame where it cannot be read in place
    cv::Mat morphology;

private:
    friend class qvdp::ProcessParams<Process>;
    static const libcommon::ParamEntry* Param(int32_t type, int32_t id);
    static auto& Window(auto& process) { return process; }
    bool TakesDestType(int32_t) const { return true; }
    int32_t SetOwnLong(int32_t id, QVDP_LONG value);
    int32_t GetOwnLong(int32_t id, QVDP_LONG& value) const;
    int32_t SetOwnDouble(int32_t id, double value);
    int32_t GetOwnDouble(int32_t id, double& value) const;
};

// Filter and Sobel from the source pixels straight into the destination (any types; a
// destination equal to the source works); false for the other types.
bool RunNeighbourhood(Process& p, const void* source, int32_t inType, void* destination, int32_t outType);
// Frame operations: source pixels already read into p.in (width x height doubles); each
// fills p.out with OutWidth() x OutHeight() values and answers false to refuse the frame.
bool RunKernelType(Process& p, int32_t width, int32_t height);
// The types whose float result is the same bits as the double one (max/min, comparisons,
// table look-up) on a source that float holds exactly, written straight into a float
// destination; false when this frame is not one of them (the double path runs).
// Histogram, bin/skip and cross sections straight from the source pixels into the destination;
// false for the other types.
bool RunReduction(Process& p, const void* source, int32_t inType, void* destination, int32_t outType);
bool RunExactInFloat(Process& p, const void* source, int32_t inType, float* destination);
// Builds the 65536-entry table from the text file; false (table untouched) on any bad line.
bool BuildLookUpTable(const std::string& path, uint16_t* table);

} // namespace qvip
