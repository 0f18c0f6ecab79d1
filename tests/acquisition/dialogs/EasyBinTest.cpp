// "Pellam32.EasyBinUI": the preset bands, a user band kept to the chip, the ROI stored
// at OK or by LoadROI, Cancel's ROI readout and the script object with its recorded lines.
#include "app/application/AppServices.h"
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "automation/macros/MacroDoc.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "experiment/setup/EasyBinDlg.h"
#include "hardware/ExpCmd.h"
#include "platform/com/Unknown.h"
#include "tests/acquisition/dialogs/CameraDialogFixture.h"
#include "ui/MacroRecorder.h"

#include <QFile>

namespace {

using namespace program_test;

// Drives the Easy Bin dialog in the running program and checks which rows a band covers and which
// ROI reaches the experiment settings. A test picks a simulated chip through EXP_CCD_CHIP_NAME,
// opens the dialog, sets a band by type or range, has LoadROI or OK store it and reads it back
// with OnlyRoi. The fixture's reference keeps the dialog alive, so teardown drops it and pumps
// events before the base teardown runs. Two tests come in through scripts instead: one replays
// recorded text, the other runs a macro file.
class EasyBin : public camdlg_test::CameraDialogTest
{
protected:
    void TearDown() override
    {
        dialog = nullptr;
        Pump(10);
        CameraDialogTest::TearDown();
    }
    // A dialog as a script gets it: modeless, hidden, owned by its reference.
    CdlgEasyBin* Open()
    {
        // The caller gets a borrowed pointer: it is good only until the member is reset or Open
        // runs again. After a failed Create the member still holds the object, and teardown
        // releases it.
        dialog = com::ComPtr<CdlgEasyBin>(new CdlgEasyBin);
        if (!dialog->Create(MainFrame, false)) return nullptr;
        return dialog.Get();
    }
    static int32_t Exp(int32_t id)
    {
        int32_t v = 0;
        appsvc::ExperimentSettings()->GetParam(id, &v);
        return v;
    }
    static ExpRoi OnlyRoi()
    {
        ExpRoi roi;
        CExpSettings* s = appsvc::ExperimentSettings();
        // EXPECT, not ASSERT, because a fatal assertion needs a function returning void. A wrong
        // count therefore fails the test but still reads ROI number 1; ROIs count from 1.
        EXPECT_EQ(s->GetRoiCount(), 1);
        s->GetRoi(roi, nullptr, nullptr, 1);
        return roi;
    }

    com::ComPtr<CdlgEasyBin> dialog;
};

TEST_F(EasyBin, PresetBandsSitAroundTheCentreRowAndKeepToTheChip)
{
    // The centre row is rows / 2 + rows % 2, so 256 of 512. Ten rows run from centre - 4 to centre
    // + 5 (252 to 261), a hundred from centre - 49 to centre + 50 (207 to 306). On 100 rows the
    // centre is 50 and the hundred-row band just fits, 1 to 100.
    const struct
    {
        int chip; // simulated chips: 1 is 512 rows, 3 is 100 rows
        int type;
        int start, end;
    } cases[] = {
        {1, 0, 256, 256}, {1, 1, 252, 261}, {1, 2, 207, 306}, {1, 3, 1, 512},
        {3, 0, 50, 50},   {3, 2, 1, 100},   {3, 3, 1, 100},
    };
    for (const auto& c : cases) {
        controller->SetParam(controller, ostrel::EXP_CCD_CHIP_NAME, c.chip);
        CdlgEasyBin* d = Open();
        ASSERT_NE(d, nullptr);
        d->SetBinType(int16_t(c.type));
        int start = 0, end = 0;
        ASSERT_TRUE(d->Band(start, end));
        EXPECT_EQ(start, c.start) << c.chip << " " << c.type;
        EXPECT_EQ(end, c.end) << c.chip << " " << c.type;
        // Both ends belong to the band, hence the + 1: 252 to 261 is 10 rows.
        EXPECT_EQ(d->GetDlgItemInt(CdlgEasyBin::IDC_HEIGHT), c.end - c.start + 1);
        EXPECT_FALSE(d->GetControl(CdlgEasyBin::IDC_START)->isEnabled());
        d->SetBinType(7);
        EXPECT_EQ(d->BinType(), c.type) << "7 does nothing";
        // Each case ends its dialog and drops the reference before the next one changes the chip.
        d->SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
        dialog = nullptr;
        Pump(5);
    }
}

TEST_F(EasyBin, AReversedUserBandIsStoredAsTheOnlyRoiBinnedToOneStrip)
{
    controller->SetParam(controller, ostrel::EXP_CCD_CHIP_NAME, 1);
    CdlgEasyBin* d = Open();
    ASSERT_NE(d, nullptr);
    d->SetBinType(4);
    // The ends are given in reverse. The height is already 300 - 200 + 1 = 101, and the stored ROI
    // has them in order with a y group of 101, so all its rows fall into one strip.
    d->SetBinRange(300, 200);
    EXPECT_EQ(d->GetDlgItemInt(CdlgEasyBin::IDC_HEIGHT), 101);
    EXPECT_TRUE(d->LoadROI());
    const ExpRoi roi = OnlyRoi();
    EXPECT_EQ(roi, (ExpRoi{1, 512, 1, 200, 300, 101}));
    // Storing the band also switches on the controller's use of the ROI in Y.
    EXPECT_EQ(controller->GetUseRoiY(controller), 1);
}

TEST_F(EasyBin, AUserBandOutsideTheChipIsRefusedWithTheRoiPagesTextAndStoresNothing)
{
    controller->SetParam(controller, ostrel::EXP_CCD_CHIP_NAME, 3); // 100 rows
    CdlgEasyBin* d = Open();
    ASSERT_NE(d, nullptr);
    // A valid band is stored first, so that the refusals below have a known ROI to leave
    // unchanged.
    d->SetBinType(1);
    ASSERT_TRUE(d->LoadROI());
    const ExpRoi before = OnlyRoi();
    d->SetBinType(4);
    // One case breaks each limit of rows 1 to 100: an end of 140 and a start of 0. The band is
    // refused whole, not cut to fit.
    const struct
    {
        int start, end;
        const char* text;
    } cases[] = {{90, 140, "Y: End of 140 is Out of Range (1 - 100)"},
                 {0, 20, "Y: Start of 0 is Out of Range (1 - 100)"}};
    for (const auto& c : cases) {
        d->SetBinRange(int16_t(c.start), int16_t(c.end));
        EXPECT_FALSE(d->LoadROI());
        // Fatal, because back() on an empty log is undefined.
        ASSERT_FALSE(boxes.Log().empty());
        EXPECT_EQ(boxes.Log().back().text, QString::fromLatin1(c.text));
        EXPECT_EQ(OnlyRoi(), before);
    }
}

TEST_F(EasyBin, TheStripIsDrawnInTheActiveImageAndAWindowClosedMeanwhileIsSkipped)
{
    controller->SetParam(controller, ostrel::EXP_CCD_CHIP_NAME, 3); // 1340 x 100, a quick full frame
    CExpSettings* settings = appsvc::ExperimentSettings();
    ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 1), 0);
    // A full frame: no ROI left by an earlier band.
    settings->ClearRois();
    settings->SetParam(EXP_USEROI, 0);
    controller->SetUseRoiX(controller, 0);
    controller->SetUseRoiY(controller, 0);
    ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.01), 0);
    MainFrame->SendMessage(fw::WM_COMMAND, 32785, 0);
    // Waits for the start before waiting for the end: the idle condition below could otherwise
    // hold before the run has begun.
    ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "no run started";
    RunState& run = GetRunState();
    // Idle controllers are not enough. The run thread must be gone and the document released too,
    // since the test closes that document further down.
    ASSERT_TRUE(PumpUntil([&] { return !IsAnyControllerRunning() && run.thread == 0 && !run.documentHeld; }, 30000));
    Pump(20);
    auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_NE(window, nullptr);

    CdlgEasyBin* d = Open();
    ASSERT_NE(d, nullptr);
    d->SetBinType(0);
    EXPECT_TRUE(d->HasStripDrawing()) << "the chip-sized image shows the band";
    // The image goes away while the dialog stays open, so the next band change has no window to
    // draw in.
    window->GetDataDocument()->OnCloseDocument();
    ASSERT_TRUE(PumpUntil([] { return DataWindowList::All().empty(); }, 2000));
    Pump(20);
    d->SetBinType(1);
    EXPECT_FALSE(d->HasStripDrawing());
    EXPECT_TRUE(d->LoadROI()) << "the band is still stored";
    d->SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
}

TEST_F(EasyBin, OkRecordsTheBandAndItsLoadAndTheLinesReplay)
{
    controller->SetParam(controller, ostrel::EXP_CCD_CHIP_NAME, 1); // 512 rows
    // Recording starts before the dialog opens, so that the lines written at OK land in this
    // macro.
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    CdlgEasyBin* d = Open();
    ASSERT_NE(d, nullptr);
    d->ClickControl(CdlgEasyBin::IDC_USER);
    d->SetDlgItemText(CdlgEasyBin::IDC_START, QStringLiteral("300"));
    d->SetDlgItemText(CdlgEasyBin::IDC_END, QStringLiteral("200"));
    d->ClickControl(fw::IDOK);
    Pump(10);
    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    ASSERT_NE(macro, nullptr);
    // The text is copied while the recording document can still be reached.
    const QString text = macro->GetText();
    ui::OnStopRecording();
    // The range is recorded as typed, 300 then 200. Ordering happens when the band is stored, so
    // the replay gives 200 to 300 as well.
    for (const char* line : {"CreateObject(\"Pellam32.EasyBinUI\")",
                             ".SetBinType 4 ' 0 = center 1/1 = center 10/2 = center 100/3 = all/4 = user",
                             ".SetBinRange 300, 200 ' start pixel, end pixel", ".LoadROI"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();

    // With the ROIs cleared, the one found after the replay can only come from the script.
    appsvc::ExperimentSettings()->ClearRois();
    ASSERT_TRUE(RunScript(text));
    EXPECT_EQ(OnlyRoi(), (ExpRoi{1, 512, 1, 200, 300, 101}));
}

TEST_F(EasyBin, CancelPutsTheRoiReadoutBack)
{
    // Both flags start at 1, so that the 0 seen while the dialog is open and the 1 after Cancel
    // are real changes.
    controller->SetUseRoiX(controller, 1);
    controller->SetUseRoiY(controller, 1);
    CdlgEasyBin* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(controller->GetUseRoiY(controller), 0) << "off while open";
    d->SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
    EXPECT_EQ(controller->GetUseRoiX(controller), 1);
    EXPECT_EQ(controller->GetUseRoiY(controller), 1);
}

TEST_F(EasyBin, AScriptsEasyBinStoresTheCentreTenRowsWithoutAWindowShowing)
{
    const QString path = folder.filePath(QStringLiteral("easybin.vbs"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Releasing E inside the script drops its reference to the dialog, which the OpenDialog check
    // at the end relies on.
    file.write("Dim E: Set E = CreateObject(\"Pellam32.EasyBinUI\")\r\nE.SetBinType 1\r\nE.LoadROI\r\n"
               "Set E = Nothing\r\n");
    file.close();
    EXPECT_TRUE(MainFrame->RunMacroFile(path));
    Pump(20);
    const int32_t rows = Exp(EXP_YDIMDET);
    // Works for odd row counts too: 512 rows give 256 and the band 252 to 261, while 101 rows
    // would give 51 and 47 to 56.
    const int32_t c = rows / 2 + rows % 2;
    const ExpRoi roi = OnlyRoi();
    EXPECT_EQ(roi.yStart, c - 4);
    EXPECT_EQ(roi.yEnd, c + 5);
    EXPECT_EQ(roi.yGroup, 10);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->windowTitle() == QStringLiteral("Easy Bin"));
    EXPECT_EQ(CdlgEasyBin::OpenDialog(), nullptr) << "gone with its last reference";
}

} // namespace
