// The Environment dialog: "Npages" under the interface driver's key of our HKLM hive,
// the clamped DMA size, the refusal of bad text, and Setup > Environment in the program.
#include "app/mainframe/EnvironmentDlg.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/win32/RegKey.h"
#include "platform/win32/Registry.h"
#include "tests/app/mainframe/periphery/PeripheryFixture.h"

#include <QCheckBox>

using namespace periphery_test;
using app::CEnvironmentDlg;

// One megabyte counts as 250 pages: 1000 pages are 4 MB, and 2050 are 8.2 and read as 8.
TEST(EnvironmentSizesTest, PagesAndMegabytesConvertAndOutOfRangeSizesAreClamped)
{
    EXPECT_EQ(app::PagesToMb(1000), 4);
    EXPECT_EQ(app::PagesToMb(2050), 8);
    const struct
    {
        long mb;
        int interfaceType;
        // Types 2 and 17 are limited to 12 MB, so 20 MB become 3000 pages. For types 11 and 19 the
        // limit is 256 MB, or 64000 pages. Negative sizes become 0.
        unsigned pages;
    } cases[] = {{4, 20, 1000}, {20, 2, 3000},    {20, 17, 3000},  {-5, 20, 0},
                 {-5, 2, 0},    {300, 11, 64000}, {256, 19, 64000}};
    for (const auto& c : cases)
        EXPECT_EQ(app::MbToPages(c.mb, c.interfaceType), c.pages) << c.mb << " " << c.interfaceType;
    EXPECT_EQ(app::DmaDriverKey(2), "System\\CurrentControlset\\Services\\vxd\\qvvxdisa");
    EXPECT_EQ(app::DmaDriverKey(19), "System\\CurrentControlset\\Services\\vxd\\qvvxdpci");
    EXPECT_EQ(app::DmaDriverKey(17), "System\\CurrentControlset\\Services\\vxd\\qvvxdecp");
    // A type without a driver key of its own gives an empty path.
    EXPECT_EQ(app::DmaDriverKey(15), "");
}

namespace {

// This is the path DmaDriverKey gives for type 19, and the one the dialog uses with the simulated
// controller's usual card.
const char kPciKey[] = "System\\CurrentControlset\\Services\\vxd\\qvvxdpci";

// A missing key or value gives nullopt, which keeps "nothing stored" apart from a stored 0.
std::optional<win32::DWORD> StoredPages(const char* path)
{
    win32::RegKey key;
    if (key.Open(win32::HKEY_LOCAL_MACHINE, path) != win32::ERROR_SUCCESS) return std::nullopt;
    win32::DWORD pages = 0;
    if (key.QueryDword("Npages", pages) != win32::ERROR_SUCCESS) return std::nullopt;
    return pages;
}

// Create is used so that the key need not exist yet. A failed ASSERT leaves only this helper, and
// the calling test goes on.
void StorePages(const char* path, win32::DWORD pages)
{
    win32::RegKey key;
    ASSERT_EQ(key.Create(win32::HKEY_LOCAL_MACHINE, path), win32::ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword("Npages", pages), win32::ERROR_SUCCESS);
}

// Gives null when the open dialog is of another class.
CEnvironmentDlg* Dlg(QDialog* d)
{
    return dynamic_cast<CEnvironmentDlg*>(fw::CWnd::FromHandle(d));
}

// The zero in the high word is the notification code of a button click. SendMessage returns after
// the command has been handled, so the result can be checked on the next line.
void Press(CEnvironmentDlg* dlg, fw::UINT id)
{
    dlg->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(id, 0), 0);
}

} // namespace

class EnvironmentInProgram : public ProgramFixture
{
};

TEST_F(EnvironmentInProgram, SetupEnvironmentShowsTheStoredPagesInMegabytesAndOkStoresTheEnteredSize)
{
    // The pages must be stored before the dialog opens, since it shows them on opening: 1000 pages
    // appear as 4.
    StorePages(kPciKey, 1000);
    QString shown;
    // Both flags start with the opposite of the expected value, so the checks fail if the callback
    // never sets them.
    bool nonPagedHidden = false, configureEnabled = true;
    ASSERT_TRUE(RunModal(MenuItem(32840), [&](QDialog* d) {
        CEnvironmentDlg* dlg = Dlg(d);
        ASSERT_NE(dlg, nullptr);
        shown = dlg->GetDlgItemText(CEnvironmentDlg::IDC_DMA);
        nonPagedHidden = dlg->GetControl(CEnvironmentDlg::IDC_NONPAGED_GROUP)->isHidden();
        configureEnabled = dlg->GetControl(CEnvironmentDlg::IDC_CONFIGURE_SAVER)->isEnabled();
        dlg->SetDlgItemText(CEnvironmentDlg::IDC_DMA, QStringLiteral("16"));
        Press(dlg, fw::IDOK);
    }));
    EXPECT_EQ(shown, QStringLiteral("4"));
    EXPECT_TRUE(nonPagedHidden);
    EXPECT_FALSE(configureEnabled);
    // The entered 16 MB are stored as 16 times 250 pages.
    EXPECT_EQ(StoredPages(kPciKey), 4000u);
}

TEST_F(EnvironmentInProgram, NegativeSizesStoreNoPagesAndTextIsRefusedWithTheDialogOpen)
{
    StorePages(kPciKey, 1000);
    bool stayed = false;
    ASSERT_TRUE(RunModal(MenuItem(32840), [&](QDialog* d) {
        CEnvironmentDlg* dlg = Dlg(d);
        // Text with trailing characters is refused as a whole and not read as 4. The dialog stays
        // open, so the same run can go on to enter -5.
        dlg->SetDlgItemText(CEnvironmentDlg::IDC_DMA, QStringLiteral("4x"));
        Press(dlg, fw::IDOK);
        stayed = d->isVisible();
        dlg->SetDlgItemText(CEnvironmentDlg::IDC_DMA, QStringLiteral("-5"));
        Press(dlg, fw::IDOK);
    }));
    EXPECT_TRUE(stayed);
    // The value was 1000 before, so 0 shows that the negative size was accepted and written as no
    // pages.
    EXPECT_EQ(StoredPages(kPciKey), 0u);
    bool invalidSaid = false;
    for (const auto& box : boxes.Log())
        invalidSaid = invalidSaid || box.text == QStringLiteral("INVALID INPUT !");
    EXPECT_TRUE(invalidSaid);
}

TEST_F(EnvironmentInProgram, InterruptPackingAndTheSaverOptionReachTheControllerAndSettings)
{
    ASSERT_TRUE(RunModal(MenuItem(32840), [&](QDialog* d) {
        CEnvironmentDlg* dlg = Dlg(d);
        // The simulated controller calculates its interrupts: the frames field waits.
        EXPECT_TRUE(dlg->IsDlgButtonChecked(CEnvironmentDlg::IDC_AUTO_IRQ));
        EXPECT_FALSE(dlg->GetControl(CEnvironmentDlg::IDC_FRAMES)->isEnabled());
        // Switching off the automatic calculation enables the frames field, so this click has to
        // come before the text is entered.
        dlg->ClickControl(CEnvironmentDlg::IDC_AUTO_IRQ);
        EXPECT_TRUE(dlg->GetControl(CEnvironmentDlg::IDC_FRAMES)->isEnabled());
        dlg->SetDlgItemText(CEnvironmentDlg::IDC_FRAMES, QStringLiteral("250"));
        dlg->SelectControlItem(CEnvironmentDlg::IDC_SAVER, 1);
        dlg->ClickControl(CEnvironmentDlg::IDC_IGNORE_SERIAL);
        Press(dlg, fw::IDOK);
    }));
    // The start value -1 differs from each expected result, so a query that leaves it untouched is
    // noticed.
    std::int32_t value = -1;
    EXPECT_EQ(GetControllerParam(OSTREL_PARAM_AUTO_INTERRUPT, &value), 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(GetControllerParam(ostrel::EXP_NUMBERFRAMES_IRQ, &value), 1);
    EXPECT_EQ(value, 250);
    ASSERT_NE(hw::Services().settings, nullptr);
    // The two interfaces report success differently: the controller functions return 1, the
    // settings object returns EXP_ERR_NONE.
    EXPECT_EQ(hw::Services().settings->GetParam(EXP_SAVEROPT, &value), EXP_ERR_NONE);
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(MainFrame->m_ignoreViolations);
    // The saver option is set to 0 so that the choice made here does not reach later tests.
    hw::Services().settings->SetParam(EXP_SAVEROPT, 0);
}

TEST_F(EnvironmentInProgram, AnIsaCardStoresAtMostTwelveMegabytes)
{
    const char kIsaKey[] = "System\\CurrentControlset\\Services\\vxd\\qvvxdisa";
    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    // The current card is remembered because the test changes it on the controller; it is put back
    // at the end.
    std::int32_t card = 0;
    ASSERT_EQ(GetControllerParam(ostrel::EXP_INTERFACE_CARD, &card), 1);
    // Without a controller that accepts type 2 the limit cannot be exercised, so the test is
    // skipped and not failed.
    if (SetControllerParam(ostrel::EXP_INTERFACE_CARD, 2) != 1)
        GTEST_SKIP() << "the simulated controller keeps its card";
    ASSERT_TRUE(RunModal(MenuItem(32840), [&](QDialog* d) {
        CEnvironmentDlg* dlg = Dlg(d);
        EXPECT_EQ(dlg->m_nInterfaceType, 2);
        dlg->SetDlgItemText(CEnvironmentDlg::IDC_DMA, QStringLiteral("20"));
        Press(dlg, fw::IDOK);
    }));
    // The entered 20 MB are limited to 12, and 12 times 250 pages are 3000.
    EXPECT_EQ(StoredPages(kIsaKey), 3000u);
    SetControllerParam(ostrel::EXP_INTERFACE_CARD, card);
}

TEST_F(EnvironmentInProgram, WithNothingStoredTheDriversOwnSizeIsShownSoOkKeepsABuffer)
{
    {
        // The stored size is removed in a scope of its own, so the key object is gone before the
        // dialog opens.
        win32::RegKey key;
        if (key.Open(win32::HKEY_LOCAL_MACHINE, kPciKey) == win32::ERROR_SUCCESS) key.DeleteValue("Npages");
    }
    QString shown;
    ASSERT_TRUE(RunModal(MenuItem(32840), [&](QDialog* d) {
        shown = Dlg(d)->GetDlgItemText(CEnvironmentDlg::IDC_DMA);
        Press(Dlg(d), fw::IDOK);
    }));
    EXPECT_EQ(shown, QStringLiteral("4")); // the simulated driver's 4 194 304 bytes
    // OK without any change stores the size shown: 4 MB are 1000 pages, not 0.
    EXPECT_EQ(StoredPages(kPciKey), 1000u);
}
