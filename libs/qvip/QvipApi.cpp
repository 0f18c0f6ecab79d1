// The exported entry points of QVIP32. The program binds them at load and asks for the
// version text; the image kernels come later, so no process is ever created.
#include "libs/qvip/Qvip.h"

#include <cstdio>

extern "C" {

QVIP_HANDLE QVIP_Create(int32_t)
{
    return 0;
}

int32_t QVIP_Process(QVIP_HANDLE, void* const*)
{
    return 0;
}

int32_t QVIP_Destroy(QVIP_HANDLE)
{
    return 0;
}

int32_t QVIP_SetLongParam(QVIP_HANDLE, int32_t, QVDP_LONG)
{
    return 0;
}

int32_t QVIP_GetLongParam(QVIP_HANDLE, int32_t, QVDP_LONG*)
{
    return 0;
}

int32_t QVIP_Get_DLLVersionString(int32_t which, char* buffer)
{
    if (!buffer || which != QVDP_VERSION_QVIP32) return 0;
    std::snprintf(buffer, QVDP_VERSION_BUFFER_SIZE, "QVIP32 Version 3.1.0");
    return 1;
}

int32_t QVIP_SetDoubleParam(QVIP_HANDLE, int32_t, double)
{
    return 0;
}

int32_t QVIP_GetDoubleParam(QVIP_HANDLE, int32_t, double*)
{
    return 0;
}

} // extern "C"
