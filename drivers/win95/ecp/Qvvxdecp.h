// The records of the ECP parallel-port interface driver "QVVXDECP" where they
// differ from the ISA driver's (Qvvxdisa.h): the port's configuration with its
// DMA channel, a status record without the frames-ready word, and the DMA
// channel's counts. Shared by the driver, its caller in libs/ostrel and the tests.
#pragma once

#include "drivers/win95/isa/Qvvxdisa.h"

namespace qvvxd {

constexpr uint32_t QVVXD_IOCTL_GET_DMA_CHANNEL = 0xB00B;

constexpr uint32_t kEcpBlockSize = 0x10000;
constexpr uint32_t kEcpDefaultPages = 2050;
constexpr uint32_t kEcpDriverVersion = 10;
// The port's registers: device control and extended control (offsets from the base).
constexpr uint32_t kEcpDcr = 2;
constexpr uint32_t kEcpEcr = 0x402;
// Extended control values: ECP mode, error interrupt off; DMA stopped, enabled, re-armed.
constexpr uint8_t kEcrDmaStopped = 0x74, kEcrDmaEnabled = 0x7D, kEcrRearmed = 0x78;

// QVVXD_IOCTL_SET_CONFIG: in, the port base, IRQ and DMA channel; out echoes base and IRQ.
struct EcpConfigRecord
{
    uint32_t ioBase;
    uint32_t irq;
    uint32_t channel;
};
static_assert(offsetof(EcpConfigRecord, channel) == 8 && sizeof(EcpConfigRecord) == 12);

// QVVXD_IOCTL_GET_STATUS, out: the ISA record without its frames-ready word.
constexpr uint32_t kEcpStatusBytes = offsetof(StatusRecord, framesReady);
static_assert(kEcpStatusBytes == 36);

// QVVXD_IOCTL_GET_DMA_CHANNEL, out.
struct DmaChannelRecord
{
    uint32_t channel;
    uint32_t virtualCount;
    uint32_t physicalCount;
};
static_assert(offsetof(DmaChannelRecord, physicalCount) == 8 && sizeof(DmaChannelRecord) == 12);

constexpr RequestSize kEcpRequests[] = {
    {QVVXD_IOCTL_OPEN, 0, 0},
    {QVVXD_IOCTL_HOOK_IRQ, 0, 0},
    {QVVXD_IOCTL_UNHOOK_IRQ, 0, 0},
    {QVVXD_IOCTL_START_RING, sizeof(RingRecord), sizeof(RingRecord)},
    {QVVXD_IOCTL_GET_DMA_BUFFER, 0, sizeof(DmaBufferRecord)},
    {QVVXD_IOCTL_SET_CONFIG, sizeof(EcpConfigRecord), sizeof(ConfigRecord)},
    {QVVXD_IOCTL_WRITE_REG, sizeof(RegRecord), sizeof(RegRecord)},
    {QVVXD_IOCTL_READ_REG, sizeof(RegRecord), sizeof(RegRecord)},
    {QVVXD_IOCTL_GET_STATUS, 0, kEcpStatusBytes},
    {QVVXD_IOCTL_CLEAR_COUNT1, 0, 0},
    {QVVXD_IOCTL_CLEAR_COUNT2, 0, 0},
    {QVVXD_IOCTL_CLEAR_COUNT2_AGAIN, 0, 0},
    {QVVXD_IOCTL_CLEAR_COUNT4, 0, 0},
    {QVVXD_IOCTL_GET_DMA_POSITION, 0, sizeof(PositionRecord)},
    {QVVXD_IOCTL_RELEASE_FRAME, 0, 0},
    {QVVXD_IOCTL_SET_EVENT, sizeof(EventRecord), sizeof(EventRecord)},
    {QVVXD_IOCTL_GET_VERSION, 0, sizeof(VersionRecord)},
    {QVVXD_IOCTL_GET_DMA_CHANNEL, 0, sizeof(DmaChannelRecord)},
};

} // namespace qvvxd
