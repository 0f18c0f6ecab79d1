// The simulated second-line PCI board: a mailbox bridge (S5933-style
// operation registers) with its firmware and a bus master that follows a
// scatter list of {physical address, bytes} entries ended by 0xDEADBEEF.
//
// Ports: R (64, the operation registers), D (command and reply dwords), L (the
// list's physical address: writing it starts the bus master, 0 stops it), W
// (16-bit words of a word download). R+0x10..0x1C incoming mailboxes 1-4 (a
// read empties 1-3), R+0x34 their full flags (bits 16, 20, 24), R+0x38 interrupt
// control (bit 17 while mailbox 2 holds a status), R+0x3C bus-master control.
// The line is level-triggered and shareable: asserted while mailbox 2 is full.
//
// Firmware: a command is its byte, two length bytes (high first) and its data,
// packed into dwords most significant byte first. Every command is answered in
// mailbox 2 with 0x8000 (low 12 bits: error), after mailbox 3 took its echo
// (commands received << 8 | command byte); a command with reply data answers
// a second 0x8000 once the data waits on D. An acquisition ends with status 0
// or error bits in mailbox 2 (mailbox 1 then points at the terminator).
#pragma once

#include "drivers/vmm/BoardCamera.h"
#include "drivers/vmm/CardThread.h"
#include "drivers/vmm/VmmApi.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

namespace vmm {

class Machine;

struct BoardKnobs
{
    bool noReply = false, errorReply = false, noReplyData = false;
    uint32_t lateReplyMs = 0;      // replies come this late on the machine's clock
    uint32_t acquisitionError = 0; // status bits ending an acquisition after its first frame
};

class MailboxBoard
{
public:
    static constexpr uint32_t kRPorts = 64;

    MailboxBoard(Machine& machine, uint32_t portR, int irq, uint8_t revision, bool present);
    ~MailboxBoard();
    void Start();
    void Stop() { thread_.Stop(); }
    void Connect(std::unique_lock<std::mutex>& lock, const VmmCameraFeed* feed);
    bool Idle() const;
    bool Filling() const { return filling_; }

    uint32_t PortR() const { return portR_; }
    uint32_t PortD() const { return portR_ + 0x40; }
    uint32_t PortL() const { return portR_ + 0x44; }
    uint32_t PortW() const { return portR_ + 0x48; }
    int Irq() const { return irq_; }
    bool Present() const { return present_; }
    bool Owns(uint32_t port, int bytes) const;
    bool Asserting() const { return present_ && !removed_ && (flags_ & 0x00F00000u); }
    std::array<uint8_t, 64>& Config() { return config_; }

    // Under the machine's lock.
    uint32_t Read(uint32_t port, int bytes);
    void Write(uint32_t port, uint32_t value, int bytes);
    void Remove();
    BoardKnobs knobs;
    std::vector<uint32_t> commandLog; // dwords written to D, the last 256
    std::vector<uint16_t> words;      // the last word download

private:
    struct Post
    {
        uint32_t due;
        uint32_t status;
        uint32_t echo;
        std::vector<uint32_t> data; // goes to D with this post
    };
    void Command(uint8_t command, const std::vector<uint8_t>& data);
    void Body(std::stop_token stop);
    void Deliver(uint32_t status);
    void StartBusMaster(uint32_t list);

    Machine& m_;
    const uint32_t portR_;
    const int irq_;
    bool present_, removed_ = false;
    std::array<uint8_t, 64> config_{};
    std::array<uint32_t, 4> mailbox_{};
    uint32_t flags_ = 0;
    uint32_t commands_ = 0;
    std::vector<uint8_t> incoming_; // the command being received
    std::deque<uint32_t> replyDwords_;
    std::deque<Post> posts_;
    // The firmware's acquisition set-up and the bus master.
    uint32_t frameBytes_ = 0, periodUs_ = 0;
    std::vector<std::pair<uint32_t, uint32_t>> entries_;
    uint32_t list_ = 0;
    bool running_ = false, filling_ = false, starved_ = false;
    size_t entry_ = 0;
    uint32_t within_ = 0;
    uint64_t streamed_ = 0;
    std::chrono::steady_clock::time_point frameDue_{}; // the next frame waits for its period
    VmmCameraFeed feed_{nullptr, nullptr}; // a camera plugged into R; else the board's own
    BoardCamera camera_;
    CardThread thread_{m_};
};

} // namespace vmm
