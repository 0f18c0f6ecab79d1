// The ids of the data-processing library beyond the generic ones, checked against the one
// parameter table of Qvdp.h, and the dispatch of a frame to the operation of the process's
// math type. Runs on the caller's thread.
#include "libs/qvdp/Process.h"

#include "libs/common/ParamTable.h"
#include "libs/qvdp/PixelIo.h"

#include <cmath>
#include <cstring>

namespace qvdp {

namespace {

using libcommon::InRange;
using libcommon::ParamEntry;

// Expands the shared parameter list into one row per id, holding the id, its kind and a bit mask
// of the math types that take it. CRR_SENSITIVITY becomes {301, QVDP_KIND_DOUBLE, 0x50}, with bits
// 4 and 6 for the two cosmic-ray types. An id added to the list gets its row here by itself, but
// it still needs a case in the matching hook below, or the call answers 0.
constexpr ParamEntry kParams[] = {
#define QVDP_PARAM_ENTRY(name, id, kind, types) {id, kind, types},
    QVDP_PARAM_LIST(QVDP_PARAM_ENTRY)
#undef QVDP_PARAM_ENTRY
};

// Bounds the allocation a single NUMBER_PATTERNS call can ask for.
constexpr int32_t kMaxPatterns = 4096;

// The answer 0 is no pixel type, so callers use it as a refusal: a size of 3 bytes has no matching
// type.
int32_t PixelTypeOfBytes(int32_t bytes)
{
    switch (bytes) {
    case 1:
        return QVDP_X_BYTE;
    case 2:
        return QVDP_X_UINT16;
    case 4:
        return QVDP_X_LONG;
    default:
        return 0;
    }
}

} // namespace

// ProcessParams asks this before it looks at any field, so an id that belongs to another math type
// is refused before it reaches the hooks below.
const ParamEntry* Process::Param(int32_t type, int32_t id)
{
    return libcommon::FindParam(kParams, type, id);
}

// The type is stored unchecked; Run answers 0 for one it has no case for.
Process::Process(int32_t processType)
{
    header.magic = kRecordMagic;
    header.processType = processType;
}

// DestType and TakesDestType both rest on this answer. For these types a DEST_DATATYPE is accepted
// only if it equals the source type, so SRC_DATATYPE has to be set first.
bool Process::WorksInPlace() const
{
    const int32_t t = Type();
    return t == BLEMISH_REMOVAL || t == COSMIC_RAY_REMOVAL || t == TEMPORAL_COSMIC_RAY_REMOVAL;
}

// An explicit SRC_DATATYPE wins. Otherwise fast math derives the type from its byte count, so a
// new process with nBytes 2 reports QVDP_X_UINT16; the other math types report 0 for unset.
int32_t Process::SourceType() const
{
    if (srcType != 0) return srcType;
    return Type() == FASTMATH_PROCESSING ? PixelTypeOfBytes(nBytes) : 0;
}

// The order of the tests matters. The in-place test comes first, so a destType stored before the
// source type changed is ignored. Image math with no destType follows its first input and does not
// consult srcType, even when if1Type is still 0.
int32_t Process::DestType() const
{
    if (WorksInPlace()) return SourceType();
    if (destType != 0) return destType;
    if (Type() == IMAGE_MATH) return if1Type;
    return SourceType();
}

// SetLong has already checked the kind and handled the window and generic buffer ids. Range checks
// must test value, not v32: on a 64-bit build 4294967297 narrows to 1 and would pass as a small
// number.
int32_t Process::SetOwnLong(int32_t id, QVDP_LONG value)
{
    const bool isType = IsPixelType(value);
    const bool nonNegative = InRange(value, 0, INT32_MAX);
    void* address = reinterpret_cast<void*>(value);
    const int32_t v32 = static_cast<int32_t>(value);
    switch (id) {
    // Only the address is stored, here and for the background and flat-field buffers, so the
    // caller must keep the buffer alive for as long as frames read it.
    case IF1_INPUT_PTR:
        if1Ptr = address;
        return 1;
    case IF2_INPUT_PTR:
        if2Ptr = address;
        return 1;
    case IF1_DATATYPE:
    case IF2_DATATYPE:
    case BACK_DATATYPE:
        if (!isType) return 0;
        (id == IF1_DATATYPE ? if1Type : id == IF2_DATATYPE ? if2Type : backType) = v32;
        return 1;
    // Callers may also write these two fields directly at their record offsets, which bypasses
    // this check.
    case XPIXELS:
    case YPIXELS:
        if (!nonNegative) return 0;
        (id == XPIXELS ? header.xPixels : header.yPixels) = v32;
        return 1;
    case ABSORBANCE_STRIP:
        if (!nonNegative) return 0;
        absorbanceStrip = v32;
        return 1;
    case BLEMISH_PATTERN:
        // The caller frees its pattern after the call: keep a copy of one word per column.
        if (!address) {
            blemishColumns.clear();
            return 1;
        }
        // The width tells how many words to read, so XPIXELS must be set before the pattern. With
        // 1024 columns, 4096 bytes are read. A later change of XPIXELS leaves the copy at its old
        // length.
        if (header.xPixels <= 0) return 0;
        blemishColumns.resize(static_cast<size_t>(header.xPixels));
        for (size_t c = 0; c < blemishColumns.size(); ++c) {
            int32_t word;
            // Copying by bytes puts no alignment demand on the caller's address.
            std::memcpy(&word, static_cast<const unsigned char*>(address) + c * sizeof(word), sizeof(word));
            blemishColumns[c] = word != 0;
        }
        return 1;
    case IMAGEMATH_CONSTANT_FLAG:
        mathConstantFlag = value != 0;
        return 1;
    case IMAGEMATH_OPERATION:
        // XOR is the last real operator; the end-of-list value 16 is refused.
        if (!InRange(value, IMAGEMATH_ABSOLUTE, IMAGEMATH_XOR)) return 0;
        mathOperation = v32;
        return 1;
    case FASTMATH_MATH_MODE:
        if (!InRange(value, QVDP_MODE_NONE, QVDP_MODE_BOTH)) return 0;
        mathMode = v32;
        return 1;
    case FASTMATH_FLIP:
    case FASTMATH_REVERSE:
    case FASTMATH_ROTATE: {
        const int32_t bit = id == FASTMATH_FLIP      ? QVDP_ORIENT_FLIP
                            : id == FASTMATH_REVERSE ? QVDP_ORIENT_REVERSE
                                                     : QVDP_ORIENT_ROTATE;
        // Changes one bit and keeps the other two: from 5 (flip and rotate), switching reverse on
        // gives 7, and then switching flip off gives 6. FASTMATH_ORIENTATION writes the same field
        // whole.
        orientation = value != 0 ? (orientation | bit) : (orientation & ~bit);
        return 1;
    }
    case FASTMATH_ORIENTATION:
        if (!InRange(value, 0, 7)) return 0;
        orientation = v32;
        return 1;
    case FASTMATH_ACCUMULATIONS:
        // A new count starts a new sum; 0 counts as 1 (no accumulation).
        if (!nonNegative) return 0;
        accumulations = v32 > 0 ? v32 : 1;
        accumulationsLeft = accumulations;
        return 1;
    case FASTMATH_NBYTES:
        // The range test alone would let 3 through; the type lookup refuses it.
        if (!InRange(value, 1, 4) || PixelTypeOfBytes(v32) == 0) return 0;
        nBytes = v32;
        return 1;
    case FASTMATH_THRESHOLD_MIN_ENABLE:
        thresholdMinEnable = value != 0;
        return 1;
    case FASTMATH_THRESHOLD_MAX_ENABLE:
        thresholdMaxEnable = value != 0;
        return 1;
    case BKGND_BFR_PTR:
        backPtr = address;
        return 1;
    case FFIELD_BFR_PTR:
        flatPtr = address;
        return 1;
    case NUMBER_PATTERNS:
        if (!InRange(value, 1, kMaxPatterns)) return 0;
        // Resizing keeps the patterns already set and gives new ones the defaults of BinPattern.
        patterns.resize(static_cast<size_t>(v32));
        // Keeps patternNumber within 1 to the pattern count, which the indexing below relies on.
        // With pattern 5 selected, shrinking to 3 selects pattern 1.
        if (patternNumber > v32) patternNumber = 1;
        return 1;
    case PATTERN_NUMBER:
        // With no patterns the range is 1 to 0 and refuses every number, so NUMBER_PATTERNS has to
        // come first.
        if (!InRange(value, 1, static_cast<int64_t>(patterns.size()))) return 0;
        patternNumber = v32;
        return 1;
    case STRIP_YBIN_SIZE:
    case STRIP_XBIN_SIZE:
    case NUM_LINES:
    case NUM_PIXELS: {
        const bool isBin = id == STRIP_YBIN_SIZE || id == STRIP_XBIN_SIZE;
        // Bin sizes start at 1, while line and pixel counts may be 0.
        if (patterns.empty() || !InRange(value, isBin ? 1 : 0, INT32_MAX)) return 0;
        // Writes go to the pattern last selected by PATTERN_NUMBER, which counts from 1.
        BinPattern& pattern = patterns[static_cast<size_t>(patternNumber - 1)];
        (id == STRIP_YBIN_SIZE   ? pattern.yBin
         : id == STRIP_XBIN_SIZE ? pattern.xBin
         : id == NUM_LINES       ? pattern.lines
                                 : pattern.pixels) = v32;
        return 1;
    }
    default:
        return 0;
    }
}

// GetLong copies v out only when this answers 1, so a refused id leaves the caller's value
// untouched.
int32_t Process::GetOwnLong(int32_t id, QVDP_LONG& v) const
{
    switch (id) {
    case IF1_INPUT_PTR:
        v = reinterpret_cast<QVDP_LONG>(if1Ptr);
        break;
    case IF2_INPUT_PTR:
        v = reinterpret_cast<QVDP_LONG>(if2Ptr);
        break;
    case IF1_DATATYPE:
        v = if1Type;
        break;
    case IF2_DATATYPE:
        v = if2Type;
        break;
    case BACK_DATATYPE:
        v = backType;
        break;
    case XPIXELS:
        v = header.xPixels;
        break;
    case YPIXELS:
        v = header.yPixels;
        break;
    case ABSORBANCE_STRIP:
        v = absorbanceStrip;
        break;
    case BLEMISH_PATTERN:
        v = 0;
        break; // the copy is private; its address means nothing to a caller
    case IMAGEMATH_CONSTANT_FLAG:
        v = mathConstantFlag;
        break;
    case IMAGEMATH_OPERATION:
        v = mathOperation;
        break;
    // The statistics ids have no case in the setters; their result kinds are refused there. They
    // read 0 until a run fills stats.
    case IMAGESTATS_MAX_INTENSITY_X:
        v = stats.maxX;
        break;
    case IMAGESTATS_MAX_INTENSITY_Y:
        v = stats.maxY;
        break;
    case IMAGESTATS_MIN_INTENSITY_X:
        v = stats.minX;
        break;
    case IMAGESTATS_MIN_INTENSITY_Y:
        v = stats.minY;
        break;
    case IMAGESTATS_TOTAL_PIXELS:
        v = stats.pixels;
        break;
    case FASTMATH_MATH_MODE:
        v = mathMode;
        break;
    case FASTMATH_FLIP:
        v = (orientation & QVDP_ORIENT_FLIP) != 0;
        break;
    case FASTMATH_REVERSE:
        v = (orientation & QVDP_ORIENT_REVERSE) != 0;
        break;
    case FASTMATH_ROTATE:
        v = (orientation & QVDP_ORIENT_ROTATE) != 0;
        break;
    case FASTMATH_ORIENTATION:
        v = orientation;
        break;
    case FASTMATH_ACCUMULATIONS:
        // Reads the remaining count, not the count that was set. The two agree right after a set,
        // and setting 0 reads back as 1.
        v = accumulationsLeft;
        break;
    case FASTMATH_NBYTES:
        v = nBytes;
        break;
    case FASTMATH_THRESHOLD_MIN_ENABLE:
        v = thresholdMinEnable;
        break;
    case FASTMATH_THRESHOLD_MAX_ENABLE:
        v = thresholdMaxEnable;
        break;
    case BKGND_BFR_PTR:
        v = reinterpret_cast<QVDP_LONG>(backPtr);
        break;
    case FFIELD_BFR_PTR:
        v = reinterpret_cast<QVDP_LONG>(flatPtr);
        break;
    case NUMBER_PATTERNS:
        v = static_cast<QVDP_LONG>(patterns.size());
        break;
    case PATTERN_NUMBER:
        // The field starts at 1 even without patterns, so 0 is reported until some exist.
        v = patterns.empty() ? 0 : patternNumber;
        break;
    case STRIP_YBIN_SIZE:
    case STRIP_XBIN_SIZE:
    case NUM_LINES:
    case NUM_PIXELS: {
        if (patterns.empty()) return 0;
        const BinPattern& pattern = patterns[static_cast<size_t>(patternNumber - 1)];
        v = id == STRIP_YBIN_SIZE   ? pattern.yBin
            : id == STRIP_XBIN_SIZE ? pattern.xBin
            : id == NUM_LINES       ? pattern.lines
                                    : pattern.pixels;
        break;
    }
    default:
        return 0;
    }
    return 1;
}

// SetDouble has already turned NaN away, so the cases here mostly guard against range and
// infinity.
int32_t Process::SetOwnDouble(int32_t id, double value)
{
    switch (id) {
    case CRR_SENSITIVITY:
        // Written as a negated range so that NaN, which fails every comparison, would be refused
        // as well.
        if (!(value >= 0.0 && value <= 100.0)) return 0;
        crrSensitivity = value;
        return 1;
    case CRR_MINIMUM_RATIO:
        if (!(value >= 0.0) || std::isinf(value)) return 0;
        crrMinimumRatio = value;
        return 1;
    case IMAGEMATH_CONSTANT:
        if (std::isinf(value)) return 0;
        mathConstant = value;
        return 1;
    case FASTMATH_THRESHOLD_MIN_VALUE:
        // Unlike the image-math constant, the thresholds accept infinity.
        thresholdMin = value;
        return 1;
    case FASTMATH_THRESHOLD_MAX_VALUE:
        thresholdMax = value;
        return 1;
    default:
        return 0;
    }
}

int32_t Process::GetOwnDouble(int32_t id, double& v) const
{
    switch (id) {
    case CRR_SENSITIVITY:
        v = crrSensitivity;
        break;
    case CRR_MINIMUM_RATIO:
        v = crrMinimumRatio;
        break;
    case IMAGEMATH_CONSTANT:
        v = mathConstant;
        break;
    case IMAGESTATS_CENTEROFMASS_X:
        v = stats.centreX;
        break;
    case IMAGESTATS_CENTEROFMASS_Y:
        v = stats.centreY;
        break;
    case IMAGESTATS_MAX_INTENSITY:
        v = stats.maxValue;
        break;
    case IMAGESTATS_MIN_INTENSITY:
        v = stats.minValue;
        break;
    case IMAGESTATS_TOTAL_INTENSITY:
        v = stats.total;
        break;
    case IMAGESTATS_AVERAGE_INTENSITY:
        v = stats.average;
        break;
    case IMAGESTATS_STANDARD_DEVIATION:
        v = stats.sigma;
        break;
    case FASTMATH_THRESHOLD_MIN_VALUE:
        v = thresholdMin;
        break;
    case FASTMATH_THRESHOLD_MAX_VALUE:
        v = thresholdMax;
        break;
    default:
        return 0;
    }
    return 1;
}

int32_t Process::Run(void* const* sourceCell)
{
    // A null cell and a cell holding null both fall back to SRC_PTR. The result may still be null
    // and is handed on as it is.
    void* source = FrameSource(sourceCell);
    switch (Type()) {
    case FASTMATH_PROCESSING:
        return RunFastMath(*this, source);
    case IMAGE_MATH:
        // Image math reads IF1_INPUT_PTR, else the cell; never SRC_PTR.
        return RunImageMath(*this, sourceCell ? *sourceCell : nullptr);
    case IMAGE_STATISTICS:
        return RunStatistics(*this, source);
    case BLEMISH_REMOVAL:
        return RunBlemishRemoval(*this, source);
    case COSMIC_RAY_REMOVAL:
        return RunCosmicRayRemoval(*this, source);
    case TEMPORAL_COSMIC_RAY_REMOVAL:
        return RunTemporalCosmicRayRemoval(*this, source);
    case ABSORBANCE_PROCESSING:
        return RunAbsorbance(*this, source);
    case SOFTWARE_BINNING:
        return RunSoftwareBinning(*this, source);
    default:
        return 0;
    }
}

} // namespace qvdp
