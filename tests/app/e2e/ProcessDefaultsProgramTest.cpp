// Process > "Set Process Defaults..." in the real program: a save option outside the list
// selects nothing, "Append to" greys the confirmation, Cancel keeps what was changed, and OK
// while recording writes the ProcessManager lines without the counter and the confirmation.
#include "automation/macros/MacroDoc.h"
#include "platform/framework/dialogs/Controls.h"
#include "processing/ProcCmd.h"
#include "processing/ProcessDefaults.h"
#include "processing/ProcessDefaultsDlg.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "ui/MacroRecorder.h"

#include <QRegularExpression>
#include <QTimer>
#include <functional>

namespace {

using namespace program_test;
using ProcessDefaultsProgram = ProgramTest;

// Chooses the menu item; step acts on the modal dialog, then presses button.
void RunDialog(const std::function<void(CProcessDefaultsDlg&)>& step, fw::UINT button, bool& reached)
{
    // Queued before the trigger below, because the command does not return while its modal dialog
    // is open: the zero timer fires inside the dialog's own event loop. step and button are
    // captured by copy, reached by reference, so the caller's flag must still exist when the timer
    // fires.
    QTimer::singleShot(0, [&, step, button] {
        QWidget* shown = QApplication::activeModalWidget();
        auto* dialog =
            shown ? dynamic_cast<CProcessDefaultsDlg*>(fw::CWnd::FromHandlePermanent(shown)) : nullptr;
        // With no modal window, or one of another class, reached stays false, and the caller's
        // assertion on it reports that.
        if (!dialog) return;
        reached = true;
        step(*dialog);
        dialog->ClickControl(button);
    });
    QAction* item = MenuItem(CProcessDefaultsDlg::kCommand);
    // A fatal assertion in a helper returns only from the helper, so callers must also check
    // reached before going on.
    ASSERT_TRUE(item && item->isEnabled()) << "Process > Set Process Defaults...";
    item->trigger();
    Pump(20);
}

int32_t Long(int32_t id)
{
    // Starts at -1 so that a read that stores nothing cannot pass for the 0 expected of
    // PRC_NEWWINDOW.
    int32_t v = -1;
    GetProcessDefaults()->GetLongParam(id, &v);
    return v;
}

TEST_F(ProcessDefaultsProgram, TheMenuDialogKeepsCancelledChangesAndRecordsItsLinesOnOk)
{
    CProcessDefaults* defaults = GetProcessDefaults();
    ASSERT_NE(defaults, nullptr);
    // These start values decide what the first dialog shows: 7 matches no save option, overwrite
    // leaves the confirmation enabled, and increment 0 greys the counter.
    defaults->SetLongParam(PRC_AUTOSAVE, 7);
    defaults->SetLongParam(PRC_FILEACCESS, PRCFA_OVERWRITE);
    defaults->SetLongParam(PRC_FILEINCENABLE, 0);
    defaults->SetLongParam(PRC_NEWWINDOW, 1);

    bool reached = false;
    RunDialog(
        [](CProcessDefaultsDlg& d) {
            EXPECT_EQ(d.ComboBox(CProcessDefaultsDlg::IDC_SAVE).GetCurSel(), -1) << "7 is no save option";
            EXPECT_TRUE(d.GetControl(CProcessDefaultsDlg::IDC_CONFIRM)->isEnabled());
            EXPECT_FALSE(d.GetControl(CProcessDefaultsDlg::IDC_COUNTER)->isEnabled());
            // Turns the 1 set above into 0, which must still be read after Cancel.
            d.ClickControl(CProcessDefaultsDlg::IDC_NEW_WINDOW);
        },
        fw::IDCANCEL, reached);
    ASSERT_TRUE(reached) << "the menu command ran no modal Process Defaults";
    EXPECT_EQ(Long(PRC_NEWWINDOW), 0) << "Cancel keeps the change";

    // Recording starts only after the cancelled dialog, so the lines checked below come from the
    // OK run.
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    ASSERT_NE(macro, nullptr);
    const QString head = macro->GetText();
    // Still true from the first dialog; without the reset the next check would pass even if no
    // dialog came up.
    reached = false;
    RunDialog(
        [](CProcessDefaultsDlg& d) {
            d.SelectControlItem(CProcessDefaultsDlg::IDC_EXISTING, 1); // "Append to"
            EXPECT_FALSE(d.GetControl(CProcessDefaultsDlg::IDC_CONFIRM)->isEnabled());
        },
        fw::IDOK, reached);
    ASSERT_TRUE(reached);
    // Drops what the macro held before the dialog, leaving only the text added since.
    const QString text = macro->GetText().mid(head.size());
    ui::OnStopRecording();
    EXPECT_EQ(Long(PRC_FILEACCESS), PRCFA_APPEND);
    // The object's variable is numbered program-wide.
    const QRegularExpressionMatch declared =
        QRegularExpression(
            QStringLiteral("Dim (\\w+): Set \\1 = CreateObject\\(\"Pellam32\\.ProcessManager\"\\)"))
            .match(text);
    ASSERT_TRUE(declared.hasMatch()) << text.toStdString();
    const QString name = declared.captured(1);
    // The values come from both dialogs: False for the new window was set in the cancelled one,
    // append in the second, and 7 passed through both unchanged. The order of the lines is not
    // checked.
    for (const char* line : {"%1.SetProcParam PRC_FILEINCENABLE, False ' use file increment",
                             "%1.SetProcParam PRC_FILEACCESS, PRCFA_APPEND ' set file options to append",
                             "%1.SetProcParam PRC_AUTOSAVE, 7 ' set save options to unknown state",
                             "%1.SetProcParam PRC_NEWWINDOW, False ' use new window"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(line).arg(name))) << line << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("PRC_FILEINCCOUNT"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("PRC_OVERWRITECONFIRM"))) << text.toStdString();
}

} // namespace
