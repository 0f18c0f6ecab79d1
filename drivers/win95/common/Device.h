// The kit device and description block every interface driver is made of:
// each driver brings its own load, release and request work; how the kit
// reaches that work is the same for all of them.
#pragma once

#include "drivers/vmm/Vmm.h"

#include <cstring>

namespace qvvxd {

// A driver's own work at each point of its life.
struct DriverLife
{
    void (*staticLoad)();  // Sys_Critical_Init: loaded as the machine starts
    void (*dynamicLoad)(); // Sys_Dynamic_Device_Init: loaded later, so without a buffer
    void (*release)();     // dynamic exit and system exit
    uint32_t (*request)(vmm::DiocParams*);
};

template <const DriverLife& Life> class Device : public vmm::VDevice
{
public:
    bool OnSysCriticalInit(vmm::VMHANDLE, const char*, uint32_t) override
    {
        Life.staticLoad();
        return true;
    }
    bool OnSysDynamicDeviceInit() override
    {
        Life.dynamicLoad();
        return true;
    }
    bool OnSysDynamicDeviceExit() override
    {
        Life.release();
        return true;
    }
    void OnSystemExit(vmm::VMHANDLE) override { Life.release(); }
    uint32_t OnPNPNewDevnode(uint32_t, uint32_t) override { return 0; }
    bool OnCreateThread(uint32_t) override { return true; }
    uint32_t OnW32DeviceIoControl(vmm::DiocParams* p) override { return p ? Life.request(p) : 1; }
};

// The control procedure: one device per module, made at the first message.
template <const DriverLife& Life> uint32_t Control(uint32_t message, vmm::ControlParams* params)
{
    static vmm::VDevice* device = nullptr;
    return vmm::DispatchControl(message, params, &device, []() -> vmm::VDevice* { return new Device<Life>; });
}

// The driver's DMA buffer: pages reserved, committed contiguous and locked
// (within the alignment mask and below maxPhysPage, 0 for no limit) and mapped
// once, so every request answers the same address. physical stays 0 when the
// pages cannot be had.
inline void CommitBuffer(uint32_t pages, uint32_t alignMask, uint32_t maxPhysPage,
                         uintptr_t& linearReservation, uint32_t& physical, uint8_t*& mapped)
{
    linearReservation = vmm::PageReserve(vmm::PR_SYSTEM, pages, vmm::PR_FIXED);
    if (linearReservation)
        physical = vmm::PageCommitContig(linearReservation, pages, vmm::PCC_NOLIN | vmm::PCC_FIXED, alignMask,
                                         0, maxPhysPage);
    if (physical) mapped = vmm::MapPhysToLinear(physical, pages * vmm::PAGESIZE, 0);
}

// The description block of a driver with no services of its own; its name is
// the module's until the device name is written in to ask the registry path.
inline vmm::DeviceDescriptionBlock DescriptionBlock(const char (&name)[9], vmm::ControlProc control,
                                                    uint8_t majorVersion = 1, uint8_t minorVersion = 0)
{
    vmm::DeviceDescriptionBlock ddb{0x400,
                                    vmm::UNDEFINED_DEVICE_ID,
                                    majorVersion,
                                    minorVersion,
                                    0,
                                    {},
                                    vmm::UNDEFINED_INIT_ORDER,
                                    control,
                                    reinterpret_cast<void*>(&vmm::KitApiEntry),
                                    reinterpret_cast<void*>(&vmm::KitApiEntry),
                                    nullptr,
                                    0};
    std::memcpy(ddb.name, name, 8);
    return ddb;
}

} // namespace qvvxd
