// The C entries of libvmm.so. Vmm_* are what the platform layer binds by name
// (CreateFile, DeviceIoControl, CloseHandle, OpenVxDHandle on a device);
// VmmCard_* is the cable between a simulated camera and its card; VmmSim_* are
// the test controls. The machine boots at the first device open (or
// VmmSim_Boot) from the simulated hardware file. Any thread.
#pragma once

#include <cstdint>

extern "C" {

// Opens a device by name ("QVVXDISA"), loading its driver dynamically when no
// card brought it in at boot; the driver's answer to the open notification
// decides. 0 when it fails.
uint32_t Vmm_OpenDevice(const char* deviceName);
// The driver's answer (0 success); bytes returned written when non-null.
uint32_t Vmm_DeviceIoControl(uint32_t device, uint32_t code, void* in, uint32_t inBytes, void* out,
                             uint32_t outBytes, uint32_t* bytesReturned);
// Sends the close notification; 0 when the handle was not a device.
int32_t Vmm_CloseDevice(uint32_t device);
// A ring-0 handle for a Win32 event of the caller: VWIN32_SetWin32Event calls
// setEvent(event). 0 when setEvent is null or the event is 0.
uint32_t Vmm_OpenVxDHandle(int32_t (*setEvent)(uint32_t event), uint32_t event);

// The data a camera sends its card: fill writes bytes of the camera's stream
// from offset on into dst (the DMA target) and answers 1, or 0 when it has
// nothing to send now (stopped, or all frames sent). Called on the card's thread.
typedef struct VmmCameraFeed
{
    void* context;
    int32_t (*fill)(void* context, uint8_t* dst, uint64_t offset, uint32_t bytes);
} VmmCameraFeed;
// Plugs a camera into the card at port (null unplugs, waiting for a fill that
// runs); a PCI card is named by its block A. Without a camera the card sends its test stream: 32-bit words counting
// the stream's word index. 0 when no card is at port.
int32_t VmmCard_ConnectCamera(uint32_t port, const VmmCameraFeed* feed);

// ---- test controls ----------------------------------------------------------------------

// Boots the machine from a hardware file (shutting a running one down first);
// null or "" reads SimulatedHardware.ini of the configuration folder.
int32_t VmmSim_Boot(const char* hardwareFile);
// Stops the machine's threads, gives every driver Sys_Dynamic_Device_Exit and
// unloads it, frees the memory. Device handles become invalid.
void VmmSim_Shutdown(void);
int32_t VmmSim_Booted(void);
// Masks (1) or unmasks (0) a line at the interrupt controller, as a test would
// hold it; a request arriving meanwhile is delivered once when it is unmasked.
int32_t VmmSim_MaskLine(int32_t irq, int32_t masked);
// Raises a line as a device on it would.
int32_t VmmSim_RaiseLine(int32_t irq);
// Holds (1) or lets go (0) the event thread.
void VmmSim_HoldEvents(int32_t hold);
// Runs the clock by hand from now on (time-outs wait for VmmSim_AdvanceClock).
void VmmSim_ManualClock(int32_t manual);
void VmmSim_AdvanceClock(uint32_t milliseconds);
// The card at port (an ISA card's base, a PCI card's block A, a second-line board's R) goes away: its
// ports read all ones and it moves no more data. An ISA card's line fires once
// as it goes; a PCI card's level simply drops.
int32_t VmmSim_RemoveCard(uint32_t port);
// Waits until the machine's threads have nothing left to do (no request on a
// line that could be delivered, no event queued, the card idle) or timeoutMs passes.
int32_t VmmSim_Settle(uint32_t timeoutMs);

enum VmmCounter
{
    VMM_COUNT_DELIVERIES = 0, // handler runs (one per delivery)
    VMM_COUNT_EOIS = 1,
    VMM_COUNT_UNCLAIMED = 2,  // deliveries no handler claimed (the line is then masked)
    VMM_COUNT_DMA_FAULTS = 3, // card transfers outside committed, locked pages (refused)
    VMM_COUNT_LOCKED_PAGES = 4,
    VMM_COUNT_CARD_BLOCKS = 5, // DMA blocks the cards finished
    VMM_COUNT_CARD_STOPS = 6,  // 255 written to a card's acknowledge port
    VMM_COUNT_EVENTS_RUN = 7,  // VM events run
    VMM_COUNT_SET_WIN32 = 8,   // VWIN32_SetWin32Event calls that set an event
    VMM_COUNT_STRAY_PORTS = 9, // port accesses no device answered
};
int64_t VmmSim_Counter(int32_t which);
void VmmSim_ResetCounters(void);

// The card's (or the ECP port's) transfers so far: (physical address, bytes, channel) triples,
// oldest first, at most capacity; answers the number there are.
int32_t VmmSim_CardTransfers(uint32_t port, uint32_t* triples, int32_t capacity);
// The card raises n more error interrupts (status bit 0) or status interrupts
// (bit 2, the status word at base+8 reading word), each after the last was acknowledged.
int32_t VmmSim_CardErrors(uint32_t port, int32_t errors, int32_t statusInterrupts, uint32_t word);
// Holds the card (1: it finishes no transfer) or lets it run (0).
int32_t VmmSim_HoldCard(uint32_t port, int32_t hold);
// The first-line PCI card with controller index `index` (0-based, the cards on
// the machine in card order) finishes frames and raises FIFO, status (with
// word) and overrun interrupts, each flag held until acknowledged.
int32_t VmmSim_PciCardRaise(int32_t index, uint32_t frames, uint32_t fifo, uint32_t statuses, uint32_t statusWord,
                            uint32_t overruns);
// The card's control word (bit 7 clear: stopped) and the frames it finished; -1 without the card.
int64_t VmmSim_PciCardControl(int32_t index);
int64_t VmmSim_PciCardFrames(int32_t index);
// The (index << 8 | data) pairs written to the card's index-port pair, oldest
// first, at most capacity; answers the number there are (-1 without the card).
int32_t VmmSim_PciCardIndexPairs(int32_t index, uint16_t* pairs, int32_t capacity);
// Knobs of the second-line board `index` (0-based, its [CardN] sections in order).
enum VmmBoardKnob
{
    VMM_BOARD_NO_REPLY = 0,
    VMM_BOARD_ERROR_REPLY = 1,
    VMM_BOARD_LATE_REPLY_MS = 2,
    VMM_BOARD_NO_REPLY_DATA = 3,
    VMM_BOARD_ACQUISITION_ERROR = 4, // status bits ending the next acquisition after its first frame
};
int32_t VmmSim_BoardKnob(int32_t index, int32_t knob, uint32_t value);
// The dwords written to the board's command port, oldest first (the last 256), and the
// words of its last word download; each answers the number there are (-1 without the board).
int32_t VmmSim_BoardCommands(int32_t index, uint32_t* dwords, int32_t capacity);
int32_t VmmSim_BoardWords(int32_t index, uint16_t* words, int32_t capacity);
// The board's configuration space (64 bytes); 0 without the board.
int32_t VmmSim_BoardConfig(int32_t index, uint8_t* bytes);
// A selector in the machine's table for `bytes` bytes of a caller's memory at
// base (limit bytes - 1); 0 when the table is full. Freed at shutdown or by
// VmmSim_FreeSelectors.
uint16_t VmmSim_AllocSelector(void* base, uint32_t bytes);
void VmmSim_FreeSelectors(void);
// Calls a loaded driver's protected-mode API entry with the registers
// {ax, bx, cx, dx, si, di, ds, es}, changed in place; 0 when it has none.
int32_t VmmSim_CallPmApi(const char* deviceName, uint16_t* registers);
// Writes the physical memory directly (test set-up of what a card would have written).
uint8_t* VmmSim_Physical(uint32_t physical, uint32_t bytes);
}
