// QVDP32, the data-processing library: the caller creates a process of one math type,
// sets its parameters by id, processes one frame per call and destroys it. Any thread may
// call; one process is driven by one thread at a time. Nothing here throws.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QVDP_BUILDING)
#define QVDP_API __attribute__((visibility("default")))
#else
#define QVDP_API
#endif

// Handles and long values are pointer-sized: buffer addresses travel as long values.
typedef intptr_t QVDP_HANDLE;
typedef intptr_t QVDP_LONG;

// X(name, value). Value 3 names no process type.
#define QVDP_MATHTYPE_LIST(X)                                                                                \
    X(ABSORBANCE_PROCESSING, 0)                                                                              \
    X(FASTMATH_PROCESSING, 1)                                                                                \
    X(BLEMISH_REMOVAL, 2)                                                                                    \
    X(COSMIC_RAY_REMOVAL, 4)                                                                                 \
    X(SOFTWARE_BINNING, 5)                                                                                   \
    X(TEMPORAL_COSMIC_RAY_REMOVAL, 6)                                                                        \
    X(IMAGE_MATH, 7)                                                                                         \
    X(IMAGE_STATISTICS, 8)

enum QVDP_MathType
{
#define QVDP_MATHTYPE_ENUM(name, value) name = value,
    QVDP_MATHTYPE_LIST(QVDP_MATHTYPE_ENUM)
#undef QVDP_MATHTYPE_ENUM
};

// Which process types take a parameter: a bit per math type.
#define QVDP_TYPE_BIT(type) (1u << (type))
#define QVDP_ALL_TYPES 0x1F7u
#define QVDP_FASTMATH QVDP_TYPE_BIT(FASTMATH_PROCESSING)
#define QVDP_COSMIC (QVDP_TYPE_BIT(COSMIC_RAY_REMOVAL) | QVDP_TYPE_BIT(TEMPORAL_COSMIC_RAY_REMOVAL))

// How a parameter travels: a long, a double, a buffer address (in the long value),
// or a result that the process writes and the caller only reads.
enum QVDP_ParamKind
{
    QVDP_KIND_LONG = 1,
    QVDP_KIND_DOUBLE = 2,
    QVDP_KIND_ADDRESS = 3,
    QVDP_KIND_LONG_RESULT = 4,
    QVDP_KIND_DOUBLE_RESULT = 5
};

// X(name, id, kind, process types). The geometry and buffer ids 1-17 belong to every type;
// the image-processing library answers them too.
#define QVDP_PARAM_LIST(X)                                                                                   \
    X(DEST_DATATYPE, 1, QVDP_KIND_LONG, QVDP_ALL_TYPES)                                                      \
    X(SRC_DATATYPE, 2, QVDP_KIND_LONG, QVDP_ALL_TYPES)                                                       \
    X(DEST_PTR, 3, QVDP_KIND_ADDRESS, QVDP_ALL_TYPES)                                                        \
    X(SRC_PTR, 4, QVDP_KIND_ADDRESS, QVDP_ALL_TYPES)                                                         \
    X(XPIXELS, 5, QVDP_KIND_LONG, QVDP_ALL_TYPES)                                                            \
    X(YPIXELS, 6, QVDP_KIND_LONG, QVDP_ALL_TYPES)                                                            \
    X(XSTART, 7, QVDP_KIND_LONG, QVDP_ALL_TYPES)                                                             \
    X(XEND, 8, QVDP_KIND_LONG, QVDP_ALL_TYPES)                                                               \
    X(XLENGTH, 9, QVDP_KIND_LONG, QVDP_ALL_TYPES)                                                            \
    X(YSTART, 10, QVDP_KIND_LONG, QVDP_ALL_TYPES)                                                            \
    X(YEND, 11, QVDP_KIND_LONG, QVDP_ALL_TYPES)                                                              \
    X(YLENGTH, 12, QVDP_KIND_LONG, QVDP_ALL_TYPES)                                                           \
    X(IF1_INPUT_PTR, 14, QVDP_KIND_ADDRESS, QVDP_ALL_TYPES)                                                  \
    X(IF1_DATATYPE, 15, QVDP_KIND_LONG, QVDP_ALL_TYPES)                                                      \
    X(IF2_INPUT_PTR, 16, QVDP_KIND_ADDRESS, QVDP_ALL_TYPES)                                                  \
    X(IF2_DATATYPE, 17, QVDP_KIND_LONG, QVDP_ALL_TYPES)                                                      \
    X(ABSORBANCE_STRIP, 101, QVDP_KIND_LONG, QVDP_TYPE_BIT(ABSORBANCE_PROCESSING))                           \
    X(BLEMISH_PATTERN, 201, QVDP_KIND_ADDRESS, QVDP_TYPE_BIT(BLEMISH_REMOVAL))                               \
    X(CRR_SENSITIVITY, 301, QVDP_KIND_DOUBLE, QVDP_COSMIC)                                                   \
    X(CRR_MINIMUM_RATIO, 302, QVDP_KIND_DOUBLE, QVDP_COSMIC)                                                 \
    X(IMAGEMATH_CONSTANT, 401, QVDP_KIND_DOUBLE, QVDP_TYPE_BIT(IMAGE_MATH))                                  \
    X(IMAGEMATH_CONSTANT_FLAG, 402, QVDP_KIND_LONG, QVDP_TYPE_BIT(IMAGE_MATH))                               \
    X(IMAGEMATH_OPERATION, 403, QVDP_KIND_LONG, QVDP_TYPE_BIT(IMAGE_MATH))                                   \
    X(IMAGESTATS_CENTEROFMASS_X, 501, QVDP_KIND_DOUBLE_RESULT, QVDP_TYPE_BIT(IMAGE_STATISTICS))              \
    X(IMAGESTATS_CENTEROFMASS_Y, 502, QVDP_KIND_DOUBLE_RESULT, QVDP_TYPE_BIT(IMAGE_STATISTICS))              \
    X(IMAGESTATS_MAX_INTENSITY_X, 503, QVDP_KIND_LONG_RESULT, QVDP_TYPE_BIT(IMAGE_STATISTICS))               \
    X(IMAGESTATS_MAX_INTENSITY_Y, 504, QVDP_KIND_LONG_RESULT, QVDP_TYPE_BIT(IMAGE_STATISTICS))               \
    X(IMAGESTATS_MIN_INTENSITY_X, 505, QVDP_KIND_LONG_RESULT, QVDP_TYPE_BIT(IMAGE_STATISTICS))               \
    X(IMAGESTATS_MIN_INTENSITY_Y, 506, QVDP_KIND_LONG_RESULT, QVDP_TYPE_BIT(IMAGE_STATISTICS))               \
    X(IMAGESTATS_MAX_INTENSITY, 507, QVDP_KIND_DOUBLE_RESULT, QVDP_TYPE_BIT(IMAGE_STATISTICS))               \
    X(IMAGESTATS_MIN_INTENSITY, 508, QVDP_KIND_DOUBLE_RESULT, QVDP_TYPE_BIT(IMAGE_STATISTICS))               \
    X(IMAGESTATS_TOTAL_INTENSITY, 509, QVDP_KIND_DOUBLE_RESULT, QVDP_TYPE_BIT(IMAGE_STATISTICS))             \
    X(IMAGESTATS_AVERAGE_INTENSITY, 510, QVDP_KIND_DOUBLE_RESULT, QVDP_TYPE_BIT(IMAGE_STATISTICS))           \
    X(IMAGESTATS_STANDARD_DEVIATION, 511, QVDP_KIND_DOUBLE_RESULT, QVDP_TYPE_BIT(IMAGE_STATISTICS))          \
    X(IMAGESTATS_TOTAL_PIXELS, 512, QVDP_KIND_LONG_RESULT, QVDP_TYPE_BIT(IMAGE_STATISTICS))                  \
    X(FASTMATH_MATH_MODE, 601, QVDP_KIND_LONG, QVDP_FASTMATH)                                                \
    X(FASTMATH_FLIP, 602, QVDP_KIND_LONG, QVDP_FASTMATH)                                                     \
    X(FASTMATH_ACCUMULATIONS, 603, QVDP_KIND_LONG, QVDP_FASTMATH)                                            \
    X(FASTMATH_NBYTES, 604, QVDP_KIND_LONG, QVDP_FASTMATH)                                                   \
    X(FASTMATH_REVERSE, 605, QVDP_KIND_LONG, QVDP_FASTMATH)                                                  \
    X(FASTMATH_ROTATE, 606, QVDP_KIND_LONG, QVDP_FASTMATH)                                                   \
    X(FASTMATH_ORIENTATION, 607, QVDP_KIND_LONG, QVDP_FASTMATH)                                              \
    X(FASTMATH_THRESHOLD_MIN_ENABLE, 608, QVDP_KIND_LONG, QVDP_FASTMATH)                                     \
    X(FASTMATH_THRESHOLD_MIN_VALUE, 609, QVDP_KIND_DOUBLE, QVDP_FASTMATH)                                    \
    X(FASTMATH_THRESHOLD_MAX_ENABLE, 610, QVDP_KIND_LONG, QVDP_FASTMATH)                                     \
    X(FASTMATH_THRESHOLD_MAX_VALUE, 611, QVDP_KIND_DOUBLE, QVDP_FASTMATH)                                    \
    X(BACK_DATATYPE, 612, QVDP_KIND_LONG, QVDP_FASTMATH)                                                     \
    X(BKGND_BFR_PTR, 613, QVDP_KIND_ADDRESS, QVDP_FASTMATH)                                                  \
    X(FFIELD_BFR_PTR, 614, QVDP_KIND_ADDRESS, QVDP_FASTMATH)                                                 \
    X(NUMBER_PATTERNS, 701, QVDP_KIND_LONG, QVDP_TYPE_BIT(SOFTWARE_BINNING))                                 \
    X(PATTERN_NUMBER, 702, QVDP_KIND_LONG, QVDP_TYPE_BIT(SOFTWARE_BINNING))                                  \
    X(STRIP_YBIN_SIZE, 703, QVDP_KIND_LONG, QVDP_TYPE_BIT(SOFTWARE_BINNING))                                 \
    X(NUM_LINES, 704, QVDP_KIND_LONG, QVDP_TYPE_BIT(SOFTWARE_BINNING))                                       \
    X(STRIP_XBIN_SIZE, 705, QVDP_KIND_LONG, QVDP_TYPE_BIT(SOFTWARE_BINNING))                                 \
    X(NUM_PIXELS, 706, QVDP_KIND_LONG, QVDP_TYPE_BIT(SOFTWARE_BINNING))

enum QVDP_SetGetParam
{
#define QVDP_PARAM_ENUM(name, id, kind, types) name = id,
    QVDP_PARAM_LIST(QVDP_PARAM_ENUM)
#undef QVDP_PARAM_ENUM
};

// X(name, value, operands): the sixteen image-math operators; 16 ends the list.
#define QVDP_IMAGEMATHOPERATION_LIST(X)                                                                      \
    X(IMAGEMATH_ABSOLUTE, 0, 1)                                                                              \
    X(IMAGEMATH_ADDITION, 1, 2)                                                                              \
    X(IMAGEMATH_AND, 2, 2)                                                                                   \
    X(IMAGEMATH_COMPLEMENT, 3, 1)                                                                            \
    X(IMAGEMATH_DIVISION, 4, 2)                                                                              \
    X(IMAGEMATH_LOG10, 5, 1)                                                                                 \
    X(IMAGEMATH_MAX, 6, 2)                                                                                   \
    X(IMAGEMATH_MIN, 7, 2)                                                                                   \
    X(IMAGEMATH_MULTIPLICATION, 8, 2)                                                                        \
    X(IMAGEMATH_NATURALLOG, 9, 1)                                                                            \
    X(IMAGEMATH_NOT, 10, 1)                                                                                  \
    X(IMAGEMATH_OR, 11, 2)                                                                                   \
    X(IMAGEMATH_SQUARED, 12, 1)                                                                              \
    X(IMAGEMATH_SQUAREROOT, 13, 1)                                                                           \
    X(IMAGEMATH_SUBTRACTION, 14, 2)                                                                          \
    X(IMAGEMATH_XOR, 15, 2)                                                                                  \
    X(IMAGEMATH_END_OF_LIST, 16, 0)

enum QVDP_IMAGEMATHOPERATION
{
#define QVDP_IMAGEMATH_ENUM(name, value, operands) name = value,
    QVDP_IMAGEMATHOPERATION_LIST(QVDP_IMAGEMATH_ENUM)
#undef QVDP_IMAGEMATH_ENUM
};

// Pixel types, the same values as the program's dataType (1-7).
enum QVDP_PixelType
{
    QVDP_X_SHORT = 1,  // signed 16-bit
    QVDP_X_LONG = 2,   // signed 32-bit
    QVDP_X_FLOAT = 3,  // float32
    QVDP_X_DOUBLE = 4, // float64
    QVDP_X_BYTE = 5,   // unsigned 8-bit
    QVDP_X_UINT16 = 6, // unsigned 16-bit
    QVDP_X_ULONG = 7   // unsigned 32-bit
};

// Math modes of FASTMATH_MATH_MODE.
enum QVDP_FastMathMode
{
    QVDP_MODE_NONE = 0,
    QVDP_MODE_BACKGROUND = 1, // subtract BKGND_BFR_PTR (pixels of BACK_DATATYPE)
    QVDP_MODE_FLATFIELD = 2,  // multiply by FFIELD_BFR_PTR (float32 factors)
    QVDP_MODE_BOTH = 3        // subtract, then multiply
};

// Bits of FASTMATH_ORIENTATION; rotation is the bit of value 4.
enum QVDP_OrientationBits
{
    QVDP_ORIENT_FLIP = 1,
    QVDP_ORIENT_REVERSE = 2,
    QVDP_ORIENT_ROTATE = 4
};

// The handle is the address of the process record. Its geometry lies at these byte offsets
// as signed 32-bit values, the same as XPIXELS .. YLENGTH; callers may read and write them in place.
enum QVDP_RecordOffsets
{
    QVDP_RECORD_XPIXELS = 48,
    QVDP_RECORD_YPIXELS = 52,
    QVDP_RECORD_XSTART = 56,
    QVDP_RECORD_XEND = 60,
    QVDP_RECORD_XLENGTH = 64,
    QVDP_RECORD_YSTART = 68,
    QVDP_RECORD_YEND = 72,
    QVDP_RECORD_YLENGTH = 76
};

// Version-text ids of QVDP_Get_DLLVersionString: 9 asks this library, 13 the image-processing one.
enum QVDP_VersionIds
{
    QVDP_VERSION_QVDP32 = 9,
    QVDP_VERSION_QVIP32 = 13
};
#define QVDP_VERSION_BUFFER_SIZE 128

// A process of the type, or 0 when the type is unknown. A handle is never 0 or -1.
QVDP_API QVDP_HANDLE QVDP_Create(int32_t processType);
// 1 when the handle was live and is now gone, else 0.
QVDP_API int32_t QVDP_Destroy(QVDP_HANDLE handle);
// 1 when accepted; 0 for an unknown handle or id, a bad value or a parameter of another kind.
QVDP_API int32_t QVDP_SetLongParam(QVDP_HANDLE handle, int32_t id, QVDP_LONG value);
QVDP_API int32_t QVDP_GetLongParam(QVDP_HANDLE handle, int32_t id, QVDP_LONG* value);
QVDP_API int32_t QVDP_SetDoubleParam(QVDP_HANDLE handle, int32_t id, double value);
QVDP_API int32_t QVDP_GetDoubleParam(QVDP_HANDLE handle, int32_t id, double* value);
// Processes one frame. sourceCell holds the source address; with no cell the process reads
// SRC_PTR (IF1_INPUT_PTR for image math). 1 when the frame was processed, 0 when refused.
QVDP_API int32_t QVDP_Process(QVDP_HANDLE handle, void* const* sourceCell);
// Writes the version text of the library named by which into a 128-byte buffer; nonzero when written.
QVDP_API int32_t QVDP_Get_DLLVersionString(int32_t which, char* buffer);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include "libs/common/IdClash.h"

// One number, one process type: a type given another's number fails the build of every
// file that includes this, naming both.
namespace qvdp {
#define QVDP_NAMED(name, value) {#name, value},
inline constexpr ids::Named kProcessTypes[] = {QVDP_MATHTYPE_LIST(QVDP_NAMED)};
#undef QVDP_NAMED
struct a_process_type_of_the_data_library_is_taken_twice;
static_assert(ids::Check<a_process_type_of_the_data_library_is_taken_twice, ids::FirstTaken(kProcessTypes)>::ok);
} // namespace qvdp
#endif
