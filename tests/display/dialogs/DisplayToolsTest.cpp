// The display tools in the program of this process: the info box's number formatting
// and lines, its focus and its open state across runs; the brightness/contrast dialog
// on the active window with its macro lines and their replay; the label dialogs.
#include "tests/common/EventWait.h"
#include "app/application/PellamApp.h"
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/MainFrame.h"
#include "automation/macros/MacroDoc.h"
#include "automation/server/PellamTypeLib.h"
#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "display/DisplayDib.h"
#include "display/DrawObjects.h"
#include "display/GrafState.h"
#include "display/PaneView.h"
#include "display/SelectionTracker.h"
#include "display/dialogs/BrightContrastDlg.h"
#include "display/dialogs/InfoBox.h"
#include "display/dialogs/LabelDlg.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "platform/framework/base/CmdUI.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/gdi/ScreenMetrics.h"
#include "tests/automation/RunScript.h"
#include "tests/documents/docs/DocTestSupport.h"
#include "ui/AppStrings.h"
#include "ui/MacroRecorder.h"
#include "ui/PrivateMessages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// Starts the whole program in the test process, opens small files in it and checks what the
// display tools do to windows, recorded macros and labels. Tests act by sending commands or
// setting controls, then read the result from the window's CDispInfo, the recorded macro text, the
// info box lines or the view's draw objects. DisplayTools holds the running program and the
// helpers for this; Labels adds an open window with a selection box. The main frame, the recorder,
// the screen metrics and the message box service are global, so a program must be started before
// the helpers are used, and TearDown puts the shared state back.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    for (const QString& s : l)
        *os << "\n  " << s.toStdString();
}

namespace {

using fw::UINT;

void Pump(int ms = 0) { lumetra::test::PumpFor(ms); }

// One case of the table below. When fit is true, decimals is not read, because FitNumber takes
// just the value and the width.
struct Row
{
    double x;
    int width, decimals;
    bool fit; // FitNumber(x, width) instead of FormatValue(x, width, decimals, '-', trimmed)
    const char* text;
};

TEST(NumberFormatting, ValuesFitTheirWidthOrBecomeAStar)
{
    // The cases cover each way out. 12.345 with two decimals rounds to 12.35. 100000 needs six
    // characters and has five, so it turns to 1e5. 0.000012345 would take eleven characters, one
    // too many for ten, so it becomes 1.2345e-5. -123456 fits three characters in neither form and
    // gives the star. Zero is cut to a bare 0, while -0.50 keeps its last digit.
    const Row rows[] = {
        {12.345, 10, 2, false, "12.35"},   {0.0, 10, 2, false, "0"},        {1e12, 10, 2, false, "1e12"},
        {0.000012345, 10, 0, true, "1.2345e-5"}, {-123456, 3, 0, true, "*"}, {100000, 5, 0, true, "1e5"},
        {1e10, 10, 2, false, "1e10"},      {-1e9, 10, 2, false, "-1e9"},   {5.0, 10, 0, true, "5"},
        {-0.5, 10, 2, false, "-0.50"},
    };
    for (const Row& r : rows) {
        const QString text = r.fit ? CInfoBox::FitNumber(r.x, r.width)
                                   : CInfoBox::FormatValue(r.x, r.width, r.decimals, '-', true);
        EXPECT_EQ(text.toStdString(), r.text) << r.x << " in " << r.width;
        EXPECT_LE(text.size(), r.width);
    }
}

// Reads the state of a command as the menu would show it.
struct Probe : fw::CCmdUI
{
    void Enable(fw::BOOL on) override { enabled = on != 0; }
    void SetCheck(int check) override { checked = check; }
    // Starts false, so a command whose update never calls Enable reads as disabled.
    bool enabled = false;
    // -1 means that SetCheck was not called, which keeps that case apart from 0, a command shown
    // without its check mark.
    int checked = -1;
};

// Each test gets its own program, started in SetUp and ended in TearDown. The fixture owns the
// CPellamApp through app; the windows are reached through the global MainFrame and are looked up
// afresh by Dialog and Box, so a closed tool shows up as null and not as an old pointer.
class DisplayTools : public DocTest
{
protected:
    void SetUp() override
    {
        DocTest::SetUp();
        // Registration is done once in the process. The flag is static because gtest builds a new
        // fixture object for each test, so a member would be false again every time.
        static bool registered = false;
        if (!registered) {
            com::TypeLib::Register(&automation::PellamTypeLib());
            registered = true;
        }
        // StopProgram destroys the main window. Without this Qt would take the last closed window
        // as a reason to quit, while later tests still need its event loop.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        gdi::ScreenMetrics screen;
        // A fixed screen size makes window places independent of the machine. It is set before
        // StartProgram so that windows placed during the start see it too; TearDown removes it
        // with nullopt.
        screen.width = 1600;
        screen.height = 1200;
        gdi::SetScreenMetrics(screen);
        StartProgram();
        // A box left open by an earlier test's exit starts closed here.
        MainFrame->ShowInfoBox(FALSE);
        Pump(20);
        for (const char* name : {"one.kxd", "two.kxd"}) {
            std::vector<uint8_t> bytes = MakeKxd(64, 32, 1, X_UINT16);
            std::size_t at = FileHeader::kSize;
            // Writes one 16-bit sample at a time, low byte first, from 100 up to 100 + 2047 =
            // 2147. The last sample, 2147 or 0x0863, is stored as 0x63 and then 0x08. No two
            // samples are equal.
            for (uint32_t i = 0; i < 64u * 32u; ++i, at += 2) {
                const uint16_t v = static_cast<uint16_t>(100 + i);
                bytes[at] = static_cast<uint8_t>(v & 0xFF);
                bytes[at + 1] = static_cast<uint8_t>(v >> 8);
            }
            WriteAll(Path(name), bytes);
        }
    }
    void TearDown() override
    {
        // The recording ends while the program still runs. Closing the windows first would do so
        // with a macro still being recorded.
        ui::OnStopRecording();
        StopProgram();
        ui::ResetRecorderStateForTests();
        gdi::SetScreenMetrics(std::nullopt);
        fw::MessageBoxService::Reset();
        DocTest::TearDown();
    }
    // Also called in the middle of a test to start the program a second time, so all that a start
    // needs is repeated here: a recorder without old state, the frame hooks before InitInstance,
    // and the defaults below.
    void StartProgram()
    {
        ui::ResetRecorderStateForTests();
        InstallMainFrameHooks();
        app = std::make_unique<CPellamApp>();
        ASSERT_TRUE(app->InitInstance());
        ASSERT_NE(MainFrame, nullptr);
        Pump(50);
        // A new start may bring back other defaults, so both values are put to 0 after each one,
        // and windows opened later in any test begin from the same settings.
        CGrafState* defaults = GetGrafState();
        defaults->m_initAutoscale = 0;
        defaults->m_saveWindowPos = 0;
    }
    void StopProgram()
    {
        // Makes a second call harmless: TearDown runs this too, also when the program has already
        // been stopped.
        if (!app) return;
        app->CloseAllDocuments(TRUE);
        Pump(20);
        // Documents are closed before this point, while their frames still have a main window. The
        // app's pointer is cleared before the window is destroyed, so the app does not hold a
        // dying window while the destroy messages run.
        if (fw::CWnd* window = app->m_pMainWnd) {
            app->m_pMainWnd = nullptr;
            window->DestroyWindow();
        }
        Pump(20);
        app->ExitInstance();
        app.reset();
    }
    // Opens a file and finds its window by the path of the document, since the place of a window
    // in the list depends on what else is open. Gives null when the file does not open or no
    // listed window shows it.
    CSplitFrame* Open(const char* name)
    {
        if (!app->OpenDocumentFile(QPath(name))) return nullptr;
        Pump(30);
        for (CSplitFrame* frame : DataWindowList::All())
            if (frame->GetDataDocument()->GetPathName() == QPath(name)) return frame;
        return nullptr;
    }
    static void Command(fw::CWnd* target, UINT id, fw::WORD code = 0)
    {
        // The result is dropped. The call is there to run the update handler ahead of the command,
        // the order in which a user who opens the menu would cause them.
        if (target == MainFrame) StateOf(id); // as the menu shows it
        target->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(static_cast<fw::WORD>(id), code), 0);
        Pump(20);
    }
    // Sends the probe through the main frame's update routing; the handler that answers for the id
    // calls Enable and SetCheck on it, and the probe keeps what they were given.
    static Probe StateOf(UINT id)
    {
        Probe probe;
        probe.m_nID = id;
        probe.DoUpdate(MainFrame, TRUE);
        return probe;
    }
    static CBrightContrastDlg* Dialog() { return dynamic_cast<CBrightContrastDlg*>(MainFrame->m_brightContrastDlg); }
    static CInfoBox* Box() { return dynamic_cast<CInfoBox*>(MainFrame->m_infoBox); }
    // Gives the recorded lines that a test is about. The search does not stop at the first line
    // starting with '<>, so the last such line ends the header; with none, reading starts at the
    // top. Blank lines and .SetPosition lines are left out, as window moves would make the text
    // vary. A recording must be running, because its document is used without a null check.
    static QStringList Recorded()
    {
        const QStringList all = ui::GetRecordingMacroDoc()->GetText().split(QLatin1Char('\n'));
        int start = 0;
        for (int i = 0; i < all.size(); ++i)
            if (all[i].trimmed().startsWith(QLatin1String("'<>"))) start = i + 1;
        QStringList out;
        for (int i = start; i < all.size(); ++i)
            if (const QString line = all[i].trimmed(); !line.isEmpty() && !line.contains(QLatin1String(".SetPosition ")))
                out << line;
        return out;
    }
    static void Activate(CSplitFrame* frame)
    {
        MainFrame->MDIActivate(frame);
        Pump(30);
    }
    std::unique_ptr<CPellamApp> app;
};

// ---- brightness and contrast ----

TEST_F(DisplayTools, PaletteIsEnabledOnAnImageWindowAndTogglesTheDialog)
{
    // No data window is open yet, so the command has nothing to work on and must be disabled.
    EXPECT_FALSE(StateOf(32799).enabled);
    CSplitFrame* frame = Open("one.kxd");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(StateOf(32799).enabled);
    EXPECT_EQ(StateOf(32799).checked, 0);
    Command(MainFrame, 32799);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_TRUE(Dialog()->IsWindowVisible());
    // The two are compared as pointers: the dialog works on the window's own CDispInfo and not on
    // a copy, which is why slider moves show in the window at once.
    EXPECT_EQ(Dialog()->GetDispInfo(), frame->GetDispInfo());
    EXPECT_EQ(StateOf(32799).checked, 1);
    Command(MainFrame, 32799);
    EXPECT_EQ(MainFrame->m_brightContrastDlg, nullptr);
}

TEST_F(DisplayTools, AtFiftyFiftyThePreviewIsTheTableLessTenScaledToTheArea)
{
    // The table holds 10 + i and stays at 255 from i = 245 on. Less ten it equals i over the whole
    // range that is drawn, so the curve expected below is a straight line.
    std::uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint8_t>(std::min(255, 10 + i));
    const auto points = CBrightContrastDlg::PreviewCurve(table, 50, 50, 200, 150, 6);
    ASSERT_EQ(points.size(), 236u);
    // Indexes 0 to 235 give 236 points. For i = 47, x is 47 * 200 / 235 = 40 and y is 150 - 30 + 6
    // = 126. The ends are (0, 156) and (200, 6): y grows downwards and the last argument, 6,
    // shifts the curve down.
    for (int i = 0; i <= 235; ++i) {
        EXPECT_EQ(points[i].x(), static_cast<int>(i * 200 / 235.0));
        EXPECT_EQ(points[i].y(), static_cast<int>(150 - std::trunc((table[i] - 10) * 150 / 235.0)) + 6) << i;
    }
}

TEST_F(DisplayTools, ADragChangesTheWindowAtOnceAndRecordsOneLineWithTheFinalValue)
{
    CSplitFrame* frame = Open("one.kxd");
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    // The dialog takes the active window as its target, so the data window is activated after the
    // recording has started and before the dialog opens.
    Activate(DataWindowList::All().front());
    Command(MainFrame, 32799);
    ASSERT_NE(Dialog(), nullptr);
    auto* slider = Dialog()->Control<QSlider>(CBrightContrastDlg::IDC_BRIGHTNESS);
    // Each step must reach the window straight away, yet the check below finds one SetParam line,
    // with 70, and no trace of 55 or 62.
    for (int v : {55, 62, 70}) {
        slider->setValue(v);
        EXPECT_DOUBLE_EQ(frame->GetDispInfo()->GetBrightness(), v);
    }
    EXPECT_EQ(Recorded(), (QStringList{QStringLiteral("Dim Wnd1: Set Wnd1 = Winds(0)"),
                                       QStringLiteral("Wnd1.SetParam DI_DBRITE, 70 ' Set brightness to 70")}));

    // The recorded lines set the same window's brightness again.
    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    // Stopped before the replay, so that the lines being run are not recorded in turn. The
    // document is fetched earlier, while it still is the recording one.
    ui::OnStopRecording();
    // Moves the value away from 70, so that the 70 found at the end must come from the replay.
    frame->GetDispInfo()->SetBrightness(50.0);
    // Catches message boxes during the run; an empty log afterwards shows that the script raised
    // none.
    fw::ScopedMessageBoxPolicy boxes;
    EXPECT_TRUE(com::SUCCEEDED(macro->RunMacro())) << macro->GetText().toStdString();
    EXPECT_TRUE(boxes.Log().empty());
    EXPECT_DOUBLE_EQ(frame->GetDispInfo()->GetBrightness(), 70.0);
}

TEST_F(DisplayTools, CancelRightAfterOpeningRestoresAllFiveValues)
{
    CSplitFrame* frame = Open("one.kxd");
    ASSERT_NE(frame, nullptr);
    CDispInfo& d = *frame->GetDispInfo();
    // Set before the dialog opens and different from the 50 that a new window has, so the test can
    // tell the restored values from plain defaults.
    d.SetBrightness(40.0);
    d.SetContrast(60.0);
    Command(MainFrame, 32799);
    CBrightContrastDlg* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->Control<QSlider>(CBrightContrastDlg::IDC_BRIGHTNESS)->setValue(90);
    dialog->Control<QSlider>(CBrightContrastDlg::IDC_CONTRAST)->setValue(10);
    ASSERT_TRUE(dialog->ClickControl(CBrightContrastDlg::IDC_COLOR));
    // The shape follows the offset of the button from IDC_LINEAR: + 2 gives m_paletteShape 2, as
    // checked below.
    ASSERT_TRUE(dialog->ClickControl(CBrightContrastDlg::IDC_LINEAR + 2));
    ASSERT_TRUE(dialog->ClickControl(CBrightContrastDlg::IDC_INVERTED));
    EXPECT_EQ(d.m_paletteType, 1);
    EXPECT_EQ(d.m_paletteShape, 2);
    EXPECT_EQ(d.m_paletteInvert, 1);
    // The active window has not changed since the dialog opened, so this button still cancels and
    // brings back the values held at opening. The next test covers the other case.
    Command(dialog, fw::IDCANCEL);
    EXPECT_EQ(MainFrame->m_brightContrastDlg, nullptr);
    EXPECT_DOUBLE_EQ(d.GetBrightness(), 40.0);
    EXPECT_DOUBLE_EQ(d.GetContrast(), 60.0);
    EXPECT_EQ(d.m_paletteType, 0);
    EXPECT_EQ(d.m_paletteShape, 0);
    EXPECT_EQ(d.m_paletteInvert, 0);
}

TEST_F(DisplayTools, AnotherActiveWindowRelabelsCancelAndIsDeclaredAgain)
{
    CSplitFrame* first = Open("one.kxd");
    CSplitFrame* second = Open("two.kxd");
    ASSERT_TRUE(first && second);
    Activate(first);
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    Activate(DataWindowList::All().front());
    Command(MainFrame, 32799);
    CBrightContrastDlg* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->Control<QSlider>(CBrightContrastDlg::IDC_CONTRAST)->setValue(30);
    Activate(second);
    EXPECT_EQ(dialog->GetDispInfo(), second->GetDispInfo());
    // Once the dialog has moved to another window, the button no longer undoes anything, and its
    // new text says so.
    EXPECT_EQ(dialog->GetDlgItemText(fw::IDCANCEL), QStringLiteral("Close"));
    dialog->Control<QSlider>(CBrightContrastDlg::IDC_CONTRAST)->setValue(80);
    // The variable is declared with Dim once. A change of window just points it at another index,
    // so the second Set has no Dim, and each contrast line applies to the window named last before
    // it.
    EXPECT_EQ(Recorded(), (QStringList{QStringLiteral("Dim Wnd1: Set Wnd1 = Winds(0)"),
                                       QStringLiteral("Wnd1.SetParam DI_DCONTR, 30 ' Set contrast to 30"),
                                       QStringLiteral("Set Wnd1 = Winds(1)"),
                                       QStringLiteral("Wnd1.SetParam DI_DCONTR, 80 ' Set contrast to 80")}));
    // Close now leaves both windows as they are.
    Command(dialog, fw::IDCANCEL);
    EXPECT_DOUBLE_EQ(first->GetDispInfo()->GetContrast(), 30.0);
    EXPECT_DOUBLE_EQ(second->GetDispInfo()->GetContrast(), 80.0);
}

TEST_F(DisplayTools, AWindowOpenedWhereAClosedOneWasIsDeclaredAgain)
{
    CSplitFrame* first = Open("one.kxd");
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    Activate(DataWindowList::All().front());
    Command(MainFrame, 32799);
    CBrightContrastDlg* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->Control<QSlider>(CBrightContrastDlg::IDC_BRIGHTNESS)->setValue(20);
    // The dialog outlives its window: it stays open with no CDispInfo until another data window
    // becomes active.
    first->DestroyWindow();
    Pump(30);
    EXPECT_EQ(dialog->GetDispInfo(), nullptr);
    // The new window takes index 0, the one the closed window had. The recorder must not compare
    // indexes alone, or it would miss that Winds(0) now means another window and leave out the Set
    // line.
    CSplitFrame* second = Open("two.kxd");
    ASSERT_NE(second, nullptr);
    Activate(second);
    dialog->Control<QSlider>(CBrightContrastDlg::IDC_BRIGHTNESS)->setValue(25);
    const QStringList lines = Recorded();
    // Guards the index arithmetic below. Just the last two lines are compared, since closing and
    // opening windows may add lines of their own before them.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("Set Wnd1 = Winds(0)"));
    EXPECT_EQ(lines.back(), QStringLiteral("Wnd1.SetParam DI_DBRITE, 25 ' Set brightness to 25"));
}

TEST_F(DisplayTools, OkWithSaveAsDefaultCopiesTheWholeStateAndRecordsTheDefaults)
{
    CSplitFrame* frame = Open("one.kxd");
    ASSERT_NE(frame, nullptr);
    CDispInfo& d = *frame->GetDispInfo();
    // The dialog has no control for these two fields. Finding them in the defaults later shows
    // that the whole state is copied and not just the five palette values.
    d.m_colourBarOn = 1;
    d.m_labelX = "lambda";
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    Activate(DataWindowList::All().front());
    Command(MainFrame, 32799);
    CBrightContrastDlg* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->Control<QSlider>(CBrightContrastDlg::IDC_BRIGHTNESS)->setValue(33);
    ASSERT_TRUE(dialog->ClickControl(CBrightContrastDlg::IDC_SAVE_DEFAULT));
    Command(dialog, fw::IDOK);
    EXPECT_EQ(MainFrame->m_brightContrastDlg, nullptr);
    CGrafState* defaults = GetGrafState();
    EXPECT_DOUBLE_EQ(defaults->GetBrightness(), 33.0);
    EXPECT_EQ(defaults->m_colourBarOn, 1);
    EXPECT_EQ(defaults->m_labelX, "lambda");
    // Keeps the lines for the defaults, which start with Winds. The line for the slider move
    // starts with Wnd1 and drops out.
    const QStringList lines = Recorded().filter(QRegularExpression(QStringLiteral("^Winds\\.SetParam")));
    // All five values are written, also those the user left alone: brightness was moved to 33,
    // while contrast appears with its unchanged 50.
    const QStringList expected{QStringLiteral("Winds.SetParam DI_DBRITE, 33 ' Set default brightness to 33"),
                               QStringLiteral("Winds.SetParam DI_DCONTR, 50 ' Set default contrast to 50"),
                               QStringLiteral("Winds.SetParam DI_PALETTE_INVT, False ' Set default Invert palette to False"),
                               QStringLiteral("Winds.SetParam DI_PALETTE_TYPE, 0 ' Set default palette type to 0"),
                               QStringLiteral("Winds.SetParam DI_PALETTE_SHAPE, 0 ' Set default palette shape to 0")};
    EXPECT_EQ(lines, expected);
}

TEST_F(DisplayTools, OkWithoutSaveAsDefaultRecordsNoDefaults)
{
    ASSERT_NE(Open("one.kxd"), nullptr);
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    Activate(DataWindowList::All().front());
    Command(MainFrame, 32799);
    ASSERT_NE(Dialog(), nullptr);
    Command(Dialog(), fw::IDOK);
    for (const QString& line : Recorded())
        EXPECT_FALSE(line.startsWith(QLatin1String("Winds.SetParam"))) << line.toStdString();
}

TEST_F(DisplayTools, AWindowClosedWithoutNoticeDetachesTheDialog)
{
    CSplitFrame* frame = Open("one.kxd");
    ASSERT_NE(frame, nullptr);
    Command(MainFrame, 32799);
    CBrightContrastDlg* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    // Converted, as a script may do while the program is hidden.
    frame->ConvertWindow(PELLAM_GRAPH, nullptr);
    Pump(50);
    // The conversion may have replaced the frame, so the old pointer must not be used from here
    // on.
    frame = nullptr;
    // The slider, the painting and Cancel each have a path that would touch the window's state.
    // All three are run with the window gone, and repaint paints at once instead of waiting for
    // the event loop.
    dialog->Control<QSlider>(CBrightContrastDlg::IDC_BRIGHTNESS)->setValue(12);
    dialog->GetSafeHwnd()->repaint();
    Command(dialog, fw::IDCANCEL);
    EXPECT_EQ(MainFrame->m_brightContrastDlg, nullptr);
}

// ---- info box ----

TEST_F(DisplayTools, TheInfoBoxFillsTheImageAndGraphLines)
{
    CSplitFrame* image = Open("one.kxd");
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(StateOf(32849).enabled);
    Command(MainFrame, 32849);
    ASSERT_NE(Box(), nullptr);
    CDispInfo& d = *image->GetDispInfo();
    d.SetROIBoxOn(1);
    // The corners are given in reverse on purpose; the line must show them sorted, ( 2, 3 ) to (
    // 10, 7 ). The sides are 8 and 4, so the diagonal is the root of 80, shown as 8.94.
    d.Roi().box = CDRect(10, 7, 2, 3);
    // The test changed the box directly in the CDispInfo, so it sends the update itself, with the
    // frame as the message parameter.
    MainFrame->SendMessage(WM_INFOBOX_UPDATE, 0, reinterpret_cast<fw::LPARAM>(image));
    Pump(20);
    EXPECT_TRUE(Box()->GetLine(0).contains(QLatin1String(": "))) << Box()->GetLine(0).toStdString();
    EXPECT_TRUE(Box()->GetLine(1).startsWith(QLatin1String("frame: 1     aspect: 1")))
        << Box()->GetLine(1).toStdString();
    EXPECT_TRUE(Box()->GetLine(2).startsWith(QLatin1String("zoom: "))) << Box()->GetLine(2).toStdString();
    EXPECT_EQ(Box()->GetLine(3), QStringLiteral("box ( 2, 3 ) to ( 10, 7 )  diagonal: 8.94"));
    EXPECT_TRUE(Box()->GetWindowText().endsWith(image->GetWindowText()));

    CSplitFrame* graph = image->CloneWindowAs(PELLAM_GRAPH);
    ASSERT_NE(graph, nullptr);
    Activate(graph);
    CDispInfo& g = *graph->GetDispInfo();
    g.SetROIBoxOn(1);
    // From x 1 to 5 gives length 4.00, and from y 0 to 2 gives height 2.00.
    g.Roi().box = CDRect(1, 0, 5, 2);
    MainFrame->SendMessage(WM_INFOBOX_UPDATE, 0, reinterpret_cast<fw::LPARAM>(graph));
    Pump(20);
    EXPECT_TRUE(Box()->GetLine(1).startsWith(QLatin1String("point: "))) << Box()->GetLine(1).toStdString();
    EXPECT_EQ(Box()->GetLine(2), QStringLiteral("region: ( 1,0 ) to ( 5, 2 )  length: 4.00  height: 2.00"));
    // The image had its box text on this line. It must be emptied, or the old text would stay
    // under the graph's lines.
    EXPECT_EQ(Box()->GetLine(3), QString());
}

TEST_F(DisplayTools, AnUpdateForAWindowClosedSinceBlanksTheLines)
{
    CSplitFrame* frame = Open("one.kxd");
    ASSERT_NE(frame, nullptr);
    Command(MainFrame, 32849);
    ASSERT_NE(Box(), nullptr);
    // Makes sure there is text to lose; otherwise the empty lines at the end would prove nothing.
    ASSERT_FALSE(Box()->GetLine(0).isEmpty());
    // Posted and not sent, so it is handled after the frame has been destroyed. Its parameter then
    // points to a window that no longer exists, and the box must blank its lines without reading
    // through it.
    Box()->PostMessage(WM_INFOBOX_UPDATE, 0, reinterpret_cast<fw::LPARAM>(frame));
    frame->DestroyWindow();
    Pump(30);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Box()->GetLine(i), QString());
}

TEST_F(DisplayTools, ClickingTheBoxLeavesTheDataWindowActiveWithTheFocus)
{
    CSplitFrame* frame = Open("one.kxd");
    ASSERT_NE(frame, nullptr);
    MainFrame->GetSafeHwnd()->activateWindow();
    Command(MainFrame, 32849);
    ASSERT_NE(Box(), nullptr);
    Pump(20);
    QWidget* box = Box()->GetSafeHwnd();
    box->activateWindow();
    Pump(20);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    Pump(30);
    // The click must hand activation back to the main window, and the keyboard focus must land in
    // the data window or one of its children, so that keys keep going to the data.
    EXPECT_EQ(QApplication::activeWindow(), MainFrame->GetSafeHwnd());
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(frame->GetSafeHwnd()->isAncestorOf(focus) || focus == frame->GetSafeHwnd());
}

TEST_F(DisplayTools, ABoxOpenAtExitOpensAgainAtTheSamePlaceAndTheUsersCloseIsKept)
{
    Command(MainFrame, 32849);
    ASSERT_NE(Box(), nullptr);
    // The fallback of -1 tells a missing entry from a stored 0.
    EXPECT_EQ(app->GetProfileInt(QStringLiteral("InfoBox"), QStringLiteral("State"), -1), 1);
    Box()->MoveWindow(QRect(300, 240, 420, 110));
    Pump(20);
    // Read back from the window instead of assuming 300, 240, because the test is about the place
    // being kept, whatever place the move really gave.
    const QPoint place = Box()->GetWindowRect().topLeft();

    // A program exit must leave the stored state at 1. The user's close, sent as WM_CLOSE further
    // down, must store 0, and just that keeps the box from opening at the next start.
    StopProgram();
    StartProgram();
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->GetWindowRect().topLeft(), place);

    Box()->SendMessage(fw::WM_CLOSE);
    Pump(20);
    EXPECT_EQ(Box(), nullptr);
    EXPECT_EQ(app->GetProfileInt(QStringLiteral("InfoBox"), QStringLiteral("State"), -1), 0);
    StopProgram();
    StartProgram();
    EXPECT_EQ(Box(), nullptr);
}

TEST_F(DisplayTools, AtTheDefaultMainWindowTheInfoBoxAndThePaletteDialogDoNotOverlap)
{
    ASSERT_NE(Open("one.kxd"), nullptr);
    // Both orders are tried, since the tool opened second has to find a place clear of the first.
    for (bool boxFirst : {true, false}) {
        // Never placed before: each takes its place beside the main window.
        for (const char* entry : {"Infobox", "PaletteBox"})
            app->WriteProfileString(app::LoadAppString(app::IDS_WINDOWS_SECTION), QLatin1String(entry), QString());
        MainFrame->GetSafeHwnd()->setGeometry(QRect(QPoint(0, 0), QSize(640, 480)));
        Pump(20);
        Command(MainFrame, boxFirst ? 32849 : 32799);
        Command(MainFrame, boxFirst ? 32799 : 32849);
        ASSERT_NE(Box(), nullptr);
        ASSERT_NE(Dialog(), nullptr);
        // frameGeometry includes the title bar and borders, so windows whose frames overlap fail
        // the test even when their contents do not.
        const QRect box = Box()->GetSafeHwnd()->frameGeometry();
        const QRect dialog = Dialog()->GetSafeHwnd()->frameGeometry();
        EXPECT_FALSE(box.intersects(dialog)) << (boxFirst ? "box opened first" : "dialog opened first");
        // The palette command toggles, so it closes the dialog here. Both tools must be closed
        // before the second round, or its commands would not open them in the new order.
        Command(MainFrame, 32799);
        Box()->SendMessage(fw::WM_CLOSE);
        Pump(20);
    }
}

TEST_F(DisplayTools, TheInfoBoxMethodOfAScriptOpensTheBox)
{
    ASSERT_EQ(Box(), nullptr);
    EXPECT_TRUE(com::SUCCEEDED(lumetra::test::RunVbScript(QStringLiteral(
        "Dim App: Set App = CreateObject(\"Pellam32.Pellam32App\")\nApp.InfoBox True\n"))));
    Pump(20);
    EXPECT_NE(Box(), nullptr);
}

// ---- labels ----

class Labels : public DisplayTools
{
protected:
    void SetUp() override
    {
        DisplayTools::SetUp();
        frame = Open("one.kxd");
        ASSERT_NE(frame, nullptr);
        view = dynamic_cast<CPaneView*>(frame->GetDataView());
        ASSERT_NE(view, nullptr);
        frame->SetDIParamValue(DI_BROIBOXON, 1);
        // The labels are anchored to this box: its top, 6, is the y position that the tests expect
        // of each label object.
        frame->GetDispInfo()->Roi().box = CDRect(4, 6, 20, 12);
        Pump(20);
    }
    // The command goes to the data window's frame and not to the main frame, because each frame
    // keeps its own label dialog. Gives null if none opened.
    CLabelDlg* OpenDialog()
    {
        Command(frame, CSplitFrame::ID_LABEL_DISPLAY);
        return dynamic_cast<CLabelDlg*>(frame->GetLabelDialog());
    }
    // Gives an empty list when the view has no drawing yet. The pointers are borrowed from the
    // view's drawing and hold just as long as it keeps those objects.
    std::vector<const CDrawObject*> Objects() const
    {
        std::vector<const CDrawObject*> out;
        if (view->GetUserDraw())
            for (const auto& o : view->GetUserDraw()->Objects())
                out.push_back(o.get());
        return out;
    }
    // Reads user comment n, counted from 1 as in the dialog: n = 3 gives DM_USERCOMMENT1 + 2. The
    // buffer starts zeroed, so if nothing is written the result is an empty string.
    QString Comment(int n) const
    {
        char buffer[81] = {};
        frame->GetDataDocument()->GetParamString(DM_USERCOMMENT1 - 1 + n, buffer, sizeof buffer);
        return QString::fromLatin1(buffer);
    }
    CSplitFrame* frame = nullptr;
    CPaneView* view = nullptr;
};

TEST_F(Labels, ThreeLinesGiveThreeObjectsAtTheAnchorOneLineApart)
{
    CLabelDlg* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->GetEdit(), nullptr);
    // The text is typed over the image itself: the dialog and the view's tracker share one edit
    // control, and the tracker must let go of it when the dialog ends.
    EXPECT_EQ(view->GetTracker()->GetEdit(), dialog->GetEdit());
    EXPECT_TRUE(dialog->GetEdit()->isVisible());
    // The empty middle line makes no object but keeps its slot. So there are two objects, and
    // "third" has the line offset 2, not 1, while both have the same anchor.
    dialog->GetEdit()->setPlainText(QStringLiteral("first\n\nthird"));
    dialog->Settings().m_nDirection = 0;
    Command(dialog, fw::IDOK);
    EXPECT_EQ(frame->GetLabelDialog(), nullptr);
    EXPECT_EQ(view->GetTracker()->GetEdit(), nullptr);
    auto objects = Objects();
    ASSERT_EQ(objects.size(), 2u);
    // The order of the objects in the drawing is not part of what is tested, so they are sorted by
    // text first.
    if (objects[0]->GetText() != QLatin1String("first")) std::swap(objects[0], objects[1]);
    EXPECT_EQ(objects[0]->GetText(), QStringLiteral("first"));
    EXPECT_EQ(objects[1]->GetText(), QStringLiteral("third"));
    EXPECT_EQ(objects[0]->GetKind(), CDrawObject::KIND_STRING);
    EXPECT_DOUBLE_EQ(objects[0]->GetPosition().y, 6.0);
    EXPECT_DOUBLE_EQ(objects[1]->GetPosition().y, 6.0);
    EXPECT_DOUBLE_EQ(objects[0]->GetPoint2().y, 0.0);
    EXPECT_DOUBLE_EQ(objects[1]->GetPoint2().y, 2.0);
    EXPECT_DOUBLE_EQ(objects[1]->GetPoint2().x, 0.0);
    // SetUp turned the selection box on; accepting the labels turns it off.
    EXPECT_EQ(frame->GetDispInfo()->GetRoiBoxOn(), 0);
    EXPECT_EQ(objects[0]->GetBkMode(), 1); // nothing stored: transparent, as the settings show
}

TEST_F(Labels, TheViewsMenuOverTheSelectionOffersLabelDisplay)
{
    const DRECT32 r = view->GetTracker()->m_rect;
    QWidget* w = view->GetSafeHwnd();
    // The message carries screen coordinates, so the middle of the tracker's rectangle is mapped
    // from the view to the screen. A point outside the selection would not test the menu meant
    // here.
    const QPoint inside = w->mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    view->SendMessage(fw::WM_CONTEXTMENU, 0, fw::MAKELPARAM(static_cast<fw::WORD>(inside.x()), static_cast<fw::WORD>(inside.y())));
    QStringList items;
    for (QMenu* menu : w->findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            items << a->text();
    EXPECT_TRUE(items.contains(QStringLiteral("Label Display"))) << items.join(QLatin1Char('|')).toStdString();
    // Closes the popup again so that it does not stay open into the teardown.
    for (QMenu* menu : w->findChildren<QMenu*>())
        menu->close();
}

TEST_F(Labels, VerticalLabelsStepInTheFirstCoordinate)
{
    CLabelDlg* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->GetEdit()->setPlainText(QStringLiteral("a\nb\nc"));
    // With direction 900 the line offset goes into x and y stays 0: a, b and c get 0, 1 and 2. The
    // direction is also kept as the style of each object.
    dialog->Settings().m_nDirection = 900;
    Command(dialog, fw::IDOK);
    auto objects = Objects();
    ASSERT_EQ(objects.size(), 3u);
    std::sort(objects.begin(), objects.end(), [](auto* a, auto* b) { return a->GetText() < b->GetText(); });
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(objects[i]->GetPoint2().x, i);
        EXPECT_DOUBLE_EQ(objects[i]->GetPoint2().y, 0.0);
        EXPECT_EQ(objects[i]->GetStyle(), 900);
    }
}

TEST_F(Labels, SavingIntoAFilledCommentAsksAndNoKeepsIt)
{
    // The third comment, which is number 3 in the dialog's field. The last argument is the length
    // of the text.
    frame->GetDataDocument()->SetParamString(DM_USERCOMMENT1 + 2, "old", 3);
    CLabelDlg* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->GetEdit()->setPlainText(QStringLiteral("new"));
    dialog->CheckDlgButton(CLabelDlg::IDC_SAVE_COMMENT, 1);
    dialog->SetDlgItemInt(CLabelDlg::IDC_SAVE_NUMBER, 3);
    // Answers No to the question and logs it, so the test does not wait for a user.
    fw::ScopedMessageBoxPolicy boxes{fw::IDNO};
    Command(dialog, fw::IDOK);
    ASSERT_EQ(boxes.Log().size(), 1u);
    EXPECT_EQ(boxes.Log()[0].text, QStringLiteral("Overwrite File Comment?"));
    EXPECT_EQ(boxes.Log()[0].caption, QStringLiteral("Lumetra/32  WARNING"));
    EXPECT_EQ(Comment(3), QStringLiteral("old"));
    // No concerns the file comment alone; the label is still drawn.
    EXPECT_EQ(Objects().size(), 1u);
}

TEST_F(Labels, LoadReadsTheCommentAndIgnoresANumberOutOfRange)
{
    frame->GetDataDocument()->SetParamString(DM_USERCOMMENT1 + 1, "second", 6);
    CLabelDlg* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    // Number 6 is outside the range, so loading must leave the edit empty and not read some other
    // parameter.
    dialog->SetDlgItemInt(CLabelDlg::IDC_LOAD_NUMBER, 6);
    dialog->OnLoad();
    EXPECT_EQ(dialog->GetEdit()->toPlainText(), QString());
    dialog->SetDlgItemInt(CLabelDlg::IDC_LOAD_NUMBER, 1);
    // The stepper changes the number field it is tied to, from 1 to 2, and the load that follows
    // reads the second comment.
    dialog->Stepper(CLabelDlg::IDC_LOAD_SPIN)->Step(+1);
    EXPECT_EQ(dialog->GetDlgItemInt(CLabelDlg::IDC_LOAD_NUMBER), 2);
    dialog->OnLoad();
    EXPECT_EQ(dialog->GetEdit()->toPlainText(), QStringLiteral("second"));
    Command(dialog, fw::IDCANCEL);
    EXPECT_EQ(Objects().size(), 0u);
    EXPECT_EQ(view->GetTracker()->GetEdit(), nullptr);
}

TEST_F(Labels, ACancelledSettingsDialogLeavesTheProfileAlone)
{
    CLabelDlg* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    // The profile and the dialog's settings both start at 900. If the click on Horizontal got past
    // Cancel, one of the two checks at the end would show another value.
    app->WriteProfileInt(QString(), QStringLiteral("Label Direction"), 900);
    dialog->Settings().m_nDirection = 900;
    // OnSettings does not return until its dialog closes, so the clicks are scheduled beforehand
    // and run inside the dialog's own event loop. Horizontal is pressed before Cancel, so there is
    // a change to throw away.
    QTimer::singleShot(50, [] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            for (auto* b : w->findChildren<QPushButton*>())
                if (b->text() == QLatin1String("Horizontal")) b->click();
            for (auto* b : w->findChildren<QPushButton*>())
                if (b->text() == QLatin1String("Cancel")) b->click();
        }
    });
    dialog->OnSettings();
    EXPECT_EQ(dialog->Settings().m_nDirection, 900);
    EXPECT_EQ(app->GetProfileInt(QString(), QStringLiteral("Label Direction"), -1), 900);
}

TEST_F(Labels, ClosingTheWindowWithTheDialogOpenClosesTheDialogFirst)
{
    CLabelDlg* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    frame->DestroyWindow();
    Pump(30);
    frame = nullptr;
    // The dialog pointer may be dead by now, so the test looks through the visible top-level
    // windows for a title starting with "Label:" instead of asking the dialog.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) EXPECT_NE(w->windowTitle().left(6), QStringLiteral("Label:")) << w->windowTitle().toStdString();
}

} // namespace
