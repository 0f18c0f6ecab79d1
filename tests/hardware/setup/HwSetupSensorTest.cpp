// A set-up made for one sensor used with another, in the program: a controller type
// changed on the sheet, a stored set-up of a larger sensor at start, and a controller on
// the ISA card whose port is not the one it is set to.
#include "acquisition/RunState.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "hardware/ExpCmd.h"
#include "hardware/setup/PpHwInterface.h"
#include "platform/framework/dialogs/Controls.h"
#include "tests/hardware/setup/HwSetupFixture.h"
#include "ui/CommandIds.h"
#include "ui/ControlIds.h"
#include "ui/InputHelpers.h"

#include <dlfcn.h>

namespace {

constexpr fw::UINT kHardwareSetup = cmd::HardwareSetup, kAcquire = cmd::Acquire;

class HwSetupSensor : public HwSetupSheet
{
protected:
    void TearDown() override
    {
        HwSetupSheet::TearDown();
        ShutDownMachine();
        std::remove((win32::DataFolder() + "vizozer.ini").c_str());
    }
    // The next start boots the simulated machine again from the machine file.
    static void ShutDownMachine()
    {
        void* m = dlopen("libvmm.so", RTLD_NOW | RTLD_NOLOAD);
        if (!m) return;
        if (auto shutdown = reinterpret_cast<void (*)()>(dlsym(m, "VmmSim_Shutdown"))) shutdown();
        dlclose(m);
    }
    // Setup > Hardware from the main window's menu; body runs on the open sheet, then OK.
    void OnSheet(const std::function<void(CpsHwSetup&)>& body)
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* sheet = dynamic_cast<CpsHwSetup*>(fw::CWnd::FromHandle(QApplication::activeModalWidget()));
            ASSERT_NE(sheet, nullptr);
            seen = true;
            body(*sheet);
            sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, 0), 0);
        });
        MainFrame->SendMessage(fw::WM_COMMAND, kHardwareSetup, 0);
        Pump(20);
        EXPECT_TRUE(seen) << "Hardware Setup did not open";
    }
    static void Choose(fw::CDialog* page, fw::UINT list, int32_t value)
    {
        ASSERT_TRUE(SelectComboItemByData(page->ComboBox(list), value)) << list << " " << value;
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(list, fw::CBN_SELCHANGE), 0);
    }
    std::vector<fw::MessageBoxRecord> BoxesSince(std::size_t from) const
    {
        const auto& log = boxes.Log();
        return {log.begin() + std::ptrdiff_t(std::min(from, log.size())), log.end()};
    }
    static std::string Texts(const std::vector<fw::MessageBoxRecord>& records)
    {
        std::string out;
        for (const auto& r : records)
            out += (r.caption + QStringLiteral(": ") + r.text).toStdString() + "\n";
        return out;
    }
    static std::vector<std::array<int32_t, 6>> Regions()
    {
        std::vector<std::array<int32_t, 6>> out;
        CExpSettings* s = appsvc::ExperimentSettings();
        std::array<int32_t, 6> r{};
        for (int32_t n = 1; s && s->GetRoi(n, r.data()); ++n)
            out.push_back(r);
        return out;
    }
    // Acquisition > Acquire until the run ends; the boxes it raised.
    std::vector<fw::MessageBoxRecord> Acquire()
    {
        const std::size_t before = boxes.Log().size();
        runDocument = nullptr;
        MainFrame->SendMessage(fw::WM_COMMAND, kAcquire, 0);
        lumetra::test::PumpUntil([&] { return IsAnyControllerRunning() || boxes.Log().size() > before; },
                                 5000);
        if (IsAnyControllerRunning()) runDocument = GetRunState().document;
        EXPECT_TRUE(lumetra::test::PumpUntil(
            [] { return !IsAnyControllerRunning() && GetRunState().thread == 0; }, 30000));
        Pump(20);
        return BoxesSince(before);
    }
    // The frames the last run put into its document; 0 when it did not run.
    int32_t RunFrames() const
    {
        int32_t frames = 0;
        if (runDocument) runDocument->GetParam(DM_NUMFRAMES, frames);
        return frames;
    }
    CPellamDoc* runDocument = nullptr;
};

TEST_F(HwSetupSensor, AnotherControllerTypeBringsTheRegionsOntoItsSensorTellsOnceAndStartsQuietly)
{
    // The factory set-up's regions are the KX430's whole sensor.
    const std::size_t count = Regions().size();
    ASSERT_GE(count, 1u);
    ASSERT_EQ(Regions(), (std::vector<std::array<int32_t, 6>>(count, {1, 1024, 1, 1, 1024, 1})));
    const std::vector<std::array<int32_t, 6>> fitted(count, {1, 1024, 1, 1, 256, 1});
    // The KX420's sensor is 1024 x 256.
    std::size_t before = boxes.Log().size();
    OnSheet([&](CpsHwSetup& sheet) { Choose(sheet.ControllerPage(), ctl::hwsetup::IDC_CONTROLLER_TYPE, 2); });
    // The sheet's own information on the interrupt the KX430 did not have may come too.
    auto told = BoxesSince(before);
    std::vector<fw::MessageBoxRecord> regions;
    for (const auto& r : told) {
        EXPECT_TRUE(r.caption.endsWith(QStringLiteral("INFORMATION"))) << Texts(told);
        if (r.text.contains(QStringLiteral("regions of interest"))) regions.push_back(r);
    }
    ASSERT_EQ(regions.size(), 1u) << Texts(told);
    EXPECT_TRUE(regions[0].text.contains(QStringLiteral("KX420's sensor (1024 x 256 pixels)")) &&
                regions[0].text.contains(QStringLiteral("region 1 is now columns 1-1024, rows 1-256")))
        << regions[0].text.toStdString();
    EXPECT_EQ(Regions(), fitted);

    // File > Exit and a new start: nothing to say.
    Stop();
    before = boxes.Log().size();
    Start();
    EXPECT_EQ(BoxesSince(before).size(), 0u) << Texts(BoxesSince(before));
    EXPECT_EQ(GetCurrentController()->GetControllerType(GetCurrentController()), 2);
    EXPECT_EQ(Regions(), fitted);

    // A set-up stored before the regions were fitted (two regions of the larger sensor:
    // the first runs past row 256, the second lies wholly below it): one notice at start,
    // no error.
    Stop();
    {
        win32::RegKey controller, list;
        ASSERT_EQ(controller.Open(win32::HKEY_CURRENT_USER, std::string(hw::kHardwareKeyPath) + "\\" +
                                                                hw::HardwareControllerKeyName(1)),
                  win32::ERROR_SUCCESS);
        ASSERT_EQ(list.Open(controller.Get(), hw::HardwareValueName(1091)), win32::ERROR_SUCCESS);
        const int16_t stored[2][6] = {{101, 1, 1000, 1023, 2, 2}, {400, 1, 800, 1024, 4, 4}};
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(win32::RegSetValueEx(list.Get(), std::to_string(i + 1).c_str(), 0, win32::REG_BINARY,
                                           reinterpret_cast<const win32::BYTE*>(stored[i]), 12),
                      win32::ERROR_SUCCESS);
        const int16_t count = 2;
        ASSERT_EQ(win32::RegSetValueEx(controller.Get(), hw::HardwareValueName(1195).c_str(), 0,
                                       win32::REG_BINARY, reinterpret_cast<const win32::BYTE*>(&count), 2),
                  win32::ERROR_SUCCESS);
    }
    before = boxes.Log().size();
    Start();
    told = BoxesSince(before);
    ASSERT_EQ(told.size(), 1u) << Texts(told);
    EXPECT_TRUE(told[0].caption.endsWith(QStringLiteral("INFORMATION"))) << Texts(told);
    EXPECT_TRUE(
        told[0].text.contains(QStringLiteral("KX420")) &&
        told[0].text.contains(QStringLiteral("region 1 is now columns 1-1023, rows 101-256, binned 2 x 2")) &&
        told[0].text.contains(QStringLiteral("region 2 is left out")))
        << told[0].text.toStdString();
    EXPECT_EQ(Regions(), (std::vector<std::array<int32_t, 6>>{{1, 1023, 2, 101, 256, 2}}));
    Stop();
    before = boxes.Log().size();
    Start();
    EXPECT_EQ(BoxesSince(before).size(), 0u) << Texts(BoxesSince(before));
}

// The card sits at 340 H; a KX430 set to the ISA interface looks at 300 H.
TEST_F(HwSetupSensor, AKX430OnTheIsaCardSaysWhereItLookedAndWhereTheCardIsAndRunsOnceGivenThatPort)
{
    Stop();
    {
        QFile f(QString::fromStdString(MachineFile()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Card1]\n[ISACard]\nPort=0x340\nIRQ=10\n[Controller1]\nType=10\n");
    }
    ShutDownMachine();
    ClearStoredSetup();
    Start();
    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_EQ(c->GetControllerType(c), 10);

    QStringList addresses;
    OnSheet([&](CpsHwSetup& sheet) {
        CppHwInterface* page = sheet.InterfacePage();
        ASSERT_TRUE(sheet.SetActivePage(page));
        Choose(page, 564, 2); // "ISA Interface"
        fw::CComboBox list = page->ComboBox(574);
        for (int i = 0; i < list.GetCount(); ++i)
            addresses << list.GetLBText(i);
    });
    EXPECT_EQ(addresses,
              (QStringList{QStringLiteral("100 H"), QStringLiteral("200 H"), QStringLiteral("280 H"),
                           QStringLiteral("300 H"), QStringLiteral("340 H"), QStringLiteral("700 H"),
                           QStringLiteral("900 H"), QStringLiteral("A00 H"), QStringLiteral("B00 H")}));

    auto told = Acquire();
    ASSERT_EQ(told.size(), 1u) << Texts(told);
    EXPECT_EQ(told[0].text,
              QStringLiteral(
                  "The controller cannot run. No interface card answers at I/O address 300 H of the ISA "
                  "interface; the ISA card found answers at 340 H. Choose 340 H as the I/O address on the "
                  "Interface page of Setup > Hardware."));

    OnSheet([&](CpsHwSetup& sheet) {
        CppHwInterface* page = sheet.InterfacePage();
        ASSERT_TRUE(sheet.SetActivePage(page));
        Choose(page, 574, 0x340);
    });
    told = Acquire();
    EXPECT_EQ(told.size(), 0u) << Texts(told);
    EXPECT_EQ(RunFrames(), 1);

    // The port is kept for the next start.
    Stop();
    ShutDownMachine();
    Start();
    told = Acquire();
    EXPECT_EQ(told.size(), 0u) << Texts(told);
    EXPECT_EQ(RunFrames(), 1);
}

} // namespace
