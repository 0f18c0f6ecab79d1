// The program in this process as a user first meets it: toolbar buttons with pictures
// and tooltips, menu prompts in the status bar, the correction panes from the first
// moment, the gated camera's mode commands, the recording cursor, and a hidden
// automation start that shows nothing nobody could answer.
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/application/AppServices.h"
#include "app/application/PellamApp.h"
#include "app/application/PellamDocMgr.h"
#include "app/application/RegistryProfileStore.h"
#include "app/mainframe/SplashWindow.h"
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/MainFrame.h"
#include "app/mainframe/MainMenu.h"
#include "app/mainframe/QVStatusBar.h"
#include "automation/macros/MacroDoc.h"
#include "display/DispInfo.h"
#include "documents/FileHeader.h"
#include "documents/PellamDoc.h"
#include "hardware/ExpCmd.h"
#include "experiment/ExpSettings.h"
#include "hardware/CommandEnable.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/docview/DocManager.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/dialogs/HelpWindow.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/dialogs/PropertySheet.h"
#include "platform/gdi/ScreenMetrics.h"
#include "platform/win32/Paths.h"
#include "platform/win32/Registry.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "ui/AppStrings.h"
#include "ui/MacroRecorder.h"
#include "ui/MessageReporter.h"
#include "ui/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

using program_test::Pump;

// The property sheet behind a sheet's window.
fw::CPropertySheet* SheetOf(QWidget* window)
{
    // The cast gives null for a window whose wrapper is some other class, so callers check the
    // result before using it.
    return dynamic_cast<fw::CPropertySheet*>(fw::CWnd::FromHandlePermanent(window));
}

// A click on the sheet's tab, where it is drawn.
void ClickTab(QWidget* window, int index)
{
    // An ASSERT in a helper leaves only the helper. The calling test goes on, which is why callers
    // check the current tab again after the click.
    fw::CPropertySheet* sheet = SheetOf(window);
    ASSERT_NE(sheet, nullptr);
    QWidget* rows = window->findChild<QWidget*>(QStringLiteral("SheetTabs"));
    ASSERT_NE(rows, nullptr);
    // The rectangle is in the coordinates of the sheet's window, while the click goes to the child
    // that draws the tabs, so the centre is mapped into that child first.
    const QRect tab = sheet->TabRect(index);
    ASSERT_FALSE(tab.isEmpty()) << "tab " << index;
    QTest::mouseClick(rows, Qt::LeftButton, {}, rows->mapFrom(window, tab.center()));
    Pump(10);
}

// Tests call Start and Stop themselves, some of them several times: the folder and the environment
// stay the same for the whole test, so a second Start finds what the first run stored. Message
// boxes are logged across starts, which lets a test count what a restart adds.
class Shell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Each test starts on a new machine: a configuration and data folder of its own.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            // The old value is kept before the variable is overwritten, for TearDown to put back.
            saved.emplace_back(name, qgetenv(name));
            // The folder is named after the variable itself. The placement test relies on that
            // when it wipes XDG_CONFIG_HOME between its cases.
            const QString dir = folder.filePath(QLatin1String(name));
            ASSERT_TRUE(QDir().mkpath(dir));
            qputenv(name, dir.toLocal8Bit());
        }
        // Done after the variables have changed, so that registry data loaded for an earlier
        // folder isn't carried into this test.
        win32::RegUnloadHives();
        // Qt by default ends the application when its last window closes. Tests here close the
        // main window and start again in the same process, so that must be off.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        // A fixed screen size makes layouts and placements the same on every display the tests run
        // on. Tests that need another size set their own before Start.
        gdi::ScreenMetrics screen;
        screen.width = 1600;
        screen.height = 1200;
        gdi::SetScreenMetrics(screen);
        InstallMainFrameHooks();
    }
    void TearDown() override
    {
        // The program is stopped while the variables still point into the temporary folder, so
        // what it writes on the way out lands there. Only then are the hives dropped and the
        // variables restored.
        Stop();
        gdi::SetScreenMetrics(std::nullopt);
        win32::RegUnloadHives();
        for (const auto& [name, value] : saved)
            qputenv(name, value);
    }

    // Builds a new application object each time, so a test must call Stop before it calls Start
    // again. The final pump lets the work queued during the start run before the test looks at
    // anything.
    void Start(const QStringList& arguments = {})
    {
        app = std::make_unique<CPellamApp>();
        app->SetCommandLine(arguments);
        ASSERT_TRUE(app->InitInstance());
        ASSERT_NE(MainFrame, nullptr);
        Pump(30);
    }
    void Stop()
    {
        // Makes Stop harmless when nothing is running: TearDown calls it after tests that have
        // already stopped the program themselves.
        if (!app) return;
        app->CloseAllDocuments(TRUE);
        Pump(20);
        // A test that closed the main window with WM_CLOSE finds the pointer null here and skips
        // this part. Otherwise the pointer is cleared first, so nothing reaches the window through
        // the application while it is being destroyed.
        if (fw::CWnd* window = app->m_pMainWnd) {
            app->m_pMainWnd = nullptr;
            window->DestroyWindow();
        }
        Pump(20);
        // The application's own exit work runs after the documents and the window are gone and
        // before the object is deleted.
        app->ExitInstance();
        app.reset();
    }

    // Finds the pane by its command id, not its position; id 0 is the message pane. The text is
    // trimmed, so a pane holding only blanks reads as empty.
    QString Pane(UINT id) const
    {
        CQVStatusBar* bar = MainFrame->GetStatusBar();
        return bar->GetPaneText(bar->CommandToIndex(id)).trimmed();
    }

    // A native file of the given size (one frame of ones).
    QString WriteImage(int width, int height)
    {
        // The header is followed by two bytes for each pixel, so 64 x 32 gives 4096 bytes of data.
        // Every byte is 1, which makes each 16-bit pixel 0x0101, that is 257.
        FileHeader h;
        FileHeader::NewValues v;
        v.xdim = width;
        v.ydim = height;
        v.frames = 1;
        v.dataType = 1;
        v.swVersion = "test";
        h.InitNew(v);
        // The name is fixed, so a second call in one test replaces the first picture. The
        // recent-file test looks for this name in the menu.
        const QString path = folder.filePath(QStringLiteral("picture.kxd"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(h.Bytes()), FileHeader::kSize);
        file.write(QByteArray(width * height * 2, '\x01'));
        return path;
    }

    // The program's profile as the next start finds it, written outside the program.
    void EditProfile(const std::function<void(fw::CWinApp&)>& edit)
    {
        // To be called with the program stopped. The first unload makes the edit start from what
        // is on disk; the second makes the next start read the edited values, not ones still held
        // in memory.
        win32::RegUnloadHives();
        {
            // The temporary application object uses the program's own title, store and key, so the
            // edit reaches the same entries the program reads. The inner block ends its life
            // before the second unload.
            fw::CWinApp profile(app::LoadAppString(app::IDS_APP_TITLE));
            profile.SetProfileStore(std::make_unique<CRegistryProfileStore>());
            profile.SetRegistryKey(app::LoadAppString(app::IDS_COMPANY_KEY));
            edit(profile);
        }
        win32::RegUnloadHives();
    }

    // It lives as long as the fixture, not the program, so a count taken before a Start can be
    // compared with the count after it.
    fw::ScopedMessageBoxPolicy boxes;
    QTemporaryDir folder;
    // The names are string literals, so the stored pointers stay valid until TearDown uses them.
    std::vector<std::pair<const char*, QByteArray>> saved;
    std::unique_ptr<CPellamApp> app;
};

// Checks one toolbar button by button with EXPECT, so a single run names every faulty button. The
// count at the end keeps an empty toolbar from passing.
void ExpectEveryButtonHasPictureAndTip(fw::CToolBar& bar, const char* name)
{
    QToolBar* widget = bar.GetToolBarCtrl();
    ASSERT_NE(widget, nullptr) << name;
    int buttons = 0;
    for (QAction* action : widget->actions()) {
        if (action->isSeparator()) continue;
        ++buttons;
        const UINT id = fw::ActionCommandId(action);
        const QIcon icon = action->icon();
        // An icon can be non-null and still paint nothing, for instance when its picture has no
        // visible content; hence the look at the pixels below.
        EXPECT_FALSE(icon.isNull()) << name << " button " << id;
        // Drawn, not blank: some pixel of the 2x picture is opaque.
        const QImage image = icon.pixmap(QSize(20, 20), 2.0).toImage();
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << name << " button " << id << " has an empty picture";
        // A 20-pixel picture at twice the density is 40 device pixels wide. QIcon doesn't enlarge
        // a smaller bitmap, so a button with only a 20-pixel picture falls short here.
        EXPECT_GE(image.width(), 40) << name << " button " << id << " is not sharp at 2x";
        EXPECT_FALSE(action->toolTip().trimmed().isEmpty()) << name << " button " << id;
    }
    EXPECT_GT(buttons, 0) << name;
}

TEST_F(Shell, EveryToolbarButtonHasAPictureAndATooltipAndTheWindowsTheProgramsIcon)
{
    Start();
    ExpectEveryButtonHasPictureAndTip(MainFrame->GetStandardToolBar(), "standard");
    // Every row of the customisable toolbar, not only the initial eleven.
    for (int row = 0; row < static_cast<int>(app::ToolBarButtonTable.size()); ++row) {
        const UINT id = app::ToolBarButtonTable[static_cast<std::size_t>(row)].command;
        EXPECT_FALSE(MainFrame->GetCustomToolBar().GetIcon(row).isNull()) << "custom row " << row;
        // A command's string holds the prompt, a line break and then the tooltip; section 1 is the
        // tooltip, empty when the line break is missing.
        EXPECT_FALSE(fw::CFrameWnd::CommandString(id).section(QLatin1Char('\n'), 1).isEmpty())
            << "custom row " << row;
    }
    ExpectEveryButtonHasPictureAndTip(MainFrame->GetCustomToolBar(), "custom");

    ASSERT_NE(app->OpenDocumentFile(WriteImage(64, 32)), nullptr);
    Pump(30);
    auto* window = dynamic_cast<CSplitFrame*>(MainFrame->MDIGetActive());
    ASSERT_NE(window, nullptr);
    QToolBar* dataBar = window->GetSubWindow()->findChild<QToolBar*>();
    ASSERT_NE(dataBar, nullptr);
    int checked = 0;
    for (QAction* action : dataBar->actions()) {
        if (action->isSeparator()) continue;
        EXPECT_FALSE(action->icon().isNull()) << fw::ActionCommandId(action);
        EXPECT_FALSE(action->toolTip().isEmpty()) << fw::ActionCommandId(action);
        ++checked;
    }
    // The number of buttons is fixed on purpose: adding or removing a data window button means
    // changing it here.
    EXPECT_EQ(checked, 7);

    const QIcon own = QIcon(QStringLiteral(":/icons/lumetra.svg"));
    EXPECT_EQ(MainFrame->GetSafeHwnd()->windowIcon().cacheKey() != 0, true);
    EXPECT_FALSE(own.isNull());
    // The drawn pictures are compared, not the icons: two icons loaded separately from the same
    // resource have different cache keys.
    EXPECT_EQ(window->GetSubWindow()->windowIcon().pixmap(16).toImage(), own.pixmap(16).toImage());
}

TEST_F(Shell, HoveringAMenuItemPutsItsPromptInTheStatusBar)
{
    Start();
    QAction* acquire = nullptr;
    QAction* exit = nullptr;
    // Looks through submenus as well, since findChildren descends the whole menu tree. 32785 is
    // Acquire and 57665 the exit command.
    for (QMenu* menu : MainFrame->GetMenuBar()->findChildren<QMenu*>())
        for (QAction* a : menu->actions()) {
            if (fw::ActionCommandId(a) == 32785) acquire = a;
            if (fw::ActionCommandId(a) == 57665) exit = a;
        }
    ASSERT_NE(acquire, nullptr);
    ASSERT_NE(exit, nullptr);
    // Every item of the menu table has its prompt.
    for (const MainMenuEntry& row : MainMenuTable()) {
        // Only rows that are commands have a prompt to show; rows of other kinds are left out.
        if (row.kind != MenuRow::Item) continue;
        EXPECT_FALSE(fw::CFrameWnd::CommandString(row.id).section(QLatin1Char('\n'), 0, 0).isEmpty())
            << row.id << " " << row.text;
    }
    // hover() sends the action's signal without a real pointer, so the test doesn't depend on the
    // menu being open or on where the mouse is.
    acquire->hover();
    EXPECT_EQ(Pane(0), QStringLiteral("Start Acquisition"));
    EXPECT_EQ(acquire->statusTip(), QStringLiteral("Start Acquisition"));
    exit->hover();
    EXPECT_EQ(Pane(0), QStringLiteral("Quit the program; asks to save documents"));
}

TEST_F(Shell, CorrectionPanesShowTheStoredSettingsAtStartUpAndFollowChanges)
{
    Start();
    CExpSettings* settings = appsvc::ExperimentSettings();
    ASSERT_NE(settings, nullptr);
    // Written in the first run and read in the second: the pane must come from the stored setting,
    // since nothing touches the switch after the restart.
    ASSERT_EQ(settings->SetParam(EXP_BBACKSUBTRACT, 1), 0);
    Stop();

    Start();
    EXPECT_EQ(Pane(CQVStatusBar::ID_INDICATOR_BKGD), QStringLiteral("Bkgd"))
        << "the stored background switch";
    EXPECT_TRUE(Pane(CQVStatusBar::ID_INDICATOR_FLAT).isEmpty());
    ASSERT_EQ(appsvc::ExperimentSettings()->SetParam(EXP_BDOFLATFIELD, 1), 0);
    // There is no pump between the change and this check, so the pane has to be updated within the
    // SetParam call itself.
    EXPECT_EQ(Pane(CQVStatusBar::ID_INDICATOR_FLAT), QStringLiteral("Flat"))
        << "a changed switch shows at once";
    ASSERT_EQ(appsvc::ExperimentSettings()->SetParam(EXP_BBACKSUBTRACT, 0), 0);
    EXPECT_TRUE(Pane(CQVStatusBar::ID_INDICATOR_BKGD).isEmpty());
}

// Pixels of the pane's inside drawn in the bar's text colour: a pane that holds a text
// but is painted blank has none.
int TextPixels(CQVStatusBar* bar, UINT id)
{
    // Grabbing makes the bar paint itself afresh into a picture, so the count rests on what is
    // drawn and not on the text the pane holds.
    const QImage image = bar->GetSafeHwnd()->grab().toImage();
    const QColor ink = bar->GetSafeHwnd()->palette().color(QPalette::WindowText);
    // Two pixels are cut from each side so that the pane's border isn't counted as text.
    const QRect pane = bar->GetItemRect(bar->CommandToIndex(id)).adjusted(2, 2, -2, -2);
    // The pane is measured in logical pixels and the picture in device pixels. At a scale of 2,
    // the point (10, 5) is read at (20, 10).
    const qreal scale = image.devicePixelRatio();
    int count = 0;
    for (int y = pane.top(); y <= pane.bottom(); ++y)
        for (int x = pane.left(); x <= pane.right(); ++x) {
            const QColor c = image.pixelColor(int(x * scale), int(y * scale));
            // Lightness runs from 0 to 255. With black text each sample darker than 60 counts,
            // which takes in the greyish edges of smoothed letters but not a light background.
            if (std::abs(c.lightness() - ink.lightness()) < 60) ++count;
        }
    return count;
}

TEST_F(Shell, TheStatusBarDrawsTheClockTheRunsFramesAndCompletedAfterIt)
{
    Start();
    CQVStatusBar* bar = MainFrame->GetStatusBar();
    // The idle clock is drawn and ticks.
    ASSERT_TRUE(
        program_test::PumpUntil([&] { return !Pane(CQVStatusBar::ID_INDICATOR_TIMER).isEmpty(); }, 3000));
    // Kept to be compared with later readings; a clock that shows a time but never moves would
    // pass the drawing check alone.
    const QString first = Pane(CQVStatusBar::ID_INDICATOR_TIMER);
    EXPECT_GT(TextPixels(bar, CQVStatusBar::ID_INDICATOR_TIMER), 20) << "the clock is not drawn";
    EXPECT_TRUE(
        program_test::PumpUntil([&] { return Pane(CQVStatusBar::ID_INDICATOR_TIMER) != first; }, 3000))
        << "the clock stands still";
    // The message pane has room for its text.
    EXPECT_GE(bar->GetItemRect(0).width(), bar->TextWidth(QStringLiteral("Ready")));

    CExpSettings* settings = appsvc::ExperimentSettings();
    ASSERT_NE(settings, nullptr);
    // Six frames give the loop below several counts to see; it asks for at least three, because a
    // poll may step over some of them.
    ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 6), 0);
    ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.01), 0);
    QAction* acquire = program_test::MenuItem(32785);
    ASSERT_NE(acquire, nullptr);
    acquire->trigger();
    ASSERT_TRUE(program_test::PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "no run";
    std::set<QString> counts;
    int runningInk = 0;
    while (IsAnyControllerRunning()) {
        program_test::Pump(20);
        const QString frames = Pane(CQVStatusBar::ID_INDICATOR_PROGRESS);
        if (frames.startsWith(QStringLiteral("Frames: "))) {
            // insert reports true only for a text not seen before, so the costly drawing check
            // runs once per new count, and only while the status pane says STORE. The greatest
            // result is kept, so one badly timed grab does no harm.
            if (counts.insert(frames).second &&
                Pane(CQVStatusBar::ID_INDICATOR_STATUS) == QStringLiteral("STORE"))
                runningInk = std::max(runningInk, TextPixels(bar, CQVStatusBar::ID_INDICATOR_PROGRESS));
        }
    }
    EXPECT_GE(counts.size(), 3u) << "the frame count did not rise";
    EXPECT_GT(runningInk, 20) << "the frames pane is not drawn";
    // The status changes some time after the controller stops, so it is waited for instead of read
    // at once.
    ASSERT_TRUE(program_test::PumpUntil(
        [&] { return Pane(CQVStatusBar::ID_INDICATOR_STATUS) == QStringLiteral("COMPLETED"); }, 5000));
    EXPECT_GT(TextPixels(bar, CQVStatusBar::ID_INDICATOR_STATUS), 20) << "COMPLETED is not drawn";
}

// Whatever placement is stored, each window that keeps one comes up whole on the screen,
// at least at its laid-out size, and what is stored again is what it got.
TEST_F(Shell, EveryStoredPlacementOpensItsWindowWholeOnTheScreen)
{
    const struct
    {
        const char* name;
        // The last four numbers go left, right, top, bottom, which isn't the usual order of a
        // rectangle. So "off-screen" is 800 x 600 at (5000, 4000), "larger screen" is 1600 x 1100
        // at (1800, 900), and "tiny" is 100 x 30.
        const char* stored; // show, flags, min x/y, max x/y, left, right, top, bottom
    } cases[] = {
        {"oversized", "1,0,0,0,0,0,0,100000,0,100000"},
        {"off-screen", "1,0,0,0,0,0,5000,5800,4000,4600"},
        {"negative", "1,0,0,0,0,0,-3000,-2200,-2000,-1400"},
        {"zero", "1,0,0,0,0,0,0,0,0,0"},
        {"inverted", "1,0,0,0,0,0,900,100,700,50"},
        {"extreme", "1,0,0,0,0,0,-2147483648,2147483647,-2147483648,2147483647"},
        {"larger screen", "1,0,0,0,0,0,1800,3400,900,2000"},
        {"tiny", "1,0,0,0,0,0,700,800,400,430"},
    };
    const QRect screen(0, 0, 1600, 1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins from an empty configuration; otherwise the placement corrected and
        // stored in the case before would be mixed into this one.
        QDir(folder.filePath(QStringLiteral("XDG_CONFIG_HOME"))).removeRecursively();
        QDir().mkpath(folder.filePath(QStringLiteral("XDG_CONFIG_HOME")));
        gdi::ScreenMetrics metrics;
        metrics.width = screen.width();
        metrics.height = screen.height();
        gdi::SetScreenMetrics(metrics);
        // The same bad rectangle goes under the long and the short entry of both sheets, so
        // whichever of them a sheet reads, it meets the bad values.
        EditProfile([&](fw::CWinApp& profile) {
            for (const char* entry :
                 {"Mainframe", "HWSetup", "HWSetupShort", "ExpSetup", "ExpSetupShort", "MacroWindow"})
                profile.WriteProfileString(QStringLiteral("Windows"), QString::fromLatin1(entry),
                                           QString::fromLatin1(c.stored));
        });
        Start();
        gdi::SetScreenMetrics(metrics);

        // An ASSERT inside the lambda leaves only the lambda, so the rest of the case still runs.
        // The frame is included in the position check, so a title bar beyond the edge fails too.
        auto expectWhole = [&](QWidget* w, const char* what) {
            ASSERT_NE(w, nullptr) << what;
            EXPECT_TRUE(screen.contains(w->frameGeometry()))
                << what << " at " << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
                << w->frameGeometry().width() << "x" << w->frameGeometry().height();
            // The minimum is capped at the screen, because a window can't be whole on the screen
            // and also larger than it.
            const QSize minimum = w->minimumSizeHint().boundedTo(screen.size());
            EXPECT_GE(w->width(), minimum.width()) << what;
            EXPECT_GE(w->height(), minimum.height()) << what;
        };
        expectWhole(MainFrame->GetSafeHwnd(), "main window");
        // Read while the program is still running, so the corrected rectangle must already be
        // stored by now and not only at exit.
        CWindowPlacement stored;
        ASSERT_TRUE(stored.Read(QStringLiteral("Windows"), QStringLiteral("Mainframe")));
        EXPECT_TRUE(screen.contains(stored.normal.ToQRect())) << stored.Format().toStdString();

        // Macro > Record Macro: the macro window lies whole in the workspace.
        program_test::MenuItem(32927)->trigger();
        program_test::Pump(50);
        QMdiArea* area = MainFrame->GetMDIClient();
        QMdiSubWindow* macro = area->activeSubWindow();
        ASSERT_NE(macro, nullptr);
        // A subwindow's geometry is given relative to the workspace, so it can be compared with
        // the viewport's own rectangle directly.
        EXPECT_TRUE(area->viewport()->rect().contains(macro->geometry()))
            << "macro window at " << macro->x() << "," << macro->y() << " " << macro->width() << "x"
            << macro->height();
        program_test::MenuItem(32931)->trigger();
        program_test::Pump(20);

        // Acquisition > Experiment Setup (modeless).
        QAction* expSetup = program_test::MenuItem(32778);
        ASSERT_NE(expSetup, nullptr);
        expSetup->trigger();
        program_test::Pump(50);
        QWidget* sheet = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle().contains(QStringLiteral("Experiment Setup")))
                sheet = top;
        expectWhole(sheet, "Experiment Setup");
        // The text is compared without its ampersand, which only marks the shortcut key.
        if (sheet)
            for (auto* button : sheet->findChildren<QPushButton*>())
                if (button->text().remove(QLatin1Char('&')) == QStringLiteral("Cancel")) button->click();
        program_test::Pump(20);

        // Setup > Hardware (modal).
        bool seen = false;
        // The timer is set before the command because a modal sheet keeps trigger() from returning
        // until it closes; the timer then fires in the sheet's own event loop. If no modal window
        // is up, seen stays false and the check below reports it.
        QTimer::singleShot(100, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            seen = true;
            expectWhole(modal, "Hardware Setup");
            for (auto* button : modal->findChildren<QPushButton*>())
                if (button->text().remove(QLatin1Char('&')) == QStringLiteral("Cancel")) button->click();
        });
        QAction* hardware = program_test::MenuItem(32841);
        ASSERT_NE(hardware, nullptr);
        hardware->trigger();
        program_test::Pump(50);
        EXPECT_TRUE(seen) << "Hardware Setup did not open";
        // What the sheets stored is their laid-out rectangle on this screen.
        for (const char* entry : {"HWSetupShort", "ExpSetupShort"}) {
            CWindowPlacement sheetPlacement;
            ASSERT_TRUE(sheetPlacement.Read(QStringLiteral("Windows"), QString::fromLatin1(entry))) << entry;
            const QRect rect = sheetPlacement.normal.ToQRect();
            EXPECT_TRUE(screen.contains(rect)) << entry << " " << sheetPlacement.Format().toStdString();
            // The "tiny" case stored a height of 30, so a value above 200 shows that the laid-out
            // size replaced the stored one.
            EXPECT_GT(rect.height(), 200) << entry << " " << sheetPlacement.Format().toStdString();
        }
        Stop();
    }
}

// Values no version of the program writes, in every key the shell reads: the next start
// is as quiet as the first, runs with the defaults, and acquires.
TEST_F(Shell, AProfileWithOutOfRangeValuesStartsQuietlyAndAcquires)
{
    // A start on an empty configuration shows the notice about factory defaults. This first run
    // gets that over with, so the count taken later measures only what the bad values cause.
    Start();
    Stop();
    EditProfile([](fw::CWinApp& profile) {
        const QString preferences = app::LoadAppString(app::IDS_PREFERENCES_SECTION);
        profile.WriteProfileString(preferences, QStringLiteral("Default Data File Type"),
                                   QStringLiteral("99"));
        profile.WriteProfileString(app::LoadAppString(app::IDS_DIRECTORIES_SECTION),
                                   app::LoadAppString(app::IDS_STARTUP_ENTRY),
                                   QStringLiteral("/no/such/folder"));
        // Both the show state and the size are out of range in this entry.
        profile.WriteProfileString(QStringLiteral("Windows"), QStringLiteral("Mainframe"),
                                   QStringLiteral("7,0,0,0,0,0,0,99999,0,99999"));
        profile.WriteProfileString(QStringLiteral("Windows"), QStringLiteral("Infobox"), QStringLiteral("x"));
        profile.WriteProfileInt(QStringLiteral("InfoBox"), QStringLiteral("State"), 77);
        profile.WriteProfileInt(QString(), QStringLiteral("Label Backgnd"), -4);
        profile.WriteProfileInt(QString(), QStringLiteral("Label Direction"), 4000);
        profile.WriteProfileInt(QStringLiteral("Peak Find"), QStringLiteral("Number Peaks"), -5);
        profile.WriteProfileInt(QStringLiteral("Peak Find"), QStringLiteral("Threshold"), 100000);
        profile.WriteProfileString(QStringLiteral("Recent File List"), QStringLiteral("File1"),
                                   QStringLiteral("/no/such/file.kxd"));
        profile.WriteProfileString(QStringLiteral("Recent File List"), QStringLiteral("File2"),
                                   QString(300, 'x'));
        // Three bytes of 0xFF stand in place of a stored bar layout, so the start has to cope with
        // a layout it can't use.
        profile.Profile().WriteBinary(QStringLiteral("BarStates"), QStringLiteral("Layout"),
                                      QByteArray(3, '\xff'));
    });
    // Taken after the edit and just before the second start. The same number serves again after
    // the acquisition, which must not raise a box either.
    const std::size_t before = boxes.Log().size();
    Start();
    EXPECT_EQ(boxes.Log().size(), before) << boxes.Log().back().text.toStdString();

    // The default in force is the native type.
    auto* mgr = dynamic_cast<CPellamDocMgr*>(app->GetDocManager());
    ASSERT_NE(mgr, nullptr);
    // The stored type was 99; the program has to run with type 1 in its place.
    EXPECT_EQ(mgr->GetFileType(), 1);

    CExpSettings* settings = appsvc::ExperimentSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 2), 0);
    ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.01), 0);
    QAction* acquire = program_test::MenuItem(32785);
    ASSERT_NE(acquire, nullptr);
    acquire->trigger();
    // The wait for the start has to come first: a run that hasn't begun yet would satisfy the wait
    // for the stop at once.
    ASSERT_TRUE(program_test::PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "no run";
    ASSERT_TRUE(program_test::PumpUntil([] { return IsAnyControllerRunning() == 0; }, 30000));
    RunState& run = GetRunState();
    ASSERT_TRUE(program_test::PumpUntil([&] { return run.thread == 0; }, 10000));
    EXPECT_EQ(boxes.Log().size(), before) << boxes.Log().back().text.toStdString();
    ASSERT_TRUE(program_test::PumpUntil(
        [&] { return Pane(CQVStatusBar::ID_INDICATOR_STATUS) == QStringLiteral("COMPLETED"); }, 5000));
}

// A working session (record a macro, acquire, process the frame, stop recording, exit
// leaving the changes) leaves nothing that makes the next start say anything.
TEST_F(Shell, AfterAcquiringProcessingAndRecordingTheNextStartIsQuiet)
{
    Start();
    CExpSettings* settings = appsvc::ExperimentSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.01), 0);
    program_test::MenuItem(32927)->trigger(); // Macro > Record Macro
    Pump(20);
    program_test::MenuItem(32785)->trigger(); // Acquisition > Acquire
    ASSERT_TRUE(program_test::PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "no run";
    ASSERT_TRUE(program_test::PumpUntil([] { return IsAnyControllerRunning() == 0; }, 30000));
    ASSERT_TRUE(program_test::PumpUntil([] { return GetRunState().thread == 0; }, 10000));
    program_test::MenuItem(32834)->trigger(); // Process > Smoothing, then Apply
    Pump(50);
    QWidget* sheet = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle().contains(QStringLiteral("Smoothing"))) sheet = top;
    ASSERT_NE(sheet, nullptr);
    // Counted before Apply is clicked, because the smoothing delivers its result as a new data
    // window, possibly some time after the click.
    const std::size_t windows = DataWindowList::All().size();
    for (auto* button : sheet->findChildren<QPushButton*>())
        if (button->text().remove(QLatin1Char('&')) == QStringLiteral("Apply")) button->click();
    ASSERT_TRUE(program_test::PumpUntil([&] { return DataWindowList::All().size() > windows; }, 10000))
        << "the smoothing made no result";
    for (auto* button : sheet->findChildren<QPushButton*>())
        if (button->text().remove(QLatin1Char('&')) == QStringLiteral("Close")) button->click();
    program_test::MenuItem(32931)->trigger(); // Macro > Stop Recording
    Pump(20);
    Stop();

    // Taken after Stop, so boxes raised while closing with unsaved changes don't count; only the
    // second start is measured.
    const std::size_t before = boxes.Log().size();
    Start();
    Pump(100);
    EXPECT_EQ(boxes.Log().size(), before) << boxes.Log().back().text.toStdString();
}

// File > Recent File lists what was opened and opens it again; with nothing opened yet the
// placeholder is there and does nothing.
TEST_F(Shell, RecentFileListsTheOpenedFilesAndOpensThem)
{
    Start();
    QAction* placeholder = program_test::MenuItem(fw::ID_FILE_MRU_FILE1);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_FALSE(placeholder->isEnabled());
    QAction* recentMacro = program_test::MenuItem(1144);
    ASSERT_NE(recentMacro, nullptr);
    EXPECT_FALSE(recentMacro->isEnabled()) << "the empty Recent Macro placeholder";

    const QString path = WriteImage(64, 32);
    // Stands in for the file dialog: it fills in the name and returns 1 as if the user had
    // accepted. It refers to the local path, so it is removed again right after the command.
    CPellamDocMgr::SetFilePrompt([&](QStringList& names, fw::BOOL, const QStringList&, int, const QString&) {
        names = QStringList{path};
        return 1;
    });
    program_test::MenuItem(fw::ID_FILE_OPEN)->trigger();
    CPellamDocMgr::SetFilePrompt(nullptr);
    Pump(20);
    // The file must be closed first; if its document stayed open, the last check would pass
    // without the menu item having done anything.
    app->CloseAllDocuments(TRUE);
    Pump(20);
    ASSERT_EQ(CPellamDoc::FindOpenDocumentByPath(path), nullptr);

    // The item is looked up again, because the one found earlier was the placeholder of an empty
    // list.
    QAction* recent = program_test::MenuItem(fw::ID_FILE_MRU_FILE1);
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(recent->isVisible());
    EXPECT_TRUE(recent->isEnabled());
    EXPECT_TRUE(recent->text().contains(QStringLiteral("picture.kxd"))) << recent->text().toStdString();
    recent->trigger();
    Pump(20);
    EXPECT_NE(CPellamDoc::FindOpenDocumentByPath(path), nullptr) << "the recent file did not open";
}

// A recent file that is gone is named with the reason and leaves the list: a data file
// without its file or its folder, and a macro file without its file.
TEST_F(Shell, ARecentFileThatIsGoneIsNamedWithTheReason)
{
    Start();
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("moved")));
    // 8 x 4 pixels of two bytes make the 64 bytes given to WriteFrame.
    std::vector<uint16_t> pixels(8 * 4, 3);
    const QString lost =
        program_test::WriteFrame(folder, QStringLiteral("lost.kxd"), 8, 4, 1, pixels.data(), 64);
    const QString moved =
        program_test::WriteFrame(folder, QStringLiteral("moved/run.kxd"), 8, 4, 1, pixels.data(), 64);
    const QString macro = folder.filePath(QStringLiteral("gone.vbs"));
    {
        QFile f(macro);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x = 1\n");
    }
    for (const QString& path : {macro, moved, lost}) {
        // Set anew for each file, since the function refers to the loop's own path, which ends
        // with the round.
        CPellamDocMgr::SetFilePrompt(
            [&](QStringList& names, fw::BOOL, const QStringList&, int, const QString&) {
                names = QStringList{path};
                return 1;
            });
        program_test::MenuItem(fw::ID_FILE_OPEN)->trigger();
        Pump(20);
    }
    CPellamDocMgr::SetFilePrompt(nullptr);
    app->CloseAllDocuments(TRUE);
    Pump(20);
    ASSERT_TRUE(QFile::remove(lost));
    // Removing the folder and not just the file is what makes this case differ: the message then
    // speaks of the path, while the other two speak of the file.
    ASSERT_TRUE(QDir(folder.filePath(QStringLiteral("moved"))).removeRecursively());
    ASSERT_TRUE(QFile::remove(macro));

    const struct
    {
        QString path;
        QString caption; // empty: the program's own
        QString text;
    } cases[] = {
        {lost, QStringLiteral("Open Data File"),
         lost + QStringLiteral("\nThe system cannot find the file specified.")},
        {moved, QStringLiteral("Open Data File"),
         moved + QStringLiteral("\nThe system cannot find the path specified.")},
        {macro,
         {},
         QStringLiteral("Failed to open document %1.\nThe system cannot find the file specified.")
             .arg(macro)},
    };
    // Each round asks for the first entry again. That works only if the entry that failed has left
    // the list, so that the next file moves up: lost, then moved, then macro.
    for (const auto& c : cases) {
        // The newest entry comes first: the files were opened in the reverse order.
        QAction* recent = program_test::MenuItem(fw::ID_FILE_MRU_FILE1);
        ASSERT_NE(recent, nullptr) << c.path.toStdString();
        ASSERT_TRUE(recent->isEnabled()) << c.path.toStdString();
        const std::size_t before = boxes.Log().size();
        recent->trigger();
        Pump(20);
        // Exactly one more box: a second message for the same failure would fail here as well.
        ASSERT_EQ(boxes.Log().size(), before + 1) << c.path.toStdString();
        const fw::MessageBoxRecord box = boxes.Log().back(); // Log() hands out a copy
        EXPECT_EQ(box.text, c.text);
        if (!c.caption.isEmpty()) {
            EXPECT_EQ(box.caption, c.caption);
        }
        EXPECT_EQ(CPellamDoc::FindOpenDocumentByPath(c.path), nullptr);
    }
    QAction* placeholder = program_test::MenuItem(fw::ID_FILE_MRU_FILE1);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_FALSE(placeholder->isEnabled()) << "a file that is gone stayed on the list";
}

// The Window menu lists the open windows and brings the chosen one forward, even from
// outside the workspace; Tile then Cascade leaves windows of a useful size.
TEST_F(Shell, TheWindowMenuListsTheWindowsAndCascadeGivesThemRoom)
{
    Start();
    std::vector<uint16_t> pixels(64 * 32, 7);
    for (const char* name : {"first.kxd", "second.kxd"}) {
        const QString path = program_test::WriteFrame(folder, QString::fromLatin1(name), 64, 32, 1,
                                                      pixels.data(), qint64(pixels.size() * 2));
        ASSERT_NE(app->OpenDocumentFile(path), nullptr) << name;
    }
    Pump(20);
    // The window commands are numbered one after another from AFX_IDM_FIRST_MDICHILD, in the order
    // in which the files were opened.
    QAction* first = program_test::MenuItem(fw::AFX_IDM_FIRST_MDICHILD);
    QAction* second = program_test::MenuItem(fw::AFX_IDM_FIRST_MDICHILD + 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->text().contains(QStringLiteral("first"))) << first->text().toStdString();
    EXPECT_TRUE(second->text().contains(QStringLiteral("second"))) << second->text().toStdString();
    EXPECT_TRUE(second->isChecked()) << "the active window is checked";

    QMdiArea* area = MainFrame->GetMDIClient();
    QMdiSubWindow* firstWindow = nullptr;
    for (QMdiSubWindow* w : area->subWindowList())
        if (w->windowTitle().contains(QStringLiteral("first"))) firstWindow = w;
    ASSERT_NE(firstWindow, nullptr);
    firstWindow->move(5000, 5000); // pushed out of reach
    first->trigger();
    Pump(20);
    EXPECT_EQ(area->activeSubWindow(), firstWindow);
    EXPECT_TRUE(area->viewport()->rect().intersects(firstWindow->geometry())) << "still out of reach";

    // Tiling comes first to leave the windows small, so Cascade has to give them a new size and
    // can't just keep the old one.
    program_test::MenuItem(fw::ID_WINDOW_TILE_HORZ)->trigger();
    Pump(20);
    program_test::MenuItem(fw::ID_WINDOW_CASCADE)->trigger();
    Pump(20);
    const QSize room = area->viewport()->size();
    for (QMdiSubWindow* w : area->subWindowList()) {
        // In a workspace 800 pixels high a window must be at least 800 * 3 / 4 - 1 = 599 high; the
        // one pixel allows for rounding.
        EXPECT_GE(w->height(), std::min(room.height(), room.height() * 3 / 4 - 1))
            << w->windowTitle().toStdString();
        EXPECT_GE(w->width(), std::min(room.width(), room.width() * 3 / 4 - 1))
            << w->windowTitle().toStdString();
        EXPECT_TRUE(QRect(QPoint(0, 0), room).contains(w->geometry())) << w->windowTitle().toStdString();
    }
}

// Tiled among many, each window is smaller than its bars: its zoom stays above zero, and
// after Cascade the maximize button still grows the window to its picture. A new 3-D window then
// opens whole in the workspace, not beside the large window.
TEST_F(Shell, TilingManyWindowsKeepsAPositiveZoomAndNewWindowsOpenInTheWorkspace)
{
    Start();
    std::vector<uint16_t> pixels(64 * 32, 7);
    // Fourteen windows are enough to leave each tile very little room once they share the
    // workspace.
    for (int i = 0; i < 14; ++i) {
        const QString path = program_test::WriteFrame(folder, QStringLiteral("w%1.kxd").arg(i), 64, 32, 1,
                                                      pixels.data(), qint64(pixels.size() * 2));
        ASSERT_NE(app->OpenDocumentFile(path), nullptr) << i;
    }
    Pump(20);
    QMdiArea* area = MainFrame->GetMDIClient();
    const QRect room = area->viewport()->rect();
    program_test::MenuItem(fw::ID_WINDOW_TILE_HORZ)->trigger();
    Pump(20);
    for (CSplitFrame* frame : DataWindowList::All()) {
        // The zoom follows from the room a window has left for its picture, so it is checked while
        // the windows are at their smallest.
        const CDispInfo* info = frame->GetDispInfo();
        EXPECT_GT(info->m_zoomX, 0.0) << frame->GetWindowText().toStdString();
        EXPECT_GT(info->m_zoomY, 0.0) << frame->GetWindowText().toStdString();
    }
    program_test::MenuItem(fw::ID_WINDOW_CASCADE)->trigger();
    Pump(20);
    QMdiSubWindow* active = area->activeSubWindow();
    ASSERT_NE(active, nullptr);
    // The size after Cascade is the measure for the maximize button, which must make the window
    // larger than this.
    const QSize cascaded = active->size();
    active->showMaximized(); // the maximize button
    Pump(50);
    EXPECT_EQ(active->pos(), QPoint(0, 0));
    // Growth in one direction is enough, because the window grows to fit its picture and needn't
    // fill the workspace both ways.
    EXPECT_TRUE(active->width() > cascaded.width() || active->height() > cascaded.height())
        << "maximize left the window at " << active->width() << "x" << active->height();

    program_test::MenuItem(32894)->trigger(); // Window > New > New 3D Graph
    Pump(50);
    QMdiSubWindow* graph = area->activeSubWindow();
    ASSERT_NE(graph, nullptr);
    // If the command opened nothing, the old window would still be the active one; this keeps it
    // from being taken for the graph.
    ASSERT_NE(graph, active) << "no new window";
    EXPECT_TRUE(room.contains(graph->geometry()))
        << "the new 3-D window at " << graph->x() << "," << graph->y() << " " << graph->width() << "x"
        << graph->height() << " in " << room.width() << "x" << room.height();
}

// The macro window comes back where the user left it in the workspace, start after start.
TEST_F(Shell, TheMacroWindowComesBackWhereItWasLeft)
{
    const QRect left(30, 40, 420, 260);
    // The first start places the window and the next two must find it there. The third start shows
    // up a drift that would add a few pixels each time the place is stored and read.
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        Start();
        program_test::MenuItem(32927)->trigger(); // Macro > Record Macro
        Pump(50);
        QMdiSubWindow* macro = MainFrame->GetMDIClient()->activeSubWindow();
        ASSERT_NE(macro, nullptr);
        if (start == 0)
            macro->setGeometry(left); // put there by the user
        else
            EXPECT_EQ(macro->geometry(), left);
        program_test::MenuItem(32931)->trigger(); // Stop Recording
        Pump(20);
        Stop();
    }
}

// Experiment Setup shows all of its tabs, keeps its width from tab to tab, and its
// steppers sit joined to the edits they step.
TEST_F(Shell, ExperimentSetupShowsEveryTabKeepsItsWidthAndJoinsItsSteppers)
{
    Start();
    program_test::MenuItem(32778)->trigger();
    Pump(50);
    QWidget* sheet = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle().contains(QStringLiteral("Experiment Setup"))) sheet = top;
    ASSERT_NE(sheet, nullptr);
    auto* tabs = sheet->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    // Measured on the tab shown first; the width on every other tab is compared with this one.
    const int width = sheet->width();
    int joined = 0;
    for (int i = 0; i < tabs->count(); ++i) {
        ClickTab(sheet, i);
        EXPECT_EQ(tabs->currentIndex(), i) << "a click on tab " << i << " did not reach it";
        // All tabs are checked after every click, because changing the page can lay the tabs out
        // again.
        for (int t = 0; t < tabs->count(); ++t)
            EXPECT_TRUE(sheet->rect().contains(SheetOf(sheet)->TabRect(t))) << "tab " << t << " out of sight";
        EXPECT_EQ(sheet->width(), width) << "on tab " << tabs->tabText(i).toStdString();
        for (QWidget* widget : tabs->widget(i)->findChildren<QWidget*>()) {
            auto* stepper = dynamic_cast<fw::CSpinStepper*>(widget);
            if (!stepper) continue;
            QLineEdit* edit = stepper->JoinedTo();
            EXPECT_NE(edit, nullptr) << "a stepper apart on " << tabs->tabText(i).toStdString();
            if (!edit) continue;
            ++joined;
            // A widget's geometry is relative to its parent, so this comparison holds for a
            // stepper that sits inside the edit itself.
            EXPECT_TRUE(edit->rect().contains(stepper->geometry()));
        }
    }
    // Keeps the test from passing when no page has a stepper at all.
    EXPECT_GT(joined, 0);
    for (auto* button : sheet->findChildren<QPushButton*>())
        if (button->text().remove(QLatin1Char('&')) == QStringLiteral("Cancel")) button->click();
}

// On a screen too narrow for a sheet's tabs in one row, they wrap into rows inside the
// sheet, the current tab's row next to the page, and every tab is still a click away.
TEST_F(Shell, ASheetsTabsWrapIntoRowsWhereTheyDoNotFit)
{
    gdi::ScreenMetrics narrow;
    narrow.width = 480;
    narrow.height = 900;
    // Set before Start, so that the program and its sheets are laid out for the narrow screen from
    // the beginning.
    gdi::SetScreenMetrics(narrow);
    Start();
    program_test::MenuItem(32778)->trigger(); // Acquisition > Experiment Setup
    Pump(50);
    QWidget* sheet = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle().contains(QStringLiteral("Experiment Setup"))) sheet = top;
    ASSERT_NE(sheet, nullptr);
    auto* tabs = sheet->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_LE(sheet->frameGeometry().width(), narrow.width);
    for (int i = 0; i < tabs->count(); ++i) {
        ClickTab(sheet, i);
        ASSERT_EQ(tabs->currentIndex(), i) << "a click on tab " << i << " did not reach it";
        // Tabs in the same row share their top edge, so the number of different tops is the number
        // of rows.
        std::set<int> rowTops;
        int lowest = 0;
        for (int t = 0; t < tabs->count(); ++t) {
            const QRect r = SheetOf(sheet)->TabRect(t);
            EXPECT_TRUE(sheet->rect().contains(r)) << "tab " << t << " out of sight";
            rowTops.insert(r.top());
            lowest = std::max(lowest, r.top());
        }
        EXPECT_GT(rowTops.size(), 1u) << "one row wider than the screen";
        // The y axis points down, so the row next to the page has the greatest top. When a tab
        // from an upper row is chosen, its row has to move to the bottom.
        EXPECT_EQ(SheetOf(sheet)->TabRect(i).top(), lowest)
            << "the current tab's row is not next to the page";
    }
    for (auto* button : sheet->findChildren<QPushButton*>())
        if (button->text().remove(QLatin1Char('&')) == QStringLiteral("Cancel")) button->click();
}

// Ctrl+Tab and Ctrl+Shift+Tab change a sheet's page wherever the keyboard is in it,
// round from the last page to the first and back.
TEST_F(Shell, CtrlTabStepsThroughASheetsPages)
{
    Start();
    const struct
    {
        UINT command;
        const char* title;
    } sheets[] = {{32778, "Experiment Setup"}, {32833, "Sharpening"}};
    // Two sheets of different kinds go through the same steps, so the keys must work in sheets
    // generally and not only in Experiment Setup.
    for (const auto& c : sheets) {
        SCOPED_TRACE(c.title);
        program_test::MenuItem(c.command)->trigger();
        Pump(50);
        QWidget* sheet = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle().contains(QString::fromLatin1(c.title))) sheet = top;
        ASSERT_NE(sheet, nullptr);
        auto* tabs = sheet->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        ASSERT_GT(tabs->count(), 1);
        QApplication::setActiveWindow(sheet);
        Pump(10);
        // The keys go to a control on the page, as they do when the user works in it.
        auto keyTarget = [&] {
            QWidget* page = tabs->currentWidget();
            for (QWidget* w : page->findChildren<QWidget*>())
                if (w->isVisible() && w->focusPolicy() != Qt::NoFocus) return w;
            return page;
        };
        const int first = tabs->currentIndex();
        // Runs one step past the last page: with four tabs and the first one shown, the indexes
        // are 1, 2, 3 and then 0 again.
        for (int i = 1; i <= tabs->count(); ++i) {
            QWidget* target = keyTarget();
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Tab, Qt::ControlModifier);
            Pump(10);
            EXPECT_EQ(tabs->currentIndex(), (first + i) % tabs->count()) << "after " << i << " Ctrl+Tab";
        }
        QWidget* target = keyTarget();
        target->setFocus();
        // Qt reports Shift+Tab as the Backtab key, so that is the key sent here.
        QTest::keyClick(target, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        Pump(10);
        // The count is added before the remainder is taken so that the index can't go below zero:
        // from tab 0 of 4 the result is 3.
        EXPECT_EQ(tabs->currentIndex(), (first + tabs->count() - 1) % tabs->count()) << "Ctrl+Shift+Tab";
        // The two sheets are left by different buttons, Cancel in one and Close in the other, so
        // either text will do.
        for (auto* button : sheet->findChildren<QPushButton*>())
            if (button->text().remove(QLatin1Char('&')) == QStringLiteral("Cancel") ||
                button->text().remove(QLatin1Char('&')) == QStringLiteral("Close"))
                button->click();
        Pump(20);
    }
}

// The customisable toolbar comes back as it was left: Run Focus once, start after start.
TEST_F(Shell, TheCustomToolbarKeepsOneRunFocusFromStartToStart)
{
    // Counts over all toolbars of the main window, so a second Run Focus on another bar would be
    // found too. Hidden actions don't count.
    auto runFocusButtons = [] {
        int n = 0;
        for (QToolBar* bar : MainFrame->GetSafeHwnd()->findChildren<QToolBar*>())
            for (QAction* a : bar->actions())
                if (a->isVisible() && fw::ActionCommandId(a) == 32780) ++n;
        return n;
    };
    for (int start = 0; start < 3; ++start) {
        Start();
        EXPECT_EQ(runFocusButtons(), 1) << "start " << start;
        // A camera with a gated head offers its group: the bar is stored as it now stands.
        if (start == 0) MainFrame->AddGateModeButtons();
        // The window is closed as a user would close it, so the bar is stored on that way; the
        // Stop below then finds the program already without a main window.
        MainFrame->SendMessage(fw::WM_CLOSE);
        Pump(20);
        Stop();
    }
}

// F1 on the main window and in a dialog opens their help pages; Help > Contents the list
// of pages; Shift+F1 and a click on a toolbar button that command's page, without running it.
TEST_F(Shell, HelpOpensTheTopicOfTheWindowAndOfWhatIsClicked)
{
    Start();
    ASSERT_FALSE(fw::HelpService::Folder().isEmpty()) << "no help pages shipped";
    auto closeHelp = [] {
        if (QWidget* w = fw::HelpService::Window()) w->close();
        Pump(10);
    };
    // The splash window must be gone and the main window active first, or the F1 key could go
    // elsewhere.
    ASSERT_TRUE(program_test::PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
    QWidget* main = MainFrame->GetSafeHwnd();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QTest::keyClick(main, Qt::Key_F1);
    Pump(10);
    EXPECT_EQ(fw::HelpService::CurrentPage(), QStringLiteral("main.html"));
    closeHelp();

    program_test::MenuItem(fw::ID_HELP_FINDER)->trigger();
    EXPECT_EQ(fw::HelpService::CurrentPage(), QStringLiteral("index.html"));
    closeHelp();

    program_test::MenuItem(32778)->trigger();
    Pump(50);
    QWidget* sheet = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle().contains(QStringLiteral("Experiment Setup"))) sheet = top;
    ASSERT_NE(sheet, nullptr);
    // The key goes to the control that has the focus, as it would from a keyboard, and to the
    // sheet itself if none has it.
    QTest::keyClick(sheet->focusWidget() ? sheet->focusWidget() : sheet, Qt::Key_F1);
    Pump(10);
    EXPECT_EQ(fw::HelpService::CurrentPage(), QStringLiteral("dialogs.html#dlg-863"))
        << "not the Main page's topic";
    closeHelp();
    ClickTab(sheet, 1); // Data File
    QTest::keyClick(sheet->focusWidget() ? sheet->focusWidget() : sheet, Qt::Key_F1);
    Pump(10);
    EXPECT_EQ(fw::HelpService::CurrentPage(), QStringLiteral("dialogs.html#dlg-229"))
        << "not the Data File page's topic";
    closeHelp();
    for (auto* button : sheet->findChildren<QPushButton*>())
        if (button->text().remove(QLatin1Char('&')) == QStringLiteral("Cancel")) button->click();
    Pump(20);

    // F1 in a modal dialog: Acquisition > Readout Time.
    QString dialogPage;
    // Set before the command, which doesn't return while the dialog is open. Closing the dialog at
    // the end of the function is what lets the test go on; without a dialog dialogPage stays empty
    // and the check fails.
    QTimer::singleShot(100, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_F1);
        dialogPage = fw::HelpService::CurrentPage();
        closeHelp();
        modal->close();
    });
    program_test::MenuItem(32888)->trigger();
    Pump(50);
    EXPECT_EQ(dialogPage, QStringLiteral("dialogs.html#dlg-1111"));

    QToolButton* acquire = nullptr;
    // The button is searched for by the command of its default action, since the click has to hit
    // a real button and not just trigger the action.
    for (QToolButton* b : main->findChildren<QToolButton*>())
        if (b->isVisible() && b->defaultAction() && fw::ActionCommandId(b->defaultAction()) == 32785)
            acquire = b;
    ASSERT_NE(acquire, nullptr);
    // The next click is taken for help instead of running the command, and it also ends the mode;
    // both are checked below.
    program_test::MenuItem(fw::ID_CONTEXT_HELP)->trigger();
    EXPECT_TRUE(fw::HelpService::InContextHelp());
    QTest::mouseClick(acquire, Qt::LeftButton);
    Pump(20);
    EXPECT_FALSE(fw::HelpService::InContextHelp());
    EXPECT_EQ(fw::HelpService::CurrentPage(), QStringLiteral("acquisition.html#cmd-32785"));
    EXPECT_EQ(IsAnyControllerRunning(), 0) << "the click ran the command";
    closeHelp();
}

namespace {

// The part of a help page that the help window shows ("dialogs.html#dlg-863"): from its
// heading to the next one.
QString HelpPart(const QString& shown)
{
    // Splits the address at the #: for "dialogs.html#dlg-863" it reads dialogs.html and looks for
    // id="dlg-863". An empty result stands for a missing page as well as a missing part.
    QFile file(fw::HelpService::Folder() + QLatin1Char('/') + shown.section(QLatin1Char('#'), 0, 0));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString page = QString::fromUtf8(file.readAll());
    const qsizetype at = page.indexOf(QStringLiteral("id=\"%1\"").arg(shown.section(QLatin1Char('#'), 1)));
    if (at < 0) return {};
    // The search starts at the id, which lies behind the opening of its own heading tag, so the
    // next heading found is that of the following part. The last part runs to the end of the page.
    const qsizetype end = page.indexOf(QStringLiteral("<h2"), at);
    return page.mid(at, end < 0 ? -1 : end - at);
}

// A part that says what each control does: every control named is followed by a sentence.
void ExpectControlsExplained(const QString& shown)
{
    const QString part = HelpPart(shown);
    ASSERT_FALSE(part.isEmpty()) << shown.toStdString();
    EXPECT_FALSE(part.contains(QStringLiteral("In this window:")))
        << shown.toStdString() << " only names its controls";
    const int names = int(part.count(QStringLiteral("<dt>")));
    EXPECT_GT(names, 0) << shown.toStdString();
    // Counts only explanations that start with at least 20 characters of plain text, so an empty
    // or one-word entry makes the count fall short of the number of names.
    EXPECT_EQ(int(part.count(QRegularExpression(QStringLiteral("<dd>[^<]{20,}")))), names)
        << shown.toStdString();
}

// A help window that was closed may still exist, so being visible is what counts, not the pointer
// alone.
QWidget* HelpWindowShown()
{
    QWidget* help = fw::HelpService::Window();
    return help && help->isVisible() ? help : nullptr;
}

// Escape in the help window closes it.
void EscapeHelp()
{
    QWidget* help = HelpWindowShown();
    ASSERT_NE(help, nullptr);
    // The key is sent to whatever has the focus inside the help window, so Escape must work from
    // there and not only on the frame.
    QWidget* target = help->focusWidget() ? help->focusWidget() : help;
    QTest::keyClick(target, Qt::Key_Escape);
    Pump(10);
    EXPECT_EQ(HelpWindowShown(), nullptr) << "Escape left the help window open";
}

} // namespace

// The help window comes to the front with the keyboard, over a modal sheet too, on the
// part of the window it was asked from; Escape closes it. Hardware Setup's Help button
// and F1 open the part of its page, every page of both setup sheets explains its controls,
// and an image-processing sheet's F1 opens its operation's part whatever page it shows.
TEST_F(Shell, HelpComesToTheFrontOnTheWindowsPartAndEscapeClosesIt)
{
    Start();
    ASSERT_FALSE(fw::HelpService::Folder().isEmpty()) << "no help pages shipped";
    ASSERT_TRUE(program_test::PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
    QWidget* main = MainFrame->GetSafeHwnd();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));

    for (fw::UINT item : {fw::ID_HELP_FINDER, fw::ID_HELP_USING}) {
        program_test::MenuItem(item)->trigger();
        Pump(20);
        QWidget* help = HelpWindowShown();
        ASSERT_NE(help, nullptr) << item;
        EXPECT_TRUE(QTest::qWaitForWindowActive(help)) << "the help window did not take the keyboard";
        EscapeHelp();
    }

    // Hardware Setup is modal: its Help button, then F1, each on every page.
    QStringList shownByButton, shownByKey;
    // Combined over all pages with "and", so one page where the help window stayed behind is
    // enough to fail the check after the sheet has closed.
    bool helpActive = true;
    QTimer::singleShot(100, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        fw::CPropertySheet* sheet = SheetOf(modal);
        if (!sheet) return;
        QPushButton* helpButton = nullptr;
        for (auto* b : modal->findChildren<QPushButton*>())
            if (b->isVisible() && b->text().remove(QLatin1Char('&')) == QStringLiteral("Help"))
                helpButton = b;
        // Without a Help button the loop doesn't run and both lists stay empty; the assertion
        // after the sheet has closed then reports it.
        for (int page = 0; page < sheet->GetPageCount() && helpButton; ++page) {
            sheet->SetActivePage(page);
            Pump(10);
            helpButton->click();
            Pump(10);
            shownByButton << fw::HelpService::CurrentPage();
            if (QWidget* help = HelpWindowShown())
                helpActive = helpActive && QTest::qWaitForWindowActive(help);
            EscapeHelp();
            // Asked again after the help window has closed, so F1 goes to the control that has the
            // focus now, or to the sheet if there is none.
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : modal;
            QTest::keyClick(focus, Qt::Key_F1);
            Pump(10);
            shownByKey << fw::HelpService::CurrentPage();
            EscapeHelp();
        }
        // Ends the modal sheet by its cancel command, so that the menu command that opened it can
        // return.
        sheet->SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
    });
    program_test::MenuItem(32841)->trigger(); // Setup > Hardware
    Pump(20);
    ASSERT_FALSE(shownByButton.isEmpty()) << "Hardware Setup has no Help button";
    EXPECT_TRUE(helpActive) << "over the modal sheet the help window did not take the keyboard";
    // Comparing the lists as a whole also checks the order: the button and the key must lead to
    // the same part page by page.
    EXPECT_EQ(shownByKey, shownByButton);
    EXPECT_EQ(shownByButton.front(), QStringLiteral("dialogs.html#dlg-892"))
        << "not the controller page's part";
    for (const QString& shown : shownByButton) {
        EXPECT_TRUE(shown.startsWith(QStringLiteral("dialogs.html#dlg-"))) << shown.toStdString();
        ExpectControlsExplained(shown);
    }

    // Experiment Setup: F1 on every page.
    program_test::MenuItem(32778)->trigger();
    Pump(50);
    QWidget* setup = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle().contains(QStringLiteral("Experiment Setup"))) setup = top;
    ASSERT_NE(setup, nullptr);
    fw::CPropertySheet* setupSheet = SheetOf(setup);
    ASSERT_NE(setupSheet, nullptr);
    for (int page = 0; page < setupSheet->GetPageCount(); ++page) {
        ClickTab(setup, page);
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : setup;
        QTest::keyClick(focus, Qt::Key_F1);
        Pump(10);
        const QString shown = fw::HelpService::CurrentPage();
        // The expected address is built from the page's own template id, so a page added to the
        // sheet is checked without a change here.
        EXPECT_EQ(shown,
                  QStringLiteral("dialogs.html#dlg-%1").arg(setupSheet->GetPage(page)->GetTemplateId()));
        ExpectControlsExplained(shown);
        EscapeHelp();
    }
    setupSheet->SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
    Pump(20);

    // Process > Smoothing opens on its Input page; F1 there is Smoothing's part, which leads
    // to the Input page's.
    program_test::MenuItem(32834)->trigger();
    Pump(50);
    QWidget* smoothing = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle().contains(QStringLiteral("Smoothing"))) smoothing = top;
    ASSERT_NE(smoothing, nullptr);
    // Unlike the setup sheets, all three pages give the same address, that of the operation; the
    // link to the Input page's part is checked separately below.
    for (int page : {0, 1, 2}) {
        ClickTab(smoothing, page);
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : smoothing;
        QTest::keyClick(focus, Qt::Key_F1);
        Pump(10);
        EXPECT_EQ(fw::HelpService::CurrentPage(), QStringLiteral("dialogs.html#dlg-2041")) << "page " << page;
        EscapeHelp();
    }
    ExpectControlsExplained(QStringLiteral("dialogs.html#dlg-2041"));
    EXPECT_TRUE(
        HelpPart(QStringLiteral("dialogs.html#dlg-2041")).contains(QStringLiteral("href=\"#dlg-2035\"")));
    SheetOf(smoothing)->SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
    Pump(20);

    // Every window's part that the topics lead to explains its controls; none is cut.
    QFile map(fw::HelpService::Folder() + QStringLiteral("/topics.map"));
    ASSERT_TRUE(map.open(QIODevice::ReadOnly | QIODevice::Text));
    int parts = 0;
    while (!map.atEnd()) {
        // A line holds a topic and its target, with an optional remark after a semicolon. The
        // remark is cut off, runs of blanks become one, and everything after the first blank is
        // the target.
        const QString target = QString::fromUtf8(map.readLine())
                                   .section(QLatin1Char(';'), 0, 0)
                                   .simplified()
                                   .section(QLatin1Char(' '), 1);
        if (!target.startsWith(QStringLiteral("dialogs.html#"))) continue;
        ExpectControlsExplained(target);
        for (const char* cut : {"Will Only", "XXXX"})
            EXPECT_FALSE(HelpPart(target).contains(QLatin1String(cut)))
                << target.toStdString() << " holds " << cut;
        ++parts;
    }
    // Guards against a map that is empty or read wrongly, in which case the loop would check
    // nothing and still pass.
    EXPECT_GT(parts, 100);
}

// Every topic the help answers leads to a page that is shipped and to a part of it that is
// there: no Help button opens a missing page or the top of the wrong one.
TEST_F(Shell, EveryHelpTopicLeadsToAShippedPageAndItsPart)
{
    Start();
    const QString folder = fw::HelpService::Folder();
    ASSERT_FALSE(folder.isEmpty()) << "no help pages shipped";
    QFile map(folder + QStringLiteral("/topics.map"));
    ASSERT_TRUE(map.open(QIODevice::ReadOnly | QIODevice::Text));
    int topics = 0;
    while (!map.atEnd()) {
        // A line that is only a remark becomes empty here and is skipped; any other line must give
        // exactly two fields, the topic and its target.
        const QString line = QString::fromUtf8(map.readLine()).section(QLatin1Char(';'), 0, 0).trimmed();
        if (line.isEmpty()) continue;
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_EQ(parts.size(), 2) << line.toStdString();
        const QString page = parts[1].section(QLatin1Char('#'), 0, 0);
        const QString part = parts[1].section(QLatin1Char('#'), 1);
        QFile file(folder + QLatin1Char('/') + page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "missing page " << page.toStdString();
        // A target without a # means the whole page, so only the page itself has to exist for it.
        if (!part.isEmpty())
            EXPECT_TRUE(file.readAll().contains(QStringLiteral("id=\"%1\"").arg(part).toUtf8()))
                << parts[1].toStdString() << " has no such part";
        ++topics;
    }
    EXPECT_GT(topics, 200);
}

// The data window's toolbar buttons tell what they do: a tooltip, and their prompt in the
// main window's status bar while the pointer is on them.
TEST_F(Shell, DataWindowToolbarButtonsHaveTooltipsAndPromptsInTheStatusBar)
{
    Start();
    std::vector<uint16_t> pixels(64 * 32, 7);
    const QString path = program_test::WriteFrame(folder, QStringLiteral("p.kxd"), 64, 32, 1, pixels.data(),
                                                  qint64(pixels.size() * 2));
    ASSERT_NE(app->OpenDocumentFile(path), nullptr);
    Pump(20);
    ASSERT_FALSE(DataWindowList::All().empty());
    QToolBar* bar = DataWindowList::All().front()->GetToolBar().GetToolBarCtrl();
    int buttons = 0;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator()) continue;
        ++buttons;
        EXPECT_FALSE(a->toolTip().isEmpty()) << fw::ActionCommandId(a);
        a->hover();
        // The prompt has to be there as soon as hover() returns, as no events are pumped in
        // between. Comparing it with the action's own status tip shows it isn't left over from the
        // button before.
        EXPECT_FALSE(Pane(0).isEmpty()) << fw::ActionCommandId(a);
        EXPECT_EQ(Pane(0), a->statusTip()) << fw::ActionCommandId(a);
    }
    EXPECT_GT(buttons, 0);
}

TEST_F(Shell, LumagateModeCommandsSetAndCheckTheGateModeOfAnIntensifiedCamera)
{
    // The defaults must be written before Start, because the camera's head type is asked for right
    // after it. The file is removed again at the end of the test.
    QFile ini(program_test::WriteGatedCameraDefaults());
    ASSERT_FALSE(ini.fileName().isEmpty());
    Start();
    int32_t head = 0;
    ASSERT_TRUE(GetControllerParam(ostrel::EXP_HD_TYPE, &head));
    ASSERT_EQ(head, 1) << "the simulated type 15 is a gated head";

    // A new set-up with a gated head offers the gate-mode buttons.
    fw::CToolBar& bar = MainFrame->GetCustomToolBar();
    // CommandToIndex gives a negative number for a command that isn't on the bar; the test without
    // a gated head relies on the same rule.
    for (UINT id : {32878u, 32879u, 32880u, 32881u})
        EXPECT_GE(bar.CommandToIndex(id), 0) << id;

    struct Step
    {
        UINT command;
        int32_t mode;
    };
    // The commands map to modes 1, 2 and 0 in that order. The last step goes back to the first
    // command, so the mode must also change from 0 to 1 and not only on a fresh start.
    for (const Step& step : {Step{32878, 1}, Step{32879, 2}, Step{32880, 0}, Step{32878, 1}}) {
        // The enabled and checked states are brought up to date by this call, so it comes before
        // the state is read and again after each command.
        MainFrame->UpdateCommandUI();
        const QAction* action = bar.GetToolBarCtrl()->actions().value(bar.CommandToIndex(step.command));
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isEnabled()) << step.command;
        MainFrame->SendMessage(fw::WM_COMMAND, step.command, 0);
        // Starts at -1, which is none of the modes expected, so a call that leaves it untouched
        // can't pass, least of all where 0 is expected.
        int32_t mode = -1;
        ASSERT_TRUE(GetControllerParam(ostrel::EXP_SHT_GATE_MODE, &mode));
        EXPECT_EQ(mode, step.mode) << step.command;
        MainFrame->UpdateCommandUI();
        for (UINT id : {32878u, 32879u, 32880u}) {
            const QAction* a = bar.GetToolBarCtrl()->actions().value(bar.CommandToIndex(id));
            // Checked for all three buttons each time: the one just chosen is down and the other
            // two are up.
            EXPECT_EQ(a->isChecked(), id == step.command) << "after " << step.command << ", " << id;
        }
    }
    ini.remove();
}

TEST_F(Shell, WithoutAGatedHeadTheGateModeCommandsAreOff)
{
    Start();
    MainFrame->UpdateCommandUI();
    for (UINT id : {32878u, 32879u, 32880u}) {
        fw::CToolBar& bar = MainFrame->GetCustomToolBar();
        EXPECT_LT(bar.CommandToIndex(id), 0) << "no gate-mode buttons without a gated head";
    }
}

TEST_F(Shell, RecordingAMacroShowsTheRecordingCursorOverTheFrame)
{
    Start();
    QWidget* frame = MainFrame->GetSafeHwnd();
    // Called directly so that the test needn't wait for the program to refresh the cursor itself.
    // The cue is 0 for no recording, 1 while recording and 2 in the alternate mode.
    MainFrame->UpdateMacroCursor();
    EXPECT_EQ(MainFrame->MacroCursorCue(), 0);
    EXPECT_NE(frame->cursor().shape(), Qt::BitmapCursor);

    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    MainFrame->UpdateMacroCursor();
    EXPECT_EQ(MainFrame->MacroCursorCue(), 1);
    EXPECT_EQ(frame->cursor().shape(), Qt::BitmapCursor);
    // The workspace is checked apart from the frame, because a child widget with a cursor of its
    // own doesn't take over its parent's.
    EXPECT_EQ(MainFrame->GetMDIClient()->viewport()->cursor().shape(), Qt::BitmapCursor);
    // The macro's own text view keeps its text cursor: the user types there.
    const QList<QTextEdit*> texts = frame->findChildren<QTextEdit*>();
    ASSERT_FALSE(texts.isEmpty());
    for (QTextEdit* text : texts)
        EXPECT_NE(text->viewport()->cursor().shape(), Qt::BitmapCursor);

    ui::OnStopRecording();
    MainFrame->UpdateMacroCursor();
    EXPECT_EQ(MainFrame->MacroCursorCue(), 0);
    EXPECT_NE(frame->cursor().shape(), Qt::BitmapCursor);

    // The recorder's alternate mode has a cursor of its own.
    ui::OnToggleMacroAltMode();
    MainFrame->UpdateMacroCursor();
    EXPECT_EQ(MainFrame->MacroCursorCue(), 2);
    EXPECT_EQ(frame->cursor().shape(), Qt::BitmapCursor);
    // Toggled back, so the mode is off again when the test ends.
    ui::OnToggleMacroAltMode();
    MainFrame->UpdateMacroCursor();
    EXPECT_EQ(MainFrame->MacroCursorCue(), 0);
}

// Closing the main window asks each changed document once, the active one too.
TEST_F(Shell, ClosingTheProgramAsksOnceForEachChangedDocument)
{
    Start();
    for (int i = 0; i < 2; ++i) {
        // The command goes straight to the application, and each call makes one new document; the
        // test then collects them through the templates.
        app->OnCmdMsg(fw::ID_FILE_NEW, 0, nullptr, nullptr);
        Pump(10);
    }
    std::vector<fw::CDocument*> docs;
    for (fw::CDocTemplate* t : app->GetDocManager()->GetTemplates())
        for (fw::CDocument* d : t->GetDocuments())
            docs.push_back(d);
    ASSERT_EQ(docs.size(), 2u);
    for (fw::CDocument* d : docs)
        d->SetModifiedFlag();
    // The log is cleared so that only the questions asked while closing are counted. One No is
    // queued for each document, which closes the program without saving anything.
    fw::MessageBoxService::ClearLog();
    fw::MessageBoxService::QueueAnswer(fw::IDNO);
    fw::MessageBoxService::QueueAnswer(fw::IDNO);
    MainFrame->SendMessage(fw::WM_CLOSE);
    Pump(20);
    int asked = 0;
    for (const fw::MessageBoxRecord& r : fw::MessageBoxService::Log())
        asked += r.text.startsWith(QStringLiteral("Save changes to"));
    // With one of the two documents active, a count of 3 would mean that it was asked about twice.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(app->m_pMainWnd, nullptr) << "the program closed";
}

TEST_F(Shell, HiddenAutomationStartShowsNothingNobodyCouldAnswerButQuestionsStillAsk)
{
    // An empty configuration: the start-up loads the factory defaults and says so.
    Start({QStringLiteral("/Automation")});
    EXPECT_FALSE(MainFrame->GetSafeHwnd()->isVisible());
    EXPECT_TRUE(app->StartedHidden());

    // Recorded in a flag because the loop alone would pass if the notice were missing from the
    // log. The box is logged even when hidden; the field hidden tells the two cases apart.
    bool factoryNotice = false;
    for (const fw::MessageBoxRecord& r : boxes.Log())
        if (r.text.startsWith(QStringLiteral("Factory Defaults Loaded From"))) {
            factoryNotice = true;
            EXPECT_TRUE(r.hidden) << "the notice came before the hidden rules";
        }
    EXPECT_TRUE(factoryNotice);

    // Information and errors go unseen; a warning asks (here: No) and its answer counts.
    boxes.Log();
    fw::MessageBoxService::ClearLog();
    // What isn't shown still gives the caller an answer: 1 for the information and 0 for the
    // error, and neither leaves an entry in the log.
    EXPECT_EQ(ReportMessage(SEV_INFORMATION, MSG_LITERAL, "done"), 1);
    EXPECT_EQ(ReportMessage(SEV_ERROR, MSG_LITERAL, "failed"), 0);
    EXPECT_TRUE(fw::MessageBoxService::Log().empty());
    fw::MessageBoxService::QueueAnswer(fw::IDNO);
    // The 0 is the queued No coming back; the entry in the log, not marked hidden, shows that the
    // question was really put.
    EXPECT_EQ(ReportMessage(SEV_WARNING, MSG_LITERAL, "Overwrite?"), 0);
    ASSERT_EQ(fw::MessageBoxService::Log().size(), 1u);
    EXPECT_FALSE(fw::MessageBoxService::Log()[0].hidden);
    // A plain box that only tells is not shown either.
    fw::AfxMessageBox(QStringLiteral("note"));
    // Unlike the two reports above, this box does get an entry in the log, but one marked as
    // hidden.
    ASSERT_EQ(fw::MessageBoxService::Log().size(), 2u);
    EXPECT_TRUE(fw::MessageBoxService::Log()[1].hidden);

    // A client that shows the program makes it the user's: boxes show again.
    app->SetVisibleFromAutomation(true);
    EXPECT_FALSE(fw::MessageBoxService::IsHiddenMode());
    // The lowest bit of the mask must be clear again once the program is visible, so that reports
    // aren't held back any longer.
    EXPECT_EQ(GetMessageCategoryMask() & 1, 0);
}

} // namespace
