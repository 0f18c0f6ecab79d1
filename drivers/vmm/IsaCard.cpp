// The simulated ISA card: its thread waits for the channel whose turn it is to
// be armed, has the camera fill the DMA target in place, then raises the
// channel's terminal count and the block-done bit.
#include "drivers/vmm/IsaCard.h"

#include "drivers/vmm/Machine.h"

#include <algorithm>

namespace vmm {

namespace {

} // namespace

IsaCard::IsaCard(Machine& machine, uint32_t port, int irq) : m_(machine), port_(port), irq_(irq) {}

IsaCard::~IsaCard()
{
    Stop();
}

void IsaCard::Start()
{
    thread_.Start([this](std::stop_token stop) { Body(stop); });
}

bool IsaCard::Idle() const
{
    const bool canRun = running_ && !removed_ && !hostStopped_ && !held_;
    // A starved card counts as idle even while its next channel is armed, because the camera had
    // nothing at the last look. Otherwise the card is idle when it may not run or the channel is
    // not armed; during a fill it never is.
    return !filling_ && (starved_ || !(canRun && m_.Armed(nextChannel_)));
}

uint32_t IsaCard::Read(uint32_t offset, int bytes)
{
    // With the card gone, reads give all ones in the width of the access, 0xFF for a byte, and
    // Write drops its value.
    if (removed_) return bytes == 1 ? 0xFFu : bytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    uint32_t v = 0;
    switch (offset) {
    case 0:
        v = control_;
        break;
    case 2:
        v = kIdentity;
        break;
    case 8:
        v = statusWord_;
        break;
    case 10:
        // Each bit is derived from its counter, so it stays set until the last waiting event of
        // that kind has been acknowledged.
        v = (errors_ ? 1u : 0u) | (blocks_ ? 2u : 0u) | (statuses_ ? 4u : 0u);
        break;
    default:
        v = 0;
        break;
    }
    return bytes == 1 ? v & 0xFFu : bytes == 2 ? v & 0xFFFFu : v;
}

void IsaCard::Write(uint32_t offset, uint32_t value, int bytes)
{
    if (removed_) return;
    if (offset == 0) {
        control_ = value & 1u;
        if (control_) {
            // A new acquisition: the camera's stream starts again, channel 6 first.
            running_ = true;
            hostStopped_ = false;
            streamOffset_ = 0;
            starved_ = false;
            nextChannel_ = 6;
            blocks_ = errors_ = statuses_ = 0;
            // Comes after the counters are cleared, or the interrupts configured for the start
            // would be wiped along with the old ones.
            Raise(errorsAtStart, statusAtStart, statusWordAtStart);
        } else {
            running_ = false;
        }
        m_.cardCv.notify_all();
        return;
    }
    if (offset == 12 && bytes == 1) {
        if ((value & 0xFFu) == 0xFFu) {
            hostStopped_ = true;
            m_.counters[VMM_COUNT_CARD_STOPS]++;
            return;
        }
        // One write takes off one event per bit, not all of them. With three blocks waiting,
        // writing 2 leaves two, and the line is asserted again below so that the handler is called
        // for the next.
        if ((value & 1u) && errors_) --errors_;
        if ((value & 2u) && blocks_) --blocks_;
        if ((value & 4u) && statuses_) --statuses_;
        if (errors_ || blocks_ || statuses_) m_.AssertLine(irq_);
    }
}

void IsaCard::RaiseBit(uint32_t& count)
{
    // Only the step from none to one asserts the line. Further events just count, and Write
    // asserts it again while some are left.
    if (count++ == 0) m_.AssertLine(irq_);
}

void IsaCard::Raise(int errors, int statusInterrupts, uint32_t word)
{
    if (removed_) return;
    statusWord_ = word;
    for (int i = 0; i < errors; ++i)
        RaiseBit(errors_);
    for (int i = 0; i < statusInterrupts; ++i)
        RaiseBit(statuses_);
}

void IsaCard::Remove()
{
    if (removed_) return;
    removed_ = true;
    running_ = false;
    // The line glitches as the card goes: whoever is hooked gets one last look.
    m_.AssertLine(irq_);
    m_.cardCv.notify_all();
}

void IsaCard::Hold(bool hold)
{
    held_ = hold;
    m_.cardCv.notify_all();
}

void IsaCard::Connect(std::unique_lock<std::mutex>& lock, const VmmCameraFeed* feed)
{
    // A fill works from feed_ while the lock is let go, so the feed may change only between fills.
    m_.cardCv.wait(lock, [this] { return !filling_; });
    feed_ = feed ? *feed : VmmCameraFeed{nullptr, nullptr};
}

int32_t IsaCard::Transfers(uint32_t* triples, int32_t capacity) const
{
    const int32_t n = int32_t(log_.size() / 3);
    if (triples && capacity > 0)
        std::copy(log_.begin(), log_.begin() + ptrdiff_t(std::min(n, capacity)) * 3, triples);
    // The full count is returned even when fewer triples fit, so a call with a null buffer tells
    // the size needed.
    return n;
}

void IsaCard::Body(std::stop_token stop)
{
    std::unique_lock lock(m_.mu);
    while (!stop.stop_requested()) {
        const uint32_t channel = nextChannel_;
        const bool ready = running_ && !removed_ && !hostStopped_ && !held_ && m_.Armed(channel);
        if (!ready) {
            // The whole condition is tested again after a wake-up, so a spurious one, or one meant
            // for another waiter, does no harm.
            m_.cardCv.wait(lock);
            continue;
        }
        Channel& c = m_.Dma(channel);
        const uint32_t address = c.physAddress, bytes = c.physCount;
        uint8_t* dst = m_.DmaTarget(address, bytes);
        if (!dst) {
            // The bus refuses the transfer: the card stops rather than write elsewhere.
            running_ = false;
            continue;
        }
        if (!thread_.Fill(lock, feed_, filling_, starved_, dst, streamOffset_, bytes)) continue;
        // The card can be stopped or removed while the fill has the lock open. Such a block is not
        // logged and brings neither a terminal count nor an interrupt.
        if (removed_ || !running_ || stop.stop_requested()) continue;
        streamOffset_ += bytes;
        if (log_.size() >= kTransferLogLimit)
            log_.erase(log_.begin(), log_.begin() + 3); // a deque drops its front in constant time
        log_.insert(log_.end(), {address, bytes, channel});
        // The interrupt thread needs this same lock to deliver, so a handler finds the terminal
        // count, the channel switch and the block bit all in place.
        m_.TerminalCount(channel);
        nextChannel_ = channel == 6 ? 5 : 6;
        ++blocksDone_;
        m_.counters[VMM_COUNT_CARD_BLOCKS]++;
        RaiseBit(blocks_);
        if (removeAfterBlocks > 0 && blocksDone_ >= removeAfterBlocks) Remove();
    }
}

} // namespace vmm
