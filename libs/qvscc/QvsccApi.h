// The serial-controller library "qvscc32.dll": one entry point that sends a command
// to the camera head's serial controller and reads its answer. Ours simulates the
// heads (docs/simulated-hardware.md). Any thread; calls are serialised.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Arguments in order: the controller's parameters 202 (library in use) and 203 (the
// head), the protocol, the serial port, status and head addresses (16 bits each), the
// operation, the data and its byte count, and the error code it reports (0: done).
// Answers 1 when the command was carried out, 0 otherwise.
typedef int32_t (*QVSCC_Communicate_fn)(int32_t library, int32_t head, int32_t protocol, uint16_t port,
                                        uint16_t status, uint16_t address, int32_t opCode, uint8_t* data,
                                        int32_t count, int32_t* errorCode);

enum {
  QVSCC_PROTOCOL_BYTE = 1, // one byte a transfer
  QVSCC_PROTOCOL_BLOCK = 2 // the whole count in one transfer
};

enum {
  QVSCC_OP_WRITE = 1, // count bytes from data into the head's memory at address
  QVSCC_OP_READ = 2   // count bytes of the head's memory at address into data
};

enum {
  QVSCC_OK = 0,
  QVSCC_ERR_PROTOCOL = 0x20, // a protocol the head does not speak
  QVSCC_ERR_OPCODE = 0x21,   // an operation the head does not know
  QVSCC_ERR_HEAD = 0x22,     // no head of that number
  QVSCC_ERR_RANGE = 0x23,    // the transfer runs past the head's memory, or a negative count
  QVSCC_ERR_ARGUMENT = 0x24  // data missing for a non-empty transfer
};

#ifdef __cplusplus
} // extern "C"
#endif
