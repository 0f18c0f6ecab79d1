// A simulated card's data thread. Stopping wakes it from the machine's card
// wait (under the machine's lock, so the wake-up is not lost) and joins it.
#pragma once

#include "drivers/vmm/VmmApi.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace vmm {

class Machine;

// What a read of a port answers when no card is there: all bits set, at the read's width.
inline uint32_t AllOnes(int bytes)
{
    return bytes == 1 ? 0xFFu : bytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
}

// Transfers a card keeps for the tests to read back; the oldest are dropped.
constexpr size_t kTransferLogLimit = 3 * 65536;

class CardThread
{
public:
    explicit CardThread(Machine& machine) : m_(machine) {}
    ~CardThread() { Stop(); }
    void Start(std::function<void(std::stop_token)> body) { thread_ = std::jthread(std::move(body)); }
    void Stop();
    // One fill of dst by the camera (without one, the card's own stream) with
    // the machine's lock let go and filling set meanwhile. False when the
    // camera had nothing: starved is set and the thread has waited a moment.
    bool Fill(std::unique_lock<std::mutex>& lock, VmmCameraFeed feed, bool& filling, bool& starved,
              uint8_t* dst, uint64_t offset, uint32_t bytes);

private:
    Machine& m_;
    std::jthread thread_;
};

} // namespace vmm
