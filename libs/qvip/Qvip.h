// QVIP32, the image-processing library: the same create / set / process / destroy pattern as
// the data-processing library, with entry points known by ordinal. It takes the generic
// geometry and buffer ids of QVDP_SetGetParam (Qvdp.h) beside its own. Any thread.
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

// X(name, id, kind) with the kinds of QVDP_ParamKind. The orientation ids carry the numbers
// of the fast-math ids FASTMATH_FLIP .. FASTMATH_ORIENTATION.
#define QVIP_PARAM_LIST(X)                                                                                   \
    X(KERNELX, 801, QVDP_KIND_LONG)                                                                          \
    X(KERNELY, 802, QVDP_KIND_LONG)                                                                          \
    X(KERNEL, 803, QVDP_KIND_ADDRESS)                                                                        \
    X(LOWCLIPVAL, 811, QVDP_KIND_DOUBLE)                                                                     \
    X(HIGHCLIPVAL, 812, QVDP_KIND_DOUBLE)                                                                    \
    X(THRESHVAL, 813, QVDP_KIND_DOUBLE)                                                                      \
    X(CLIPFLAGS, 814, QVDP_KIND_LONG)                                                                        \
    X(HISTOGRAM_OPERATIONS, 821, QVDP_KIND_LONG)                                                             \
    X(HISTOGRAM_LOWVAL, 822, QVDP_KIND_LONG)                                                                 \
    X(HISTOGRAM_HIGHVAL, 823, QVDP_KIND_LONG)                                                                \
    X(HISTOGRAM_GROUP, 824, QVDP_KIND_LONG)                                                                  \
    X(BINSKIP_BINX, 831, QVDP_KIND_LONG)                                                                     \
    X(BINSKIP_BINY, 832, QVDP_KIND_LONG)                                                                     \
    X(BINSKIP_SKIPX, 833, QVDP_KIND_LONG)                                                                    \
    X(BINSKIP_SKIPY, 834, QVDP_KIND_LONG)                                                                    \
    X(BINSKIP_AVGFLAG, 835, QVDP_KIND_LONG)                                                                  \
    X(CROSS_MATHTYPE, 841, QVDP_KIND_LONG)                                                                   \
    X(CROSS_SECTION_TYPE, 842, QVDP_KIND_LONG)                                                               \
    X(LUT_PROCESS_MODE, 851, QVDP_KIND_LONG)                                                                 \
    X(LUT_INPUT_FILENAME, 852, QVDP_KIND_ADDRESS)                                                            \
    X(LUT_BINARY_PTR, 853, QVDP_KIND_ADDRESS)                                                                \
    X(ORIENT_FLIP, 602, QVDP_KIND_LONG)                                                                      \
    X(ORIENT_REVERSE, 605, QVDP_KIND_LONG)                                                                   \
    X(ORIENT_ROTATE, 606, QVDP_KIND_LONG)                                                                    \
    X(ORIENT_MODE, 607, QVDP_KIND_LONG)

enum QVIP_SetGetParam
{
#define QVIP_PARAM_ENUM(name, id, kind) name = id,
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

// The image kernels are not in this build: Create answers 0 (no process) for every type,
// and every call on a handle answers 0.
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
