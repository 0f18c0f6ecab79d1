/*
 * Plays a PCI board for the driver under simulation: port writes become firmware commands or a
 * bus-master start, and a card thread answers them and streams camera data into the host's memory.
 * Write gathers command bytes for Command, which only queues posts; Body hands these over one at a
 * time, as the host empties mailbox 2. StartBusMaster copies the host's list, which Body then
 * walks chunk by chunk. Shared state is guarded by the machine's lock, and Read and Write wake
 * Body through cardCv. A fill lets the lock go, so Body checks the state again after it.
 */
#include "drivers/vmm/MailboxBoard.h"

#include "drivers/vmm/Machine.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vmm {

namespace {
constexpr uint32_t kMailbox1Full = 0x000F0000u, kMailbox2Full = 0x00F00000u, kMailbox3Full = 0x0F000000u;
// Bounds the walk over a list that has no terminator.
constexpr uint32_t kMaxEntries = 16384;
// The largest single fill, 1 MiB, so Body gets back to waiting replies between the pieces of a
// long entry.
constexpr uint32_t kChunk = 1u << 20;
constexpr char kFirmwareName[16] = "DUNMORE FW 1.05";

// Bytes 01 02 03 04 05 become 0x01020304 and 0x05000000: the last dword is filled up with zeros.
std::vector<uint32_t> Pack(const uint8_t* bytes, size_t n)
{
    std::vector<uint32_t> dwords((n + 3) / 4);
    for (size_t i = 0; i < n; ++i)
        dwords[i / 4] |= uint32_t(bytes[i]) << (24 - 8 * (i % 4));
    return dwords;
}

// The caller makes sure that four bytes exist from at onwards; nothing is checked here.
uint32_t BigEndian(const std::vector<uint8_t>& d, size_t at)
{
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}
} // namespace

MailboxBoard::MailboxBoard(Machine& machine, uint32_t portR, int irq, uint8_t revision, bool present)
    : m_(machine), portR_(portR), irq_(irq), present_(present)
{
    // Configuration space is little-endian, so the vendor identifier is the low word of the first
    // dword. Bit 0 set in the four base addresses from 0x10 marks them as I/O ranges.
    auto put32 = [this](size_t at, uint32_t v) { std::memcpy(&config_[at], &v, 4); };
    put32(0, uint32_t(0x81E6) << 16 | 0x10E8);
    config_[4] = 0x07; // I/O, memory, bus master
    config_[8] = revision;
    config_[0x0B] = 0x04; // multimedia
    config_[0x0D] = 0x20;
    put32(0x10, PortR() | 1);
    put32(0x14, PortD() | 1);
    put32(0x18, PortL() | 1);
    put32(0x1C, PortW() | 1);
    config_[0x3C] = uint8_t(irq);
    config_[0x3D] = 1;
}

MailboxBoard::~MailboxBoard()
{
    // Body works on this object's members, so the thread is stopped while they still exist.
    Stop();
}

void MailboxBoard::Start()
{
    thread_.Start([this](std::stop_token stop) { Body(stop); });
}

void MailboxBoard::Connect(std::unique_lock<std::mutex>& lock, const VmmCameraFeed* feed)
{
    // A fill under way may still be using the old feed, so it is waited out before the feed is
    // replaced. Clearing starved_ keeps Idle from reporting the old camera's shortage.
    m_.cardCv.wait(lock, [this] { return !filling_; });
    feed_ = feed ? *feed : VmmCameraFeed{nullptr, nullptr};
    starved_ = false;
    m_.cardCv.notify_all();
}

bool MailboxBoard::Idle() const
{
    const bool canRun = running_ && present_ && !removed_;
    // A reply that is not due yet, or that waits for the host to empty mailbox 2, does not count
    // as work: the board alone cannot move it on.
    const bool postDue = !posts_.empty() && !(flags_ & kMailbox2Full) && posts_.front().due <= m_.Now();
    return !filling_ && !postDue && (starved_ || !canRun);
}

bool MailboxBoard::Owns(uint32_t port, int bytes) const
{
    const uint32_t end = port + uint32_t(bytes);
    // The 12 ports after R are D, L and W. A dword at R+0x3E would run from R into D and is
    // refused; one at W ends exactly at the limit.
    return port >= portR_ && end <= portR_ + kRPorts + 12 && !(port < PortD() && end > PortD());
}

uint32_t MailboxBoard::Read(uint32_t port, int bytes)
{
    if (!present_ || removed_) return AllOnes(bytes);
    const uint32_t at = port - portR_;
    uint32_t v = 0;
    if (at >= 0x10 && at <= 0x1C && at % 4 == 0) {
        const uint32_t box = (at - 0x10) / 4;
        v = mailbox_[box];
        // Emptying mailbox 2 clears 0x000F0000 << 4 = 0x00F00000, which drops the line and lets
        // Body deliver the next post. Mailbox 4 has no full flag to clear.
        if (box < 3) flags_ &= ~(0x000F0000u << (4 * box));
    } else if (at == 0x34) {
        v = flags_;
    } else if (at == 0x38) {
        v = 0x1400u | (flags_ & kMailbox2Full ? 0x20000u : 0u);
    } else if (port == PortD()) {
        if (!replyDwords_.empty()) {
            // A read takes the whole dword off the queue, even when it is narrower; an empty queue
            // reads 0.
            v = replyDwords_.front();
            replyDwords_.pop_front();
        }
    }
    m_.cardCv.notify_all();
    return bytes == 1 ? v & 0xFFu : bytes == 2 ? v & 0xFFFFu : v;
}

void MailboxBoard::Write(uint32_t port, uint32_t value, int bytes)
{
    if (!present_ || removed_) return;
    if (port == PortD() && bytes == 4) {
        if (commandLog.size() >= 256) commandLog.erase(commandLog.begin());
        commandLog.push_back(value);
        for (int i = 0; i < 4; ++i)
            incoming_.push_back(uint8_t(value >> (24 - 8 * i)));
        // The command byte and length take 3 bytes, so 6 data bytes make 9 and the command
        // completes with the third dword. Clearing incoming_ drops the 3 padding bytes; the next
        // command starts on a fresh dword.
        if (incoming_.size() >= 3) {
            const size_t length = size_t(incoming_[1]) << 8 | incoming_[2];
            if (incoming_.size() >= 3 + length) {
                const std::vector<uint8_t> data(incoming_.begin() + 3, incoming_.begin() + 3 + length);
                const uint8_t command = incoming_[0];
                incoming_.clear();
                Command(command, data);
            }
        }
    } else if (port == PortL() && bytes == 4) {
        StartBusMaster(value);
    } else if (port == PortW() && bytes == 2) {
        // The value 0x4C empties the record and is then stored itself as the first word.
        if (value == 0x4C) words.clear();
        words.push_back(uint16_t(value));
    }
    m_.cardCv.notify_all();
}

void MailboxBoard::Command(uint8_t command, const std::vector<uint8_t>& data)
{
    // Counted before the knobs are looked at, so an unanswered command still moves the echo on.
    // The third command, 0x81, echoes 0x381; a count from 1 keeps the echo apart from the 0 of
    // posts without one.
    ++commands_;
    if (knobs.noReply) return;
    const uint32_t echo = commands_ << 8 | command;
    const uint32_t due = m_.Now() + knobs.lateReplyMs;
    if (knobs.errorReply) {
        posts_.push_back({due, 0x8001, echo, {}});
        return;
    }
    switch (command) {
    case 0x01:
        if (data.size() < 8) {
            posts_.push_back({due, 0x8003, echo, {}});
            return;
        }
        frameBytes_ = BigEndian(data, 0);
        periodUs_ = std::min<uint32_t>(BigEndian(data, 4), 10'000'000);
        posts_.push_back({due, 0x8000, echo, {}});
        return;
    case 0x02: {
        // The camera's readout stays put while the bus master may read the camera.
        const uint32_t error = running_ || filling_ ? 4 : camera_.Configure(data) ? 0 : 3;
        posts_.push_back({due, 0x8000 | error, echo, {}});
        return;
    }
    case 0x81:
    case 0x82: {
        const std::vector<uint32_t> reply =
            command == 0x81 ? Pack(data.data(), data.size())
                            : Pack(reinterpret_cast<const uint8_t*>(kFirmwareName), sizeof kFirmwareName);
        // Two posts, because the host has to read the first status before the second one, with its
        // data on D, can follow.
        posts_.push_back({due, 0x8000, echo, {}});
        if (!knobs.noReplyData) posts_.push_back({due, 0x8000, echo, reply});
        return;
    }
    default: posts_.push_back({due, 0x8002, echo, {}}); return;
    }
}

void MailboxBoard::Deliver(uint32_t status)
{
    // Body calls this only with mailbox 2 empty, so no unread status is overwritten. The flag is
    // set before the line is asserted because Asserting derives the level from it.
    mailbox_[1] = status;
    flags_ |= kMailbox2Full;
    m_.AssertLine(irq_);
}

void MailboxBoard::StartBusMaster(uint32_t list)
{
    // Writing a list address during an acquisition starts over from the new list. Stopping with 0
    // posts no status.
    running_ = false;
    entries_.clear();
    if (list == 0) return; // stops the bus master
    for (uint32_t i = 0; i < kMaxEntries; ++i) {
        const uint8_t* e = m_.DmaTarget(list + 8 * i, 8);
        if (!e) {
            posts_.push_back({m_.Now(), 0x80, 0, {}}); // a list the bus cannot read
            return;
        }
        uint32_t entry[2];
        std::memcpy(entry, e, 8);
        if (entry[0] == 0xDEADBEEFu) break;
        // The entries are copied now, so later changes to the list in memory do not reach this
        // acquisition. A list that starts with its terminator ends at once with status 0.
        entries_.emplace_back(entry[0], entry[1]);
    }
    list_ = list;
    mailbox_[0] = list; // the first entry, from the start on
    flags_ |= kMailbox1Full;
    entry_ = 0;
    within_ = 0;
    streamed_ = 0;
    starved_ = false;
    frameDue_ = {};
    running_ = true;
}

void MailboxBoard::Body(std::stop_token stop)
{
    std::unique_lock lock(m_.mu);
    while (!stop.stop_requested()) {
        if (!present_ || removed_) {
            m_.cardCv.wait(lock);
            continue;
        }
        // Posts go out strictly in order: a front post that is not yet due holds back the ones
        // behind it.
        if (!posts_.empty() && !(flags_ & kMailbox2Full) && posts_.front().due <= m_.Now()) {
            Post p = std::move(posts_.front());
            posts_.pop_front();
            if (p.echo) {
                mailbox_[2] = p.echo;
                flags_ |= kMailbox3Full;
            }
            // Reply data replaces what a reply nobody read left on D.
            if (!p.data.empty()) replyDwords_.assign(p.data.begin(), p.data.end());
            Deliver(p.status);
            continue;
        }
        if (!running_) {
            // A post comes due by the machine's clock without a notification, so the wait is short
            // while one is queued.
            m_.cardCv.wait_for(lock, std::chrono::milliseconds(posts_.empty() ? 50 : 1));
            continue;
        }
        // The frame period holds whatever else wakes the machine's card threads;
        // replies are still delivered meanwhile.
        if (std::chrono::steady_clock::now() < frameDue_) {
            m_.cardCv.wait_until(lock, frameDue_);
            continue;
        }
        if (entry_ >= entries_.size()) {
            running_ = false;
            mailbox_[0] = list_ + 8 * uint32_t(entries_.size());
            flags_ |= kMailbox1Full;
            posts_.push_back({m_.Now(), 0, 0, {}});
            continue;
        }
        const auto [physical, size] = entries_[entry_];
        mailbox_[0] = list_ + 8 * uint32_t(entry_);
        flags_ |= kMailbox1Full;
        // Steps past a finished entry, and past one of size 0.
        if (within_ >= size) {
            ++entry_;
            within_ = 0;
            continue;
        }
        uint32_t chunk = std::min(size - within_, kChunk);
        // Ends the chunk at a frame boundary so that the test after the fill can see it. With
        // 1,500,000-byte frames and 4096-byte entries, 366 entries give 1,499,136 bytes; the next
        // chunk is 864, and the entry's other 3232 bytes open the next frame.
        if (frameBytes_) chunk = std::min<uint32_t>(chunk, frameBytes_ - uint32_t(streamed_ % frameBytes_));
        // The camera writes straight into the caller's locked pages; an unlock
        // waits for a write under way (Machine::AwaitBoardWrites).
        uint8_t* dst = m_.DmaTarget(physical + within_, chunk);
        if (!dst) {
            running_ = false; // the bus refuses the write: the board stops rather than write elsewhere
            posts_.push_back({m_.Now(), 0x80, 0, {}});
            continue;
        }
        const uint64_t offset = streamed_;
        // A fill that returns false advances nothing, so the same place in the list is tried
        // again.
        if (!thread_.Fill(lock, feed_.fill ? feed_ : camera_.Feed(), filling_, starved_, dst, offset, chunk))
            continue;
        // The host may have stopped or restarted the bus master during the fill. A chunk begun at
        // offset 1 MiB no longer matches once a restart has set streamed_ to 0, and is not
        // counted.
        if (!running_ || removed_ || stop.stop_requested() || streamed_ != offset) continue;
        streamed_ += chunk;
        within_ += chunk;
        m_.counters[VMM_COUNT_CARD_BLOCKS]++;
        if (frameBytes_ && streamed_ % frameBytes_ == 0) {
            if (knobs.acquisitionError) {
                running_ = false;
                posts_.push_back({m_.Now(), knobs.acquisitionError, 0, {}});
                continue;
            }
            // The period runs from the end of this frame; 0 lets the next one start at once.
            if (periodUs_) frameDue_ = std::chrono::steady_clock::now() + std::chrono::microseconds(periodUs_);
        }
    }
}

void MailboxBoard::Remove()
{
    // From here on reads give all ones, writes are ignored and Asserting is false. A fill still
    // under way finishes, but its data is not counted.
    removed_ = true;
    running_ = false;
    m_.cardCv.notify_all();
}

} // namespace vmm
