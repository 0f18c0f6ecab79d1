// The second line's PCI driver "DUNMAPCI": its request codes, records and
// result codes, shared by the driver, its caller and the tests. Every request
// answers a 16-bit result, also written into the first word of the output.
// Pointers in records are pointer-sized; a record's size is its minimum input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dunmapci {

constexpr uint32_t CtlCode(uint32_t function, uint32_t method = 0)
{
    return 0x22u << 16 | function << 2 | method; // FILE_DEVICE_UNKNOWN, FILE_ANY_ACCESS
}
constexpr uint32_t kMethodInDirect = 1;

enum Request : uint32_t
{
    DUNMAPCI_IOCTL_CLOSE_BOARD = CtlCode(0xFA1),
    DUNMAPCI_IOCTL_OPEN_BOARD = CtlCode(0xFA2),
    DUNMAPCI_IOCTL_TRANSACT = CtlCode(0xFA3),
    DUNMAPCI_IOCTL_GET_API_VERSION = CtlCode(0xFA4),
    DUNMAPCI_IOCTL_GET_DMA_STATUS = CtlCode(0xFA5),
    DUNMAPCI_IOCTL_RESET = CtlCode(0xFA6),
    DUNMAPCI_IOCTL_START_DMA = CtlCode(0xFA7, kMethodInDirect),
    DUNMAPCI_IOCTL_GET_VERSION_TEXT = CtlCode(0xFA8),
    DUNMAPCI_IOCTL_GET_MAX_PAGES = CtlCode(0xFA9),
    DUNMAPCI_IOCTL_GET_TIMEOUT = CtlCode(0xFAA),
    DUNMAPCI_IOCTL_GET_PARAM_A = CtlCode(0xFAB),
    DUNMAPCI_IOCTL_SET_PARAM_A = CtlCode(0xFAC),
    DUNMAPCI_IOCTL_GET_PARAM_B = CtlCode(0xFAD),
    DUNMAPCI_IOCTL_SET_PARAM_B = CtlCode(0xFAE),
    DUNMAPCI_IOCTL_READ_STATUS = CtlCode(0xFAF),
    DUNMAPCI_IOCTL_FIND_BOARD = CtlCode(0xFB0),
    DUNMAPCI_IOCTL_SET_FRAMES = CtlCode(0xFB1),
    DUNMAPCI_IOCTL_WRITE_WORDS = CtlCode(0xFB2, kMethodInDirect),
};
static_assert(DUNMAPCI_IOCTL_CLOSE_BOARD == 0x223E84 && DUNMAPCI_IOCTL_START_DMA == 0x223E9D &&
              DUNMAPCI_IOCTL_WRITE_WORDS == 0x223EC9);

// Results.
constexpr uint16_t kOk = 0;
constexpr uint16_t kBadBoard = 50;       // absent, or open (open) / not open (others)
constexpr uint16_t kDataTooLong = 98;    // command or reply data above 4096 bytes
constexpr uint16_t kCommandPending = 0xB5;
constexpr uint16_t kNoReply = 0x35;
constexpr uint16_t kNoReplyData = 0x34;
constexpr uint16_t kBufferTooLarge = 0x78;
constexpr uint16_t kNotLockable = 0xF;
constexpr uint16_t kShortInput = 0xFFFF;
constexpr uint16_t kAcquiring = 100, kIdle = 101, kDone = 103;

constexpr uint32_t kMaxBoards = 8;
constexpr uint32_t kMaxData = 4096;
constexpr uint16_t kVendor = 0x10E8, kDevice = 0x81E6;
constexpr uint32_t kListTerminator = 0xDEADBEEFu;
constexpr uint32_t kGuardFirst = 0xACEDCEDEu, kGuardLast = 0xFADEDEADu;

struct BoardRecord
{
    uint32_t board;
    uint32_t reserved;
};
struct TransactRecord
{
    uint32_t board;
    uint32_t command;
    uint32_t dataLength;
    const void* data;
    uint32_t replyLength;
    void* reply;
};
struct StatusRecord
{
    uint32_t board;
    uint32_t* bytes;
};
struct StartRecord
{
    uint32_t board;
    uint32_t bytes;
    void* buffer;
};
struct TextRecord
{
    uint32_t board;
    uint32_t length;
    char* buffer;
};
struct ParamRecord
{
    uint32_t board;
    uint16_t* word;
};
struct SetParamRecord
{
    uint32_t board;
    uint32_t value;
};
struct FindRecord
{
    uint16_t vendor, device, index;
};
struct FramesRecord
{
    uint32_t board;
    uint32_t frameBytes;
    uint32_t frames;
};
struct WordsRecord
{
    uint32_t board;
    uint32_t bytes;
    const uint16_t* words;
};
static_assert(sizeof(BoardRecord) == 8 && sizeof(FramesRecord) == 12 && sizeof(FindRecord) == 6);
static_assert(offsetof(TransactRecord, data) == 16 && sizeof(TransactRecord) == 40, "64-bit layout");

// The firmware's commands (docs/simulated-hardware.md).
constexpr uint8_t kCmdSetFrames = 0x01; // data: frame bytes, frame period in us (big-endian dwords)
constexpr uint8_t kCmdReadout = 0x02;   // data: seed, exposure in us, region count, columns and rows per region
constexpr uint8_t kCmdEcho = 0x81;      // replies with its own data
constexpr uint8_t kCmdIdentify = 0x82;  // replies with the firmware's name

} // namespace dunmapci
