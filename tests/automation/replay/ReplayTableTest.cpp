// Every recordable family, end to end in the program of this process: a session is recorded
// from the real main frame's menus, toolbars and dialogs, the macro saved to a file, the
// program restarted on a fresh profile, and the saved file run through Macro > Execute Macro.
// Each replay must end without a script error and leave the settings the session left.
#include "app/BrightContrastDlg.h"
#include "app/DataWindowList.h"
#include "app/MainFrame.h"
#include "app/SplitFrame.h"
#include "automation/MacroDoc.h"
#include "automation/PellamTypeLib.h"
#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "display/GrafState.h"
#include "display/PaneView.h"
#include "display/dialogs/DisplayLayout.h"
#include "display/dialogs/LayoutGeneral.h"
#include "documents/PellamDoc.h"
#include "platform/framework/FileDialog.h"
#include "platform/win32/Registry.h"
#include "processing/ProcCmd.h"
#include "processing/ProcessDefaults.h"
#include "app/SplashWindow.h"
#include "processing/improc/ppImProcBase.h"
#include "processing/improc/ppImProcIn.h"
#include "processing/improc/ppImProcOut.h"
#include "processing/improc/psImProc.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/app/proctools/ProcToolsFixture.h"
#include "ui/MacroRecorder.h"

#include <QMdiSubWindow>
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

class ReplayTable : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!registered) {
            com::TypeLib::Register(&automation::PellamTypeLib());
            registered = true;
        }
        ASSERT_TRUE(files.isValid());
        input = program_test::WriteFile(files, QStringLiteral("ramp.kxd"), kW, kH, 2, X_UINT16, Ramp);
        ASSERT_FALSE(input.isEmpty());
        FreshProgram();
    }
    void TearDown() override
    {
        ui::OnStopRecording();
        ExitProgram(app);
        ui::ResetRecorderStateForTests();
        fw::MessageBoxService::Reset();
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
        automation::CMacroDoc* macro = ui::GetRecordingMacroDoc();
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

    void Run(const struct Family& family);

    QTemporaryDir files;
    std::vector<std::unique_ptr<QTemporaryDir>> profiles;
    fw::ScopedMessageBoxPolicy boxes;
    std::unique_ptr<CPellamApp> app;
    QString input;
    QString text; // the recorded macro
};

struct Family
{
    const char* name;
    std::function<void()> session;
    std::function<Settings()> settings;
    std::function<void()> beforeReplay = [] {};
};

void ReplayTable::Run(const Family& f)
{
    SCOPED_TRACE(f.name);
    const QString macro = Record(f.name, f.session);
    ASSERT_FALSE(macro.isEmpty());
    const Settings left = f.settings();
    FreshProgram();
    f.beforeReplay();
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
    const QString output = files.filePath(QStringLiteral("laplace.kxd"));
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
             auto type = [](fw::CPropertyPage* page, UINT id, const QString& value) {
                 page->GetSheet()->SetActivePage(page);
                 page->SetDlgItemText(id, value);
                 page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::WORD(id), fw::EN_KILLFOCUS),
                                   reinterpret_cast<fw::LPARAM>(page->GetControl(id)));
             };
             type(sheet->InputPage(), CppImProcIn::IDC_NAME, input);
             type(sheet->OutputPage(), CppImProcOut::IDC_NAME, output);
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
             return Settings{QStringLiteral("pixels %1").arg(OpenPixels(output).size()),
                             QStringLiteral("cursor %1, %2").arg(w->GetDispInfo()->m_cursor.indexX).arg(w->GetDispInfo()->m_cursor.indexY)};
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
                                           "processing sheet and a click in its result window"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char* c = info.param; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });
