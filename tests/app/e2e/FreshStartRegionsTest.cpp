// The regions of interest a new machine starts with: the factory set-up's one whole-sensor
// region in the experiment settings, on the ROI page, in a region run's frame and in the
// stored hardware set-up; and a stored list that already holds a region twice still loads.
// User-interface thread.
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/application/AppServices.h"
#include "app/mainframe/SplashWindow.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "experiment/setup/FactoryDefaultsDlg.h"
#include "experiment/setup/ppExpSetMain.h"
#include "experiment/setup/ppExpSetROI.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/ControllerTable.h"
#include "hardware/HardwareSetup.h"
#include "platform/win32/RegKey.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "ui/CommandIds.h"

#include <array>
#include <gtest/gtest.h>

namespace {

using program_test::MenuItem;
using program_test::Pump;
using program_test::PumpUntil;

class FreshStartRegions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        program_test::ClearConfiguration();
        program_test::StartProgram(app);
        settings = appsvc::ExperimentSettings();
        ASSERT_NE(settings, nullptr);
        ControllerFunctionTable* c = GetCurrentController();
        ASSERT_NE(c, nullptr);
        wholeSensor = {1, c->GetDetectorXDim(c), 1, 1, c->GetDetectorYDim(c), 1};
    }
    void TearDown() override
    {
        program_test::ExitProgram(app);
        program_test::ClearConfiguration();
    }
    void Restart()
    {
        program_test::ExitProgram(app);
        program_test::StartProgram(app);
        settings = appsvc::ExperimentSettings();
        ASSERT_NE(settings, nullptr);
    }

    std::vector<std::array<int32_t, 6>> Regions() const
    {
        std::vector<std::array<int32_t, 6>> out;
        std::array<int32_t, 6> r{};
        for (int32_t n = 1; settings->GetRoi(n, r.data()); ++n)
            out.push_back(r);
        return out;
    }

    // The names of the regions the hardware set-up stored for controller 1.
    static std::vector<std::string> StoredRegionNames()
    {
        win32::RegKey list;
        const std::string path = std::string(hw::kHardwareKeyPath) + "\\" + hw::HardwareControllerKeyName(1) +
                                 "\\" + hw::HardwareValueName(1091);
        if (list.Open(win32::HKEY_CURRENT_USER, path) != win32::ERROR_SUCCESS) return {};
        return list.ValueNames();
    }

    // Acquisition > Experiment Setup..., as the menu item opens it.
    CpsExpSet* OpenSetup()
    {
        QAction* item = MenuItem(cmd::ExperimentSetup);
        if (!item || !item->isEnabled()) return nullptr;
        item->trigger();
        Pump(50);
        return CpsExpSet::OpenSheet();
    }

    fw::ScopedMessageBoxPolicy boxes;
    QTemporaryDir folder;
    std::unique_ptr<CPellamApp> app;
    CExpSettings* settings = nullptr;
    std::array<int32_t, 6> wholeSensor{};
};

TEST_F(FreshStartRegions, OneWholeSensorRegionIsListedRunAndStored)
{
    ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
    EXPECT_EQ(Regions(), (std::vector<std::array<int32_t, 6>>{wholeSensor}));

    CpsExpSet* sheet = OpenSetup();
    ASSERT_NE(sheet, nullptr);
    CppExpSetROI* roiPage = nullptr;
    for (int i = 0; i < sheet->GetPageCount() && !roiPage; ++i)
        if ((roiPage = dynamic_cast<CppExpSetROI*>(sheet->GetPage(i)))) sheet->SetActivePage(i);
    ASSERT_NE(roiPage, nullptr);
    Pump(10);
    EXPECT_EQ(roiPage->GetDlgItemText(CppExpSetROI::IDC_COUNT).toStdString(), "1") << "Number Stored";

    // Region readout of the whole sensor is one sensor's worth of rows.
    sheet->SetActivePage(0);
    auto* mainPage = dynamic_cast<CppExpSetMain*>(sheet->GetPage(0));
    ASSERT_NE(mainPage, nullptr);
    mainPage->CheckDlgButton(CppExpSetMain::IDC_USE_FULL, 0);
    mainPage->CheckDlgButton(CppExpSetMain::IDC_USE_ROI, 1);
    mainPage->ClickControl(CppExpSetMain::IDC_USE_ROI);
    EXPECT_EQ(mainPage->GetDlgItemText(CppExpSetMain::IDC_READOUT_SIZE).simplified().toStdString(),
              QStringLiteral("X: %1 Y: %2").arg(wholeSensor[1]).arg(wholeSensor[4]).toStdString());
    sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(CpsExpSet::IDC_ACQUIRE, fw::BN_CLICKED), 0);
    ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "Acquire posted no run";
    RunState& run = GetRunState();
    CPellamDoc* doc = run.document;
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(
        PumpUntil([&] { return !IsAnyControllerRunning() && run.thread == 0 && !run.documentHeld; }, 30000));
    int32_t xdim = 0, ydim = 0, regions = 0;
    doc->GetParam(DM_XDIM, xdim);
    doc->GetParam(DM_YDIM, ydim);
    doc->GetParam(DM_NUMROI, regions);
    EXPECT_EQ(xdim, wholeSensor[1]);
    EXPECT_EQ(ydim, wholeSensor[4]) << "the sensor was read out more than once per frame";
    EXPECT_EQ(regions, 1);

    program_test::ExitProgram(app);
    EXPECT_EQ(StoredRegionNames(), (std::vector<std::string>{"1"}));
}

// A list that an earlier start stored with the whole sensor in it twice loads as stored,
// without a word.
TEST_F(FreshStartRegions, AStoredDuplicateKeepsLoading)
{
    ASSERT_TRUE(settings->StoreRoi(
        ExpRoi{wholeSensor[0], wholeSensor[1], 1, wholeSensor[3], wholeSensor[4], 1}, 2, true, false));
    const std::size_t shown = boxes.Log().size();
    Restart();
    ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
    EXPECT_EQ(StoredRegionNames(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Regions(), (std::vector<std::array<int32_t, 6>>{wholeSensor, wholeSensor}));
    EXPECT_EQ(boxes.Log().size(), shown) << boxes.Log().back().text.toStdString();
}

// Setup > Load Factory Defaults > From INI File, twice, over a region of the user's: the
// whole sensor takes region 1's place each time and the list does not grow.
TEST_F(FreshStartRegions, EachFactoryLoadLeavesOneWholeSensorRegion)
{
    ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
    settings->ClearRois();
    ASSERT_TRUE(settings->StoreRoi(ExpRoi{101, 356, 2, 51, 178, 2}, 1, true, false));
    const QString shipped = QString::fromStdString(win32::FindDataFile("vizozer.ini"));
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        MainFrame->SendMessage(fw::WM_COMMAND, CLoadFactoryDefaultsDlg::kCommand, 0);
        Pump(10);
        CLoadFactoryDefaultsDlg* dialog = CLoadFactoryDefaultsDlg::ProgramDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->TakeFile(shipped);
        dialog->ClickControl(CLoadFactoryDefaultsDlg::IDC_LOAD);
        dialog->SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
        Pump(10);
        EXPECT_EQ(Regions(), (std::vector<std::array<int32_t, 6>>{wholeSensor}));
    }
}

} // namespace
