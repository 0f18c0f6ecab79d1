// The generator set-up sheets in the program on a gated camera: reached as a user
// reaches them (Setup > Pulsers..., the toolbar's "Setup Pulser", a script on
// "Pellam32.VantorSetupUI"), their sequences downloaded to the simulated generators
// and acquired, the run's header and its pulse delay/width values agreeing.
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "acquisition/dialogs/CameraStateDlg.h"
#include "app/application/AppServices.h"
#include "app/application/PellamDocMgr.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/MainFrame.h"
#include "app/mainframe/SplashWindow.h"
#include "automation/macros/MacroDoc.h"
#include "automation/server/PellamServerModule.h"
#include "automation/server/PellamTypeLib.h"
#include "display/DispInfo.h"
#include "documents/CalibRecord.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "fileinfo/FileInfo.h"
#include "fileinfo/FInfoPages.h"
#include "experiment/ExpSettings.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/setup/PsHwSetup.h"
#include "libs/ostrel/OstrelApi.h"
#include "libs/qvtg/TgParams.h"
#include "libs/qvtg/TimeUnits.h"
#include "platform/com/DBusBridge.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/docview/RecentFileList.h"
#include "platform/win32/Module.h"
#include "platform/win32/Paths.h"
#include "processing/ProcessDefaults.h"
#include "processing/ZView.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/automation/PrivateBus.h"
#include "tests/automation/RunScript.h"
#include "timing/Dg535Sheet.h"
#include "timing/ContPulseSetup.h"
#include "timing/GenPulsing.h"
#include "timing/KestraSheet.h"
#include "timing/PreferencesStrobix.h"
#include "timing/PulseSeqSetup.h"
#include "timing/PulserRegistry.h"
#include "timing/PulserSettings.h"
#include "timing/PulsersDlg.h"
#include "timing/SheetPageHelpers.h"
#include "timing/StrobixSheet.h"
#include "timing/TimingGenerator.h"
#include "timing/VantorSheet.h"
#include "ui/MacroRecorder.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using program_test::Pump;
using program_test::PumpUntil;

// Acts on the next modal window of type T from inside its modal loop: a timer looks for
// it, so whatever opens it (a key, a click) runs first.
template <class T>
void WhenModal(std::function<void(T*)> act)
{
    // The timer and the tick counter live on the heap because this function returns before the
    // first tick, so nothing on its stack may be used later. Callers arm it first and then make
    // the call that opens the window. That call stays inside the window's modal loop, and the loop
    // is what delivers the ticks. Locals that act captures by reference therefore have to outlive
    // that opening call.
    auto* timer = new QTimer;
    auto* waited = new int(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, act] {
        // Only the topmost modal window is looked at. While an inner window is awaited, the outer
        // dialog is still the active one; the cast turns it into null and the timer keeps waiting.
        // This is what lets these calls be nested for a sheet opened from a dialog.
        QWidget* w = QApplication::activeModalWidget();
        T* window = w ? dynamic_cast<T*>(fw::CWnd::FromHandlePermanent(w)) : nullptr;
        // Gives up on the 500th tick without a match, about 5 seconds at 10 ms each. It then falls
        // through with a null window, so the expectation below fails with the type's name instead
        // of the test waiting for ever.
        if (!window && ++*waited < 500) return;
        // Stopped before act runs: act may enter another modal loop, and a running timer would
        // then fire again inside it, with the counter already deleted.
        timer->stop();
        timer->deleteLater();
        delete waited;
        EXPECT_NE(window, nullptr) << "no " << typeid(T).name() << " came up";
        if (window) act(window);
    });
    timer->start();
}

// Fixture that runs the whole program on a simulated gated camera for each test, inside a
// temporary working folder. The helpers open the real dialogs by keyboard or command and change
// them through their controls. The checks then read the chosen generator, the run's document and
// the files on disk. Most flows arm WhenModal first and only then send the keys or command that
// open the window.
class TimingPrograms : public ::testing::Test
{
protected:
    // The order matters: the defaults file and the working folder have to be in place before the
    // program starts. The splash window must be gone before a test sends keys, because Keys needs
    // the main window to be the active one.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ini.setFileName(program_test::WriteGatedCameraDefaults());
        ASSERT_FALSE(ini.fileName().isEmpty());
        // The run's values file goes beside the run, in the test's own folder.
        previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
        program_test::StartGatedProgram(app);
        ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
        // Without the generator library no pulser could be chosen, so the fixture stops here with
        // a clear reason instead of letting each dialog fail later.
        ASSERT_TRUE(IsTimingGeneratorBound()) << "the program found no timing-generator library";
        CExpSettings* settings = appsvc::ExperimentSettings();
        // A short exposure keeps the many acquisitions quick. The setting call returns 0 when it
        // has taken the value.
        ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.01), 0);
    }
    // googletest runs this also after a fatal failure in SetUp, so the program may not have been
    // started. The program goes first while its folder still exists. The working directory then
    // moves back before the temporary folder is removed with the fixture, or the process would be
    // left standing in a directory that is gone.
    void TearDown() override
    {
        program_test::ExitProgram(app);
        QDir::setCurrent(previous);
        ini.remove();
    }
    // Setup > Pulsers..., Strobix, OK: the Strobix is the pulser in use.
    void UseStrobix()
    {
        // Armed before the keys are sent: the key that opens the dialog does not return until the
        // dialog has closed, so an action set up after it would come too late.
        WhenModal<timing::CPulsersDlg>([](timing::CPulsersDlg* pulsers) {
            pulsers->ClickControl(timing::IDC_RADIO_STROBIX);
            pulsers->ClickControl(fw::IDOK);
        });
        Keys(Qt::Key_S, Qt::Key_P);
        Pump(20);
        // An assertion in a helper leaves only the helper. Tests that call it therefore check
        // HasFatalFailure() right after it, or they would go on with the wrong generator in use.
        ASSERT_EQ(TG().QVTG_GetType(uint32_t(MainFrame->m_activePulser.generator)), QV_STROBIX);
    }
    // Setup > Pulsers..., Vantor, OK: the Vantor is the pulser in use, not yet downloaded.
    void UseVantor()
    {
        // Choosing the Vantor here sets the active pulser and nothing more. A run would still be
        // refused until its settings are downloaded, by the sheet's "Apply All Settings" or by a
        // script's DownloadAllSettings.
        WhenModal<timing::CPulsersDlg>([](timing::CPulsersDlg* pulsers) {
            pulsers->ClickControl(timing::IDC_RADIO_VANTOR);
            pulsers->ClickControl(fw::IDOK);
        });
        Keys(Qt::Key_S, Qt::Key_P);
        Pump(20);
        ASSERT_EQ(TG().QVTG_GetType(uint32_t(MainFrame->m_activePulser.generator)), QV_VANTOR);
    }
    // Setup > Pulsers..., Kestra, OK: the Kestra is the pulser in use.
    void UseKestra()
    {
        // The generator is put in use by the dialog's OK and not by its own sheet, so tests can
        // open that sheet afterwards from the toolbar command.
        WhenModal<timing::CPulsersDlg>([](timing::CPulsersDlg* pulsers) {
            pulsers->ClickControl(timing::IDC_RADIO_KESTRA);
            pulsers->ClickControl(fw::IDOK);
        });
        Keys(Qt::Key_S, Qt::Key_P);
        Pump(20);
        ASSERT_EQ(TG().QVTG_GetType(uint32_t(MainFrame->m_activePulser.generator)), QV_KESTRA);
    }
    // Setup > Pulsers..., DG535, OK: the DG535 is the pulser in use.
    void UseDg535()
    {
        // Same road as the other three helpers; the type read back from the library, not the radio
        // button, decides whether the choice took effect.
        WhenModal<timing::CPulsersDlg>([](timing::CPulsersDlg* pulsers) {
            pulsers->ClickControl(timing::IDC_RADIO_DG535);
            pulsers->ClickControl(fw::IDOK);
        });
        Keys(Qt::Key_S, Qt::Key_P);
        Pump(20);
        ASSERT_EQ(TG().QVTG_GetType(uint32_t(MainFrame->m_activePulser.generator)), SRS_DG535);
    }
    // The macro text saved and run through Macro > Execute Macro; the texts of its boxes.
    QStringList RunMacroText(const QString& text)
    {
        // The type library is registered once for the whole process, not once per test, so the
        // flag is static and outlives the fixture. The macros need it for names such as
        // SEQUENTIAL_PULSE and EXP_SEQUENTS.
        static bool registered = false;
        if (!registered) {
            com::TypeLib::Register(&automation::PellamTypeLib());
            registered = true;
        }
        // The counter gives each macro of one test its own file, macro1.vbs, macro2.vbs and so on,
        // so a later macro never opens under the path of an earlier one.
        const QString path = folder.filePath(QStringLiteral("macro%1.vbs").arg(++macroRuns));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        // The log keeps growing through the test. Its size before the macro marks where this
        // macro's boxes begin, so boxes from earlier steps are not returned. Clearing the log in
        // between would make the mark point past the end, and nothing would be returned.
        const std::size_t before = boxes.Log().size();
        EXPECT_TRUE(program_test::ExecuteMacro(path));
        Pump(5);
        QStringList shown;
        const auto log = boxes.Log();
        for (std::size_t i = before; i < log.size(); ++i)
            shown << log[i].text;
        // Removed at once, so the working folder that other checks list holds no leftover script.
        QFile::remove(path);
        return shown;
    }
    // Alt+<menu>, <item> from the keyboard.
    void Keys(Qt::Key menuKey, Qt::Key itemKey)
    {
        // The window must be active or the Alt shortcut does not reach its menu bar. The test
        // waits for the activation because the window system grants it asynchronously.
        QWidget* main = MainFrame->widget();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        QTest::keyClick(main, menuKey, Qt::AltModifier);
        Pump(20);
        // Alt and the letter open a popup that takes the keyboard. The item's letter is therefore
        // sent to that popup and not to the main window; if no popup came up, the letter would
        // have nowhere to go.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // When the item opens a modal dialog, this click returns only after that dialog has
        // closed, which is why the action on the dialog has to be armed before Keys is called.
        QTest::keyClick(menu, itemKey);
    }
    // A ten-shot sequence: 10 shots, widths 100-190 ns, delays 500-950 ns, checked
    // in the list in microseconds, then OK.
    static void SetUpSequence(timing::CTGGenPulseSeqSetup* s)
    {
        using S = timing::CTGGenPulseSeqSetup;
        // The sweep is linear, so ten shots make nine steps: widths rise by (190 - 100) / 9 = 10
        // ns and delays by (950 - 500) / 9 = 50 ns. CheckSweep relies on exactly these numbers;
        // change them in both places together.
        s->SetDlgItemText(S::IDC_SHOTS, QStringLiteral("10"));
        // Item data 7 is the unit code for nanoseconds. All four combos are set before any number
        // is entered, so the numbers below stand for nanoseconds and are not converted by a later
        // change of unit.
        for (fw::UINT units : {S::IDC_WSTART_UNITS, S::IDC_WEND_UNITS, S::IDC_DSTART_UNITS, S::IDC_DEND_UNITS})
            ASSERT_TRUE(s->ComboBox(units).SelectItemData(7)) << units;
        for (auto [id, value] : {std::pair{S::IDC_WSTART, "100"}, std::pair{S::IDC_WEND, "190"},
                                 std::pair{S::IDC_DSTART, "500"}, std::pair{S::IDC_DEND, "950"}})
            s->SetDlgItemText(id, QString::fromLatin1(value));
        WhenModal<timing::CTwoColumnListDlg>([](timing::CTwoColumnListDlg* list) {
            // The list shows microseconds to twelve decimals, widths in column 0 and delays in
            // column 1. 100 ns reads 0.100000000000 and 950 ns reads 0.950000000000. Row 9 is the
            // tenth shot, so checking the first and last rows covers both ends of the sweep.
            fw::CListCtrl rows = list->ListCtrl(timing::CTwoColumnListDlg::IDC_LIST);
            EXPECT_EQ(rows.GetItemCount(), 10);
            EXPECT_EQ(rows.GetItemText(0, 0).trimmed(), QStringLiteral("0.100000000000"));
            EXPECT_EQ(rows.GetItemText(9, 0).trimmed(), QStringLiteral("0.190000000000"));
            EXPECT_EQ(rows.GetItemText(0, 1).trimmed(), QStringLiteral("0.500000000000"));
            EXPECT_EQ(rows.GetItemText(9, 1).trimmed(), QStringLiteral("0.950000000000"));
            list->ClickControl(fw::IDOK);
        });
        // Opens the list and stays in its modal loop until the action above has pressed its OK.
        // Only then is the set-up dialog itself closed with OK, which hands the sequence back to
        // the sheet.
        s->ClickControl(S::IDC_VIEW);
        s->ClickControl(fw::IDOK);
    }
    // The gating page of a sheet: Sequential, then "Setup...".
    static void SequentialFromGatingPage(timing::CTGGenSheet* sheet)
    {
        // Page 1 is the gating page in the sheets this helper is used with, the Strobix's and the
        // DG535's. The cast checks that, and it also needs the page to be the active one, since
        // the page is fetched through GetActivePage.
        sheet->SetActivePage(1);
        auto* gating = dynamic_cast<timing::CTGGenPulsing*>(sheet->GetActivePage());
        ASSERT_NE(gating, nullptr);
        gating->ClickControl(timing::CTGGenPulsing::IDC_SEQUENTIAL);
        // Must be armed before the "Setup..." click, and after Sequential has been chosen, because
        // the button opens the dialog of the mode that is selected.
        WhenModal<timing::CTGGenPulseSeqSetup>([](timing::CTGGenPulseSeqSetup* s) { SetUpSequence(s); });
        gating->ClickControl(timing::CTGGenPulsing::IDC_SETUP);
    }
    // Alt+A, A; the run's document once it has ended.
    CPellamDoc* Acquire()
    {
        // Returns a document, so only non-fatal expectations can be used here; googletest's ASSERT
        // macros need a void function. Callers check the pointer for null themselves.
        Keys(Qt::Key_A, Qt::Key_A);
        // Waits for the run to start before anything waits for its end. Otherwise the second wait
        // could succeed at once, before the run had begun. If no run starts, the last message box
        // is shown as the likely reason.
        EXPECT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000))
            << "no run started: "
            << (boxes.Log().empty() ? std::string() : boxes.Log().back().text.toStdString());
        // Taken from the run state while the run is on. Reading it before the start could return
        // the document of an earlier run.
        CPellamDoc* doc = GetRunState().document;
        // Both conditions are needed: the controller can stop while the run's thread is still
        // finishing the document. Only when the thread is gone as well is the header complete and
        // the document free for the test to use.
        EXPECT_TRUE(PumpUntil([] { return !IsAnyControllerRunning() && GetRunState().thread == 0; }, 30000));
        return doc;
    }
    // File > Save As of the run's window (the active one) into the folder "saved"; the path.
    QString SaveRunAs(CPellamDoc* doc, const QString& stem)
    {
        // A folder apart from the working folder, so the tests can tell a values file written
        // beside the run from one written to the current directory.
        const QString data = folder.filePath(QStringLiteral("saved"));
        EXPECT_TRUE(QDir().mkpath(data));
        const QString path = data + QLatin1Char('/') + stem + QStringLiteral(".kxd");
        // Save As works on the active data window and takes no document as argument. If another
        // window were in front, the wrong document would be saved under the run's name.
        auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
        EXPECT_TRUE(window && window->GetDataDocument() == doc) << "the run's window is not the active one";
        int prompts = 0;
        // Takes the place of the file dialog: it fills in the one path and returns 1, as a user's
        // OK would. The counter shows whether the program asked at all.
        CPellamDocMgr::SetFilePrompt([&](QStringList& names, fw::BOOL, const QStringList&, int, const QString&) {
            ++prompts;
            names = QStringList{path};
            return 1;
        });
        QAction* item = program_test::MenuItem(fw::ID_FILE_SAVE_AS);
        EXPECT_TRUE(item && item->isEnabled());
        if (item) item->trigger();
        Pump(20);
        // The prompt holds references to locals of this function, so it has to be removed before
        // the function returns; a later Save As would otherwise call into dead variables.
        CPellamDocMgr::SetFilePrompt({});
        // Exactly one prompt: none would mean the path was taken from somewhere else, two that the
        // values file asked for a name of its own.
        EXPECT_EQ(prompts, 1);
        EXPECT_EQ(doc->GetPathName(), path);
        return path;
    }
    // The run's header holds the sequence in µs. The run has no file of its own: its values
    // wait for one (nothing in the working folder), and File > Save As writes the 10 points
    // beside the file it names, the header naming them.
    void CheckSweep(CPellamDoc* doc, int32_t pulserType)
    {
        // Expects the sweep made by SetUpSequence or the same numbers set by a script. It also
        // saves the run as "sweep", so it changes the document's path and leaves two files in the
        // "saved" folder. The run must not have been saved before, or the check for an empty
        // working folder loses its meaning.
        ASSERT_NE(doc, nullptr);
        // The starting values are ones the checks below do not accept, so a parameter that is not
        // found in the header cannot pass as a correct one.
        int32_t type = 0, mode = -1, frames = 0;
        doc->GetParam(DM_PULSERTYPE, type);
        doc->GetParam(DM_PULSERMODE, mode);
        doc->GetParam(DM_NUMFRAMES, frames);
        EXPECT_EQ(type, pulserType);
        EXPECT_EQ(mode, 1);
        EXPECT_EQ(frames, 10);
        // The sequence in microseconds: 500 ns is 0.5, 950 ns is 0.95, 100 ns is 0.1 and 190 ns is
        // 0.19.
        const std::pair<int32_t, double> fields[] = {{DM_PULSESEQSTARTDELAY, 0.5},
                                                     {DM_PULSESEQENDDELAY, 0.95},
                                                     {DM_PULSESEQSTARTWIDTH, 0.1},
                                                     {DM_PULSESEQENDWIDTH, 0.19}};
        for (const auto& [dm, us] : fields) {
            double value = -1;
            doc->GetParamDouble(dm, value);
            EXPECT_FLOAT_EQ(float(value), float(us)) << dm; // the header keeps floats
        }
        EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("*_PDW*")}, QDir::Files).isEmpty())
            << "a values file in the working folder before the run has a file";
        const QFileInfo saved(SaveRunAs(doc, QStringLiteral("sweep")));
        // Listed by pattern and not by full name, so a second values file, or one with a counter
        // added to its name, is noticed by the size check.
        const QStringList values = saved.dir().entryList({QStringLiteral("*_PDW*")}, QDir::Files);
        ASSERT_EQ(values.size(), 1) << "one values file beside the run";
        EXPECT_EQ(QFileInfo(values[0]).completeBaseName(), QStringLiteral("sweep_PDW"));
        // The header is read from the file on disk and not from the open document, so the check
        // covers what was written: the values file's name must be in the header before the run is
        // saved.
        const QByteArray written = program_test::ReadFile(saved.filePath());
        ASSERT_GE(written.size(), qsizetype(FileHeader::kSize));
        const auto header = FileHeader::FromBytes(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(written.constData()), FileHeader::kSize));
        ASSERT_TRUE(header.has_value());
        // One byte more than the length passed on, and zeroed, so the text is terminated even when
        // it fills all 120 characters.
        char field[121] = {};
        HeaderParams::GetParamString(*header, DM_PULSEFILENAME, field, 120);
        EXPECT_STREQ(field, "sweep") << "the saved header does not name its values file";
        const QByteArray bytes = program_test::ReadFile(saved.dir().filePath(values[0]));
        // After the header come 20 floats, 10 delays and 10 widths, 80 bytes in all. The size is
        // checked first because the indices below read straight from the buffer.
        ASSERT_GE(bytes.size(), qsizetype(FileHeader::kSize + 20 * sizeof(float)));
        const auto* data = reinterpret_cast<const float*>(bytes.constData() + FileHeader::kSize);
        // Delays then widths, in the sequence array units (ms), one per shot.
        EXPECT_NEAR(data[0], 0.0005f, 1e-9);
        // The last delay, 950 ns, is 0.00095 ms. The tolerance of 1e-9 ms is wider than a float's
        // rounding at this size and far below the step of 0.00005 ms between two shots, so a
        // neighbouring shot's value cannot pass.
        EXPECT_NEAR(data[9], 0.00095f, 1e-9);
        // Index 10 is the first width, since ten delays come before it: 100 ns is 0.0001 ms. Index
        // 19 is the last, 190 ns.
        EXPECT_NEAR(data[10], 0.0001f, 1e-9);
        EXPECT_NEAR(data[19], 0.00019f, 1e-9);
    }

    // File Information from its menu item, on the active data window: the Pulser page's
    // type, mode, width and its unit, delay and its unit.
    std::string FileInformationPulser()
    {
        QAction* item = program_test::MenuItem(app::CFileInfo::kCommand);
        EXPECT_TRUE(item && item->isEnabled());
        // Without the menu item there is nothing to trigger. The empty string then fails the
        // caller's comparison, so no fatal assertion is needed in this function that returns a
        // value.
        if (!item) return {};
        item->trigger();
        Pump(30);
        // The sheet is modeless: trigger() returns with it still open, and it is reached through
        // the main frame's pointer and not through WhenModal.
        auto* info = dynamic_cast<app::CFileInfo*>(MainFrame->m_fileInfoSheet);
        EXPECT_NE(info, nullptr);
        // The page is in the sheet only in some cases, so its absence is returned as a text that
        // the caller's comparison then shows.
        if (!info || !info->IsInSheet(app::CFileInfo::Pulser)) return "no Pulser page";
        app::CFInfoPage* pulser = info->Page(app::CFileInfo::Pulser);
        info->SetActivePage(pulser);
        Pump(10);
        // The six texts are joined into one string, so a single comparison covers them all and a
        // failure shows the whole row. A gate 300 ns wide and 20 ns late on a Kestra gives
        // "Kestra|Repetitive|0.3|usec|0.02|usec".
        QStringList shown;
        for (fw::UINT id : {5773u, 5637u, 5775u, 5778u, 5781u, 5782u})
            shown << pulser->GetDlgItemText(id).trimmed();
        // Closed again so that the sheet does not stay in front of the run's window for the steps
        // that follow.
        info->PressButton(fw::IDCANCEL);
        Pump(10);
        return shown.join(QLatin1Char('|')).toStdString();
    }
    // Types text into the edit as a user does: select all, then the keys.
    static void Type(fw::CDialog* dialog, fw::UINT id, const char* text)
    {
        // The edit must exist and be enabled: key events sent to a disabled edit would be dropped
        // and the old value would stay, which looks like a conversion error later on.
        QWidget* edit = dialog->GetControl(id);
        ASSERT_TRUE(edit && edit->isEnabled()) << id;
        edit->setFocus();
        // Ctrl+A selects the old text, so the first key typed replaces it. Without it, "300" would
        // be added to whatever the edit already held.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }

    // Catches the program's message boxes and keeps their texts in a log, so a box does not stop a
    // test that has nobody to close it. It is declared first and so destroyed last, after the
    // program, and still covers boxes raised while the program object goes away.
    fw::ScopedMessageBoxPolicy boxes;
    QTemporaryDir folder;
    QFile ini;
    QString previous;
    // Declared after the folder and the message box policy. Members are destroyed in reverse
    // order, so a program object still held at that point goes before the folder its files are in.
    std::unique_ptr<CPellamApp> app;
    int macroRuns = 0;
};

// Walks four windows deep: Pulsers dialog, Strobix sheet, sequence set-up and its list. Each one
// is armed from inside the window before it, just ahead of the click that opens it, and they close
// from the inside out.
TEST_F(TimingPrograms, StrobixSequenceFromSetupPulsersReachesTheRunAndItsValuesFile)
{
    // Setup > Pulsers..., Strobix, "Setup Strobix...", Gating, Sequential, "Setup...".
    WhenModal<timing::CPulsersDlg>([this](timing::CPulsersDlg* pulsers) {
        pulsers->ClickControl(timing::IDC_RADIO_STROBIX);
        EXPECT_EQ(pulsers->GetDlgItemText(timing::IDC_SETUP_PULSER), QStringLiteral("Setup Strobix..."));
        // Armed while the Pulsers dialog is still the active modal window; the timer passes over
        // it until the sheet is on top.
        WhenModal<timing::CStrobixSheet>([](timing::CStrobixSheet* sheet) {
            EXPECT_EQ(sheet->GetPageCount(), 3);
            SequentialFromGatingPage(sheet);
            // Looked at before the sheet's OK, which shows that the set-up dialog's OK alone
            // brings the shots into the sheet's record.
            EXPECT_EQ(sheet->Record().numberOfShots, 10u);
            sheet->PressButton(fw::IDOK);
        });
        pulsers->ClickControl(timing::IDC_SETUP_PULSER);
        // Reached once the sheet has closed, because the click above stays in the sheet's modal
        // loop. This OK puts the Strobix in use.
        pulsers->ClickControl(fw::IDOK);
    });
    Keys(Qt::Key_S, Qt::Key_P);
    Pump(20);
    ASSERT_EQ(TG().QVTG_GetType(uint32_t(MainFrame->m_activePulser.generator)), QV_STROBIX);
    int32_t frames = 0;
    (GetCurrentController()->*ostrel::alias::GetSequentialFrames)(GetCurrentController());
    frames = (GetCurrentController()->*ostrel::alias::GetSequentialFrames)(GetCurrentController());
    EXPECT_EQ(frames, 10) << "OK handed the shots to the camera";
    // From here on the test leaves the dialogs: the header and the values file have to repeat the
    // numbers typed above.
    CheckSweep(Acquire(), QV_STROBIX);
}

// The run's data file in a folder other than the program's working folder: the sweep
// values file goes beside it, the box names it there and the recent-file list names it by
// its full path.
TEST_F(TimingPrograms, TheSweepValuesFileGoesBesideTheRunsDataFile)
{
    // A subfolder of the temporary folder, so that the working folder and the data folder are
    // different and a values file in the wrong one can be told apart.
    const QString data = folder.filePath(QStringLiteral("x"));
    ASSERT_TRUE(QDir().mkpath(data));
    CExpSettings* settings = appsvc::ExperimentSettings();
    // The settings must be made before the run, so that it stores itself under the given name
    // without asking; each call returns 0 when it is taken. The file name has no extension, and
    // the run's own file is therefore looked for below as "run1.*".
    ASSERT_EQ(settings->SetParam(EXP_AUTOSTORE, 1), 0);
    ASSERT_EQ(settings->SetParam(EXP_AUTOSAVE, 2), 0);
    ASSERT_EQ(settings->SetParam(EXP_OVERWRITECONFIRM, 0), 0);
    ASSERT_EQ(settings->SetStringParam(EXP_DATFILENAME, data + QStringLiteral("/run1")), 0);
    WhenModal<timing::CPulsersDlg>([](timing::CPulsersDlg* pulsers) {
        pulsers->ClickControl(timing::IDC_RADIO_STROBIX);
        WhenModal<timing::CStrobixSheet>([](timing::CStrobixSheet* sheet) {
            SequentialFromGatingPage(sheet);
            sheet->PressButton(fw::IDOK);
        });
        pulsers->ClickControl(timing::IDC_SETUP_PULSER);
        pulsers->ClickControl(fw::IDOK);
    });
    Keys(Qt::Key_S, Qt::Key_P);
    Pump(20);
    // Taken after the set-up, so only boxes raised by the acquisition are searched for the message
    // about the values file.
    const std::size_t before = boxes.Log().size();
    CPellamDoc* doc = Acquire();
    ASSERT_NE(doc, nullptr);

    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("*_PDW*")}, QDir::Files).isEmpty())
        << "a values file in the working folder";
    const QStringList beside = QDir(data).entryList({QStringLiteral("run1_PDW*")}, QDir::Files);
    ASSERT_EQ(beside.size(), 1) << QDir(data).entryList().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QDir(data).entryList({QStringLiteral("run1.*")}, QDir::Files).isEmpty())
        << "the run's own file";
    const QString values = QDir(data).filePath(beside[0]);
    // The whole text is compared, full path included. A box that names the file without its
    // folder, or names another folder, does not count. Other boxes in between do no harm, since
    // one match is enough.
    bool named = false;
    for (std::size_t k = before; k < boxes.Log().size(); ++k)
        named = named || boxes.Log()[k].text == QStringLiteral("Pulse Delay/Width Data Saved In ") + values;
    EXPECT_TRUE(named) << (boxes.Log().size() > before ? boxes.Log().back().text.toStdString() : "no box");
    fw::CRecentFileList* recent = app->GetRecentFileList();
    ASSERT_NE(recent, nullptr);
    // Any position in the list will do, because the run's own file is also opened or saved during
    // the acquisition and may take the first place.
    bool listed = false;
    for (int k = 0; k < recent->GetSize(); ++k)
        listed = listed || (*recent)[k] == values;
    EXPECT_TRUE(listed) << "the recent-file list does not name " << values.toStdString();
}

// The Strobix sheet from the toolbar's "Setup Pulser": OK, Cancel and Help fill one row in
// three equal widths, one gap apart and one gap from the sheet's edges.
TEST_F(TimingPrograms, TheStrobixSheetsButtonsShareOneRowInEqualWidthsOneGapApart)
{
    UseStrobix();
    if (HasFatalFailure()) return;
    // Shows that the checks inside the action really ran. If no sheet came up, the send below
    // would simply return and the test would pass without having looked at a button.
    bool looked = false;
    WhenModal<timing::CStrobixSheet>([&looked](timing::CStrobixSheet* sheet) {
        looked = true;
        const QPushButton* ok = sheet->GetButton(fw::IDOK);
        const QPushButton* cancel = sheet->GetButton(fw::IDCANCEL);
        const QPushButton* help = sheet->GetButton(fw::ID_HELP);
        ASSERT_TRUE(ok && cancel && help);
        for (const QPushButton* b : {ok, cancel, help}) {
            EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
            EXPECT_EQ(b->y(), ok->y()) << b->text().toStdString();
            EXPECT_NEAR(b->width(), ok->width(), 1) << b->text().toStdString();
        }
        // The distance between OK and Cancel is the measure for the others. With gap g and width
        // w, OK starts at g, Cancel at 2g + w and Help at 3g + 2w, so the sheet is 4g + 3w wide.
        const int gap = cancel->x() - (ok->x() + ok->width());
        EXPECT_GT(gap, 0);
        EXPECT_EQ(help->x() - (cancel->x() + cancel->width()), gap);
        EXPECT_EQ(ok->x(), gap) << "OK is not one gap from the left edge";
        // Two pixels are allowed here, because a sheet's width need not divide evenly into three
        // buttons and four gaps and what is left over ends up at the right edge.
        EXPECT_NEAR(sheet->GetSafeHwnd()->width() - (help->x() + help->width()), gap, 2)
            << "Help is not one gap from the right edge";
        // Closes the sheet from inside the action; the send below does not return before that.
        sheet->PressButton(fw::IDCANCEL);
    });
    // The states of the commands are refreshed by hand, as the program's idle time would do it.
    // The generator has just changed and the test gives no idle time before it sends the command.
    MainFrame->UpdateCommandUI();
    MainFrame->SendMessage(fw::WM_COMMAND, cmd::SetupPulser, 0);
    Pump(20);
    EXPECT_TRUE(looked) << "no Strobix sheet came up";
}

// The Kestra sheet from the toolbar's "Setup Pulser": its OK leaves the camera one frame and
// one accumulation, its Cancel leaves them as they were.
TEST_F(TimingPrograms, TheKestraSheetsOkSetsTheCamerasFramesAndAccumulationsToOne)
{
    UseKestra();
    if (HasFatalFailure()) return;
    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    // Cancel comes first and OK second. Both rounds set 5 frames and 3 accumulations anew, so the
    // result of OK does not depend on what Cancel left behind, and the values differ from 1 so a
    // change can be seen.
    for (const fw::UINT button : {fw::UINT(fw::IDCANCEL), fw::UINT(fw::IDOK)}) {
        (c->*ostrel::alias::SetSequentialFrames)(c, 5);
        c->SetAccumulations(c, 3);
        bool looked = false;
        WhenModal<timing::CKestraSheet>([&looked, button](timing::CKestraSheet* sheet) {
            looked = true;
            sheet->PressButton(button);
        });
        MainFrame->UpdateCommandUI();
        MainFrame->SendMessage(fw::WM_COMMAND, cmd::SetupPulser, 0);
        Pump(20);
        ASSERT_TRUE(looked) << "no Kestra sheet came up";
        // Cancel has to leave 5 and 3; OK has to bring both down to 1.
        const bool ok = button == fw::IDOK;
        EXPECT_EQ((c->*ostrel::alias::GetSequentialFrames)(c), ok ? 1 : 5) << button;
        EXPECT_EQ(c->GetAccumulations(c), ok ? 1 : 3) << button;
    }
}

// Another generator chosen in Setup > Pulsers..., then the dialog closed by its close box:
// the generator in use, the stored choice and the pulser commands agree.
TEST_F(TimingPrograms, ThePulsersDialogClosedByItsCloseBoxStoresTheGeneratorItLeavesInUse)
{
    UseStrobix();
    if (HasFatalFailure()) return;
    WhenModal<timing::CPulsersDlg>([](timing::CPulsersDlg* pulsers) {
        // Another radio button is chosen without pressing OK, so the dialog is closed with a
        // choice pending. The Strobix was in use before, which makes a change to the DG535
        // visible.
        pulsers->ClickControl(timing::IDC_RADIO_DG535);
        // Closes the window itself, as its close box does, instead of clicking the dialog's OK or
        // Cancel button.
        pulsers->GetSafeHwnd()->close();
    });
    Keys(Qt::Key_S, Qt::Key_P);
    Pump(20);
    EXPECT_EQ(TG().QVTG_GetType(uint32_t(MainFrame->m_activePulser.generator)), SRS_DG535);
    // The stored choice is read separately from the main frame's active pulser. If the two
    // differed, the next start of the program would bring back another generator than the one the
    // user left in use.
    int32_t stored = 0;
    ASSERT_TRUE(timing::ReadPulserRegValue(timing::kActivePulserValue, &stored));
    EXPECT_EQ(stored, SRS_DG535);
    // The command belongs to the Strobix alone, so with a DG535 in use it has to be off. Nothing
    // refreshes the commands by hand here: the dialog's closing has to do it.
    EXPECT_FALSE(IsCommandEnabled(timing::CPreferencesStrobix::kCommand)) << "a Strobix command stayed on";
}

// With a Strobix pulser in use, a camera made anew in Setup > Hardware knows the pulser is
// there, without a restart.
TEST_F(TimingPrograms, AControllerMadeInHardwareSetupLearnsOfTheStrobixInUse)
{
    UseStrobix();
    if (HasFatalFailure()) return;

    // Starts at -1, which is neither of the answers "there" and "not there", so a parameter that
    // was never read does not pass.
    int32_t present = -1;
    bool made = false;
    WhenModal<CpsHwSetup>([&](CpsHwSetup* sheet) {
        // Two different types are chosen one after the other, so the last one is sure to make a
        // new controller even if it is the type the program started with. The parameter is asked
        // of the sheet's controller before OK, that is, of the one just made.
        made = sheet->SetControllerType(10) && sheet->SetControllerType(15);
        if (ControllerFunctionTable* c = sheet->Controller())
            c->GetParam(c, ostrel::EXP_STROBIX_PRESENT, &present);
        sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, 0), 0);
    });
    MainFrame->SendMessage(fw::WM_COMMAND, 32841, 0);
    Pump(20);
    ASSERT_TRUE(made);
    EXPECT_EQ(present, 1);
}

// Setup > Pulsers..., Kestra, "Setup Kestra...": channel 0 typed as delay 20 ns, width 300 ns.
// Leaving the Gating page finds every value valid; the run's header and File Information
// carry that gate in microseconds, as set (not the channel the generator was sent last,
// less its 10 ns).
TEST_F(TimingPrograms, AKestraRunsHeaderNamesTheGateAsSetInMicroseconds)
{
    // Counted over the whole visit to the sheet and compared only after the dialogs have closed.
    // It lives in the test's frame, which is still there while the nested actions run inside Keys.
    std::size_t invalid = 0;
    WhenModal<timing::CPulsersDlg>([&invalid, this](timing::CPulsersDlg* pulsers) {
        pulsers->ClickControl(timing::IDC_RADIO_KESTRA);
        EXPECT_EQ(pulsers->GetDlgItemText(timing::IDC_SETUP_PULSER), QStringLiteral("Setup Kestra..."));
        WhenModal<timing::CKestraSheet>([&invalid, this](timing::CKestraSheet* sheet) {
            sheet->SetActivePage(1);
            auto* gating = dynamic_cast<timing::CKestra_GATING*>(sheet->GetActivePage());
            ASSERT_NE(gating, nullptr);
            // The numbers typed below only mean 20 ns and 300 ns if the page starts in
            // nanoseconds. The unit is checked and not set, so the test also covers what a user
            // finds on the page at first.
            fw::CComboBox units = gating->ComboBox(timing::CKestra_GATING::IDC_UNITS);
            ASSERT_GE(units.GetCurSel(), 0);
            EXPECT_EQ(units.GetItemData(units.GetCurSel()), 7) << "nanoseconds";
            Type(gating, timing::CKestra_GATING::DelayId(0), "20");
            Type(gating, timing::CKestra_GATING::WidthId(0), "300");
            // Leaving the page is what validates its edits, so boxes are counted from here to just
            // after the change of page. Boxes from earlier steps are left out.
            const std::size_t before = boxes.Log().size();
            sheet->SetActivePage(0);
            for (std::size_t i = before; i < boxes.Log().size(); ++i)
                if (boxes.Log()[i].text.startsWith(QStringLiteral("Invalid"))) ++invalid;
            sheet->PressButton(fw::IDOK);
        });
        pulsers->ClickControl(timing::IDC_SETUP_PULSER);
        pulsers->ClickControl(fw::IDOK);
    });
    Keys(Qt::Key_S, Qt::Key_P);
    Pump(20);
    ASSERT_EQ(TG().QVTG_GetType(uint32_t(MainFrame->m_activePulser.generator)), QV_KESTRA);
    EXPECT_EQ(invalid, 0u) << "valid values raised boxes";

    CPellamDoc* doc = Acquire();
    ASSERT_NE(doc, nullptr);
    // The starting values are negative, which no gate can be, so a missing header entry fails.
    double width = -1, delay = -1;
    doc->GetParamDouble(DM_PULSEREPWIDTH, width);
    doc->GetParamDouble(DM_PULSEREPDELAY, delay);
    // 300 ns is 0.3 and 20 ns is 0.02 in the header's microseconds. The header keeps floats, so
    // the comparison is made in float as well.
    EXPECT_FLOAT_EQ(float(width), 0.3f);
    EXPECT_FLOAT_EQ(float(delay), 0.02f);

    EXPECT_EQ(FileInformationPulser(), "Kestra|Repetitive|0.3|usec|0.02|usec");
}

// The Vantor's repetitive gate takes the same road: Setup > Pulsers..., Vantor, "Setup
// Vantor...", Gating, Repetitive, "Setup...": 300 ns wide, 20 ns late; "Apply All Settings".
TEST_F(TimingPrograms, AVantorRepetitiveRunsHeaderNamesTheGateInMicroseconds)
{
    WhenModal<timing::CPulsersDlg>([](timing::CPulsersDlg* pulsers) {
        pulsers->ClickControl(timing::IDC_RADIO_VANTOR);
        WhenModal<timing::CVantorSheet>([](timing::CVantorSheet* sheet) {
            sheet->SetActivePage(1);
            auto* gating = dynamic_cast<timing::CTGGenPulsing*>(sheet->GetActivePage());
            ASSERT_NE(gating, nullptr);
            gating->ClickControl(timing::CTGGenPulsing::IDC_REPETITIVE);
            // The Vantor's gate is set in a dialog of its own behind "Setup...", unlike the
            // Kestra's, which is typed on the page. It has to be armed before the button is
            // clicked.
            WhenModal<timing::CTGGenContPulseSetup>([](timing::CTGGenContPulseSetup* d) {
                using D = timing::CTGGenContPulseSetup;
                // Sets both units to nanoseconds by their code and not by their place in the list,
                // which may differ between generators. This comes before the typing, so 300 and 20
                // are read as nanoseconds.
                for (fw::UINT units : {fw::UINT(D::IDC_WIDTH_UNITS), fw::UINT(D::IDC_DELAY_UNITS)}) {
                    fw::CComboBox box = d->ComboBox(units);
                    for (int i = 0; i < box.GetCount(); ++i)
                        if (box.GetItemData(i) == 7) d->SelectControlItem(units, i);
                }
                Type(d, D::IDC_WIDTH, "300");
                Type(d, D::IDC_DELAY, "20");
                d->ClickControl(fw::IDOK);
            });
            gating->ClickControl(timing::CTGGenPulsing::IDC_SETUP);
            // The sheet's OK does not download a Vantor, so this button has to be pressed before
            // the sheet closes. Without it the downloaded flag stays off and the run is refused.
            sheet->PressButton(timing::CVantorSheet::IDC_APPLY_ALL);
            sheet->PressButton(fw::IDOK);
        });
        pulsers->ClickControl(timing::IDC_SETUP_PULSER);
        pulsers->ClickControl(fw::IDOK);
    });
    Keys(Qt::Key_S, Qt::Key_P);
    Pump(20);
    ASSERT_EQ(TG().QVTG_GetType(uint32_t(MainFrame->m_activePulser.generator)), QV_VANTOR);
    // Checked before the acquisition, so a download that went wrong is reported here and not as a
    // run that did not start.
    ASSERT_TRUE(MainFrame->m_pulserDownloaded.load());

    CPellamDoc* doc = Acquire();
    ASSERT_NE(doc, nullptr);
    double width = -1, delay = -1;
    doc->GetParamDouble(DM_PULSEREPWIDTH, width);
    doc->GetParamDouble(DM_PULSEREPDELAY, delay);
    EXPECT_FLOAT_EQ(float(width), 0.3f);
    EXPECT_FLOAT_EQ(float(delay), 0.02f);
    EXPECT_EQ(FileInformationPulser(), "Vantor|Repetitive|0.3|usec|0.02|usec");
}

// Takes the toolbar's road instead of the button in the Pulsers dialog, and downloads with the
// sheet's own button, so the sequence has reached the generator before OK is pressed.
TEST_F(TimingPrograms, Dg535FromTheSetupPulserButtonDownloadsAndAcquires)
{
    // A DG535 chosen in the Pulsers dialog, then the toolbar's "Setup Pulser".
    WhenModal<timing::CPulsersDlg>([](timing::CPulsersDlg* pulsers) {
        pulsers->ClickControl(timing::IDC_RADIO_DG535);
        pulsers->ClickControl(fw::IDOK);
    });
    Keys(Qt::Key_S, Qt::Key_P);
    Pump(20);
    ASSERT_EQ(TG().QVTG_GetType(uint32_t(MainFrame->m_activePulser.generator)), SRS_DG535);
    MainFrame->UpdateCommandUI();
    // The command must be on as soon as a generator is in use; the refresh just above is what
    // brings its state up to date.
    EXPECT_TRUE(IsCommandEnabled(cmd::SetupPulser));
    WhenModal<timing::CDg535Sheet>([](timing::CDg535Sheet* sheet) {
        EXPECT_NE(sheet->GetButton(timing::CDg535Sheet::IDC_DOWNLOAD), nullptr);
        SequentialFromGatingPage(sheet);
        // After a download there is nothing left to cancel, so the Cancel button has to read
        // "Close" from then on. The text is checked while the sheet is still open.
        sheet->PressButton(timing::CDg535Sheet::IDC_DOWNLOAD);
        EXPECT_EQ(sheet->GetButton(fw::IDCANCEL)->text(), QStringLiteral("Close"));
        sheet->PressButton(fw::IDOK);
    });
    MainFrame->SendMessage(fw::WM_COMMAND, cmd::SetupPulser, 0);
    Pump(20);
    // The whole log is searched, since this test expects no error from any step up to here: the
    // choice of generator, the sequence or the download.
    for (const auto& box : boxes.Log())
        EXPECT_FALSE(box.text.contains(QStringLiteral("Error"))) << box.text.toStdString();
    CheckSweep(Acquire(), SRS_DG535);
}

// Three stages build on one another: no pulser in use, then an object that only exists for a
// moment, then a full script. The first two show that making the object changes the active pulser
// but downloads nothing.
TEST_F(TimingPrograms, AScriptOnTheVantorObjectMakesItActiveSetsDownloadsAndAcquires)
{
    // No pulser active: "None" in the Pulsers dialog.
    WhenModal<timing::CPulsersDlg>([](timing::CPulsersDlg* pulsers) {
        pulsers->ClickControl(timing::IDC_RADIO_NONE);
        pulsers->ClickControl(fw::IDOK);
    });
    Keys(Qt::Key_S, Qt::Key_P);
    Pump(20);
    // Zero stands for no generator. Starting from none makes sure that the Vantor found below was
    // put in use by the script's object.
    ASSERT_EQ(MainFrame->m_activePulser.generator, 0);

    // The object's sheet makes its Vantor the active pulser; before a download the
    // run refuses to start.
    const QString create = QStringLiteral("Dim v\r\nSet v = CreateObject(\"Pellam32.VantorSetupUI\")\r\n");
    // The object is made and let go again without a call on it, so whatever has changed afterwards
    // comes from its creation alone.
    ASSERT_EQ(lumetra::test::RunVbScript(create + QStringLiteral("Set v = Nothing\r\n")), com::S_OK);
    Pump(20);
    ASSERT_EQ(TG().QVTG_GetType(uint32_t(MainFrame->m_activePulser.generator)), QV_VANTOR);
    EXPECT_FALSE(MainFrame->m_pulserDownloaded.load());
    // The refused run has to add a box of its own. Without the mark, the text check below could be
    // satisfied by an older entry, or could read the back of an empty log.
    const std::size_t before = boxes.Log().size();
    Keys(Qt::Key_A, Qt::Key_A);
    // There is no event to wait for when a run does not start, so some time is given to events
    // before the test looks whether a controller is running.
    Pump(100);
    EXPECT_FALSE(IsAnyControllerRunning());
    ASSERT_GT(boxes.Log().size(), before) << "the refused run says why";
    EXPECT_TRUE(boxes.Log().back().text.startsWith(QStringLiteral("You must manually download the Vantor settings")))
        << boxes.Log().back().text.toStdString();

    // A script sets the sweep, downloads it all and acquires.
    const QString script = create + QStringLiteral(
        "v.SetPulsingMode SEQUENTIAL_PULSE\r\n"
        "v.SetNumShots 10\r\n"
        "v.SetSeqPulseWidthStart 0.1\r\n"
        "v.SetSeqPulseWidthEnd 0.19\r\n"
        "v.SetSeqPulseDelayStart 0.5\r\n"
        "v.SetSeqPulseDelayEnd 0.95\r\n"
        "v.SetIncrementType 1\r\n"
        "v.DownloadAllSettings\r\n"
        "Set v = Nothing\r\n"
        "Dim e\r\nSet e = CreateObject(\"Pellam32.ExpSetup\")\r\n"
        "e.SetParam EXP_SEQUENTS, 10\r\n");
    // The script's numbers are in microseconds: 0.1 to 0.19 wide and 0.5 to 0.95 late, with 10
    // shots. This is the sweep SetUpSequence types in nanoseconds, so CheckSweep holds for it
    // unchanged. The script also sets the run to 10 frames, because a run whose frames do not
    // match the sweep is refused.
    QString shown;
    ASSERT_EQ(lumetra::test::RunVbScript(script, &shown), com::S_OK) << shown.toStdString();
    // Anything the script reported would be a call refused on the way, even though the script as a
    // whole ended well.
    EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
    EXPECT_TRUE(MainFrame->m_pulserDownloaded.load());
    CheckSweep(Acquire(), QV_VANTOR);
}

// A macro's values outside the Vantor's range are refused with the reason in Err and the
// sweep keeps what the macro set before them; its download succeeds and the run sweeps
// exactly those values.
TEST_F(TimingPrograms, AMacrosOutOfRangeValuesAreRefusedThroughErrAndTheRunSweepsWhatWasSet)
{
    UseVantor();
    if (HasFatalFailure()) return;
    const QStringList shown =
        RunMacroText(QStringLiteral("Dim v, e\r\n"
                                    "Set v = CreateObject(\"Pellam32.VantorSetupUI\")\r\n"
                                    "v.SetPulsingMode SEQUENTIAL_PULSE\r\n"
                                    "v.SetNumShots 4\r\n"
                                    "v.SetSeqPulseWidthStart 0.1\r\n"
                                    "v.SetSeqPulseWidthEnd 0.1\r\n"
                                    "v.SetSeqPulseDelayStart 0.2\r\n"
                                    "v.SetSeqPulseDelayEnd 0.5\r\n"
                                    "v.SetIncrementType 1\r\n"
                                    "On Error Resume Next\r\n"
                                    "v.SetContPulseWidth -5\r\n"
                                    "MsgBox (Err.Number <> 0) & \"|\" & Err.Description\r\n"
                                    "Err.Clear\r\n"
                                    "v.SetSeqPulseDelayEnd 1E+12\r\n"
                                    "MsgBox (Err.Number <> 0) & \"|\" & Err.Description\r\n"
                                    "Err.Clear\r\n"
                                    "v.SetNumShots -3\r\n"
                                    "MsgBox (Err.Number <> 0) & \"|\" & Err.Description\r\n"
                                    "Err.Clear\r\n"
                                    "v.SetContPulseWidth \"wide\"\r\n"
                                    "MsgBox Hex(Err.Number) & \"|\" & Err.Description\r\n"
                                    "Err.Clear\r\n"
                                    "v.DownloadAllSettings\r\n"
                                    "MsgBox \"download \" & Err.Number\r\n"
                                    "Set v = Nothing\r\n"
                                    "Set e = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                                    "e.SetParam EXP_SEQUENTS, 4\r\n"));
    // One box for each refused value, four in all, and one for the download. Error trapping is on,
    // so the macro goes on after each refusal; another count would mean that it stopped early or
    // that the program raised a box itself.
    ASSERT_EQ(shown.size(), 5) << shown.join(QLatin1Char('\n')).toStdString();
    // For each refused value, the name of the setting and the value with its unit as they must
    // appear in the error's description. A count of shots has no unit.
    const char* refused[][2] = {{"Continuous Pulse Width", "-5 us"},
                                {"Sequential Pulse Delay End", "1e+12 us"},
                                {"Number Of 'Shots'", "-3"}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(shown[k].startsWith(QStringLiteral("True|"))) << shown[k].toStdString();
        EXPECT_TRUE(shown[k].contains(QLatin1String(refused[k][0])) &&
                    shown[k].contains(QLatin1String(refused[k][1])) &&
                    shown[k].contains(QStringLiteral("outside the generator's range")))
            << shown[k].toStdString();
    }
    // Text that is no number: E_INVALIDARG with the reason, not a bare type mismatch.
    EXPECT_EQ(shown[3].toStdString(), "80070057|Continuous Pulse Width Time (usec): \"wide\" is no number");
    // The macro clears the error just before the download, so the zero belongs to the download and
    // is not left over from a refused value.
    EXPECT_EQ(shown[4], QStringLiteral("download 0"));
    EXPECT_TRUE(MainFrame->m_pulserDownloaded.load());

    CPellamDoc* doc = Acquire();
    ASSERT_NE(doc, nullptr);
    int32_t frames = 0;
    // Four frames, as set before the refused value of -3.
    doc->GetParam(DM_NUMFRAMES, frames);
    EXPECT_EQ(frames, 4);
    double start = -1, end = -1;
    doc->GetParamDouble(DM_PULSESEQSTARTDELAY, start);
    doc->GetParamDouble(DM_PULSESEQENDDELAY, end);
    // Had the refused 1E+12 been stored, the end delay would no longer be the 0.5 set before it.
    EXPECT_FLOAT_EQ(float(start), 0.2f);
    EXPECT_FLOAT_EQ(float(end), 0.5f);
    const QFileInfo saved(SaveRunAs(doc, QStringLiteral("vantor")));
    const QStringList values = saved.dir().entryList({QStringLiteral("vantor_PDW*")}, QDir::Files);
    ASSERT_EQ(values.size(), 1);
    const QByteArray bytes = program_test::ReadFile(saved.dir().filePath(values[0]));
    // Four delays and four widths after the header: 8 floats, 32 bytes.
    ASSERT_GE(bytes.size(), qsizetype(FileHeader::kSize + 8 * sizeof(float)));
    const auto* data = reinterpret_cast<const float*>(bytes.constData() + FileHeader::kSize);
    // The delays, in ms: 0.2 to 0.5 us in four even steps.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(data[k], 0.0002f + k * 0.0001f, 1e-9) << k;
}

// A Vantor sheet finds no generator of its model while a Strobix is in use: a macro's
// CreateObject of it fails, and the macro reads why in Err, without a box.
TEST_F(TimingPrograms, AVantorSheetWithAStrobixInUseIsNotMadeAndTheMacroReadsWhyInErr)
{
    UseStrobix();
    if (HasFatalFailure()) return;
    // The macro itself shows the error's state in one text of three parts: whether an error is
    // set, its description, and whether the variable is still empty.
    const QStringList shown =
        RunMacroText(QStringLiteral("Dim v\r\n"
                                    "On Error Resume Next\r\n"
                                    "Set v = CreateObject(\"Pellam32.VantorSetupUI\")\r\n"
                                    "MsgBox (Err.Number <> 0) & \"|\" & Err.Description & \"|\" & IsEmpty(v)\r\n"));
    ASSERT_FALSE(shown.isEmpty());
    const QString answer = shown.last();
    // The last part shows that the failed creation left the variable unassigned, so the macro
    // holds no half-made object.
    EXPECT_TRUE(answer.startsWith(QStringLiteral("True|")) && answer.contains(QStringLiteral("Active Pulser Not Found")) &&
                answer.endsWith(QStringLiteral("|True")))
        << answer.toStdString();
    // The reason may be in the log, but only as an entry marked as kept, that is, one passed to
    // the macro as an error and not shown to the user.
    for (const fw::MessageBoxRecord& r : boxes.Log())
        if (r.text == QStringLiteral("Active Pulser Not Found")) EXPECT_TRUE(r.kept) << "the box came up";
}

// Another program's new Vantor sheet, with a Strobix in use, is refused: the client's
// CreateObject fails, and no box or sheet comes up in the program.
TEST_F(TimingPrograms, AClientsVantorSheetWithAStrobixInUseIsRefusedWithoutABox)
{
    UseStrobix();
    if (HasFatalFailure()) return;

    // A bus of its own keeps the test away from the user's session bus and from other programs on
    // it. Where no daemon can be started, the test is skipped and not failed.
    lumetra::test::PrivateBus bus;
    if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
    ASSERT_TRUE(automation::PellamServerModule::Instance().StartBusServer(bus.Connection()));
    // With the policy on, a box would only be logged and could not be found among the windows. It
    // is switched off so that a box would really come up and the search below could see it. It has
    // to be switched on again before the test ends.
    fw::MessageBoxService::SetPolicyActive(false);
    // Written by the client's thread and read by this one, hence atomic. The result is stored
    // before the flag is set and read only after the join, so it needs no lock.
    std::atomic<bool> done{false};
    com::HRESULT created = com::S_OK;
    // The client has to run in a thread of its own: its call waits for an answer which the program
    // gives from this thread's event loop. Made from this thread, it would wait for itself.
    std::thread client([&] {
        com::DBusBridge bridge(QDBusConnection::connectToBus(bus.Address(), QStringLiteral("vantor-client")));
        com::ComPtr<com::Dispatch> sheet;
        created = bridge.CreateRemoteObject(QLatin1String(com::DBusBridge::kServiceName),
                                            QStringLiteral("Pellam32.VantorSetupUI"), sheet);
        done = true;
    });
    // Pumping events here is what lets the program serve the client's request. Joining without it
    // would leave the client waiting for an answer.
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 20000));
    client.join();
    Pump(50);
    EXPECT_TRUE(com::FAILED(created)) << std::hex << created;
    // Each visible top-level window is looked at, not just the active modal one, since a refused
    // sheet could also come up without being modal.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        auto* box = qobject_cast<QMessageBox*>(w);
        EXPECT_FALSE(box && box->text() == QStringLiteral("Active Pulser Not Found")) << "the box came up";
        EXPECT_EQ(dynamic_cast<timing::CVantorSheet*>(fw::CWnd::FromHandlePermanent(w)), nullptr)
            << "the refused sheet came up";
    }
    fw::MessageBoxService::SetPolicyActive(true);
    // Named connections stay in Qt's list until they are disconnected, even when the object that
    // used them is gone. It is dropped while the private bus still exists.
    QDBusConnection::disconnectFromBus(QStringLiteral("vantor-client"));
}

// ---- Gates as sent ------------------------------------------------------------------------

// Every generator's repetitive gate width in every unit its sheet offers, at the bottom of its
// range, at 0.5 (below 1 in that unit), at the top and just above the top, typed as a user
// types it into the sheet reached from the toolbar's "Setup Pulser". Inside the range the
// sheet's OK (the Vantor's "Apply All Settings") downloads it, and the run's header names the
// gate the generator reads back (the Kestra's as set: it reads back 10 ns less, which the
// instrument adds); outside, the value is refused where it was typed, naming the range, and
// nothing is sent.
class GatesAsSent : public TimingPrograms
{
protected:
    // A gate width as the generator holds it, with its number and its unit code apart, so nothing
    // is rounded before the comparison.
    struct Gate
    {
        double value = 0; // as held, in its units
        int32_t units = 0;
        // Unit code 1 is microseconds, the unit of the run's header. 300 with code 7, nanoseconds,
        // gives 0.3; 0.5 with code 2, milliseconds, gives 500.
        double us() const { return timing::ConvertUnitsExactly(value, units, 1); }
    };
    // Asks the generator library and not the sheet or the stored settings, so it shows what was
    // really sent. Value and unit are two separate parameters and only make sense together.
    static Gate ReadBackWidth()
    {
        const auto g = uint32_t(MainFrame->m_activePulser.generator);
        Gate gate;
        uint32_t units = 0;
        TG().QVTG_GetDoubleParam(g, TGC_PULSE_WIDTH, &gate.value, 0);
        TG().QVTG_GetULongParam(g, TGC_PULSE_WIDTH_UNITS, &units, 0);
        gate.units = int32_t(units);
        return gate;
    }
    // The library's range of the gate width in units, and the unit's text.
    static void WidthRange(int32_t units, double& minimum, double& maximum, QString& text)
    {
        // The limits come from the library for the generator in use, so the table carries no
        // numbers of its own. The assertion leaves just this function; Table notices it through
        // HasFatalFailure() after the next value.
        const auto g = intptr_t(MainFrame->m_activePulser.generator);
        ASSERT_TRUE(
            timing::TimeLimits(g, TGC_PULSE_WIDTH, TGC_PULSE_WIDTH_UNITS, int16_t(units), minimum, maximum));
        text = timing::UnitText(g, TGC_PULSE_WIDTH_UNITS, int16_t(units));
    }
    static QList<int32_t> OfferedUnits()
    {
        // Built from what the library lists for this generator. An unavailable parameter gives an
        // empty list and an entry that cannot be read is left out; in both cases the count that
        // Table requires is missed.
        QList<int32_t> units;
        const auto g = uint32_t(MainFrame->m_activePulser.generator);
        QvtgRange range{};
        if (!TG().QVTG_IsAvail(g, TGC_PULSE_WIDTH_UNITS, &range)) return units;
        for (int32_t i = 0; i < range.count; ++i) {
            int32_t code = 0;
            if (TG().QVTG_GetEnumParam(g, TGC_PULSE_WIDTH_UNITS, i, &code)) units << code;
        }
        return units;
    }
    // A box since the log held told entries names a range.
    bool Refused(std::size_t told) const
    {
        // Only boxes about a range count as a refusal. A failed download also raises a box, but
        // the value typed was then still taken.
        for (std::size_t i = told; i < boxes.Log().size(); ++i)
            if (boxes.Log()[i].text.contains(QStringLiteral("Out Of Range ("))) return true;
        return false;
    }
    static void Choose(fw::CDialog* d, fw::UINT combo, int32_t code)
    {
        // The entry is found by its unit code, whatever its place in the list. When no entry has
        // the code, the selection stays as it was.
        fw::CComboBox box = d->ComboBox(combo);
        for (int i = 0; i < box.GetCount(); ++i)
            if (box.GetItemData(i) == code) d->SelectControlItem(combo, i);
    }
    // The sheet of the generator in use from the toolbar's "Setup Pulser": the width typed in
    // units; the texts of the boxes it raised; whether it was taken (the sheet closed by OK).
    bool TypeWidth(int32_t type, int32_t units, const QString& text, QStringList& shown)
    {
        // Marks the log for the texts handed back in shown. A second mark is taken further down,
        // right before OK, to decide between taken and refused.
        const std::size_t before = boxes.Log().size();
        bool taken = false;
        // Shared by the Vantor, the Strobix and the DG535, whose sheets have the same gating page
        // and the same dialog behind "Setup...". It captures by reference, which holds because the
        // sheet is opened and closed within this call.
        auto repetitive = [&](timing::CTGGenSheet* sheet) {
            sheet->SetActivePage(1);
            auto* gating = dynamic_cast<timing::CTGGenPulsing*>(sheet->GetActivePage());
            ASSERT_NE(gating, nullptr);
            gating->ClickControl(timing::CTGGenPulsing::IDC_REPETITIVE);
            WhenModal<timing::CTGGenContPulseSetup>([&](timing::CTGGenContPulseSetup* d) {
                using D = timing::CTGGenContPulseSetup;
                Choose(d, D::IDC_WIDTH_UNITS, units);
                Type(d, D::IDC_WIDTH, text.toLatin1().constData());
                // Taken after the typing and before OK, so only what OK has to say about the value
                // decides whether it was taken.
                const std::size_t told = boxes.Log().size();
                d->ClickControl(fw::IDOK);
                taken = !Refused(told);
                // A refused value keeps the dialog open. It has to be cancelled here, or its modal
                // loop would go on and the click on "Setup..." would never return.
                if (!taken) d->ClickControl(fw::IDCANCEL);
            });
            gating->ClickControl(timing::CTGGenPulsing::IDC_SETUP);
            // The Vantor is downloaded by this button and the other two by the sheet's OK. After a
            // refusal nothing is applied and the sheet is cancelled, so the generator keeps what
            // it had.
            if (type == QV_VANTOR && taken) sheet->PressButton(timing::CVantorSheet::IDC_APPLY_ALL);
            sheet->PressButton(taken ? fw::IDOK : fw::IDCANCEL);
        };
        bool looked = false;
        // The Kestra has a page of its own with the width typed directly on it, so there is no
        // inner dialog, and the check of the range comes with the sheet's OK.
        if (type == QV_KESTRA) {
            WhenModal<timing::CKestraSheet>([&](timing::CKestraSheet* sheet) {
                looked = true;
                sheet->SetActivePage(1);
                auto* gating = dynamic_cast<timing::CKestra_GATING*>(sheet->GetActivePage());
                ASSERT_NE(gating, nullptr);
                // Channel 0 alone: the generator keeps the last channel it was sent.
                for (fw::UINT ch = 0; ch < 4; ++ch)
                    if (gating->IsDlgButtonChecked(timing::CKestra_GATING::IDC_CH0 + ch) != (ch == 0))
                        gating->ClickControl(timing::CKestra_GATING::IDC_CH0 + ch);
                // The unit comes before the number: changing it afterwards would convert what was
                // typed, as the test that goes to seconds and back shows.
                Choose(gating, timing::CKestra_GATING::IDC_UNITS, units);
                Type(gating, timing::CKestra_GATING::WidthId(0), text.toLatin1().constData());
                const std::size_t told = boxes.Log().size();
                sheet->PressButton(fw::IDOK);
                taken = !Refused(told);
                // After a refusal the sheet is still open, so it is closed by Cancel and the modal
                // loop ends.
                if (!taken) sheet->PressButton(fw::IDCANCEL);
            });
        } else if (type == QV_VANTOR) {
            WhenModal<timing::CVantorSheet>(
                [&](timing::CVantorSheet* sheet) { looked = true, repetitive(sheet); });
        } else if (type == QV_STROBIX) {
            WhenModal<timing::CStrobixSheet>(
                [&](timing::CStrobixSheet* sheet) { looked = true, repetitive(sheet); });
        } else {
            WhenModal<timing::CDg535Sheet>(
                [&](timing::CDg535Sheet* sheet) { looked = true, repetitive(sheet); });
        }
        MainFrame->UpdateCommandUI();
        MainFrame->SendMessage(fw::WM_COMMAND, cmd::SetupPulser, 0);
        Pump(10);
        EXPECT_TRUE(looked) << "no sheet came up";
        for (std::size_t i = before; i < boxes.Log().size(); ++i)
            shown << boxes.Log()[i].text;
        // True means that no box about the range came up, not that the download succeeded. A
        // caller that needs to know about the download looks at shown.
        return taken;
    }
    // Runs one generator through its units and, for each unit, through four widths. A width inside
    // the range is followed from the edit to the generator and on to the header of a real run; one
    // outside ends at the refusal.
    void Table(int32_t type)
    {
        switch (type) {
        case QV_VANTOR:
            UseVantor();
            break;
        case QV_STROBIX:
            UseStrobix();
            break;
        case SRS_DG535:
            UseDg535();
            break;
        // The default stands for the Kestra, the one type of the four without a case.
        default:
            UseKestra();
            break;
        }
        if (HasFatalFailure()) return;
        const QList<int32_t> offered = OfferedUnits();
        // Seven units are expected of each generator. An empty or shorter list would let the loop
        // below pass with less than the whole table.
        ASSERT_EQ(offered.size(), 7);
        // The Kestra's instrument adds 10 ns to what it is sent: its sheet's range is 10 ns higher.
        const double offsetNs = type == QV_KESTRA ? 10.0 : 0.0;
        for (int32_t units : offered) {
            double minimum = 0, maximum = 0;
            QString unitText;
            WidthRange(units, minimum, maximum, unitText);
            // The 10 ns are converted into the unit at hand before they are added, for example
            // 0.01 in microseconds and 0.00001 in milliseconds.
            const double offset = timing::ConvertUnitsExactly(offsetNs, 7, units);
            minimum += offset;
            maximum += offset;
            // 0.5 checks a value below 1 in each unit. Depending on the unit and the generator it
            // may lie inside the range or outside it, so the range decides what is expected and
            // not the place in this list. The last value is one percent above the top.
            const double values[] = {minimum, 0.5, maximum, maximum * 1.01};
            for (double value : values) {
                // The width is typed in the program's own format, so the same text can be expected
                // in the range that a refusal names.
                const QString text = timing::FormatValue(value);
                const bool inside = timing::WithinTimeLimits(value, minimum, maximum);
                SCOPED_TRACE(QStringLiteral("type %1, %2 %3").arg(type).arg(text, unitText).toStdString());
                QStringList shown;
                const bool taken = TypeWidth(type, units, text, shown);
                // Catches an assertion that failed inside a dialog's action, which left only that
                // action.
                ASSERT_FALSE(HasFatalFailure());
                EXPECT_EQ(taken, inside);
                if (!inside) {
                    const QString range =
                        QStringLiteral("Out Of Range (%1 - %2 %3)")
                            .arg(timing::FormatValue(minimum), timing::FormatValue(maximum), unitText);
                    // Exactly one box: the value is refused where it was typed and not a second
                    // time by the sheet or by a download.
                    EXPECT_TRUE(shown.size() == 1 && shown[0].contains(range))
                        << shown.join(QLatin1Char('|')).toStdString();
                    continue;
                }
                EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
                const Gate held = ReadBackWidth();
                const double typedUs = timing::ConvertUnitsExactly(value, units, 1);
                // offsetNs / 1000 turns nanoseconds into microseconds. A Kestra gate typed as 300
                // ns is held as 290 ns: 0.29 + 0.01 = 0.3 us. For the other three the offset is
                // zero. The tolerance is relative, since the widths span many orders of magnitude.
                EXPECT_NEAR(held.us() + offsetNs / 1000, typedUs, typedUs * 1e-9)
                    << "the generator holds another gate";
                CPellamDoc* doc = Acquire();
                ASSERT_NE(doc, nullptr);
                double header = -1;
                doc->GetParamDouble(DM_PULSEREPWIDTH, header);
                // Compared with what the generator holds and not with what was typed, so the
                // header has to follow the instrument.
                EXPECT_FLOAT_EQ(float(header), float(held.us() + offsetNs / 1000))
                    << "the header names another gate";
                doc->SetModifiedFlag(FALSE); // the next run takes its window without asking
            }
        }
    }
};

TEST_F(GatesAsSent, EveryGeneratorTakesItsWholeRangeInEveryUnitAndRefusesTheRestWhereTyped)
{
    for (int32_t type : {QV_VANTOR, QV_STROBIX, SRS_DG535, QV_KESTRA}) {
        // Setting GATES_ONLY to a generator's type number runs the table for that one alone, which
        // helps when a single generator is looked into. Unset, all four are run.
        if (qEnvironmentVariableIsSet("GATES_ONLY") && qEnvironmentVariableIntValue("GATES_ONLY") != type)
            continue;
        Table(type);
        if (HasFatalFailure()) return;
    }
}

// The DG535's instrument refuses its gate at the sheet's OK: the run that would record that
// gate is refused with the reason; once a download goes through, the run records the gate
// the generator holds.
TEST_F(GatesAsSent, ARunOverASetUpTheGeneratorRefusedIsRefusedWithTheReason)
{
    // The order here carries the test: fail the gate, open the sheet, lift the failure, try a run,
    // set up again, run. The failure is lifted before the first run, so that run is refused for
    // what happened at the download and not for an error of its own.
    UseDg535();
    if (HasFatalFailure()) return;
    void* module = win32::LoadLibrary("QVTG.DLL");
    ASSERT_NE(module, nullptr);
    // The simulated generator's library exports this hook for tests. It is looked up by name, so
    // the signature in the cast has to match the library's; nothing checks it.
    auto processFails =
        reinterpret_cast<void (*)(int32_t)>(win32::GetProcAddress(module, "QvtgSim_SetProcessFails"));
    ASSERT_NE(processFails, nullptr);
    processFails(TGP_SET_GATE_PULSE);
    QStringList shown;
    // True although the download fails, because TypeWidth only reports whether the range check
    // took the value. Unit code 2 is milliseconds.
    EXPECT_TRUE(TypeWidth(SRS_DG535, 2, QStringLiteral("0.5"), shown));
    processFails(0);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Error Downloading To DG535")});

    const std::size_t before = boxes.Log().size();
    Keys(Qt::Key_A, Qt::Key_A);
    Pump(100);
    EXPECT_FALSE(IsAnyControllerRunning());
    ASSERT_GT(boxes.Log().size(), before) << "the refused run says why";
    // The refusal repeats the download's own message in brackets, so the user learns the cause and
    // not just that the run did not start.
    EXPECT_TRUE(boxes.Log().back().text.contains(QStringLiteral("(Error Downloading To DG535)")))
        << boxes.Log().back().text.toStdString();

    shown.clear();
    // The same value again, now with the instrument willing. This also shows that a repeated
    // set-up is really sent and not skipped because nothing has changed.
    EXPECT_TRUE(TypeWidth(SRS_DG535, 2, QStringLiteral("0.5"), shown));
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
    CPellamDoc* doc = Acquire();
    ASSERT_NE(doc, nullptr);
    double width = -1;
    doc->GetParamDouble(DM_PULSEREPWIDTH, width);
    // 0.5 ms is 500 us, both in the header and in the generator.
    EXPECT_FLOAT_EQ(float(width), 500.0f);
    EXPECT_FLOAT_EQ(float(ReadBackWidth().us()), 500.0f);
    // Given back only after the last use of the hook, whose address is valid no longer than the
    // library is loaded.
    win32::FreeLibrary(module);
}

// The Kestra's Gating page: 1500 ns wide, 500 ns late, shown in seconds, past the Triggers
// page and back in nanoseconds: 1500 and 500 again.
TEST_F(GatesAsSent, AKestraGateChangedToSecondsAndBackKeepsItsValue)
{
    UseKestra();
    if (HasFatalFailure()) return;
    // Collects the width and the delay twice, first in seconds and then back in nanoseconds, and
    // is compared once the sheet is closed.
    QStringList seen;
    WhenModal<timing::CKestraSheet>([&](timing::CKestraSheet* sheet) {
        using K = timing::CKestra_GATING;
        sheet->SetActivePage(1);
        auto* gating = dynamic_cast<K*>(sheet->GetActivePage());
        ASSERT_NE(gating, nullptr);
        // The channel has to be on before anything is typed: Type requires an enabled edit. It is
        // clicked only when it is off, because a click on a checked box would switch it off.
        if (!gating->IsDlgButtonChecked(K::IDC_CH0)) gating->ClickControl(K::IDC_CH0);
        Choose(gating, K::IDC_UNITS, 7);
        Type(gating, K::WidthId(0), "1500");
        Type(gating, K::DelayId(0), "500");
        // Code 3 is seconds, so 1500 ns must now read 1.5e-06 and 500 ns 5e-07. A format with a
        // fixed number of decimals would show zeros here and lose the gate.
        Choose(gating, K::IDC_UNITS, 3);
        seen << gating->GetDlgItemText(K::WidthId(0)) << gating->GetDlgItemText(K::DelayId(0));
        // Leaving the page and coming back makes it take its edits over and fill them again, so
        // the values also have to survive being held in seconds.
        sheet->SetActivePage(0);
        sheet->SetActivePage(1);
        Choose(gating, K::IDC_UNITS, 7);
        seen << gating->GetDlgItemText(K::WidthId(0)) << gating->GetDlgItemText(K::DelayId(0));
        sheet->PressButton(fw::IDOK);
    });
    MainFrame->UpdateCommandUI();
    MainFrame->SendMessage(fw::WM_COMMAND, cmd::SetupPulser, 0);
    Pump(10);
    EXPECT_EQ(seen.join(QLatin1Char('|')), QStringLiteral("1.5e-06|5e-07|1500|500"));
    CPellamDoc* doc = Acquire();
    ASSERT_NE(doc, nullptr);
    double width = -1, delay = -1;
    doc->GetParamDouble(DM_PULSEREPWIDTH, width);
    doc->GetParamDouble(DM_PULSEREPDELAY, delay);
    // 1500 ns and 500 ns in the header's microseconds. This shows that the generator's run agrees
    // with the text in the edits.
    EXPECT_FLOAT_EQ(float(width), 1.5f);
    EXPECT_FLOAT_EQ(float(delay), 0.5f);
}

// A Kestra set up (300 ns wide, 20 ns late), then the Strobix chosen, then the Kestra chosen
// again in Setup > Pulsers...: the stored gate is sent at once, and the run's header names it.
TEST_F(GatesAsSent, AGeneratorChosenInThePulsersDialogIsSentItsStoredGate)
{
    UseKestra();
    if (HasFatalFailure()) return;
    WhenModal<timing::CKestraSheet>([](timing::CKestraSheet* sheet) {
        using K = timing::CKestra_GATING;
        sheet->SetActivePage(1);
        auto* gating = dynamic_cast<K*>(sheet->GetActivePage());
        ASSERT_NE(gating, nullptr);
        if (!gating->IsDlgButtonChecked(K::IDC_CH0)) gating->ClickControl(K::IDC_CH0);
        Choose(gating, K::IDC_UNITS, 7);
        Type(gating, K::WidthId(0), "300");
        Type(gating, K::DelayId(0), "20");
        sheet->PressButton(fw::IDOK);
    });
    MainFrame->UpdateCommandUI();
    MainFrame->SendMessage(fw::WM_COMMAND, cmd::SetupPulser, 0);
    Pump(10);
    // The Strobix takes the Kestra's place as the generator in use, and then the Kestra is chosen
    // again without its sheet being opened. The gate in the header can therefore only come from
    // the settings stored by the first visit. One check after both is enough, since a fatal
    // failure stays recorded.
    UseStrobix();
    UseKestra();
    if (HasFatalFailure()) return;
    CPellamDoc* doc = Acquire();
    ASSERT_NE(doc, nullptr);
    double width = -1, delay = -1;
    doc->GetParamDouble(DM_PULSEREPWIDTH, width);
    doc->GetParamDouble(DM_PULSEREPDELAY, delay);
    EXPECT_FLOAT_EQ(float(width), 0.3f);
    EXPECT_FLOAT_EQ(float(delay), 0.02f);
}

// A sweep of 10 points set up from Setup > Pulsers..., then the run's frames set to 1 by a
// macro: the run is refused and says why, so no values file names gates never taken.
TEST_F(GatesAsSent, ASweepLongerThanTheRunIsRefusedWithTheCounts)
{
    WhenModal<timing::CPulsersDlg>([](timing::CPulsersDlg* pulsers) {
        pulsers->ClickControl(timing::IDC_RADIO_STROBIX);
        WhenModal<timing::CStrobixSheet>([](timing::CStrobixSheet* sheet) {
            SequentialFromGatingPage(sheet);
            sheet->PressButton(fw::IDOK);
        });
        pulsers->ClickControl(timing::IDC_SETUP_PULSER);
        pulsers->ClickControl(fw::IDOK);
    });
    Keys(Qt::Key_S, Qt::Key_P);
    Pump(20);
    // The set-up gave the camera 10 frames; the macro changes them behind the pulser's back, to 1,
    // so the sweep and the run no longer agree.
    RunMacroText(QStringLiteral(
        "Dim e\r\nSet e = CreateObject(\"Pellam32.ExpSetup\")\r\ne.SetParam EXP_SEQUENTS, 1\r\n"));
    // Taken after the macro, so a box it might have raised is not mistaken for the reason of the
    // refusal.
    const std::size_t before = boxes.Log().size();
    Keys(Qt::Key_A, Qt::Key_A);
    Pump(100);
    EXPECT_FALSE(IsAnyControllerRunning());
    ASSERT_GT(boxes.Log().size(), before) << "the refused run says why";
    EXPECT_TRUE(boxes.Log().back().text.startsWith(
        QStringLiteral("The pulser's sweep of 10 points takes 10 frames, but the run takes 1.")))
        << boxes.Log().back().text.toStdString();
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("*_PDW*")}, QDir::Files).isEmpty());

    // With the count back at 10 the same sweep runs without being set up again, which shows that
    // the refusal left the sequence as it was.
    RunMacroText(QStringLiteral(
        "Dim e\r\nSet e = CreateObject(\"Pellam32.ExpSetup\")\r\ne.SetParam EXP_SEQUENTS, 10\r\n"));
    CheckSweep(Acquire(), QV_STROBIX);
}

// Setup > Pulsers..., the generator, its "Setup ..." sheet, Gating, Sequential, "Setup...":
// Number of Images 3 (delays 100, 200, 300 ns, 100 ns wide), Repeat Width/Delay for 2
// Exposure(s); OK, OK, OK. Acquire; every frame's gate, as the generator's log has it (the
// DG535's gates set live, the Strobix's points preloaded, each for its repeats), is the gate the
// saved values file and the Z profile's axis name for that frame. A run longer than its sweep,
// which would take the sweep again, is refused with the counts.
TEST_F(GatesAsSent, EveryFrameOfASweepWithRepeatsIsNamedByTheGateItWasTakenWith)
{
    // Processing is told not to ask before it overwrites a file, so the Z profile below is written
    // without a question.
    GetProcessDefaults()->SetLongParam(PRC_OVERWRITECONFIRM, 0);
    void* module = win32::LoadLibrary("QVTG.DLL");
    ASSERT_NE(module, nullptr);
    // Called with no buffer it returns the length of the log; called with a buffer it fills it.
    // Both uses appear below.
    auto getLog =
        reinterpret_cast<int32_t (*)(char*, int32_t)>(win32::GetProcAddress(module, "QvtgSim_GetLog"));
    auto clearLog = reinterpret_cast<void (*)()>(win32::GetProcAddress(module, "QvtgSim_ClearLog"));
    ASSERT_TRUE(getLog && clearLog);
    struct Case
    {
        int32_t type;
        fw::UINT radio;
        const char* stem;
    };
    for (const Case& c : {Case{SRS_DG535, timing::IDC_RADIO_DG535, "dg535"},
                          Case{QV_STROBIX, timing::IDC_RADIO_STROBIX, "strobix"}}) {
        SCOPED_TRACE(c.stem);
        WhenModal<timing::CPulsersDlg>([&c](timing::CPulsersDlg* pulsers) {
            pulsers->ClickControl(c.radio);
            // Waits for the common base class, so one action serves the DG535's sheet and the
            // Strobix's alike; the dynamic cast accepts derived types.
            WhenModal<timing::CTGGenSheet>([](timing::CTGGenSheet* sheet) {
                sheet->SetActivePage(1);
                auto* gating = dynamic_cast<timing::CTGGenPulsing*>(sheet->GetActivePage());
                ASSERT_NE(gating, nullptr);
                gating->ClickControl(timing::CTGGenPulsing::IDC_SEQUENTIAL);
                WhenModal<timing::CTGGenPulseSeqSetup>([](timing::CTGGenPulseSeqSetup* s) {
                    using S = timing::CTGGenPulseSeqSetup;
                    s->SetDlgItemText(S::IDC_SHOTS, QStringLiteral("3"));
                    for (fw::UINT units :
                         {S::IDC_WSTART_UNITS, S::IDC_WEND_UNITS, S::IDC_DSTART_UNITS, S::IDC_DEND_UNITS})
                        ASSERT_TRUE(s->ComboBox(units).SelectItemData(7)) << units;
                    // Three images from 100 to 300 ns make steps of 100 ns. The width starts and
                    // ends at 100 ns and so stays constant. With a repeat of 2 each gate is used
                    // for two exposures, six in all.
                    for (auto [id, value] : {std::pair{S::IDC_WSTART, "100"}, std::pair{S::IDC_WEND, "100"},
                                             std::pair{S::IDC_DSTART, "100"}, std::pair{S::IDC_DEND, "300"},
                                             std::pair{S::IDC_REPEAT, "2"}})
                        s->SetDlgItemText(id, QString::fromLatin1(value));
                    s->ClickControl(fw::IDOK);
                });
                gating->ClickControl(timing::CTGGenPulsing::IDC_SETUP);
                sheet->PressButton(fw::IDOK);
            });
            pulsers->ClickControl(timing::IDC_SETUP_PULSER);
            pulsers->ClickControl(fw::IDOK);
        });
        Keys(Qt::Key_S, Qt::Key_P);
        Pump(20);
        const auto g = uint32_t(MainFrame->m_activePulser.generator);
        ASSERT_EQ(TG().QVTG_GetType(g), c.type);
        ControllerFunctionTable* camera = GetCurrentController();
        ASSERT_NE(camera, nullptr);
        // The repeats must not multiply the frames: 3 points stay 3 frames, and each frame sums 2
        // exposures.
        EXPECT_EQ((camera->*ostrel::alias::GetSequentialFrames)(camera), 3);
        EXPECT_EQ(camera->GetAccumulations(camera), 2) << "the repeats go to accumulations";

        // Cleared right before the run, so that gates sent while the sheet was being set up are
        // not counted as exposures.
        clearLog();
        CPellamDoc* doc = Acquire();
        ASSERT_NE(doc, nullptr);
        int32_t frames = 0, accumulations = 0;
        doc->GetParam(DM_NUMFRAMES, frames);
        doc->GetParam(DM_ACCUMS, accumulations);
        ASSERT_EQ(frames, 3);
        ASSERT_EQ(accumulations, 2);

        // The generator's exposures in order: each gate (width, delay) for its repeats.
        QByteArray text(getLog(nullptr, 0) + 1, '\0');
        getLog(text.data(), int32_t(text.size()));
        // The DG535's log lines carry no count of repeats, so it is asked of the library. The
        // Strobix's lines carry their own as the sixth word.
        uint32_t repeats = 0;
        TG().QVTG_GetULongParam(g, TGC_SEQ_ACCUM_REPEAT_WIDTH_DELAY, &repeats, 0);
        std::vector<std::pair<double, double>> exposures;
        // Turns the log into one entry per exposure. Words 3 and 4 of a line are the width and the
        // delay in ms. For a repeat of 2, each of the three gates is entered twice, giving six
        // entries. Lines with another first word or another number of words are passed over.
        for (const QString& line : QString::fromLatin1(text.constData()).split(QLatin1Char('\n'))) {
            const QStringList f = line.split(QLatin1Char(' '));
            if (c.type == SRS_DG535 && f.size() == 5 && f[0] == QLatin1String("SetGateLive"))
                exposures.insert(exposures.end(), repeats, {f[3].toDouble(), f[4].toDouble()});
            if (c.type == QV_STROBIX && f.size() == 6 && f[0] == QLatin1String("Preload"))
                exposures.insert(exposures.end(), f[5].toUInt(), {f[3].toDouble(), f[4].toDouble()});
        }
        // At least as many entries as the run has exposures, 3 x 2 = 6, or the indices below would
        // run past the end.
        ASSERT_GE(exposures.size(), std::size_t(frames * accumulations)) << text.constData();
        std::vector<std::pair<double, double>> gates; // each frame's, in ms
        // Frame f is made of the exposures from f x 2 on: frame 1 of entries 0 and 1, frame 2 of 2
        // and 3, frame 3 of 4 and 5. Entries of one frame must have the same gate, or the frame
        // would sum two delays and no single name would be right for it.
        for (int32_t f = 0; f < frames; ++f) {
            for (int32_t a = 1; a < accumulations; ++a)
                EXPECT_EQ(exposures[std::size_t(f * accumulations + a)],
                          exposures[std::size_t(f * accumulations)])
                    << "frame " << f + 1 << " sums exposures of two gates";
            gates.push_back(exposures[std::size_t(f * accumulations)]);
        }
        // 100 ns is 0.0001 ms and 300 ns is 0.0003 ms. This ties the log's gates to what was
        // typed; the checks after it compare the files only with the log.
        EXPECT_NEAR(gates[0].second, 0.0001, 1e-12);
        EXPECT_NEAR(gates[2].second, 0.0003, 1e-12);

        // The values file beside the saved run: one delay and one width per frame.
        const QFileInfo saved(SaveRunAs(doc, QString::fromLatin1(c.stem)));
        const QStringList written =
            saved.dir().entryList({QString::fromLatin1(c.stem) + QStringLiteral("_PDW*")}, QDir::Files);
        ASSERT_EQ(written.size(), 1) << saved.dir().entryList().join(QLatin1Char(' ')).toStdString();
        const QByteArray bytes = program_test::ReadFile(saved.dir().filePath(written[0]));
        ASSERT_GE(bytes.size(), qsizetype(FileHeader::kSize));
        const auto header = FileHeader::FromBytes(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), FileHeader::kSize));
        ASSERT_TRUE(header.has_value());
        int32_t points = 0;
        // The values file has a header of its own, and its x size is the number of gates. It must
        // equal the frames, not the exposures: 3 and not 6.
        HeaderParams::GetParam(*header, DM_XDIM, points, 0);
        ASSERT_EQ(points, frames) << "the values file names another count of gates";
        ASSERT_GE(bytes.size(), qsizetype(FileHeader::kSize + 2 * points * sizeof(float)));
        const auto* values = reinterpret_cast<const float*>(bytes.constData() + FileHeader::kSize);
        // The delays come first and the widths follow after points entries. The pairs from the log
        // are the other way round, width first and delay second.
        for (int32_t f = 0; f < frames; ++f) {
            EXPECT_FLOAT_EQ(values[f], float(gates[std::size_t(f)].second)) << "delay of frame " << f + 1;
            EXPECT_FLOAT_EQ(values[points + f], float(gates[std::size_t(f)].first))
                << "width of frame " << f + 1;
        }

        // Z Slice from the saved run's window: its axis at each frame is that frame's delay in ns.
        auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->GetDataDocument(), doc);
        // The Z command works on the window's image, so the picture type is set before the command
        // is sent.
        window->GetDispInfo()->m_pictureType = PELLAM_IMAGE;
        MainFrame->SendMessage(fw::WM_COMMAND, CZView::kCommand, 0);
        Pump(20);
        // The profile is written beside the saved run under the run's name with _ZVU added, and it
        // stays open, so its document can be found by its path.
        const QStringList profiles =
            saved.dir().entryList({QString::fromLatin1(c.stem) + QStringLiteral("_ZVU*")}, QDir::Files);
        ASSERT_EQ(profiles.size(), 1) << saved.dir().entryList().join(QLatin1Char(' ')).toStdString();
        CPellamDoc* profile = CPellamDoc::FindOpenDocumentByPath(saved.dir().filePath(profiles[0]));
        ASSERT_NE(profile, nullptr);
        int32_t profilePoints = 0;
        profile->GetParam(DM_XDIM, profilePoints);
        EXPECT_EQ(profilePoints, frames);
        CalibRecord calib{};
        profile->ReadCalibration(calib);
        // Without the values file the profile would have no delays to calibrate by, and its axis
        // would merely count frames. At least two pairs are needed to make an axis of delays.
        ASSERT_GE(calib.pairCount, 2) << "the profile's axis is the frames, not the delays";
        // Frames count from 1 on the axis. Milliseconds times 1e6 are nanoseconds, so frame 1 has
        // to give 0.0001 x 1e6 = 100 and frame 3 has to give 300.
        for (int32_t f = 0; f < frames; ++f)
            EXPECT_NEAR(calib.PixelToUnit(f + 1), gates[std::size_t(f)].second * 1e6, 1e-3)
                << "frame " << f + 1;
        // Marked as unchanged so that closing the documents asks nothing. The second generator's
        // round then starts without the windows of the first.
        profile->SetModifiedFlag(FALSE);
        app->CloseAllDocuments(TRUE);
        Pump(10);

        // Seven frames would take the three gates twice and the first once more.
        RunMacroText(QStringLiteral(
            "Dim e\r\nSet e = CreateObject(\"Pellam32.ExpSetup\")\r\ne.SetParam EXP_SEQUENTS, 7\r\n"));
        const std::size_t before = boxes.Log().size();
        // Cleared again, so that a "Start " found afterwards could only come from the refused run.
        clearLog();
        Keys(Qt::Key_A, Qt::Key_A);
        Pump(100);
        EXPECT_FALSE(IsAnyControllerRunning());
        ASSERT_GT(boxes.Log().size(), before) << "the refused run says why";
        EXPECT_TRUE(boxes.Log().back().text.startsWith(
            QStringLiteral("The pulser's sweep of 3 points takes 3 frames, but the run takes 7.")))
            << boxes.Log().back().text.toStdString();
        QByteArray after(getLog(nullptr, 0) + 1, '\0');
        getLog(after.data(), int32_t(after.size()));
        // Copied up to the first zero byte, so the buffer's padding is not searched. The refusal
        // has to come before the generator is touched and not after it was started and stopped.
        EXPECT_FALSE(QByteArray(after.constData()).contains("Start ")) << "the generator was started";
    }
    win32::FreeLibrary(module);
}

// A sweep stored as auto_sweep2 in a data folder, then Z Slice from its data window: the
// profile finds the sweep's values file beside the run, and its axis is the gate delays.
TEST_F(GatesAsSent, TheZProfileOfASweepFindsItsValuesFile)
{
    // Unlike the untitled runs, this one has its file name before it starts, so the values file is
    // written at the end of the run and there is no Save As in between.
    const QString data = folder.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    CExpSettings* settings = appsvc::ExperimentSettings();
    ASSERT_EQ(settings->SetParam(EXP_AUTOSTORE, 1), 0);
    ASSERT_EQ(settings->SetParam(EXP_AUTOSAVE, 2), 0);
    ASSERT_EQ(settings->SetParam(EXP_OVERWRITECONFIRM, 0), 0);
    ASSERT_EQ(settings->SetStringParam(EXP_DATFILENAME, data + QStringLiteral("/auto_sweep2")), 0);
    GetProcessDefaults()->SetLongParam(PRC_OVERWRITECONFIRM, 0);
    WhenModal<timing::CPulsersDlg>([](timing::CPulsersDlg* pulsers) {
        pulsers->ClickControl(timing::IDC_RADIO_STROBIX);
        WhenModal<timing::CStrobixSheet>([](timing::CStrobixSheet* sheet) {
            SequentialFromGatingPage(sheet);
            sheet->PressButton(fw::IDOK);
        });
        pulsers->ClickControl(timing::IDC_SETUP_PULSER);
        pulsers->ClickControl(fw::IDOK);
    });
    Keys(Qt::Key_S, Qt::Key_P);
    Pump(20);
    CPellamDoc* doc = Acquire();
    ASSERT_NE(doc, nullptr);
    char field[121] = {};
    // Read from the open document: the run itself has to enter the name, since nothing saves the
    // document again afterwards.
    doc->GetParamString(DM_PULSEFILENAME, field, 120);
    EXPECT_STREQ(field, "auto_sweep2");

    auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->GetDataDocument(), doc);
    window->GetDispInfo()->m_pictureType = PELLAM_IMAGE;
    // Brings the run's window to the front, because the Z command takes its data from the active
    // window and the values file may have opened one of its own.
    MainFrame->MDIActivate(window);
    Pump(5);
    MainFrame->SendMessage(fw::WM_COMMAND, CZView::kCommand, 0);
    Pump(20);
    const QStringList profiles = QDir(data).entryList({QStringLiteral("auto_sweep2_ZVU*")}, QDir::Files);
    ASSERT_EQ(profiles.size(), 1) << QDir(data).entryList().join(QLatin1Char(' ')).toStdString();
    CPellamDoc* profile = CPellamDoc::FindOpenDocumentByPath(QDir(data).filePath(profiles[0]));
    ASSERT_NE(profile, nullptr);
    CalibRecord calib{};
    profile->ReadCalibration(calib);
    EXPECT_GE(calib.pairCount, 2) << "the profile's axis is the frames, not the delays";
    // The label shows that the axis is in nanoseconds, the unit the delays of a gate are read in,
    // although the values file holds milliseconds.
    EXPECT_STREQ(calib.calibLabel.data(), "nanoSecs");
}

// A sweep run without a data file name: its values wait for the run's file, File > Save As
// writes them beside it, and Z Slice from the saved window finds them for its delay axis.
TEST_F(GatesAsSent, AnUntitledSweepsValuesGoBesideTheFileItIsSavedAsAndItsZProfileFindsThem)
{
    GetProcessDefaults()->SetLongParam(PRC_OVERWRITECONFIRM, 0);
    WhenModal<timing::CPulsersDlg>([](timing::CPulsersDlg* pulsers) {
        pulsers->ClickControl(timing::IDC_RADIO_STROBIX);
        WhenModal<timing::CStrobixSheet>([](timing::CStrobixSheet* sheet) {
            SequentialFromGatingPage(sheet);
            sheet->PressButton(fw::IDOK);
        });
        pulsers->ClickControl(timing::IDC_SETUP_PULSER);
        pulsers->ClickControl(fw::IDOK);
    });
    Keys(Qt::Key_S, Qt::Key_P);
    Pump(20);
    CPellamDoc* doc = Acquire();
    ASSERT_NE(doc, nullptr);
    // An untitled run has no path yet. This is the condition under which its values have to wait
    // for a file.
    EXPECT_TRUE(doc->GetPathName().isEmpty());
    // Saves the run as "sweep" on the way and checks the values file beside it. From here on the
    // document has a path, which the search for the profile below uses.
    CheckSweep(doc, QV_STROBIX);
    if (HasFatalFailure()) return;

    // Looked up again after the save: the window must still be the run's own, now under its new
    // name.
    auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->GetDataDocument(), doc);
    window->GetDispInfo()->m_pictureType = PELLAM_IMAGE;
    MainFrame->SendMessage(fw::WM_COMMAND, CZView::kCommand, 0);
    Pump(20);
    const QDir saved(QFileInfo(doc->GetPathName()).path());
    const QStringList profiles = saved.entryList({QStringLiteral("sweep_ZVU*")}, QDir::Files);
    ASSERT_EQ(profiles.size(), 1) << saved.entryList().join(QLatin1Char(' ')).toStdString();
    CPellamDoc* profile = CPellamDoc::FindOpenDocumentByPath(saved.filePath(profiles[0]));
    ASSERT_NE(profile, nullptr);
    CalibRecord calib{};
    profile->ReadCalibration(calib);
    EXPECT_GE(calib.pairCount, 2) << "the profile's axis is the frames, not the delays";
    EXPECT_STREQ(calib.calibLabel.data(), "nanoSecs");
}

// Vantor Triggers page: a frequency past the generator's range is refused where it is typed,
// naming the range; 40000 Hz is stored as 40000 and shown so on reopening.
TEST_F(GatesAsSent, TheVantorFrequencyTakesItsWholeRangeAndRefusesWhatIsOutside)
{
    UseVantor();
    if (HasFatalFailure()) return;
    QStringList seen;
    // Opens the sheet on the Triggers page and hands both to act. It is used twice, once to type
    // and once to look at what was kept. The function object is copied into the inner action,
    // because the parameter itself is gone when a later timer tick runs.
    auto openTriggers = [&](std::function<void(timing::CVantorSheet*, timing::CVantorTriggers*)> act) {
        WhenModal<timing::CVantorSheet>([act](timing::CVantorSheet* sheet) {
            sheet->SetActivePage(0);
            auto* triggers = dynamic_cast<timing::CVantorTriggers*>(sheet->GetActivePage());
            ASSERT_NE(triggers, nullptr);
            act(sheet, triggers);
        });
        MainFrame->UpdateCommandUI();
        MainFrame->SendMessage(fw::WM_COMMAND, cmd::SetupPulser, 0);
        Pump(10);
    };
    using T = timing::CVantorTriggers;
    openTriggers([&](timing::CVantorSheet* sheet, T* page) {
        // The frequency belongs to the internal trigger, so that one is chosen first. It is
        // clicked only when it is not already on.
        if (!page->IsDlgButtonChecked(T::IDC_INTERNAL)) page->ClickControl(T::IDC_INTERNAL);
        // Tab moves the focus only in the active window.
        sheet->GetSafeHwnd()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet->GetSafeHwnd()));
        const std::size_t before = boxes.Log().size();
        Type(page, T::IDC_FREQ, "99999999");
        // Tab takes the focus away from the edit, and that is when the value is checked; typing
        // alone raises no box.
        QTest::keyClick(page->GetControl(T::IDC_FREQ), Qt::Key_Tab);
        Pump(5);
        // Collected before the attempt to change the page. That attempt may complain about the
        // same value once more, and the list compared below has to hold just the box raised by
        // Tab.
        for (std::size_t i = before; i < boxes.Log().size(); ++i)
            seen << boxes.Log()[i].text;
        // The refused number may still stand in the edit, but it must not have reached the record
        // that OK would store.
        EXPECT_NE(sheet->Record().triggerFrequency, 99999999.0);
        // The refused value holds the user on the page. SetActivePage returns false, and the edit
        // is still there to be corrected in the next step.
        EXPECT_FALSE(sheet->SetActivePage(1)) << "the page was left on a refused value";
        Type(page, T::IDC_FREQ, "40000");
        QTest::keyClick(page->GetControl(T::IDC_FREQ), Qt::Key_Tab);
        Pump(5);
        EXPECT_EQ(sheet->Record().triggerFrequency, 40000.0);
        sheet->PressButton(fw::IDOK);
    });
    // 99999999 is above the top of 100000 Hz. The text names the value, the range and the unit, so
    // the user can see what would be taken.
    EXPECT_EQ(seen, QStringList{QStringLiteral("Frequency 99999999 Hz Is Out Of Range (1 - 100000 Hz)")});
    // Opened a second time to read the number from storage. Cancel closes it without writing
    // anything.
    openTriggers([&](timing::CVantorSheet* sheet, T* page) {
        EXPECT_EQ(page->GetDlgItemText(T::IDC_FREQ), QStringLiteral("40000"));
        sheet->PressButton(fw::IDCANCEL);
    });
}

// ---- Strobix gate-mode preferences -------------------------------------------------------

using timing::CPreferencesStrobix;
using P = CPreferencesStrobix;

// Adds to the fixture a Strobix in use and the simulated camera's log of calls. With the log the
// tests can tell whether the preferences dialog has touched the live controller. Known() gives the
// stored values each test starts from, and Stored() reads back what the dialog left.
class StrobixPreferences : public TimingPrograms
{
protected:
    void SetUp() override
    {
        // The base class stops at its first failed assertion but returns here all the same, so the
        // failure has to be asked for before the next step uses the program.
        TimingPrograms::SetUp();
        if (HasFatalFailure()) return;
        UseStrobix();
        if (HasFatalFailure()) return;
        MainFrame->UpdateCommandUI(); // as the idle time after the Pulsers dialog does
        // Found by name in the camera library. LiveSets calls through the pointer without checking
        // it, so SetUp fails when it is missing.
        getCallLog = reinterpret_cast<OstrelSim_GetCallLog_fn>(hw::ManagerProc("OstrelSim_GetCallLog"));
        ASSERT_NE(getCallLog, nullptr);
    }
    void TearDown() override
    {
        // A test that fails while a macro is being recorded leaves the recorder on. It is stopped
        // while the program is still there, before the base class ends it.
        ui::OnStopRecording();
        TimingPrograms::TearDown();
    }
    // Setup > Preferences > Strobix Gate Mode, from the keyboard; act runs inside the dialog.
    void OpenFromMenu(std::function<void(P*)> act)
    {
        // Shared and not a local variable: if the dialog came up late, its action would still
        // write here after this function had returned.
        auto done = std::make_shared<bool>(false);
        WhenModal<P>([act, done](P* d) {
            act(d);
            *done = true;
        });
        // The first two keys only open the submenu, so no dialog is on the screen yet when Keys
        // returns.
        Keys(Qt::Key_S, Qt::Key_R);
        QMenu* submenu = nullptr;
        // The submenu becomes the active popup some time after its parent has. The title is
        // compared so that the S is not sent to the Setup menu, where it could choose another
        // item.
        ASSERT_TRUE(PumpUntil(
            [&] {
                submenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return submenu && submenu->title() == QStringLiteral("P&references...");
            },
            2000));
        QTest::keyClick(submenu, Qt::Key_S);
        // The wait is longer than the 500 ticks of 10 ms that WhenModal allows, so its message,
        // which names the missing type, comes first.
        EXPECT_TRUE(PumpUntil([done] { return *done; }, 6000)) << "the dialog did not come up";
        Pump(20);
    }
    static void Choose(P* d, fw::UINT combo, std::intptr_t data)
    {
        // Goes through the control's selection, so the dialog reacts to the new entry as to a
        // user's choice; the tests look at what it shows afterwards.
        fw::CComboBox box = d->ComboBox(combo);
        for (int i = 0; i < box.GetCount(); ++i)
            if (box.GetItemData(i) == data) d->SelectControlItem(combo, i);
    }
    // isHidden() tells whether the control itself was hidden. It does not depend on its parents
    // being on the screen, as isVisible() would. A control that does not exist counts as not
    // shown.
    static bool Shown(P* d, fw::UINT id) { return d->GetControl(id) && !d->GetControl(id)->isHidden(); }
    // The live controller's SetParam calls since the last look.
    int LiveSets()
    {
        // The last argument empties the log, so each call counts from the one before it. The
        // returned number may be larger than the buffer; it is cut to 4096 before the entries are
        // counted, so the search stays within the array.
        int32_t calls[4096];
        const int32_t n = getCallLog(GetCurrentController(), calls, 4096, 1);
        return int(std::count(calls, calls + std::min(n, int32_t(4096)), int32_t(OSTREL_SLOT_SetParam)));
    }
    static timing::GatedExposurePreferences Stored() { return timing::ReadStoredGatedExposure(QV_STROBIX); }
    // A fixed set of preferences. The tests change some of these values and compare the rest, so
    // an unwanted change to a field shows up. Unit code 2 is milliseconds.
    static timing::GatedExposurePreferences Known()
    {
        timing::GatedExposurePreferences r;
        r.exposure = 12.5, r.units = 2, r.timingMode = 1, r.triggeredMode = 0, r.continuousCleans = 0;
        r.externalTrigger = 0, r.shutterControl = 1, r.shutterPreOpen = 1;
        return r;
    }
    // Field by field, so a failure names the preference that differs.
    static void ExpectSame(const timing::GatedExposurePreferences& a, const timing::GatedExposurePreferences& b)
    {
        EXPECT_DOUBLE_EQ(a.exposure, b.exposure);
        EXPECT_EQ(a.units, b.units);
        EXPECT_EQ(a.timingMode, b.timingMode);
        EXPECT_EQ(a.triggeredMode, b.triggeredMode);
        EXPECT_EQ(a.continuousCleans, b.continuousCleans);
        EXPECT_EQ(a.externalTrigger, b.externalTrigger);
        EXPECT_EQ(a.shutterControl, b.shutterControl);
        EXPECT_EQ(a.shutterPreOpen, b.shutterPreOpen);
    }
    // The user's OK ends the modal run a script's GoModal starts.
    static void OkWhenTheScriptGoesModal()
    {
        // Searches the top-level windows for one that is in its modal loop. A script's object has
        // its window before GoModal, so the window alone does not mean that the user may press OK
        // yet; pressed too early, it would cut off the script's remaining settings.
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = dynamic_cast<P*>(fw::CWnd::FromHandlePermanent(w)); d && d->IsInModalLoop()) {
                    // Stopped before the click, since the click runs program code that may pump
                    // events and bring on another tick.
                    timer->stop();
                    timer->deleteLater();
                    d->ClickControl(fw::IDOK);
                    return;
                }
        });
        timer->start();
    }
    OstrelSim_GetCallLog_fn getCallLog = nullptr;
};

// Follows the texts of the exposure edit into the dialog's record as they change, then the
// conversion on a change of unit, and last what OK stores.
TEST_F(StrobixPreferences, ExposureTextsAndUnitChangesAreCheckedAndConverted)
{
    // The dialog starts in the camera's units: milliseconds here.
    GetCurrentController()->SetExposureTimeAndUnits(GetCurrentController(), 10.0, 2);
    MainFrame->UpdateCommandUI();
    ASSERT_TRUE(IsCommandEnabled(P::kCommand));
    // Written before the dialog opens, because the dialog reads its values from there. Its 12.5
    // appears as "12.50", with two decimals in milliseconds.
    timing::WriteStoredGatedExposure(QV_STROBIX, Known());
    OpenFromMenu([this](P* d) {
        EXPECT_EQ(d->GetDlgItemText(P::IDC_EXPOSURE), QStringLiteral("12.50"));
        EXPECT_EQ(d->Record().units, 2);
        // The order of the rows matters: "5x" is refused and has to leave the 5 of the row before
        // it. An empty text is taken as 0 without a box, and "5." is a number still being typed,
        // so it may not be refused either.
        const struct {
            const char* text;
            bool refused;
            double kept;
        } cases[] = {{"5.", false, 5.0}, {"5x", true, 5.0}, {"", false, 0.0}, {"7.25", false, 7.25}};
        for (const auto& c : cases) {
            // Emptied for each text, so the number of boxes belongs to this text alone.
            fw::MessageBoxService::ClearLog();
            d->SetDlgItemText(P::IDC_EXPOSURE, QString::fromLatin1(c.text));
            EXPECT_EQ(boxes.Log().size(), c.refused ? 1u : 0u) << c.text;
            if (c.refused && !boxes.Log().empty()) {
                EXPECT_EQ(boxes.Log().back().text, QStringLiteral("INVALID INPUT !"));
            }
            EXPECT_DOUBLE_EQ(d->Record().exposure, c.kept) << c.text;
        }
        // Milliseconds to seconds: 1500 becomes 1.500, three decimals.
        d->SetDlgItemText(P::IDC_EXPOSURE, QStringLiteral("1500"));
        // The value is converted and not just relabelled: 1500 ms become 1.5 s, both in the edit
        // and in the record.
        Choose(d, P::IDC_UNITS, 3);
        EXPECT_EQ(d->GetDlgItemText(P::IDC_EXPOSURE), QStringLiteral("1.500"));
        EXPECT_EQ(d->Record().units, 3);
        EXPECT_DOUBLE_EQ(d->Record().exposure, 1.5);
        d->ClickControl(fw::IDOK);
    });
    EXPECT_DOUBLE_EQ(Stored().exposure, 1.5);
    EXPECT_EQ(Stored().units, 3);
}

// To know which controls fit a timing mode, the dialog has to ask a controller. This test makes
// sure that it asks one of its own: the live controller gets no parameter, keeps its mode and
// stays the current one. It also shows that Cancel drops each change made.
TEST_F(StrobixPreferences, ATimingModeWithoutPreOpenHidesItWithoutTouchingTheLiveControllerAndCancelStoresNothing)
{
    timing::WriteStoredGatedExposure(QV_STROBIX, Known());
    ControllerFunctionTable* live = GetCurrentController();
    int32_t modeBefore = 0;
    live->GetParam(live, ostrel::EXP_TIMING_MODE, &modeBefore);
    MainFrame->UpdateCommandUI();
    EXPECT_TRUE(IsCommandEnabled(P::kCommand));
    bool opened = false;
    OpenFromMenu([&](P* d) {
        opened = true;
        EXPECT_EQ(d->GetSafeHwnd()->windowTitle(), QStringLiteral("Strobix Gate Mode Preferences"));
        EXPECT_TRUE(Shown(d, P::IDC_PRE_OPEN));
        EXPECT_TRUE(Shown(d, P::IDC_CONT_CLEANS));
        // Called only to empty the log. Calls made while the dialog was opening must not count
        // against the choice that follows.
        LiveSets();
        Choose(d, P::IDC_TIMING_MODE, 27); // Internal Trigger
        EXPECT_FALSE(Shown(d, P::IDC_PRE_OPEN));
        EXPECT_TRUE(Shown(d, P::IDC_CONT_CLEANS));
        EXPECT_EQ(LiveSets(), 0) << "the live controller's timing mode was set";
        // Another mode brings the control back, so hiding it is not final and the dialog works it
        // out anew for each choice.
        Choose(d, P::IDC_TIMING_MODE, 26);
        EXPECT_TRUE(Shown(d, P::IDC_PRE_OPEN));
        // Two more changes, so that Cancel has something to throw away besides the timing mode.
        d->ClickControl(P::IDC_TRIGGERED);
        d->SetDlgItemText(P::IDC_EXPOSURE, QStringLiteral("99"));
        d->ClickControl(fw::IDCANCEL);
    });
    ASSERT_TRUE(opened);
    // The pointer is compared with the one from before: a controller made for the dialog's
    // questions must not stay behind as the current one.
    EXPECT_EQ(GetCurrentController(), live) << "the scratch controller took the live one's place";
    int32_t modeAfter = 0;
    live->GetParam(live, ostrel::EXP_TIMING_MODE, &modeAfter);
    EXPECT_EQ(modeAfter, modeBefore);
    ExpectSame(Stored(), Known());
}

// A script sets its values before the dialog runs. They are stored only by the user's OK, which
// the timer armed here presses once GoModal is on.
TEST_F(StrobixPreferences, AScriptSetsTimingModeAndCleansAndItsOkStoresThem)
{
    timing::WriteStoredGatedExposure(QV_STROBIX, Known());
    OkWhenTheScriptGoesModal();
    QString shown;
    ASSERT_EQ(lumetra::test::RunVbScript(QStringLiteral("Dim p: Set p = CreateObject(\"Pellam32.PreferencesStrobixUI\")\r\n"
                                                        "p.SetTimingMode 27\r\np.EnableContCleans True\r\n"
                                                        "p.SetExposure 40\r\np.GoModal\r\nSet p = Nothing\r\n"),
                                         &shown),
              com::S_OK)
        << shown.toStdString();
    EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
    // Starts from the stored values and changes just what the script set, so the comparison also
    // proves that the script's object kept all the others.
    timing::GatedExposurePreferences expected = Known();
    expected.timingMode = 27, expected.continuousCleans = 1, expected.exposure = 40;
    // The units are the camera's own.
    expected.units = int16_t(GetCurrentController()->GetExposureUnits(GetCurrentController()));
    ExpectSame(Stored(), expected);
}

// Records a visit to the dialog as a macro, then puts the old values back and runs the recorded
// lines. The replay has to store the same record as the user's OK did, which ties the recorder's
// text to the object's methods.
TEST_F(StrobixPreferences, RecordedOkReplaysToTheSameStoredValues)
{
    timing::WriteStoredGatedExposure(QV_STROBIX, Known());
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    OpenFromMenu([](P* d) {
        d->SetDlgItemText(P::IDC_EXPOSURE, QStringLiteral("250"));
        Choose(d, P::IDC_TIMING_MODE, 3); // External Sync
        d->ClickControl(P::IDC_CONT_CLEANS);
        d->ClickControl(P::IDC_PRE_OPEN); // off
        Choose(d, P::IDC_SHUTTER, 2);
        d->ClickControl(fw::IDOK);
    });
    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    ASSERT_NE(macro, nullptr);
    // Read before the recording is stopped, while the document is known to be the one being
    // recorded into.
    const QString text = macro->GetText();
    ui::OnStopRecording();
    const timing::GatedExposurePreferences recorded = Stored();
    EXPECT_EQ(recorded.timingMode, 3);
    EXPECT_EQ(recorded.continuousCleans, 1);
    EXPECT_EQ(recorded.shutterPreOpen, 0);
    EXPECT_DOUBLE_EQ(recorded.exposure, 250);
    // Settings that were not touched are recorded as well, such as the trigger mode, which is off
    // in Known(). The macro therefore sets the whole record, whatever is stored when it is
    // replayed.
    for (const char* line : {"CreateObject(\"Pellam32.PreferencesStrobixUI\")", ".SetExposure 250 ' Set using selected units",
                             ".SetTimingMode 3 ' Set to External Sync", ".EnableContCleans True",
                             ".EnablePreOpen False", ".EnableTrigMode False"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();

    // Stored values changed meanwhile: the replay, with the user's OK, brings the recorded ones back.
    timing::WriteStoredGatedExposure(QV_STROBIX, Known());
    QString script;
    QString object;
    // Picks the lines for the preferences object out of the recording. The object's name stands
    // between "Dim " and the colon: in "Dim p: Set p = ..." the colon is at index 5, so 5 - 4 = 1
    // character is taken, "p". Later lines that begin with this name are its calls.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString l = line.trimmed();
        if (l.startsWith(QLatin1String("Dim ")) && l.contains(QLatin1String("PreferencesStrobixUI")))
            object = l.mid(4, l.indexOf(QLatin1Char(':')) - 4);
        if (!object.isEmpty() && l.startsWith(object)) script += l + QStringLiteral("\r\n");
        else if (l.startsWith(QLatin1String("Dim ")) && !object.isEmpty() && script.isEmpty())
            script += l + QStringLiteral("\r\n");
    }
    ASSERT_FALSE(object.isEmpty()) << text.toStdString();
    // The recording holds no call that runs the dialog, so GoModal is added at the end. Without it
    // there would be no OK and nothing would be stored.
    script = QStringLiteral("Dim %1: Set %1 = CreateObject(\"Pellam32.PreferencesStrobixUI\")\r\n").arg(object) +
             script + object + QStringLiteral(".GoModal\r\n");
    OkWhenTheScriptGoesModal();
    QString shown;
    ASSERT_EQ(lumetra::test::RunVbScript(script, &shown), com::S_OK) << script.toStdString() << shown.toStdString();
    // Compared with the values read after the recorded OK, not with constants, so each field has
    // to come back, also those not checked one by one above.
    ExpectSame(Stored(), recorded);
}

// Covers both ways to the dialog, opened by the program and made by a script, while no generator
// is in use.
TEST_F(StrobixPreferences, WithoutAnActivePulserTheDialogSaysSoAndStoresNothing)
{
    timing::WriteStoredGatedExposure(QV_STROBIX, Known());
    // The generator is taken away behind the program's back and put back at the end, because
    // reading the stored values and ending the program should find the state that the fixture set
    // up.
    const intptr_t kept = MainFrame->m_activePulser.generator;
    MainFrame->m_activePulser.generator = 0;
    MainFrame->UpdateCommandUI();
    fw::MessageBoxService::ClearLog();
    P dialog(MainFrame);
    // Goes with the test: a timer left running would reach into the next test's dialog.
    QTimer close;
    close.setSingleShot(true);
    QObject::connect(&close, &QTimer::timeout, [&] {
        // A way out only: the dialog is expected to close by itself. If it is still running after
        // two seconds, OK ends its modal loop and the checks below report the failure instead of
        // the test hanging.
        if (dialog.IsWindow() && dialog.IsInModalLoop()) dialog.ClickControl(fw::IDOK);
    });
    close.start(2000);
    dialog.DoModal();
    ASSERT_FALSE(boxes.Log().empty());
    // The first box has to name the reason. Entries after it are not looked at.
    EXPECT_EQ(boxes.Log().front().text, QStringLiteral("Active Pulser Not Found"));
    // A script's object closes likewise; its later calls change nothing.
    EXPECT_EQ(lumetra::test::RunVbScript(QStringLiteral("Dim p: Set p = CreateObject(\"Pellam32.PreferencesStrobixUI\")\r\n"
                                                        "p.SetTimingMode 27\r\np.EnablePreOpen False\r\n"
                                                        "Set p = Nothing\r\n")),
              com::S_OK);
    MainFrame->m_activePulser.generator = kept;
    // Known() was written at the start. Neither the dialog nor the script's calls, which would
    // have set mode 27 and switched pre-open off, may have changed it.
    ExpectSame(Stored(), Known());
}

} // namespace
