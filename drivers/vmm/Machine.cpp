// The one simulated machine of the process: boot from the hardware file,
// memory, ports, lines, channels, the interrupt and event threads, devices.
#include "drivers/vmm/Machine.h"

#include "drivers/vmm/EcpPort.h"
#include "drivers/vmm/IsaCard.h"
#include "drivers/vmm/MailboxBoard.h"
#include "drivers/vmm/PciCard.h"
#include "platform/win32/Module.h"
#include "platform/win32/Paths.h"
#include "platform/win32/PrivateProfile.h"
#include "platform/win32/Registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <sys/mman.h>

namespace vmm {

namespace {
constexpr uint32_t kPhysicalPages = 16384; // 64 MB
constexpr uint32_t kSystemPages = 256;     // the first megabyte belongs to the system
// The first-line PCI cards' memory-mapped register blocks, one window a card.
constexpr uint32_t kRegisterWindowBase = 0xFE000000u, kRegisterWindowStride = 0x10000u;
// At 0x100 bytes a mapping, this space holds 256 register windows before MapPhys starts to refuse.
constexpr size_t kRegisterSpace = 0x10000;
// The VM handle passed with control messages, interrupts, events and time-outs alike.
constexpr VMHANDLE kSysVm = 1;

// Device name -> driver module, for the devices whose module is named otherwise.
struct ModuleName
{
    const char* device;
    const char* module;
};
constexpr ModuleName kModules[] = {
    {"QVVXDISA", "QVVXDISA.VXD"}, {"QVVXDECP", "QVVXECP.VXD"}, {"DUNMAPCI.VXD", "DUNMAPCI.VXD"}};

std::string ModuleFor(const std::string& device)
{
    for (const ModuleName& m : kModules)
        if (device == m.device) return m.module;
    return device + ".VXD";
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Where libvmm.so itself lies: the drivers sit beside it.
std::string OwnFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OwnFolder), &info) || !info.dli_fname) return {};
    std::string path(info.dli_fname);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The first-line PCI cards a controller's interface setting puts on the
// machine: "Machine=1" in its [ControllerN] section, on the [CardN] its
// "Card" names (device 0x801D). One card per controller, in card order.
void AddPciCards(Machine& m, const char* file, std::vector<std::unique_ptr<PciCard>>& cards)
{
    // Indexed by card number, so slot 0 stays unused. Two controllers naming the same card set the
    // same flag and yield one card; a number outside 1 to 10 is ignored.
    bool used[11] = {};
    for (int n = 1; n <= 10; ++n) {
        const std::string section = "Controller" + std::to_string(n);
        if (win32::GetPrivateProfileInt(section.c_str(), "Machine", 0, file) != 1) continue;
        const unsigned card = win32::GetPrivateProfileInt(section.c_str(), "Card", 1, file);
        if (card >= 1 && card <= 10) used[card] = true;
    }
    for (unsigned card = 1; card <= 10; ++card) {
        const std::string section = "Card" + std::to_string(card);
        if (!used[card] || win32::GetPrivateProfileInt(section.c_str(), "Device", 0x801D, file) != 0x801D)
            continue;
        // Port A is rounded down to a multiple of 64 and port B to a multiple of 32, the sizes
        // MapPhys gives their blocks. With nothing configured, card 3 gets 0xE000 + 0x200 = 0xE200
        // and its port B follows at 0xE280. An IRQ outside 0 to 15 falls back to 11.
        const uint32_t a =
            win32::GetPrivateProfileInt(section.c_str(), "PortA", 0xE000 + 0x100 * (card - 1), file) & 0xFFC0u;
        const uint32_t b = win32::GetPrivateProfileInt(section.c_str(), "PortB", a + 0x80, file) & 0xFFE0u;
        const int irq = int(win32::GetPrivateProfileInt(section.c_str(), "IRQ", 11, file));
        cards.push_back(std::make_unique<PciCard>(m, a, b, irq >= 0 && irq < 16 ? irq : 11));
    }
}

// The second line's boards: every [CardN] of device 0x81E6. Present=0 is a
// board removed before the machine started: its Plug and Play key stays, it
// gets no node and answers no port.
constexpr char kBoardEnumKey[] = "Enum\\PCI\\VEN_10E8&DEV_81E6";

void AddBoards(Machine& m, const char* file, std::vector<std::unique_ptr<MailboxBoard>>& boards)
{
    for (unsigned card = 1; card <= 10; ++card) {
        const std::string section = "Card" + std::to_string(card);
        const char* s = section.c_str();
        // A section that gives no device counts as 0x801D, the first-line kind, so a board exists
        // only where 0x81E6 is written out.
        if (win32::GetPrivateProfileInt(s, "Device", 0x801D, file) != 0x81E6) continue;
        const uint32_t r = win32::GetPrivateProfileInt(s, "PortR", 0xD000 + 0x100 * (card - 1), file) & 0xFFC0u;
        const int irq = int(win32::GetPrivateProfileInt(s, "IRQ", 9, file));
        auto b = std::make_unique<MailboxBoard>(m, r, irq >= 0 && irq < 16 ? irq : 9,
                                                uint8_t(win32::GetPrivateProfileInt(s, "Revision", 2, file)),
                                                win32::GetPrivateProfileInt(s, "Present", 1, file) != 0);
        b->knobs.noReply = win32::GetPrivateProfileInt(s, "NoReply", 0, file) != 0;
        b->knobs.errorReply = win32::GetPrivateProfileInt(s, "ErrorReply", 0, file) != 0;
        b->knobs.noReplyData = win32::GetPrivateProfileInt(s, "NoReplyData", 0, file) != 0;
        b->knobs.lateReplyMs = win32::GetPrivateProfileInt(s, "LateReplyMs", 0, file);
        b->knobs.acquisitionError = win32::GetPrivateProfileInt(s, "AcquisitionError", 0, file) & 0xFFu;
        boards.push_back(std::move(b));
    }
}

// The position in boards_ decides the name: board 0 is DEV_10, board 1 is DEV_11. WriteBoardKeys
// and LocateDevNode both use it, so the registry keys and the node lookup agree.
std::string BoardInstance(size_t index)
{
    char name[32];
    std::snprintf(name, sizeof name, "BUS_00&DEV_%02X&FUNC_00", unsigned(0x10 + index));
    return name;
}

// As the system's enumerator would: an instance key per board, present or not.
void WriteBoardKeys(size_t boards)
{
    win32::HKEY key = nullptr;
    if (win32::RegCreateKeyEx(win32::HKEY_LOCAL_MACHINE, kBoardEnumKey, 0, nullptr, 0, win32::KEY_ALL_ACCESS,
                              nullptr, &key, nullptr) != 0)
        return;
    // Deleting a key moves the next one to index 0, so index 0 is read each time and i only counts
    // the passes. The limit on i ends the loop should a key refuse to go. size is set afresh in
    // each pass because the call overwrites it with the length found.
    for (size_t i = 0;; ++i) {
        char name[64];
        win32::DWORD size = sizeof name;
        if (win32::RegEnumKeyEx(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != 0) break;
        win32::RegDeleteKey(key, name);
        if (i > 64) break;
    }
    for (size_t i = 0; i < boards; ++i) {
        win32::HKEY sub = nullptr;
        if (win32::RegCreateKeyEx(key, BoardInstance(i).c_str(), 0, nullptr, 0, win32::KEY_ALL_ACCESS, nullptr,
                                  &sub, nullptr) == 0)
            win32::RegCloseKey(sub);
    }
    win32::RegCloseKey(key);
    win32::RegFlushAll();
}

// As the card's installer would: a missing "NumControllers" is the number of cards.
void WriteMissingControllerCount(size_t cards)
{
    win32::HKEY key = nullptr;
    if (win32::RegCreateKeyEx(win32::HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\VxD\\QVVXDPCI", 0,
                              nullptr, 0, win32::KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
        return;
    win32::DWORD type = 0, value = 0, size = sizeof value;
    // Only a failed query leads to a write, so a count that is already there stays, even when it
    // differs from the number of cards.
    if (win32::RegQueryValueEx(key, "NumControllers", nullptr, &type, reinterpret_cast<win32::BYTE*>(&value),
                               &size) != 0) {
        value = win32::DWORD(cards);
        win32::RegSetValueEx(key, "NumControllers", 0, win32::REG_DWORD,
                             reinterpret_cast<const win32::BYTE*>(&value), sizeof value);
        win32::RegFlushAll();
    }
    win32::RegCloseKey(key);
}
} // namespace

Machine& Machine::Get()
{
    // Never destroyed: libraries unloaded at exit may still close devices.
    static Machine* machine = new Machine;
    return *machine;
}

// mu is let go before Boot, which takes it itself. bootMu_ stays held over both the test and the
// boot, so two first callers cannot both start the machine. Boot locks bootMu_ again on the same
// thread, so it has to be a recursive mutex.
bool Machine::EnsureBooted()
{
    std::lock_guard boot(bootMu_);
    {
        std::lock_guard lock(mu);
        if (booted_) return true;
    }
    return Boot(std::string());
}

// A running machine is shut down first, so a second Boot starts over with the given file. mu is
// held from the page set-up until the threads are started: the interrupt and event threads begin
// by taking it and so see only a complete machine.
bool Machine::Boot(const std::string& hardwareFile)
{
    std::lock_guard boot(bootMu_);
    Shutdown();
    std::unique_lock lock(mu);
    hardwareFile_ = hardwareFile.empty() ? win32::ConfigFolder() + "SimulatedHardware.ini" : hardwareFile;
    void* p = mmap(nullptr, size_t(kPhysicalPages) * PAGESIZE, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    physical_ = static_cast<uint8_t*>(p);
    physicalBytes_ = size_t(kPhysicalPages) * PAGESIZE;
    // Page states: 0 is free, 1 the system's, 2 handed out by PageCommitContig, 3 a locked user
    // page whose address stands in aliases_. The allocators take only pages in state 0, and
    // DmaTarget accepts only states 2 and 3.
    pageState_.assign(kPhysicalPages, 0);
    aliases_.assign(kPhysicalPages, 0);
    std::fill(pageState_.begin(), pageState_.begin() + kSystemPages, uint8_t(1));
    lines_ = {};
    channels_ = {};
    physStatus_ = 0;
    manualClock_ = false;
    manualMs_ = 0;
    bootTime_ = std::chrono::steady_clock::now();
    eventsHeld = false;
    for (auto& c : counters)
        c = 0;
    // Registry values written since the last boot count now.
    win32::RegUnloadHives();
    // The drivers and the machine itself are found beside it, also by callers
    // whose first device is loaded dynamically.
    if (const std::string folder = OwnFolder(); !folder.empty()) win32::AddModuleSearchPath(folder);

    // The cards of the hardware file.
    const char* file = hardwareFile_.c_str();
    char probe[8] = {};
    // A null key name asks for the names of the section's keys, so a non-empty answer means that
    // the section exists and has at least one key.
    if (win32::GetPrivateProfileString("ISACard", nullptr, "", probe, sizeof probe, file) > 0 ||
        win32::GetPrivateProfileInt("ISACard", "Port", -1, file) != unsigned(-1)) {
        const uint32_t port = win32::GetPrivateProfileInt("ISACard", "Port", 0x300, file) & 0xFFFFu;
        const int irq = int(win32::GetPrivateProfileInt("ISACard", "IRQ", 10, file));
        auto card = std::make_unique<IsaCard>(*this, port, irq >= 0 && irq < 16 ? irq : 10);
        card->removeAfterBlocks =
            int32_t(win32::GetPrivateProfileInt("ISACard", "RemoveAfterBlocks", 0, file));
        card->errorsAtStart = int32_t(win32::GetPrivateProfileInt("ISACard", "ErrorInterrupts", 0, file));
        card->statusAtStart = int32_t(win32::GetPrivateProfileInt("ISACard", "StatusInterrupts", 0, file));
        card->statusWordAtStart = win32::GetPrivateProfileInt("ISACard", "StatusWord", 0x04, file) & 0xFFFFu;
        cards_.push_back(std::move(card));
    }
    const bool isaCard = !cards_.empty();
    // The ECP port with the camera interface: its own section, port, IRQ and DMA channel.
    if (win32::GetPrivateProfileString("ECPPort", nullptr, "", probe, sizeof probe, file) > 0) {
        // The mask aligns the port to eight and clears bit 10, so a configured 0x77A ends up as
        // 0x378.
        const uint32_t port = win32::GetPrivateProfileInt("ECPPort", "Port", 0x378, file) & 0xFBF8u;
        const int irq = int(win32::GetPrivateProfileInt("ECPPort", "IRQ", 7, file));
        const uint32_t dma = win32::GetPrivateProfileInt("ECPPort", "DMA", 3, file);
        // Channel 4 and numbers above 7 fall back to 3, because Virtualize refuses them and the
        // port could never be armed.
        ecpPorts_.push_back(
            std::make_unique<EcpPort>(*this, port, irq >= 0 && irq < 16 ? irq : 7, dma < 8 && dma != 4 ? dma : 3));
    }
    const bool ecpPort = !ecpPorts_.empty();
    AddPciCards(*this, file, pciCards_);
    const bool pciCards = !pciCards_.empty();
    AddBoards(*this, file, boards_);
    booted_ = true;
    irqThread_ = std::jthread([this](std::stop_token s) { InterruptThread(s); });
    eventThread_ = std::jthread([this](std::stop_token s) { EventThread(s); });
    for (auto& c : cards_)
        c->Start();
    for (auto& c : pciCards_)
        c->Start();
    for (auto& c : ecpPorts_)
        c->Start();
    for (auto& b : boards_)
        b->Start();
    const size_t boards = boards_.size();
    // LoadDriver locks mu itself, and so does a driver that hooks its interrupt while starting up.
    // Going on with the lock held would deadlock.
    lock.unlock();
    WriteBoardKeys(boards);

    // The drivers of the cards present load statically.
    if (isaCard) LoadDriver("QVVXDISA", true);
    if (ecpPort) LoadDriver("QVVXDECP", true);
    if (pciCards) {
        WriteMissingControllerCount(pciCards_.size());
        LoadDriver("QVVXDPCI", true);
    }
    return true;
}

// Goes from the users to what they use: card threads first, then the interrupt and event threads,
// then the drivers, and the memory last. booted_ stays true until the end. On a machine that is
// not booted the call does nothing.
void Machine::Shutdown()
{
    std::lock_guard boot(bootMu_);
    std::vector<std::unique_ptr<IsaCard>> cards;
    std::vector<std::unique_ptr<PciCard>> pciCards;
    std::vector<std::unique_ptr<EcpPort>> ecpPorts;
    std::vector<std::unique_ptr<MailboxBoard>> boards;
    {
        // The cards move to local lists so that they can be stopped with mu free. A card's thread
        // needs that lock to get back to its stop test.
        std::lock_guard lock(mu);
        if (!booted_) return;
        boards.swap(boards_);
        cards.swap(cards_);
        pciCards.swap(pciCards_);
        ecpPorts.swap(ecpPorts_);
    }
    for (auto& c : ecpPorts)
        c->Stop();
    ecpPorts.clear();
    for (auto& b : boards)
        b->Stop();
    for (auto& c : cards)
        c->Stop();
    cards.clear();
    for (auto& c : pciCards)
        c->Stop();
    pciCards.clear();
    irqThread_.request_stop();
    eventThread_.request_stop();
    {
        // Both threads wait on condition variables that a stop request does not wake. Because mu
        // is taken after the request, a thread is either already waiting and gets the
        // notification, or will still test its stop flag; the wake-up cannot fall in between.
        std::lock_guard lock(mu);
        irqCv.notify_all();
        eventCv.notify_all();
    }
    if (irqThread_.joinable()) irqThread_.join();
    if (eventThread_.joinable()) eventThread_.join();
    {
        std::lock_guard lock(mu);
        // The queue owns its events, so those that never ran are deleted here. Time-outs are not
        // the machine's to delete and are only forgotten.
        for (VVMEvent* e : events_)
            delete e;
        events_.clear();
        timeOuts_.clear();
    }
    // The drivers leave: static ones as the system exits, dynamic ones as unloaded.
    std::vector<std::unique_ptr<Driver>> drivers;
    {
        // The device table holds bare pointers to the drivers, so it is emptied in the same step.
        // The exit messages below go out with mu free because a driver's clean-up, such as unhook,
        // locks it.
        std::lock_guard lock(mu);
        drivers.swap(drivers_);
        devices_.clear();
    }
    for (auto& d : drivers) {
        ControlParams params;
        params.vm = kSysVm;
        if (d->statically) {
            Control(*d, SYSTEM_EXIT, &params);
            Control(*d, SYS_CRITICAL_EXIT, &params);
        } else {
            Control(*d, SYS_DYNAMIC_DEVICE_EXIT, &params);
        }
        win32::FreeLibrary(d->module);
    }
    std::lock_guard lock(mu);
    for (auto& [p, bytes] : reservations_)
        munmap(p, bytes);
    reservations_.clear();
    if (physical_) munmap(physical_, physicalBytes_);
    physical_ = nullptr;
    physicalBytes_ = 0;
    pageState_.clear();
    userPages_.clear();
    aliases_.clear();
    registerWindows_.clear();
    if (registerSpace_) munmap(registerSpace_, kRegisterSpace);
    registerSpace_ = nullptr;
    ring0_.clear();
    selectors_.clear();
    lines_ = {};
    booted_ = false;
}

uint32_t Machine::Control(Driver& d, uint32_t message, ControlParams* p)
{
    return d.ddb && d.ddb->control ? d.ddb->control(message, p) : 1;
}

// A driver enters drivers_ only after its start-up messages succeed, so OpenDevice never finds a
// half-started one. The list owns each Driver through a unique_ptr, so the returned pointer
// survives growth of the list and holds until Shutdown. mu must be free on entry, since the
// driver's start-up and the end of this method both lock it.
Driver* Machine::LoadDriver(const std::string& deviceName, bool statically)
{
    const std::string folder = OwnFolder();
    if (!folder.empty()) win32::AddModuleSearchPath(folder);
    const std::string module = ModuleFor(deviceName);
    void* handle = win32::LoadLibrary(module.c_str());
    if (!handle) return nullptr;
    auto* ddb =
        static_cast<DeviceDescriptionBlock*>(win32::GetProcAddress(handle, (deviceName + "_DDB").c_str()));
    // For QVVXDECP the names tried are QVVXDECP_DDB and then QVVXECP_DDB; for DUNMAPCI.VXD they
    // are DUNMAPCI.VXD_DDB and then DUNMAPCI_DDB.
    if (!ddb) {
        // The module's one export is named after its module, not the device.
        std::string base = module.substr(0, module.find('.'));
        ddb = static_cast<DeviceDescriptionBlock*>(win32::GetProcAddress(handle, (base + "_DDB").c_str()));
    }
    if (!ddb || !ddb->control) {
        win32::FreeLibrary(handle);
        return nullptr;
    }
    auto d = std::make_unique<Driver>();
    d->deviceName = deviceName;
    d->module = handle;
    d->ddb = ddb;
    d->statically = statically;
    ControlParams params;
    params.vm = kSysVm;
    bool ok = true;
    if (statically) {
        // The messages go out in this order, and the first zero answer ends the chain and the
        // load. The answer to PNP_NEW_DEVNODE further down is ignored, so a driver that keeps the
        // default, which returns 0, still loads.
        ok = Control(*d, SYS_CRITICAL_INIT, &params) != 0 && Control(*d, DEVICE_INIT, &params) != 0 &&
             Control(*d, INIT_COMPLETE, &params) != 0;
        if (ok) {
            params.devnode = 1; // the card's node in the configuration manager's tree
            Control(*d, PNP_NEW_DEVNODE, &params);
        }
    } else {
        ok = Control(*d, SYS_DYNAMIC_DEVICE_INIT, &params) != 0;
    }
    if (!ok) {
        win32::FreeLibrary(handle);
        return nullptr;
    }
    std::lock_guard lock(mu);
    drivers_.push_back(std::move(d));
    return drivers_.back().get();
}

// ---- devices ----------------------------------------------------------------------------

uint32_t Machine::OpenDevice(const char* name)
{
    if (!name || !*name || !EnsureBooted()) return 0;
    const std::string device = Upper(name);
    // bootMu_ spans both the search and the load, so two callers opening the same device cannot
    // load it twice. Names are compared in upper case, the form in which LoadDriver receives them
    // from here.
    std::unique_lock boot(bootMu_);
    Driver* driver = nullptr;
    {
        std::lock_guard lock(mu);
        for (auto& d : drivers_)
            if (d->deviceName == device) driver = d.get();
    }
    if (!driver) driver = LoadDriver(device, false);
    boot.unlock();
    if (!driver) return 0;
    DiocParams dioc{DIOC_OPEN, nullptr, 0, nullptr, 0, nullptr};
    ControlParams params;
    params.vm = kSysVm;
    params.dioc = &dioc;
    // The driver accepts with 0. If it refuses, the caller gets no handle, but the module stays
    // loaded for the next attempt.
    if (Control(*driver, W32_DEVICEIOCONTROL, &params) != 0) return 0;
    std::lock_guard lock(mu);
    const uint32_t id = nextDevice_++;
    devices_[id] = driver;
    return id;
}

uint32_t Machine::DeviceIoControl(uint32_t device, uint32_t code, void* in, uint32_t inBytes, void* out,
                                  uint32_t outBytes, uint32_t* bytesReturned)
{
    Driver* driver = nullptr;
    {
        std::lock_guard lock(mu);
        const auto it = devices_.find(device);
        if (it == devices_.end()) return 1;
        // Only the lookup needs mu. The driver is called with it free, since its work may lead
        // back into methods that lock it.
        driver = it->second;
    }
    DiocParams dioc{code, in, inBytes, out, outBytes, bytesReturned, device};
    ControlParams params;
    params.vm = kSysVm;
    params.dioc = &dioc;
    return Control(*driver, W32_DEVICEIOCONTROL, &params);
}

int32_t Machine::CloseDevice(uint32_t device)
{
    Driver* driver = nullptr;
    {
        std::lock_guard lock(mu);
        const auto it = devices_.find(device);
        if (it == devices_.end()) return 0;
        driver = it->second;
        // The handle goes before the driver hears of the close, so a later request with this
        // number finds nothing. The driver's answer is ignored and its module stays loaded; 0 is
        // returned only for an unknown handle.
        devices_.erase(it);
    }
    DiocParams dioc{DIOC_CLOSEHANDLE, nullptr, 0, nullptr, 0, nullptr, device};
    ControlParams params;
    params.vm = kSysVm;
    params.dioc = &dioc;
    Control(*driver, W32_DEVICEIOCONTROL, &params);
    return 1;
}

uint32_t Machine::OpenVxDHandle(int32_t (*setEvent)(uint32_t), uint32_t event)
{
    if (!setEvent || !event) return 0;
    std::lock_guard lock(mu);
    // The same function and event give the same handle again. A handle is the position plus one,
    // which leaves 0 for failure, and entries stay until Shutdown, so handles never shift.
    for (size_t i = 0; i < ring0_.size(); ++i)
        if (ring0_[i].first == setEvent && ring0_[i].second == event) return uint32_t(i + 1);
    ring0_.emplace_back(setEvent, event);
    return uint32_t(ring0_.size());
}

bool Machine::SetWin32Event(uint32_t ring0)
{
    std::pair<int32_t (*)(uint32_t), uint32_t> target{nullptr, 0};
    {
        std::lock_guard lock(mu);
        if (ring0 == 0 || ring0 > ring0_.size()) return false;
        // The target is copied out and called with mu free, so the function may itself call the
        // machine.
        target = ring0_[ring0 - 1];
    }
    counters[VMM_COUNT_SET_WIN32]++;
    return target.first(target.second) != 0;
}

// ---- memory -----------------------------------------------------------------------------

uintptr_t Machine::PageReserve(uint32_t pages)
{
    if (pages == 0 || pages > kPhysicalPages) return 0;
    const size_t bytes = size_t(pages) * PAGESIZE;
    // Only address space is reserved: the pages have no access rights until something else grants
    // them. Shutdown unmaps the range.
    void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return 0;
    reservations_.emplace_back(p, bytes);
    return reinterpret_cast<uintptr_t>(p);
}

uint32_t Machine::PageCommitContig(uint32_t pages, uint32_t alignMask, uint32_t minPage, uint32_t maxPage)
{
    if (pages == 0 || !physical_) return 0;
    // A maxPage of 0, or one beyond the memory, means the end of memory. A run qualifies if its
    // first page number has none of the alignMask bits set: with a mask of 15, pages 256, 272 and
    // so on. Returning 0 for failure is unambiguous because page 0 is the system's and never
    // handed out.
    const uint32_t limit = maxPage == 0 || maxPage > kPhysicalPages ? kPhysicalPages : maxPage;
    for (uint32_t first = minPage; first + pages <= limit; ++first) {
        if (first & alignMask) continue;
        uint32_t n = 0;
        while (n < pages && pageState_[first + n] == 0)
            ++n;
        if (n == pages) {
            std::fill(pageState_.begin() + first, pageState_.begin() + first + pages, uint8_t(2));
            counters[VMM_COUNT_LOCKED_PAGES] += pages;
            return first * PAGESIZE;
        }
        // n free pages were counted before a used one, so no start up to that page can work. With
        // four pages wanted from 256 and page 258 in use, n is 2, first becomes 258 and the loop's
        // increment goes on at 259.
        first += n; // skip past the page in use
    }
    return 0;
}

uint8_t* Machine::PhysToLinear(uint32_t physical, uint32_t bytes)
{
    // The sum is made in 64 bits, so a high address plus a length cannot wrap round and pass the
    // test.
    if (!physical_ || uint64_t(physical) + bytes > physicalBytes_) return nullptr;
    return physical_ + physical;
}

uint8_t* Machine::MapPhys(uint32_t physical, uint32_t bytes)
{
    if (physical < kRegisterWindowBase) return PhysToLinear(physical, bytes);
    // The distance from the window base gives the card and the offset: 0xFE010104 is card 1,
    // offset 0x104, which lies in the second block and stands for port B + 4. A request must fit
    // within one block.
    const size_t card = (physical - kRegisterWindowBase) / kRegisterWindowStride;
    const uint32_t at = (physical - kRegisterWindowBase) % kRegisterWindowStride;
    if (card >= pciCards_.size() || bytes == 0) return nullptr;
    struct Block
    {
        uint32_t offset, size, port;
    } const blocks[] = {{0, 64, pciCards_[card]->PortA()}, {0x100, 32, pciCards_[card]->PortB()}, {0x200, 32, 0}};
    for (const Block& b : blocks) {
        if (at < b.offset || uint64_t(at) + bytes > b.offset + b.size) continue;
        if (!registerSpace_) {
            // Mapped without access rights, so the address returned is only a token: touching it
            // directly faults. Accesses have to go through RegisterMemory, which finds the window
            // by address.
            void* p = mmap(nullptr, kRegisterSpace, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p == MAP_FAILED) return nullptr;
            registerSpace_ = p;
        }
        // Each mapping takes the next 0x100 bytes, also when the same block is mapped again. The
        // windows are given back only at Shutdown.
        const uintptr_t next = registerWindows_.empty()
                                   ? reinterpret_cast<uintptr_t>(registerSpace_)
                                   : registerWindows_.back().linear + 0x100;
        if (next + 0x100 > reinterpret_cast<uintptr_t>(registerSpace_) + kRegisterSpace) return nullptr;
        registerWindows_.push_back({next, bytes, b.port ? b.port + (at - b.offset) : 0, card});
        return reinterpret_cast<uint8_t*>(next);
    }
    return nullptr;
}

uint32_t Machine::RegisterMemory(uintptr_t linear, int bytes, const uint32_t* write)
{
    const uint32_t ones = bytes == 1 ? 0xFFu : bytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    for (const RegisterWindow& w : registerWindows_) {
        if (linear < w.linear || linear + uint32_t(bytes) > w.linear + w.bytes) continue;
        // The third block has no port behind it: reads give 0 and writes have no effect.
        if (!w.port) return 0;
        const uint32_t port = w.port + uint32_t(linear - w.linear);
        PciCard* card = w.card < pciCards_.size() ? pciCards_[w.card].get() : nullptr;
        if (!card) return ones;
        // Decoded by the machine as the ports are: a write-back acknowledges the same way.
        if (write) {
            card->Write(port, *write, bytes);
            return 0;
        }
        return card->Read(port, bytes);
    }
    return ones;
}

// Locks the user pages under a byte range and describes them as physical runs. The result is the
// number of pages locked, which falls short when physical pages or region entries run out. Pages
// taken up to that point stay locked until ScatterUnlock, so the caller has to compare the count.
uint32_t Machine::ScatterLock(uintptr_t linear, uint32_t bytes, ScatterRegion* regions, uint32_t available,
                              uint32_t* used)
{
    *used = 0;
    if (!physical_ || bytes == 0) return 0;
    const uintptr_t first = linear & ~uintptr_t(PAGESIZE - 1);
    const uintptr_t end = linear + bytes;
    uint32_t locked = 0, search = kSystemPages;
    // The range's pages locked already follow on in userPages_ from here; new
    // ones join them in order once the walk is over.
    auto known = std::lower_bound(userPages_.begin(), userPages_.end(), first);
    std::vector<UserPage> fresh;
    for (uintptr_t page = first; page < end; page += PAGESIZE) {
        const bool lockedBefore = known != userPages_.end() && known->page == page;
        uint32_t physicalPage = 0;
        if (lockedBefore) {
            physicalPage = known->physicalPage;
        } else {
            while (search < kPhysicalPages && pageState_[search] != 0)
                ++search;
            if (search >= kPhysicalPages) break; // no physical page left
            physicalPage = search;
        }
        // The region this page belongs to: the last one when both spaces follow on.
        const uint32_t offset = page == first ? uint32_t(linear - first) : 0;
        // Limits the first and last page to the range. For linear 0x1F00 and 0x300 bytes, page
        // 0x1000 has offset 0xF00 and gives 0x100 bytes, and page 0x2000 gives the other 0x200. On
        // physical pages 256 and 257 these are 0x100F00 and 0x101000, which follow on, so they
        // merge into one region of 0x300 bytes.
        const uint32_t take = uint32_t(std::min<uintptr_t>(PAGESIZE - offset, end - page - offset));
        const uint32_t address = physicalPage * PAGESIZE + offset;
        ScatterRegion* last = *used ? &regions[*used - 1] : nullptr;
        if (last && last->physical + last->bytes == address) {
            last->bytes += take;
        } else {
            // Tested before anything is changed for this page, so stopping here leaves the page
            // itself unlocked.
            if (*used >= available) break; // no entry left
            regions[(*used)++] = {address, take};
        }
        if (lockedBefore) {
            // A page locked again keeps its physical page and only counts the lock; ScatterUnlock
            // frees it with the last one.
            ++known->locks;
            ++known;
        } else {
            fresh.push_back({page, physicalPage, 1});
            aliases_[physicalPage] = page;
            pageState_[physicalPage] = 3;
        }
        ++locked;
    }
    if (!fresh.empty()) {
        // Inserting would invalidate known, so it waits until the walk is over. The walk goes
        // upwards, which leaves fresh sorted too, and merging the two parts restores the order
        // that the binary searches here and in ScatterUnlock rely on.
        const auto middle = userPages_.insert(userPages_.end(), fresh.begin(), fresh.end());
        std::inplace_merge(userPages_.begin(), middle, userPages_.end());
        counters[VMM_COUNT_LOCKED_PAGES] += int64_t(fresh.size());
    }
    return locked;
}

// The caller passes mu locked. The wait lets it go, so anything read from the machine before this
// call may have changed by the time it returns.
void Machine::AwaitBoardWrites(std::unique_lock<std::mutex>& lock)
{
    cardCv.wait(lock, [this] {
        return std::none_of(boards_.begin(), boards_.end(), [](auto& b) { return b->Filling(); });
    });
}

void Machine::ScatterUnlock(uintptr_t linear, uint32_t bytes)
{
    if (bytes == 0) return;
    const uintptr_t end = linear + bytes;
    const uintptr_t first = linear & ~uintptr_t(PAGESIZE - 1);
    const auto from = std::lower_bound(userPages_.begin(), userPages_.end(), first);
    // The range ends at the first page at or past its last byte, so pages touched only in part at
    // either end are included, just as ScatterLock took them.
    const auto to = std::lower_bound(from, userPages_.end(), end);
    int64_t freed = 0;
    for (auto it = from; it != to; ++it) {
        if (--it->locks > 0) continue;
        if (it->physicalPage < pageState_.size()) {
            pageState_[it->physicalPage] = 0;
            aliases_[it->physicalPage] = 0;
        }
        ++freed;
    }
    // remove_if keeps the remaining pages in order, so the list stays sorted for the next search.
    userPages_.erase(std::remove_if(from, to, [](const UserPage& u) { return u.locks == 0; }), to);
    counters[VMM_COUNT_LOCKED_PAGES] -= freed;
}

uint8_t* Machine::DmaTarget(uint32_t physical, uint32_t bytes)
{
    // A locked user buffer: its pages must follow on in both spaces.
    if (bytes > 0 && physical / PAGESIZE < pageState_.size() && pageState_[physical / PAGESIZE] == 3) {
        const uint32_t firstPage = physical / PAGESIZE, lastPage = uint32_t((uint64_t(physical) + bytes - 1) / PAGESIZE);
        const uintptr_t user = aliases_[firstPage];
        bool ok = lastPage < pageState_.size();
        // The card writes through one linear pointer, so physical pages in a row are not enough.
        // If pages 300 and 301 back user pages 0x7000 and 0x9000, the transfer is refused and
        // counted as a fault.
        for (uint32_t page = firstPage; ok && page <= lastPage; ++page)
            ok = pageState_[page] == 3 && aliases_[page] == user + (page - firstPage) * PAGESIZE;
        if (!ok) {
            counters[VMM_COUNT_DMA_FAULTS]++;
            return nullptr;
        }
        return reinterpret_cast<uint8_t*>(user) + physical % PAGESIZE;
    }
    uint8_t* p = PhysToLinear(physical, bytes);
    bool ok = p && bytes > 0;
    // A single page that is free, the system's or a user's refuses the whole transfer. ok is
    // tested before the end is worked out, so a length of 0 never reaches the subtraction of 1.
    for (uint64_t page = physical / PAGESIZE; ok && page <= (uint64_t(physical) + bytes - 1) / PAGESIZE;
         ++page)
        ok = pageState_[page] == 2;
    if (!ok) {
        counters[VMM_COUNT_DMA_FAULTS]++;
        return nullptr;
    }
    return p;
}

// ---- ports ------------------------------------------------------------------------------

uint32_t Machine::PortIn(uint16_t port, int bytes)
{
    std::lock_guard lock(mu);
    // The ISA card takes offsets from its base, while the other kinds take the full port number.
    // The first owner found answers; a port without an owner reads as all ones and counts as
    // stray.
    for (auto& c : cards_)
        if (c->Owns(port, bytes)) return c->Read(port - c->Port(), bytes);
    for (auto& c : pciCards_)
        if (c->Owns(port, bytes)) return c->Read(port, bytes);
    for (auto& c : ecpPorts_)
        if (c->Owns(port, bytes)) return c->Read(port, bytes);
    for (auto& b : boards_)
        if (b->Present() && b->Owns(port, bytes)) return b->Read(port, bytes);
    counters[VMM_COUNT_STRAY_PORTS]++;
    return bytes == 1 ? 0xFFu : bytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
}

void Machine::PortOut(uint16_t port, uint32_t value, int bytes)
{
    std::lock_guard lock(mu);
    for (auto& c : cards_)
        if (c->Owns(port, bytes)) c->Write(port - c->Port(), value, bytes);
    for (auto& c : pciCards_)
        if (c->Owns(port, bytes)) c->Write(port, value, bytes);
    for (auto& c : ecpPorts_)
        if (c->Owns(port, bytes)) return c->Write(port, value, bytes);
    for (auto& b : boards_)
        if (b->Present() && b->Owns(port, bytes)) return b->Write(port, value, bytes);
    counters[VMM_COUNT_STRAY_PORTS]++;
}

uint16_t Machine::AllocSelector(void* base, uint32_t bytes)
{
    std::lock_guard lock(mu);
    if (!base || bytes == 0 || bytes > 0x10000 || selectors_.size() >= 8191) return 0;
    selectors_.emplace_back(static_cast<uint8_t*>(base), bytes);
    // The index sits above the three low bits and starts at 1, so the first selector is 1 << 3 | 7
    // = 0x0F. The cap of 8191 entries makes the last one 0xFFFF, which still fits in 16 bits.
    return uint16_t(selectors_.size() << 3 | 7); // local table, ring 3
}

void Machine::FreeSelectors()
{
    std::lock_guard lock(mu);
    selectors_.clear();
}

void* Machine::Selector(uint16_t selector, uint32_t offset, uint32_t bytes)
{
    std::lock_guard lock(mu);
    const size_t index = selector >> 3;
    // Low bits other than 7, or an index of 0, never come from AllocSelector. The end of the
    // access is worked out in 64 bits, so a large offset cannot wrap back into the segment.
    if ((selector & 7) != 7 || index == 0 || index > selectors_.size()) return nullptr;
    const auto [base, size] = selectors_[index - 1];
    if (uint64_t(offset) + bytes > size) return nullptr;
    return base + offset;
}

PmApiEntry Machine::PmApi(const std::string& deviceName)
{
    std::lock_guard lock(mu);
    for (auto& d : drivers_)
        if (d->deviceName == Upper(deviceName) && d->ddb->pmApi &&
            d->ddb->pmApi != reinterpret_cast<void*>(&KitApiEntry))
            return reinterpret_cast<PmApiEntry>(d->ddb->pmApi);
    return nullptr;
}

uint32_t Machine::PhysicalPages() const
{
    return kPhysicalPages;
}

MailboxBoard* Machine::BoardAt(uint32_t index)
{
    return index < boards_.size() ? boards_[index].get() : nullptr;
}

uint32_t Machine::LocateDevNode(const char* deviceId)
{
    std::lock_guard lock(mu);
    // A node number is 0x100 plus the board's position, which ConfigSpace subtracts again; 0 means
    // not found.
    for (size_t i = 0; deviceId && i < boards_.size(); ++i)
        if (boards_[i]->Present() &&
            std::string("PCI\\VEN_10E8&DEV_81E6\\") + BoardInstance(i) == std::string(deviceId))
            return uint32_t(0x100 + i);
    return 0;
}

bool Machine::ConfigSpace(uint32_t devnode, bool write, uint32_t offset, void* buffer, uint32_t bytes)
{
    std::lock_guard lock(mu);
    const size_t i = devnode - 0x100;
    // The length is compared with what is left after offset, which cannot overflow: offset 60
    // allows 4 bytes and refuses 8.
    if (devnode < 0x100 || i >= boards_.size() || !boards_[i]->Present() || !buffer || offset > 64 ||
        bytes > 64 - offset)
        return false;
    auto& config = boards_[i]->Config();
    if (write) {
        // Identity and base addresses are read-only; the rest takes the write.
        const auto* in = static_cast<const uint8_t*>(buffer);
        // Bytes at other offsets are dropped silently and the call still succeeds. A four-byte
        // write at 0x3C changes only 0x3C.
        for (uint32_t k = 0; k < bytes; ++k)
            if (offset + k == 0x04 || offset + k == 0x0C || offset + k == 0x0D || offset + k == 0x3C)
                config[offset + k] = in[k];
    } else {
        std::memcpy(buffer, config.data() + offset, bytes);
    }
    return true;
}

EcpPort* Machine::EcpPortAt(uint32_t port)
{
    for (auto& c : ecpPorts_)
        if (c->Port() == port) return c.get();
    return nullptr;
}

// True only when the line has at least one PCI card or board and none of them asserts any more. A
// line with neither kind gives false, so InterruptThread keeps its request.
bool Machine::LevelDropped(int irq) const
{
    bool level = false;
    for (auto& c : pciCards_) {
        if (c->Irq() != irq) continue;
        if (c->Asserting()) return false;
        level = true;
    }
    for (auto& b : boards_) {
        if (b->Irq() != irq) continue;
        if (b->Asserting()) return false;
        level = true;
    }
    return level;
}

PciCard* Machine::PciCardAt(uint32_t index)
{
    return index < pciCards_.size() ? pciCards_[index].get() : nullptr;
}

IsaCard* Machine::CardAt(uint32_t port)
{
    for (auto& c : cards_)
        if (c->Port() == port) return c.get();
    return nullptr;
}

// ---- interrupts -------------------------------------------------------------------------

void Machine::AssertLine(int irq)
{
    if (irq < 0 || irq >= int(lines_.size())) return;
    lines_[irq].pending = true;
    irqCv.notify_all();
}

bool Machine::Hook(VHardwareInt* h)
{
    Line& l = lines_[h->irq()];
    if (std::find(l.handlers.begin(), l.handlers.end(), h) != l.handlers.end()) return false;
    // A line is either one handler's or shared by handlers that all share it.
    if (!l.handlers.empty() && (!h->shared() || !l.handlers.front()->shared())) return false;
    l.handlers.push_back(h);
    return true;
}

void Machine::Unhook(VHardwareInt* h)
{
    Line& l = lines_[h->irq()];
    l.handlers.erase(std::remove(l.handlers.begin(), l.handlers.end(), h), l.handlers.end());
    // Once the last handler has gone, the line is masked, so later requests stay pending instead
    // of being counted as unclaimed.
    if (l.handlers.empty()) l.masked = true;
}

void Machine::SetMask(int irq, bool masked)
{
    lines_[irq].masked = masked;
    irqCv.notify_all();
}

void Machine::Eoi(int irq)
{
    Line& l = lines_[irq];
    // An EOI for a line that is not in service is ignored and not counted.
    if (!l.inService) return;
    l.inService = false;
    counters[VMM_COUNT_EOIS]++;
    // A level-triggered card still holding its line asks again.
    for (auto& c : pciCards_)
        if (c->Irq() == irq && c->Asserting()) l.pending = true;
    for (auto& b : boards_)
        if (b->Irq() == irq && b->Asserting()) l.pending = true;
    irqCv.notify_all();
}

void Machine::ForceDefaultOwner(int irq)
{
    Line& l = lines_[irq];
    // The handlers are dropped without being told: their hooked_ flags stay set, and a later
    // unhook finds nothing to remove here.
    l.handlers.clear();
    l.masked = true;
}

void Machine::InterruptThread(std::stop_token stop)
{
    std::unique_lock lock(mu);
    while (!stop.stop_requested()) {
        int irq = -1;
        // The lowest line number wins. A line in service is passed over until its EOI, but it can
        // be marked pending meanwhile, and that request is then served afterwards.
        for (int i = 0; i < int(lines_.size()) && irq < 0; ++i) {
            const Line& l = lines_[i];
            if (l.pending && !l.masked && !l.testMasked && !l.inService) irq = i;
        }
        if (irq < 0) {
            irqBusy_ = false;
            irqCv.notify_all();
            irqCv.wait(lock);
            continue;
        }
        irqBusy_ = true;
        Line& l = lines_[irq];
        l.pending = false;
        if (LevelDropped(irq)) continue; // a level-triggered request served meanwhile
        if (l.handlers.empty()) {
            // Nobody listens on an unmasked line: mask it and say so.
            counters[VMM_COUNT_UNCLAIMED]++;
            l.masked = true;
            continue;
        }
        l.inService = true;
        // Handlers run with mu free because they call back into the machine, for example for the
        // EOI. The handler list is copied only after irqRun is held, so a handler that was
        // unhooked before then is not called.
        lock.unlock();
        bool claimed = false, ran = false;
        {
            std::lock_guard run(irqRun);
            std::vector<VHardwareInt*> handlers;
            {
                std::lock_guard again(mu);
                handlers = lines_[irq].handlers;
            }
            for (VHardwareInt* h : handlers) {
                ran = true;
                counters[VMM_COUNT_DELIVERIES]++;
                if (h->shared()) {
                    // Shared handlers are asked in the order they were hooked, until one claims
                    // the interrupt.
                    claimed = h->OnSharedHardwareInt(kSysVm);
                } else {
                    h->OnHardwareInt(kSysVm);
                    claimed = true;
                }
                if (claimed) break;
            }
        }
        lock.lock();
        // A claimed interrupt leaves the line in service until the driver's EOI. An unclaimed one
        // is released here; if a handler did run, the line is also masked, since a level that
        // nobody clears would otherwise keep coming back.
        if (!claimed) {
            // Unhooked meanwhile (nothing ran), or no handler took it.
            if (ran) {
                counters[VMM_COUNT_UNCLAIMED]++;
                lines_[irq].masked = true;
            }
            lines_[irq].inService = false;
        }
    }
}

// ---- events and time-outs ---------------------------------------------------------------

uint32_t Machine::Now()
{
    if (manualClock_) return manualMs_;
    return uint32_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - bootTime_)
            .count());
}

bool Machine::Schedule(VVMEvent* e)
{
    std::lock_guard lock(mu);
    // A false result leaves the event with the caller; after a true one the queue owns it.
    if (!booted_) return false;
    events_.push_back(e);
    eventCv.notify_all();
    return true;
}

void Machine::CancelEvents(const void* owner)
{
    std::unique_lock lock(mu);
    // The owner's queued events are deleted without having run; those of other owners keep their
    // order.
    for (auto it = events_.begin(); it != events_.end();)
        if ((*it)->owner() == owner) {
            delete *it;
            it = events_.erase(it);
        } else {
            ++it;
        }
    // On the event thread the running event may be the very one that called this, and waiting
    // would then mean waiting for itself.
    if (std::this_thread::get_id() != eventThreadId_)
        eventCv.wait(lock, [&] { return !runningEvent_ || runningEvent_->owner() != owner; });
}

bool Machine::SetTimeOut(VGlobalTimeOut* t, uint32_t ms)
{
    std::lock_guard lock(mu);
    if (!booted_) return false;
    // Stored under its absolute due time, so the front entry is the next to fire. The notification
    // lets EventThread shorten a wait already under way.
    timeOuts_.emplace(Now() + ms, t);
    eventCv.notify_all();
    return true;
}

void Machine::CancelTimeOut(VGlobalTimeOut* t)
{
    std::lock_guard lock(mu);
    for (auto it = timeOuts_.begin(); it != timeOuts_.end();)
        it = it->second == t ? timeOuts_.erase(it) : std::next(it);
}

void Machine::EventThread(std::stop_token stop)
{
    std::unique_lock lock(mu);
    eventThreadId_ = std::this_thread::get_id();
    while (!stop.stop_requested()) {
        if (eventsHeld) {
            eventCv.wait(lock);
            continue;
        }
        const uint32_t now = Now();
        // Each pass handles one item, and a due time-out goes before queued events. It is taken
        // off before its handler runs, so the handler may set it again. The handler is told how
        // late it is: due at 100 and seen at 107 gives 7.
        if (!timeOuts_.empty() && timeOuts_.begin()->first <= now) {
            const auto [due, t] = *timeOuts_.begin();
            timeOuts_.erase(timeOuts_.begin());
            lock.unlock();
            t->handler(kSysVm, now - due);
            lock.lock();
            continue;
        }
        if (!events_.empty()) {
            VVMEvent* e = events_.front();
            events_.pop_front();
            runningEvent_ = e;
            lock.unlock();
            e->OnEvent(kSysVm);
            delete e;
            lock.lock();
            runningEvent_ = nullptr;
            counters[VMM_COUNT_EVENTS_RUN]++;
            eventCv.notify_all();
            continue;
        }
        // With the real clock the wait ends by itself at the earliest due time: 30 ms when that is
        // 130 and now is 100. The manual clock does not move on its own, so then only a
        // notification ends the wait.
        if (!timeOuts_.empty() && !manualClock_)
            eventCv.wait_for(lock, std::chrono::milliseconds(timeOuts_.begin()->first - now));
        else
            eventCv.wait(lock);
    }
}

// ---- DMA --------------------------------------------------------------------------------

Channel* Machine::DmaByHandle(DMAHANDLE h)
{
    // An unowned channel has handle 0, so without the test of h a lookup for 0 would find one.
    for (Channel& c : channels_)
        if (h && c.handle == h) return &c;
    return nullptr;
}

DMAHANDLE Machine::Virtualize(uint32_t channel, DmaCallback cb)
{
    // A channel has one owner at a time: one that already carries a handle is refused, as are
    // numbers above 7.
    if (channel > 7 || channel == 4 || channels_[channel].handle) return 0; // 4 cascades the two controllers
    channels_[channel].handle = nextDmaHandle_++;
    channels_[channel].callback = cb;
    return channels_[channel].handle;
}

uint32_t Machine::TakePhysStatus()
{
    // Reading clears the bits, so each terminal count is reported once.
    const uint32_t s = physStatus_;
    physStatus_ = 0;
    return s;
}

bool Machine::Armed(uint32_t channel)
{
    const Channel& c = channels_[channel & 7];
    // A channel counts as armed only when it is owned, programmed, unmasked and has bytes to move.
    // TerminalCount undoes two of these, so the driver must program and unmask it again before the
    // next block.
    return c.handle && c.programmed && !c.masked && c.physCount > 0;
}

void Machine::TerminalCount(uint32_t channel)
{
    Channel& c = channels_[channel & 7];
    c.programmed = false;
    c.masked = true; // no auto-initialisation: the channel masks itself
    // The lower controller's channels use bits 0 to 3 and the upper one's bits 8 to 11: channel 3
    // sets 0x8, channel 6 sets 0x100 << 2 = 0x400.
    physStatus_ |= channel >= 4 ? 0x100u << (channel - 4) : 1u << channel;
}

} // namespace vmm
