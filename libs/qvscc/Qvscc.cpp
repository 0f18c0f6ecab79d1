// The simulated heads behind the serial controller: three heads (parameter 203 = 1..3),
// each with 64 KiB of byte memory that the library writes and reads back.
#include "libs/qvscc/QvsccApi.h"

#include <algorithm>
#include <array>
#include <mutex>

#if defined(__GNUC__)
#define QVSCC_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define QVSCC_EXPORT extern "C"
#endif

namespace {

constexpr int32_t kHeads = 3;
constexpr int32_t kMemory = 0x10000;

struct Heads {
  std::mutex mu;
  std::array<std::array<uint8_t, kMemory>, kHeads> memory{};
};

// The function-local static is built on the first call, with each byte of head memory zeroed.
Heads& H() {
  static Heads heads;
  return heads;
}

// Stores the code when the caller wants one and returns 0, so a refusal is a single return
// statement.
int32_t Fail(int32_t* errorCode, int32_t code) {
  if (errorCode)
    *errorCode = code;
  return 0;
}

} // namespace

QVSCC_EXPORT int32_t QVSCC_Communicate(int32_t library, int32_t head, int32_t protocol, uint16_t /*port*/,
                                       uint16_t /*status*/, uint16_t address, int32_t opCode, uint8_t* data,
                                       int32_t count, int32_t* errorCode) {
  if (library == 0 || head < 1 || head > kHeads)
    return Fail(errorCode, QVSCC_ERR_HEAD);
  if (protocol != QVSCC_PROTOCOL_BYTE && protocol != QVSCC_PROTOCOL_BLOCK)
    return Fail(errorCode, QVSCC_ERR_PROTOCOL);
  if (opCode != QVSCC_OP_WRITE && opCode != QVSCC_OP_READ)
    return Fail(errorCode, QVSCC_ERR_OPCODE);
  // Comparing count with the bytes left avoids overflow in address + count: address 0xFFFF leaves
  // one byte, so a count of 2 is refused and an empty transfer passes.
  if (count < 0 || address > kMemory || count > kMemory - int32_t(address))
    return Fail(errorCode, QVSCC_ERR_RANGE);
  if (count > 0 && !data)
    return Fail(errorCode, QVSCC_ERR_ARGUMENT);
  Heads& h = H();
  std::lock_guard lock(h.mu);
  // Heads are numbered from 1 and the array from 0; the check above keeps the index inside 0..2.
  uint8_t* memory = h.memory[size_t(head - 1)].data() + address;
  if (opCode == QVSCC_OP_WRITE)
    std::copy_n(data, count, memory);
  else
    std::copy_n(memory, count, data);
  // Storing QVSCC_OK yields 0, and adding 1 makes the success answer.
  return Fail(errorCode, QVSCC_OK) + 1;
}
