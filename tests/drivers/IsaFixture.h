// A booted machine with the ISA card of a hardware file written for the test,
// and the driver opened through the platform's CreateFile.
#pragma once

#include "drivers/vmm/Vmm.h"
#include "drivers/vmm/VmmApi.h"
#include "drivers/win95/isa/Qvvxdisa.h"
#include "platform/win32/DeviceIo.h"
#include "platform/win32/Kernel.h"
#include "platform/win32/Registry.h"
#include "tests/common/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>

namespace drivertest {

using namespace qvvxd;

constexpr uint32_t kPort = 0x300;
constexpr uint32_t kIrq = 10;

// A DWORD under a driver's key (-1 deletes it).
inline void WriteDriverValue(const char* device, const char* name, int64_t v)
{
    win32::HKEY key = nullptr;
    // RegCreateKeyEx opens the key if it is there and creates it if not, so a test can store a
    // value before any driver has run. A failed ASSERT leaves just this helper; the caller carries
    // on.
    ASSERT_EQ(win32::RegCreateKeyEx(win32::HKEY_LOCAL_MACHINE,
                                    (std::string("System\\CurrentControlSet\\Services\\VxD\\") + device).c_str(), 0,
                                    nullptr, 0, win32::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    // The result of the delete is ignored, since a value that is already absent is the state
    // wanted.
    if (v < 0) {
        win32::RegDeleteValue(key, name);
    } else {
        const uint32_t value = uint32_t(v);
        win32::RegSetValueEx(key, name, 0, win32::REG_DWORD, reinterpret_cast<const win32::BYTE*>(&value), 4);
    }
    win32::RegCloseKey(key);
    win32::RegFlushAll();
}

inline void WritePages(int64_t pages)
{
    WriteDriverValue("QVVXDISA", "Npages", pages);
}

inline std::string HardwareFile(bool isaCard, const std::string& extra = "")
{
    const std::string path = lumetra::test::MakeTempDir("hw") + "/SimulatedHardware.ini";
    // The stream is closed when the function returns, so the file is complete before a caller
    // hands the path to VmmSim_Boot. Without a card the file is still created, but empty, and
    // `extra` is dropped.
    std::ofstream out(path);
    if (isaCard) out << "[ISACard]\nPort=0x300\nIRQ=10\n" << extra;
    return path;
}

// A camera whose stream ends (fill answers 0) at a limit the test raises.
struct GatedCamera
{
    // Counted in bytes from the start of the stream, not in frames. Atomic because a test raises
    // it while the card may be asking for data.
    std::atomic<uint64_t> limit{0};
    static int32_t Fill(void* self, uint8_t* dst, uint64_t offset, uint32_t bytes)
    {
        auto* c = static_cast<GatedCamera*>(self);
        // A request is served whole or not at all. With a limit of 80000, 40000 bytes at offset
        // 40000 just fit, while one byte at offset 80000 is refused.
        if (offset + bytes > c->limit) return 0;
        // Each dword holds its own index in the stream, so a test can compute what any frame must
        // contain: the bytes at offset 40000 start with the value 10000.
        uint32_t word = uint32_t(offset / 4);
        for (uint32_t i = 0; i + 4 <= bytes; i += 4, ++word)
            std::memcpy(dst + i, &word, 4);
        return 1;
    }
    // The feed carries this object's address, so the camera must stay in place and alive while a
    // card is connected to it.
    VmmCameraFeed Feed() { return VmmCameraFeed{this, &GatedCamera::Fill}; }
};

// Tests call Boot first, then send requests through the helpers, which pass on the driver's 0 or 1
// unjudged so that refusals can be tested too. `device` is the one handle they share.
class IsaDriver : public ::testing::Test
{
protected:
    void Boot(int64_t pages = -1, bool isaCard = true, const std::string& extra = "")
    {
        // The old handle goes before the machine it belongs to, and the registry value is in place
        // before the new machine starts. The default of -1 removes a value left by an earlier
        // test.
        Close();
        VmmSim_Shutdown();
        WritePages(pages);
        ASSERT_EQ(VmmSim_Boot(HardwareFile(isaCard, extra).c_str()), 1);
        device = win32::CreateFile("\\\\.\\QVVXDISA", win32::GENERIC_READ, 0, nullptr, win32::OPEN_EXISTING,
                                   win32::FILE_FLAG_DELETE_ON_CLOSE, 0);
        ASSERT_NE(device, win32::INVALID_HANDLE_VALUE);
    }
    void Close()
    {
        // Resetting the handle makes a second call harmless: Boot, a test and TearDown may each
        // close.
        if (device != win32::INVALID_HANDLE_VALUE) win32::CloseHandle(device);
        device = win32::INVALID_HANDLE_VALUE;
    }
    void TearDown() override
    {
        VmmCard_ConnectCamera(kPort, nullptr);
        Close();
        VmmSim_Shutdown();
    }

    // The driver's answer: 0 done, 1 refused.
    uint32_t Ioctl(uint32_t code, const void* in, uint32_t inBytes, void* out, uint32_t outBytes,
                   win32::DWORD* returned = nullptr)
    {
        // DeviceIoControl answers nonzero for success, which is turned round here into the
        // driver's own 0.
        return win32::DeviceIoControl(device, code, const_cast<void*>(in), inBytes, out, outBytes, returned,
                                      nullptr)
                   ? 0
                   : 1;
    }
    template <typename R> uint32_t InOut(uint32_t code, R& r)
    {
        return Ioctl(code, &r, sizeof r, &r, sizeof r);
    }
    template <typename R> uint32_t Out(uint32_t code, R& r) { return Ioctl(code, nullptr, 0, &r, sizeof r); }
    uint32_t Plain(uint32_t code) { return Ioctl(code, nullptr, 0, nullptr, 0); }

    uint32_t Configure(uint32_t port = kPort, uint32_t irq = kIrq)
    {
        ConfigRecord c{port, irq};
        return InOut(QVVXD_IOCTL_SET_CONFIG, c);
    }
    uint32_t Start(uint32_t frameBytes, uint32_t mode, RingRecord* out = nullptr)
    {
        RingRecord r{};
        r.frameSize = frameBytes;
        r.ringMode = mode;
        const uint32_t rc = InOut(QVVXD_IOCTL_START_RING, r);
        // Copied back whatever the answer was, so a test can also look at the record after a
        // refusal.
        if (out) *out = r;
        return rc;
    }
    uint32_t WriteReg(uint32_t port, uint32_t value, uint32_t size = 1)
    {
        RegRecord r{port, value, size};
        return InOut(QVVXD_IOCTL_WRITE_REG, r);
    }
    uint32_t ReadReg(uint32_t port, uint32_t size, uint32_t* value)
    {
        RegRecord r{port, 0, size};
        const uint32_t rc = InOut(QVVXD_IOCTL_READ_REG, r);
        *value = r.value;
        return rc;
    }
    void CardRun(bool run) { ASSERT_EQ(WriteReg(kPort + kIsaControl, run ? 1 : 0, 1), 0u); }
    StatusRecord Status()
    {
        StatusRecord s{};
        // EXPECT instead of ASSERT, because GoogleTest's fatal assertions need a function that
        // returns void.
        EXPECT_EQ(Out(QVVXD_IOCTL_GET_STATUS, s), 0u);
        return s;
    }
    DmaBufferRecord Buffer(uint32_t* rc = nullptr)
    {
        DmaBufferRecord b{};
        const uint32_t r = Out(QVVXD_IOCTL_GET_DMA_BUFFER, b);
        if (rc) *rc = r;
        return b;
    }
    // A hooked ring of frames (overwrite mode) whose frames set a manual-reset
    // event, fed by the camera up to a frame count; the card is not yet running.
    win32::HANDLE SignalledRing(GatedCamera& camera, uint32_t frames, uint32_t frameBytes = 40000)
    {
        // Manual-reset and not signalled at first. The caller owns the handle and has to close it.
        const win32::HANDLE event = win32::CreateEvent(1, 0, nullptr);
        EventRecord e{win32::OpenVxDHandle(event), 1};
        EXPECT_EQ(InOut(QVVXD_IOCTL_SET_EVENT, e), 0u);
        EXPECT_EQ(Configure(), 0u);
        EXPECT_EQ(Plain(QVVXD_IOCTL_HOOK_IRQ), 0u);
        EXPECT_EQ(Start(frameBytes, 0), 0u);
        // Widened before multiplying, and set before the camera is connected, so the first request
        // already sees the limit: 3 frames of 40000 bytes give 120000.
        camera.limit = uint64_t(frames) * frameBytes;
        const VmmCameraFeed feed = camera.Feed();
        EXPECT_EQ(VmmCard_ConnectCamera(kPort, &feed), 1);
        return event;
    }
    void Settle() { ASSERT_EQ(VmmSim_Settle(10000), 1); }
    // After a camera's limit was raised: the card looks again only now and then,
    // so wait for its transfers before settling.
    void SettleAt(int32_t transfers)
    {
        // Gives up after 5000 sleeps without failing, so the test must still check the number of
        // transfers itself.
        for (int i = 0; i < 5000 && VmmSim_CardTransfers(kPort, nullptr, 0) < transfers; ++i)
            win32::Sleep(1);
        Settle();
    }

    win32::HANDLE device = win32::INVALID_HANDLE_VALUE;
};

} // namespace drivertest
