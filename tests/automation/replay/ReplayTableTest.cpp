// Every recordable family, end to end in the program of this process: a session is recorded
// from the real main frame's menus, toolbars and dialogs, the macro saved to a file, the
// program restarted on a fresh profile, and the saved file run through Macro > Execute Macro.
// Each replay must end without a script error and leave the settings the session left. A
// whole day of work replays so too, with nobody to answer its questions.
#include "acquisition/dialogs/CameraStateDlg.h"
#include "app/mainframe/SplashWindow.h"
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/MainFrame.h"
#include "app/mainframe/PellamToolBar.h"
#include "app/application/PellamDocMgr.h"
#include "automation/macros/MacroDoc.h"
#include "automation/server/PellamTypeLib.h"
#include "calibration/CalibDialogs.h"
#include "calibration/CalibrationCommands.h"
#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "display/GrafState.h"
#include "display/PaneView.h"
#include "display/dialogs/BrightContrastDlg.h"
#include "display/dialogs/DisplayLayout.h"
#include "display/dialogs/LayoutGeneral.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "fileinfo/FInfoPages.h"
#include "fileinfo/FileInfo.h"
#include "experiment/setup/ppExpSetADC.h"
#include "experiment/setup/ppExpSetCorrect.h"
#include "experiment/setup/ppExpSetDataFile.h"
#include "experiment/setup/ppExpSetMain.h"
#include "experiment/setup/ppExpSetProcess.h"
#include "experiment/setup/ppExpSetROI.h"
#include "experiment/setup/ppExpSetTiming.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "hardware/setup/PpHWSetCleansSkips.h"
#include "hardware/setup/PsHwSetup.h"
#include "platform/framework/dialogs/FileDialog.h"
#include "platform/framework/docview/DocManager.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/Registry.h"
#include "processing/ProcCmd.h"
#include "processing/ProcMathFrame.h"
#include "processing/ProcMathSheet.h"
#include "processing/ProcessOrient.h"
#include "processing/ProcessStats.h"
#include "processing/ProcessDefaults.h"
#include "processing/improc/ppImProcBase.h"
#include "processing/improc/ppImProcIn.h"
#include "processing/improc/ppImProcOps.h"
#include "processing/improc/ppImProcOut.h"
#include "processing/improc/psImProc.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/processing/proctools/ProcToolsFixture.h"
#include "timing/GenPulsing.h"
#include "timing/GenSheet.h"
#include "timing/PulseSeqSetup.h"
#include "timing/PulsersDlg.h"
#include "timing/StrobixSheet.h"
#include "timing/TimingGenerator.h"
#include "ui/MacroRecorder.h"

#include <QComboBox>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <cctype>
#include <cstring>

inline void PrintTo(const QStringList& l, std::ostream* os)
{
    for (const QString& s : l)
        *os << "\n  " << s.toStdString();
}

namespace {

using namespace program_test;
using fw::UINT;

constexpr int kW = 64, kH = 32;

double Ramp(int, int i) { return 100 + (i * 37) % 3000; }

// What a family's session leaves, as lines of text so a difference reads plainly.
using Settings = QStringList;

class ReplayProgram : public ::testing::Test
{
protected:
    // The pulser families need a gated camera.
    virtual bool GatedCamera() const { return false; }

    void SetUp() override
    {
        static bool registered = false;
        if (!registered) {
            com::TypeLib::Register(&automation::PellamTypeLib());
            registered = true;
        }
        ASSERT_TRUE(files.isValid());
        // Files a run or a pulser writes beside the current folder go to the test's own.
        previousFolder = QDir::currentPath();
        QDir::setCurrent(files.path());
        input = program_test::WriteFile(files, QStringLiteral("ramp.kxd"), kW, kH, 2, X_UINT16, Ramp);
        ASSERT_FALSE(input.isEmpty());
        second = program_test::WriteFile(files, QStringLiteral("steps.kxd"), kW, kH, 2, X_FLOAT,
                                         [](int f, int i) { return (i % 4) * 1.5 - f; });
        ASSERT_FALSE(second.isEmpty());
        spectrum = program_test::WriteFile(files, QStringLiteral("spectrum.kxd"), 12, 1, 1, X_UINT16, [](int, int i) {
            const double peak[] = {0, 0, 0, 1, 4, 9, 4, 1, 0, 0, 0, 0};
            return peak[i];
        });
        ASSERT_FALSE(spectrum.isEmpty());
        FreshProgram();
    }
    void TearDown() override
    {
        ui::OnStopRecording();
        ExitProgram(app);
        ui::ResetRecorderStateForTests();
        fw::MessageBoxService::Reset();
        QDir::setCurrent(previousFolder);
    }

    // The program started on a profile nobody used: new configuration and data folders.
    void FreshProgram()
    {
        if (app) ExitProgram(app);
        win32::RegUnloadHives();
        profiles.push_back(std::make_unique<QTemporaryDir>());
        const QString root = profiles.back()->path();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const QString path = root + QLatin1Char('/') + QLatin1String(name);
            QDir().mkpath(path);
            qputenv(name, path.toLocal8Bit());
        }
        ui::ResetRecorderStateForTests();
        // A gated camera's start asks how the camera comes up.
        const bool gated = GatedCamera();
        ASSERT_TRUE(!gated || !WriteGatedCameraDefaults().isEmpty());
        if (gated)
            StartGatedProgram(app);
        else
            StartProgram(app);
        ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
        CPellamDocMgr::SetFilePrompt([this](QStringList& names, fw::BOOL, const QStringList&, int, const QString&) {
            names = QStringList{input};
            return 1;
        });
        // A new window is not scaled by itself: only a recorded command scales it.
        GetGrafState()->m_initAutoscale = 0;
        GetGrafState()->m_initAutoAuto = 0;
        GetGrafState()->m_saveWindowPos = 0;
        GetProcessDefaults()->SetLongParam(PRC_OVERWRITECONFIRM, 0);
    }

    static void Menu(UINT id)
    {
        QAction* item = MenuItem(id);
        ASSERT_NE(item, nullptr) << id;
        ASSERT_TRUE(item->isEnabled()) << id;
        item->trigger();
        Pump(20);
    }

    // File > Open of the ramp file (the prompt answers with it); its window.
    CSplitFrame* OpenInput()
    {
        Menu(fw::ID_FILE_OPEN);
        Pump(30);
        return WindowOf(input);
    }
    static CSplitFrame* WindowOf(const QString& path)
    {
        for (CSplitFrame* frame : DataWindowList::All())
            if (frame->GetDataDocument() && frame->GetDataDocument()->GetPathName() == path) return frame;
        return nullptr;
    }
    static void Activate(CSplitFrame* window)
    {
        MainFrame->MDIActivate(window);
        Pump(20);
    }
    // A click of the left button at a point of the window's data pane (its largest); the
    // cursor goes there.
    static void ClickIn(CSplitFrame* window, QPoint at)
    {
        QWidget* pane = nullptr;
        for (QWidget* w : window->widget()->findChildren<QWidget*>())
            if (dynamic_cast<CPaneView*>(fw::CWnd::FromHandlePermanent(w)) && w->isVisible() &&
                (!pane || w->width() * w->height() > pane->width() * pane->height()))
                pane = w;
        ASSERT_NE(pane, nullptr) << "the window has no pane to click";
        const CDataCursor before = window->GetDispInfo()->m_cursor;
        QTest::mouseClick(pane, Qt::LeftButton, Qt::NoModifier, at);
        Pump(50);
        const CDataCursor& after = window->GetDispInfo()->m_cursor;
        ASSERT_TRUE(after.indexX != before.indexX || after.indexY != before.indexY) << "the click moved no cursor";
    }
    static QAction* WindowToolButton(CSplitFrame* window, UINT id)
    {
        for (QToolBar* bar : window->widget()->findChildren<QToolBar*>())
            for (QAction* a : bar->actions())
                if (fw::ActionCommandId(a) == id) return a;
        return nullptr;
    }

    // Hands the next modal window of type T to answer, which must end it; a modal window of
    // another type, or none within five seconds, is cancelled so that the test never hangs.
    template <class T>
    static void AnswerModal(std::function<void(T&)> answer)
    {
        auto* timer = new QTimer;
        auto* waited = new QElapsedTimer;
        waited->start();
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, waited, answer] {
            QWidget* modal = QApplication::activeModalWidget();
            T* found = nullptr;
            for (QWidget* w = modal; w && !found; w = w->parentWidget())
                found = dynamic_cast<T*>(fw::CWnd::FromHandlePermanent(w));
            if (!found && waited->elapsed() < 5000) return;
            timer->stop();
            timer->deleteLater();
            delete waited;
            if (found) {
                answer(*found);
            } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                ADD_FAILURE() << "not the modal window expected";
                dialog->reject();
            }
        });
        timer->start();
    }

    // A button of the main frame's toolbars, put on the custom bar as the user's customising
    // does when no bar carries it; its state brought up to date.
    static QAction* MainToolButton(UINT id)
    {
        auto find = [id]() -> QAction* {
            for (QToolBar* bar : MainFrame->widget()->findChildren<QToolBar*>())
                for (QAction* a : bar->actions())
                    if (fw::ActionCommandId(a) == id) return a;
            return nullptr;
        };
        if (!find()) AddCustomToolButton(id);
        MainFrame->SendMessage(fw::WM_IDLEUPDATECMDUI, TRUE, 0);
        return find();
    }
    // The gating page of a generator sheet: Sequential, and its set-up with that many shots.
    static void SequentialShots(timing::CTGGenSheet& sheet, const QString& shots)
    {
        sheet.SetActivePage(1);
        auto* gating = dynamic_cast<timing::CTGGenPulsing*>(sheet.GetActivePage());
        ASSERT_NE(gating, nullptr);
        gating->ClickControl(timing::CTGGenPulsing::IDC_SEQUENTIAL);
        AnswerModal<timing::CTGGenPulseSeqSetup>([shots](timing::CTGGenPulseSeqSetup& setup) {
            setup.SetDlgItemText(timing::CTGGenPulseSeqSetup::IDC_SHOTS, shots);
            setup.ClickControl(fw::IDOK);
        });
        gating->ClickControl(timing::CTGGenPulsing::IDC_SETUP);
    }
    // The active generator's type and the shots it handed the camera.
    static Settings PulserOf()
    {
        const auto generator = uint32_t(MainFrame->m_activePulser.generator);
        ControllerFunctionTable* c = GetCurrentController();
        return {QStringLiteral("generator type %1").arg(generator ? TG().QVTG_GetType(generator) : -1),
                QStringLiteral("camera shots %1").arg(c ? (c->*ostrel::alias::GetSequentialFrames)(c) : -1)};
    }

    // Text typed into an edit of a page, and the edit left.
    static void Type(fw::CPropertyPage& page, UINT id, const QString& value)
    {
        page.GetSheet()->SetActivePage(&page);
        page.SetDlgItemText(id, value);
        page.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::WORD(id), fw::EN_KILLFOCUS),
                         reinterpret_cast<fw::LPARAM>(page.GetControl(id)));
    }
    static void Click(fw::CPropertyPage& page, UINT id)
    {
        page.GetSheet()->SetActivePage(&page);
        page.ClickControl(id);
    }
    // The pixels of an open result document, counted and summed.
    static Settings ResultOf(const QString& path)
    {
        const std::vector<double> pixels = OpenPixels(path);
        double sum = 0;
        for (double p : pixels) sum += p;
        return {QStringLiteral("%1 pixels, sum %2").arg(pixels.size()).arg(sum, 0, 'g', 12)};
    }

    static Settings DisplayOf(CSplitFrame* window)
    {
        if (!window) return {QStringLiteral("no window")};
        const CDispInfo& d = *window->GetDispInfo();
        return {QStringLiteral("type %1").arg(d.m_pictureType), QStringLiteral("colour bar %1").arg(d.m_colourBarOn),
                QStringLiteral("info bar %1").arg(d.m_infoBarOn), QStringLiteral("toolbar %1").arg(d.m_toolBarOn),
                QStringLiteral("x section %1").arg(d.m_hCrossSectionOn), QStringLiteral("y section %1").arg(d.m_vCrossSectionOn),
                QStringLiteral("x axis %1").arg(d.m_xAxisOn), QStringLiteral("fixed zoom %1").arg(d.m_autoZoom),
                QStringLiteral("intensity %1 .. %2").arg(d.m_intensity.low).arg(d.m_intensity.high),
                QStringLiteral("brightness %1 contrast %2").arg(d.GetBrightness()).arg(d.GetContrast())};
    }

    // Records the session from Macro > Record Macro to Macro > Stop Recording and saves the
    // macro; answers the saved file.
    QString Record(const char* name, const std::function<void()>& session)
    {
        Menu(ui::ID_MACRO_RECORD);
        automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
        EXPECT_NE(macro, nullptr);
        if (!macro) return {};
        session();
        Pump(30);
        Menu(ui::ID_MACRO_STOP);
        const QString path = files.filePath(QString::fromLatin1(name) + QStringLiteral(".vbs"));
        EXPECT_TRUE(macro->OnSaveDocument(path));
        text = macro->GetText();
        return path;
    }

    // Macro > Execute Macro, the file chosen in its dialog; answers the texts of the boxes
    // shown meanwhile.
    QStringList Execute(const QString& path)
    {
        const std::size_t before = boxes.Log().size();
        bool answered = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* files = dialog ? dynamic_cast<fw::CFileDialog*>(fw::CWnd::FromHandle(dialog)) : nullptr;
            if (!files || answered) return;
            answered = true;
            poll.stop();
            files->SetFileNameText(path);
            files->PressOK();
        });
        poll.start();
        Menu(32804);
        Pump(50);
        EXPECT_TRUE(answered) << "Execute Macro showed no file dialog";
        QStringList shown;
        const auto log = boxes.Log();
        for (std::size_t i = before; i < log.size(); ++i) shown << log[i].text;
        return shown;
    }

    QTemporaryDir files;
    std::vector<std::unique_ptr<QTemporaryDir>> profiles;
    fw::ScopedMessageBoxPolicy boxes;
    std::unique_ptr<CPellamApp> app;
    QString input, second, spectrum;
    QString previousFolder;
    QString text; // the recorded macro
};

class ReplayTable : public ReplayProgram, public ::testing::WithParamInterface<const char*>
{
protected:
    bool GatedCamera() const override
    {
        return QString::fromLatin1(GetParam()).contains(QLatin1String("pulser"), Qt::CaseInsensitive);
    }
    void Run(const struct Family& family);
};

struct Family
{
    const char* name;
    std::function<void()> session;
    std::function<Settings()> settings;
    std::function<void()> beforeReplay;
    std::function<void()> beforeSession; // what the user had set up before recording
};

void ReplayTable::Run(const Family& f)
{
    SCOPED_TRACE(f.name);
    if (f.beforeSession) f.beforeSession();
    const QString macro = Record(f.name, f.session);
    ASSERT_FALSE(macro.isEmpty());
    const Settings left = f.settings();
    FreshProgram();
    if (f.beforeReplay) f.beforeReplay();
    ASSERT_NE(f.settings(), left) << "a fresh program already shows what the session left\n" << text.toStdString();
    const QStringList shown = Execute(macro);
    for (const QString& box : shown)
        EXPECT_FALSE(box.contains(QLatin1String("error"), Qt::CaseInsensitive)) << box.toStdString() << "\n"
                                                                                 << text.toStdString();
    Pump(50);
    EXPECT_EQ(f.settings(), left) << text.toStdString();
}

} // namespace

TEST_P(ReplayTable, TheFamilysSessionReplaysFromItsSavedFileInAFreshProgram)
{
    const QString output = files.filePath(QStringLiteral("result.kxd"));
    const Family families[] = {
        {"data window commands from the main menu",
         [this] {
             CSplitFrame* w = OpenInput();
             ASSERT_NE(w, nullptr);
             Activate(w);
             for (UINT id : {CSplitFrame::ID_COLORBAR, CSplitFrame::ID_INFOBAR, CSplitFrame::ID_AUTOSCALE,
                             CSplitFrame::ID_CROSS_SECTIONS})
                 Menu(id);
         },
         [this] {
             return DisplayOf(WindowOf(input));
         }},
        {"data window commands from its toolbar",
         [this] {
             CSplitFrame* w = OpenInput();
             ASSERT_NE(w, nullptr);
             Activate(w);
             for (UINT id : {CSplitFrame::ID_AUTO_5_95, CSplitFrame::ID_FIXED_ZOOM}) {
                 QAction* button = WindowToolButton(w, id);
                 ASSERT_NE(button, nullptr) << id;
                 button->trigger();
                 Pump(20);
             }
         },
         [this] {
             return DisplayOf(WindowOf(input));
         }},
        {"display layout with a type change",
         [this] {
             CSplitFrame* w = OpenInput();
             ASSERT_NE(w, nullptr);
             Activate(w);
             QTimer::singleShot(0, [] {
                 CDisplayLayout* sheet = nullptr;
                 for (QWidget* x = QApplication::activeModalWidget(); x && !sheet; x = x->parentWidget())
                     sheet = dynamic_cast<CDisplayLayout*>(fw::CWnd::FromHandlePermanent(x));
                 ASSERT_NE(sheet, nullptr);
                 sheet->SetActivePage(&sheet->m_pageGeneral);
                 CLayoutGeneral& general = sheet->m_pageGeneral;
                 if (general.IsDlgButtonChecked(CLayoutGeneral::IDC_AUTO_SELECT))
                     general.ClickControl(CLayoutGeneral::IDC_AUTO_SELECT);
                 general.ClickControl(CLayoutGeneral::IDC_GRAPH);
                 general.ClickControl(CLayoutGeneral::IDC_X_AXIS);
                 sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, fw::BN_CLICKED), 0);
             });
             Menu(32797);
             Pump(50);
             CSplitFrame* graph = WindowOf(input);
             ASSERT_NE(graph, nullptr);
             ClickIn(graph, QPoint(60, 40));
         },
         [this] {
             Settings out = DisplayOf(WindowOf(input));
             if (CSplitFrame* w = WindowOf(input))
                 out << QStringLiteral("cursor %1").arg(w->GetDispInfo()->m_cursor.indexX);
             return out;
         }},
        {"processing sheet and a click in its result window",
         [this, output] {
             Menu(32827);
             CpsImProc* sheet = nullptr;
             for (QWidget* w : QApplication::topLevelWidgets())
                 if (auto* p = dynamic_cast<CpsImProc*>(fw::CWnd::FromHandlePermanent(w)); p && w->isVisible()) sheet = p;
             ASSERT_NE(sheet, nullptr);
             Type(*sheet->InputPage(), CppImProcIn::IDC_NAME, input);
             Type(*sheet->OutputPage(), CppImProcOut::IDC_NAME, output);
             sheet->SetActivePage(sheet->OperationPage());
             sheet->OperationPage()->ClickControl(107);
             ASSERT_TRUE(sheet->PressButton(fw::ID_APPLY_NOW));
             Pump(30);
             sheet->PressButton(fw::IDCANCEL);
             Pump(20);
             CSplitFrame* result = WindowOf(output);
             ASSERT_NE(result, nullptr);
             Activate(result);
             ClickIn(result, QPoint(60, 40));
         },
         [this, output] {
             CSplitFrame* w = WindowOf(output);
             if (!w) return Settings{QStringLiteral("no result window")};
             return ResultOf(output) << QStringLiteral("cursor %1, %2")
                                            .arg(w->GetDispInfo()->m_cursor.indexX)
                                            .arg(w->GetDispInfo()->m_cursor.indexY);
         },
         [output] { QFile::remove(output); }},
        {"brightness and contrast",
         [this] {
             CSplitFrame* w = OpenInput();
             ASSERT_NE(w, nullptr);
             Activate(w);
             Menu(32799);
             auto* dialog = dynamic_cast<CBrightContrastDlg*>(MainFrame->m_brightContrastDlg);
             ASSERT_NE(dialog, nullptr);
             dialog->Control<QSlider>(CBrightContrastDlg::IDC_BRIGHTNESS)->setValue(70);
             dialog->Control<QSlider>(CBrightContrastDlg::IDC_CONTRAST)->setValue(30);
             Pump(20);
         },
         [this] { return DisplayOf(WindowOf(input)); }},
        {"image math",
         [this, output] {
             Menu(CpProcMathFrame::kCommand);
             ASSERT_NE(CpProcMathFrame::Current(), nullptr);
             CpProcMathSheet& sheet = *CpProcMathFrame::Current()->Sheet();
             Type(sheet.pageA, 1851, input);
             Click(sheet.pageOp, 1963); // A - B
             Click(sheet.pageB, 1892);
             Type(sheet.pageB, 1874, second);
             Type(sheet.pageC, 1913, output);
             sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(12321, fw::BN_CLICKED), 0); // Apply
             Pump(30);
             CpProcMathFrame::Current()->SendMessage(fw::WM_CLOSE);
             Pump(20);
         },
         [output] { return ResultOf(output); }, [output] { QFile::remove(output); }},
        {"calibration",
         [this] {
             CSplitFrame* w = OpenInput();
             ASSERT_NE(w, nullptr);
             Activate(w);
             Menu(32773);
             CDlgCalSetup* dialog = OpenCalibrationSetup();
             ASSERT_NE(dialog, nullptr);
             for (int i = 0; i < CDlgCalSetup::kPairs; ++i) {
                 dialog->SetDlgItemText(CDlgCalSetup::IDC_PIXEL0 + i, QString());
                 dialog->SetDlgItemText(CDlgCalSetup::IDC_VALUE0 + i, QString());
                 dialog->CheckDlgButton(CDlgCalSetup::IDC_USE0 + i, 0);
             }
             const std::pair<const char*, const char*> pairs[] = {{"1", "500"}, {"6", "560"}, {"12", "610"}};
             for (int i = 0; i < 3; ++i) {
                 dialog->SetDlgItemText(CDlgCalSetup::IDC_PIXEL0 + i, QString::fromLatin1(pairs[i].first));
                 dialog->SetDlgItemText(CDlgCalSetup::IDC_VALUE0 + i, QString::fromLatin1(pairs[i].second));
                 if (!dialog->IsDlgButtonChecked(CDlgCalSetup::IDC_USE0 + i))
                     dialog->ClickControl(CDlgCalSetup::IDC_USE0 + i);
             }
             dialog->ClickControl(CDlgCalSetup::IDC_POLYNOMIAL);
             dialog->SetDlgItemInt(CDlgCalSetup::IDC_ORDER, 2);
             dialog->ClickControl(fw::IDOK);
             Pump(20);
             QString said;
             for (const auto& box : boxes.Log()) said += box.text + QLatin1Char('\n');
             ASSERT_EQ(OpenCalibrationSetup(), nullptr) << "the calibration was refused: " << said.toStdString();
         },
         [this] {
             CSplitFrame* w = WindowOf(input);
             if (!w) return Settings{QStringLiteral("no window")};
             const CalibRecord& c = w->GetDispInfo()->Calibration();
             Settings out{QStringLiteral("valid %1 pairs %2 order %3 usage %4 unit %5")
                              .arg(c.valid)
                              .arg(c.pairCount)
                              .arg(c.order)
                              .arg(c.usage)
                              .arg(c.displayUnit)};
             for (double k : c.coeffs) out << QString::number(k, 'g', 12);
             return out;
         },
         {},
         [this] { input = spectrum; }},
        {"experiment setup, every page",
         [] {
             Menu(32778);
             CpsExpSet* sheet = CpsExpSet::OpenSheet();
             ASSERT_NE(sheet, nullptr);
             for (int i = 0; i < sheet->GetPageCount(); ++i) {
                 sheet->SetActivePage(i);
                 Pump(10);
                 fw::CPropertyPage* page = sheet->GetPage(i);
                 if (dynamic_cast<CppExpSetMain*>(page)) {
                     Type(*page, CppExpSetMain::IDC_EXPOSURE, QStringLiteral("250"));
                     Type(*page, CppExpSetMain::IDC_IMAGES, QStringLiteral("3"));
                     Type(*page, CppExpSetMain::IDC_ACCUMS, QStringLiteral("2"));
                 } else if (dynamic_cast<CppExpSetDataFile*>(page)) {
                     Click(*page, CppExpSetDataFile::IDC_INC_ENABLE);
                 } else if (dynamic_cast<CppExpSetROI*>(page)) {
                     // A new pattern after the stored ones.
                     int32_t stored = 0;
                     hw::Services().settings->GetParam(EXP_ROICOUNT, &stored);
                     page->SetDlgItemText(CppExpSetROI::IDC_PATTERN, QString::number(stored + 1));
                     const std::pair<UINT, const char*> edits[] = {
                         {CppExpSetROI::IDC_X_START, "101"}, {CppExpSetROI::IDC_X_END, "356"},
                         {CppExpSetROI::IDC_X_GROUP, "1"},   {CppExpSetROI::IDC_Y_START, "51"},
                         {CppExpSetROI::IDC_Y_END, "178"},   {CppExpSetROI::IDC_Y_GROUP, "1"}};
                     for (auto [id, value] : edits) {
                         page->SetDlgItemText(id, QString::fromLatin1(value));
                         page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::WORD(id), fw::EN_KILLFOCUS),
                                           reinterpret_cast<fw::LPARAM>(page->GetControl(id)));
                     }
                     page->ClickControl(CppExpSetROI::IDC_STORE);
                 } else if (dynamic_cast<CppExpSetCorrect*>(page)) {
                     Click(*page, CppExpSetCorrect::IDC_COSMIC_SPATIAL);
                 } else if (dynamic_cast<CppExpSetADC*>(page)) {
                     auto* rates = qobject_cast<QComboBox*>(page->GetControl(CppExpSetADC::IDC_RATE));
                     ASSERT_NE(rates, nullptr);
                     ASSERT_GT(rates->count(), 1);
                     page->SelectControlItem(CppExpSetADC::IDC_RATE, (rates->currentIndex() + 1) % rates->count());
                     page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::WORD(CppExpSetADC::IDC_RATE), fw::CBN_SELCHANGE),
                                       reinterpret_cast<fw::LPARAM>(page->GetControl(CppExpSetADC::IDC_RATE)));
                 } else if (dynamic_cast<CppExpSetTiming*>(page)) {
                     Click(*page, CppExpSetTiming::IDC_CONT_CLEANS);
                 } else if (dynamic_cast<CppExpSetProcess*>(page)) {
                     Click(*page, CppExpSetProcess::IDC_ASCII);
                 }
             }
             sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, fw::BN_CLICKED), 0);
             Pump(30);
             ASSERT_EQ(CpsExpSet::OpenSheet(), nullptr) << "OK was refused";
         },
         [] {
             Settings out;
             ControllerFunctionTable* c = GetCurrentController();
             if (!c) return Settings{QStringLiteral("no controller")};
             out << QStringLiteral("exposure %1 units %2").arg(c->GetExposureTime(c)).arg(c->GetExposureUnits(c));
             for (int32_t id : {int32_t(ostrel::EXP_SEQUENTS), int32_t(ostrel::EXP_ADC_RATE), 300 /* continuous cleans */}) {
                 int32_t v = -1;
                 c->GetParam(c, id, &v);
                 out << QStringLiteral("controller %1 = %2").arg(id).arg(v);
             }
             for (int32_t id : {EXP_ACCUMS, EXP_FILEINCENABLE, EXP_DOCOSMIC, EXP_ROICOUNT, EXP_ASCIIOUTPUTFILE}) {
                 int32_t v = -1;
                 hw::Services().settings->GetParam(id, &v);
                 out << QStringLiteral("setting %1 = %2").arg(id).arg(v);
             }
             if (auto* s = dynamic_cast<CExpSettings*>(hw::Services().settings); s && s->GetRoiCount() > 0) {
                 const ExpRoi& r = s->Rois().back();
                 out << QStringLiteral("roi %1 %2 %3 %4 %5 %6").arg(r.xStart).arg(r.xEnd).arg(r.xGroup).arg(r.yStart).arg(r.yEnd).arg(r.yGroup);
             }
             return out;
         }},
        {"hardware setup",
         [] {
             AnswerModal<CpsHwSetup>([](CpsHwSetup& sheet) {
                 sheet.InvokeAction(25, 40); // cleans
                 sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, 0), 0);
             });
             Menu(32841);
             Pump(30);
         },
         [] {
             ControllerFunctionTable* c = GetCurrentController();
             if (!c) return Settings{QStringLiteral("no controller")};
             return Settings{QStringLiteral("cleans %1").arg(c->GetNumberOfCleans(c))};
         }},
        {"pulsers dialog and its pulser's sheet",
         [] {
             AnswerModal<timing::CPulsersDlg>([](timing::CPulsersDlg& pulsers) {
                 pulsers.ClickControl(timing::IDC_RADIO_STROBIX);
                 AnswerModal<timing::CStrobixSheet>([](timing::CStrobixSheet& sheet) {
                     SequentialShots(sheet, QStringLiteral("7"));
                     sheet.PressButton(fw::IDOK);
                 });
                 pulsers.ClickControl(timing::IDC_SETUP_PULSER);
                 pulsers.ClickControl(fw::IDOK);
             });
             Menu(cmd::Pulsers);
             Pump(30);
         },
         [] { return PulserOf(); }},
        {"timing model sheet from Setup Pulser",
         [] {
             AnswerModal<timing::CStrobixSheet>([](timing::CStrobixSheet& sheet) {
                 SequentialShots(sheet, QStringLiteral("5"));
                 sheet.PressButton(fw::IDOK);
             });
             QAction* button = MainToolButton(cmd::SetupPulser);
             ASSERT_NE(button, nullptr);
             ASSERT_TRUE(button->isEnabled());
             button->trigger();
             Pump(30);
         },
         [] { return PulserOf(); },
         {},
         [] {
             // The session's program had the Strobix active before it recorded.
             AnswerModal<timing::CPulsersDlg>([](timing::CPulsersDlg& pulsers) {
                 pulsers.ClickControl(timing::IDC_RADIO_STROBIX);
                 pulsers.ClickControl(fw::IDOK);
             });
             Menu(cmd::Pulsers);
             Pump(30);
         }},
    };
    for (const Family& f : families)
        if (std::strcmp(f.name, GetParam()) == 0) return Run(f);
    FAIL() << "no family " << GetParam();
}

// One program per family, so the table's rows run side by side and fail on their own.
INSTANTIATE_TEST_SUITE_P(Families, ReplayTable,
                         ::testing::Values("data window commands from the main menu",
                                           "data window commands from its toolbar",
                                           "display layout with a type change",
                                           "processing sheet and a click in its result window",
                                           "brightness and contrast", "image math", "calibration",
                                           "experiment setup, every page", "hardware setup",
                                           "pulsers dialog and its pulser's sheet", "timing model sheet from Setup Pulser"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char* c = info.param; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

namespace {

class RecordedDay : public ReplayProgram
{
protected:
    // The header as a list of differing byte ranges against another, the acquisition's clock
    // fields (date, local and universal time) left out.
    static QStringList HeaderDifferences(const QByteArray& a, const QByteArray& b)
    {
        QStringList out;
        if (a.size() < FileHeader::kSize || b.size() < FileHeader::kSize) return {QStringLiteral("no header")};
        auto clock = [](int at) { return (at >= 20 && at < 30) || (at >= 172 && at < 186); };
        for (int at = 0; at < FileHeader::kSize; ++at) {
            if (clock(at) || a[at] == b[at]) continue;
            int end = at;
            while (end < FileHeader::kSize && a[end] != b[end]) ++end;
            out << QStringLiteral("bytes %1-%2").arg(at).arg(end - 1);
            at = end;
        }
        return out;
    }
    static QString UnitLabel(const QByteArray& file)
    {
        return QString::fromLatin1(file.mid(3018, 40)).section(QChar(0), 0, 0);
    }
    static CpsImProc* ProcessingSheet()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = dynamic_cast<CpsImProc*>(fw::CWnd::FromHandlePermanent(w)); p && w->isVisible()) return p;
        return nullptr;
    }
    // A data file name typed into the Data File page, key by key as the user types, and the
    // edit left.
    static void TypeDataFile(fw::CPropertyPage& page, const QString& name)
    {
        page.GetSheet()->SetActivePage(&page);
        auto* edit = page.Control<QLineEdit>(CppExpSetDataFile::IDC_NAME);
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, name);
        page.SendMessage(fw::WM_COMMAND,
                         fw::MAKEWPARAM(fw::WORD(CppExpSetDataFile::IDC_NAME), fw::EN_KILLFOCUS),
                         reinterpret_cast<fw::LPARAM>(edit));
        Pump(10);
    }
    // Every open document of every template, by title.
    static std::vector<std::pair<QString, fw::CDocument*>> OpenDocuments()
    {
        std::vector<std::pair<QString, fw::CDocument*>> out;
        for (fw::CDocTemplate* t : fw::AfxGetApp()->GetDocManager()->GetTemplates())
            for (fw::CDocument* d : t->GetDocuments())
                out.emplace_back(d->GetTitle(), d);
        return out;
    }
    // The settings a day of runs leaves in force.
    static Settings InForce()
    {
        ControllerFunctionTable* c = GetCurrentController();
        if (!c) return {QStringLiteral("no controller")};
        QString name;
        dynamic_cast<CExpSettings*>(hw::Services().settings)->GetStringParam(EXP_DATFILENAME, name);
        return {
            QStringLiteral("exposure %1 in unit %2").arg(c->GetExposureTime(c)).arg(c->GetExposureUnits(c)),
            QStringLiteral("images %1").arg((c->*ostrel::alias::GetFrameCount)(c)),
            QStringLiteral("data file %1").arg(name),
            QStringLiteral("cleans %1").arg(c->GetNumberOfCleans(c))};
    }
    // The Window menu's item of a data window.
    static QAction* WindowMenuItem(CSplitFrame* window)
    {
        const QString title = window->GetDataDocument()->GetTitle();
        for (fw::UINT id = fw::AFX_IDM_FIRST_MDICHILD; id < fw::AFX_IDM_FIRST_MDICHILD + 9; ++id)
            if (QAction* item = MenuItem(id); item && item->text().contains(title)) return item;
        return nullptr;
    }
};

// The program's own file dialog of a File menu command answered with path and the filter whose
// patterns hold pattern; a Save As's question how to record the chosen file is answered "Use
// This File" (an Open asks none: the opened document records its path).
void FromFileDialog(fw::UINT command, const QString& path, const QString& pattern)
{
    CPellamDocMgr::SetFilePrompt(nullptr);
    bool answered = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog =
            dynamic_cast<fw::CFileDialog*>(fw::CWnd::FromHandle(QApplication::activeModalWidget()));
        if (!dialog || answered) return;
        answered = true;
        poll.stop();
        fw::MessageBoxService::SetPolicyActive(true);
        if (command == fw::ID_FILE_SAVE_AS) fw::MessageBoxService::QueueAnswer(fw::IDNO); // No: Use This File
        const auto& filters = dialog->GetFilters();
        for (std::size_t i = 0; i < filters.size(); ++i)
            if (filters[i].patterns.contains(pattern, Qt::CaseInsensitive)) {
                dialog->SetCurrentFilterIndex(int(i) + 1);
                break;
            }
        dialog->SetFileNameText(path);
        dialog->PressOK();
    });
    fw::MessageBoxService::SetPolicyActive(false);
    poll.start();
    QAction* item = MenuItem(command);
    ASSERT_TRUE(item && item->isEnabled());
    item->trigger();
    Pump(20);
    poll.stop();
    fw::MessageBoxService::SetPolicyActive(true);
    ASSERT_TRUE(answered) << "the command showed no file dialog";
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
}
void SaveAsFromDialog(const QString& path, const QString& pattern)
{
    FromFileDialog(fw::ID_FILE_SAVE_AS, path, pattern);
}

bool RunEnded()
{
    return !IsAnyControllerRunning() && GetRunState().thread == 0;
}

// A day's work recorded through the menus and dialogs: a region stored over pattern 1 (its
// question answered No, then Yes), the exposure units' list opened and closed unchosen, a
// background and a flat field, focus stopped from the toolbar and its window closed without
// saving, an acquisition of several frames, Experiment Setup and Hardware Setup changed and
// left with Cancel, the background file opened again from File > Open, Image Math of one frame
// of the run less the background, statistics into a file, Sobel, binning and skipping,
// orientation, smoothing, a switch back to the run's window from the Window menu, a
// calibration, two file comments, Save As native and TIFF. Replayed from Execute Macro in a
// fresh program nobody answers for, it makes the same files (headers but their clock fields,
// pixels and comments) and ends with the same settings in force.
TEST_F(RecordedDay, AWholeSessionReplaysUnattendedToTheSameFiles)
{
    const auto out = [this](const char* name) { return files.filePath(QString::fromLatin1(name)); };
    const QString smoothed = out("smoothed.kxd"), saved = out("saved.kxd"), tiff = out("saved.tif"),
                  math = out("math.kxd"), sobel = out("sobel.kxd"), binned = out("binned.kxd"),
                  flipped = out("flipped.kxd"), stats = out("stats.txt"), narrowed = out("narrowed.kxd"),
                  switched = out("switched.kxd");
    QString background, flatField, firstRun, longRun;
    int32_t keptFrames = 0;
    QAction* stop = nullptr;
    const QString macro = Record("day", [&] {
        Menu(32778);
        CpsExpSet* sheet = CpsExpSet::OpenSheet();
        ASSERT_NE(sheet, nullptr);
        for (int i = 0; i < sheet->GetPageCount(); ++i) {
            sheet->SetActivePage(i);
            Pump(10);
            fw::CPropertyPage* page = sheet->GetPage(i);
            if (dynamic_cast<CppExpSetMain*>(page)) {
                // The units list opened and closed with Escape: nothing chosen.
                auto* units = page->Control<QComboBox>(CppExpSetMain::IDC_UNITS);
                ASSERT_NE(units, nullptr);
                const int unit = units->currentIndex();
                units->setFocus();
                units->showPopup();
                Pump(10);
                ASSERT_NE(QApplication::activePopupWidget(), nullptr) << "the list did not open";
                QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
                Pump(10);
                ASSERT_EQ(QApplication::activePopupWidget(), nullptr) << "the list stayed open";
                ASSERT_EQ(units->currentIndex(), unit);
                Type(*page, CppExpSetMain::IDC_EXPOSURE, QStringLiteral("0.01"));
                Type(*page, CppExpSetMain::IDC_IMAGES, QStringLiteral("3"));
            } else if (dynamic_cast<CppExpSetDataFile*>(page)) {
                TypeDataFile(*page, out("run"));
            } else if (dynamic_cast<CppExpSetROI*>(page)) {
                int32_t stored = 0;
                hw::Services().settings->GetParam(EXP_ROICOUNT, &stored);
                ASSERT_GE(stored, 1) << "a fresh profile holds no pattern 1 to overwrite";
                for (int answer : {fw::IDNO, fw::IDYES}) {
                    page->SetDlgItemText(CppExpSetROI::IDC_PATTERN, QStringLiteral("1"));
                    const std::pair<UINT, const char*> edits[] = {
                        {CppExpSetROI::IDC_X_START, "101"}, {CppExpSetROI::IDC_X_END, "356"},
                        {CppExpSetROI::IDC_X_GROUP, "1"},   {CppExpSetROI::IDC_Y_START, "51"},
                        {CppExpSetROI::IDC_Y_END, "178"},   {CppExpSetROI::IDC_Y_GROUP, "1"}};
                    for (auto [id, value] : edits) {
                        page->SetDlgItemText(id, QString::fromLatin1(value));
                        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::WORD(id), fw::EN_KILLFOCUS),
                                          reinterpret_cast<fw::LPARAM>(page->GetControl(id)));
                    }
                    fw::MessageBoxService::QueueAnswer(answer);
                    page->ClickControl(CppExpSetROI::IDC_STORE);
                }
            }
        }
        sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, fw::BN_CLICKED), 0);
        Pump(30);
        ASSERT_EQ(CpsExpSet::OpenSheet(), nullptr) << "OK was refused";

        // Background and flat field from the Acquisition menu.
        for (UINT command : {cmd::AcquireBackground, cmd::AcquireFlatField}) {
            Menu(command);
            ASSERT_TRUE(PumpUntil(RunEnded, 20000)) << command;
            Pump(50);
        }
        for (CSplitFrame* w : DataWindowList::All())
            if (w->GetDataDocument()->GetPathName().endsWith(QLatin1String("Back.KXD"), Qt::CaseInsensitive))
                background = w->GetDataDocument()->GetPathName();
        ASSERT_FALSE(background.isEmpty()) << "the background run left no Back.KXD open";
        flatField = QFileInfo(background).dir().filePath(QStringLiteral("FlatField.KXD"));
        ASSERT_TRUE(QFile::exists(flatField));

        // The first run, into the file named; Focus then takes its window over.
        Menu(cmd::Acquire);
        ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "no run";
        ASSERT_TRUE(PumpUntil(RunEnded, 20000));
        Pump(50);
        auto* first = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
        ASSERT_NE(first, nullptr);
        firstRun = first->GetDataDocument()->GetPathName();
        ASSERT_TRUE(QFile::exists(firstRun)) << "the named run wrote no file: " << firstRun.toStdString();

        // Focus, stopped from the toolbar; its window closed without saving.
        Menu(cmd::Focus);
        ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "no focus";
        stop = MainToolButton(cmd::StopAcquisition);
        ASSERT_TRUE(stop && stop->isEnabled());
        stop->trigger();
        ASSERT_TRUE(PumpUntil(RunEnded, 20000));
        Pump(50);
        CSplitFrame* focus = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
        ASSERT_NE(focus, nullptr);
        const std::size_t windows = DataWindowList::All().size();
        fw::MessageBoxService::QueueAnswer(fw::IDNO);
        Menu(fw::ID_FILE_CLOSE);
        Pump(20);
        ASSERT_EQ(DataWindowList::All().size(), windows - 1) << "the focus window stayed";

        // A long run into a file of its own, stopped from the toolbar after some frames.
        Menu(32778);
        CpsExpSet* again = CpsExpSet::OpenSheet();
        ASSERT_NE(again, nullptr);
        for (int i = 0; i < again->GetPageCount(); ++i) {
            again->SetActivePage(i);
            Pump(10);
            fw::CPropertyPage* page = again->GetPage(i);
            if (dynamic_cast<CppExpSetMain*>(page)) {
                Type(*page, CppExpSetMain::IDC_EXPOSURE, QStringLiteral("0.1"));
                Type(*page, CppExpSetMain::IDC_IMAGES, QStringLiteral("100"));
            } else if (dynamic_cast<CppExpSetDataFile*>(page)) {
                TypeDataFile(*page, out("long"));
            }
        }
        again->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, fw::BN_CLICKED), 0);
        Pump(30);
        ASSERT_EQ(CpsExpSet::OpenSheet(), nullptr) << "OK was refused";
        Menu(cmd::Acquire);
        ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "no run";
        CSplitFrame* run = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
        ASSERT_NE(run, nullptr);
        CPellamDoc* runDoc = run->GetDataDocument();
        const auto framesTaken = [runDoc] {
            int32_t n = 0;
            runDoc->GetParam(DM_FRAMEINPROS, n);
            return n;
        };
        ASSERT_TRUE(PumpUntil([&] { return framesTaken() >= 13; }, 20000)) << framesTaken();
        stop = MainToolButton(cmd::StopAcquisition);
        ASSERT_TRUE(stop && stop->isEnabled());
        stop->trigger();
        ASSERT_TRUE(PumpUntil(RunEnded, 20000));
        Pump(50);
        int32_t kept = 0;
        runDoc->GetParam(DM_NUMFRAMES, kept);
        ASSERT_GE(kept, 13);
        ASSERT_LT(kept, 100) << "the run ended before the stop";
        keptFrames = kept;
        longRun = runDoc->GetPathName();
        ASSERT_TRUE(QFile::exists(longRun)) << longRun.toStdString();
        const QString runName = run->GetDataDocument()->GetTitle();

        // Experiment Setup and Hardware Setup changed and left with Cancel.
        Menu(32778);
        CpsExpSet* cancelled = CpsExpSet::OpenSheet();
        ASSERT_NE(cancelled, nullptr);
        for (int i = 0; i < cancelled->GetPageCount(); ++i) {
            cancelled->SetActivePage(i);
            Pump(10);
            fw::CPropertyPage* page = cancelled->GetPage(i);
            if (dynamic_cast<CppExpSetMain*>(page)) {
                Type(*page, CppExpSetMain::IDC_EXPOSURE, QStringLiteral("0.5"));
                Type(*page, CppExpSetMain::IDC_IMAGES, QStringLiteral("9"));
            } else if (dynamic_cast<CppExpSetDataFile*>(page)) {
                TypeDataFile(*page, out("never"));
            }
        }
        ASSERT_TRUE(cancelled->PressButton(fw::IDCANCEL));
        Pump(20);
        ASSERT_EQ(CpsExpSet::OpenSheet(), nullptr);
        const int cleans = GetCurrentController()->GetNumberOfCleans(GetCurrentController());
        AnswerModal<CpsHwSetup>([cleans](CpsHwSetup& hardware) {
            CppHWSetCleansSkips* page = hardware.CleansSkipsPage();
            ASSERT_NE(page, nullptr);
            Type(*page, CppHWSetCleansSkips::kFields[0].edit, QString::number(cleans + 7));
            ASSERT_EQ(hardware.Controller()->GetNumberOfCleans(hardware.Controller()), cleans + 7);
            hardware.PressButton(fw::IDCANCEL);
        });
        Menu(32841); // Setup > Hardware...
        Pump(20);
        ASSERT_EQ(GetCurrentController()->GetNumberOfCleans(GetCurrentController()), cleans);

        // The background again from File > Open, chosen in its dialog: it is open already.
        FromFileDialog(fw::ID_FILE_OPEN, background, QStringLiteral("*.kxd"));
        Pump(10);

        // Image Math: the run's third frame less the background's.
        Menu(CpProcMathFrame::kCommand);
        ASSERT_NE(CpProcMathFrame::Current(), nullptr);
        CpProcMathSheet& maths = *CpProcMathFrame::Current()->Sheet();
        Type(maths.pageA, 1851, runName);
        Type(maths.pageA, 1853, QStringLiteral("3"));
        Type(maths.pageA, 1860, QStringLiteral("3"));
        Click(maths.pageOp, 1963); // A - B
        Click(maths.pageB, 1892);
        Type(maths.pageB, 1874, background);
        Type(maths.pageC, 1913, math);
        maths.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(12321, fw::BN_CLICKED), 0); // Apply
        Pump(30);
        CpProcMathFrame::Current()->SendMessage(fw::WM_CLOSE);
        Pump(20);
        ASSERT_TRUE(QFile::exists(math));

        // Statistics of the result into a file.
        Activate(WindowOf(math));
        Menu(CProcessStats::kMenuCommand);
        auto* statistics = dynamic_cast<CProcessStats*>(MainFrame->m_statisticsDlg);
        ASSERT_NE(statistics, nullptr);
        statistics->ClickControl(CProcessStats::IDC_FILE);
        statistics->ClickControl(CProcessStats::IDC_OVERWRITE);
        ASSERT_TRUE(statistics->IsDlgButtonChecked(CProcessStats::IDC_WINDOW))
            << "no results window asked for";
        statistics->SetDlgItemText(CProcessStats::IDC_OUTPUT_NAME, stats);
        statistics->SendMessage(
            fw::WM_COMMAND, fw::MAKEWPARAM(CProcessStats::IDC_OUTPUT_NAME, fw::EN_KILLFOCUS),
            reinterpret_cast<fw::LPARAM>(statistics->GetControl(CProcessStats::IDC_OUTPUT_NAME)));
        for (auto [id, value] :
             {std::pair{CProcessStats::IDC_XSTART, "5"}, std::pair{CProcessStats::IDC_XEND, "40"},
              std::pair{CProcessStats::IDC_YSTART, "3"}, std::pair{CProcessStats::IDC_YEND, "20"}})
            statistics->SetDlgItemText(id, QString::fromLatin1(value));
        statistics->SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
        Pump(20);
        ASSERT_TRUE(QFile::exists(stats));

        // The results window closed without saving.
        fw::CDocument* results = nullptr;
        for (const auto& [title, doc] : OpenDocuments())
            if (title == QLatin1String("Statistics Results")) results = doc;
        ASSERT_NE(results, nullptr);
        MainFrame->MDIActivate(results->GetFirstView()->GetParentFrame());
        Pump(10);
        fw::MessageBoxService::QueueAnswer(fw::IDNO);
        Menu(fw::ID_FILE_CLOSE);
        Pump(20);
        for (const auto& open : OpenDocuments())
            ASSERT_NE(open.first, QLatin1String("Statistics Results"));

        // Statistics and calibration looked at and left with Cancel.
        Activate(WindowOf(math));
        Menu(CProcessStats::kMenuCommand);
        ASSERT_NE(MainFrame->m_statisticsDlg, nullptr);
        MainFrame->m_statisticsDlg->SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
        Pump(20);
        Menu(32773);
        CDlgCalSetup* looked = OpenCalibrationSetup();
        ASSERT_NE(looked, nullptr);
        looked->ClickControl(fw::IDCANCEL);
        Pump(20);
        ASSERT_EQ(OpenCalibrationSetup(), nullptr);

        // Image Math under Use Active Window on frames 2 to 4 of the run, less a constant.
        QAction* toRun = WindowMenuItem(run);
        ASSERT_NE(toRun, nullptr);
        toRun->trigger();
        Pump(20);
        ASSERT_EQ(MainFrame->ActiveDataWindow(), run);
        Menu(ui::ID_MACRO_USE_ACTIVE_WINDOW);
        ASSERT_TRUE(ui::IsUseActiveWindow());
        Menu(CpProcMathFrame::kCommand);
        ASSERT_NE(CpProcMathFrame::Current(), nullptr);
        CpProcMathSheet& active = *CpProcMathFrame::Current()->Sheet();
        active.SetActivePage(&active.pageA);
        active.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(CpProcMathSheet::kMouse, fw::BN_CLICKED), 0);
        Type(active.pageA, 1853, QStringLiteral("2"));
        Type(active.pageA, 1860, QStringLiteral("4"));
        Click(active.pageOp, 1963); // A - B
        Click(active.pageB, 1841);
        Type(active.pageB, 1905, QStringLiteral("7"));
        Type(active.pageC, 1913, narrowed);
        active.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(12321, fw::BN_CLICKED), 0); // Apply
        Pump(30);
        CpProcMathFrame::Current()->SendMessage(fw::WM_CLOSE);
        Pump(20);
        Menu(ui::ID_MACRO_USE_ACTIVE_WINDOW);
        ASSERT_FALSE(ui::IsUseActiveWindow());
        ASSERT_TRUE(QFile::exists(narrowed));
        ASSERT_EQ(OpenPixels(narrowed).size(), OpenPixels(math).size() * 3) << "not three frames";

        // Window menu to the run, then to the result, and the result saved under another name.
        CSplitFrame* result = WindowOf(narrowed);
        ASSERT_NE(result, nullptr);
        for (CSplitFrame* to : {run, result}) {
            QAction* item = WindowMenuItem(to);
            ASSERT_NE(item, nullptr);
            item->trigger();
            Pump(20);
            ASSERT_EQ(MainFrame->ActiveDataWindow(), to);
        }
        SaveAsFromDialog(switched, QStringLiteral("*.kxd"));

        // Sobel of the result, binning and skipping of the run, smoothing of the run.
        const struct
        {
            UINT command;
            QString input, output;
            std::function<void(CppImProcBase&)> operation;
        } steps[] = {
            {cmd::EdgeEnhancement, math, sobel,
             [](CppImProcBase& p) { p.ClickControl(CppImProcEE::IDC_SOBEL); }},
            {cmd::BinningSkipping, runName, binned,
             [](CppImProcBase& p) {
                 p.SetDlgItemText(CppImProcBinning::IDC_BINX, QStringLiteral("2"));
                 p.SetDlgItemText(CppImProcBinning::IDC_SKIPY, QStringLiteral("2"));
             }},
            {32834, runName, smoothed, [](CppImProcBase& p) { p.ClickControl(118); }},
        };
        for (const auto& step : steps) {
            Menu(step.command);
            CpsImProc* processing = ProcessingSheet();
            ASSERT_NE(processing, nullptr) << step.command;
            Type(*processing->InputPage(), CppImProcIn::IDC_NAME, step.input);
            Type(*processing->OutputPage(), CppImProcOut::IDC_NAME, step.output);
            processing->SetActivePage(processing->OperationPage());
            step.operation(*processing->OperationPage());
            ASSERT_TRUE(processing->PressButton(fw::ID_APPLY_NOW));
            Pump(30);
            processing->PressButton(fw::IDCANCEL);
            Pump(20);
            ASSERT_TRUE(QFile::exists(step.output)) << step.output.toStdString();
        }

        // Orientation: the result flipped.
        Activate(WindowOf(math));
        Menu(CProcessOrient::kCommand);
        auto* orientation = dynamic_cast<CProcessOrient*>(MainFrame->m_orientationDlg);
        ASSERT_NE(orientation, nullptr);
        orientation->SetDlgItemText(CProcessOrient::IDC_OUTPUT_NAME, flipped);
        orientation->SendMessage(
            fw::WM_COMMAND, fw::MAKEWPARAM(CProcessOrient::IDC_OUTPUT_NAME, fw::EN_KILLFOCUS),
            reinterpret_cast<fw::LPARAM>(orientation->GetControl(CProcessOrient::IDC_OUTPUT_NAME)));
        orientation->ClickControl(CProcessOrient::IDC_FLIP);
        orientation->SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
        Pump(20);
        orientation->SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
        Pump(20);
        ASSERT_TRUE(QFile::exists(flipped));

        QAction* back = WindowMenuItem(run);
        ASSERT_NE(back, nullptr);
        back->trigger();
        Pump(20);
        ASSERT_EQ(MainFrame->ActiveDataWindow(), run);

        Menu(32773); // Options > Calibrate Spectrograph
        CDlgCalSetup* dialog = OpenCalibrationSetup();
        ASSERT_NE(dialog, nullptr);
        for (int i = 0; i < CDlgCalSetup::kPairs; ++i) {
            dialog->SetDlgItemText(CDlgCalSetup::IDC_PIXEL0 + i, QString());
            dialog->SetDlgItemText(CDlgCalSetup::IDC_VALUE0 + i, QString());
            dialog->CheckDlgButton(CDlgCalSetup::IDC_USE0 + i, 0);
        }
        const std::pair<const char*, const char*> pairs[] = {{"10", "500"}, {"100", "560"}, {"200", "625"}};
        for (int i = 0; i < 3; ++i) {
            dialog->SetDlgItemText(CDlgCalSetup::IDC_PIXEL0 + i, QString::fromLatin1(pairs[i].first));
            dialog->SetDlgItemText(CDlgCalSetup::IDC_VALUE0 + i, QString::fromLatin1(pairs[i].second));
            if (!dialog->IsDlgButtonChecked(CDlgCalSetup::IDC_USE0 + i))
                dialog->ClickControl(CDlgCalSetup::IDC_USE0 + i);
        }
        dialog->ClickControl(CDlgCalSetup::IDC_LINEAR);
        dialog->ClickControl(fw::IDOK);
        Pump(20);
        QString said;
        for (const auto& box : boxes.Log())
            said += box.text + QLatin1Char('\n');
        ASSERT_EQ(OpenCalibrationSetup(), nullptr) << "the calibration was refused: " << said.toStdString();

        // File Information: two comment lines typed and saved.
        Menu(app::CFileInfo::kCommand);
        auto* information = dynamic_cast<app::CFileInfo*>(MainFrame->m_fileInfoSheet);
        ASSERT_NE(information, nullptr);
        auto* general = dynamic_cast<app::CFInfoGen*>(information->Page(app::CFileInfo::General));
        ASSERT_NE(general, nullptr);
        information->SetActivePage(general);
        general->ClickControl(app::CFInfoGen::IDC_EDIT);
        general->SetDlgItemText(app::CFInfoGen::IDC_LINE1, QStringLiteral("sample \"B\", 3 frames"));
        general->SetDlgItemText(app::CFInfoGen::IDC_LINE1 + 1, QStringLiteral("background subtracted later"));
        Pump(2);
        general->ClickControl(app::CFInfoGen::IDC_SAVE);
        Pump(10);
        information->PressButton(fw::IDCANCEL); // Close
        Pump(10);
        ASSERT_EQ(MainFrame->ActiveDataWindow(), run);

        SaveAsFromDialog(saved, QStringLiteral("*.kxd"));
        SaveAsFromDialog(tiff, QStringLiteral("*.tif"));
        Menu(fw::ID_FILE_CLOSE);
        Pump(20);
        ASSERT_EQ(WindowOf(tiff), nullptr);
    });
    ASSERT_FALSE(macro.isEmpty());
    const QStringList outputs{saved, tiff,       smoothed,  math,     sobel,   binned,   flipped,
                              stats, background, flatField, firstRun, longRun, narrowed, switched};
    std::map<QString, QByteArray> recorded;
    for (const QString& path : outputs)
        recorded[path] = ReadFile(path);
    ASSERT_EQ(UnitLabel(recorded[saved]).toStdString(), "Wavelength [nm]");
    // What the user did, once: the stop, the comments, the switch of windows; nothing the
    // program did by itself.
    for (const char* line : {"ExpVB.Stop", ".SetParam DM_USERCOMMENT1, \"sample \"\"B\"\", 3 frames\"",
                             ".SetParam DM_USERCOMMENT2, ", ".Activate ", ".ZStart = 3", ".ZEnd = 3"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    // Nor a sheet left with Cancel, nor a list opened and closed with nothing chosen.
    for (const char* line : {"SetROIPos", "MoveCursor", "' Answered No: \"Pattern", ".Open \"\"",
                             "\"Save changes to Statistics Results?\"", "\"Pellam32.HWSetupUI\"",
                             ".SetETUnits", ".SetET 0.5 ", ".NumberOfShots 9 ", "\"never\""})
        EXPECT_FALSE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    // The data file names, the stopped run's frames, the ranges chosen as numbers.
    for (const QString& line : {QStringLiteral(".SetDataFilePathAndName \"%1/\", \"run\"").arg(files.path()),
                                QStringLiteral(".SetDataFilePathAndName \"%1/\", \"long\"").arg(files.path()),
                                QStringLiteral("ExpVB.SetParam EXP_SEQUENTS, %1 ").arg(keptFrames),
                                QStringLiteral("ExpVB.SetParam EXP_SEQUENTS, 100 "),
                                QStringLiteral(".XStart = 5\r\n"), QStringLiteral(".XEnd = 40\r\n"),
                                QStringLiteral(".YStart = 3\r\n"), QStringLiteral(".YEnd = 20\r\n"),
                                QStringLiteral(".ZStart = 2\r\n"), QStringLiteral(".ZEnd = 4\r\n")})
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(
        text.contains(QRegularExpression(QStringLiteral("WaitForExperiment[^\\n]*\\n\\s*ExpVB\\.Stop"))))
        << text.toStdString();
    // Only the lines the user acted: no close of the run Focus took over, one statistics and
    // one calibration object (those left with Cancel leave none), and every object a line
    // creates and every value a line keeps is used by a later one.
    const qsizetype firstStart = text.indexOf(QLatin1String("ExpVB.Start2(")),
                    focusStart = text.indexOf(QLatin1String("ExpVB.StartFocus2("));
    ASSERT_LT(firstStart, focusStart);
    EXPECT_FALSE(text.mid(firstStart, focusStart - firstStart).contains(QLatin1String(".Close")))
        << text.toStdString();
    EXPECT_EQ(text.count(QLatin1String("\"Pellam32.ProcStatsUI\"")), 1) << text.toStdString();
    EXPECT_EQ(text.count(QLatin1String("\"Pellam32.ExpSetupUI\"")), 2) << text.toStdString();
    EXPECT_EQ(text.count(QLatin1String("\"Pellam32.CalibObj\"")), 1) << text.toStdString();
    const QStringList lines =
        text.mid(text.indexOf(QLatin1String("' Do Not Edit Above This Line!"))).split(QStringLiteral("\r\n"));
    const QRegularExpression declaration(QStringLiteral("^\\s*Dim (\\w+): (Set \\1 = CreateObject|\\1 = )")),
        nothing(QStringLiteral("^\\s*Set \\w+ = Nothing"));
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = declaration.match(lines[i]);
        if (!m.hasMatch()) continue;
        const QRegularExpression use(QStringLiteral("\\b%1\\b").arg(m.captured(1)));
        bool used = false;
        for (int j = i + 1; j < lines.size() && !used; ++j)
            used = !nothing.match(lines[j]).hasMatch() && !lines[j].trimmed().startsWith(QLatin1Char('\'')) &&
                   use.match(lines[j]).hasMatch();
        EXPECT_TRUE(used) << "never used: " << lines[i].toStdString() << "\n" << text.toStdString();
    }
    EXPECT_EQ(text.count(QStringLiteral(".Open \"%1\"").arg(background)), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(
        "' Answered Yes: \"Pattern 1 Exists!  Overwrite It\\?\"\\r\\n\\s*Page\\d+\\.StoreROI 1, "))))
        << text.toStdString();
    const std::vector<ExpRoi> recordedRois = dynamic_cast<CExpSettings*>(hw::Services().settings)->Rois();
    const auto activePath = [] {
        auto* active = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
        return active ? active->GetDataDocument()->GetPathName() : QString();
    };
    const QString activeAtEnd = activePath();
    const Settings dayEnded = InForce();

    FreshProgram();
    for (const QString& path : outputs)
        ASSERT_TRUE(QFile::remove(path)) << path.toStdString();
    const std::size_t before = boxes.Log().size();
    Execute(macro);
    ASSERT_TRUE(PumpUntil(RunEnded, 20000));
    Pump(50);
    const auto log = boxes.Log();
    QStringList fromRecording;
    for (std::size_t i = before; i < log.size(); ++i) {
        EXPECT_FALSE(log[i].text.contains(QLatin1String("error"), Qt::CaseInsensitive))
            << log[i].text.toStdString() << "\n"
            << text.toStdString();
        if (log[i].fromMacro) {
            fromRecording << log[i].text;
            continue;
        }
        EXPECT_EQ(fw::ButtonsOf(log[i].type).size(), 1u)
            << "the test answered a question of the replay: " << log[i].text.toStdString() << "\n"
            << text.toStdString();
    }
    EXPECT_TRUE(fromRecording.contains(QStringLiteral("Pattern 1 Exists!  Overwrite It?")))
        << fromRecording.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(dynamic_cast<CExpSettings*>(hw::Services().settings)->Rois(), recordedRois);
    EXPECT_EQ(activePath(), activeAtEnd) << text.toStdString();
    EXPECT_EQ(InForce(), dayEnded) << text.toStdString();
    for (const auto& open : OpenDocuments())
        EXPECT_NE(open.first, QLatin1String("Statistics Results"))
            << "the replay left the results window open";
    // Clock strings aside (the TIFF's date tag, the statistics' time), every file is the same.
    const QRegularExpression clock(
        QStringLiteral("\\d{4}:\\d\\d:\\d\\d \\d\\d:\\d\\d:\\d\\d|\\d\\d:\\d\\d:\\d\\d"));
    for (const QString& path : outputs) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray replayed = ReadFile(path), original = recorded[path];
        ASSERT_FALSE(replayed.isEmpty()) << "the replay made no file\n" << text.toStdString();
        if (path.endsWith(QLatin1String(".kxd"), Qt::CaseInsensitive)) {
            EXPECT_EQ(HeaderDifferences(replayed, original), QStringList()) << text.toStdString();
            EXPECT_TRUE(replayed.mid(FileHeader::kSize) == original.mid(FileHeader::kSize));
        } else {
            EXPECT_EQ(QString::fromLatin1(replayed).replace(clock, QStringLiteral("T")),
                      QString::fromLatin1(original).replace(clock, QStringLiteral("T")));
        }
    }
}

} // namespace
