// The simulated ECP port: one DMA channel, one service interrupt per finished transfer.
#include "drivers/vmm/EcpPort.h"

#include "drivers/vmm/Machine.h"

#include <algorithm>

namespace vmm {

namespace {
constexpr uint32_t kEcpMode = 0x60, kModeMask = 0xE0, kDmaEn = 0x08, kServiceIntr = 0x04;
} // namespace

EcpPort::EcpPort(Machine& machine, uint32_t port, int irq, uint32_t channel)
    : m_(machine), port_(port), irq_(irq), channel_(channel)
{
}

EcpPort::~EcpPort()
{
    // Joins the thread while the registers, feed and log that Body uses still exist.
    Stop();
}

void EcpPort::Start()
{
    thread_.Start([this](std::stop_token stop) { Body(stop); });
}

bool EcpPort::Moving() const
{
    // An ECR of 0x68 moves data: mode bits 0x60, dmaEn set, serviceIntr clear. 0x6C does not, as
    // serviceIntr is set, nor does the initial 0x15, whose mode bits are zero.
    return !removed_ && (ecr_ & kModeMask) == kEcpMode && (ecr_ & kDmaEn) && !(ecr_ & kServiceIntr) &&
           m_.Armed(channel_);
}

bool EcpPort::Idle() const
{
    // A starved port counts as idle although it is still armed; otherwise waiting for quiet would
    // last as long as the camera has nothing to send.
    return !filling_ && (starved_ || !Moving());
}

uint32_t EcpPort::Read(uint32_t offset, int bytes)
{
    const uint32_t ones = bytes == 1 ? 0xFFu : bytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    if (removed_) return ones;
    const uint32_t at = offset - port_;
    if (at == kDcr) return dcr_ & ones;
    if (at == kEcr) return ecr_ & ones;
    return 0;
}

void EcpPort::Write(uint32_t offset, uint32_t value, int bytes)
{
    if (removed_ || bytes != 1) return;
    const uint32_t at = offset - port_;
    if (at == kDcr) dcr_ = value & 0xFFu;
    if (at == kEcr) {
        ecr_ = value & 0xFFu;
        // Wakes Body, which sleeps while the port is not moving; clearing serviceIntr here is what
        // lets the next transfer start.
        m_.cardCv.notify_all();
    }
}

void EcpPort::Remove()
{
    if (removed_) return;
    removed_ = true;
    m_.AssertLine(irq_); // the line glitches as the port's device goes
    m_.cardCv.notify_all();
}

void EcpPort::Connect(std::unique_lock<std::mutex>& lock, const VmmCameraFeed* feed)
{
    // Body fills without the lock and then advances streamOffset_. Waiting first keeps an old
    // transfer from being counted into the new stream.
    m_.cardCv.wait(lock, [this] { return !filling_; });
    feed_ = feed ? *feed : VmmCameraFeed{nullptr, nullptr};
    streamOffset_ = 0;
    starved_ = false;
    m_.cardCv.notify_all();
}

int32_t EcpPort::Transfers(uint32_t* triples, int32_t capacity) const
{
    const int32_t n = int32_t(log_.size() / 3);
    if (triples && capacity > 0)
        std::copy(log_.begin(), log_.begin() + ptrdiff_t(std::min(n, capacity)) * 3, triples);
    // The full number of transfers, even when fewer were copied; a null buffer just asks for the
    // count.
    return n;
}

void EcpPort::Body(std::stop_token stop)
{
    std::unique_lock lock(m_.mu);
    while (!stop.stop_requested()) {
        if (!Moving()) {
            m_.cardCv.wait(lock);
            continue;
        }
        Channel& c = m_.Dma(channel_);
        const uint32_t address = c.physAddress, bytes = c.physCount;
        uint8_t* dst = m_.DmaTarget(address, bytes);
        if (!dst) {
            // With dmaEn cleared, Moving turns false and the next pass sleeps instead of retrying
            // the same refused address in a tight loop.
            ecr_ &= ~kDmaEn; // the bus refused the transfer: the port stops
            continue;
        }
        // On a starved camera streamOffset_ stays put, so the next try asks for the same bytes.
        if (!thread_.Fill(lock, feed_, filling_, starved_, dst, streamOffset_, bytes)) continue;
        // The lock was free during the fill, so the port may have been removed, stopped or
        // disabled; such a transfer is neither logged nor signalled.
        if (removed_ || stop.stop_requested() || !(ecr_ & kDmaEn)) continue;
        streamOffset_ += bytes;
        if (log_.size() >= kTransferLogLimit) log_.erase(log_.begin(), log_.begin() + 3);
        log_.insert(log_.end(), {address, bytes, channel_});
        m_.TerminalCount(channel_);
        m_.counters[VMM_COUNT_CARD_BLOCKS]++;
        // Set before the line is raised, so a handler finds the reason in the ECR. It also holds
        // the port still until the driver clears it, giving one interrupt per transfer.
        ecr_ |= kServiceIntr;
        m_.AssertLine(irq_);
    }
}

} // namespace vmm
