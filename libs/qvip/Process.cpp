// The image process's parameter table (the generic ids of Qvdp.h beside those of Qvip.h), its
// own ids, and the frame loop every type shares: read the source, compute, write the destination.
#include "libs/qvip/Process.h"

#include "libs/common/ParamTable.h"
#include "libs/qvdp/PixelIo.h"

#include <cmath>
#include <limits>

namespace qvip {

namespace {

using libcommon::InRange;
using libcommon::ParamEntry;

// A bit for every type of the library's list: a new type takes the generic ids too.
constexpr uint32_t kAllTypes = 0u
#define QVIP_TYPE_OF_LIST(name, value) | QVIP_TYPE_BIT(name)
    QVIP_PROCESSTYPE_LIST(QVIP_TYPE_OF_LIST)
#undef QVIP_TYPE_OF_LIST
    ;

// The generic ids this library takes: geometry and the two buffers and types.
constexpr ParamEntry kParams[] = {{DEST_DATATYPE, QVDP_KIND_LONG, kAllTypes},
                                  {SRC_DATATYPE, QVDP_KIND_LONG, kAllTypes},
                                  {DEST_PTR, QVDP_KIND_ADDRESS, kAllTypes},
                                  {SRC_PTR, QVDP_KIND_ADDRESS, kAllTypes},
                                  {XPIXELS, QVDP_KIND_LONG_RESULT, kAllTypes},
                                  {YPIXELS, QVDP_KIND_LONG_RESULT, kAllTypes},
                                  {XSTART, QVDP_KIND_LONG, kAllTypes},
                                  {XEND, QVDP_KIND_LONG, kAllTypes},
                                  {XLENGTH, QVDP_KIND_LONG, kAllTypes},
                                  {YSTART, QVDP_KIND_LONG, kAllTypes},
                                  {YEND, QVDP_KIND_LONG, kAllTypes},
                                  {YLENGTH, QVDP_KIND_LONG, kAllTypes},
#define QVIP_PARAM_ENTRY(name, id, kind, types) {id, kind, types},
                                  QVIP_PARAM_LIST(QVIP_PARAM_ENTRY)
#undef QVIP_PARAM_ENTRY
};

// Upper bound SetOwnLong puts on KERNELX and on KERNELY, each side by itself.
constexpr int32_t kMaxKernelSide = 1024;
constexpr int32_t kMaxHistogramGroups = 65535;

} // namespace

// The range test comes first because shifting a 32-bit value by a negative count or by 32 and more
// is undefined. Types 1 to 9 have their bit set; 0 and 10 to 31 find a clear bit.
bool Process::IsType(int32_t processType)
{
    return processType > 0 && processType < 32 && (kAllTypes >> processType & 1u) != 0;
}

// One table serves all types: each row carries the mask of the types that take its id. KERNELX,
// for example, has bits 1 to 4 set, a mask of 30, so CLIPNTHRESH (bit 5) does not take it.
const ParamEntry* Process::Param(int32_t type, int32_t id)
{
    return libcommon::FindParam(kParams, type, id);
}

// Counts whole groups between the two inclusive bounds; a partial last group is dropped. Bounds 0
// and 9 with a group of 4 span 10 values and give 2 groups.
int32_t Process::HistogramGroups() const
{
    if (histogramHigh < histogramLow) return 0;
    // Widened before subtracting: the full int32 range spans 4294967296 values, which 32 bits
    // cannot hold.
    const int64_t span = int64_t(histogramHigh) - histogramLow + 1;
    // SetOwnLong accepts a group size of 0; it counts as 1 here, which also avoids dividing by
    // zero.
    const int64_t groups = span / (histogramGroup > 0 ? histogramGroup : 1);
    // The 0 travels through OutWidth to Run, which then refuses the frame.
    return groups >= 1 && groups <= kMaxHistogramGroups ? int32_t(groups) : 0;
}

int32_t Process::OutWidth() const
{
    switch (type) {
    case HISTOGRAM:
        return HistogramGroups();
    case BINSKIP:
        // One output pixel for each full bin-plus-skip period, the remainder dropped: 10 pixels
        // with bin 3 and skip 1 give 2. The setter's limits keep the divisor at least 1 and the
        // sum within int32.
        return xLength / (binX + skipX);
    case CROSSSECTIONS:
        // A section is always laid out as one row, so YCROSS puts the frame's height into the
        // width; ZCROSS gives a single value.
        return crossType == XCROSS ? xLength : crossType == YCROSS ? yLength : 1;
    default:
        return xLength;
    }
}

int32_t Process::OutHeight() const
{
    switch (type) {
    case HISTOGRAM:
    case CROSSSECTIONS:
        return 1;
    case BINSKIP:
        return yLength / (binY + skipY);
    default:
        return yLength;
    }
}

int32_t Process::SetOwnLong(int32_t id, QVDP_LONG value)
{
    void* address = reinterpret_cast<void*>(value);
    // Cuts off the upper bits, so it may be used only after InRange has checked the full value.
    const auto v32 = int32_t(value);
    switch (id) {
    case KERNELX:
    case KERNELY:
        if (!InRange(value, 1, kMaxKernelSide)) return 0;
        (id == KERNELX ? kernelX : kernelY) = v32;
        return 1;
    case KERNEL:
        // Only the address is kept: the caller's array must stay valid while frames are run. Null
        // is accepted here and refused in Run for the types that need a kernel.
        kernel = static_cast<const double*>(address);
        return 1;
    case CLIPFLAGS:
        // The upper bound is 3 | 4 = 7, so every combination of the three flag bits passes.
        if (!InRange(value, 0, CLIP_BOTH | THRESHOLD)) return 0;
        clipFlags = v32;
        return 1;
    case HISTOGRAM_OPERATIONS:
        if (!InRange(value, HISTOGRAM_NORMAL, HISTOGRAM_CUMULATIVE)) return 0;
        histogramOperation = v32;
        return 1;
    case HISTOGRAM_LOWVAL:
    case HISTOGRAM_HIGHVAL:
        // The bounds are not compared with each other here, so they can be set in either order;
        // HistogramGroups answers 0 while high is below low.
        if (!InRange(value, INT32_MIN, INT32_MAX)) return 0;
        (id == HISTOGRAM_LOWVAL ? histogramLow : histogramHigh) = v32;
        return 1;
    case HISTOGRAM_GROUP:
        if (!InRange(value, 0, INT32_MAX)) return 0;
        histogramGroup = v32;
        return 1;
    case BINSKIP_BINX:
    case BINSKIP_BINY:
        // Half of INT32_MAX for bin and for skip keeps their sum representable: 1073741823 twice
        // is 2147483646.
        if (!InRange(value, 1, INT32_MAX / 2)) return 0;
        (id == BINSKIP_BINX ? binX : binY) = v32;
        return 1;
    case BINSKIP_SKIPX:
    case BINSKIP_SKIPY:
        if (!InRange(value, 0, INT32_MAX / 2)) return 0;
        (id == BINSKIP_SKIPX ? skipX : skipY) = v32;
        return 1;
    case BINSKIP_AVGFLAG:
        binAverage = value != 0;
        return 1;
    case CROSS_MATHTYPE:
        if (!InRange(value, CS_AVERAGE, SUMMATION)) return 0;
        crossMath = v32;
        return 1;
    case CROSS_SECTION_TYPE:
        if (!InRange(value, XCROSS, ZCROSS)) return 0;
        crossType = v32;
        return 1;
    case MORPH_OPERATION:
        // The -1 that stands for the type's own operation cannot be set again through this id.
        if (!InRange(value, 0, 3)) return 0;
        morphOperation = v32;
        return 1;
    case MORPH_ITERATIONS:
        if (!InRange(value, 1, 1000)) return 0;
        morphIterations = v32;
        return 1;
    case LUT_PROCESS_MODE:
        if (!InRange(value, LUT_PROCESS_INPUT, LUT_PROCESS_BINARY)) return 0;
        lutMode = v32;
        return 1;
    case LUT_INPUT_FILENAME:
        // A null address clears the name, since std::string must not be built from null; Run then
        // refuses to build a table.
        lutFileName = address ? std::string(static_cast<const char*>(address)) : std::string();
        return 1;
    case LUT_BINARY_PTR:
        lutTable = static_cast<const uint16_t*>(address);
        return 1;
    default:
        return 0;
    }
}

int32_t Process::GetOwnLong(int32_t id, QVDP_LONG& v) const
{
    switch (id) {
    case XPIXELS:
        // Computed from the current settings; settings that give no output read back as 0 while
        // the call itself still answers 1.
        v = OutWidth();
        break;
    case YPIXELS:
        v = OutHeight();
        break;
    case KERNELX:
        v = kernelX;
        break;
    case KERNELY:
        v = kernelY;
        break;
    case KERNEL:
        v = reinterpret_cast<QVDP_LONG>(kernel);
        break;
    case CLIPFLAGS:
        v = clipFlags;
        break;
    case HISTOGRAM_OPERATIONS:
        v = histogramOperation;
        break;
    case HISTOGRAM_LOWVAL:
        v = histogramLow;
        break;
    case HISTOGRAM_HIGHVAL:
        v = histogramHigh;
        break;
    case HISTOGRAM_GROUP:
        v = histogramGroup;
        break;
    case BINSKIP_BINX:
        v = binX;
        break;
    case BINSKIP_BINY:
        v = binY;
        break;
    case BINSKIP_SKIPX:
        v = skipX;
        break;
    case BINSKIP_SKIPY:
        v = skipY;
        break;
    case BINSKIP_AVGFLAG:
        v = binAverage;
        break;
    case CROSS_MATHTYPE:
        v = crossMath;
        break;
    case CROSS_SECTION_TYPE:
        v = crossType;
        break;
    case LUT_PROCESS_MODE:
        v = lutMode;
        break;
    case MORPH_OPERATION:
        // Reads the operation in effect, not the stored -1: an untouched dilate process answers 1,
        // an erode process 0.
        v = MorphOperation();
        break;
    case MORPH_ITERATIONS:
        v = morphIterations;
        break;
    case LUT_INPUT_FILENAME:
        // Points into the process's own string, so it holds only until the name is set again or
        // the process is destroyed.
        v = reinterpret_cast<QVDP_LONG>(lutFileName.c_str());
        break;
    case LUT_BINARY_PTR:
        v = reinterpret_cast<QVDP_LONG>(lutTable);
        break;
    default:
        return 0;
    }
    return 1;
}

int32_t Process::SetOwnDouble(int32_t id, double value)
{
    if (std::isinf(value)) return 0;
    (id == LOWCLIPVAL ? lowClip : id == HIGHCLIPVAL ? highClip : threshold) = value;
    return 1;
}

int32_t Process::GetOwnDouble(int32_t id, double& value) const
{
    value = id == LOWCLIPVAL ? lowClip : id == HIGHCLIPVAL ? highClip : threshold;
    return 1;
}

// Checks everything first, then tries the direct paths, and falls back to doubles: load into in,
// compute into out, store.
int32_t Process::Run(void* const* sourceCell)
{
    void* source = FrameSource(sourceCell);
    if (type == LOOKUPTABLE && lutMode == LUT_PROCESS_INPUT) {
        // The cell is the table to build; no frame is read.
        if (!source || lutFileName.empty()) return 0;
        return BuildLookUpTable(lutFileName, static_cast<uint16_t*>(source)) ? 1 : 0;
    }
    const int32_t inType = SourceType(), outType = DestType();
    if (!source || !destPtr || !qvdp::IsPixelType(inType) || !qvdp::IsPixelType(outType)) return 0;
    if (xLength < 1 || yLength < 1) return 0;
    if ((type == MORPHOLOGICAL_DILATE || type == MORPHOLOGICAL_ERODE || type == FILTERING) &&
        (!kernel || kernelX < 1 || kernelY < 1))
        return 0;
    if (type == LOOKUPTABLE && !lutTable) return 0;
    // Tested while still signed; a bin period wider than the frame, or refused histogram bounds,
    // ends here with 0.
    const int32_t outW = OutWidth(), outH = OutHeight();
    if (outW < 1 || outH < 1) return 0;
    // Each side is widened before multiplying, as 65536 x 65536 would overflow int32.
    const size_t inPixels = size_t(xLength) * size_t(yLength), outPixels = size_t(outW) * size_t(outH);
    const size_t inBytes = inPixels * qvdp::PixelBytes(inType),
                 outBytes = outPixels * qvdp::PixelBytes(outType);
    // Working in place at the same address is allowed; any other overlap is refused.
    if (destPtr != source && qvdp::Overlap(destPtr, outBytes, source, inBytes)) return 0;

    if (RunNeighbourhood(*this, source, inType, destPtr, outType)) return 1;
    if (outType == QVDP_X_FLOAT && RunExactInFloat(*this, source, inType, static_cast<float*>(destPtr)))
        return 1;
    if (RunReduction(*this, source, inType, destPtr, outType)) return 1;
    // Resizing to an unchanged size keeps the last frame's values, so the kernel must write every
    // output pixel.
    out.resize(outPixels);
    in.resize(inPixels);
    qvdp::DispatchPixel(inType, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        qvdp::LoadAs<T>(source, 0, in.data(), inPixels);
    });
    // The destination has not been written on this path yet, so a refusal leaves it untouched.
    if (!RunKernelType(*this, xLength, yLength)) return 0;
    qvdp::DispatchPixel(outType, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        qvdp::StoreAs<T>(out.data(), destPtr, 0, outPixels);
    });
    return 1;
}

} // namespace qvip
