// The simulated ECP parallel port with the camera interface behind it: its
// port, IRQ and DMA channel from its section of the hardware file. While the
// extended control register has ECP mode, DMA enabled and the service
// interrupt armed, and its channel is armed, the port moves the camera's data
// into the channel's target; at the terminal count it sets serviceIntr and
// raises its line. Registers are read and written under the machine's lock.
//
// Registers: base+2 device control (DCR, kept), base+0x402 extended control
// (ECR: bits 7-5 mode, 4 error interrupt off, 3 dmaEn, 2 serviceIntr).
#pragma once

#include "drivers/vmm/CardThread.h"
#include "drivers/vmm/VmmApi.h"

#include <cstdint>
#include <deque>
#include <mutex>

namespace vmm {

class Machine;

class EcpPort
{
public:
    static constexpr uint32_t kDcr = 2, kEcr = 0x402;

    EcpPort(Machine& machine, uint32_t port, int irq, uint32_t channel);
    ~EcpPort();
    void Start();
    void Stop() { thread_.Stop(); }

    uint32_t Port() const { return port_; }
    // The port's two windows: base..base+7 and base+0x400..base+0x407.
    bool Owns(uint32_t port, int bytes) const
    {
        auto inside = [&](uint32_t from) { return port >= from && port + uint32_t(bytes) <= from + 8; };
        return inside(port_) || inside(port_ + 0x400);
    }

    // Under the machine's lock.
    uint32_t Read(uint32_t offset, int bytes);
    void Write(uint32_t offset, uint32_t value, int bytes);
    void Remove();
    // Waits out a running fill (the lock is let go meanwhile); the stream starts again.
    void Connect(std::unique_lock<std::mutex>& lock, const VmmCameraFeed* feed);
    bool Idle() const;
    int32_t Transfers(uint32_t* triples, int32_t capacity) const;

private:
    void Body(std::stop_token stop);
    bool Moving() const;

    Machine& m_;
    const uint32_t port_;
    const int irq_;
    const uint32_t channel_;
    bool removed_ = false, filling_ = false, starved_ = false;
    uint32_t dcr_ = 0, ecr_ = 0x15; // standard mode, service interrupt off, empty FIFO
    uint64_t streamOffset_ = 0;
    VmmCameraFeed feed_{nullptr, nullptr};
    std::deque<uint32_t> log_; // (address, bytes, channel) per transfer
    CardThread thread_{m_};
};

} // namespace vmm
