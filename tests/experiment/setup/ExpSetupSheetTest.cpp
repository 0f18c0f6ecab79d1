// The experiment setup sheet on the simulated camera: which pages and layout it opens
// with, its refusal without a live controller, Cancel as one transaction, the Main page's
// input rules, the Data File page's name commit, Save/Load over setup files, the preview
// and the run commands it posts.
#include "tests/experiment/ExpTestSupport.h"
#include "tests/experiment/FakeDocument.h"

#include "documents/LittleEndian.h"
#include "experiment/DocumentServices.h"
#include "experiment/SetupFile.h"
#include "experiment/setup/ExpSetFileDialog.h"
#include "experiment/setup/ExpSetupHost.h"
#include "experiment/setup/ExpSetupPreviewDlg.h"
#include "experiment/setup/ppExpSetDataFile.h"
#include "experiment/setup/ppExpSetLdSv.h"
#include "experiment/setup/ppExpSetMain.h"
#include "experiment/setup/psExpSet.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/docview/FrameWnd.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <map>
#include <memory>

namespace {

// Runs five rounds of the event loop because handling one posted event can post the next, as a
// name commit or a closing sheet may. The fixed count also means a window that keeps posting
// events can't hang a test.
void Pump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The main window's side: counts the greying and the run commands the sheet posts.
class Host : public IExpSetupHost
{
public:
    // Null until SetUp has built the frame. The host only borrows the pointer.
    fw::CWnd* MainWindow() override { return main; }
    void EnableMainWindow(bool enable) override { enables.push_back(enable); }
    bool IsHidden() override { return false; }
    // Reads the field at call time, so a test can switch to the second line by setting zenlux
    // before it opens the sheet.
    bool IsZenluxMode() override { return zenlux; }
    bool ReadActivePulserRecord(NonGatedExposure*) override { return false; }
    std::vector<fw::CFileDialog::Filter> DataFileFilters(QString* extension, int* index) override
    {
        // Either out pointer may be null when the caller wants just the filter list.
        if (extension) *extension = QStringLiteral(".kxd");
        if (index) *index = 1;
        return {{QStringLiteral("Pellam Data (*.kxd)"), QStringLiteral("*.KXD")}};
    }
    fw::CWnd* main = nullptr;
    // Keeps the calls in order, not just the last state, so a test can tell "greyed once, then
    // released" from repeated calls.
    std::vector<bool> enables;
    bool zenlux = false;
};

// A real frame window whose command map records ids instead of starting a run. Ids outside the
// list below are not recorded, so an empty commands vector speaks for these two alone.
class CommandWindow : public fw::CFrameWnd
{
public:
    CommandWindow()
    {
        // The lambda copies id, because the loop variable is gone by the time a command arrives.
        for (fw::UINT id : {32785u, 32780u})
            MapCommand(id, [this, id] { commands.push_back(id); });
    }
    std::vector<fw::UINT> commands;
};

// Shared state for the tests: the fakes are plain members handed out by address, so TearDown
// withdraws each pointer before the fixture dies. A test creates its controller first and then
// opens the sheet, which refuses to open without one.
class ExpSetupSheetTest : public SimulatedController
{
protected:
    void SetUp() override
    {
        SimulatedController::SetUp();
        SetDocumentServices(&documents);
        main = new CommandWindow;
        // A fatal failure here skips the test body but still runs TearDown, where main is already
        // set and can be destroyed.
        ASSERT_TRUE(main->LoadFrame(0));
        host.main = main;
        SetExpSetupHost(&host);
        ASSERT_TRUE(dir.isValid());
        // Looked up by name at run time, so it can be null if the library lacks the entry. The
        // result isn't checked here.
        setFault = reinterpret_cast<OstrelSim_SetFault_fn>(hw::ManagerProc("OstrelSim_SetFault"));
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test with its sheet still open. It has to go while the host,
        // main window and document services it may call are still in place.
        if (CpsExpSet* open = CpsExpSet::OpenSheet()) open->DestroyWindow();
        Pump();
        // A handler set by a test can capture that test's locals by reference, and the handler is
        // static, so it would outlive them.
        CpsExpSet::SetBrowseHandler(nullptr);
        SetExpSetupHost(nullptr);
        main->DestroyWindow();
        Pump();
        SetDocumentServices(nullptr);
        SimulatedController::TearDown();
    }
    // Puts a controller of the given head type in slot 1 and runs its set-up once before a sheet
    // sees it. Returns null when creation fails, so callers assert on the result.
    ControllerFunctionTable* MakeType(int32_t type)
    {
        SetCurrentController(1);
        ControllerFunctionTable* c = CreateController(type);
        if (c) c->SetupExperiment(c);
        return c;
    }
    // Returns null when the sheet refuses to open. The pump lets events posted while opening
    // finish before the caller looks at pages or the log.
    CpsExpSet* Open()
    {
        CpsExpSet* sheet = CpsExpSet::Open(nullptr);
        Pump();
        return sheet;
    }
    // Activates the page before fetching it. The cast gives null if the page at that index is of
    // another class, so a changed page order shows up here.
    template <class Page> Page* PageOf(CpsExpSet* sheet, int index)
    {
        sheet->SetActivePage(index);
        Pump();
        return dynamic_cast<Page*>(sheet->GetPage(index));
    }
    // Reads the stored setting, not the page's text, to show that a commit got past the edit box.
    QString DataFileName()
    {
        QString name;
        settings->GetStringParam(EXP_DATFILENAME, name);
        return name;
    }
    // Delivers a button click as its command message and then drains what it posted. After a press
    // that closes the sheet, don't use the pointer again: ask OpenSheet() whether one is still
    // there.
    void Press(CpsExpSet* sheet, fw::UINT id)
    {
        sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::WORD(id), fw::BN_CLICKED), 0);
        Pump();
    }
    // Texts are in the order the boxes were raised, so back() is the latest one. The log runs on
    // until ClearLog is called.
    std::vector<QString> Errors()
    {
        std::vector<QString> out;
        for (const auto& box : fw::MessageBoxService::Log())
            out.push_back(box.text);
        return out;
    }

    FakeDocumentServices documents;
    Host host;
    CommandWindow* main = nullptr;
    QTemporaryDir dir;
    OstrelSim_SetFault_fn setFault = nullptr;
};

// Runs the same open and close for four head types. Type 10 must get the short layout and the
// other three the full one, while the page count stays at eight.
TEST_F(ExpSetupSheetTest, OpensWithItsPagesAndTheLayoutTheHeadAsksFor)
{
    struct Case
    {
        int32_t type;
        const char* placement;
    } cases[] = {{10, "ExpSetupShort"}, {15, "ExpSetup"}, {16, "ExpSetup"}, {20, "ExpSetup"}};
    for (const Case& k : cases) {
        ASSERT_NE(MakeType(k.type), nullptr) << k.type;
        CpsExpSet* sheet = Open();
        ASSERT_NE(sheet, nullptr) << k.type;
        EXPECT_EQ(sheet->GetPageCount(), 8) << "Main, Data File, ROI, Data Corrections, ADC, Timing, Processes, Save/Load";
        EXPECT_EQ(sheet->GetActiveIndex(), 0);
        EXPECT_EQ(sheet->GetSafeHwnd()->windowTitle(), QStringLiteral("Experiment Setup"));
        EXPECT_EQ(sheet->PlacementName(), QString::fromLatin1(k.placement)) << k.type;
        EXPECT_NE(sheet->GetButton(CpsExpSet::IDC_ACQUIRE), nullptr);
        // Comparing the whole vector also fails if the sheet greys the window twice.
        EXPECT_EQ(host.enables, std::vector<bool>{false})
            << "the main window is greyed while the sheet is in use";
        // The window system may still activate the window while it goes.
        QPointer<QWidget> window = sheet->GetSafeHwnd();
        // Sent directly rather than through Press, which would pump events and could finish the
        // window off before the activation below reaches it.
        sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, fw::BN_CLICKED), 0);
        // The QPointer turns null if the widget was already deleted, so the event is sent only to
        // a window that still exists.
        if (window) {
            // An activation that late must not grey the main window again. If it did, host.enables
            // would hold a third entry or end in false, and the check below would fail.
            QEvent activate(QEvent::WindowActivate);
            QCoreApplication::sendEvent(window, &activate);
        }
        Pump();
        EXPECT_EQ(CpsExpSet::OpenSheet(), nullptr);
        EXPECT_EQ(host.enables, (std::vector<bool>{false, true})) << "and given back when it closes";
        // The host is shared by the four cases, and each expects its list to start empty.
        host.enables.clear();
    }
}

TEST_F(ExpSetupSheetTest, WithoutALiveControllerTheSheetSaysSoAndStaysClosed)
{
    // No controller has been created yet, so this takes the first refusal. The dead controller
    // below takes the second, which has its own message.
    EXPECT_EQ(Open(), nullptr);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().back(), QStringLiteral("No controller defined"));

    ControllerFunctionTable* c = MakeController();
    ASSERT_NE(c, nullptr);
    // A null entry point would crash at the next line instead of failing the test.
    ASSERT_NE(setFault, nullptr);
    setFault(c, OSTREL_FAULT_DEAD, 1);
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(Errors().back(), QStringLiteral("Controller Is Not Responding!"));
    // Neither refusal may touch the main window, since no sheet is left to release it later.
    EXPECT_TRUE(host.enables.empty());
    // Lifted again so that the fixture's teardown meets a controller that answers.
    setFault(c, OSTREL_FAULT_DEAD, 0);
}

TEST_F(ExpSetupSheetTest, CancelReturnsControllerAndDataFileToTheOpeningStateAndOkKeepsTheEdits)
{
    ControllerFunctionTable* c = MakeController();
    ASSERT_NE(c, nullptr);
    // Opening state that Cancel must bring back: this name, one region, and the three controller
    // values read below. They are read rather than written as constants, so the test doesn't
    // depend on the controller's defaults.
    settings->SetStringParam(EXP_DATFILENAME, dir.filePath(QStringLiteral("before")));
    settings->StoreRoi(ExpRoi{1, 100, 1, 1, 50, 1}, 1, true, false);
    const double exposure = c->GetExposureTime(c);
    const int32_t units = c->GetExposureUnits(c);
    // The alias is a pointer to member that picks a slot of the function table. The slot holds a
    // plain function pointer, so c appears twice: once to find the slot, once as its argument.
    const int32_t frames = (c->*ostrel::alias::GetFrameCount)(c);

    // Cancel has to come first. It restores the opening state, so the second round starts from the
    // same values, whereas OK would leave the edits in place for the next round.
    for (fw::UINT close : {fw::IDCANCEL, fw::IDOK}) {
        CpsExpSet* sheet = Open();
        ASSERT_NE(sheet, nullptr);
        auto* mainPage = PageOf<CppExpSetMain>(sheet, 0);
        ASSERT_NE(mainPage, nullptr);
        // Units go before the number. Changing them converts what is in the box, so 777 typed
        // first would not end up as 777 usec.
        mainPage->SelectControlItem(
            CppExpSetMain::IDC_UNITS,
            mainPage->ComboBox(CppExpSetMain::IDC_UNITS).FindStringExact(-1, QStringLiteral("usec")));
        mainPage->SetDlgItemText(CppExpSetMain::IDC_EXPOSURE, QStringLiteral("777"));
        mainPage->SetDlgItemText(CppExpSetMain::IDC_IMAGES, QStringLiteral("9"));
        mainPage->ClickControl(CppExpSetMain::IDC_USE_ROI);
        // Added beside region 1 behind the page's back, straight into the settings. Cancel must
        // therefore end with one region and OK with two.
        settings->StoreRoi(ExpRoi{5, 60, 1, 5, 60, 1}, 2, true, false);
        auto* filePage = PageOf<CppExpSetDataFile>(sheet, 1);
        ASSERT_NE(filePage, nullptr);
        filePage->SetDlgItemText(CppExpSetDataFile::IDC_NAME, dir.filePath(QStringLiteral("changed.kxd")));
        // The edit box has to count as modified by hand, because the text was set by code. The
        // commit message is then sent straight to the page, without moving the focus.
        filePage->SetModify(CppExpSetDataFile::IDC_NAME, true);
        filePage->SendMessage(CppExpSetDataFile::WM_NAME_COMMITTED);
        // These assertions show that the edits reach the controller and settings while the sheet
        // is still open. Without them Cancel could pass simply because nothing had changed.
        ASSERT_EQ(c->GetExposureUnits(c), 1);
        ASSERT_DOUBLE_EQ(c->GetExposureTime(c), 777.0);
        ASSERT_EQ((c->*ostrel::alias::GetFrameCount)(c), 9);
        ASSERT_EQ(DataFileName(), dir.filePath(QStringLiteral("changed")));

        Press(sheet, close);
        EXPECT_EQ(CpsExpSet::OpenSheet(), nullptr);
        if (close == fw::IDCANCEL) {
            EXPECT_EQ(c->GetExposureUnits(c), units);
            EXPECT_DOUBLE_EQ(c->GetExposureTime(c), exposure);
            EXPECT_EQ((c->*ostrel::alias::GetFrameCount)(c), frames);
            // The || yields 0 only when both axes are off, so one comparison covers X and Y.
            EXPECT_EQ(c->GetUseRoiX(c) || c->GetUseRoiY(c), 0) << "ROI readout switched back";
            EXPECT_EQ(DataFileName(), dir.filePath(QStringLiteral("before")));
            EXPECT_EQ(settings->Rois(), (CExpSettings::RoiList{ExpRoi{1, 100, 1, 1, 50, 1}}))
                << "the ROI list too";
        } else {
            EXPECT_EQ(c->GetExposureUnits(c), 1);
            EXPECT_DOUBLE_EQ(c->GetExposureTime(c), 777.0);
            EXPECT_EQ((c->*ostrel::alias::GetFrameCount)(c), 9);
            EXPECT_NE(c->GetUseRoiX(c), 0);
            EXPECT_EQ(DataFileName(), dir.filePath(QStringLiteral("changed")));
            // Asks for a revert after OK, with a scratch buffer for the call. The answer 0 means
            // there was no saved copy left to return to.
            std::byte scratch[64]{};
            EXPECT_EQ((c->*ostrel::alias::RevertToSettingsCopy)(c, 0, scratch), 0) << "OK drops the copies";
            EXPECT_TRUE(settings->RoiBackup().empty());
            EXPECT_EQ(settings->GetRoiCount(), 2);
        }
    }
    // Closing by Cancel or OK must not start a run. Only the run buttons may post one.
    EXPECT_TRUE(main->commands.empty());
}

TEST_F(ExpSetupSheetTest, MainPageExposureBoxAcceptsNumbersClampsAndConvertsUnits)
{
    ControllerFunctionTable* c = MakeController();
    ASSERT_NE(c, nullptr);
    // Unit 2 is milliseconds, matching the EXP_MS_UNITS limits read below. The conversion to
    // seconds at the end depends on this starting point.
    c->SetExposureUnits(c, 2);
    c->SetExposureTime(c, 100.0);
    CpsExpSet* sheet = Open();
    ASSERT_NE(sheet, nullptr);
    auto* page = PageOf<CppExpSetMain>(sheet, 0);
    ParamInfo ms{};
    // The upper limit comes from the controller, so the clamp case follows the head's real range.
    ASSERT_TRUE(c->GetParamInfo(c, ostrel::EXP_MS_UNITS, &ms));

    // The cases run in order on one page. "2." is accepted as 2, "2a" raises the message and must
    // leave the exposure at that 2, and 2000000 is cut to the maximum without a message.
    struct Case
    {
        const char* text;
        double expected; // the controller's exposure afterwards
        bool invalid;
    } cases[] = {
        {"2.", 2.0, false}, {"2a", 2.0, true}, {"2000000", ms.maximum, false}, {"12.5", 12.5, false}};
    for (const Case& k : cases) {
        fw::MessageBoxService::ClearLog();
        // Setting the text runs the page's change handling, so the controller is updated at once,
        // with no focus change or commit.
        page->SetDlgItemText(CppExpSetMain::IDC_EXPOSURE, QString::fromLatin1(k.text));
        EXPECT_DOUBLE_EQ(c->GetExposureTime(c), k.expected) << k.text;
        EXPECT_EQ(!Errors().empty() && Errors().back() == QStringLiteral("INVALID INPUT !"), k.invalid)
            << k.text;
    }
    // Relies on the last case having left 12.5 in the box. Add new cases before it, or change this
    // number too.
    EXPECT_EQ(page->Slider(CppExpSetMain::IDC_EXPOSURE_SLIDER).GetPos(), 1250) << "12.5 ms in steps of 0.01";

    // 1500 ms becomes 1.5 s: the box is rewritten with three decimals and the controller takes
    // both the new unit and the converted number.
    page->SetDlgItemText(CppExpSetMain::IDC_EXPOSURE, QStringLiteral("1500"));
    page->SelectControlItem(
        CppExpSetMain::IDC_UNITS,
        page->ComboBox(CppExpSetMain::IDC_UNITS).FindStringExact(-1, QStringLiteral("sec")));
    EXPECT_EQ(page->GetDlgItemText(CppExpSetMain::IDC_EXPOSURE), QStringLiteral("1.500"));
    EXPECT_EQ(c->GetExposureUnits(c), 3);
    EXPECT_DOUBLE_EQ(c->GetExposureTime(c), 1.5);
}

TEST_F(ExpSetupSheetTest, MainPageSpinsStopAtOneAndTheGainBoxWritesTheHeadsGain)
{
    struct Case
    {
        int32_t type;
        int32_t written;
        int32_t readBack;
        const char* group;
    } cases[] = {{15, ostrel::EXP_INTENSIFER_GAIN, ostrel::EXP_INTENSIFER_GAIN, "Intensifier"},
                 {16, ostrel::EXP_AVGAIN, ostrel::EXP_AVGAIN_SETPOINT, "Avalanche Gain"}};
    for (const Case& k : cases) {
        ControllerFunctionTable* c = MakeType(k.type);
        ASSERT_NE(c, nullptr);
        CpsExpSet* sheet = Open();
        ASSERT_NE(sheet, nullptr);
        auto* page = PageOf<CppExpSetMain>(sheet, 0);
        // Each of the two heads has its own group of gain controls, while the gain box itself is
        // shared. GainParam() tells which parameter that box writes for the current head.
        const fw::UINT group =
            k.type == 15 ? CppExpSetMain::IDC_INTENSIFIER_GROUP : CppExpSetMain::IDC_AVALANCHE_GROUP;
        EXPECT_FALSE(page->GetControl(group)->isHidden()) << k.group;
        EXPECT_FALSE(page->GetControl(CppExpSetMain::IDC_GAIN)->isHidden());
        EXPECT_EQ(page->GainParam(), k.written);

        page->SetDlgItemText(CppExpSetMain::IDC_GAIN, QStringLiteral("40"));
        int32_t gain = 0;
        // GetParam returns 1 on success. A 0 would leave gain as it was, so the result is asserted
        // before the value is compared.
        ASSERT_EQ(c->GetParam(c, k.written, &gain), 1);
        EXPECT_EQ(gain, 40) << k.type;
        ParamInfo info{};
        c->GetParamInfo(c, k.written, &info);
        // Far above the head's limit, which was just read from the controller and not assumed.
        page->SetDlgItemText(CppExpSetMain::IDC_GAIN, QStringLiteral("99999"));
        c->GetParam(c, k.written, &gain);
        EXPECT_EQ(gain, int32_t(info.maximum)) << "a typed gain is clamped as the spin clamps it";

        // The head's own switches.
        int32_t value = -1;
        // Gate and shutter mode share one parameter, with the values 1 and 2. Fast pulse must
        // become available with the first and be greyed again with the second.
        if (k.type == 15) {
            page->ClickControl(CppExpSetMain::IDC_GATE_MODE);
            c->GetParam(c, ostrel::EXP_SHT_GATE_MODE, &value);
            EXPECT_EQ(value, 1);
            EXPECT_TRUE(page->GetControl(CppExpSetMain::IDC_FAST_PULSE)->isEnabled())
                << "fast pulse in gate mode only";
            page->ClickControl(CppExpSetMain::IDC_SHUTTER_MODE);
            c->GetParam(c, ostrel::EXP_SHT_GATE_MODE, &value);
            EXPECT_EQ(value, 2);
            EXPECT_FALSE(page->GetControl(CppExpSetMain::IDC_FAST_PULSE)->isEnabled());
        } else {
            // The first click must store 2 and the second 1, so this parameter can't be treated as
            // a 0/1 flag.
            page->ClickControl(CppExpSetMain::IDC_AVALANCHE_ENABLE);
            c->GetParam(c, ostrel::EXP_AVGAIN_ENABLED, &value);
            EXPECT_EQ(value, 2);
            page->ClickControl(CppExpSetMain::IDC_AVALANCHE_ENABLE);
            c->GetParam(c, ostrel::EXP_AVGAIN_ENABLED, &value);
            EXPECT_EQ(value, 1);
        }

        // Images and accumulations never go below 1.
        page->SetDlgItemText(CppExpSetMain::IDC_IMAGES, QStringLiteral("2"));
        page->SetDlgItemText(CppExpSetMain::IDC_ACCUMS, QStringLiteral("2"));
        // From 2, the first step down reaches 1 and the other three must be held there. Without
        // the stop the count would end at -2.
        for (fw::UINT spin : {CppExpSetMain::IDC_IMAGES_SPIN, CppExpSetMain::IDC_ACCUMS_SPIN})
            for (int i = 0; i < 4; ++i)
                page->Stepper(spin)->Step(-1);
        EXPECT_EQ((c->*ostrel::alias::GetFrameCount)(c), 1);
        EXPECT_EQ(c->GetAccumulations(c), 1);
        EXPECT_EQ(page->GetDlgItemText(CppExpSetMain::IDC_ACCUMS), QStringLiteral("1"));
        // Closes the sheet before the next case creates another controller in the same slot.
        Press(sheet, fw::IDCANCEL);
    }
}

TEST_F(ExpSetupSheetTest, DataFileNameCommitsSplitsAndRefusesWildcards)
{
    ASSERT_NE(MakeController(), nullptr);
    CpsExpSet* sheet = Open();
    ASSERT_NE(sheet, nullptr);
    auto* page = PageOf<CppExpSetDataFile>(sheet, 1);
    // Goes through the path a user takes: type, mark as modified, lose the focus. The focus
    // message carries the control's handle, as a real notification does.
    auto commit = [&](const QString& text) {
        page->SetDlgItemText(CppExpSetDataFile::IDC_NAME, text);
        page->SetModify(CppExpSetDataFile::IDC_NAME, true);
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(CppExpSetDataFile::IDC_NAME, fw::EN_KILLFOCUS),
                          reinterpret_cast<fw::LPARAM>(page->GetControl(CppExpSetDataFile::IDC_NAME)));
        Pump(); // the commit is posted
    };
    // Ends with a slash because the page keeps the folder that way, so folder + name gives the
    // full path directly.
    const QString folder = dir.path() + QLatin1Char('/');
    // A full path is split three ways: the folder box gets the folder, the name box "spectrum",
    // and the setting the two joined without the extension.
    commit(folder + QStringLiteral("spectrum.kxd"));
    EXPECT_EQ(page->GetDlgItemText(CppExpSetDataFile::IDC_NAME), QStringLiteral("spectrum"));
    EXPECT_EQ(page->GetDlgItemText(CppExpSetDataFile::IDC_FOLDER), folder);
    EXPECT_EQ(DataFileName(), folder + QStringLiteral("spectrum"));

    // A wildcard doesn't fall back to the last good name. Both boxes and the stored setting are
    // emptied, so no data file is set.
    commit(QStringLiteral("a*.kxd"));
    EXPECT_EQ(page->GetDlgItemText(CppExpSetDataFile::IDC_NAME), QString());
    EXPECT_EQ(page->GetDlgItemText(CppExpSetDataFile::IDC_FOLDER), QString());
    EXPECT_EQ(DataFileName(), QString());

    // With numbering at 7 the existence check looks at folder + name + "7" + extension.
    QFile existing(folder + QStringLiteral("run7.kxd"));
    // An empty file will do, since only its existence matters.
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    // The three settings work together: the question is asked when confirmation is on, and with
    // numbering on the file looked for is "run7.kxd", not "run.kxd".
    settings->SetParam(EXP_OVERWRITECONFIRM, 1);
    settings->SetParam(EXP_FILEINCENABLE, 1);
    settings->SetParam(EXP_FILEINCCOUNT, 7);
    // Answers No to message boxes until the end of the test and keeps its own log, which is why
    // the checks read no.Log().
    fw::ScopedMessageBoxPolicy no{fw::IDNO};
    commit(folder + QStringLiteral("run"));
    ASSERT_FALSE(no.Log().empty());
    EXPECT_EQ(no.Log().back().text,
              QStringLiteral("Data File %1run7.kxd Exists!  Do You Want To Overwrite It?").arg(folder));
    EXPECT_EQ(DataFileName(), QString()) << "declining leaves no data file name";
    Press(sheet, fw::IDCANCEL);
}

TEST_F(ExpSetupSheetTest, DataFileListsFollowTheRunEnginesTypeAndTheAccessChoice)
{
    ASSERT_NE(MakeController(), nullptr);
    // The stored type is 2 and the run engine's is 3, so the checks can tell which of them the
    // page is using.
    settings->SetParam(EXP_DATATYPE, 2);
    settings->SetParam(EXP_AUTOD, 0);
    settings->SetParam(EXP_AUTOSAVE, 3);
    documents.dataType = 3;
    CpsExpSet* sheet = Open();
    ASSERT_NE(sheet, nullptr);
    auto* page = PageOf<CppExpSetDataFile>(sheet, 1);
    fw::CComboBox types = page->ComboBox(CppExpSetDataFile::IDC_DATATYPE);
    // Compares the item's data, not its position, because the order of the list need not follow
    // the type numbers.
    EXPECT_EQ(types.GetItemData(types.GetCurSel()), 2);
    EXPECT_EQ(page->ComboBox(CppExpSetDataFile::IDC_AUTOSAVE).GetCurSel(), 2) << "EXP_AUTOSAVE - 1";

    // Called by name, as a script would. With true, the page stores the run engine's type 3 over
    // the user's 2 and greys the list.
    com::Variant result;
    ASSERT_EQ(page->Call(QStringLiteral("AutoSelectDataType"), {com::Variant::Bool(true)}, &result),
              com::S_OK);
    int32_t type = 0;
    settings->GetParam(EXP_DATATYPE, &type);
    EXPECT_EQ(type, 3) << "the run engine's choice";
    EXPECT_FALSE(page->GetControl(CppExpSetDataFile::IDC_DATATYPE)->isEnabled());

    ASSERT_EQ(page->Call(QStringLiteral("SetFileAccess"), {com::Variant(std::int32_t(2))}, &result),
              com::S_OK);
    int32_t access = 0;
    settings->GetParam(EXP_FILEACCESS, &access);
    EXPECT_EQ(access, 2);
    EXPECT_FALSE(page->GetControl(CppExpSetDataFile::IDC_CONFIRM)->isEnabled()) << "appending asks nothing";
    // Called on the class with no page object, so the text has to come from stored state, here the
    // access of 2 set just before.
    EXPECT_EQ(CppExpSetDataFile::Description(), QStringLiteral("Set to Append to [USE WITH CAUTION!]"));
    Press(sheet, fw::IDOK);
}

TEST_F(ExpSetupSheetTest, SaveLoadRoundTripsAndTheLoadedRegionsAreReadOut)
{
    ControllerFunctionTable* c = MakeController(2);
    ASSERT_NE(c, nullptr);
    // Two strips over the same columns, with rows 1-100 and 301-400. They don't overlap, so they
    // must come back as two separate regions.
    settings->StoreRoi(ExpRoi{1, 200, 1, 1, 100, 1}, 1, true, false);
    settings->StoreRoi(ExpRoi{1, 200, 1, 301, 400, 1}, 2, true, false);
    c->SetUseRoiX(c, 1);
    c->SetUseRoiY(c, 1);
    (c->*ostrel::alias::SetFrameCount)(c, 4);
    CpsExpSet* sheet = Open();
    ASSERT_NE(sheet, nullptr);
    // Taken from the page count because Save/Load is the last page.
    auto* page = PageOf<CppExpSetLdSv>(sheet, sheet->GetPageCount() - 1);
    ASSERT_NE(page, nullptr);
    const QString folder = dir.path() + QLatin1Char('/');
    // Takes the place of the file dialog for both Save and Load. It returns the path without an
    // extension, so ".EXS" on the saved file shows that the code adds it.
    CpsExpSet::SetBrowseHandler([&](int kind, bool, const QString&, const QString&) {
        EXPECT_EQ(kind, CpsExpSet::kSetupFile);
        return folder + QStringLiteral("setup");
    });
    page->ClickControl(CppExpSetLdSv::IDC_SAVE);
    QFileInfo saved(folder + QStringLiteral("setup.EXS"));
    ASSERT_TRUE(saved.exists());
    // The file is one fixed record followed by one block per region, with nothing between or after
    // them.
    EXPECT_EQ(saved.size(), qint64(setupfile::kRecordSize + 2 * setupfile::kRoiRecordSize));

    // Changes after the save; the load brings the saved state back, regions included.
    (c->*ostrel::alias::SetFrameCount)(c, 11);
    // Swaps the two saved regions for a different one. A load that did nothing would leave one
    // region, and a load that appended would leave three.
    settings->ClearRois();
    settings->StoreRoi(ExpRoi{1, 50, 1, 1, 50, 1}, 1, true, false);
    // Answers Yes to questions the load may ask, which would otherwise decide the outcome.
    fw::ScopedMessageBoxPolicy yes{fw::IDYES};
    page->ClickControl(CppExpSetLdSv::IDC_LOAD);
    EXPECT_EQ((c->*ostrel::alias::GetFrameCount)(c), 4);
    EXPECT_EQ(settings->GetRoiCount(), 2);
    // The settings can hold the regions without the head knowing them, so this asks the controller
    // itself.
    EXPECT_EQ(ControllerRegions(c).size(), 2u) << "the loaded regions are the controller's";
    // The load runs on another page, so the Main page has to be marked as out of date or it would
    // go on showing the old values.
    EXPECT_TRUE(sheet->TakeRefresh(CpsExpSet::kRefreshMain));

    // The scripts' load answers whether the file was read.
    com::Variant result;
    // A missing file is no failure of the call: it still returns S_OK, and the answer is in the
    // result.
    ASSERT_EQ(page->Call(QStringLiteral("LoadExperimentSetup"),
                         {com::Variant(folder), com::Variant(QStringLiteral("missing"))}, &result),
              com::S_OK);
    // Starts as true so that a conversion that writes nothing fails the check.
    bool loaded = true;
    result.ToBool(loaded);
    EXPECT_FALSE(loaded);
    Press(sheet, fw::IDOK);
}

TEST_F(ExpSetupSheetTest, AcquirePostsTheRunOnlyWhenTheControllerTookItsSetUp)
{
    ControllerFunctionTable* c = MakeController();
    ASSERT_NE(c, nullptr);
    CpsExpSet* sheet = Open();
    ASSERT_NE(sheet, nullptr);
    Press(sheet, CpsExpSet::IDC_ACQUIRE);
    EXPECT_EQ(CpsExpSet::OpenSheet(), nullptr);
    // The whole list is compared, so a second posted run would fail too.
    EXPECT_EQ(main->commands, std::vector<fw::UINT>{32785u});

    main->commands.clear();
    sheet = Open();
    ASSERT_NE(sheet, nullptr);
    // The fault is set after opening, because the sheet refuses to open on a dead controller. It
    // hits the set-up that runs when the button is pressed.
    setFault(c, OSTREL_FAULT_DEAD, 1);
    Press(sheet, CpsExpSet::IDC_FOCUS);
    setFault(c, OSTREL_FAULT_DEAD, 0);
    EXPECT_EQ(CpsExpSet::OpenSheet(), nullptr) << "the sheet still closes";
    EXPECT_EQ(Errors().back(), QStringLiteral("Controller initialize failed!"));
    EXPECT_TRUE(main->commands.empty());
}

TEST_F(ExpSetupSheetTest, PointCountsMergeOverlappingRegionsAndCountAGroupBelowOneAsOne)
{
    ControllerFunctionTable* c = MakeController();
    ASSERT_NE(c, nullptr);
    // Software binning counts only while the controller reads out regions.
    c->SetUseRoiX(c, 1);
    c->SetUseRoiY(c, 1);
    CpsExpSet* sheet = Open();
    ASSERT_NE(sheet, nullptr);
    // Columns 10-20 lie inside 0-100, and 50-150 overlaps it, so the union is 0 to 150, or 151
    // columns. In groups of two that is 151 / 2, cut to 75. Groups of 0 and -3 count as 1, which
    // also avoids dividing by zero.
    struct Case
    {
        int32_t group;
        int32_t swBinning;
        int32_t x;
    } cases[] = {{1, 0, 151}, {2, 1, 75}, {0, 1, 151}, {-3, 1, 151}};
    for (const Case& k : cases) {
        settings->ClearRois();
        // The three regions share rows 1-10, so y must stay 10 and not add up to 30.
        settings->StoreRoi(ExpRoi{0, 100, k.group, 1, 10, 1}, 1, true, false);
        settings->StoreRoi(ExpRoi{10, 20, k.group, 1, 10, 1}, 2, true, false);
        settings->StoreRoi(ExpRoi{50, 150, k.group, 1, 10, 1}, 3, true, false);
        settings->SetParam(EXP_SWBINNING, k.swBinning);
        int32_t x = 0, y = 0;
        sheet->GetPointCounts(&x, &y);
        EXPECT_EQ(x, k.x) << k.group;
        EXPECT_EQ(y, 10);
    }
    settings->ClearRois();
    int32_t x = 0, y = 0;
    sheet->GetPointCounts(&x, &y);
    // The counts are already in locals, so the sheet can be closed before they are checked.
    Press(sheet, fw::IDCANCEL);
    EXPECT_EQ(x, 1024) << "no region: the detector";
    EXPECT_EQ(y, 1024);
}

// --- the second camera line ---

using CFT = ControllerFunctionTable;

// A second-line controller in memory: parameters by id, the first-line accumulation slots.
struct SecondLineStub
{
    CFT table; // first: the controller pointer is the stub's address
    // Just these two parameters exist at first, and ids missing from the map are reported as
    // unknown. The count of 5 differs from accumulations below, so a test can see which one the
    // page shows.
    std::map<int32_t, int32_t> params{{CppExpSetMain::kZenluxAccumKind, 0},
                                      {CppExpSetMain::kZenluxAccumCount, 5}};
    int32_t accumulations = 1;
    int32_t hwAccumulation = 0;
};

// Works only while table is the first member of the stub, which gives both the same address.
SecondLineStub* Stub(CFT* c)
{
    return reinterpret_cast<SecondLineStub*>(c);
}

// Takes a slot's function pointer type apart to build a function with the same signature that
// ignores its arguments and returns an empty value: 0, or null for a pointer.
template <typename F> struct Zero;
template <typename R, typename... A> struct Zero<R (*)(A...)>
{
    static R Call(A...) { return R{}; }
};

struct StubAdapter : hw::ISecondLineAdapter
{
    // Owns the stubs. They are held by pointer so that growing the vector doesn't move them, since
    // callers keep the address of each table.
    std::vector<std::unique_ptr<SecondLineStub>> made;
    int32_t Bind() override { return 1; }
    int32_t Unbind() override { return 1; }
    CFT* CreateController(int32_t, int32_t*) override
    {
        auto s = std::make_unique<SecondLineStub>();
        CFT& t = s->table;
// Each slot in the list first gets its do-nothing function, so a call the test didn't foresee
// returns zero instead of jumping through a null pointer. The real slots must be assigned after
// this, or they would be overwritten.
#define ZERO_FILL(index, name, result, params) t.name = &Zero<decltype(t.name)>::Call;
        OSTREL_SLOT_LIST(ZERO_FILL)
#undef ZERO_FILL
        t.GetParamInfo = [](CFT* c, int32_t id, ParamInfo*) { return int32_t(Stub(c)->params.count(id)); };
        t.GetParam = [](CFT* c, int32_t id, int32_t* v) {
            const auto it = Stub(c)->params.find(id);
            // An unknown id returns 0 and leaves the caller's variable as it was.
            if (it == Stub(c)->params.end()) return 0;
            *v = it->second;
            return 1;
        };
        // Writing an id that isn't in the map adds it, and from then on GetParamInfo reports it as
        // present. The comma returns 1 for success.
        t.SetParam = [](CFT* c, int32_t id, int32_t v) { return Stub(c)->params[id] = v, 1; };
        t.GetAccumulations = [](CFT* c) { return Stub(c)->accumulations; };
        t.SetAccumulations = [](CFT* c, int32_t v) { return Stub(c)->accumulations = v, 1; };
        t.SetHwAccumulation = [](CFT* c, int32_t v) { return Stub(c)->hwAccumulation = v, 1; };
        t.SetupExperiment = [](CFT*) { return 1; };
        // Moving the unique_ptr into the vector leaves the stub where it is, so the address of its
        // table stays valid for as long as the adapter lives.
        return &made.emplace_back(std::move(s))->table;
    }
    // Does nothing because made owns the stubs. A test can still read one after the controller has
    // been released.
    void FreeController(CFT*) override {}
    int32_t GetParamInfo(CFT*, int32_t, ParamInfo*) override
    {
        return 0;
    }
    int32_t GetEnumValue(CFT*, int32_t, int32_t, int32_t*) override
    {
        return 0;
    }
    int32_t GetEnumString(CFT*, int32_t, int32_t, char*, int32_t) override
    {
        return 0;
    }
};

struct SecondLineSwitch : hw::IFamilySwitch
{
    bool IsZenluxMode() override { return true; }
};

TEST_F(ExpSetupSheetTest, SecondLineAccumulationsGoThroughTheLibrarysParameters)
{
    StubAdapter adapter;
    SecondLineSwitch family;
    // Copies the current services and replaces two of them, so the others stay as the fixture set
    // them.
    hw::HardwareServices s = hw::Services();
    s.adapter = &adapter;
    s.family = &family;
    hw::SetHardwareServices(s);
    // The sheet asks its host for the mode, separately from the hardware side's family switch, so
    // both have to say the same.
    host.zenlux = true;
    SetCurrentController(1);
    CFT* c = CreateController(15);
    ASSERT_NE(c, nullptr);
    // Shows that the controller came from the adapter, which is what makes the later Stub(c) casts
    // valid.
    ASSERT_EQ(c, &adapter.made.back()->table);

    CpsExpSet* sheet = Open();
    ASSERT_NE(sheet, nullptr);
    auto* page = PageOf<CppExpSetMain>(sheet, 0);
    EXPECT_EQ(page->GetDlgItemText(CppExpSetMain::IDC_ACCUMS), QStringLiteral("5")) << "the library's count";
    EXPECT_FALSE(page->GetControl(CppExpSetMain::IDC_SOFTWARE)->isHidden());
    // The stub starts with kind 0, which the page shows as the software choice. Clicking the
    // hardware button below must store 1.
    EXPECT_TRUE(page->IsDlgButtonChecked(CppExpSetMain::IDC_SOFTWARE));

    page->SetDlgItemText(CppExpSetMain::IDC_ACCUMS, QStringLiteral("12"));
    EXPECT_EQ(Stub(c)->params[CppExpSetMain::kZenluxAccumCount], 12);
    EXPECT_EQ(Stub(c)->accumulations, 1) << "the controller itself accumulates once";
    // The spin has to take the same route as typing: 12 + 1 = 13 in the library's parameter.
    page->Stepper(CppExpSetMain::IDC_ACCUMS_SPIN)->Step(1);
    EXPECT_EQ(Stub(c)->params[CppExpSetMain::kZenluxAccumCount], 13);
    page->ClickControl(CppExpSetMain::IDC_HARDWARE);
    EXPECT_EQ(Stub(c)->params[CppExpSetMain::kZenluxAccumKind], 1);
    EXPECT_EQ(Stub(c)->hwAccumulation, 0) << "not the first line's switch";
    Press(sheet, fw::IDOK);
    // The stubs die with the adapter at the end of this test, so the controller table is reset
    // while they still exist.
    hw::ResetControllerTableForTests();
}

// --- preview ---

QByteArray SetupRecord(int16_t version, int16_t roiCount, int32_t dataType)
{
    QByteArray bytes(int(setupfile::kRecordSize), '\0');
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    StoreLE<int32_t>(p + 0, 2);
    StoreLE<double>(p + 8, 12.5);
    StoreLE<int32_t>(p + 16, 3);
    StoreLE<int32_t>(p + 1464, dataType);
    StoreLE<int32_t>(p + 1480, 2);
    StoreLE<int16_t>(p + setupfile::kRoiCountOffset, roiCount);
    StoreLE<int16_t>(p + setupfile::kVersionOffset, version);
    return bytes;
}

// Six 32-bit numbers per region, varied by n so that regions can be told apart. The third has 100
// * 3 = 300 as its second value, which the preview test expects to see.
QByteArray RoiRecords(int count)
{
    QByteArray bytes;
    for (int n = 1; n <= count; ++n) {
        QByteArray r(24, '\0');
        const int32_t v[6] = {n, 100 * n, 1, n + 1, 50 * n, 2};
        for (int k = 0; k < 6; ++k)
            StoreLE<int32_t>(reinterpret_cast<uint8_t*>(r.data()) + 4 * k, v[k]);
        bytes += r;
    }
    return bytes;
}

TEST_F(ExpSetupSheetTest, PreviewShowsFilesThroughTheOneReaderAndRefusesDamagedOnes)
{
    ASSERT_NE(MakeController(), nullptr);
    // "beyond" claims five regions but carries two, "negative" claims -1, and "short" is cut to
    // 1000 bytes: those three must be refused. An unknown data type is no damage, so "type4" opens
    // and shows "Unknown".
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool opens;
        int rois;
        const char* dataType;
    } cases[] = {
        {"version1", SetupRecord(1, 0, 1), true, 0, "INT16"},
        {"noroi", SetupRecord(2, 0, 6), true, 0, "UINT16"},
        {"threerois", SetupRecord(2, 3, 3) + RoiRecords(3), true, 3, "FLOAT"},
        {"beyond", SetupRecord(2, 5, 1) + RoiRecords(2), false, 0, ""},
        {"negative", SetupRecord(2, -1, 1), false, 0, ""},
        {"short", SetupRecord(2, 0, 1).left(1000), false, 0, ""},
        {"type4", SetupRecord(2, 0, 4), true, 0, "Unknown"},
    };
    for (const Case& k : cases) {
        const QString path = dir.filePath(QString::fromLatin1(k.name) + QStringLiteral(".EXS"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(k.bytes);
        file.close();
        fw::MessageBoxService::ClearLog();

        CExpSetupPreviewDlg dlg(nullptr);
        dlg.SetPath(dir.filePath(QString::fromLatin1(k.name))); // without extension: ".EXS" is added
        QString type, exposure, images, roiField;
        // DoModal blocks, so the checks are queued beforehand and run inside its event loop.
        // Without a window the lambda leaves at once and type stays empty, which the check for
        // refused files relies on.
        QTimer::singleShot(0, [&] {
            if (!dlg.IsWindow()) return;
            type = dlg.GetDlgItemText(1242);
            exposure = dlg.GetDlgItemText(445);
            images = dlg.GetDlgItemText(1175);
            // Asks for region 3. Only the record with three regions can fill the field; in the
            // others it stays empty.
            dlg.SetDlgItemText(CExpSetupPreviewDlg::IDC_ROI_NUMBER, QStringLiteral("3"));
            roiField = dlg.GetDlgItemText(823);
            dlg.SetDlgItemText(CExpSetupPreviewDlg::IDC_ROI_NUMBER, QStringLiteral("9"));
            EXPECT_EQ(dlg.GetDlgItemText(823), roiField) << "a number beyond the ROIs changes nothing";
            dlg.EndDialog(fw::IDCANCEL);
        });
        // Both outcomes give IDCANCEL, so the return code can't tell a refused file from a closed
        // preview. The log and the texts do that.
        EXPECT_EQ(dlg.DoModal(), fw::IDCANCEL);
        EXPECT_EQ(dlg.Path(), path);
        if (!k.opens) {
            EXPECT_FALSE(Errors().empty()) << k.name << ": the standard message";
            EXPECT_TRUE(type.isEmpty()) << k.name;
            // The checks after this need texts that a refused file never showed.
            continue;
        }
        EXPECT_TRUE(Errors().empty()) << k.name;
        EXPECT_EQ(type, QString::fromLatin1(k.dataType)) << k.name;
        EXPECT_EQ(exposure, QStringLiteral("12.50")) << k.name;
        EXPECT_EQ(images, QStringLiteral("3"));
        EXPECT_EQ(dlg.RoiCount(), k.rois);
        EXPECT_EQ(roiField, k.rois == 3 ? QStringLiteral("300") : QString()) << k.name;
    }
}

// Every value the preview shows of a record whose camera fields all hold 2 (1.5 the delay).
TEST_F(ExpSetupSheetTest, PreviewTextsOfEveryLine)
{
    ASSERT_NE(MakeController(), nullptr);
    QByteArray bytes = SetupRecord(2, 0, 3);
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    // Full 32-bit fields. The 16-bit ones follow separately, since some lie two bytes apart and a
    // wider write would spill into the next.
    for (std::size_t at : {856, 860, 864, 868, 872,  876,  880,  884,  888,  892,  896,  900, 908, 912, 32,
                           36,  304, 572, 840, 1180, 1184, 1188, 1456, 1460, 1472, 1484, 20,  24,  28})
        StoreLE<int32_t>(p + at, 2);
    for (std::size_t at : {1488, 1490, 1494, 1496, 1498, 1512, 1514})
        StoreLE<int16_t>(p + at, 2);
    // A single byte: the next field written starts at 1494, and the byte between is left at zero.
    p[1492] = 2;
    StoreLE<double>(p + 1504, 1.5);
    StoreLE<double>(p + 848, 0.25);
    const QString path = dir.filePath(QStringLiteral("every.EXS"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    // The order here is the order of the expected string below. A new control has to be added at
    // the same place in both.
    const fw::UINT values[] = {445,  1168, 1175, 1184, 1190, 1194, 5610, 5637, 5613, 5618, 1254, 1253, 1244,
                               1247, 1248, 1252, 1251, 1250, 1249, 1255, 1256, 1236, 5629, 1240, 5639, 1241,
                               1243, 1242, 5632, 5635, 1224, 1222, 1226, 1230, 1228, 1227, 1229, 649,  1208,
                               1212, 1216, 1220, 1234, 651,  652,  1199, 5621, 5625, 5626};
    CExpSetupPreviewDlg dlg(nullptr);
    dlg.SetPath(path);
    QStringList shown;
    QTimer::singleShot(0, [&] {
        for (fw::UINT id : values)
            shown << QStringLiteral("%1=%2").arg(id).arg(dlg.GetDlgItemText(id));
        dlg.EndDialog(fw::IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), fw::IDCANCEL);
    // Compared as one string so that a failure prints the complete set. An entry with nothing
    // after "=", such as 1248, means that control must be empty for this record.
    EXPECT_EQ(
        shown.join(QLatin1Char('|')),
        QStringLiteral("445=12.50|1168=msec|1175=3|1184=Use ROI|1190=2|1194=Hardware|5610=High Capacity|"
                       "5637=Shutter Mode|5613=2|5618=YES|1254=Imaging|1253=0|1244=YES|1247=YES|1248=|"
                       "1252=YES|1251=|1250=YES|1249=|1255=Spatial|1256=0.25|1236=|5629=YES|1240=2|"
                       "5639=Append to|1241=YES|1243=YES|1242=FLOAT|"
                       "5632=Automatically save file after each run|5635=YES|1224=Fast ADC|1222=1 MHz|"
                       "1226=Medium|1230=Shift 2 Bits|1228=14 Bit|1227=N/A|1229=Medium|649=N/A|1208=YES|"
                       "1212=YES|1216=YES|1220=YES|1234=YES|651=Disabled Open|652=Fast Mode (Synchronous)|"
                       "1199=Negative Edge|5621=1.50|5625=YES|5626=2"))
        << shown.join(QLatin1Char('|')).toStdString();
}

TEST_F(ExpSetupSheetTest, SetupFileDialogHasAPreviewButtonOnItsPanel)
{
    ASSERT_NE(MakeController(), nullptr);
    const QString path = dir.filePath(QStringLiteral("panel.EXS"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SetupRecord(2, 0, 5));
    file.close();
    CExpSetFileDialog dlg(true, QStringLiteral("EXS"), QString(), fw::OFN_FILEMUSTEXIST);
    // The name typed below has no folder, so the dialog has to start in the directory that holds
    // the file.
    dlg.m_ofn.lpstrInitialDir = dir.path();
    QString shown;
    QTimer::singleShot(0, [&] {
        dlg.SetFileNameText(QStringLiteral("panel.EXS"));
        // Queued before the Preview click because the preview can hold that call until it closes.
        // The inner step then runs in the preview's own loop, notes its title and closes it, after
        // which the outer step goes on to reject the file dialog.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->isVisible() &&
                    w->windowTitle().startsWith(QStringLiteral("Experiment Setup File Preview: "))) {
                    shown = w->windowTitle();
                    w->close();
                }
            }
        });
        dlg.ClickControl(CExpSetFileDialog::IDC_PREVIEW);
        dlg.GetFileDialog()->reject();
    });
    dlg.DoModal();
    // The title carries the full path, which shows that the typed name was joined to the dialog's
    // folder before the preview opened.
    EXPECT_EQ(shown, QStringLiteral("Experiment Setup File Preview: ") + path);
}

} // namespace
