// The request codes and records of the ISA interface driver "QVVXDISA", shared
// by the driver, its caller in libs/ostrel and the tests. Records are 32-bit
// little-endian words at fixed offsets; a linear address is pointer-sized,
// so the words after one move by 4 on a 64-bit build.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the records are little-endian words");

namespace qvvxd {

constexpr uint32_t QVVXD_IOCTL_OPEN = 0;
constexpr uint32_t QVVXD_IOCTL_HOOK_IRQ = 0x8001;
constexpr uint32_t QVVXD_IOCTL_UNHOOK_IRQ = 0x8002;
constexpr uint32_t QVVXD_IOCTL_START_RING = 0x9001;
constexpr uint32_t QVVXD_IOCTL_GET_DMA_BUFFER = 0x9005;
constexpr uint32_t QVVXD_IOCTL_SET_CONFIG = 0x9006;
constexpr uint32_t QVVXD_IOCTL_WRITE_REG = 0xA001;
constexpr uint32_t QVVXD_IOCTL_READ_REG = 0xA003;
constexpr uint32_t QVVXD_IOCTL_GET_STATUS = 0xB000;
constexpr uint32_t QVVXD_IOCTL_CLEAR_COUNT1 = 0xB001;
constexpr uint32_t QVVXD_IOCTL_CLEAR_COUNT2 = 0xB002; // 0xB003 clears the same count
constexpr uint32_t QVVXD_IOCTL_CLEAR_COUNT2_AGAIN = 0xB003;
constexpr uint32_t QVVXD_IOCTL_CLEAR_COUNT4 = 0xB004;
constexpr uint32_t QVVXD_IOCTL_GET_DMA_POSITION = 0xB005;
constexpr uint32_t QVVXD_IOCTL_RELEASE_FRAME = 0xB006;
constexpr uint32_t QVVXD_IOCTL_SET_EVENT = 0xB007;
constexpr uint32_t QVVXD_IOCTL_GET_VERSION = 0xB008;

constexpr uint32_t kIsaDriverVersion = 10;
constexpr uint32_t kIsaBlockSize = 0x20000;
constexpr uint32_t kRingStopWhenFull = 3;
constexpr uint32_t kIsaPorts = 16; // the card's port window
constexpr uint32_t kIsaDefaultPages = 2050;

// Card registers (offsets from the base port). Control and identity are the
// simulated card's own.
constexpr uint32_t kIsaControl = 0;
constexpr uint32_t kIsaIdentity = 2;
constexpr uint32_t kIsaIdentityValue = 0x15A1;
constexpr uint32_t kIsaStatusWord = 8;
constexpr uint32_t kIsaInterruptStatus = 10;
constexpr uint32_t kIsaAcknowledge = 12;

// QVVXD_IOCTL_START_RING, in and out.
struct RingRecord
{
    uint32_t unused0[6];
    uint32_t frameSize;
    uint32_t unused28;
    uint32_t layout; // 1 several frames per block, 0 several blocks per frame
    uint32_t perBlock;
    uint32_t blockSize;
    uint32_t partialBlock;
    uint32_t slack;
    uint32_t ringMode; // in: 3 stop when full, else overwrite
    char registryPath[256];
};
static_assert(offsetof(RingRecord, frameSize) == 24 && offsetof(RingRecord, layout) == 32 &&
              offsetof(RingRecord, perBlock) == 36 && offsetof(RingRecord, blockSize) == 40 &&
              offsetof(RingRecord, partialBlock) == 44 && offsetof(RingRecord, slack) == 48 &&
              offsetof(RingRecord, ringMode) == 52 && offsetof(RingRecord, registryPath) == 56 &&
              sizeof(RingRecord) == 312);

// QVVXD_IOCTL_GET_DMA_BUFFER, out.
struct DmaBufferRecord
{
    uint32_t unused0;
    uint32_t pageCount;
    uint32_t zero8;
    uint32_t zero12;
    uintptr_t linear; // the whole buffer, pageCount x 4096 bytes
    uint32_t physical;
    uint32_t reserved;
};
static_assert(offsetof(DmaBufferRecord, pageCount) == 4 && offsetof(DmaBufferRecord, linear) == 16 &&
              offsetof(DmaBufferRecord, physical) == 16 + sizeof(uintptr_t) &&
              sizeof(DmaBufferRecord) == 24 + sizeof(uintptr_t));

// QVVXD_IOCTL_SET_CONFIG, in and out.
struct ConfigRecord
{
    uint32_t ioBase;
    uint32_t irq;
};
static_assert(offsetof(ConfigRecord, irq) == 4 && sizeof(ConfigRecord) == 8);

// QVVXD_IOCTL_READ_REG and QVVXD_IOCTL_WRITE_REG, in and out.
struct RegRecord
{
    uint32_t port;
    uint32_t value;
    uint32_t size; // 0 byte, 1 word, 2 dword
};
static_assert(offsetof(RegRecord, value) == 4 && offsetof(RegRecord, size) == 8 && sizeof(RegRecord) == 12);

// QVVXD_IOCTL_SET_EVENT, in and out.
struct EventRecord
{
    uint32_t ring0Event;
    uint32_t signal;
};
static_assert(offsetof(EventRecord, signal) == 4 && sizeof(EventRecord) == 8);

// QVVXD_IOCTL_GET_STATUS, out.
struct StatusRecord
{
    uint32_t framesSinceLast;
    uint32_t zero4;
    uint32_t statusErrors;
    uint32_t statusErrorsAgain;
    uint32_t errorInterrupts;
    uint32_t zero20;
    uint32_t overrun;
    uint32_t transfersOutstanding;
    uint32_t transfersInRing;
    uint32_t framesReady;
};
static_assert(offsetof(StatusRecord, statusErrors) == 8 && offsetof(StatusRecord, errorInterrupts) == 16 &&
              offsetof(StatusRecord, overrun) == 24 && offsetof(StatusRecord, framesReady) == 36 &&
              sizeof(StatusRecord) == 40);

// QVVXD_IOCTL_GET_DMA_POSITION, out.
struct PositionRecord
{
    uint32_t dmaAddress;
    uint32_t transferSize;
    uint32_t lastFrame; // frames done - 1
    uint32_t lastChannel;
    uint32_t reserved;
    uint32_t transfersDone;
    uint32_t partialTransfers;
    uint32_t stepKindA;
    uint32_t stepKindB;
};
static_assert(offsetof(PositionRecord, lastChannel) == 12 && offsetof(PositionRecord, transfersDone) == 20 &&
              offsetof(PositionRecord, stepKindB) == 32 && sizeof(PositionRecord) == 36);

// QVVXD_IOCTL_GET_VERSION, out.
struct VersionRecord
{
    uint32_t version;
};
static_assert(sizeof(VersionRecord) == 4);

// The requests and the record bytes each reads (in) and writes (out); a
// shorter or missing buffer answers 1.
struct RequestSize
{
    uint32_t code, in, out;
};
constexpr RequestSize kIsaRequests[] = {
    {QVVXD_IOCTL_OPEN, 0, 0},
    {QVVXD_IOCTL_HOOK_IRQ, 0, 0},
    {QVVXD_IOCTL_UNHOOK_IRQ, 0, 0},
    {QVVXD_IOCTL_START_RING, sizeof(RingRecord), sizeof(RingRecord)},
    {QVVXD_IOCTL_GET_DMA_BUFFER, 0, sizeof(DmaBufferRecord)},
    {QVVXD_IOCTL_SET_CONFIG, sizeof(ConfigRecord), sizeof(ConfigRecord)},
    {QVVXD_IOCTL_WRITE_REG, sizeof(RegRecord), sizeof(RegRecord)},
    {QVVXD_IOCTL_READ_REG, sizeof(RegRecord), sizeof(RegRecord)},
    {QVVXD_IOCTL_GET_STATUS, 0, sizeof(StatusRecord)},
    {QVVXD_IOCTL_CLEAR_COUNT1, 0, 0},
    {QVVXD_IOCTL_CLEAR_COUNT2, 0, 0},
    {QVVXD_IOCTL_CLEAR_COUNT2_AGAIN, 0, 0},
    {QVVXD_IOCTL_CLEAR_COUNT4, 0, 0},
    {QVVXD_IOCTL_GET_DMA_POSITION, 0, sizeof(PositionRecord)},
    {QVVXD_IOCTL_RELEASE_FRAME, 0, 0},
    {QVVXD_IOCTL_SET_EVENT, sizeof(EventRecord), sizeof(EventRecord)},
    {QVVXD_IOCTL_GET_VERSION, 0, sizeof(VersionRecord)},
};

} // namespace qvvxd
