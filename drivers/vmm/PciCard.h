// The simulated first-line PCI interface card, on the machine when a
// controller's interface setting puts it there. Two register blocks decoded
// as I/O ports: A (64 ports) and B (32 ports); a shareable level-triggered
// line, asserted while any interrupt flag waits.
//
// As a bus master it writes the camera's frames one after another into a ring
// of frame slots the library programs (the whole frame in place), raising the
// frame-done flag per frame. A frame slot the host has not released yet is
// not overwritten: a frame the camera sends meanwhile raises the overrun flag
// and the card stops.
//
// Registers:
//   A+0x00 dword ring physical address      A+0x04 dword ring bytes
//   A+0x08 dword frame bytes                A+0x0C dword frames released (the host's count)
//   A+0x10 dword run: 1 starts at frame 0 of the camera's stream, 0 stops
//   A+0x14 dword physical address of a region list, A+0x18 dword its entries: with
//                entries, the ring is the list's regions {physical, bytes} one after
//                another (a locked caller buffer), read at each start
//   A+0x38 dword interrupt word: bit 16 while any flag of B+4 waits (written back: no effect)
//   B+0    word  control: bit 7 runs the card (cleared: no more frames), bit 4 the FIFO reset pulse
//   B+4    byte  interrupt flags: bit 0 FIFO, 1 frame done, 2 status, 3 extra, 4 overrun;
//                the bits written back acknowledge one event of each kind
//   B+8    word  status word of the last status interrupt
//   B+0x10 dword extra register (reads 0)
//   B+0x18 byte  index port, B+0x19 data port of the card's index-port pair:
//                each data byte written completes an (index, data) pair, kept in order
// Each kind keeps a count: its flag stays set as long as events of that kind
// wait to be acknowledged, so frames finished while masked are seen one by one.
#pragma once

#include "drivers/vmm/CardThread.h"
#include "drivers/vmm/VmmApi.h"

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace vmm {

class Machine;

class PciCard
{
public:
    static constexpr uint32_t kBlockAPorts = 64, kBlockBPorts = 32;

    PciCard(Machine& machine, uint32_t portA, uint32_t portB, int irq);
    ~PciCard();
    void Start();
    void Stop() { thread_.Stop(); }
    // Waits out a running fill (the lock is let go meanwhile).
    void Connect(std::unique_lock<std::mutex>& lock, const VmmCameraFeed* feed);
    bool Idle() const; // no fill running and nothing it could do now

    uint32_t PortA() const { return portA_; }
    uint32_t PortB() const { return portB_; }
    int Irq() const { return irq_; }
    bool Owns(uint32_t port, int bytes) const;
    bool Asserting() const; // the level of its line
    bool Removed() const { return removed_; }

    // Under the machine's lock.
    uint32_t Read(uint32_t port, int bytes);
    void Write(uint32_t port, uint32_t value, int bytes);
    // Events the card finishes: each raises its flag (and the line) until acknowledged.
    void Raise(uint32_t frames, uint32_t fifo, uint32_t statuses, uint32_t statusWord, uint32_t overruns);
    void Remove();
    uint32_t FramesFinished() const { return framesFinished_; }
    uint32_t Control() const { return control_; }
    const std::vector<uint16_t>& IndexPairs() const { return pairs_; } // index << 8 | data

private:
    uint32_t Flags() const;
    void Body(std::stop_token stop);

    Machine& m_;
    const uint32_t portA_, portB_;
    const int irq_;
    bool removed_ = false;
    uint32_t control_ = 0x80, statusWord_ = 0;
    uint32_t frames_ = 0, fifo_ = 0, statuses_ = 0, overruns_ = 0; // waiting to be acknowledged
    uint32_t framesFinished_ = 0;
    uint32_t index_ = 0;
    std::vector<uint16_t> pairs_;
    // The bus master.
    uint32_t ringAddress_ = 0, ringBytes_ = 0, frameBytes_ = 0, released_ = 0;
    uint32_t listAddress_ = 0, listEntries_ = 0;
    std::vector<std::pair<uint32_t, uint32_t>> regions_; // the list read at the start
    uint64_t regionBytes_ = 0;
    // The frame's place in the ring: one target, or (regions) null and the pieces written after the fill.
    bool WriteRegions(uint64_t offset, const uint8_t* frame, uint32_t bytes);
    bool running_ = false, filling_ = false, starved_ = false;
    uint64_t written_ = 0;
    VmmCameraFeed feed_{nullptr, nullptr};
    std::vector<uint8_t> fifo_buffer_; // where a frame with no free slot goes
    CardThread thread_{m_};
};

} // namespace vmm
