// The machine's own rules, seen through the kit classes a driver uses: lines
// shared in hook order, an unclaimed line masked, time-outs on a clock the
// test drives, contiguous pages within their limits, DMA outside them refused.
#include "drivers/vmm/Vmm.h"
#include "drivers/vmm/VmmApi.h"
#include "tests/common/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <vector>

namespace {

// Each test gets a machine of its own, booted from a hardware file that holds nothing but a
// comment line, and shut down again whatever the result.
class Machine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string path = lumetra::test::MakeTempDir("hw") + "/SimulatedHardware.ini";
        // The temporary stream is destroyed at the end of this statement, which closes the file
        // before the boot reads it.
        std::ofstream(path) << "; no cards\n";
        ASSERT_EQ(VmmSim_Boot(path.c_str()), 1);
    }
    void TearDown() override { VmmSim_Shutdown(); }
};

// Shared by all the handlers and not locked. Tests read or clear it after VmmSim_Settle, when no
// handler should be running, and clear it before each new request.
std::vector<int> g_order;

// A handler that records its call and then claims the interrupt or passes it on. Just the claiming
// one sends the EOI, and its true result ends the search along the line.
class Sharer : public vmm::VSharedHardwareInt
{
public:
    Sharer(int irq, int id, bool claims) : VSharedHardwareInt(irq, 0, 0, nullptr), id_(id), claims_(claims) {}
    bool OnSharedHardwareInt(vmm::VMHANDLE) override
    {
        g_order.push_back(id_);
        if (claims_) sendPhysicalEOI();
        return claims_;
    }

private:
    int id_;
    bool claims_;
};

TEST_F(Machine, ASharedLineAsksHandlersInHookOrderAndAnUnclaimedLineIsMasked)
{
    g_order.clear();
    // `plain` is never hooked, so its 3 must not turn up in the order.
    Sharer first(5, 1, false), second(5, 2, true), plain(5, 3, true);
    ASSERT_TRUE(first.hook());
    ASSERT_TRUE(second.hook());
    first.physicalUnmask();
    ASSERT_EQ(VmmSim_RaiseLine(5), 1);
    ASSERT_EQ(VmmSim_Settle(2000), 1);
    // The first handler declines and the second claims. The same request without the second
    // handler finds no taker, which raises the unclaimed count to 1.
    EXPECT_EQ(g_order, (std::vector<int>{1, 2}));
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_UNCLAIMED), 0);
    second.unhook();
    g_order.clear();
    ASSERT_EQ(VmmSim_RaiseLine(5), 1);
    ASSERT_EQ(VmmSim_Settle(2000), 1);
    EXPECT_EQ(g_order, (std::vector<int>{1}));
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_UNCLAIMED), 1);
    // The line is masked now: a further request waits.
    g_order.clear();
    // Raising still answers 1 on the masked line, but no handler is asked.
    ASSERT_EQ(VmmSim_RaiseLine(5), 1);
    ASSERT_EQ(VmmSim_Settle(2000), 1);
    EXPECT_TRUE(g_order.empty());
    first.unhook();
}

struct Tick : vmm::VGlobalTimeOut
{
    Tick() : VGlobalTimeOut(50, nullptr) {}
    void handler(vmm::VMHANDLE, uint32_t) override { fired++; }
    std::atomic<int> fired{0};
};

TEST_F(Machine, TimeOutsRunWhenTheClockPassesThem)
{
    // Switched before Set, so that the 50 of the time-out are measured on the test's clock: 49
    // must not fire it, one more must.
    VmmSim_ManualClock(1);
    Tick t;
    ASSERT_TRUE(t.Set());
    VmmSim_AdvanceClock(49);
    ASSERT_EQ(VmmSim_Settle(2000), 1);
    EXPECT_EQ(t.fired, 0);
    VmmSim_AdvanceClock(1);
    // Polls for the handler to run, at most 200 rounds, so a time-out that never fires fails the
    // test instead of hanging it.
    for (int i = 0; i < 200 && !t.fired; ++i)
        VmmSim_Settle(10);
    EXPECT_EQ(t.fired, 1);
}

TEST_F(Machine, ContiguousPagesHonourAlignmentAndLimits)
{
    const uintptr_t linear = vmm::PageReserve(vmm::PR_SYSTEM, 64, vmm::PR_FIXED);
    ASSERT_NE(linear, 0u);
    // The mask 31 asks for a start on a multiple of 32 pages, 32 * 4096 = 0x20000 bytes. The last
    // two arguments bound the page numbers: 4096 pages are 16 MB.
    const uint32_t a = vmm::PageCommitContig(linear, 3, vmm::PCC_NOLIN, 31, 0, 4096);
    const uint32_t b = vmm::PageCommitContig(linear, 3, vmm::PCC_NOLIN, 31, 0, 4096);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(a % 0x20000, 0u);
    EXPECT_EQ(b % 0x20000, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(vmm::PageCommitContig(linear, 4000, vmm::PCC_NOLIN, 31, 0, 4096), 0u)
        << "does not fit below 16 MB";
    // A maximum of 0 means no upper bound. The count may exceed the 64 pages reserved above, as
    // PCC_NOLIN commits them without using that range.
    EXPECT_NE(vmm::PageCommitContig(linear, 4000, vmm::PCC_NOLIN, 0, 0, 0), 0u) << "no limit";
    // 3 + 3 + 4000: the refused request must leave nothing locked.
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_LOCKED_PAGES), 4006);
}

// Stands outside the Machine fixture because it needs a card in the hardware file, so it boots and
// shuts down by itself.
TEST(MachineDma, ACardTransferOutsideCommittedPagesIsRefusedAndCounted)
{
    const std::string path = lumetra::test::MakeTempDir("hw") + "/SimulatedHardware.ini";
    std::ofstream(path) << "[ISACard]\nPort=0x300\nIRQ=10\n";
    ASSERT_EQ(VmmSim_Boot(path.c_str()), 1);
    const vmm::DMAHANDLE h = vmm::VDMAD_Virtualize_Channel(6, &vmm::VDMAD_Default_Handler);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(vmm::VDMAD_Virtualize_Channel(6, &vmm::VDMAD_Default_Handler), 0u) << "one owner per channel";
    vmm::VDMAD_Set_Region_Info(h, 0, true, 0, 4096, 0x1000); // the system's first megabyte
    // The channel is fully programmed, region, then mode, before it is unmasked, and the card is
    // started last. Otherwise a transfer could begin on a half-set channel and the fault count
    // would prove nothing.
    vmm::VDMAD_Set_Virt_State(1, h, 0, 4096, 4);
    vmm::VDMAD_Set_Phys_State(h, 1, 4);
    vmm::VDMAD_UnMask_Channel(h, 1);
    vmm::OutByte(0x300, 1);
    ASSERT_EQ(VmmSim_Settle(2000), 1);
    // The one refused transfer is counted as a fault and not as a transfer of the card.
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_DMA_FAULTS), 1);
    EXPECT_EQ(VmmSim_CardTransfers(0x300, nullptr, 0), 0);
    vmm::VDMAD_Unvirtualize_Channel(h);
    VmmSim_Shutdown();
}

} // namespace
