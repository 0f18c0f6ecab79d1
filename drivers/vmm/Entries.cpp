// The C entries of libvmm.so: devices for the platform layer, the camera
// cable of the cards, and the test controls.
#include "drivers/vmm/EcpPort.h"
#include "drivers/vmm/IsaCard.h"
#include "drivers/vmm/PciCard.h"
#include "drivers/vmm/Machine.h"
#include "drivers/vmm/MailboxBoard.h"
#include "drivers/vmm/VmmApi.h"

#include <cstring>

// C linkage keeps the names unmangled so that they can be looked up by name, and default
// visibility exports them even from a build that hides its symbols.
#define VMM_EXPORT extern "C" __attribute__((visibility("default")))

using vmm::Machine;

VMM_EXPORT uint32_t Vmm_OpenDevice(const char* deviceName)
{
    return Machine::Get().OpenDevice(deviceName);
}

VMM_EXPORT uint32_t Vmm_DeviceIoControl(uint32_t device, uint32_t code, void* in, uint32_t inBytes, void* out,
                                        uint32_t outBytes, uint32_t* bytesReturned)
{
    return Machine::Get().DeviceIoControl(device, code, in, inBytes, out, outBytes, bytesReturned);
}

VMM_EXPORT int32_t Vmm_CloseDevice(uint32_t device)
{
    return Machine::Get().CloseDevice(device);
}

VMM_EXPORT uint32_t Vmm_OpenVxDHandle(int32_t (*setEvent)(uint32_t), uint32_t event)
{
    return Machine::Get().OpenVxDHandle(setEvent, event);
}

VMM_EXPORT int32_t VmmCard_ConnectCamera(uint32_t port, const VmmCameraFeed* feed)
{
    Machine& m = Machine::Get();
    // A unique_lock and not a lock_guard, because Connect lets the lock go while it waits for a
    // running fill to end.
    std::unique_lock lock(m.mu);
    // The kinds are tried in a fixed order and the first match on the port number takes the feed,
    // so ports should be distinct across kinds. The answer is 0 when nothing sits at the port.
    if (vmm::IsaCard* card = m.CardAt(port)) {
        card->Connect(lock, feed);
        return 1;
    }
    if (vmm::EcpPort* ecp = m.EcpPortAt(port)) {
        ecp->Connect(lock, feed);
        return 1;
    }
    // The lookup by index gives null past the last card, which ends the loop.
    for (uint32_t i = 0; vmm::PciCard* card = m.PciCardAt(i); ++i)
        if (card->PortA() == port) {
            card->Connect(lock, feed);
            return 1;
        }
    for (uint32_t i = 0; vmm::MailboxBoard* board = m.BoardAt(i); ++i)
        if (board->PortR() == port) {
            board->Connect(lock, feed);
            return 1;
        }
    return 0;
}

VMM_EXPORT int32_t VmmSim_Boot(const char* hardwareFile)
{
    return Machine::Get().Boot(hardwareFile ? hardwareFile : "") ? 1 : 0;
}

VMM_EXPORT void VmmSim_Shutdown(void)
{
    Machine::Get().Shutdown();
}

VMM_EXPORT int32_t VmmSim_Booted(void)
{
    std::lock_guard lock(Machine::Get().mu);
    return Machine::Get().Booted() ? 1 : 0;
}

VMM_EXPORT int32_t VmmSim_MaskLine(int32_t irq, int32_t masked)
{
    Machine& m = Machine::Get();
    // The check keeps a negative number from becoming a huge index in the size_t conversion below.
    if (irq < 0 || irq > 15) return 0;
    std::lock_guard lock(m.mu);
    // Kept apart from the line's own masked flag, so a test can block a line without disturbing
    // the mask the driver set. VmmSim_Settle treats a pending line as quiet when either flag is
    // set.
    m.lines_[size_t(irq)].testMasked = masked != 0;
    m.irqCv.notify_all();
    return 1;
}

VMM_EXPORT int32_t VmmSim_RaiseLine(int32_t irq)
{
    Machine& m = Machine::Get();
    if (irq < 0 || irq > 15) return 0;
    std::lock_guard lock(m.mu);
    m.AssertLine(irq);
    return 1;
}

VMM_EXPORT void VmmSim_HoldEvents(int32_t hold)
{
    Machine& m = Machine::Get();
    std::lock_guard lock(m.mu);
    // Held events stay queued, and VmmSim_Settle does not wait for them while the hold is on.
    m.eventsHeld = hold != 0;
    m.eventCv.notify_all();
}

VMM_EXPORT void VmmSim_ManualClock(int32_t manual)
{
    Machine& m = Machine::Get();
    std::lock_guard lock(m.mu);
    // The manual clock starts from the current time, so switching it on causes no jump. Asking for
    // it again while it is on keeps the time already advanced.
    if (manual && !m.manualClock_) m.manualMs_ = m.Now();
    m.manualClock_ = manual != 0;
    m.eventCv.notify_all();
}

VMM_EXPORT void VmmSim_AdvanceClock(uint32_t milliseconds)
{
    Machine& m = Machine::Get();
    std::lock_guard lock(m.mu);
    // An advance made while the clock is not manual is overwritten when manual mode is next
    // switched on, so switch first and advance after.
    m.manualMs_ += milliseconds;
    m.eventCv.notify_all();
}

VMM_EXPORT int32_t VmmSim_RemoveCard(uint32_t port)
{
    Machine& m = Machine::Get();
    std::lock_guard lock(m.mu);
    // Searches in the same order as VmmCard_ConnectCamera, so a port number reaches the same
    // device in both.
    if (vmm::IsaCard* card = m.CardAt(port)) {
        card->Remove();
        return 1;
    }
    if (vmm::EcpPort* ecp = m.EcpPortAt(port)) {
        ecp->Remove();
        return 1;
    }
    for (uint32_t i = 0; vmm::PciCard* card = m.PciCardAt(i); ++i)
        if (card->PortA() == port) {
            card->Remove();
            return 1;
        }
    for (uint32_t i = 0; vmm::MailboxBoard* board = m.BoardAt(i); ++i)
        if (board->PortR() == port) {
            board->Remove();
            return 1;
        }
    return 0;
}

VMM_EXPORT int32_t VmmSim_PciCardRaise(int32_t index, uint32_t frames, uint32_t fifo, uint32_t statuses,
                                       uint32_t statusWord, uint32_t overruns)
{
    Machine& m = Machine::Get();
    std::lock_guard lock(m.mu);
    // A negative index is refused before the conversion, which would turn -1 into 4294967295.
    vmm::PciCard* card = index >= 0 ? m.PciCardAt(uint32_t(index)) : nullptr;
    if (!card) return 0;
    card->Raise(frames, fifo, statuses, statusWord, overruns);
    return 1;
}

VMM_EXPORT int64_t VmmSim_PciCardControl(int32_t index)
{
    Machine& m = Machine::Get();
    std::lock_guard lock(m.mu);
    vmm::PciCard* card = index >= 0 ? m.PciCardAt(uint32_t(index)) : nullptr;
    // Returned in 64 bits so that -1, meaning no such card, stays distinct from a value with all
    // 32 low bits set.
    return card ? int64_t(card->Control()) : -1;
}

VMM_EXPORT int32_t VmmSim_PciCardIndexPairs(int32_t index, uint16_t* pairs, int32_t capacity)
{
    Machine& m = Machine::Get();
    std::lock_guard lock(m.mu);
    vmm::PciCard* card = index >= 0 ? m.PciCardAt(uint32_t(index)) : nullptr;
    if (!card) return -1;
    const auto& all = card->IndexPairs();
    for (int32_t i = 0; pairs && i < capacity && i < int32_t(all.size()); ++i)
        pairs[i] = all[size_t(i)];
    // The whole count, whatever the capacity: with 10 entries and room for 4, four are copied and
    // 10 is returned. Call with null pairs to learn the size first.
    return int32_t(all.size());
}

VMM_EXPORT int64_t VmmSim_PciCardFrames(int32_t index)
{
    Machine& m = Machine::Get();
    std::lock_guard lock(m.mu);
    vmm::PciCard* card = index >= 0 ? m.PciCardAt(uint32_t(index)) : nullptr;
    return card ? int64_t(card->FramesFinished()) : -1;
}

// Waits until the simulated machine has nothing left to do: 1 when it came to rest, 0 on timeout.
// A timeout of zero returns 0 without looking.
VMM_EXPORT int32_t VmmSim_Settle(uint32_t timeoutMs)
{
    Machine& m = Machine::Get();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(m.mu);
    // Must be called with the lock held, since it reads the state of the lines, events and cards.
    auto quiet = [&] {
        for (const vmm::Line& l : m.lines_)
            if ((l.pending && !l.masked && !l.testMasked) || l.inService) return false;
        // An event that is running counts even while events are held; those merely queued do not.
        if (m.irqBusy_ || m.runningEvent_ || (!m.events_.empty() && !m.eventsHeld)) return false;
        for (auto& c : m.cards_)
            if (!c->Idle()) return false;
        for (auto& c : m.pciCards_)
            if (!c->Idle()) return false;
        for (auto& c : m.ecpPorts_)
            if (!c->Idle()) return false;
        for (auto& b : m.boards_)
            if (!b->Idle()) return false;
        return true;
    };
    // Two quiet looks a little apart: a handler may be about to re-arm a channel.
    while (std::chrono::steady_clock::now() < until) {
        if (quiet()) {
            // The lock is let go for each sleep, as the card, interrupt and event threads need it
            // to make progress; holding it would freeze the very work being waited for.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            lock.lock();
            // The second look may fall just after the deadline and still answer 1.
            if (quiet()) return 1;
        }
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
    }
    return 0;
}

VMM_EXPORT int64_t VmmSim_Counter(int32_t which)
{
    if (which < 0 || which >= int32_t(std::size(Machine::Get().counters))) return -1;
    return Machine::Get().counters[which];
}

VMM_EXPORT void VmmSim_ResetCounters(void)
{
    // The locked-page counter is recognised by its address and keeps its value, so compare it with
    // an earlier reading and not with zero.
    for (auto& c : Machine::Get().counters)
        if (&c != &Machine::Get().counters[VMM_COUNT_LOCKED_PAGES]) c = 0;
}

VMM_EXPORT int32_t VmmSim_CardTransfers(uint32_t port, uint32_t* triples, int32_t capacity)
{
    Machine& m = Machine::Get();
    std::lock_guard lock(m.mu);
    // For an ECP port, capacity counts transfers and not words: a capacity of 10 needs room for 30
    // values, being address, bytes and channel for each. -1 means that neither an ECP port nor an
    // ISA card is there, which sets it apart from a card with no transfers yet.
    if (vmm::EcpPort* ecp = m.EcpPortAt(port)) return ecp->Transfers(triples, capacity);
    vmm::IsaCard* card = m.CardAt(port);
    return card ? card->Transfers(triples, capacity) : -1;
}

VMM_EXPORT int32_t VmmSim_CardErrors(uint32_t port, int32_t errors, int32_t statusInterrupts, uint32_t word)
{
    Machine& m = Machine::Get();
    std::lock_guard lock(m.mu);
    // Looks among the ISA cards only, so the port of an ECP port or a PCI card answers 0.
    vmm::IsaCard* card = m.CardAt(port);
    if (!card) return 0;
    card->Raise(errors, statusInterrupts, word);
    return 1;
}

VMM_EXPORT int32_t VmmSim_HoldCard(uint32_t port, int32_t hold)
{
    Machine& m = Machine::Get();
    std::lock_guard lock(m.mu);
    vmm::IsaCard* card = m.CardAt(port);
    if (!card) return 0;
    card->Hold(hold != 0);
    return 1;
}

VMM_EXPORT uint8_t* VmmSim_Physical(uint32_t physical, uint32_t bytes)
{
    Machine& m = Machine::Get();
    std::lock_guard lock(m.mu);
    // The lock covers just the lookup. Card threads fill memory with the lock released, so let the
    // machine settle before reading a transfer's data through this pointer.
    return m.PhysToLinear(physical, bytes);
}

VMM_EXPORT int32_t VmmSim_BoardKnob(int32_t index, int32_t knob, uint32_t value)
{
    Machine& m = Machine::Get();
    std::lock_guard lock(m.mu);
    vmm::MailboxBoard* b = index >= 0 ? m.BoardAt(uint32_t(index)) : nullptr;
    if (!b) return 0;
    // The on/off knobs take any nonzero value as on. The acquisition error keeps the low byte
    // alone, so 0x1FF becomes 0xFF. An unknown knob answers 0 and changes nothing.
    switch (knob) {
    case VMM_BOARD_NO_REPLY: b->knobs.noReply = value != 0; break;
    case VMM_BOARD_ERROR_REPLY: b->knobs.errorReply = value != 0; break;
    case VMM_BOARD_LATE_REPLY_MS: b->knobs.lateReplyMs = value; break;
    case VMM_BOARD_NO_REPLY_DATA: b->knobs.noReplyData = value != 0; break;
    case VMM_BOARD_ACQUISITION_ERROR: b->knobs.acquisitionError = value & 0xFFu; break;
    default: return 0;
    }
    return 1;
}

VMM_EXPORT int32_t VmmSim_BoardCommands(int32_t index, uint32_t* dwords, int32_t capacity)
{
    Machine& m = Machine::Get();
    std::lock_guard lock(m.mu);
    vmm::MailboxBoard* b = index >= 0 ? m.BoardAt(uint32_t(index)) : nullptr;
    if (!b) return -1;
    for (int32_t i = 0; dwords && i < capacity && size_t(i) < b->commandLog.size(); ++i)
        dwords[i] = b->commandLog[size_t(i)];
    // The log's full length, which may exceed the number copied; -1 stands for no board, 0 for an
    // empty log.
    return int32_t(b->commandLog.size());
}

VMM_EXPORT int32_t VmmSim_BoardWords(int32_t index, uint16_t* words, int32_t capacity)
{
    Machine& m = Machine::Get();
    std::lock_guard lock(m.mu);
    vmm::MailboxBoard* b = index >= 0 ? m.BoardAt(uint32_t(index)) : nullptr;
    if (!b) return -1;
    for (int32_t i = 0; words && i < capacity && size_t(i) < b->words.size(); ++i)
        words[i] = b->words[size_t(i)];
    // Counts 16-bit words, not bytes, as does capacity.
    return int32_t(b->words.size());
}

VMM_EXPORT int32_t VmmSim_BoardConfig(int32_t index, uint8_t* bytes)
{
    Machine& m = Machine::Get();
    std::lock_guard lock(m.mu);
    vmm::MailboxBoard* b = index >= 0 ? m.BoardAt(uint32_t(index)) : nullptr;
    if (!b || !bytes) return 0;
    // Copies a fixed 64 bytes with no capacity argument, so the caller's buffer must hold at least
    // that many.
    std::memcpy(bytes, b->Config().data(), 64);
    return 1;
}

VMM_EXPORT uint16_t VmmSim_AllocSelector(void* base, uint32_t bytes)
{
    return Machine::Get().AllocSelector(base, bytes);
}

VMM_EXPORT void VmmSim_FreeSelectors(void)
{
    Machine::Get().FreeSelectors();
}

VMM_EXPORT int32_t VmmSim_CallPmApi(const char* deviceName, uint16_t* registers)
{
    // Also 0 below when the device has no entry; the caller's registers are untouched in each of
    // these cases.
    if (!deviceName || !registers) return 0;
    const vmm::PmApiEntry entry = Machine::Get().PmApi(deviceName);
    if (!entry) return 0;
    vmm::ClientRegisters r{};
    // The caller's block must be at least as large as ClientRegisters. Copying in and out lets the
    // entry work on a properly aligned structure, and its results reach the caller only after it
    // returns.
    std::memcpy(&r, registers, sizeof r);
    entry(1, &r);
    std::memcpy(registers, &r, sizeof r);
    return 1;
}
