// The camera head's serial command channel seen through two controller registers:
// one byte at a time, polling the status register (bit 0 busy, bit 1 a byte ready,
// bit 2 an error whose code the data register then holds, bit 3 a protocol error).
// Each call blocks for at most 2320 ms of the tick source. Any thread that may
// use the controller.
#pragma once

#include "libs/ostrel/OstrelApi.h"

#include <cstdint>

// The program's own error codes besides the controller's.
constexpr int32_t kSccProtocolError = 0x80;
constexpr int32_t kSccTimeout = 0x81;
constexpr uint32_t kSccTimeoutMs = 2320;

// TRUE when the byte was written; FALSE with *error set.
int32_t SccWriteByte(int32_t dataAddress, int32_t statusAddress, uint8_t byte, int32_t* error,
                     ControllerFunctionTable* controller);
// TRUE with *byte read; FALSE with *error set.
int32_t SccReadByte(int32_t dataAddress, int32_t statusAddress, uint8_t* byte, int32_t* error,
                    ControllerFunctionTable* controller);
