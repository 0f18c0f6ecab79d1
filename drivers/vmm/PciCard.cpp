/*
 * Plays a PCI capture card: a card thread takes frames from the connected camera and stores them
 * in host memory, while the host programs it and acknowledges its interrupts through ports. Write
 * sets up the ring and starts the run; Body fills slot after slot, comparing its own count of
 * written frames with the host's count of released ones, and reports through Raise. Both run under
 * the machine's lock, with cardCv waking Body when a register it depends on changes. A fill lets
 * the lock go, so Body tests again afterwards whether the card still runs.
 */
#include "drivers/vmm/PciCard.h"

#include "drivers/vmm/Machine.h"

#include <algorithm>
#include <cstring>

namespace vmm {

namespace {
// Takes off one event per write, never going below zero: with 3 frames waiting, one
// acknowledgement leaves 2 and the flag stays set.
void Acknowledge(uint32_t& count, bool bit)
{
    if (bit && count > 0) --count;
}
} // namespace

PciCard::PciCard(Machine& machine, uint32_t portA, uint32_t portB, int irq)
    : m_(machine), portA_(portA), portB_(portB), irq_(irq)
{
}

PciCard::~PciCard()
{
    Stop();
}

void PciCard::Start()
{
    thread_.Start([this](std::stop_token stop) { Body(stop); });
}

void PciCard::Connect(std::unique_lock<std::mutex>& lock, const VmmCameraFeed* feed)
{
    // The feed is replaced only between fills, since one under way may still be using it. A null
    // feed unplugs the camera.
    m_.cardCv.wait(lock, [this] { return !filling_; });
    feed_ = feed ? *feed : VmmCameraFeed{nullptr, nullptr};
    starved_ = false;
    m_.cardCv.notify_all();
}

bool PciCard::Idle() const
{
    const bool canRun = running_ && !removed_ && (control_ & 0x80) && frameBytes_ > 0;
    return !filling_ && (starved_ || !canRun);
}

void PciCard::Body(std::stop_token stop)
{
    std::unique_lock lock(m_.mu);
    while (!stop.stop_requested()) {
        const bool listed = !regions_.empty();
        const uint64_t ring = listed ? regionBytes_ : ringBytes_;
        // Whole slots only: a ring of 1,000,000 bytes with frames of 300,000 has 3 slots and
        // leaves the rest unused. No slots at all puts the card to sleep.
        const uint32_t ringSlots = frameBytes_ ? uint32_t(ring / frameBytes_) : 0;
        if (!running_ || removed_ || !(control_ & 0x80) || ringSlots == 0) {
            m_.cardCv.wait(lock);
            continue;
        }
        // A frame the camera sends while every slot holds one the host has not
        // released lands in the card's FIFO only: that is an overrun.
        const bool full = written_ - released_ >= ringSlots;
        // A copy of the frame size, because the host can program a new one while the fill has let
        // the lock go.
        const uint32_t address = ringAddress_ + uint32_t(written_ % ringSlots) * frameBytes_, bytes = frameBytes_;
        uint8_t* dst = nullptr;
        if (full || listed) {
            // A frame for a region list is also gathered here first, as it may span several
            // regions.
            fifo_buffer_.resize(bytes);
            dst = fifo_buffer_.data();
        } else if (!(dst = m_.DmaTarget(address, bytes))) {
            running_ = false; // the bus refuses the write: the card stops rather than write elsewhere
            continue;
        }
        if (!thread_.Fill(lock, feed_, filling_, starved_, dst, written_ * bytes, bytes)) continue;
        if (full && running_ && !removed_) {
            // The slot may have come free while the frame arrived.
            bool placed = false;
            if (written_ - released_ < ringSlots) {
                if (listed) {
                    placed = WriteRegions(uint64_t(written_ % ringSlots) * bytes, fifo_buffer_.data(), bytes);
                } else if (uint8_t* slot = m_.DmaTarget(address, bytes)) {
                    std::memcpy(slot, fifo_buffer_.data(), bytes);
                    placed = true;
                }
            }
            if (!placed) {
                // The frame is lost and written_ stays as it was. The host has to start a new run,
                // which also clears the overrun count.
                running_ = false;
                ++overruns_;
                m_.AssertLine(irq_);
                continue;
            }
        } else if (listed && running_ && !removed_ &&
                   !WriteRegions(uint64_t(written_ % ringSlots) * bytes, fifo_buffer_.data(), bytes)) {
            running_ = false; // a region the bus refuses: the card stops rather than write elsewhere
            continue;
        }
        // A frame that arrives after a stop or removal is neither counted nor reported.
        if (removed_ || !running_ || stop.stop_requested()) continue;
        ++written_;
        m_.counters[VMM_COUNT_CARD_BLOCKS]++;
        Raise(1, 0, 0, 0, 0);
    }
}

// Writes a frame that starts offset bytes into the joined regions. With two regions of 4096,
// offset 3000 and 2000 bytes, 1096 go to the end of the first and 904 to the start of the second.
// False means that the bus refused a piece or the regions ended too early; earlier pieces are then
// already written.
bool PciCard::WriteRegions(uint64_t offset, const uint8_t* frame, uint32_t bytes)
{
    uint64_t at = 0;
    for (const auto& [physical, size] : regions_) {
        if (bytes == 0) break;
        if (offset < at + size) {
            const uint32_t within = uint32_t(offset - at), take = std::min<uint32_t>(size - within, bytes);
            uint8_t* dst = m_.DmaTarget(physical + within, take);
            if (!dst) return false;
            std::memcpy(dst, frame, take);
            frame += take;
            bytes -= take;
            // Moves offset to the start of the next region, so the copy goes on there from its
            // first byte.
            offset += take;
        }
        at += size;
    }
    return bytes == 0;
}

bool PciCard::Owns(uint32_t port, int bytes) const
{
    const uint32_t end = port + uint32_t(bytes);
    // An access has to lie wholly within one block.
    return (port >= portA_ && end <= portA_ + kBlockAPorts) || (port >= portB_ && end <= portB_ + kBlockBPorts);
}

uint32_t PciCard::Flags() const
{
    // The flags are derived from the counts, so each stays set until its last event is
    // acknowledged.
    return (fifo_ ? 1u : 0u) | (frames_ ? 2u : 0u) | (statuses_ ? 4u : 0u) | (overruns_ ? 0x10u : 0u);
}

bool PciCard::Asserting() const
{
    return !removed_ && Flags() != 0;
}

uint32_t PciCard::Read(uint32_t port, int bytes)
{
    // Reading changes nothing on this card: flags go only through acknowledgement, a new run or
    // removal. An offset not listed below reads 0.
    if (removed_) return AllOnes(bytes);
    uint32_t v = 0;
    if (port == portA_)
        v = ringAddress_;
    else if (port == portA_ + 4)
        v = ringBytes_;
    else if (port == portA_ + 8)
        v = frameBytes_;
    else if (port == portA_ + 0xC)
        v = released_;
    else if (port == portA_ + 0x10)
        v = running_ ? 1 : 0;
    else if (port == portA_ + 0x38)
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
    // The dword registers take full dword writes only; a narrower one is ignored.
    if (port == portA_ && bytes == 4) {
        ringAddress_ = value;
    } else if (port == portA_ + 4 && bytes == 4) {
        ringBytes_ = value;
    } else if (port == portA_ + 8 && bytes == 4) {
        frameBytes_ = value;
    } else if (port == portA_ + 0xC && bytes == 4) {
        // The host writes its running total, not an increment. The wake-up lets Body see the freed
        // slot.
        released_ = value;
        m_.cardCv.notify_all();
    } else if (port == portA_ + 0x14 && bytes == 4) {
        listAddress_ = value;
    } else if (port == portA_ + 0x18 && bytes == 4) {
        listEntries_ = value;
    } else if (port == portA_ + 0x10) {
        // Writing 1 to a card already running also starts over, dropping events not yet
        // acknowledged.
        running_ = (value & 1) != 0;
        if (running_) {
            // The region list is read once, as the bus master starts.
            regions_.clear();
            regionBytes_ = 0;
            // The limit of 65536 entries keeps the list within 512 KiB. Without entries regions_
            // stays empty, and Body uses the ring address and size instead.
            const uint8_t* list = listEntries_ && listEntries_ <= 65536 ? m_.DmaTarget(listAddress_, listEntries_ * 8) : nullptr;
            for (uint32_t i = 0; list && i < listEntries_; ++i) {
                uint32_t entry[2];
                std::memcpy(entry, list + size_t(i) * 8, 8);
                regions_.emplace_back(entry[0], entry[1]);
                regionBytes_ += entry[1];
            }
            // A new acquisition: the camera's stream starts again.
            written_ = 0;
            released_ = 0;
            starved_ = false;
            frames_ = fifo_ = statuses_ = overruns_ = 0;
        }
        m_.cardCv.notify_all();
    } else if (port == portB_) {
        // A byte write keeps the high byte: 0x0180 written with 0x10 becomes 0x0110, which clears
        // bit 7 and stops the card.
        control_ = bytes == 1 ? (control_ & 0xFF00u) | (value & 0xFFu) : value & 0xFFFFu;
        m_.cardCv.notify_all();
    } else if (port == portB_ + 4) {
        Acknowledge(fifo_, value & 1);
        Acknowledge(frames_, value & 2);
        Acknowledge(statuses_, value & 4);
        Acknowledge(overruns_, value & 0x10);
    } else if (port == portB_ + 0x18 && bytes == 1) {
        index_ = value & 0xFFu;
    } else if (port == portB_ + 0x19 && bytes == 1) {
        // The index stays selected, so further data bytes pair with the same one. Index 0x12 and
        // data 0x34 are kept as 0x1234; once 4096 pairs are held, later ones are dropped.
        if (pairs_.size() < 4096) pairs_.push_back(uint16_t(index_ << 8 | (value & 0xFFu)));
    }
}

// Called with the machine's lock held. The status word changes only when a status event comes with
// it, and framesFinished_ keeps counting across runs.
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
    // Tests the flags as a whole, so events still waiting from earlier calls assert the line
    // again.
    if (Asserting()) m_.AssertLine(irq_);
}

void PciCard::Remove()
{
    if (removed_) return;
    removed_ = true;
    // Its level drops: the next interrupt on the shared line finds it gone.
    running_ = false;
    m_.cardCv.notify_all();
    // With the counts at zero no flag is left to hold the line, and Raise adds none once removed_
    // is set.
    frames_ = fifo_ = statuses_ = overruns_ = 0;
}

} // namespace vmm
