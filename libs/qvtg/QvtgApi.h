// Timing-generator library "QVTG.DLL": the 21 exports the program binds by name,
// in its binding order, and the simulator's own QvtgSim_ knobs (not bound by the
// program; tests reach them through the loaded module).
//
// Every call is safe from several threads at once. A success flag is non-zero
// on success; after a failure TGC_ERROR_CODE (3002) read through
// QVTG_GetULongParam gives the code once and clears it. Handles are never reused;
// 0, destroyed or unknown handles fail without effect.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t QVTG_HANDLE;

// What QVTG_IsAvail fills: 48 bytes.
typedef struct QvtgRange
{
    int32_t count;    // members of an enumerated parameter, else 1
    int32_t dataType; // QVTG_DATA_*
    double minimum;
    double maximum;
    double defaultValue;
    double current;
    double increment;
} QvtgRange;

enum
{
    QVTG_DATA_ULONG = 1,
    QVTG_DATA_DOUBLE = 2,
    QVTG_DATA_TEXT = 3,
    QVTG_DATA_ARRAY = 4,
    QVTG_DATA_ENUM = 9,
};

// The value of an array-handle id (QVTG_SetULongParam, pointer-sized): the
// address of this caller-owned record, 0 to let go. The library never touches
// an element at or past count.
typedef struct QvtgArray
{
    void* data;
    uint32_t count;
    uint32_t elementSize; // 8 for doubles, 2 for circuits, 4 for counter RAM
} QvtgArray;

// Port types: GPIB, serial, offline (nothing is sent; the port steps succeed).
enum
{
    QVTG_PORT_GPIB = 5,
    QVTG_PORT_SERIAL = 6,
    QVTG_PORT_OFFLINE = 15
};

QVTG_HANDLE QVTG_CreateTimingGenerator(int32_t type);
QVTG_HANDLE QVTG_CreateTimingGeneratorAndPort(int32_t type, int32_t portType, int32_t reserved);
uint8_t QVTG_DestroyTimingGenerator(QVTG_HANDLE generator);
int32_t QVTG_GetType(QVTG_HANDLE generator);
uint8_t QVTG_Process(QVTG_HANDLE generator, int32_t processId);
uint8_t QVTG_GetULongParam(QVTG_HANDLE generator, int32_t id, uint32_t* value, int32_t reserved);
uint8_t QVTG_SetULongParam(QVTG_HANDLE generator, int32_t id, uintptr_t value, int32_t reserved);
uint8_t QVTG_GetDoubleParam(QVTG_HANDLE generator, int32_t id, double* value, int32_t reserved);
uint8_t QVTG_SetDoubleParam(QVTG_HANDLE generator, int32_t id, double value, int32_t reserved);
uint8_t QVTG_SetStrParam(QVTG_HANDLE generator, int32_t id, const char* text);
uint8_t QVTG_IsAvail(QVTG_HANDLE generator, int32_t id, QvtgRange* range);
uint8_t QVTG_GetEnumParam(QVTG_HANDLE generator, int32_t id, int32_t index, int32_t* value);
uint8_t QVTG_GetResource(char* buffer, int32_t resourceId, int32_t length);
uint8_t QVTG_Get_DLLVersion(int32_t reserved, uint32_t* version);
// Width and delay in the sequence array units (TGC_SEQ_ARRAY_UNITS); nanoseconds
// on a model without sequences.
uint8_t QVTG_SetGateLive(QVTG_HANDLE generator, double width, double delay);
uint8_t QVTG_Reset(QVTG_HANDLE generator);
uint8_t QVTG_Start(QVTG_HANDLE generator);
uint8_t QVTG_Stop(QVTG_HANDLE generator);
uint8_t QVTG_GetStrParam(QVTG_HANDLE generator, int32_t id, char* buffer, int16_t length);
uint8_t QVTG_GetEnumString(QVTG_HANDLE generator, int32_t id, int32_t member, char* buffer, int32_t length);
int32_t QVTG_Get_DLLVersionString(int32_t reserved, char* buffer, int32_t length);

// --- simulator knobs ---
void QvtgSim_Reset(void);                        // forgets generators, log and knobs
void QvtgSim_SetCreateFails(int32_t fails);      // creation answers 0
void QvtgSim_SetPortFails(int32_t fails);        // TGP_CREATE_PORT fails (2001)
void QvtgSim_SetProcessFails(int32_t processId); // this step fails (2003); 0: none
void QvtgSim_SetStatusBytes(QVTG_HANDLE generator, int32_t es, int32_t is); // DG535 ES and IS
void QvtgSim_SetTemperature(QVTG_HANDLE generator, double celsius);
void QvtgSim_AdvanceSeconds(QVTG_HANDLE generator, double seconds); // steps the run time; the clock then stops counting
void QvtgSim_SetCountOverflow(QVTG_HANDLE generator, int32_t overflow);
void QvtgSim_CorruptImage(QVTG_HANDLE generator); // the NVRAM image's checksum no longer holds
void QvtgSim_SetImage(QVTG_HANDLE generator, const uint8_t* image, int32_t length); // the 2048-byte NVRAM image
// The call log: one line per call that reached a generator, "Name h id value"; after a
// TGP_PRELOAD_SEQUENCE step, one "Preload h i width delay repeats" line per point loaded.
// Copies at most length - 1 bytes, zero-terminated; answers the full size.
int32_t QvtgSim_GetLog(char* buffer, int32_t length);
void QvtgSim_ClearLog(void);

#ifdef __cplusplus
}
#endif
