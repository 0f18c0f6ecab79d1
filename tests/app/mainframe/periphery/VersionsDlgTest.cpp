// "Versions & More": the row formats, and the dialog from Setup > Diagnostics and the
// toolbar on the simulated controllers.
#include "app/mainframe/VersionsDlg.h"
#include "hardware/ControllerTable.h"
#include "tests/app/mainframe/periphery/PeripheryFixture.h"

#include <QLabel>

using namespace periphery_test;
using app::CVersionsDlg;

// Checks the texts of the versions dialog, first through the formatting functions alone and then
// in the running program. Read copies the text and state of the controls into a Shown while the
// dialog is open, because the checks run after RunModal has closed it. Two of the tests change the
// card count and the current controller before they open the dialog.
TEST(VersionsRowsTest, DriverVersionsDmaBuffersAndSlotsReadAsTheRowsWriteThem)
{
    const struct
    {
        // With secondLine false the value is a plain decimal: 25 reads 2.5 and 123 reads 1.23.
        // With it true the high and low bytes are the two parts, the second padded to two digits:
        // 0x0102 reads 1.02 and 0x0A0B reads 10.11.
        int value;
        bool secondLine;
        const char* text;
    } versions[] = {{25, false, "2.5"}, {123, false, "1.23"},   {7, false, "0.7"},
                    {0, false, "0.0"},  {0x0102, true, "1.02"}, {0x0A0B, true, "10.11"}};
    for (const auto& c : versions)
        EXPECT_EQ(app::FormatDriverVersion(c.value, c.secondLine), QString::fromLatin1(c.text)) << c.value;
    // The divisor is 1024000, not 1048576: 4096000 gives exactly 4, while 1048576 gives 1.024.
    EXPECT_EQ(app::FormatDmaBuffer(4096000), QStringLiteral("4 Mb"));
    EXPECT_EQ(app::FormatDmaBuffer(1024000), QStringLiteral("1 Mb"));
    EXPECT_EQ(app::FormatDmaBuffer(1048576), QStringLiteral("1.024 Mb"));
    // The slot is the part above the low byte, 0x0310 >> 8 = 3. Zero is written without the 0x
    // prefix.
    EXPECT_EQ(app::FormatBoardSlot(0x0310), QStringLiteral("Slot 3 ( 0x310 )"));
    EXPECT_EQ(app::FormatBoardSlot(0), QStringLiteral("Slot 0 ( 0 )"));
}

namespace {

struct Shown
{
    // Indexing an ID that was never filled creates an empty text or a false flag, so a missing
    // control reads as hidden.
    std::map<fw::UINT, QString> text;
    std::map<fw::UINT, bool> visible, enabled;
};

Shown Read(QDialog* dialog)
{
    Shown out;
    auto* dlg = dynamic_cast<CVersionsDlg*>(fw::CWnd::FromHandle(dialog));
    if (!dlg) return out;
    // Walks the IDs as one range with both ends included; numbers without a control are skipped.
    for (fw::UINT id = CVersionsDlg::IDC_NVRAM; id <= CVersionsDlg::IDC_BOARD_SCAN; ++id) {
        QWidget* w = dlg->GetControl(id);
        if (!w) continue;
        out.text[id] = dlg->GetDlgItemText(id);
        // isHidden reports the control's own hidden flag, so the result does not depend on whether
        // the parent is on screen.
        out.visible[id] = !w->isHidden();
        out.enabled[id] = w->isEnabled();
    }
    return out;
}

} // namespace

class VersionsInProgram : public ProgramFixture
{
};

TEST_F(VersionsInProgram, TheMenuItemAndToolbarButtonShowTheLibrariesAndTheCurrentInterface)
{
    for (QAction* action : {MenuItem(32897), ToolButton(32973)}) {
        ASSERT_NE(action, nullptr);
        Shown shown;
        QString caption;
        ASSERT_TRUE(RunModal(action, [&](QDialog* d) {
            caption = d->windowTitle();
            shown = Read(d);
            d->accept();
        }));
        EXPECT_EQ(caption, QStringLiteral("Versions & More"));
        EXPECT_EQ(shown.text[CVersionsDlg::IDC_OSTREL],
                  QStringLiteral("ostrel 3.1.0 (simulated controllers)"));
        EXPECT_EQ(shown.text[CVersionsDlg::IDC_NVRAM], QStringLiteral("Unavailable"));
        EXPECT_EQ(shown.text[CVersionsDlg::IDC_QVDP32], QStringLiteral("QVDP32 Version 3.1.0"));
        EXPECT_EQ(shown.text[CVersionsDlg::IDC_QVIP32], QStringLiteral("QVIP32 Version 3.1.0"));
        // The row is expected only when the timing generator library is loaded, so the test holds
        // with or without it.
        EXPECT_EQ(shown.visible[CVersionsDlg::IDC_QVTG], app->m_timingGeneratorLibrary != nullptr);
        // The simulated controller sits on a PCI card of the Taxi kind.
        EXPECT_EQ(shown.text[CVersionsDlg::IDC_SELECTED], QStringLiteral("PCI Interface (Taxi)"));
        EXPECT_EQ(shown.text[CVersionsDlg::IDC_DRIVER_VERSION], QStringLiteral("1.024"));
        // Matches a buffer of 4194304 bytes: 4194304 / 1024000 = 4.096.
        EXPECT_EQ(shown.text[CVersionsDlg::IDC_DMA], QStringLiteral("4.096 Mb"));
        EXPECT_EQ(shown.text[CVersionsDlg::IDC_CARDS], QStringLiteral("1"));
        EXPECT_FALSE(shown.visible[CVersionsDlg::IDC_FIRMWARE]);
        EXPECT_FALSE(shown.visible[CVersionsDlg::IDC_BOARD_GROUP]);
    }
}

TEST_F(VersionsInProgram, ATypeOneRackShowsItsBoardSlotsAndNotFoundForTheMissingBoard)
{
    // The card count is raised before entry 2 is selected and the controller is created last, so
    // all three are in place when the dialog fills its rows.
    SetInterfaceCardCount(2);
    ASSERT_TRUE(SetCurrentController(2));
    ASSERT_NE(CreateController(1), nullptr);
    Shown shown;
    ASSERT_TRUE(RunModal(MenuItem(32897), [&](QDialog* d) {
        shown = Read(d);
        d->accept();
    }));
    EXPECT_TRUE(shown.visible[CVersionsDlg::IDC_BOARD_GROUP]);
    EXPECT_EQ(shown.text[CVersionsDlg::IDC_BOARD_INTERFACE], QStringLiteral("Slot 3 ( 0x310 )"));
    EXPECT_EQ(shown.text[CVersionsDlg::IDC_BOARD_MASTER], QStringLiteral("Slot 4 ( 0x420 )"));
    EXPECT_EQ(shown.text[CVersionsDlg::IDC_BOARD_SCAN], QStringLiteral("Not Found"));
    DestroyController(GetCurrentController());
}

TEST_F(VersionsInProgram, WithoutACurrentControllerTheInterfaceRowsReadUnavailable)
{
    SetInterfaceCardCount(9);
    ASSERT_TRUE(SetCurrentController(9)); // an empty entry
    // Selecting the entry succeeds although it holds no controller, which is the state this test
    // depends on.
    ASSERT_EQ(GetCurrentController(), nullptr);
    Shown shown;
    ASSERT_TRUE(RunModal(MenuItem(32897), [&](QDialog* d) {
        shown = Read(d);
        d->accept();
    }));
    for (fw::UINT id : {CVersionsDlg::IDC_SELECTED, CVersionsDlg::IDC_DRIVER_VERSION, CVersionsDlg::IDC_DMA,
                        CVersionsDlg::IDC_CARDS, CVersionsDlg::IDC_CONTROLLER_VERSION})
        EXPECT_EQ(shown.text[id], QStringLiteral("Unavailable")) << id;
    EXPECT_FALSE(shown.visible[CVersionsDlg::IDC_BOARD_GROUP]);
}
