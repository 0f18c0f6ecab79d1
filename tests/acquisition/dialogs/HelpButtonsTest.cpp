// The camera dialogs' Help buttons open the dialog's own help topic.
#include "acquisition/dialogs/DlgTemp430.h"
#include "acquisition/dialogs/ExposureIntensityDlg.h"
#include "acquisition/dialogs/OnlineExposureDlg.h"
#include "platform/framework/dialogs/HelpWindow.h"
#include "tests/acquisition/dialogs/CameraDialogFixture.h"

#include <QPushButton>
#include <functional>

namespace {

using namespace program_test;

// Opens three camera dialogs by their commands, clicks the Help button in each and checks which
// help page comes up. The fixture adds nothing to the shared camera fixture but a suite name. Each
// round closes the help window and the dialog, so the next starts with neither open.
class HelpButtons : public camdlg_test::CameraDialogTest
{
};

TEST_F(HelpButtons, EachCameraDialogsHelpButtonOpensItsTopic)
{
    // Without a help folder no topic could open, so the test stops here with a clear reason.
    ASSERT_FALSE(fw::HelpService::Folder().isEmpty()) << "no help pages shipped";
    const struct
    {
        unsigned command; // as the menu or toolbar sends it
        std::function<fw::CDialog*()> open;
        const char* page;
    } cases[] = {
        {32777, [] { return static_cast<fw::CDialog*>(CExposureIntensityDlg::Current()); },
         "dialogs.html#dlg-908"},
        {983, [] { return static_cast<fw::CDialog*>(COnlineExposureDlg::Current()); },
         "dialogs.html#dlg-907"},
        {CDlgTemp430::kCommand, [] { return static_cast<fw::CDialog*>(CDlgTemp430::ProgramDialog()); },
         "dialogs.html#dlg-910"},
    };
    for (const auto& c : cases) {
        MainFrame->SendMessage(fw::WM_COMMAND, c.command, 0);
        Pump(10);
        fw::CDialog* dialog = c.open();
        ASSERT_NE(dialog, nullptr) << c.page;
        // The cast gives null for a missing control as well as for one that is not a push button.
        auto* help = qobject_cast<QPushButton*>(dialog->GetControl(fw::ID_HELP));
        ASSERT_NE(help, nullptr) << c.page;
        EXPECT_EQ(help->text(), QStringLiteral("Help"));
        EXPECT_TRUE(help->isVisible()) << c.page;
        help->click();
        Pump(10);
        // The anchor is part of the comparison: all three topics share one page, so the right page
        // at another dialog's topic still fails.
        EXPECT_EQ(fw::HelpService::CurrentPage(), QString::fromLatin1(c.page));
        if (QWidget* w = fw::HelpService::Window()) w->close();
        dialog->DestroyWindow();
        Pump(10);
        EXPECT_EQ(c.open(), nullptr) << c.page;
    }
}

} // namespace
