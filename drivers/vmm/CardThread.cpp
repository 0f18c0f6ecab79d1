#include "drivers/vmm/CardThread.h"

#include "drivers/vmm/Machine.h"

#include <chrono>
#include <cstring>

namespace vmm {

namespace {
// A card's own stream without a camera: 32-bit words counting their index in the stream.
void TestStream(uint8_t* dst, uint64_t offset, uint32_t bytes)
{
    uint32_t word = uint32_t(offset / 4);
    uint32_t i = 0;
    for (; i + 4 <= bytes; i += 4, ++word)
        std::memcpy(dst + i, &word, 4);
    if (i < bytes) std::memcpy(dst + i, &word, bytes - i);
}
} // namespace

void CardThread::Stop()
{
    if (!thread_.joinable()) return;
    thread_.request_stop();
    {
        std::lock_guard lock(m_.mu);
        m_.cardCv.notify_all();
    }
    thread_.join();
}

bool CardThread::Fill(std::unique_lock<std::mutex>& lock, VmmCameraFeed feed, bool& filling, bool& starved,
                      uint8_t* dst, uint64_t offset, uint32_t bytes)
{
    filling = true;
    lock.unlock();
    int32_t sent = 1;
    if (feed.fill)
        sent = feed.fill(feed.context, dst, offset, bytes);
    else
        TestStream(dst, offset, bytes);
    lock.lock();
    filling = false;
    m_.cardCv.notify_all();
    starved = !sent;
    if (!sent) {
        // The camera has nothing now: look again shortly.
        m_.cardCv.wait_for(lock, std::chrono::milliseconds(2));
        return false;
    }
    return true;
}

} // namespace vmm
