// QVIP32, the image-processing library: the same create / set / process / destroy pattern as
// the data-processing library, with entry points known by ordinal. It takes the generic
// geometry and buffer ids of QVDP_SetGetParam (Qvdp.h) beside its own. Any thread; one
// thread drives a given process.
#pragma once

#include "libs/qvdp/Qvdp.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QVIP_BUILDING)
#define QVIP_API __attribute__((visibility("default")))
#else
#define QVIP_API
#endif

typedef intptr_t QVIP_HANDLE;

// X(name, value).
#define QVIP_PROCESSTYPE_LIST(X)                                                                             \
    X(MORPHOLOGICAL_DILATE, 1)                                                                               \
    X(MORPHOLOGICAL_ERODE, 2)                                                                                \
    X(FILTERING, 3)                                                                                          \
    X(SOBEL, 4)                                                                                              \
    X(CLIPNTHRESH, 5)                                                                                        \
    X(HISTOGRAM, 6)                                                                                          \
    X(BINSKIP, 7)                                                                                            \
    X(CROSSSECTIONS, 8)                                                                                      \
    X(LOOKUPTABLE, 9)

enum QVIP_ProcessType
{
#define QVIP_PROCESSTYPE_ENUM(name, value) name = value,
    QVIP_PROCESSTYPE_LIST(QVIP_PROCESSTYPE_ENUM)
#undef QVIP_PROCESSTYPE_ENUM
};

// Which process types take a parameter: a bit per process type.
#define QVIP_TYPE_BIT(type) (1u << (type))
#define QVIP_KERNEL_TYPES                                                                                    \
    (QVIP_TYPE_BIT(MORPHOLOGICAL_DILATE) | QVIP_TYPE_BIT(MORPHOLOGICAL_ERODE) | QVIP_TYPE_BIT(FILTERING) |   \
     QVIP_TYPE_BIT(SOBEL))

#define QVIP_MORPH_TYPES (QVIP_TYPE_BIT(MORPHOLOGICAL_DILATE) | QVIP_TYPE_BIT(MORPHOLOGICAL_ERODE))
// MORPH_OPERATION: 0 erode, 1 dilate, 2 open (erode then dilate), 3 close (dilate then erode),
// each step MORPH_ITERATIONS times; until set, the type's own operation once.

// X(name, id, kind, process types) with the kinds of QVDP_ParamKind. The orientation ids
// carry the numbers of the fast-math ids FASTMATH_FLIP .. FASTMATH_ORIENTATION: the orientation
// object runs on the data-processing library, so no type here takes them.
#define QVIP_PARAM_LIST(X)                                                                                   \
    X(KERNELX, 501, QVDP_KIND_LONG, QVIP_KERNEL_TYPES)                                                       \
    X(KERNELY, 502, QVDP_KIND_LONG, QVIP_KERNEL_TYPES)                                                       \
    X(KERNEL, 503, QVDP_KIND_ADDRESS, QVIP_KERNEL_TYPES)                                                     \
    X(LOWCLIPVAL, 504, QVDP_KIND_DOUBLE, QVIP_TYPE_BIT(CLIPNTHRESH))                                         \
    X(HIGHCLIPVAL, 505, QVDP_KIND_DOUBLE, QVIP_TYPE_BIT(CLIPNTHRESH))                                        \
    X(THRESHVAL, 506, QVDP_KIND_DOUBLE, QVIP_TYPE_BIT(CLIPNTHRESH))                                          \
    X(CLIPFLAGS, 507, QVDP_KIND_LONG, QVIP_TYPE_BIT(CLIPNTHRESH))                                            \
    X(HISTOGRAM_OPERATIONS, 508, QVDP_KIND_LONG, QVIP_TYPE_BIT(HISTOGRAM))                                   \
    X(HISTOGRAM_LOWVAL, 509, QVDP_KIND_LONG, QVIP_TYPE_BIT(HISTOGRAM))                                       \
    X(HISTOGRAM_HIGHVAL, 510, QVDP_KIND_LONG, QVIP_TYPE_BIT(HISTOGRAM))                                      \
    X(HISTOGRAM_GROUP, 511, QVDP_KIND_LONG, QVIP_TYPE_BIT(HISTOGRAM))                                        \
    X(BINSKIP_BINX, 512, QVDP_KIND_LONG, QVIP_TYPE_BIT(BINSKIP))                                             \
    X(BINSKIP_BINY, 513, QVDP_KIND_LONG, QVIP_TYPE_BIT(BINSKIP))                                             \
    X(BINSKIP_SKIPX, 514, QVDP_KIND_LONG, QVIP_TYPE_BIT(BINSKIP))                                            \
    X(BINSKIP_SKIPY, 515, QVDP_KIND_LONG, QVIP_TYPE_BIT(BINSKIP))                                            \
    X(BINSKIP_AVGFLAG, 516, QVDP_KIND_LONG, QVIP_TYPE_BIT(BINSKIP))                                          \
    X(CROSS_MATHTYPE, 517, QVDP_KIND_LONG, QVIP_TYPE_BIT(CROSSSECTIONS))                                     \
    X(CROSS_SECTION_TYPE, 518, QVDP_KIND_LONG, QVIP_TYPE_BIT(CROSSSECTIONS))                                 \
    X(LUT_PROCESS_MODE, 519, QVDP_KIND_LONG, QVIP_TYPE_BIT(LOOKUPTABLE))                                     \
    X(LUT_INPUT_FILENAME, 520, QVDP_KIND_ADDRESS, QVIP_TYPE_BIT(LOOKUPTABLE))                                \
    X(LUT_BINARY_PTR, 521, QVDP_KIND_ADDRESS, QVIP_TYPE_BIT(LOOKUPTABLE))                                    \
    X(MORPH_OPERATION, 522, QVDP_KIND_LONG, QVIP_MORPH_TYPES)                                                \
    X(MORPH_ITERATIONS, 523, QVDP_KIND_LONG, QVIP_MORPH_TYPES)                                               \
    X(ORIENT_FLIP, 602, QVDP_KIND_LONG, 0u)                                                                  \
    X(ORIENT_REVERSE, 605, QVDP_KIND_LONG, 0u)                                                               \
    X(ORIENT_ROTATE, 606, QVDP_KIND_LONG, 0u)                                                                \
    X(ORIENT_MODE, 607, QVDP_KIND_LONG, 0u)

enum QVIP_SetGetParam
{
#define QVIP_PARAM_ENUM(name, id, kind, types) name = id,
    QVIP_PARAM_LIST(QVIP_PARAM_ENUM)
#undef QVIP_PARAM_ENUM
};

// Values of the clip, histogram, cross-section and look-up-table parameters.
enum QVIP_ClipFlags
{
    CLIP_HIGH = 1,
    CLIP_LOW = 2,
    CLIP_BOTH = 3,
    THRESHOLD = 4
};
enum QVIP_HistogramOperations
{
    HISTOGRAM_NORMAL = 0,
    HISTOGRAM_CUMULATIVE = 1
};
enum QVIP_CrossMathType
{
    CS_AVERAGE = 0,
    SUMMATION = 1
};
enum QVIP_CrossSectionType
{
    XCROSS = 0,
    YCROSS = 1,
    ZCROSS = 2
};
enum QVIP_LutProcessMode
{
    LUT_PROCESS_INPUT = 1,
    LUT_PROCESS_BINARY = 2
};

// The ordinals under which the program knows the entry points.
enum QVIP_Ordinals
{
    QVIP_ORDINAL_CREATE = 1,
    QVIP_ORDINAL_PROCESS = 2,
    QVIP_ORDINAL_DESTROY = 3,
    QVIP_ORDINAL_SETLONGPARAM = 4,
    QVIP_ORDINAL_GETLONGPARAM = 5,
    QVIP_ORDINAL_VERSIONSTRING = 6,
    QVIP_ORDINAL_SETDOUBLEPARAM = 7,
    QVIP_ORDINAL_GETDOUBLEPARAM = 8
};

// Create answers 0 for an unknown type; every call on a stale or made-up handle answers 0.
// Set/Get answer 1 when the id belongs to the type and the value is valid; Process answers 1
// when the frame was processed and 0 when it was refused (the destination untouched).
// Besides its own ids the library takes the generic ids 1-12 of Qvdp.h; XPIXELS and YPIXELS
// read back the size of the output. LUT_INPUT_FILENAME is the address of a UTF-8 path, copied
// at once; with LUT_PROCESS_INPUT the process cell is the 131072-byte table to build.
QVIP_API QVIP_HANDLE QVIP_Create(int32_t processType);                                // ordinal 1
QVIP_API int32_t QVIP_Process(QVIP_HANDLE handle, void* const* sourceCell);           // ordinal 2
QVIP_API int32_t QVIP_Destroy(QVIP_HANDLE handle);                                    // ordinal 3
QVIP_API int32_t QVIP_SetLongParam(QVIP_HANDLE handle, int32_t id, QVDP_LONG value);  // ordinal 4
QVIP_API int32_t QVIP_GetLongParam(QVIP_HANDLE handle, int32_t id, QVDP_LONG* value); // ordinal 5
QVIP_API int32_t QVIP_Get_DLLVersionString(int32_t which, char* buffer);              // ordinal 6
QVIP_API int32_t QVIP_SetDoubleParam(QVIP_HANDLE handle, int32_t id, double value);   // ordinal 7
QVIP_API int32_t QVIP_GetDoubleParam(QVIP_HANDLE handle, int32_t id, double* value);  // ordinal 8

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include "libs/common/IdClash.h"

// One number, one process type: a type given another's number fails the build of every
// file that includes this, naming both.
namespace qvip {
#define QVIP_NAMED(name, value) {#name, value},
inline constexpr ids::Named kProcessTypes[] = {QVIP_PROCESSTYPE_LIST(QVIP_NAMED)};
#undef QVIP_NAMED
struct a_process_type_of_the_image_library_is_taken_twice;
static_assert(ids::Check<a_process_type_of_the_image_library_is_taken_twice, ids::FirstTaken(kProcessTypes)>::ok);
} // namespace qvip
#endif
