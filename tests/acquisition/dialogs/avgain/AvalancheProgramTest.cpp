// The avalanche gain windows in the program on a simulated avalanche head (type 16 in
// SimulatedHardware.ini): the commands' states, the gain dialog, the sheet's
// temperature display and a whole calibration through the real automation objects.
#include "acquisition/dialogs/AvalancheGainDlg.h"
#include "app/application/AppServices.h"
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "documents/DataBlock.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/setup/PsHwSetup.h"
#include "platform/framework/base/CmdUI.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/Paths.h"
#include "platform/win32/RegKey.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/common/TestEnv.h"
#include "ui/StatusDlg.h"

#include <QDir>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <fstream>

namespace {

using namespace program_test;

// Command ids of the calibration sheet and the gain dialog. The tests open the windows with them
// and check how the program enables each command.
constexpr unsigned kSetup = CpsAvalancheGain::kCommand, kGain = CAvalancheGainDlg::kCommand;

// Starts the real program against a simulated head. Its files are written before the base
// fixture's SetUp runs, because the program then starts with whatever configuration it finds. A
// derived fixture changes the head by overriding Type() alone.
class AvalancheProgram : public ProgramTest
{
protected:
    // One number feeds the simulator's ini file, the factory set-up and the check after the start,
    // so the three cannot disagree about the head.
    virtual int Type() const { return 16; }
    const std::string Hardware() const
    {
        return "[Card1]\n[Controller1]\nType=" + std::to_string(Type()) + "\nRealTime=0\n";
    }
    // The order matters: drop the registry state kept in memory, empty the configuration folder,
    // write the two files, start the program, and only then look up the controller it opened.
    void SetUp() override
    {
        // A program run before in this process left its configuration: start anew.
        win32::RegUnloadHives();
        QDir config(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        for (const QFileInfo& entry : config.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            entry.isDir() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath());
        // An ofstream creates no missing folders, so the path has to exist before the next line
        // writes into it.
        QDir().mkpath(QString::fromStdString(win32::ConfigFolder()));
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the program starts.
        std::ofstream(win32::ConfigFolder() + "SimulatedHardware.ini") << Hardware();
        // The factory set-up as shipped, for the head in the machine.
        std::ifstream shipped(lumetra::test::SourceDir() + "/share/VIZOZER.INI");
        std::ofstream stored(win32::DataFolder() + "vizozer.ini");
        for (std::string line; std::getline(shipped, line);) {
            // rfind with position 0 tests for a prefix. A line such as "ControllerType=10" becomes
            // "ControllerType=16" for this fixture, and other lines are copied unchanged.
            if (line.rfind("ControllerType=", 0) == 0) line = "ControllerType=" + std::to_string(Type());
            stored << line << "\n";
        }
        // Closed by hand because the stream would otherwise live to the end of SetUp, and the
        // program could start while part of the text was still in the buffer.
        stored.close();
        ProgramTest::SetUp();
        controller = GetCurrentController();
        ASSERT_NE(controller, nullptr);
        // Confirms that the program opened the head named in the ini file. Without this check the
        // tests below could run on another type and fail for unrelated reasons.
        ASSERT_EQ(controller->GetControllerType(controller), Type());
        // The simulator's extra function is looked up by name at run time, so the cast has to
        // match its real signature and the pointer is checked before the call.
        const auto setFault = reinterpret_cast<OstrelSim_SetFault_fn>(hw::ManagerProc("OstrelSim_SetFault"));
        ASSERT_NE(setFault, nullptr);
        setFault(controller, OSTREL_FAULT_SETTLED_TEMPERATURE, 1);
    }
    // The program is ended first, and the two files it was started with are removed after that.
    void TearDown() override
    {
        ProgramTest::TearDown();
        std::remove((win32::ConfigFolder() + "SimulatedHardware.ini").c_str());
        std::remove((win32::DataFolder() + "vizozer.ini").c_str());
    }
    // Sends an update request through the main frame, the way a menu or toolbar item learns its
    // state, and returns the answer. This is a different question from IsCommandEnabled(), so
    // several tests ask both.
    static bool UpdateEnables(unsigned id)
    {
        fw::CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(MainFrame, TRUE);
        return ui.m_bEnabled != 0;
    }
    // SendMessage returns only when the handler is done. A command that opens a modal window
    // therefore blocks here until the window closes, and a test must arrange beforehand for
    // something to close it.
    static void Command(unsigned id) { MainFrame->SendMessage(fw::WM_COMMAND, id, 0); }
    int32_t Read(int32_t id)
    {
        // The return code of the read is ignored. The start value of -1 differs from the values
        // the tests expect, so a read that writes nothing shows up as a failure.
        int32_t v = -1;
        controller->GetParam(controller, id, &v);
        return v;
    }
    double ReadDouble(int32_t id)
    {
        double v = -999;
        controller->GetDoubleParam(controller, id, &v);
        return v;
    }
    // The texts of the logged message boxes in log order. Tests clear the log first when only the
    // boxes of one action should count.
    std::vector<QString> Messages() const
    {
        std::vector<QString> texts;
        for (const auto& record : fw::MessageBoxService::Log()) texts.push_back(record.text);
        return texts;
    }

    // Fetched in SetUp for the head of that moment. A test that switches the hardware asks
    // GetCurrentController() again instead of using this pointer.
    ControllerFunctionTable* controller = nullptr;
};

// The same start with a head of type 10, which has no avalanche stage. SetUp reaches the override
// through the virtual Type().
class PlainProgram : public AvalancheProgram
{
protected:
    int Type() const override { return 10; }
};

TEST_F(PlainProgram, WithoutAnAvalancheStageTheSetupIsDisabledAndHardwareLutKeepsItsFlag)
{
    // The command's flag and the answer of the update route are separate states, and both have to
    // say disabled.
    EXPECT_FALSE(IsCommandEnabled(kSetup));
    EXPECT_FALSE(UpdateEnables(kSetup));
    EXPECT_TRUE(IsCommandEnabled(cmd::HardwareLut)) << "start-up's last word on 32781";
    EXPECT_FALSE(UpdateEnables(kGain));
}

// Setup > Hardware switched to the avalanche camera: its gain set-up is offered at once,
// without a restart, and Hardware LUT keeps its own flag.
TEST_F(PlainProgram, SwitchingToAnAvalancheCameraInHardwareSetupEnablesItsGainSetupAtOnce)
{
    ASSERT_FALSE(IsCommandEnabled(kSetup));
    const bool lut = IsCommandEnabled(cmd::HardwareLut);
    bool switched = false;
    // Command(32841) below blocks in the sheet's modal loop, so the sheet has to be operated from
    // inside it. The timer is started first and fires while that loop runs. Capturing by reference
    // works because the test function is still on the stack then.
    QTimer::singleShot(50, [&] {
        auto* sheet =
            dynamic_cast<CpsHwSetup*>(fw::CWnd::FromHandlePermanent(QApplication::activeModalWidget()));
        // The cast gives null when the active modal window is not the hardware sheet. switched
        // then stays false, which the assertion after the command reports.
        if (!sheet) return;
        switched = sheet->SetControllerType(16);
        // OK ends the modal loop, so the blocked Command(32841) can return.
        sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, 0), 0);
    });
    Command(32841);
    program_test::Pump(50);
    ASSERT_TRUE(switched);
    // Fetched anew, because the fixture's pointer was taken before the switch.
    ControllerFunctionTable* now = GetCurrentController();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->GetControllerType(now), 16);
    EXPECT_TRUE(IsCommandEnabled(kSetup));
    EXPECT_TRUE(UpdateEnables(kSetup));
    // Compared with the state from before the switch rather than a fixed value, since the point is
    // that the switch leaves this flag alone.
    EXPECT_EQ(IsCommandEnabled(cmd::HardwareLut), lut);
}

// Switched to an intensified camera there, the toolbar offers its gate-mode group at once.
TEST_F(PlainProgram, SwitchingToAGatedCameraInHardwareSetupAddsTheGateModeButtons)
{
    // Counts visible actions with ids 32878 to 32880 over all toolbars of the main frame. A
    // command that sits on two bars counts twice, so the test asks for more than zero and not for
    // an exact number.
    auto gateButtons = [] {
        int n = 0;
        for (QToolBar* bar : MainFrame->GetSafeHwnd()->findChildren<QToolBar*>())
            for (QAction* a : bar->actions())
                if (a->isVisible() && fw::ActionCommandId(a) >= 32878 && fw::ActionCommandId(a) <= 32880) ++n;
        return n;
    };
    ASSERT_EQ(gateButtons(), 0);
    QTimer::singleShot(50, [&] {
        auto* sheet =
            dynamic_cast<CpsHwSetup*>(fw::CWnd::FromHandlePermanent(QApplication::activeModalWidget()));
        if (!sheet) return;
        // The result is not kept here. If the type were refused, no gate buttons would appear and
        // the last check would fail.
        sheet->SetControllerType(15);
        sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, 0), 0);
    });
    Command(32841);
    program_test::Pump(50);
    EXPECT_GT(gateButtons(), 0);
}

TEST_F(PlainProgram, AGainDialogWithoutAGainRangeTakesAnyTextAndWritesNothing)
{
    // Opened by a direct call, because the menu command is disabled for this head and could not be
    // used to get here.
    CAvalancheGainDlg* dialog = CAvalancheGainDlg::ShowAvalancheGainDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->RangeLow(), 0);
    EXPECT_EQ(dialog->RangeHigh(), 0);
    // setParam holds the simulator's call-log function, not a setter. The test reads the log
    // through it to see which controller functions were called.
    const auto setParam = reinterpret_cast<OstrelSim_GetCallLog_fn>(hw::ManagerProc("OstrelSim_GetCallLog"));
    ASSERT_NE(setParam, nullptr);
    int32_t one = 0;
    setParam(controller, &one, 1, 1);
    fw::MessageBoxService::ClearLog();
    for (const char* text : {"123", "abc", "99999"})
        dialog->SetDlgItemText(CAvalancheGainDlg::IDC_GAIN, QString::fromLatin1(text));
    std::vector<int32_t> log(1000);
    const int calls = setParam(controller, log.data(), int32_t(log.size()), 0);
    // A negative return would put the end of the range before its beginning, so it is raised to 0.
    // The count shows that none of the three texts led to a SetParam call.
    EXPECT_EQ(std::count(log.begin(), log.begin() + std::max(calls, 0), int32_t(OSTREL_SLOT_SetParam)), 0);
    EXPECT_TRUE(Messages().empty());
    dialog->SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
    // The pump lets pending events run, so that the closed dialog is gone before Current() is
    // asked.
    Pump(20);
    EXPECT_EQ(CAvalancheGainDlg::Current(), nullptr);
}

TEST_F(AvalancheProgram, TheGainDialogWritesAsTypedRefusesOutOfRangeAndCancelRestores)
{
    // Set before the dialog opens: 300 is the text it must show first and the value that Cancel
    // must bring back.
    controller->SetParam(controller, ostrel::EXP_AVGAIN_SETPOINT, 300);
    ASSERT_TRUE(UpdateEnables(kGain));
    // The dialog is modeless. The command returns while it is still open, and the test works with
    // it through Current().
    Command(kGain);
    CAvalancheGainDlg* dialog = CAvalancheGainDlg::Current();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(UpdateEnables(kGain)) << "disabled while open";
    EXPECT_EQ(dialog->RangeLow(), 0);
    EXPECT_EQ(dialog->RangeHigh(), 4095);
    EXPECT_EQ(dialog->GetDlgItemText(CAvalancheGainDlg::IDC_GAIN), QStringLiteral("300"));

    // Changing the text is enough for the write. The camera holds 2000 before any button is
    // pressed.
    dialog->SetDlgItemText(CAvalancheGainDlg::IDC_GAIN, QStringLiteral("2000"));
    EXPECT_EQ(Read(ostrel::EXP_AVGAIN_SETPOINT), 2000);
    fw::MessageBoxService::ClearLog();
    // 5000 lies above the upper limit of 4095, so one message box appears and the camera keeps the
    // last accepted value, 2000.
    dialog->SetDlgItemText(CAvalancheGainDlg::IDC_GAIN, QStringLiteral("5000"));
    EXPECT_EQ(Read(ostrel::EXP_AVGAIN_SETPOINT), 2000);
    EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral("INVALID INPUT !")});
    dialog->ClickControl(CAvalancheGainDlg::IDC_ENABLE);
    EXPECT_EQ(Read(ostrel::EXP_AVGAIN_ENABLED), 2);

    dialog->SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
    Pump(20);
    EXPECT_EQ(CAvalancheGainDlg::Current(), nullptr);
    // Cancel goes back to the value from the opening, 300, and not to the last one written, 2000.
    // The enable parameter likewise returns from 2 to 1.
    EXPECT_EQ(Read(ostrel::EXP_AVGAIN_SETPOINT), 300);
    EXPECT_EQ(Read(ostrel::EXP_AVGAIN_ENABLED), 1);
    EXPECT_TRUE(UpdateEnables(kGain));
}

TEST_F(AvalancheProgram, TheSheetWarnsHalfADegreeFromTheCalibrationAndDoesNotReReadALockedTemperature)
{
    // The warning limit is met exactly: -19.5 is 0.5 degrees from -20 and warns, while -19.51
    // further down is 0.49 away and does not. Both -19.5 and -20 are exact in binary, so the
    // comparison has no rounding error.
    controller->SetDoubleParam(controller, ostrel::EXP_AVGAIN_CALIB_TEMP, -20.0);
    controller->SetDoubleParam(controller, ostrel::EXP_TEMPERATURE, -19.5);
    ASSERT_TRUE(IsCommandEnabled(kSetup));
    ASSERT_TRUE(UpdateEnables(kSetup));
    Command(kSetup);
    CpsAvalancheGain* sheet = CpsAvalancheGain::Current();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(UpdateEnables(kSetup)) << "disabled while open";
    CAvGainSettingsPage* page = sheet->SettingsPage();
    // isVisibleTo() asks whether the control would show if its page were shown, so the answer does
    // not depend on the page being on screen.
    const auto warned = [&] { return page->GetControl(CAvGainSettingsPage::IDC_WARNING)->isVisibleTo(page->GetSafeHwnd()); };
    EXPECT_EQ(page->GetDlgItemText(CAvGainSettingsPage::IDC_CURRENT_TEMP), QStringLiteral("-19.5"));
    EXPECT_TRUE(warned());

    controller->SetDoubleParam(controller, ostrel::EXP_TEMPERATURE, -19.51);
    // With false, a locked temperature keeps its old text although the camera now reports -19.51.
    // The call with true below forces a new reading and renews the warning with it.
    sheet->UpdateTemperatureDisplay(page, false);
    EXPECT_EQ(page->GetDlgItemText(CAvGainSettingsPage::IDC_CURRENT_TEMP), QStringLiteral("-19.5"))
        << "locked: not read again";
    sheet->UpdateTemperatureDisplay(page, true);
    EXPECT_EQ(page->GetDlgItemText(CAvGainSettingsPage::IDC_CURRENT_TEMP), QStringLiteral("-19.51"));
    EXPECT_FALSE(warned());

    sheet->SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
    Pump(20);
    EXPECT_EQ(CpsAvalancheGain::Current(), nullptr);
    EXPECT_TRUE(UpdateEnables(kSetup));
}

TEST_F(AvalancheProgram, ACalibrationEndsInARisingThirtyThreePointWindowAndOkStoresItsTemperature)
{
    controller->SetDoubleParam(controller, ostrel::EXP_TEMPERATURE, -30.0);
    controller->SetParam(controller, ostrel::EXP_AVGAIN, 700);
    // The number of windows already open is taken first, so that the test can prove that the
    // calibration adds exactly one.
    const size_t windowsBefore = DataWindowList::All().size();
    Command(kSetup);
    CpsAvalancheGain* sheet = CpsAvalancheGain::Current();
    ASSERT_NE(sheet, nullptr);
    // Without this second write, the check for 700 after the run would compare against the page's
    // set-point and not the gain the test chose.
    controller->SetParam(controller, ostrel::EXP_AVGAIN, 700); // the first page wrote its set-point
    ASSERT_TRUE(sheet->SetActivePage(sheet->CalibrationPage()));
    CAvGainCalibrationPage* page = sheet->CalibrationPage();
    EXPECT_EQ(page->GetDlgItemText(CAvGainCalibrationPage::IDC_LOCK), QStringLiteral("Locked"));

    fw::MessageBoxService::ClearLog();
    // ClickControl() returns only after the calibration, so nothing can answer the two questions
    // while it runs. The answers have to be queued before the click.
    fw::MessageBoxService::QueueAnswer(fw::IDYES);
    fw::MessageBoxService::QueueAnswer(fw::IDYES);
    page->ClickControl(CAvGainCalibrationPage::IDC_CREATE);
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u) << (messages.empty() ? "" : messages.back().toStdString());
    EXPECT_EQ(messages[0], QStringLiteral("Calibration must occur in the dark.\n\nContinue?"));
    // The estimate is cut to whole minutes, not rounded: 119 s is 1.98 minutes and is shown as 1.
    EXPECT_EQ(messages[1], QStringLiteral("Calibration will take approximately 1 minutes.\n\nContinue?"))
        << "33 x (3.6 s + two readouts of 50 x 25 at 1 MHz) = 119 s";
    EXPECT_EQ(page->Calibration().LastOutcome().end, avalanche::CalibrationEnd::Completed);
    EXPECT_EQ(Read(ostrel::EXP_AVGAIN), 700) << "the gain from before";

    Pump(50);
    ASSERT_EQ(DataWindowList::All().size(), windowsBefore + 1);
    CPellamDoc* doc = DataWindowList::All().back()->GetDataDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetDimensions(), (std::array<int32_t, 2>{33, 1}));
    // Frames and pixels are counted from 1 here, so the 33 results lie at x = 1 to 33 in row 1.
    const CDataBlock* block = doc->GetFramePointer(1, FALSE);
    ASSERT_NE(block, nullptr);
    // The first point is the ratio of the gain 0 measurement to itself and so exactly 1. The later
    // points may be equal to their neighbour but never smaller.
    EXPECT_EQ(GetPixel(block, 1, 1), 1.0);
    for (int x = 2; x <= 33; ++x) EXPECT_GE(GetPixel(block, x, 1), GetPixel(block, x - 1, 1)) << x;
    EXPECT_GT(GetPixel(block, 33, 1), 10.0);

    EXPECT_EQ(page->GetDlgItemText(CAvalancheGainPage::IDC_CALIB_TEMP), QStringLiteral("-30"));
    EXPECT_NE(ReadDouble(ostrel::EXP_AVGAIN_CALIB_TEMP), -30.0) << "stored only by OK";
    sheet->PressButton(fw::IDOK);
    Pump(20);
    EXPECT_EQ(CpsAvalancheGain::Current(), nullptr);
    EXPECT_EQ(ReadDouble(ostrel::EXP_AVGAIN_CALIB_TEMP), -30.0);
}

// A fixture of its own, because its test posts a quit request whose effect outlasts the test and
// would reach later ones in the same process.
class ShutDownProgram : public AvalancheProgram
{
protected:
    void TearDown() override
    {
        AvalancheProgram::TearDown();
        // The quit request ends every later event loop at once until an application loop has run.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        // The timer fires only once this loop runs, so exec() starts, handles the quit and
        // returns. That single pass uses up the request.
        QCoreApplication::exec();
    }
};

TEST_F(ShutDownProgram, AShutDownDuringACalibrationStopsAndJoinsTheWorkerQuietly)
{
    controller->SetParam(controller, ostrel::EXP_AVGAIN, 700);
    bool asked = false;
    // The request is posted at the first progress report, when the calibration is certainly under
    // way. The asked flag keeps later reports from posting it again.
    ui::CStatusDlg::SetProgressObserver([&](ui::CStatusDlg&, int) {
        if (!asked) fw::CWinApp::PostQuitMessage(0);
        asked = true;
    });
    // Built directly and not through the sheet, so no question comes first and an empty message
    // log proves that the interruption is silent.
    avalanche::AvalancheCalibration calibration(appsvc::ExperimentSettings());
    fw::MessageBoxService::ClearLog();
    EXPECT_FALSE(calibration.Run());
    // The observer refers to a local variable of this test and must be gone before the function
    // returns.
    ui::CStatusDlg::SetProgressObserver(nullptr);
    EXPECT_TRUE(asked);
    EXPECT_EQ(calibration.LastOutcome().end, avalanche::CalibrationEnd::Interrupted);
    EXPECT_LT(calibration.LastOutcome().steps, avalanche::kSteps);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Read(ostrel::EXP_AVGAIN), 700);
}

} // namespace
