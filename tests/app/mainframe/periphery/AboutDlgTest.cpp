// The About box: its lines from the project version and the injected system queries,
// and Help > About and its toolbar button opening it.
#include "app/mainframe/Version.h"
#include "app/mainframe/AboutDlg.h"
#include "tests/app/mainframe/periphery/PeripheryFixture.h"

#include <QLabel>

using namespace periphery_test;

namespace {

// The texts are copied out while the dialog is open, so the tests can check them after it has
// closed.
struct AboutLines
{
    QString caption, version, memory, disk;
};

AboutLines Read(QDialog* dialog)
{
    AboutLines out;
    out.caption = dialog->windowTitle();
    // If the window is not the About dialog the cast gives null, and only the caption is filled
    // in.
    auto* dlg = dynamic_cast<app::CAboutDlg*>(fw::CWnd::FromHandle(dialog));
    if (!dlg) return out;
    out.version = dlg->GetDlgItemText(app::CAboutDlg::IDC_VERSION);
    out.memory = dlg->GetDlgItemText(app::CAboutDlg::IDC_MEMORY);
    out.disk = dlg->GetDlgItemText(app::CAboutDlg::IDC_DISK);
    return out;
}

} // namespace

TEST(AboutLinesTest, FreeSpaceReadsInWholeKilobytesWithItsMountPointAndInFullAboveFourGigabytes)
{
    // 1048576 bytes divided by 1024 are 1024 KB. Six shifted by 40 gives 6442450944 KB, which no
    // longer fits in 32 bits.
    EXPECT_EQ(app::FormatDiskLine(std::make_pair(std::uint64_t(1048576), QStringLiteral("/"))),
              QStringLiteral("1024 KB Free on /"));
    EXPECT_EQ(app::FormatDiskLine(std::make_pair(std::uint64_t(6) << 40, QStringLiteral("/data"))),
              QStringLiteral("6442450944 KB Free on /data"));
    EXPECT_EQ(app::FormatDiskLine(std::nullopt), QStringLiteral("Unavailable"));
    // Five times 2^32 bytes are 20971520 KB; the extra 1023 bytes do not fill another kilobyte and
    // are dropped.
    EXPECT_EQ(app::FormatMemoryLine((std::uint64_t(5) << 32) + 1023), QStringLiteral("20971520 KB"));
}

class AboutInProgram : public ProgramFixture
{
protected:
    void TearDown() override
    {
        // The injected queries are set through a free function and not held by the fixture, so
        // they are cleared before the program is taken down.
        app::SetAboutSystemQueries({});
        ProgramFixture::TearDown();
    }
};

TEST_F(AboutInProgram, HelpAboutAndItsToolbarButtonShowTheProjectVersionAndTheSystemLines)
{
    // 8u << 20 is 8388608 bytes, which reads as 8192 KB.
    app::SetAboutSystemQueries(
        {[] { return std::optional<std::uint64_t>(8u << 20); },
         [] { return std::optional(std::make_pair(std::uint64_t(1048576), QStringLiteral("/"))); }});
    for (QAction* action : {MenuItem(32802), ToolButton(32802)}) {
        ASSERT_NE(action, nullptr);
        // A fresh object for each round keeps the toolbar pass from succeeding with texts read in
        // the menu pass.
        AboutLines lines;
        EXPECT_TRUE(RunModal(action, [&](QDialog* d) {
            lines = Read(d);
            d->accept();
        }));
        EXPECT_EQ(lines.caption, QStringLiteral("About Lumetra/32"));
        EXPECT_EQ(lines.version, QStringLiteral("Lumetra/32 Version: 3.1.0"));
        EXPECT_EQ(lines.memory, QStringLiteral("8192 KB"));
        EXPECT_EQ(lines.disk, QStringLiteral("1024 KB Free on /"));
    }
    EXPECT_STREQ(app::kProductVersion, "3.1.0");
}

TEST_F(AboutInProgram, AnUnreadableDiskReadsUnavailable)
{
    // Only the disk query is replaced, with one that finds nothing. The memory figure is not fixed
    // by the test, so just its unit is checked.
    app::SetAboutSystemQueries({{}, [] { return std::optional<std::pair<std::uint64_t, QString>>(); }});
    AboutLines lines;
    EXPECT_TRUE(RunModal(MenuItem(32802), [&](QDialog* d) {
        lines = Read(d);
        d->reject();
    }));
    EXPECT_EQ(lines.disk, QStringLiteral("Unavailable"));
    EXPECT_TRUE(lines.memory.endsWith(QStringLiteral(" KB")));
}

TEST_F(AboutInProgram, AHiddenFrameOpensNoneOfItsDialogs)
{
    MainFrame->widget()->hide();
    bool opened = false;
    QTimer timer;
    // A modal dialog runs its own event loop, in which this timer still fires. It closes any
    // dialog that opens, so a failure is recorded instead of blocking the test.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = true;
            modal->close();
        }
    });
    timer.start(10);
    // The commands are sent straight to the frame, without going through menu or toolbar actions.
    for (fw::UINT id : {32802u, 32897u, 32973u, 32840u, 32986u})
        MainFrame->SendMessage(fw::WM_COMMAND, id, 0);
    // Events are processed once more so that the timer can also notice a dialog that appears late.
    Pump(50);
    EXPECT_FALSE(opened);
}
