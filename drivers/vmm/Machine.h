// The simulated machine behind the services: physical memory, DMA channels,
// interrupt lines, the interrupt and event threads, the loaded drivers and
// the cards. One lock (mu) guards all of it; interrupt handlers run on the
// interrupt thread under irqRun, which InterruptsOff also takes, and never
// with mu held.
#pragma once

#include "drivers/vmm/Vmm.h"
#include "drivers/vmm/VmmApi.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vmm {

class EcpPort;
class IsaCard;
class MailboxBoard;
class PciCard;

struct Line
{
    std::vector<VHardwareInt*> handlers; // hook order
    bool masked = true;                  // at the interrupt controller
    bool testMasked = false;             // held by a test
    bool pending = false;                // a request waits for delivery
    bool inService = false;              // delivered, no EOI yet
};

struct Channel
{
    DMAHANDLE handle = 0;
    DmaCallback callback = nullptr;
    uint32_t eisaMode = 0;
    uint32_t virtAddress = 0, virtCount = 0, virtMode = 0;
    uint32_t regionPhysical = 0, regionCount = 0;
    // The controller: armed once programmed and unmasked; a finished transfer
    // leaves it at terminal count until programmed again.
    bool programmed = false, masked = true;
    uint32_t physAddress = 0, physCount = 0;
};

struct Driver
{
    std::string deviceName;
    void* module = nullptr;
    DeviceDescriptionBlock* ddb = nullptr;
    bool statically = false;
};

class Machine
{
public:
    static Machine& Get();

    bool Boot(const std::string& hardwareFile);
    void Shutdown();
    bool EnsureBooted();
    bool Booted() const { return booted_; }

    // Devices.
    uint32_t OpenDevice(const char* name);
    uint32_t DeviceIoControl(uint32_t device, uint32_t code, void* in, uint32_t inBytes, void* out,
                             uint32_t outBytes, uint32_t* bytesReturned);
    int32_t CloseDevice(uint32_t device);
    uint32_t OpenVxDHandle(int32_t (*setEvent)(uint32_t), uint32_t event);
    bool SetWin32Event(uint32_t ring0);

    // Memory (mu held by the callers below unless said).
    uintptr_t PageReserve(uint32_t pages);
    uint32_t PageCommitContig(uint32_t pages, uint32_t alignMask, uint32_t minPage, uint32_t maxPage);
    uint8_t* PhysToLinear(uint32_t physical, uint32_t bytes);
    uint32_t PhysicalPages() const;
    // MapPhysToLinear: memory, or a first-line PCI card's register block (block A at
    // 0xFE000000 + 0x10000 x card, B at +0x100, a third at +0x200), which gets an
    // address of its own that RegisterMemory decodes.
    uint8_t* MapPhys(uint32_t physical, uint32_t bytes);
    uint32_t RegisterMemory(uintptr_t linear, int bytes, const uint32_t* write);
    // A caller's buffer locked for a bus master: its pages get physical pages of
    // their own that the cards' DMA targets reach (mu held by the callers).
    uint32_t ScatterLock(uintptr_t linear, uint32_t bytes, ScatterRegion* regions, uint32_t available,
                         uint32_t* used);
    void ScatterUnlock(uintptr_t linear, uint32_t bytes);
    // Waits until no board is writing into locked pages (lock holds mu).
    void AwaitBoardWrites(std::unique_lock<std::mutex>& lock);
    // The card's view of a DMA target: null (and counted) unless every page is committed.
    uint8_t* DmaTarget(uint32_t physical, uint32_t bytes);

    // Ports.
    uint32_t PortIn(uint16_t port, int bytes);
    void PortOut(uint16_t port, uint32_t value, int bytes);

    // Interrupts (mu held).
    void AssertLine(int irq);
    bool Hook(VHardwareInt* h);
    void Unhook(VHardwareInt* h);
    void SetMask(int irq, bool masked);
    void Eoi(int irq);
    void ForceDefaultOwner(int irq);

    // Events and time-outs.
    bool Schedule(VVMEvent* e);
    void CancelEvents(const void* owner);
    bool SetTimeOut(VGlobalTimeOut* t, uint32_t ms);
    void CancelTimeOut(VGlobalTimeOut* t);
    uint32_t Now();

    // DMA (mu held).
    Channel& Dma(uint32_t channel) { return channels_[channel & 7]; }
    Channel* DmaByHandle(DMAHANDLE h);
    DMAHANDLE Virtualize(uint32_t channel, DmaCallback cb);
    uint32_t TakePhysStatus();
    // The card: the channel is armed (programmed, unmasked, not at terminal count).
    bool Armed(uint32_t channel);
    void TerminalCount(uint32_t channel);

    IsaCard* CardAt(uint32_t port);
    // The ECP port whose windows hold port (mu held).
    EcpPort* EcpPortAt(uint32_t port);
    // The first-line PCI cards on the machine, in the driver's controller order.
    PciCard* PciCardAt(uint32_t index);
    // The second-line boards of the hardware file, in card order (present or not).
    MailboxBoard* BoardAt(uint32_t index);
    // CONFIGMG: the node of a present board by its device identifier (0: none),
    // and its configuration space.
    uint32_t LocateDevNode(const char* deviceId);
    bool ConfigSpace(uint32_t devnode, bool write, uint32_t offset, void* buffer, uint32_t bytes);
    // The protected-mode selector table (a selector's base and bytes).
    uint16_t AllocSelector(void* base, uint32_t bytes);
    void FreeSelectors();
    void* Selector(uint16_t selector, uint32_t offset, uint32_t bytes);
    // A loaded driver's own protected-mode API entry; null without one.
    PmApiEntry PmApi(const std::string& deviceName);
    // Only PCI cards sit on the line and none holds it asserted (mu held).
    bool LevelDropped(int irq) const;

    std::mutex mu;
    std::recursive_mutex irqRun;
    std::condition_variable irqCv, eventCv, cardCv;
    std::atomic<int64_t> counters[10] = {};
    std::atomic<bool> eventsHeld{false};

private:
    Machine() = default;
    void InterruptThread(std::stop_token stop);
    void EventThread(std::stop_token stop);
    Driver* LoadDriver(const std::string& deviceName, bool statically); // mu not held
    uint32_t Control(Driver& d, uint32_t message, ControlParams* p);

    // Held by boot, shutdown and driver loading, so two first opens boot once.
    std::recursive_mutex bootMu_;
    bool booted_ = false;
    std::string hardwareFile_;
    uint8_t* physical_ = nullptr;
    size_t physicalBytes_ = 0;
    std::vector<uint8_t> pageState_; // 0 free, 1 system, 2 committed and locked
    std::vector<std::pair<void*, size_t>> reservations_;
    struct UserPage
    {
        uintptr_t page;
        uint32_t physicalPage, locks;
        bool operator<(uintptr_t other) const { return page < other; }
        bool operator<(const UserPage& other) const { return page < other.page; }
    };
    // Locked user pages in address order (a lock or unlock of a range touches
    // one run of them), and each physical page's user page (0: none; state 3).
    std::vector<UserPage> userPages_;
    std::vector<uintptr_t> aliases_;
    struct RegisterWindow
    {
        uintptr_t linear;
        uint32_t bytes, port; // port: the block's base port; 0 for the block that answers 0
        size_t card;
    };
    void* registerSpace_ = nullptr; // addresses of the mapped register blocks, never touched
    std::vector<RegisterWindow> registerWindows_;
    std::array<Line, 16> lines_;
    std::array<Channel, 8> channels_;
    uint32_t physStatus_ = 0;
    DMAHANDLE nextDmaHandle_ = 1;
    std::vector<std::unique_ptr<Driver>> drivers_;
    std::map<uint32_t, Driver*> devices_;
    uint32_t nextDevice_ = 1;
    std::vector<std::pair<int32_t (*)(uint32_t), uint32_t>> ring0_;
    std::deque<VVMEvent*> events_;
    VVMEvent* runningEvent_ = nullptr;
    std::thread::id eventThreadId_;
    std::multimap<uint32_t, VGlobalTimeOut*> timeOuts_;
    bool manualClock_ = false;
    uint32_t manualMs_ = 0;
    std::chrono::steady_clock::time_point bootTime_;
    std::vector<std::unique_ptr<IsaCard>> cards_;
    std::vector<std::unique_ptr<PciCard>> pciCards_;
    std::vector<std::unique_ptr<EcpPort>> ecpPorts_;
    std::vector<std::unique_ptr<MailboxBoard>> boards_;
    std::vector<std::pair<uint8_t*, uint32_t>> selectors_;
    bool irqBusy_ = false;
    std::jthread irqThread_, eventThread_;

    friend int32_t(::VmmSim_MaskLine)(int32_t, int32_t);
    friend void ::VmmSim_ManualClock(int32_t);
    friend void ::VmmSim_AdvanceClock(uint32_t);
    friend int32_t(::VmmSim_Settle)(uint32_t);
    friend class IsaCard;
};

} // namespace vmm
