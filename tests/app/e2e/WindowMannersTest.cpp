// What a user meets in the windows of the real program: where a window opens and how
// large, which one has the keyboard, which page a preview opens at, and texts shown whole.
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/application/AppServices.h"
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/MacroButtonSetupDlg.h"
#include "app/mainframe/SplashWindow.h"
#include "automation/macros/MacroWnd.h"
#include "display/ColorBarView.h"
#include "display/DispInfo.h"
#include "display/PaneView.h"
#include "display/dialogs/BrightContrastDlg.h"
#include "display/dialogs/InfoBox.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "documents/StatTextView.h"
#include "documents/TextWnd.h"
#include "experiment/ExpSettings.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/bars/ToolBarCustomizeDialog.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/PrintPreviewDlg.h"
#include "platform/framework/dialogs/WindowListDlg.h"
#include "platform/framework/docview/DocManager.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/splitter/ScrollView.h"
#include "processing/ProcMathFrame.h"
#include "processing/ProcMathSheet.h"
#include "processing/ProcessStats.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "ui/AppStrings.h"
#include "ui/CommandIds.h"
#include "ui/MacroRecorder.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFontInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <map>
#include <tiffio.h>

namespace {

using namespace program_test;

// A native file of w x h 16-bit pixels in frames frames, each pixel its frame number.
QString WriteFrames(const QTemporaryDir& folder, const QString& name, uint32_t w, uint32_t h, uint32_t frames)
{
    std::vector<uint16_t> pixels(std::size_t(w) * h * frames);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint16_t(1 + i / (std::size_t(w) * h));
    FileHeader header;
    FileHeader::NewValues v;
    v.xdim = w;
    v.ydim = h;
    v.frames = frames;
    v.dataType = X_UINT16;
    v.swVersion = "test";
    header.InitNew(v);
    const QString path = folder.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(reinterpret_cast<const char*>(header.Bytes()), FileHeader::kSize);
    f.write(reinterpret_cast<const char*>(pixels.data()), qint64(pixels.size() * sizeof(uint16_t)));
    return path;
}

// Triggers the item and hands the modal window of type Dialog it opens to look, which
// closes it. False when no such window came up.
template <class Dialog>
bool WhileOpen(QAction* item, const std::function<void(Dialog&)>& look)
{
    if (!item || !item->isEnabled()) return false;
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        auto* dialog = w && w->isVisible() ? dynamic_cast<Dialog*>(fw::CWnd::FromHandlePermanent(w)) : nullptr;
        if (!dialog) return;
        poll.stop();
        seen = true;
        look(*dialog);
    });
    poll.start();
    item->trigger();
    poll.stop();
    return seen;
}

// A key pressed where the keyboard is, as the user presses it.
void PressKey(Qt::Key key)
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no window has the keyboard";
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

bool Inside(const QRect& outer, const QRect& inner)
{
    return outer.contains(inner.topLeft()) && outer.contains(inner.bottomRight());
}

class WindowManners : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Each case meets its windows for the first time: a configuration of its own.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            saved.emplace_back(name, qgetenv(name));
            const QString dir = folder.filePath(QLatin1String(name));
            ASSERT_TRUE(QDir().mkpath(dir));
            qputenv(name, dir.toLocal8Bit());
        }
        win32::RegUnloadHives();
        StartProgram(app);
    }
    void TearDown() override
    {
        ExitProgram(app);
        win32::RegUnloadHives();
        for (const auto& [name, value] : saved) qputenv(name, value);
    }
    // File > Exit: the main window closes as the user closes it, keeping its place.
    void Restart()
    {
        MainFrame->SendMessage(fw::WM_CLOSE);
        Pump(20);
        ExitProgram(app);
        StartProgram(app);
    }

    CSplitFrame* OpenWindow(const QString& path)
    {
        if (!app->OpenDocumentFile(path)) return nullptr;
        Pump(30);
        return dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
    }

    static QRect MainWindowRect() { return MainFrame->GetSafeHwnd()->frameGeometry(); }

    fw::ScopedMessageBoxPolicy boxes;
    QTemporaryDir folder;
    std::unique_ptr<CPellamApp> app;
    std::vector<std::pair<const char*, QByteArray>> saved;
};

// ---- Image Math ------------------------------------------------------------------------------

TEST_F(WindowManners, ImageMathOpensOverTheMainWindowWithTheKeyboardAndTheActiveDocumentAsA)
{
    const QString path = WriteFrames(folder, QStringLiteral("dark.kxd"), 16, 8, 2);
    ASSERT_NE(OpenWindow(path), nullptr);
    QAction* item = MenuItem(CpProcMathFrame::kCommand);
    ASSERT_NE(item, nullptr);
    item->trigger();
    Pump(30);
    CpProcMathFrame* tool = CpProcMathFrame::Current();
    ASSERT_NE(tool, nullptr);
    QWidget* window = tool->GetSafeHwnd();

    // Placed over the main window, clear of its menu bar and title.
    const QRect main = MainWindowRect();
    EXPECT_TRUE(Inside(main, window->frameGeometry())) << "at " << window->x() << "," << window->y();
    EXPECT_GT(window->frameGeometry().top(), main.top() + MainFrame->GetMenuBar()->height());
    EXPECT_LE(std::abs(window->frameGeometry().center().x() - main.center().x()), main.width() / 8);

    // A proposes the active document, as the other processing dialogs do.
    CpProcMathSheet* sheet = tool->Sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->pageA.hasFile);
    EXPECT_EQ(sheet->pageA.path, path);
    EXPECT_EQ(sheet->pageA.GetDlgItemText(1851), QStringLiteral("dark.kxd"));
    EXPECT_TRUE(tool->FormulaText().startsWith(QStringLiteral("dark.kxd + "))) << tool->FormulaText().toStdString();

    // The keyboard is in the tool: Escape closes it.
    EXPECT_EQ(QApplication::activeWindow(), window);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(window->isAncestorOf(QApplication::focusWidget()));
    PressKey(Qt::Key_Escape);
    Pump(20);
    EXPECT_EQ(CpProcMathFrame::Current(), nullptr) << "Escape left the tool open";
}

TEST_F(WindowManners, ImageMathWithoutADataWindowLeavesAEmpty)
{
    MenuItem(CpProcMathFrame::kCommand)->trigger();
    Pump(30);
    CpProcMathFrame* tool = CpProcMathFrame::Current();
    ASSERT_NE(tool, nullptr);
    EXPECT_FALSE(tool->Sheet()->pageA.hasFile);
    EXPECT_EQ(tool->FormulaText(), QStringLiteral("[A] + [B] = [C]"));
    tool->SendMessage(fw::WM_CLOSE);
    Pump(10);
}

// ---- Experiment Setup --------------------------------------------------------------------------

TEST_F(WindowManners, ExperimentSetupOpensCentredTheFirstTimeAsLater)
{
    QAction* item = MenuItem(32778);
    ASSERT_NE(item, nullptr);
    const QRect main = MainWindowRect();
    for (int opening = 1; opening <= 2; ++opening) {
        QRect place;
        item->trigger();
        ASSERT_TRUE(PumpUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle() == QStringLiteral("Experiment Setup")) {
                    place = w->frameGeometry();
                    return true;
                }
            return false;
        }, 5000)) << "opening " << opening;
        EXPECT_LE(std::abs(place.center().x() - main.center().x()), main.width() / 8) << "opening " << opening;
        EXPECT_LE(std::abs(place.center().y() - main.center().y()), main.height() / 8) << "opening " << opening;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QStringLiteral("Experiment Setup"))
                for (auto* button : w->findChildren<QPushButton*>())
                    if (button->text().remove(QLatin1Char('&')) == QStringLiteral("Cancel")) button->click();
        ASSERT_TRUE(PumpUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle() == QStringLiteral("Experiment Setup")) return false;
            return true;
        }, 5000));
    }
}

// ---- the main window across a restart ------------------------------------------------------------

TEST_F(WindowManners, TheMainWindowKeepsItsSizeAndUnmaximisesToItAfterAMaximisedRestart)
{
    QWidget* main = MainFrame->GetSafeHwnd();
    main->showNormal();
    Pump(20);
    main->setGeometry(QRect(120, 90, 1000, 700));
    Pump(20);
    const QRect chosen = main->frameGeometry();

    // A restart in the normal state: the same place and size.
    Restart();
    main = MainFrame->GetSafeHwnd();
    EXPECT_FALSE(main->isMaximized());
    EXPECT_EQ(main->frameGeometry(), chosen);

    // Maximised at exit: maximised after the restart, and back to the user's size when
    // restored.
    main->showMaximized();
    Pump(20);
    Restart();
    main = MainFrame->GetSafeHwnd();
    EXPECT_TRUE(main->isMaximized());
    main->showNormal();
    Pump(20);
    EXPECT_EQ(main->frameGeometry(), chosen);
}

// ---- Print Preview -----------------------------------------------------------------------------

TEST_F(WindowManners, PrintPreviewOfAThreeFrameFileTurnsThroughEveryFrameFromTheOneShown)
{
    CSplitFrame* window = OpenWindow(WriteFrames(folder, QStringLiteral("three.kxd"), 32, 16, 3));
    ASSERT_NE(window, nullptr);
    struct Case
    {
        int shown;
    };
    for (const Case c : {Case{1}, Case{3}}) {
        window->GetDispInfo()->SetCursorZ(c.shown);
        std::vector<int> pages;
        std::vector<std::pair<bool, bool>> buttons;
        auto note = [&](fw::CPrintPreviewDlg& preview) {
            pages.push_back(preview.CurrentPage());
            buttons.emplace_back(preview.Control<QPushButton>(fw::CPrintPreviewDlg::IDC_PREV)->isEnabled(),
                                 preview.Control<QPushButton>(fw::CPrintPreviewDlg::IDC_NEXT)->isEnabled());
        };
        int count = 0;
        ASSERT_TRUE(WhileOpen<fw::CPrintPreviewDlg>(MenuItem(fw::ID_FILE_PRINT_PREVIEW), [&](fw::CPrintPreviewDlg& p) {
            count = p.PageCount();
            note(p);
            const fw::UINT away = c.shown == 1 ? fw::CPrintPreviewDlg::IDC_NEXT : fw::CPrintPreviewDlg::IDC_PREV;
            const fw::UINT back = c.shown == 1 ? fw::CPrintPreviewDlg::IDC_PREV : fw::CPrintPreviewDlg::IDC_NEXT;
            for (fw::UINT turn : {away, away, back}) {
                p.ClickControl(turn);
                note(p);
            }
            p.ClickControl(fw::CPrintPreviewDlg::IDC_CLOSE);
        })) << "frame " << c.shown;
        EXPECT_EQ(count, 3);
        const std::vector<int> expected = c.shown == 1 ? std::vector<int>{1, 2, 3, 2} : std::vector<int>{3, 2, 1, 2};
        EXPECT_EQ(pages, expected) << "frame " << c.shown;
        using B = std::pair<bool, bool>;
        const std::vector<B> states = c.shown == 1 ? std::vector<B>{{false, true}, {true, true}, {true, false}, {true, true}}
                                                   : std::vector<B>{{true, false}, {true, true}, {false, true}, {true, true}};
        EXPECT_EQ(buttons, states) << "frame " << c.shown;
        EXPECT_EQ(window->GetDispInfo()->GetCursorPixel(), c.shown) << "the window shows its frame again";
    }
}

// The cursor on the last of three frames, File > Print Preview, two pages back, Close: the
// info bar, the Info box and the picture show that frame again, not the last page drawn.
TEST_F(WindowManners, AfterPrintPreviewTheReadoutTheInfoBoxAndThePictureShowTheFrameTheyName)
{
    constexpr int kW = 400, kH = 380;
    auto value = [](int frame, int x, int y) { return 1000 * frame + (x + 2 * y) % 500; };
    std::vector<uint16_t> pixels;
    for (int f = 1; f <= 3; ++f)
        for (int y = 1; y <= kH; ++y)
            for (int x = 1; x <= kW; ++x)
                pixels.push_back(uint16_t(value(f, x, y)));
    FileHeader header;
    FileHeader::NewValues v;
    v.xdim = kW;
    v.ydim = kH;
    v.frames = 3;
    v.dataType = X_UINT16;
    v.swVersion = "test";
    header.InitNew(v);
    const QString path = folder.filePath(QStringLiteral("run.kxd"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(header.Bytes()), FileHeader::kSize);
        f.write(reinterpret_cast<const char*>(pixels.data()), qint64(pixels.size() * sizeof(uint16_t)));
    }
    CSplitFrame* window = OpenWindow(path);
    ASSERT_NE(window, nullptr);
    if (!MainFrame->m_infoBox) MenuItem(cmd::InfoBox)->trigger();
    ASSERT_NE(MainFrame->m_infoBox, nullptr);
    CDispInfo* di = window->GetDispInfo();
    di->SetCursorX(336);
    di->SetCursorY(358);
    di->SetCursorZ(3);
    di->SetBitmapStale(1);
    QWidget* picture = window->GetDataView()->GetSafeHwnd();
    picture->grab();
    window->NotifyCursorMoved();
    Pump(30);
    const QString shownValue = QString::number(value(3, 336, 358));
    const QString otherValue = QString::number(value(1, 336, 358));
    auto infoBar = [&](fw::UINT id) {
        fw::CStatusBar& bar = window->GetInfoBar();
        return bar.GetPaneText(bar.CommandToIndex(id));
    };
    auto infoBoxLine = [] { return dynamic_cast<CInfoBox*>(MainFrame->m_infoBox)->GetLine(0); };
    ASSERT_TRUE(infoBar(CSplitFrame::ID_INFO_I).contains(shownValue))
        << infoBar(CSplitFrame::ID_INFO_I).toStdString();
    ASSERT_TRUE(infoBoxLine().contains(shownValue)) << infoBoxLine().toStdString();
    const QImage before = picture->grab().toImage();

    std::vector<int> pages;
    ASSERT_TRUE(
        WhileOpen<fw::CPrintPreviewDlg>(MenuItem(fw::ID_FILE_PRINT_PREVIEW), [&](fw::CPrintPreviewDlg& p) {
            pages.push_back(p.CurrentPage());
            for (int turn = 0; turn < 2; ++turn) {
                p.ClickControl(fw::CPrintPreviewDlg::IDC_PREV);
                pages.push_back(p.CurrentPage());
            }
            p.ClickControl(fw::CPrintPreviewDlg::IDC_CLOSE);
        }));
    ASSERT_EQ(pages, (std::vector<int>{3, 2, 1}));
    Pump(30);
    EXPECT_EQ(di->GetCursorPixel(), 3);
    EXPECT_TRUE(infoBar(CSplitFrame::ID_INFO_Z).contains(QLatin1Char('3')))
        << infoBar(CSplitFrame::ID_INFO_Z).toStdString();
    const QString readout = infoBar(CSplitFrame::ID_INFO_I);
    EXPECT_TRUE(readout.contains(shownValue) && !readout.contains(otherValue)) << readout.toStdString();
    EXPECT_TRUE(infoBoxLine().contains(shownValue) && !infoBoxLine().contains(otherValue))
        << infoBoxLine().toStdString();
    EXPECT_EQ(dynamic_cast<CInfoBox*>(MainFrame->m_infoBox)->GetLine(1).left(9), QStringLiteral("frame: 3 "));
    EXPECT_EQ(picture->grab().toImage(), before) << "the picture shows another frame";
}

// Palette > Color and Log, then Display > Colorbar: the bar shows the coloured ramp the
// picture is drawn with, not a grey one.
TEST_F(WindowManners, AColourBarTurnedOnAfterAColourLogPaletteShowsThatPalette)
{
    std::vector<uint16_t> ramp(std::size_t(256) * 64);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint16_t(10 * (i % 256));
    CSplitFrame* window = OpenWindow(WriteFrame(folder, QStringLiteral("ramp.kxd"), 256, 64, X_UINT16,
                                                ramp.data(), qint64(ramp.size() * 2)));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->GetDispInfo()->m_colourBarOn, 0);
    MenuItem(cmd::Palette)->trigger();
    Pump(20);
    auto* palette = dynamic_cast<CBrightContrastDlg*>(MainFrame->m_brightContrastDlg);
    ASSERT_NE(palette, nullptr);
    palette->ClickControl(CBrightContrastDlg::IDC_COLOR);
    palette->ClickControl(CBrightContrastDlg::IDC_LINEAR + 1);
    Pump(20);
    ASSERT_EQ(window->GetDispInfo()->m_paletteType, 1);
    ASSERT_EQ(window->GetDispInfo()->m_paletteShape, 1);
    MenuItem(cmd::ColorBar)->trigger();
    Pump(50);
    auto* bar = dynamic_cast<CCBarView*>(window->GetPane(PANE_COLORBAR)->view);
    ASSERT_NE(bar, nullptr);
    const QImage shot = bar->GetSafeHwnd()->grab().toImage();
    ASSERT_GT(shot.width(), 40);
    int coloured = 0;
    for (int x = 0; x < shot.width(); ++x)
        if (const QRgb p = shot.pixel(x, 3); qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) ++coloured;
    EXPECT_GT(coloured, shot.width() / 2) << "a grey ramp beside a coloured picture";
}

// ---- sizes of data windows ----------------------------------------------------------------------

// The part of the window's data pane that shows picture: the whole picture when it fits,
// else the pane's client.
struct Reach
{
    QSize picture; // zoomed picture, pixels
    QSize client;  // the data pane's client
    bool scrolls;  // the pane scrolls over the picture
};

Reach ReachOf(CSplitFrame* window)
{
    auto* view = dynamic_cast<fw::CScrollView*>(window->GetDataView());
    const CDispInfo* di = window->GetDispInfo();
    Reach r;
    r.picture = QSize(int(di->m_dataSize.x * di->m_zoomX), int(di->m_dataSize.y * di->m_zoomY));
    r.client = view ? view->GetClientRect().size() : QSize();
    r.scrolls = view && view->GetMapMode() > 0 &&
                (view->GetScrollBarCtrl(fw::SB_HORZ) || view->GetScrollBarCtrl(fw::SB_VERT));
    return r;
}

// A 1024 x 1024 image with View > Axes and View > Cross Sections on, and then Display > Zoom >
// Set 1:1 Zoom Factor where the workspace cannot hold the picture at 1:1: every pixel can be
// reached, the picture fitting its pane or the pane scrolling, and the cursor moved to the far
// corner with the keys stays inside the pane.
TEST_F(WindowManners, WithAxesAndCrossSectionsEveryPixelOfALargeImageCanBeReached)
{
    std::vector<uint16_t> pixels(std::size_t(1024) * 1024);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint16_t(i % 1024 + i / 1024);
    CSplitFrame* window = OpenWindow(WriteFrame(folder, QStringLiteral("large.kxd"), 1024, 1024, X_UINT16,
                                                pixels.data(), qint64(pixels.size() * 2)));
    ASSERT_NE(window, nullptr);
    CDispInfo* di = window->GetDispInfo();
    QWidget* pane = window->GetDataView()->GetSafeHwnd();
    auto* view = dynamic_cast<CPaneView*>(window->GetDataView());
    ASSERT_NE(view, nullptr);
    QMdiSubWindow* sub = MainFrame->GetMDIClient()->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    ASSERT_LT(MainFrame->GetMDIClient()->viewport()->height(), 1024)
        << "the workspace holds the picture at 1:1";
    for (fw::UINT id :
         {fw::UINT(cmd::Axes), fw::UINT(cmd::CrossSections), fw::UINT(CSplitFrame::ID_ZOOM_1_1)}) {
        MenuItem(id)->trigger();
        Pump(50);
        const Reach r = ReachOf(window);
        EXPECT_TRUE(r.scrolls || (r.picture.width() <= r.client.width() + 1 &&
                                  r.picture.height() <= r.client.height() + 1))
            << "after command " << id << ": picture " << r.picture.width() << "x" << r.picture.height()
            << " in a pane of " << r.client.width() << "x" << r.client.height() << " without scroll bars";
        EXPECT_TRUE(Inside(MainFrame->GetMDIClient()->viewport()->rect(), sub->geometry()))
            << "after command " << id;
    }
    ASSERT_TRUE(di->m_xAxisOn && di->m_yAxisOn && di->m_hCrossSectionOn && di->m_vCrossSectionOn);

    // The cursor to the far corner with End and Shift+End as the user presses them.
    pane->setFocus();
    Pump(5);
    QTest::keyClick(pane, Qt::Key_End);
    QTest::keyPress(pane, Qt::Key_Shift);
    QTest::keyClick(pane, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyRelease(pane, Qt::Key_Shift);
    Pump(20);
    ASSERT_EQ(di->m_cursor.indexX, 1024);
    ASSERT_EQ(di->m_cursor.indexY, 1024);
    const QPoint corner = view->DataToDevice(di->m_cursor.x + 0.5, di->m_cursor.y + 0.5);
    EXPECT_TRUE(view->GetClientRect().adjusted(-1, -1, 1, 1).contains(corner))
        << "cursor drawn at " << corner.x() << "," << corner.y() << " outside the pane";
}

// A 5000 x 1 TIFF opens as a graph over all its points, not as a one-pixel image line.
TEST_F(WindowManners, AOneStripTiffOpensAsAGraphOfEveryPoint)
{
    const QString path = folder.filePath(QStringLiteral("line.tif"));
    {
        TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 5000);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
        std::vector<uint16_t> row(5000);
        for (int i = 0; i < 5000; ++i)
            row[std::size_t(i)] = uint16_t(i);
        ASSERT_EQ(TIFFWriteScanline(t, row.data(), 0, 0), 1);
        TIFFClose(t);
    }
    CSplitFrame* window = OpenWindow(path);
    ASSERT_NE(window, nullptr);
    const CDispInfo* di = window->GetDispInfo();
    EXPECT_FALSE(window->IsImageWindow());
    EXPECT_EQ(di->m_visibleLow.x, 1.0);
    EXPECT_EQ(di->m_visibleHigh.x, 5000.0);
    const QSize client = window->GetDataView()->GetClientRect().size();
    EXPECT_GT(client.height(), 100) << "the graph is " << client.height() << " pixels high";
}

// ---- texts -------------------------------------------------------------------------------------

TEST_F(WindowManners, CustomToolbarListsTheButtonsWithoutMenuAccessMarks)
{
    QStringList offered; // available and on the bar
    ASSERT_TRUE(WhileOpen<fw::CToolBarCustomizeDialog>(MenuItem(32843), [&](fw::CToolBarCustomizeDialog& d) {
        for (fw::UINT id : {fw::CToolBarCustomizeDialog::IDC_AVAILABLE, fw::CToolBarCustomizeDialog::IDC_CURRENT}) {
            auto* list = d.Control<QListWidget>(id);
            for (int i = 0; list && i < list->count(); ++i) offered << list->item(i)->text();
        }
        d.ClickControl(fw::IDOK);
    }));
    EXPECT_TRUE(offered.contains(QStringLiteral("Info Box On/Off"))) << offered.join('|').toStdString();
    EXPECT_TRUE(offered.contains(QStringLiteral("B&W / PseudoColor"))) << "an ampersand of the name stays";
    for (const QString& name : offered)
        EXPECT_FALSE(name.startsWith(QLatin1Char('&')) || name.contains(QStringLiteral(" &"))) << name.toStdString();
}

TEST_F(WindowManners, MapToolbarButtonsShowsEachTextWhole)
{
    int edits = 0;
    ASSERT_TRUE(WhileOpen<app::CMacroButtonSetupDlg>(MenuItem(32983), [&](app::CMacroButtonSetupDlg& d) {
        Pump(20);
        for (const auto& row : app::CMacroButtonSetupDlg::kEdits)
            for (fw::UINT id : row) {
                auto* edit = d.Control<QLineEdit>(id);
                if (!edit || edit->text().isEmpty()) continue;
                ++edits;
                const int room = edit->contentsRect().width() - 2 * 2 /* the edit's own text margin */;
                EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), room) << edit->text().toStdString();
                EXPECT_EQ(edit->cursorPosition(), 0) << "the text is read from its start";
            }
        d.ClickControl(app::CMacroButtonSetupDlg::IDC_CLOSE);
        Pump(10);
    }));
    EXPECT_EQ(edits, 10) << "five status-bar texts and five tooltips";
}

TEST_F(WindowManners, StatisticsResultsOpenLargeEnoughWithTheirColumnsLinedUp)
{
    ASSERT_NE(OpenWindow(WriteFrames(folder, QStringLiteral("stats.kxd"), 40, 30, 1)), nullptr);
    MainFrame->SendMessage(fw::WM_COMMAND, CProcessStats::kMenuCommand, 0);
    Pump(20);
    auto* dialog = dynamic_cast<CProcessStats*>(MainFrame->m_statisticsDlg);
    ASSERT_NE(dialog, nullptr);
    dialog->SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
    Pump(50);
    ASSERT_EQ(documents::CStatTextView::GetViewCount(), 1);
    documents::CStatTextView* view = documents::CStatTextView::GetViewAt(0);
    QTextEdit* text = view->GetRichEditCtrl().widget();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(QFontInfo(text->font()).fixedPitch());

    // Every line of the report but the file's name is visible across, and a whole frame's
    // record down.
    int widest = 0, lines = 0;
    for (QTextBlock b = text->document()->begin(); b.isValid(); b = b.next(), ++lines)
        if (!b.text().contains(folder.path())) widest = std::max(widest, int(b.layout()->boundingRect().width()));
    EXPECT_LE(widest, text->viewport()->width()) << "the widest line is cut";
    EXPECT_GE(text->viewport()->height(), std::min(lines, 24) * text->fontMetrics().lineSpacing());

    // The values after "max", "min", "total", "avg" and "sigma" start in one column.
    QList<int> valueColumn;
    for (QTextBlock b = text->document()->begin(); b.isValid(); b = b.next()) {
        const QString line = b.text();
        const qsizetype colon = line.lastIndexOf(QLatin1Char(':'));
        if (!line.contains(QLatin1Char('\t')) || colon < 0) continue;
        for (const char* word : {"\tmax\t", "\tmin\t", "\ttotal\t", "\tavg\t", "\tsigma\t"})
            if (line.contains(QLatin1String(word))) {
                QTextCursor at(b);
                at.setPosition(b.position() + int(colon));
                valueColumn << text->cursorRect(at).left();
            }
    }
    ASSERT_EQ(valueColumn.size(), 5);
    for (int x : valueColumn) EXPECT_EQ(x, valueColumn.first());
}

TEST_F(WindowManners, TheMacroWindowOpensWithRoomForRecordedLinesAndItsWholeToolbar)
{
    MenuItem(32927)->trigger(); // Macro > Record Macro
    Pump(50);
    QMdiSubWindow* sub = MainFrame->GetMDIClient()->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    automation::CMacroWnd* macro = nullptr;
    for (QWidget* w : QList<QWidget*>{sub} + sub->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<automation::CMacroWnd*>(fw::CWnd::FromHandlePermanent(w))) macro = found;
    ASSERT_NE(macro, nullptr);
    QTextEdit* text = macro->GetSafeHwnd()->findChild<QTextEdit*>();
    ASSERT_NE(text, nullptr);
    const QString recorded = QStringLiteral("Dim ExpSetup1: Set ExpSetup1 = CreateObject(\"Pellam32.ExpSetup\") ' a comment");
    EXPECT_GE(text->viewport()->width(), text->fontMetrics().horizontalAdvance(recorded));
    EXPECT_GE(text->viewport()->height(), 12 * text->fontMetrics().lineSpacing());
    auto* bar = macro->GetSafeHwnd()->findChild<QToolBar*>(QStringLiteral("MacroToolBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_GE(bar->width(), bar->sizeHint().width()) << "the toolbar overflows";
    MenuItem(32931)->trigger(); // Stop Recording
    Pump(10);
}

TEST_F(WindowManners, TheExecuteMacroDialogShowsSizesAndTypesWhole)
{
    QFile macro(folder.filePath(QStringLiteral("tour1.vbs")));
    ASSERT_TRUE(macro.open(QIODevice::WriteOnly));
    macro.write(QByteArray(926, '\''));
    macro.close();
    QAction* item = MenuItem(32804);
    ASSERT_NE(item, nullptr);
    bool looked = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        poll.stop();
        dialog->setDirectory(folder.path());
        auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(details, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return details->model()->rowCount(details->rootIndex()) > 0; }, 5000));
        Pump(50);
        looked = true;
        for (int row = 0; row < details->model()->rowCount(details->rootIndex()); ++row)
            for (int column = 0; column < details->header()->count(); ++column) {
                const QModelIndex index = details->model()->index(row, column, details->rootIndex());
                const QString shown = index.data().toString();
                const int room = details->header()->sectionSize(column);
                EXPECT_LE(details->fontMetrics().horizontalAdvance(shown), room)
                    << "column " << column << ": " << shown.toStdString();
            }
        dialog->reject();
    });
    poll.start();
    item->trigger();
    poll.stop();
    EXPECT_TRUE(looked);
}

// ---- the active window ----------------------------------------------------------------

// The Window menu's item of the window whose file has the name, as the menu lists it now.
QAction* WindowMenuItem(const QString& name)
{
    for (fw::UINT id = fw::AFX_IDM_FIRST_MDICHILD; id < fw::AFX_IDM_FIRST_MDICHILD + 9; ++id)
        if (QAction* item = MenuItem(id); item && item->isVisible() && item->text().contains(name))
            return item;
    return nullptr;
}

// Closing the active window brings back the one used before it, not the next one opened;
// Tile and Cascade keep the active window active, and Cascade puts it in front.
TEST_F(WindowManners, ClosingAWindowBringsBackTheOneUsedBeforeAndArrangingKeepsTheActiveOne)
{
    QMdiArea* area = MainFrame->GetMDIClient();
    std::map<QString, QMdiSubWindow*> windows;
    for (int i = 1; i <= 5; ++i) {
        const QString name = QStringLiteral("w%1.kxd").arg(i);
        CSplitFrame* frame = OpenWindow(WriteFrames(folder, name, 32, 16, 1));
        ASSERT_NE(frame, nullptr) << i;
        windows[name] = area->currentSubWindow();
    }
    auto activeName = [&] {
        for (const auto& [name, sub] : windows)
            if (sub && area->currentSubWindow() == sub) return name;
        return QStringLiteral("none");
    };
    auto choose = [&](const QString& name) {
        QAction* item = WindowMenuItem(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        item->trigger();
        Pump(20);
        ASSERT_EQ(activeName(), name);
    };

    choose(QStringLiteral("w2.kxd"));
    for (fw::UINT arrange : {fw::ID_WINDOW_TILE_HORZ, fw::ID_WINDOW_TILE_VERT, fw::ID_WINDOW_CASCADE}) {
        MenuItem(arrange)->trigger();
        Pump(20);
        EXPECT_EQ(activeName(), QStringLiteral("w2.kxd")) << "after command " << arrange;
    }
    EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).last(), windows[QStringLiteral("w2.kxd")])
        << "the active window is not in front after Cascade";

    // Used: w2, then w4; each close by File > Close or the window's close box.
    struct Close
    {
        const char* choose; // chosen in the Window menu first, if any
        bool byCloseBox;
        const char* back; // the window active afterwards
    };
    choose(QStringLiteral("w4.kxd"));
    const Close closes[] = {{nullptr, false, "w2.kxd"},
                            {nullptr, true, "w5.kxd"},
                            {"w1.kxd", false, "w5.kxd"},
                            {"w3.kxd", true, "w5.kxd"}};
    for (const Close& c : closes) {
        if (c.choose) choose(QString::fromLatin1(c.choose));
        const QString closing = activeName();
        if (c.byCloseBox)
            area->currentSubWindow()->close();
        else
            MenuItem(fw::ID_FILE_CLOSE)->trigger();
        Pump(30);
        windows.erase(closing);
        EXPECT_EQ(activeName(), QString::fromLatin1(c.back)) << "after closing " << closing.toStdString();
        EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).last(), area->currentSubWindow());
    }
}

// With thirteen windows the Window menu lists nine and "More Windows...", whose list holds
// all of them: the thirteenth is reached through it.
TEST_F(WindowManners, WithThirteenWindowsMoreWindowsReachesEveryOne)
{
    QMdiArea* area = MainFrame->GetMDIClient();
    std::vector<QMdiSubWindow*> windows;
    for (int i = 1; i <= 13; ++i) {
        ASSERT_NE(OpenWindow(WriteFrames(folder, QStringLiteral("m%1.kxd").arg(i), 32, 16, 1)), nullptr) << i;
        windows.push_back(area->currentSubWindow());
    }
    MenuItem(fw::AFX_IDM_FIRST_MDICHILD)->trigger();
    Pump(20);
    ASSERT_EQ(area->currentSubWindow(), windows[0]);
    for (fw::UINT k = 0; k < 9; ++k)
        EXPECT_NE(MenuItem(fw::AFX_IDM_FIRST_MDICHILD + k), nullptr) << k;
    QAction* more = MenuItem(fw::AFX_IDM_FIRST_MDICHILD + 9);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), QStringLiteral("&More Windows..."));
    EXPECT_EQ(MenuItem(fw::AFX_IDM_FIRST_MDICHILD + 10), nullptr);

    QStringList listed;
    int selected = -1;
    ASSERT_TRUE(WhileOpen<fw::CWindowListDlg>(more, [&](fw::CWindowListDlg& dialog) {
        fw::CListBox list = dialog.ListBox(fw::CWindowListDlg::IDC_WINDOWS);
        for (int i = 0; i < list.GetCount(); ++i)
            listed << list.GetText(i);
        selected = list.GetCurSel();
        dialog.SelectControlItem(fw::CWindowListDlg::IDC_WINDOWS, 12);
        dialog.ClickControl(fw::IDOK);
    }));
    ASSERT_EQ(listed.size(), 13);
    EXPECT_TRUE(listed[12].contains(QStringLiteral("m13.kxd"))) << listed[12].toStdString();
    EXPECT_EQ(selected, 0) << "the active window is the one selected";
    Pump(20);
    EXPECT_EQ(area->currentSubWindow(), windows[12]);

    // Cancel leaves the active window as it was.
    ASSERT_TRUE(WhileOpen<fw::CWindowListDlg>(
        MenuItem(fw::AFX_IDM_FIRST_MDICHILD + 9), [](fw::CWindowListDlg& dialog) {
            dialog.SelectControlItem(fw::CWindowListDlg::IDC_WINDOWS, 3);
            dialog.ClickControl(fw::IDCANCEL);
        }));
    Pump(20);
    EXPECT_EQ(area->currentSubWindow(), windows[12]);
}

// File > Save As names the program's own files in its Type column, as file managers do
// from the same database: the native file by its name and by its header alone, and the
// experiment set-up.
TEST_F(WindowManners, TheSaveAsDialogNamesTheProgramsOwnFileTypes)
{
    const QString run = WriteFrames(folder, QStringLiteral("run.kxd"), 16, 8, 1);
    ASSERT_TRUE(QFile::copy(run, folder.filePath(QStringLiteral("unnamed"))));
    QFile setup(folder.filePath(QStringLiteral("camera.EXS")));
    ASSERT_TRUE(setup.open(QIODevice::WriteOnly));
    setup.write(QByteArray(2288, '\0'));
    setup.close();
    // The type database is one per process and looks at its folders again only every few
    // seconds: a case before this one in the same process leaves it reading that case's
    // data folder, gone now. A program started alone has only its own.
    ASSERT_TRUE(PumpUntil(
        [] {
            return QMimeDatabase().mimeTypeForFile(QStringLiteral("x.kxd"), QMimeDatabase::MatchExtension).comment() ==
                   QStringLiteral("Pellam Data");
        },
        10000));
    ASSERT_NE(OpenWindow(run), nullptr);

    std::map<QString, QString> typeOf;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        poll.stop();
        dialog->setDirectory(folder.path());
        auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(details, nullptr);
        QAbstractItemModel* model = details->model();
        // All files shown, whatever type the dialog starts with.
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        types->setFocus();
        QTest::keyClick(types, Qt::Key_End);
        ASSERT_EQ(types->currentIndex(), types->count() - 1);
        Pump(20);
        int typeColumn = -1;
        for (int column = 0; column < model->columnCount(details->rootIndex()); ++column)
            if (model->headerData(column, Qt::Horizontal).toString() == QStringLiteral("Type"))
                typeColumn = column;
        ASSERT_GE(typeColumn, 0);
        PumpUntil(
            [&] {
                for (int row = 0; row < model->rowCount(details->rootIndex()); ++row)
                    typeOf[model->index(row, 0, details->rootIndex()).data().toString()] =
                        model->index(row, typeColumn, details->rootIndex()).data().toString();
                return typeOf.count(QStringLiteral("run.kxd")) && typeOf.count(QStringLiteral("unnamed")) &&
                       typeOf.count(QStringLiteral("camera.EXS"));
            },
            5000);
        dialog->reject();
    });
    poll.start();
    fw::MessageBoxService::SetPolicyActive(false); // under the policy no file dialog shows
    MenuItem(fw::ID_FILE_SAVE_AS)->trigger();
    fw::MessageBoxService::SetPolicyActive(true);
    poll.stop();
    EXPECT_EQ(typeOf[QStringLiteral("run.kxd")], QStringLiteral("Pellam Data"));
    EXPECT_EQ(typeOf[QStringLiteral("unnamed")], QStringLiteral("Pellam Data"));
    EXPECT_EQ(typeOf[QStringLiteral("camera.EXS")], QStringLiteral("Pellam Experiment Setup"));
}

// ---- runs -----------------------------------------------------------------------------

class RunWindowManners : public WindowManners
{
protected:
    void SetUp() override
    {
        WindowManners::SetUp();
        CExpSettings* settings = appsvc::ExperimentSettings();
        ASSERT_NE(settings, nullptr);
        ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 2), 0);
        ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.01), 0);
    }
    // Acquisition > Acquire to the end of the run; the run's document.
    CPellamDoc* Acquire()
    {
        QAction* item = MenuItem(32785);
        if (!item || !item->isEnabled()) return nullptr;
        item->trigger();
        if (!PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) return nullptr;
        CPellamDoc* doc = GetRunState().document;
        if (!PumpUntil([] { return !IsAnyControllerRunning(); }, 30000)) return nullptr;
        RunState& run = GetRunState();
        if (!PumpUntil([&] { return run.thread == 0 && !run.documentHeld; }, 10000)) return nullptr;
        Pump(20);
        return doc;
    }
    static QMdiSubWindow* SubWindowOf(CPellamDoc* doc)
    {
        for (CSplitFrame* frame : DataWindowList::All())
            if (frame->GetDataDocument() == doc)
                for (QWidget* w = frame->GetSafeHwnd(); w; w = w->parentWidget())
                    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
        return nullptr;
    }
};

TEST_F(RunWindowManners, EveryRunsWindowIsTitledAlike)
{
    QStringList titles;
    for (int run = 1; run <= 3; ++run) {
        const std::size_t before = boxes.Log().size();
        // The unsaved run before is not kept: the user answers No to saving it.
        if (run > 1) fw::MessageBoxService::QueueAnswer(fw::IDNO);
        CPellamDoc* doc = Acquire();
        QStringList said;
        for (std::size_t i = before; i < boxes.Log().size(); ++i) said << boxes.Log()[i].text;
        ASSERT_NE(doc, nullptr) << "run " << run << ": " << said.join('|').toStdString();
        QMdiSubWindow* sub = SubWindowOf(doc);
        ASSERT_NE(sub, nullptr) << "run " << run;
        titles << doc->GetTitle();
        EXPECT_TRUE(sub->windowTitle().startsWith(doc->GetTitle() + QLatin1Char(' '))) << "run " << run;
    }
    EXPECT_EQ(titles, QStringList(3, QStringLiteral("Untitled.KXD")));
}

// A run shows the window it fills: started by Acquire, a macro or Focus while that window is
// minimised behind another, it comes back and to the front. A window hidden stays hidden.
TEST_F(RunWindowManners, ARunIntoAMinimisedWindowBringsItBackToTheFront)
{
    com::TypeLib::Register(&automation::PellamTypeLib()); // the macro's objects
    // The user keeps no unsaved run ("Don't auto-save or ask to save"): every start, the
    // macro's too, runs into the last run's window.
    ASSERT_EQ(appsvc::ExperimentSettings()->SetParam(EXP_AUTOSAVE, 3), 0);
    ASSERT_NE(Acquire(), nullptr);
    QMdiArea* area = MainFrame->GetMDIClient();
    const QString macro = folder.filePath(QStringLiteral("run.vbs"));
    {
        QFile file(macro);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Dim e: Set e = CreateObject(\"Pellam32.ExpSetup\")\r\ne.Start\r\n");
    }
    struct Start
    {
        const char* name;
        std::function<void()> start;
        bool hidden; // the window hidden instead of minimised
        bool stops;  // ends by itself, else Stop ends it
    };
    const Start starts[] = {
        {"Acquire", [] { MenuItem(cmd::Acquire)->trigger(); }, false, true},
        {"a macro's run", [&] { EXPECT_TRUE(ExecuteMacro(macro)); }, false, true},
        {"a run into a hidden window", [] { MenuItem(cmd::Acquire)->trigger(); }, true, true},
        {"Focus", [] { MenuItem(cmd::Focus)->trigger(); }, false, false},
    };
    int opened = 0;
    for (const Start& s : starts) {
        QPointer<QMdiSubWindow> sub = SubWindowOf(GetRunState().document);
        ASSERT_FALSE(sub.isNull()) << s.name;
        s.hidden ? sub->hide() : sub->showMinimized();
        Pump(20);
        ASSERT_NE(OpenWindow(WriteFrames(folder, QStringLiteral("other%1.kxd").arg(++opened), 32, 16, 1)),
                  nullptr);
        ASSERT_NE(area->currentSubWindow(), sub) << s.name;
        s.start();
        ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << s.name;
        EXPECT_EQ(SubWindowOf(GetRunState().document), sub) << s.name << ": the run went elsewhere";
        if (s.hidden) {
            EXPECT_TRUE(sub->isHidden()) << s.name;
        } else {
            EXPECT_FALSE(sub->isMinimized()) << s.name;
            EXPECT_EQ(area->currentSubWindow(), sub) << s.name;
            EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).last(), sub) << s.name;
        }
        if (!s.stops) MenuItem(cmd::StopAcquisition)->trigger();
        RunState& run = GetRunState();
        ASSERT_TRUE(PumpUntil(
            [&] { return !IsAnyControllerRunning() && run.thread == 0 && !run.documentHeld; }, 30000))
            << s.name;
        Pump(20);
        if (s.hidden) sub->show();
    }
}

// ---- saving ---------------------------------------------------------------------------

// The saved window stays the active one in front, with the keyboard, by Ctrl+S, File > Save
// and the toolbar's Save button: a new run saved through the Save As dialog while older
// windows are open (the main window takes the keyboard back as the dialog closes), also one
// enlarged by its maximize button, a named file saved in place, a run opened while the menu
// bar had the keyboard, and a file opened by File > Open.
TEST_F(RunWindowManners, TheSavedWindowStaysActiveAndInFront)
{
    // A key while the start's splash shows only removes it: the keys below wait for it to go.
    ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
    QWidget* main = MainFrame->GetSafeHwnd();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QMdiArea* area = MainFrame->GetMDIClient();

    // The Save As dialog as the user answers it: a modal window over the main one with the
    // keyboard in its name field, closed with the name typed.
    int asked = 0;
    QString opening; // the file File > Open is answered with
    CPellamDocMgr::SetFilePrompt(
        [&](QStringList& names, fw::BOOL open, const QStringList&, int, const QString&) {
            QDialog dialog(main);
            auto* name = new QLineEdit(&dialog);
            QTimer::singleShot(0, name, [name] { name->setFocus(); });
            QTimer::singleShot(30, &dialog, &QDialog::accept);
            dialog.exec();
            names = {open ? opening : folder.filePath(QStringLiteral("run%1.KXD").arg(++asked))};
            return 1;
        });

    struct Route
    {
        const char* name;
        std::function<void()> save;
    };
    const std::vector<Route> routes = {
        {"Ctrl+S",
         [&] {
             QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : main;
             QTest::keyClick(keys, Qt::Key_S, Qt::ControlModifier);
         }},
        {"File > Save", [] { MenuItem(fw::ID_FILE_SAVE)->trigger(); }},
        {"the toolbar's Save",
         [] {
             QToolBar* bar = MainFrame->GetStandardToolBar().GetToolBarCtrl();
             for (QAction* a : bar->actions())
                 if (fw::ActionCommandId(a) == fw::ID_FILE_SAVE)
                     if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a))) button->click();
         }},
    };
    auto expectInFront = [&](CPellamDoc* doc, const std::string& what) {
        // A window manager gives the activation back to the main window once the dialog is
        // gone; here there is none.
        if (QApplication::activeWindow() != main) {
            main->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(main)) << what;
        }
        Pump(30);
        QMdiSubWindow* sub = SubWindowOf(doc);
        ASSERT_NE(sub, nullptr) << what;
        EXPECT_EQ(area->activeSubWindow(), sub)
            << what << ": "
            << (area->activeSubWindow() ? area->activeSubWindow()->windowTitle().toStdString() : "none");
        EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).last(), sub) << what;
        EXPECT_EQ(QApplication::activeWindow(), main) << what;
        EXPECT_TRUE(sub->isAncestorOf(QApplication::focusWidget())) << what << ": the keyboard is elsewhere";
    };

    // A new run each time, saved under a name asked for; the last one enlarged by its
    // maximize button first (a data window takes its picture's size at the top-left).
    std::vector<CPellamDoc*> runs;
    const std::vector<std::pair<const Route*, bool>> newRuns = {
        {&routes[0], false}, {&routes[1], false}, {&routes[2], false}, {&routes[0], true}};
    for (const auto& [route, maximised] : newRuns) {
        const std::string what =
            std::string(maximised ? "an enlarged new run saved by " : "a new run saved by ") + route->name;
        CPellamDoc* doc = Acquire();
        ASSERT_NE(doc, nullptr) << what;
        runs.push_back(doc);
        QMdiSubWindow* sub = SubWindowOf(doc);
        ASSERT_NE(sub, nullptr) << what;
        if (maximised) {
            sub->showMaximized();
            Pump(50);
        }
        const QRect place = sub->geometry();
        const int before = asked;
        route->save();
        ASSERT_EQ(asked, before + 1) << what << ": no name was asked for";
        EXPECT_EQ(doc->GetTitle(), QStringLiteral("run%1.KXD").arg(asked)) << what;
        expectInFront(doc, what);
        EXPECT_EQ(sub->geometry(), place) << what;
    }

    // A named file saved in place, its window brought up from under the others by a click.
    for (std::size_t i = 0; i < routes.size(); ++i) {
        const std::string what = std::string("a named file saved by ") + routes[i].name;
        CPellamDoc* doc = runs[i];
        QMdiSubWindow* sub = SubWindowOf(doc);
        ASSERT_NE(sub, nullptr) << what;
        QTest::mouseClick(sub, Qt::LeftButton, {}, QPoint(sub->width() / 2, 8));
        Pump(20);
        ASSERT_EQ(area->activeSubWindow(), sub) << what;
        const int before = asked;
        routes[i].save();
        EXPECT_EQ(asked, before) << what << ": a named file is saved in place";
        expectInFront(doc, what);
    }

    // Alt puts the keyboard in the menu bar to walk the menus; the bar gives it back, when
    // it lets go, to the window that had it then: a run opened meanwhile stays in front, and
    // saved by Ctrl+S.
    {
        const std::string what = "a new run while the menu bar had the keyboard";
        QMenuBar* bar = MainFrame->GetMenuBar();
        QTest::keyPress(main, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(main, Qt::Key_Alt);
        Pump(20);
        ASSERT_EQ(QApplication::focusWidget(), bar) << what;
        CPellamDoc* doc = Acquire();
        ASSERT_NE(doc, nullptr) << what;
        QTest::keyClick(bar, Qt::Key_Escape);
        expectInFront(doc, what);
        routes[0].save();
        expectInFront(doc, what + ", saved");
    }

    // A file opened by File > Open comes in front of the others and stays there when saved.
    {
        const std::string what = "a file opened by File > Open";
        opening = WriteFrames(folder, QStringLiteral("opened.kxd"), 32, 16, 1);
        MenuItem(fw::ID_FILE_OPEN)->trigger();
        Pump(30);
        CPellamDoc* doc = nullptr;
        for (fw::CDocument* d : app->GetDocManager()->GetDocuments())
            if (QFileInfo(d->GetPathName()) == QFileInfo(opening)) doc = dynamic_cast<CPellamDoc*>(d);
        ASSERT_NE(doc, nullptr) << what;
        expectInFront(doc, what);
        routes[0].save();
        expectInFront(doc, what + ", saved by Ctrl+S");
    }
    CPellamDocMgr::SetFilePrompt(nullptr);
}

} // namespace
