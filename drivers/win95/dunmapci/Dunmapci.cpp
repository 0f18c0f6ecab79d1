// DUNMAPCI: the second camera line's PCI boards (mailbox bridge with a bus
// master). Up to eight boards found through the Plug and Play keys; a
// command/reply protocol over the mailboxes, one transaction per board at a
// time; one acquisition per board straight into a caller's locked buffer
// through a scatter list; a board state the caller polls.
//
// Requests run on the callers' threads, the board interrupt on the machine's
// interrupt thread. What both touch is atomic; list changes hold the handler
// off. Every pointer a caller hands in is used through the machine's checked
// copies only.
#include "drivers/win95/dunmapci/Dunmapci.h"

#include "drivers/vmm/Vmm.h"
#include "drivers/win95/dunmapci/ScatterList.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace vmm;
using namespace dunmapci;

// Declared with C linkage ahead of its definition at the end, which keeps that linkage, so the
// exported symbol has its plain, unmangled name.
extern "C" DeviceDescriptionBlock DUNMAPCI_DDB;

namespace {

constexpr uint32_t kTimeoutMs = 1200;
// Written to r + 0x38 at load, at open and at the end of each claimed interrupt; it contains the
// 0x20000 bit that the handler tests in that same register.
constexpr uint32_t kRearm = 0x20021400u;
constexpr uint32_t kBusMasterStart = 0x08009300u;
constexpr uint32_t kMaxListPages = 128;
constexpr uint32_t kDescriptorBytes = 16;
// Bounds the kernel copy that WriteWords makes of one caller's data.
constexpr uint32_t kMaxWordBytes = 1u << 20;

struct Board;

// Holds a reference into gBoards, whose elements live as long as the module, so the handler cannot
// outlive its board. Release unhooks it before destroying it.
class BoardInterrupt : public VSharedHardwareInt
{
public:
    BoardInterrupt(int irq, Board& board) : VSharedHardwareInt(irq, 0, 0, nullptr), board_(board) {}
    bool OnSharedHardwareInt(VMHANDLE) override;

private:
    Board& board_;
};

// Ends a wait for a reply that does not come. AwaitReplies sets it anew for each wait, so a
// transaction with reply data may wait twice kTimeoutMs.
class ReplyTimeOut : public VGlobalTimeOut
{
public:
    explicit ReplyTimeOut(Board& board) : VGlobalTimeOut(kTimeoutMs, nullptr), board_(board) {}
    void handler(VMHANDLE, uint32_t) override;

private:
    Board& board_;
};

struct Board
{
    bool found = false;
    // Read by the handler and by callers that hold no lock, hence atomic. Once set, absent stays
    // set until the next Load; closing and reopening does not clear it.
    std::atomic<bool> open{false}, absent{false};
    // I/O port bases from the first four base addresses: r for the mailbox and control registers,
    // d for command and reply bytes, l for the list's physical address, w for WriteWords.
    uint16_t r = 0, d = 0, l = 0, w = 0;
    int irq = 0;
    uint8_t revision = 0;
    // Stored and handed back by the parameter requests; neither is sent to the board here, and
    // Load leaves them as they are.
    uint16_t paramA = 0, paramB = 0;
    // The acquisition.
    void* buffer = nullptr;
    uint32_t total = 0;
    // 0 for none, 1 once StartDma has started, 2 after the first command that follows. At 2
    // Transact refuses further commands, until the handler sees a message from the board or the
    // list is released.
    std::atomic<int> transfer{0};
    // kIdle, kAcquiring or the result of a finished acquisition. The handler stores the result and
    // DmaStatus reports it once before going back to kIdle.
    std::atomic<uint32_t> state{kIdle};
    uint32_t frames = 0, frameSize = 0;
    // The list block: descriptor, then the entries; listPhysical is its first entry's.
    uint8_t* block = nullptr;
    uint32_t listPhysical = 0;
    bool listLocked = false;
    // The exact range that was locked, kept apart from buffer and total so the unlock matches the
    // lock even after those have changed.
    uintptr_t lockedLinear = 0;
    uint32_t lockedBytes = 0;
    // Entries in the list, not counting the terminator that follows them.
    uint32_t used = 0;
    Splits splits;
    std::unique_ptr<BoardInterrupt> interrupt;
    // The transaction: the handler counts the replies whose echo names the
    // command sent last, and wakes the waiting request.
    std::unique_ptr<VSemaphore> semaphore;
    std::unique_ptr<ReplyTimeOut> timeOut;
    // sent numbers the commands and is not restarted by a close or an open; expect is the number
    // whose replies the handler accepts now.
    std::atomic<uint32_t> sent{0}, expect{0};
    std::atomic<int> replies{0};
    std::atomic<bool> failed{false}, timedOut{false};
    // Separate from request so that a status poll does not have to wait while a command waits for
    // its reply. Code that needs both takes them together with scoped_lock, which avoids a
    // deadlock over their order.
    std::mutex transact; // one transaction at a time
    std::mutex request;  // the other requests of this board

    ScatterRegion* Entries() { return reinterpret_cast<ScatterRegion*>(block + kDescriptorBytes); }
};

Board gBoards[kMaxBoards];
uint32_t gCount = 0;
uint32_t gListPages = 0;

// List entries StartDma may fill, at 512 eight-byte entries to a page. One page is held back,
// which leaves room for the descriptor, and one entry is kept for the terminator: 128 pages give
// 127 * 512 - 1 = 65023. With a single page this would wrap, but StartDma's size check has by then
// refused any buffer that is not empty.
uint32_t Available()
{
    return (gListPages - 1) * 512 - 1;
}

void ReplyTimeOut::handler(VMHANDLE, uint32_t)
{
    // Set before the signal, so the woken waiter sees why it was woken.
    board_.timedOut = true;
    if (board_.semaphore) board_.semaphore->signal();
}

// Turns the status word of a finished acquisition into the state callers poll. The table's order
// decides when several bits are set: 0x06 answers 115 for bit 0x02, not 106. A word with none of
// the listed bits is passed on as its low 16 bits, so 0x100 answers 256.
uint16_t AcquisitionResult(uint32_t word)
{
    if (word == 0) return kDone;
    static constexpr std::pair<uint32_t, uint16_t> kBits[] = {{0x02, 115}, {0x04, 106}, {0x08, 112}, {0x10, 107},
                                                               {0x20, 114}, {0x40, 115}, {0x80, 104}};
    for (const auto& [bit, code] : kBits)
        if (word & bit) return code;
    return uint16_t(word);
}

// The board gone (registers all ones): nothing of it is claimed from now on,
// and a waiting transaction ends.
void MarkAbsent(Board& b)
{
    b.absent = true;
    b.failed = true;
    if (b.semaphore) b.semaphore->signal();
}

// Runs on a line other devices may share: false passes the interrupt on, and the EOI is sent just
// for an interrupt the board claims. It touches registers, atomics and the semaphore but not the
// list, so it may run before the list block exists.
bool BoardInterrupt::OnSharedHardwareInt(VMHANDLE)
{
    Board& b = board_;
    if (b.absent) return false;
    const uint32_t control = InDword(uint16_t(b.r + 0x38));
    if (control == 0xFFFFFFFFu) {
        MarkAbsent(b);
        return false;
    }
    if (!(control & 0x20000u)) return false;
    const uint32_t flags = InDword(uint16_t(b.r + 0x34));
    if (flags & 0x00F00000u) {
        // Any message in this mailbox ends the pending state, so Transact takes commands again.
        b.transfer = 0;
        // The echo's upper 24 bits carry the command number: with expect at 5, an echo of
        // 0x000005xx matches. Without a flagged echo the number is 0.
        const uint32_t echo = flags & 0x0F000000u ? InDword(uint16_t(b.r + 0x18)) : 0;
        const uint32_t status = InDword(uint16_t(b.r + 0x14));
        // Bit 0x8000 tells a command's reply from the end of an acquisition. In a reply the low
        // twelve bits are the error: 0x8000 counts as a good reply, 0x8003 fails the transaction.
        if (status & 0x8000u) {
            // A reply to a command given up on (late) is not the current one's.
            if (b.open && b.semaphore && echo >> 8 == (b.expect & 0xFFFFFFu)) {
                if (status & 0xFFFu)
                    b.failed = true;
                else
                    ++b.replies;
                b.semaphore->signal();
            }
        } else {
            b.state = AcquisitionResult(status);
        }
    }
    // The board is re-armed before the EOI. On a level-triggered PCI line, an EOI given while the
    // request still stands brings the interrupt straight back.
    OutDword(uint16_t(b.r + 0x38), kRearm);
    sendPhysicalEOI();
    return true;
}

// ---- the list --------------------------------------------------------------------------

void StopBusMaster(Board& b)
{
    // Clears the port where StartDma put the list address; a board that is gone is not written to.
    if (!b.absent) OutDword(b.l, 0);
}

// Gives the caller's pages back. The board must no longer be writing to them: callers stop the bus
// master first, or come here after the acquisition's end or the board's removal. Without a locked
// list it does nothing, so it may be called more than once.
void ReleaseList(Board& b)
{
    InterruptsOff off;
    if (!b.listLocked) return;
    // Undoes the splits StartDma recorded, while used still gives the length of the list.
    JoinList(b.Entries(), b.used, b.splits);
    VDMAD_Scatter_Unlock(b.lockedLinear, b.lockedBytes);
    b.listLocked = false;
    b.used = 0;
    // A command held pending by this acquisition would otherwise block Transact after the list is
    // gone.
    if (b.transfer == 2) b.transfer = 0;
}

// Marks the first and last four bytes of each frame that fits whole in the buffer. With frameSize
// 1000, total 2500 and three frames it writes at 0, 996, 1000 and 1996, then stops because the
// third would end at 3000. Below 8 bytes the two words would overlap, and 0 means no frames were
// set. The product is 64-bit so a large frame size cannot wrap past the check.
void WriteGuardWords(Board& b)
{
    if (b.frameSize < 8) return;
    auto* base = static_cast<uint8_t*>(b.buffer);
    for (uint32_t k = 0; k < b.frames && uint64_t(k + 1) * b.frameSize <= b.total; ++k) {
        uint8_t* slot = base + size_t(k) * b.frameSize;
        CopyToClient(slot, &kGuardFirst, 4);
        CopyToClient(slot + b.frameSize - 4, &kGuardLast, 4);
    }
}

// ---- requests --------------------------------------------------------------------------

Board* Found(uint32_t index)
{
    // gCount is the highest found index plus one, not a number of boards, so an index below it can
    // still be a gap.
    return index < gCount && gBoards[index].found ? &gBoards[index] : nullptr;
}

// A found board that is open and still there; null answers 50.
Board* Usable(uint32_t index)
{
    Board* b = Found(index);
    return b && b->open && !b->absent ? b : nullptr;
}

// Reads each of the three mailboxes whose flags show content and drops the value. The mask moves
// four bits per mailbox: 0x000F0000 for r + 0x10, 0x00F00000 for r + 0x14, 0x0F000000 for r +
// 0x18.
void DrainMailboxes(Board& b)
{
    const uint32_t flags = InDword(uint16_t(b.r + 0x34));
    for (uint32_t box = 0; box < 3; ++box)
        if (flags & (0x000F0000u << (4 * box))) InDword(uint16_t(b.r + 0x10 + 4 * box));
}

// Opens a board for one user at a time; a second open is refused until CloseBoard. Messages left
// in the mailboxes are dropped first, so they do not meet the new semaphore.
uint16_t OpenBoard(uint32_t index)
{
    Board* b = Found(index);
    if (!b || b->open || b->absent) return kBadBoard;
    std::scoped_lock lock(b->transact, b->request);
    DrainMailboxes(*b);
    OutDword(uint16_t(b->r + 0x38), kRearm);
    {
        InterruptsOff off;
        b->semaphore = std::make_unique<VSemaphore>();
        b->timeOut = std::make_unique<ReplyTimeOut>(*b);
        b->failed = false;
        // Set last, because Transact and the handler take an open board to have its semaphore and
        // time-out.
        b->open = true;
    }
    return kOk;
}

// Works in two steps. Clearing open and signalling makes a waiting transaction leave at once;
// taking both locks then waits until it has left, and only after that are the objects it used
// destroyed. A list still locked is not given back here: Reset, the next StartDma or Release does
// that.
uint16_t CloseBoard(uint32_t index)
{
    Board* b = Found(index);
    if (!b || !b->open) return kBadBoard;
    {
        InterruptsOff off;
        b->open = false;
        b->failed = true;
        b->semaphore->signal(); // a waiting transaction leaves with 0x35
    }
    std::scoped_lock lock(b->transact, b->request);
    InterruptsOff off;
    b->timeOut.reset();
    b->semaphore.reset();
    return kOk;
}

// Waits for the handler to count `replies` good replies; false on an error
// reply, the time-out, a close or the board's removal.
bool AwaitReplies(Board& b, int replies)
{
    // The loop tests the counters and flags after each wake-up, so a stray signal costs one more
    // turn and nothing else. The result does not look at timedOut: a reply counted just as the
    // time ran out still succeeds.
    b.timedOut = false;
    b.timeOut->Set();
    while (b.replies < replies && !b.failed && !b.timedOut && b.open && !b.absent)
        b.semaphore->wait();
    b.timeOut->Cancel();
    return b.replies >= replies && !b.failed && b.open && !b.absent;
}

// Sends one command and collects its answer. The first good reply acknowledges the command; when
// reply bytes are wanted, a second one tells that they can be read from d. The lock is held
// throughout, so replies cannot mix with those of another caller.
uint16_t Transact(uint32_t index, uint8_t command, const std::vector<uint8_t>& data, uint32_t replyLength,
                  std::vector<uint8_t>& reply)
{
    Board* b = Found(index);
    if (!b) return kBadBoard;
    std::lock_guard lock(b->transact);
    if (!b->open || b->absent) return kBadBoard;
    if (b->transfer == 2) return kCommandPending;
    if (b->transfer == 1) b->transfer = 2;
    if (data.size() > kMaxData || replyLength > kMaxData) return kDataTooLong;
    {
        // Signals and replies left by a command given up on belong to nobody.
        InterruptsOff off;
        b->semaphore->drain();
        b->replies = 0;
        b->failed = false;
        // Set before the first byte goes out, so the handler knows the number when the reply
        // comes.
        b->expect = ++b->sent;
    }
    // The command byte, the data length high byte first, then the data. Bytes are packed from the
    // top of each dword and the last is padded with zeros: command 0x12 with data AA BB goes out
    // as 0x120002AA, 0xBB000000.
    std::vector<uint8_t> bytes{command, uint8_t(data.size() >> 8), uint8_t(data.size())};
    bytes.insert(bytes.end(), data.begin(), data.end());
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t dword = 0;
        for (size_t k = 0; k < 4 && i + k < bytes.size(); ++k)
            dword |= uint32_t(bytes[i + k]) << (24 - 8 * k);
        OutDword(b->d, dword);
    }
    if (!AwaitReplies(*b, 1)) return kNoReply;
    if (replyLength == 0) return kOk;
    // replies is not cleared between the waits, so a second reply that has already come passes at
    // once. kNoReplyData is kept for a plain time-out; an error reply, a close or a removal
    // answers kNoReply.
    if (!AwaitReplies(*b, 2)) return b->open && !b->absent && !b->failed ? kNoReplyData : kNoReply;
    reply.resize(replyLength);
    // Reads whole dwords and keeps what was asked for: 6 bytes take two reads, and the last two
    // bytes are dropped.
    for (uint32_t i = 0; i < replyLength; i += 4) {
        const uint32_t dword = InDword(b->d);
        for (uint32_t k = 0; k < 4 && i + k < replyLength; ++k)
            reply[i + k] = uint8_t(dword >> (24 - 8 * k));
    }
    return kOk;
}

// Locks the caller's buffer, builds its scatter list in the board's block and starts the board on
// it. It replaces the acquisition before it, whose list is released first because the new one is
// built in the same block.
uint16_t StartDma(uint32_t index, uint32_t bytes, void* buffer)
{
    Board* b = Usable(index);
    if (!b) return kBadBoard;
    std::lock_guard lock(b->request);
    // Room for one list entry per page: 128 list pages allow 127 * 512 pages of buffer, 266338304
    // bytes.
    if (uint64_t(bytes) > uint64_t(gListPages - 1) * 512 * PAGESIZE) return kBufferTooLarge;
    // An empty buffer succeeds before anything is stopped, so a running acquisition goes on.
    if (bytes == 0) return kOk;
    // The board writes into it: a read-only page would fault in the bus master.
    if (!ClientRangeWritable(buffer, bytes)) return kShortInput;
    // The previous list, unlocked with its own range.
    StopBusMaster(*b);
    ReleaseList(*b);
    InterruptsOff off;
    const auto linear = reinterpret_cast<uintptr_t>(buffer);
    uint32_t used = 0;
    // Pages touched, not bytes divided by the page size: 0x20 bytes at 0x1FF0 cross a boundary and
    // need 2.
    const uint32_t pages = uint32_t((linear + bytes + PAGESIZE - 1) / PAGESIZE - linear / PAGESIZE);
    const uint32_t locked = VDMAD_Scatter_Lock(linear, bytes, b->Entries(), Available(), &used);
    if (locked != pages) {
        // A partial lock: give back what it took.
        const uint64_t span = uint64_t(locked) * PAGESIZE - linear % PAGESIZE;
        // The first page counts only from the buffer's offset in it: one page locked at offset
        // 0xFF0 covers 16 bytes.
        if (locked) VDMAD_Scatter_Unlock(linear, uint32_t(std::min<uint64_t>(bytes, span)));
        return kNotLockable;
    }
    Splits splits;
    // An entry cannot be longer than the whole buffer, so up to 0x3FFFFFF bytes there is nothing
    // to split. The full range is locked by now, so a failure unlocks all of it.
    if (bytes > 0x3FFFFFFu && !SplitList(b->Entries(), used, Available(), splits)) {
        VDMAD_Scatter_Unlock(linear, bytes);
        return kBufferTooLarge;
    }
    // Fits because Available() leaves this one entry free.
    b->Entries()[used] = {kListTerminator, 0};
    b->used = used;
    b->splits = splits;
    b->listLocked = true;
    b->lockedLinear = linear;
    b->lockedBytes = bytes;
    b->buffer = buffer;
    b->total = bytes;
    b->transfer = 1;
    b->state = kAcquiring;
    WriteGuardWords(*b);
    // Last, when the list, the state and the guard words are in place: the board may write at
    // once, and its data must land over the guard words, not under them.
    OutDword(b->l, b->listPhysical);
    return kOk;
}

// Reports the state and how many bytes have arrived. The board's position is a physical address in
// the list; the entries before it are complete, so their sizes are added up. With the list at
// 0x10010 and the position at 0x10020 the entry is 2, and entries 0 and 1 count.
uint16_t DmaStatus(uint32_t index, uint32_t& transferred)
{
    Board* b = Found(index);
    if (!b) return kBadBoard;
    std::lock_guard lock(b->request);
    // The state before the list position: the board moves its position to the
    // list's end before it reports the end, so an end read first comes with the
    // final position; the other order could pair the end with an older position
    // and report a finished transfer as nothing arrived.
    const uint32_t state = b->state;
    const uint32_t at = b->absent ? 0xFFFFFFFFu : InDword(uint16_t(b->r + 0x10));
    if (at == 0xFFFFFFFFu) {
        // Removed: the list is given back, the board is gone from now on.
        b->absent = true;
        ReleaseList(*b);
        return kBadBoard;
    }
    // Checked after the removal, so a board that is closed and gone still has its list given back.
    if (!b->open) return kBadBoard;
    // Mailbox 1 still empty: nothing has arrived yet while acquiring.
    transferred = at == 0 && state == kAcquiring ? 0 : b->total;
    if (at != 0 && b->listLocked) {
        const uint32_t entry = (at - b->listPhysical) / 8;
        // A position at the terminator or outside the list keeps the full total set above; one
        // below the list's start wraps to a large index and ends here too.
        if (entry < b->used) {
            transferred = 0;
            for (uint32_t i = 0; i < entry; ++i) {
                if (b->Entries()[i].bytes == 0) {
                    transferred = 0;
                    break;
                }
                transferred += b->Entries()[i].bytes;
            }
        }
    }
    // Without a list there is no transfer to measure, whatever the position register still holds.
    if (!b->listLocked) transferred = 0;
    if (state == kAcquiring) return kAcquiring;
    if (state != kIdle) {
        // Done or failed: said once, then the board is idle.
        ReleaseList(*b);
        b->state = kIdle;
        return uint16_t(state);
    }
    return kIdle;
}

// Abandons the acquisition and any result not yet read. The frame size and count stay for the next
// StartDma.
uint16_t Reset(uint32_t index)
{
    Board* b = Usable(index);
    if (!b) return kBadBoard;
    std::lock_guard lock(b->request);
    StopBusMaster(*b);
    ReleaseList(*b);
    b->total = 0;
    b->transfer = 0;
    b->state = kIdle;
    return kOk;
}

// The caller's words are copied in full before the first port write, so a bad pointer sends
// nothing. An odd byte count drops the last byte: 5 bytes send 2 words.
uint16_t WriteWords(uint32_t index, uint32_t bytes, const uint16_t* words)
{
    Board* b = Usable(index);
    if (!b) return kBadBoard;
    if (bytes > kMaxWordBytes) return kBufferTooLarge;
    std::vector<uint16_t> copy(bytes / 2);
    if (!CopyFromClient(copy.data(), words, copy.size() * 2)) return kShortInput;
    std::lock_guard lock(b->request);
    OutWord(b->w, 0x4C);
    for (uint16_t word : copy)
        OutWord(b->w, word);
    return kOk;
}

// ---- the request block -----------------------------------------------------------------

template <typename Record> bool In(const DiocParams* p, Record& r)
{
    return p->inBuffer && p->inBytes >= sizeof r && CopyFromClient(&r, p->inBuffer, sizeof r);
}

// A refused request (0xFFFF) writes nothing.
uint32_t Answer(DiocParams* p, uint16_t result)
{
    if (result != kShortInput && p->outBuffer && p->outBytes >= 2 && CopyToClient(p->outBuffer, &result, 2) && p->bytesReturned)
        *p->bytesReturned = 2;
    return result;
}

// A value request: the value in the output's first word, result 0.
uint32_t Value(DiocParams* p, uint16_t value)
{
    if (!p->outBuffer || p->outBytes < 2 || !CopyToClient(p->outBuffer, &value, 2)) return kShortInput;
    if (p->bytesReturned) *p->bytesReturned = 2;
    return kOk;
}

// Answers one DeviceIoControl request. Closing the handle does not close boards: an opened one
// stays open until CLOSE_BOARD or the driver's exit.
uint32_t Request(DiocParams* p)
{
    if (p->bytesReturned) *p->bytesReturned = 0;
    switch (p->ioControlCode) {
    case DIOC_OPEN:
    case DIOC_CLOSEHANDLE: return 0;
    case DUNMAPCI_IOCTL_CLOSE_BOARD:
    case DUNMAPCI_IOCTL_RESET: {
        uint32_t board = 0;
        if (!In(p, board)) return kShortInput;
        return Answer(p, p->ioControlCode == DUNMAPCI_IOCTL_RESET ? Reset(board) : CloseBoard(board));
    }
    case DUNMAPCI_IOCTL_OPEN_BOARD: {
        BoardRecord r{};
        return Answer(p, In(p, r) ? OpenBoard(r.board) : kBadBoard);
    }
    case DUNMAPCI_IOCTL_TRANSACT: {
        TransactRecord r{};
        if (!In(p, r)) return kShortInput;
        // Checked before the vectors are made, so a caller's length cannot drive a huge
        // allocation.
        if (r.dataLength > kMaxData || r.replyLength > kMaxData) return Answer(p, kDataTooLong);
        std::vector<uint8_t> data(r.dataLength);
        if (!CopyFromClient(data.data(), r.data, data.size())) return kShortInput;
        // Reads the reply buffer just to find a bad pointer now; once the command is sent, the
        // board has carried it out and its reply would be lost.
        std::vector<uint8_t> scratch(r.replyLength);
        if (!CopyFromClient(scratch.data(), r.reply, scratch.size())) return kShortInput;
        std::vector<uint8_t> reply;
        const uint16_t result = Transact(r.board, uint8_t(r.command), data, r.replyLength, reply);
        if (result == kOk && !reply.empty() && !CopyToClient(r.reply, reply.data(), reply.size()))
            return kShortInput;
        return Answer(p, result);
    }
    case DUNMAPCI_IOCTL_GET_API_VERSION: return Value(p, 2);
    case DUNMAPCI_IOCTL_GET_MAX_PAGES: return Value(p, kMaxListPages);
    case DUNMAPCI_IOCTL_GET_TIMEOUT: return Value(p, 1000);
    case DUNMAPCI_IOCTL_GET_DMA_STATUS: {
        StatusRecord r{};
        uint32_t probe = 0;
        // Probed first because DmaStatus reports an acquisition's end once; a bad pointer found
        // afterwards would lose that result.
        if (!In(p, r) || !CopyFromClient(&probe, r.bytes, 4)) return kShortInput;
        uint32_t transferred = 0;
        const uint16_t result = DmaStatus(r.board, transferred);
        if (!CopyToClient(r.bytes, &transferred, 4)) return kShortInput;
        return Answer(p, result);
    }
    case DUNMAPCI_IOCTL_START_DMA: {
        StartRecord r{};
        if (!In(p, r)) return kShortInput;
        return Answer(p, StartDma(r.board, r.bytes, r.buffer));
    }
    case DUNMAPCI_IOCTL_GET_VERSION_TEXT: {
        TextRecord r{};
        if (!In(p, r)) return kShortInput;
        if (!Found(r.board)) return Answer(p, kBadBoard);
        char text[64];
        const int n = std::snprintf(text, sizeof text, "\nDunmore PCI Device Driver Version %d.%02d\n", 2, 57);
        // Cuts the text to fit with its terminator: a length of 10 gets 9 characters and the null.
        // Length 0 succeeds and writes nothing.
        if (r.length > 0) {
            const uint32_t take = std::min<uint32_t>(uint32_t(n), r.length - 1);
            text[take] = '\0';
            if (!CopyToClient(r.buffer, text, take + 1)) return kShortInput;
        }
        return Answer(p, kOk);
    }
    case DUNMAPCI_IOCTL_GET_PARAM_A:
    case DUNMAPCI_IOCTL_GET_PARAM_B: {
        ParamRecord r{};
        uint16_t probe = 0;
        if (!In(p, r) || !CopyFromClient(&probe, r.word, 2)) return kShortInput;
        Board* b = Usable(r.board);
        if (!b) return Answer(p, kBadBoard);
        const uint16_t v = p->ioControlCode == DUNMAPCI_IOCTL_GET_PARAM_A ? b->paramA : b->paramB;
        if (!CopyToClient(r.word, &v, 2)) return kShortInput;
        return Answer(p, kOk);
    }
    case DUNMAPCI_IOCTL_SET_PARAM_A:
    case DUNMAPCI_IOCTL_SET_PARAM_B: {
        SetParamRecord r{};
        if (!In(p, r)) return kShortInput;
        Board* b = Usable(r.board);
        if (!b) return Answer(p, kBadBoard);
        (p->ioControlCode == DUNMAPCI_IOCTL_SET_PARAM_A ? b->paramA : b->paramB) = uint16_t(r.value);
        return Answer(p, kOk);
    }
    case DUNMAPCI_IOCTL_READ_STATUS: {
        uint32_t board = 0;
        // Needs six bytes of output and works on a board that is not open. A mailbox value of
        // 0x00332211 gives 1, 1, 0x11, 0x22, 0x33 and the revision.
        if (!In(p, board) || !p->outBuffer || p->outBytes < 6) return kShortInput;
        Board* b = Found(board);
        if (!b || b->absent) return Answer(p, kBadBoard);
        const uint32_t box4 = InDword(uint16_t(b->r + 0x1C));
        const uint8_t out[6] = {1, 1, uint8_t(box4), uint8_t(box4 >> 8), uint8_t(box4 >> 16), b->revision};
        if (!CopyToClient(p->outBuffer, out, 6)) return kShortInput;
        if (p->bytesReturned) *p->bytesReturned = 6;
        return kOk;
    }
    case DUNMAPCI_IOCTL_FIND_BOARD: {
        FindRecord r{};
        if (!In(p, r)) return kShortInput;
        // The answer is the returned byte count itself, 1 for found and 0 for not; the output
        // buffer is not written.
        if (p->bytesReturned)
            *p->bytesReturned = r.vendor == kVendor && r.device == kDevice && Found(r.index) ? 1 : 0;
        return kOk;
    }
    case DUNMAPCI_IOCTL_SET_FRAMES: {
        FramesRecord r{};
        // Eight bytes is the least that holds both guard words. The values take effect at the next
        // StartDma.
        if (!In(p, r) || r.frameBytes < 8) return kShortInput;
        Board* b = Usable(r.board);
        if (!b) return Answer(p, kBadBoard);
        std::lock_guard lock(b->request);
        b->frameSize = r.frameBytes;
        b->frames = r.frames;
        return Answer(p, kOk);
    }
    case DUNMAPCI_IOCTL_WRITE_WORDS: {
        WordsRecord r{};
        if (!In(p, r)) return kShortInput;
        return Answer(p, WriteWords(r.board, r.bytes, r.words));
    }
    default: return 1;
    }
}

// ---- the protected-mode API --------------------------------------------------------

// The 16-bit callers' entry: function in AX, result in AX (values in BX);
// selector:offset pointers resolved within their limits, then used through
// the checked copies. A pointer outside its selector answers 0xFFFF.
void PmApi(VMHANDLE, ClientRegisters* r)
{
    auto at = [](uint16_t selector, uint16_t offset, uint32_t bytes) {
        return SelectorToLinear(selector, offset, bytes);
    };
    auto word = [](void* p, size_t offset) {
        uint32_t v = 0;
        return p && CopyFromClient(&v, static_cast<uint8_t*>(p) + offset, 4) ? std::optional<uint32_t>(v)
                                                                                : std::nullopt;
    };
    // Collected here and stored at the end, because the parameter functions still compare r->ax
    // with their function number.
    uint16_t ax = 1;
    switch (r->ax) {
    case 40001: ax = CloseBoard(r->bx); break;
    case 40002: {
        const auto board = word(at(r->ds, r->si, 4), 0);
        ax = board ? OpenBoard(*board) : kShortInput;
        break;
    }
    case 40003: {
        // The record holds the board, command, data length and reply length; its dword at offset
        // 12 is not read. The data comes from ES:DI and the reply goes to BX:CX instead.
        void* record = at(r->ds, r->si, 20);
        const auto board = word(record, 0), command = word(record, 4), length = word(record, 8),
                   replyLength = word(record, 16);
        if (!board || !command || !length || !replyLength) {
            ax = kShortInput;
            break;
        }
        if (*length > kMaxData || *replyLength > kMaxData) {
            ax = kDataTooLong;
            break;
        }
        std::vector<uint8_t> data(*length), reply;
        void* source = at(r->es, r->di, *length);
        void* target = at(r->bx, r->cx, *replyLength);
        if ((*length && !source) || (*replyLength && !target) || !CopyFromClient(data.data(), source, *length)) {
            ax = kShortInput;
            break;
        }
        ax = Transact(*board, uint8_t(*command), data, *replyLength, reply);
        if (ax == kOk && !reply.empty() && !CopyToClient(target, reply.data(), reply.size())) ax = kShortInput;
        break;
    }
    case 40004: ax = kOk, r->bx = 2; break;
    case 40005: {
        void* count = at(r->es, r->di, 4);
        uint32_t probe = 0, transferred = 0;
        // Probed before DmaStatus for the same reason as in the request: the end is reported once.
        if (!count || !CopyFromClient(&probe, count, 4)) {
            ax = kShortInput;
            break;
        }
        ax = DmaStatus(r->bx, transferred);
        CopyToClient(count, &transferred, 4);
        break;
    }
    case 40006: ax = Reset(r->bx); break;
    case 40007: {
        void* record = at(r->ds, r->si, 8);
        const auto board = word(record, 0), bytes = word(record, 4);
        if (!board || !bytes) {
            ax = kShortInput;
            break;
        }
        // A zero length needs no buffer, since StartDma returns before it looks at the pointer.
        void* buffer = *bytes ? at(r->es, r->di, *bytes) : nullptr;
        ax = *bytes && !buffer ? kShortInput : StartDma(*board, *bytes, buffer);
        break;
    }
    case 40008: {
        if (!Found(r->bx)) {
            ax = kBadBoard;
            break;
        }
        ax = kOk;
        if (r->cx == 0) break;
        void* buffer = at(r->ds, r->si, r->cx);
        char text[64];
        const int n = std::snprintf(text, sizeof text, "\nDunmore PCI Device Driver Version %d.%02d\n", 2, 57);
        const uint32_t take = std::min<uint32_t>(uint32_t(n), r->cx - 1u);
        text[take] = '\0';
        if (!buffer || !CopyToClient(buffer, text, take + 1)) ax = kShortInput;
        break;
    }
    case 40009: ax = kOk, r->bx = kMaxListPages; break;
    case 40010: ax = kOk, r->bx = 1000; break;
    case 40011:
    case 40013: {
        Board* b = Usable(r->bx);
        ax = b ? kOk : kBadBoard;
        if (b) r->bx = r->ax == 40011 ? b->paramA : b->paramB;
        break;
    }
    case 40012:
    case 40014: {
        Board* b = Usable(r->bx);
        ax = b ? kOk : kBadBoard;
        if (b) (r->ax == 40012 ? b->paramA : b->paramB) = r->cx;
        break;
    }
    case 40015: ax = kOk, r->bx = 257; break;
    // AX is here a yes or no, not a result code.
    case 40016: ax = Found(r->bx) ? 1 : 0; break;
    default: break;
    }
    r->ax = ax;
}

// ---- load and exit ---------------------------------------------------------------------

// The index-th instance of the board's key with a device node; 0 when none.
uint32_t FindBoard(uint32_t index)
{
    static const char* const kKeys[] = {"Enum\\PCI\\VEN_10E8&DEV_81E6",
                                        "Enum\\PCI\\VEN_10E8&DEV_81E6&SUBSYS_00000000&REV_00"};
    // The first key that opens decides; the second is tried when the first cannot be opened, not
    // when it has too few instances.
    for (const char* path : kKeys) {
        VMMHKEY key = nullptr;
        if (VMM_RegOpenKey(VMM_HKEY_LOCAL_MACHINE, path, &key) != 0) continue;
        char name[128] = {};
        const bool sub = VMM_RegEnumKey(key, index, name, sizeof name) == 0;
        VMM_RegCloseKey(key);
        if (!sub) return 0;
        // Skips the five characters of "Enum\", since the device ID starts at the bus name.
        const std::string id = std::string(path + 5) + "\\" + name; // "PCI\VEN_...\instance"
        uint32_t devnode = 0;
        return CONFIGMG_Locate_DevNode(&devnode, id.c_str(), 0) == CR_SUCCESS ? devnode : 0;
    }
    return 0;
}

// Reads the board's ports, line and revision from its PCI configuration, then hooks the interrupt
// and makes the list block. On false some of this may already be done; Load then calls Release,
// which undoes the hook.
bool PrepareBoard(Board& b, uint32_t devnode)
{
    uint8_t config[64] = {};
    if (CONFIGMG_Call_Enumerator_Function(devnode, 0, 0, config, 64, 0) != CR_SUCCESS) return false;
    // Offset 0x0D is the latency timer in the standard PCI header; the whole header is then handed
    // back with this byte changed.
    config[0x0D] = 248;
    CONFIGMG_Call_Enumerator_Function(devnode, 1, 0, config, 64, 0);
    auto bar = [&](int n) {
        uint32_t v = 0;
        std::memcpy(&v, config + 0x10 + 4 * n, 4);
        // Drops the two low flag bits of an I/O base address: 0xE401 becomes port 0xE400.
        return uint16_t(v & 0xFFFC);
    };
    b.r = bar(0);
    b.d = bar(1);
    b.l = bar(2);
    b.w = bar(3);
    b.irq = config[0x3C];
    b.revision = config[0x08];
    OutDword(uint16_t(b.r + 0x38), kRearm);
    InDword(uint16_t(b.r + 0x14));
    OutDword(uint16_t(b.r + 0x38), kRearm);
    InDword(uint16_t(b.r + 0x14));
    OutDword(uint16_t(b.r + 0x3C), kBusMasterStart);
    OutByte(uint16_t(b.r + 0x0D), 0xF8);
    OutDword(uint16_t(b.r + 0x38), kRearm);
    if (b.irq > 15) return false;
    b.interrupt = std::make_unique<BoardInterrupt>(b.irq, b);
    if (!b.interrupt->hook()) return false;
    b.interrupt->physicalUnmask();
    const uintptr_t linear = PageReserve(PR_SYSTEM, gListPages, PR_FIXED);
    // Contiguous, because the board gets one physical address for the whole list and DmaStatus
    // turns its position into an index by subtraction.
    const uint32_t physical = linear ? PageCommitContig(linear, gListPages, PCC_NOLIN | PCC_FIXED, 0, 0, 0) : 0;
    b.block = physical ? MapPhysToLinear(physical, gListPages * PAGESIZE, 0) : nullptr;
    if (!b.block) return false;
    std::memset(b.block, 0, gListPages * PAGESIZE);
    // The same 16-byte offset as in Entries(), so the board and the driver see the same first
    // entry.
    b.listPhysical = physical + kDescriptorBytes;
    return true;
}

// Also cleans up after a failed Load, so each step checks whether there is something to undo.
// Transactions end first, then the bus master stops and its pages are unlocked, and the handler
// goes last.
void Release()
{
    for (Board& b : gBoards) {
        if (b.open) CloseBoard(uint32_t(&b - gBoards));
        if (b.listLocked) {
            StopBusMaster(b);
            ReleaseList(b);
        }
        if (b.interrupt) b.interrupt->unhook();
        b.interrupt.reset();
        b.block = nullptr; // the machine takes its pages back as it stops
        b.found = false;
    }
    // Cleared after the loop, because CloseBoard finds its board through gCount and found.
    gCount = 0;
}

bool Load()
{
    for (Board& b : gBoards) {
        b.found = false;
        b.open = false;
        b.absent = false;
        b.state = kIdle;
        b.transfer = 0;
        b.listLocked = false;
        b.used = 0;
        b.splits = {};
        b.frames = b.frameSize = 0;
    }
    // One list page for each 512 physical pages, plus the one held back: 16384 pages (64 MB) give
    // 33. The cap of 128 is reached at 65024 pages.
    gListPages = std::min(GetPhysicalPageCount() / 512 + 1, kMaxListPages);
    gCount = 0;
    for (uint32_t i = 0; i < kMaxBoards; ++i) {
        const uint32_t devnode = FindBoard(i);
        if (!devnode) continue;
        // Not a plain count: a board's index stays its instance number in the registry, even when
        // an earlier instance has no device node.
        gCount = i + 1;
        gBoards[i].found = true;
        // One board that cannot be prepared fails the whole load, and those already prepared are
        // released. Finding no board at all is not a failure.
        if (!PrepareBoard(gBoards[i], devnode)) {
            Release();
            return false;
        }
    }
    return true;
}

// Does its work at dynamic load and exit; when Load fails, its false is the answer to the init
// message.
class DunmapciDevice : public VDevice
{
public:
    bool OnSysDynamicDeviceInit() override { return Load(); }
    bool OnSysDynamicDeviceExit() override
    {
        Release();
        return true;
    }
    uint32_t OnW32DeviceIoControl(DiocParams* p) override { return p ? Request(p) : 1; }
};

uint32_t Control(uint32_t message, ControlParams* params)
{
    static VDevice* device = nullptr;
    return DispatchControl(message, params, &device, []() -> VDevice* { return new DunmapciDevice; });
}

} // namespace

// Exported by name for the loader. Real-mode callers get the kit's entry and protected-mode
// callers PmApi, which they can find through the device ID in the second field.
__attribute__((visibility("default"))) DeviceDescriptionBlock DUNMAPCI_DDB = {
    0x400, 0xF070, 1, 0, 0, {'D', 'U', 'N', 'M', 'A', 'P', 'C', 'I'}, UNDEFINED_INIT_ORDER, &Control,
    reinterpret_cast<void*>(&KitApiEntry), reinterpret_cast<void*>(&PmApi), nullptr, 0};
