// The simulated ISA interface card of the first camera line: a 16-port window
// and an IRQ from its section of the hardware file, DMA on channels 6 and 5 in
// turn while they are armed, and one interrupt-status bit per kind of event
// (block done, error, status) raised again as long as events of that kind
// wait to be acknowledged. Its thread moves the camera's data; its registers
// are read and written under the machine's lock.
//
// Registers (offsets from the base port):
//   +0  word  control (ours): 1 runs the card, 0 stops it
//   +2  word  identity (ours): 0x15A1
//   +8  word  status word of the last status interrupt
//   +10 byte  interrupt status: bit 0 error, 1 block done, 2 status
//   +12 byte  acknowledge: the bits written are acknowledged; 255 stops the card
#pragma once

#include "drivers/vmm/CardThread.h"
#include "drivers/vmm/VmmApi.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace vmm {

class Machine;

class IsaCard
{
public:
    static constexpr uint16_t kIdentity = 0x15A1;
    static constexpr uint32_t kPorts = 16;

    IsaCard(Machine& machine, uint32_t port, int irq);
    ~IsaCard();
    void Start();
    void Stop() { thread_.Stop(); }

    uint32_t Port() const { return port_; }
    int Irq() const { return irq_; }
    bool Owns(uint32_t port, int bytes) const
    {
        return port >= port_ && port + uint32_t(bytes) <= port_ + kPorts;
    }

    // Under the machine's lock.
    uint32_t Read(uint32_t offset, int bytes);
    void Write(uint32_t offset, uint32_t value, int bytes);
    void Remove();
    // Waits out a running fill (the lock is let go meanwhile).
    void Connect(std::unique_lock<std::mutex>& lock, const VmmCameraFeed* feed);
    void Raise(int errors, int statusInterrupts, uint32_t word);
    void Hold(bool hold);
    bool Idle() const; // no fill running and nothing it could do now
    int32_t Transfers(uint32_t* triples, int32_t capacity) const;

    // Knobs from the hardware file.
    int32_t removeAfterBlocks = 0;                // the card goes away after this many blocks
    int32_t errorsAtStart = 0, statusAtStart = 0; // interrupts raised at each start
    uint32_t statusWordAtStart = 0;

private:
    void Body(std::stop_token stop);
    void RaiseBit(uint32_t& count);

    Machine& m_;
    const uint32_t port_;
    const int irq_;
    bool running_ = false, hostStopped_ = false, removed_ = false, held_ = false, filling_ = false;
    bool starved_ = false; // the camera had nothing at the last look
    uint32_t control_ = 0, statusWord_ = 0;
    uint32_t blocks_ = 0, errors_ = 0, statuses_ = 0; // waiting to be acknowledged
    uint32_t nextChannel_ = 6;
    uint64_t streamOffset_ = 0;
    int64_t blocksDone_ = 0;
    VmmCameraFeed feed_{nullptr, nullptr};
    std::deque<uint32_t> log_; // (address, bytes, channel) per transfer
    CardThread thread_{m_};
};

} // namespace vmm
