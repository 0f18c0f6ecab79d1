#include "drivers/vmm/PciCard.h"

#include "drivers/vmm/Machine.h"

namespace vmm {

namespace {
uint32_t AllOnes(int bytes)
{
    return bytes == 1 ? 0xFFu : bytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
}
void Acknowledge(uint32_t& count, bool bit)
{
    if (bit && count > 0) --count;
}
} // namespace

PciCard::PciCard(Machine& machine, uint32_t portA, uint32_t portB, int irq)
    : m_(machine), portA_(portA), portB_(portB), irq_(irq)
{
}

bool PciCard::Owns(uint32_t port, int bytes) const
{
    const uint32_t end = port + uint32_t(bytes);
    return (port >= portA_ && end <= portA_ + kBlockAPorts) || (port >= portB_ && end <= portB_ + kBlockBPorts);
}

uint32_t PciCard::Flags() const
{
    return (fifo_ ? 1u : 0u) | (frames_ ? 2u : 0u) | (statuses_ ? 4u : 0u) | (overruns_ ? 0x10u : 0u);
}

bool PciCard::Asserting() const
{
    return !removed_ && Flags() != 0;
}

uint32_t PciCard::Read(uint32_t port, int bytes)
{
    if (removed_) return AllOnes(bytes);
    uint32_t v = 0;
    if (port == portA_ + 0x38)
        v = Flags() ? 0x10000u : 0u;
    else if (port == portB_)
        v = control_;
    else if (port == portB_ + 4)
        v = Flags();
    else if (port == portB_ + 8)
        v = statusWord_;
    return bytes == 1 ? v & 0xFFu : bytes == 2 ? v & 0xFFFFu : v;
}

void PciCard::Write(uint32_t port, uint32_t value, int bytes)
{
    if (removed_) return;
    if (port == portB_) {
        control_ = bytes == 1 ? (control_ & 0xFF00u) | (value & 0xFFu) : value & 0xFFFFu;
    } else if (port == portB_ + 4) {
        Acknowledge(fifo_, value & 1);
        Acknowledge(frames_, value & 2);
        Acknowledge(statuses_, value & 4);
        Acknowledge(overruns_, value & 0x10);
    } else if (port == portB_ + 0x18 && bytes == 1) {
        index_ = value & 0xFFu;
    } else if (port == portB_ + 0x19 && bytes == 1) {
        if (pairs_.size() < 4096) pairs_.push_back(uint16_t(index_ << 8 | (value & 0xFFu)));
    }
}

void PciCard::Raise(uint32_t frames, uint32_t fifo, uint32_t statuses, uint32_t statusWord, uint32_t overruns)
{
    if (removed_) return;
    // A stopped card (control bit 7 clear) finishes no frames.
    if (control_ & 0x80) {
        frames_ += frames;
        framesFinished_ += frames;
    }
    fifo_ += fifo;
    if (statuses) statusWord_ = statusWord;
    statuses_ += statuses;
    overruns_ += overruns;
    if (Asserting()) m_.AssertLine(irq_);
}

void PciCard::Remove()
{
    if (removed_) return;
    removed_ = true;
    // Its level drops: the next interrupt on the shared line finds it gone.
    frames_ = fifo_ = statuses_ = overruns_ = 0;
}

} // namespace vmm
