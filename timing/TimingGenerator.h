// The timing-generator library "QVTG.DLL" bound by its 21 exports, and the
// program's four wrappers of its text calls. The table is filled once at
// start-up and read-only afterwards; every caller reaches a generator through it.
#pragma once

#include "libs/qvtg/QvtgApi.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

#define LUMETRA_QVTG_EXPORT_LIST(X)                                                                          \
    X(QVTG_CreateTimingGenerator)                                                                            \
    X(QVTG_CreateTimingGeneratorAndPort)                                                                     \
    X(QVTG_DestroyTimingGenerator)                                                                           \
    X(QVTG_GetType)                                                                                          \
    X(QVTG_Process)                                                                                          \
    X(QVTG_GetULongParam)                                                                                    \
    X(QVTG_SetULongParam)                                                                                    \
    X(QVTG_GetDoubleParam)                                                                                   \
    X(QVTG_SetDoubleParam)                                                                                   \
    X(QVTG_SetStrParam)                                                                                      \
    X(QVTG_IsAvail)                                                                                          \
    X(QVTG_GetEnumParam)                                                                                     \
    X(QVTG_GetResource)                                                                                      \
    X(QVTG_Get_DLLVersion)                                                                                   \
    X(QVTG_SetGateLive)                                                                                      \
    X(QVTG_Reset)                                                                                            \
    X(QVTG_Start)                                                                                            \
    X(QVTG_Stop)                                                                                             \
    X(QVTG_GetStrParam)                                                                                      \
    X(QVTG_GetEnumString)                                                                                    \
    X(QVTG_Get_DLLVersionString)

struct TimingGeneratorFunctions
{
#define LUMETRA_QVTG_POINTER(name) decltype(&::name) name = nullptr;
    LUMETRA_QVTG_EXPORT_LIST(LUMETRA_QVTG_POINTER)
#undef LUMETRA_QVTG_POINTER
};

// The bound table; all null while no library is bound.
const TimingGeneratorFunctions& TG();
bool IsTimingGeneratorBound();

// Binds the library; a missing file is silent, a missing export shows one stop
// box and releases the library. module gets the handle, or null.
bool LoadTimingGeneratorDll(void*& module, const char* moduleName = "QVTG.DLL");
bool UnloadTimingGeneratorDll(void*& module);

// TGC_NVRAM (1616) gives the whole 2048-byte image, zeros included; other ids
// the text up to its first zero.
bool GetTGStrParam(uint32_t generator, int16_t id, QByteArray& text);
bool GetTGEnumString(uint32_t generator, int16_t id, int32_t member, QString& text);
bool GetTGResourceString(QString& text, int16_t resourceId);
int32_t GetTGDllVersionString(int32_t reserved, char* buffer);

// TGC_ERROR_CODE read (and so cleared); 0 without generator or library.
uint32_t ReadTGErrorCode(uint32_t generator);
