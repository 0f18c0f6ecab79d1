// Photon estimation in the real program: the sheet a script creates, driven by its controls,
// writes the kernels the next run filters with; the experiment setup's Processes page opens it
// modally; the Setup page alone from a script keeps its values at once, and a recorded OK
// replays to the same settings.
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/application/AppServices.h"
#include "automation/macros/MacroDoc.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "experiment/setup/ppExpSetProcess.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "platform/com/ClassRegistry.h"
#include "processing/CustomFilterFiles.h"
#include "processing/improc/ppImProcOps.h"
#include "processing/improc/psPhotonEstimation.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/automation/RunScript.h"
#include "ui/InputHelpers.h"
#include "ui/MacroRecorder.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>

namespace {

using namespace program_test;

// Reads the experiment settings back from the program and acquires single frames, so that a test
// can compare what the sheet stored with what a run then does to the pixels.
class PhotonProgram : public ProgramTest
{
protected:
    CExpSettings* Settings() { return appsvc::ExperimentSettings(); }
    // The status of the read is not looked at: -1 stays when nothing was written, and it equals
    // none of the values the tests expect.
    int32_t Long(int32_t id)
    {
        int32_t v = -1;
        Settings()->GetParam(id, &v);
        return v;
    }
    double Double(int32_t id)
    {
        double v = -1;
        Settings()->GetDoubleParam(id, &v);
        return v;
    }

    // One frame acquired with photon estimation on; its pixels.
    std::vector<float> AcquireOne()
    {
        // Gives an empty vector when no run starts, when the run has no document or when it does
        // not end in time; callers check for that before they use the pixels.
        MainFrame->SendMessage(fw::WM_COMMAND, 32785, 0); // "&Acquire"
        if (!PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) return {};
        RunState& run = GetRunState();
        CPellamDoc* doc = run.document;
        // All three have to hold before the pixels are read: no controller running, the run's
        // thread gone and the document no longer held by the run.
        if (!doc ||
            !PumpUntil([&] { return !IsAnyControllerRunning() && run.thread == 0 && !run.documentHeld; },
                       30000))
            return {};
        int32_t x = 0, y = 0, type = 0;
        doc->GetParam(DM_XDIM, x);
        doc->GetParam(DM_YDIM, y);
        doc->GetParam(DM_DATATYPE, type);
        // The cast below reads the frame as floats, which is right for this data type alone.
        EXPECT_EQ(type, X_FLOAT);
        const auto* p = reinterpret_cast<const float*>(doc->GetFramePointer(1, FALSE)->data);
        // Copied out before the documents are closed, so the pixels outlive the document they came
        // from. Closing also lets the next run begin without this one's window.
        std::vector<float> out(p, p + size_t(x) * size_t(y));
        app->CloseAllDocuments(TRUE);
        Pump(20);
        return out;
    }
};

// The 3 x 3 cells typed into the grid, row after row.
void Type(QTableWidget* table, const std::vector<const char*>& cells)
{
    // Cell 5 goes to row 1, column 2. The cells change one at a time, so the page passes through
    // half-typed kernels, and its sum and Apply button are looked at only after the last cell.
    for (size_t i = 0; i < cells.size(); ++i)
        table->item(int(i / 3), int(i % 3))->setText(QString::fromLatin1(cells[i]));
}

TEST_F(PhotonProgram, TheScriptsSheetDrivenByItsControlsWritesTheKernelsTheNextRunFiltersWith)
{
    ASSERT_EQ(Settings()->SetParam(ostrel::EXP_SEQUENTS, 1), 0);
    ASSERT_EQ(Settings()->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.01), 0);
    // Stays on for both runs below; the sheet changes only the filter and its kernel.
    ASSERT_EQ(Settings()->SetParam(EXP_PHOTON_ESTIMATION_ENABLE, 1), 0);

    // The kernel with the centre c (else 0) through the sheet's controls, then OK.
    auto setKernel = [&](const char* centre, bool firstTime) {
        // Queued before the sheet is created, so the answer is ready whenever the question comes.
        // The second call needs none, since the first OK has written the file.
        if (firstTime) fw::MessageBoxService::QueueAnswer(fw::IDYES); // a fresh folder has no CustFilt.dat
        com::ComPtr<com::Dispatch> object;
        // The reference in object keeps the sheet alive; sheet, setup and filter below are plain
        // pointers into it and are good only until this lambda returns.
        ASSERT_EQ(com::ClassRegistry::CreateObject(QStringLiteral("Pellam32.psPhotonEstimation"), object),
                  com::S_OK);
        auto* sheet = dynamic_cast<CpsPhotonEstimation*>(object.Get());
        ASSERT_NE(sheet, nullptr);
        CppPESetup* setup = sheet->SetupPage();
        // A click toggles the box, so it is clicked only when its state is not the wanted one:
        // custom filter on, lookup table off. The second call finds what the first one stored.
        if (!setup->IsDlgButtonChecked(CppPESetup::IDC_CUSTOM_FILTER))
            setup->ClickControl(CppPESetup::IDC_CUSTOM_FILTER);
        if (setup->IsDlgButtonChecked(CppPESetup::IDC_LOOKUP_TABLE))
            setup->ClickControl(CppPESetup::IDC_LOOKUP_TABLE);
        sheet->SetActivePage(sheet->FilterPage());
        CppPEFilterMatrix* filter = sheet->FilterPage();
        filter->SelectControlItem(CppPEFilterMatrix::IDC_SIZE, 0); // 3 x 3
        ASSERT_EQ(filter->KernelSide(), 3);
        auto* table = qobject_cast<QTableWidget*>(filter->GetControl(CppPEFilterMatrix::IDC_GRID));
        ASSERT_NE(table, nullptr);
        if (firstTime) {
            QPushButton* apply = sheet->GetButton(fw::ID_APPLY_NOW);
            ASSERT_NE(apply, nullptr);
            // Apply is brought to its disabled state first; otherwise finding it enabled after the
            // typing would prove nothing about the edit.
            if (apply->isEnabled()) sheet->PressButton(fw::ID_APPLY_NOW);
            EXPECT_FALSE(apply->isEnabled());
            Type(table, {"1", "1", "1", "1", "1", "1", "1", "1", "1"});
            EXPECT_TRUE(apply->isEnabled()) << "an edited kernel lights Apply";
            EXPECT_EQ(filter->GetDlgItemText(CppPEFilterMatrix::IDC_SUM), QStringLiteral("Filter Sum = 9"));
            // Eight cells of -1 and a centre of 8 add up to 0, so the sum has to take signs into
            // account.
            Type(table, {"-1", "-1", "-1", "-1", "8", "-1", "-1", "-1", "-1"});
            EXPECT_EQ(filter->GetDlgItemText(CppPEFilterMatrix::IDC_SUM), QStringLiteral("Filter Sum = 0"));
            Type(table, {"0", "1e", "0", "0", "0", "0", "0", "0", "0"});
            EXPECT_EQ(filter->KernelValues()[1], 1.0) << "\"1e\" reads as 1";
        }
        // With the centre alone, each filtered pixel is the pixel itself times the centre: 1
        // leaves the frame as it is, 2 doubles it. It also overwrites the trial kernels typed
        // above.
        Type(table, {"0", "0", "0", "0", centre, "0", "0", "0", "0"});
        const std::vector<double> typed = filter->KernelValues();
        // The log keeps earlier questions too, so the count taken here shows that the click asked
        // exactly one more.
        const size_t asked = fw::MessageBoxService::Log().size();
        fw::MessageBoxService::QueueAnswer(fw::IDNO);
        filter->ClickControl(CppPEFilterMatrix::IDC_DEFAULTS);
        ASSERT_EQ(fw::MessageBoxService::Log().size(), asked + 1);
        EXPECT_EQ(fw::MessageBoxService::Log().back().text,
                  QStringLiteral("Will erase Data for ALL Filter Sizes; Continue?"));
        EXPECT_EQ(filter->KernelValues(), typed) << "No to Load Defaults changes nothing";
        ASSERT_TRUE(sheet->PressButton(fw::IDOK));
    };

    setKernel("1", true);
    EXPECT_EQ(Long(EXP_CUSTOMFILTER_ENABLE), 1);
    EXPECT_EQ(Long(EXP_LOOKUPTABLE_ENABLE), 0);
    EXPECT_EQ(Long(EXP_CUSTOMFILTER_SIZE), 3);
    const std::vector<float> once = AcquireOne();
    ASSERT_FALSE(once.empty());
    setKernel("2", false);
    // Read back through the filter's own loader: nine values row by row, so index 4 is the centre.
    const std::unique_ptr<double[]> kept = LoadCustomKernel(3);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept[4], 2.0);
    const std::vector<float> twice = AcquireOne();
    ASSERT_EQ(twice.size(), once.size());
    size_t differ = 0;
    // Doubling a float is exact, so no tolerance is needed. The comparison relies on the camera
    // giving the same frame in both runs.
    for (size_t i = 0; i < once.size(); ++i)
        differ += twice[i] != 2.0f * once[i];
    EXPECT_EQ(differ, 0u) << "the second run filtered with the doubled centre ";
    // A frame of zeros would pass the doubling check as well; a positive middle pixel shows that
    // there was a signal to filter.
    EXPECT_GT(once[once.size() / 2], 0.0f);
}

TEST_F(PhotonProgram, TheProcessesPagesPhotonSetupOpensTheSheetModally)
{
    CpsExpSet* sheet = CpsExpSet::Open(MainFrame);
    ASSERT_NE(sheet, nullptr);
    CppExpSetProcess* page = nullptr;
    // The page is looked up by its class, so its place among the tabs may change.
    for (int i = 0; i < sheet->GetPageCount() && !page; ++i)
        page = dynamic_cast<CppExpSetProcess*>(sheet->GetPage(i));
    ASSERT_NE(page, nullptr);
    sheet->SetActivePage(page);
    // The setup button is usable with photon estimation ticked, hence the box first; it is clicked
    // only when off because a click toggles it.
    if (!page->IsDlgButtonChecked(CppExpSetProcess::IDC_PHOTON))
        page->ClickControl(CppExpSetProcess::IDC_PHOTON);
    ASSERT_TRUE(page->GetControl(CppExpSetProcess::IDC_PHOTON_SETUP)->isEnabled());

    QString caption;
    bool modal = false;
    // Queued before the click below, which does not return until the modal sheet has closed: the
    // timer fires inside the sheet's own event loop. The locals captured by reference are still
    // alive then.
    QTimer::singleShot(0, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        auto* photon =
            shown ? dynamic_cast<CpsPhotonEstimation*>(fw::CWnd::FromHandlePermanent(shown)) : nullptr;
        if (!photon) {
            ADD_FAILURE() << "no photon-estimation sheet is the modal window";
            // Whatever else is modal has to be closed, or the click that opened it would never
            // return and the test would hang.
            if (shown) shown->close();
            return;
        }
        caption = shown->windowTitle();
        modal = shown->isModal();
        CppPESetup* setup = photon->SetupPage();
        // The unit goes first, because the times below are meant in seconds and their limit and
        // step belong to that unit.
        EXPECT_TRUE(setup->SetPEMaxTimeUnits(QStringLiteral("sec")));
        // The stepper adds the unit's increment; a value past the unit's limits is clamped.
        EXPECT_TRUE(setup->SetPEMaxTime(1e9));
        EXPECT_EQ(setup->GetDlgItemText(CppPESetup::IDC_MAX_TIME), QStringLiteral("10000.000"));
        EXPECT_TRUE(setup->SetPEMaxTime(42.5));
        // One step in seconds adds 0.001, so 42.5 becomes 42.501. The position is 0 again
        // afterwards: the time is kept in the text, not in the up-down.
        setup->Stepper(CppPESetup::IDC_MAX_SPIN)->Step(1);
        EXPECT_EQ(setup->GetDlgItemText(CppPESetup::IDC_MAX_TIME), QStringLiteral("42.501"));
        EXPECT_EQ(setup->Stepper(CppPESetup::IDC_MAX_SPIN)->GetPos32(), 0);
        photon->PressButton(fw::IDOK);
    });
    page->ClickControl(CppExpSetProcess::IDC_PHOTON_SETUP);
    // Stays empty when the timer found no photon sheet, so this fails as well in that case.
    EXPECT_EQ(caption, QStringLiteral("Photon Estimation Setup"));
    EXPECT_TRUE(modal);
    // Read before the setup sheet is cancelled: the photon sheet's own OK has stored the values,
    // without an OK of the sheet that opened it.
    EXPECT_DOUBLE_EQ(Double(EXP_PHOTON_MAXTIME), 42.501);
    EXPECT_EQ(Long(EXP_PHOTON_MAXTIMEUNIT), TU_SECONDS);
    sheet->PressButton(fw::IDCANCEL);
    Pump(20);
}

// Alone, the Setup page keeps each value at once; units convert, unknown units and a missing
// page window answer False.
TEST_F(PhotonProgram, TheSetupPageAloneFromVbScriptKeepsItsValuesAtOnce)
{
    // The exposure time and its unit are kept by the controller, the total time by the experiment
    // settings, so the test looks in both places.
    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    QString shown;
    // Each step raises an error of its own number and word, so a failure names the step that went
    // wrong. No OK is sent: the values have to arrive with the calls themselves.
    const com::HRESULT hr = lumetra::test::RunVbScript(
        QStringLiteral("Dim p, t\r\n"
                       "Set p = CreateObject(\"Pellam32.ppPESetup\")\r\n"
                       "If p.Visible Then Err.Raise 1001, , \"shown\"\r\n"
                       "If Not p.SetPEMaxTimeUnits(\"sec\") Then Err.Raise 1002, , \"sec\"\r\n"
                       "If Not p.SetPEMaxTime(2.5) Then Err.Raise 1003, , \"time\"\r\n"
                       "If Not p.SetPEMaxTimeUnits(\"MSEC\") Then Err.Raise 1004, , \"msec\"\r\n"
                       "If p.SetPEMaxTimeUnits(\"fortnights\") Then Err.Raise 1005, , \"unknown unit\"\r\n"
                       "If Not p.SetETUnits(\"msec\") Then Err.Raise 1006, , \"exposure unit\"\r\n"
                       "If Not p.SetET(40) Then Err.Raise 1007, , \"exposure\"\r\n"
                       "Set t = CreateObject(\"Pellam32.ppLookUpTable\")\r\n"
                       "If t.Visible Then Err.Raise 1008, , \"table shown\"\r\n"),
        &shown);
    ASSERT_EQ(hr, com::S_OK) << shown.toStdString();
    // 2.5 seconds became 2500 when the unit changed to milliseconds. "MSEC" shows that case does
    // not matter, and the refused "fortnights" left both time and unit alone.
    EXPECT_DOUBLE_EQ(Double(EXP_PHOTON_MAXTIME), 2500.0);
    EXPECT_EQ(Long(EXP_PHOTON_MAXTIMEUNIT), TU_MILLISECONDS);
    EXPECT_EQ(c->GetExposureUnits(c), TU_MILLISECONDS);
    EXPECT_DOUBLE_EQ(c->GetExposureTime(c), 40.0);
    // An unknown unit is answered with False only; a message box would stop a script that runs
    // unattended.
    EXPECT_TRUE(fw::MessageBoxService::Log().empty());

    // A script's Look Up Table page leaves the sheet's menu command as it was.
    ASSERT_TRUE(IsCommandEnabled(32963));
    com::ComPtr<com::Dispatch> table;
    // Creating the page and releasing it are checked separately, since either could change the
    // state of the command.
    ASSERT_EQ(com::ClassRegistry::CreateObject(QStringLiteral("Pellam32.ppLookUpTable"), table), com::S_OK);
    EXPECT_TRUE(IsCommandEnabled(32963));
    table = nullptr;
    EXPECT_TRUE(IsCommandEnabled(32963));
}

// OK while recording writes the page's values as the lines of a "Pellam32.ppPESetup" object;
// the macro replays them to the same settings.
TEST_F(PhotonProgram, ARecordedOkReplaysToTheSameSettings)
{
    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    // Recording has to be on before the sheet's OK, which is what writes the lines.
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    ASSERT_NE(macro, nullptr);
    {
        // The block ends the sheet's life before the macro's text is read and replayed.
        CpsPhotonEstimation sheet(QStringLiteral("Photon Estimation Setup"), MainFrame, 0);
        // Queued ahead of DoModal, which blocks until OK is pressed from in here.
        QTimer::singleShot(0, [&] {
            CppPESetup* setup = sheet.SetupPage();
            // Unit before number, for both times: a change of unit converts the time that is
            // there, so a number typed first might not stay as typed.
            setup->SelectControlItem(
                CppPESetup::IDC_MAX_UNIT,
                setup->ComboBox(CppPESetup::IDC_MAX_UNIT).FindStringExact(-1, QStringLiteral("min")));
            setup->SetDlgItemText(CppPESetup::IDC_MAX_TIME, QStringLiteral("7.25"));
            setup->SelectControlItem(
                CppPESetup::IDC_EXPOSURE_UNIT,
                setup->ComboBox(CppPESetup::IDC_EXPOSURE_UNIT).FindStringExact(-1, QStringLiteral("msec")));
            setup->SetDlgItemText(CppPESetup::IDC_EXPOSURE, QStringLiteral("125"));
            sheet.PressButton(fw::IDOK);
        });
        sheet.DoModal();
    }
    // Taken while the recording is still on; the macro pointer is used again below for the replay.
    const QString text = macro->GetText();
    ui::OnStopRecording();
    // The object's variable is numbered program-wide.
    const QRegularExpressionMatch declared =
        QRegularExpression(QStringLiteral("Dim (\\w+): Set \\1 = CreateObject\\(\"Pellam32\\.ppPESetup\"\\)"))
            .match(text);
    ASSERT_TRUE(declared.hasMatch()) << text.toStdString();
    const QString name = declared.captured(1);
    for (const char* line :
         {"%1.SetPEMaxTimeUnits \"min\" ' Max Total Time Unit",
          "%1.SetPEMaxTime 7.25 ' Set Max Total Time to 7.250000",
          "%1.SetETUnits \"msec\" ' Exposure Time Unit", "%1.SetET 125 ' Set Exposure Time to 125.000000"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(line).arg(name))) << line << "\n" << text.toStdString();
    EXPECT_DOUBLE_EQ(Double(EXP_PHOTON_MAXTIME), 7.25);
    EXPECT_DOUBLE_EQ(c->GetExposureTime(c), 125.0);

    // All four settings are moved away from the recorded values, so that finding these again can
    // only come from the replay.
    Settings()->SetDoubleParam(EXP_PHOTON_MAXTIME, 1.0);
    Settings()->SetParam(EXP_PHOTON_MAXTIMEUNIT, TU_SECONDS);
    c->SetExposureUnits(c, TU_SECONDS);
    c->SetExposureTime(c, 0.5);
    EXPECT_TRUE(com::SUCCEEDED(macro->RunMacro())) << text.toStdString();
    Pump(20);
    EXPECT_DOUBLE_EQ(Double(EXP_PHOTON_MAXTIME), 7.25);
    // 7.25 with minutes and 125 with milliseconds: the replay has to restore the units as well as
    // the numbers, since either alone would mean another time.
    EXPECT_EQ(Long(EXP_PHOTON_MAXTIMEUNIT), TU_MINUTES);
    EXPECT_EQ(c->GetExposureUnits(c), TU_MILLISECONDS);
    EXPECT_DOUBLE_EQ(c->GetExposureTime(c), 125.0);
}

} // namespace
