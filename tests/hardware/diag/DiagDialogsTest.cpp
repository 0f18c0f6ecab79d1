// The TTL, get/set parameter and controller-register dialogs in the program: opened from
// the Setup menu with their commands waiting while they are open, their status texts,
// their recorded lines replayed through VBScript, and the menu without service
// diagnostics.
#include "automation/macros/MacroDoc.h"
#include "hardware/CommandEnable.h"
#include "hardware/diag/DiagParamsDlg.h"
#include "hardware/diag/DiagRegistersDlg.h"
#include "hardware/diag/DiagTTL.h"
#include "libs/ostrel/OstrelApi.h"
#include "tests/acquisition/dialogs/CameraDialogFixture.h"
#include "ui/MacroRecorder.h"

#include <QFile>
#include <QMenuBar>

namespace {

using namespace program_test;

// Fixture that opens the dialogs through the main frame's menu commands, works their controls, and
// compares the dialog texts with what the controller holds. For macros the path is: record while
// the controls are clicked, take the text with StopAndKeep, then run it with Replay. The dialogs
// stay open while the test goes on, and each is reached through a static accessor that gives null
// once it is closed.
class DiagDialogs : public camdlg_test::CameraDialogTest
{
protected:
    void TearDown() override
    {
        // Recording ends first, so closing the dialogs below cannot add lines to a macro. A test
        // that stopped early may leave any of the three open, hence the checks for null.
        ui::OnStopRecording();
        if (CDiagTTL* d = CDiagTTL::ProgramDialog()) d->DestroyWindow();
        if (CDiagParamsDlg* d = CDiagParamsDlg::ProgramDialog()) d->DestroyWindow();
        if (CDiagRegistersDlg* d = CDiagRegistersDlg::Current()) d->DestroyWindow();
        // Lets the destroyed windows finish closing before the base class takes down what they
        // were using.
        Pump(10);
        CameraDialogTest::TearDown();
    }
    static void Command(unsigned id)
    {
        MainFrame->SendMessage(fw::WM_COMMAND, id, 0);
        Pump(10);
    }
    // Stops recording and runs what was recorded as a macro.
    QString StopAndKeep()
    {
        // The text is taken while recording is still on and is returned, not run; Replay does the
        // running. Without a macro document the result is empty, and the caller's search for its
        // lines then fails.
        automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
        const QString text = macro ? macro->GetText() : QString();
        ui::OnStopRecording();
        return text;
    }
    // False means either that the file could not be written or that the macro failed. Each call
    // overwrites the same replay.vbs.
    bool Replay(const QString& text)
    {
        const QString path = folder.filePath(QStringLiteral("replay.vbs"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(text.toUtf8());
        // The file must be closed before it is run, or the macro runner could read it without its
        // buffered text.
        file.close();
        const bool ran = MainFrame->RunMacroFile(path);
        Pump(20);
        return ran;
    }
    static bool InMenuBar(unsigned id)
    {
        // A std::function, because the search calls itself for each submenu. An item counts as
        // present at any depth, whether it is enabled or not.
        std::function<bool(QMenu*)> find = [&](QMenu* menu) {
            for (QAction* a : menu->actions())
                if ((a->menu() && find(a->menu())) || fw::ActionCommandId(a) == id) return true;
            return false;
        };
        for (QAction* a : MainFrame->GetMenuBar()->actions())
            if (a->menu() && find(a->menu())) return true;
        return false;
    }
};

TEST_F(DiagDialogs, TtlShowsItsInputsAndWritesReadBackThroughTheLoopback)
{
    ASSERT_TRUE(UpdateEnables(CDiagTTL::kCommand));
    Command(CDiagTTL::kCommand);
    CDiagTTL* dialog = CDiagTTL::ProgramDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetSafeHwnd()->windowTitle(), QStringLiteral("TTL Diagnostics"));
    EXPECT_FALSE(UpdateEnables(CDiagTTL::kCommand)) << "one window at a time";

    setFault(controller, OSTREL_FAULT_TTL_LOOPBACK, 0x05 << 8);
    dialog->ClickControl(CDiagTTL::IDC_READ);
    for (int line = 1; line <= 8; ++line)
        EXPECT_EQ(dialog->GetDlgItemText(CDiagTTL::InputId(line)),
                  line == 1 || line == 3 ? QStringLiteral("ON ") : QStringLiteral("OFF"))
            << line;

    // With the value 1 the inputs follow the outputs, so what Write sends comes back with Read.
    setFault(controller, OSTREL_FAULT_TTL_LOOPBACK, 1);
    dialog->ClickControl(CDiagTTL::OutputId(1));
    dialog->ClickControl(CDiagTTL::OutputId(6));
    dialog->ClickControl(CDiagTTL::IDC_WRITE);
    dialog->ClickControl(CDiagTTL::IDC_READ);
    // Output 1 is bit 0 and output 6 is bit 5: 0x01 + 0x20 = 0x21.
    EXPECT_EQ(dialog->InputMask(), 0x21);
    dialog->ClickControl(fw::IDOK);
    Pump(10);
    EXPECT_EQ(controller->GetTtlOutputs(controller), 0x21) << "OK keeps the mask";
    EXPECT_EQ(CDiagTTL::ProgramDialog(), nullptr);
    EXPECT_TRUE(UpdateEnables(CDiagTTL::kCommand));
}

TEST_F(DiagDialogs, RecordedTtlWriteAndParameterSetReplayWithTheSameEffect)
{
    setFault(controller, OSTREL_FAULT_TTL_LOOPBACK, 1);
    controller->SetTtlOutputs(controller, 0); // the dialog opens on the kept mask
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    Command(CDiagTTL::kCommand);
    CDiagTTL* ttl = CDiagTTL::ProgramDialog();
    ASSERT_NE(ttl, nullptr);
    // A click toggles its output, so the mask comes to 0x21 only from a start of 0. Opened on a
    // kept 0x21, the same two clicks would clear both lines.
    ttl->ClickControl(CDiagTTL::OutputId(1));
    ttl->ClickControl(CDiagTTL::OutputId(6));
    EXPECT_EQ(ttl->OutputMask(), 0x21);
    ttl->ClickControl(CDiagTTL::IDC_WRITE);
    ttl->ClickControl(fw::IDCANCEL);
    Command(CDiagParamsDlg::kCommand);
    CDiagParamsDlg* params = CDiagParamsDlg::ProgramDialog();
    ASSERT_NE(params, nullptr);
    // The id is typed as a number, yet the recorded lines expected below name the parameter
    // EXP_ADC_RATE.
    params->SetDlgItemText(CDiagParamsDlg::IDC_ID, QString::number(ostrel::EXP_ADC_RATE));
    params->SetDlgItemText(CDiagParamsDlg::IDC_VALUE, QStringLiteral("3"));
    params->ClickControl(CDiagParamsDlg::IDC_SET);
    params->ClickControl(CDiagParamsDlg::IDC_GET);
    params->ClickControl(fw::IDCANCEL);
    Pump(10);
    const QString text = StopAndKeep();
    // 33 is the mask 0x21 in decimal. The text after each apostrophe is a VBScript comment and has
    // no effect on the replay.
    for (const char* line : {"CreateObject(\"Pellam32.TTLUI\")", ".TTLWrite 33 ' Write TTL Lines",
                             "ExpVB.SetParam EXP_ADC_RATE, 3 ' Set parameter",
                             "ExpVB.GetParam EXP_ADC_RATE ' Get parameter"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();

    // The lines and the rate are changed away from the recorded values first; otherwise the checks
    // below would pass even if the replay did nothing.
    controller->WriteTtlOutputs(controller, 0);
    controller->SetParam(controller, ostrel::EXP_ADC_RATE, 1);
    ASSERT_TRUE(Replay(text));
    EXPECT_EQ(controller->ReadTtlInputs(controller), 0x21) << "the replayed Write drives the lines";
    int32_t rate = 0;
    controller->GetParam(controller, ostrel::EXP_ADC_RATE, &rate);
    EXPECT_EQ(rate, 3);
}

TEST_F(DiagDialogs, ParameterStatusesFollowTheControllersAnswers)
{
    Command(CDiagParamsDlg::kCommand);
    CDiagParamsDlg* dialog = CDiagParamsDlg::ProgramDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetSafeHwnd()->windowTitle(), QStringLiteral("Diagnostics: Get/Set Parameters"));
    EXPECT_FALSE(UpdateEnables(CDiagParamsDlg::kCommand));
    const QString exposure = QString::number(ostrel::EXP_EXPOSURE), rate = QString::number(ostrel::EXP_ADC_RATE);
    const QString name = QString::number(ostrel::EXP_CONTROLLER_NAME);
    // The rows run in order on one open dialog and share the controller, so a later row can build
    // on an earlier one: the exposure read back is the 12.5 set two rows before. text picks
    // between the text and numeric modes.
    const struct {
        bool text;
        QString id;
        const char* value;
        unsigned button;
        const char* status;
    } cases[] = {
        {false, {}, "1", CDiagParamsDlg::IDC_SET, "No Parameter ID Entered"},
        {false, QStringLiteral("12"), "", CDiagParamsDlg::IDC_SET, "No Parameter Value Entered"},
        {false, QStringLiteral("x"), "", CDiagParamsDlg::IDC_GET, "No Parameter ID Entered"},
        {false, exposure, "12.5", CDiagParamsDlg::IDC_SET, "Parameter SET as Double"},
        {false, exposure, "12x", CDiagParamsDlg::IDC_SET, "Invalid Parameter Value"},
        {false, exposure, "", CDiagParamsDlg::IDC_GET, "Double Parameter Returned"},
        {false, rate, "3", CDiagParamsDlg::IDC_SET, "Parameter SET as Long"},
        {false, rate, "99", CDiagParamsDlg::IDC_SET, "Error Setting Parameter"},
        {false, rate, "", CDiagParamsDlg::IDC_GET, "LONG Parameter Returned"},
        {false, QStringLiteral("9999"), "", CDiagParamsDlg::IDC_GET, "Invalid Parameter ID"},
        {false, QStringLiteral("213"), "", CDiagParamsDlg::IDC_GET, "Caution! Special SetParam"},
        {true, name, "", CDiagParamsDlg::IDC_GET,
         "ASCII String Returned"},
        {true, QStringLiteral("9999"), "abc", CDiagParamsDlg::IDC_SET, "Invalid Parameter ID"},
    };
    for (const auto& c : cases) {
        dialog->ClickControl(c.text ? CDiagParamsDlg::IDC_TEXT : CDiagParamsDlg::IDC_NUMERIC);
        dialog->SetDlgItemText(CDiagParamsDlg::IDC_ID, c.id);
        // Rows that press Get leave the value box alone, since Get fills it; their value column is
        // empty for that reason.
        if (c.button == CDiagParamsDlg::IDC_SET) dialog->SetDlgItemText(CDiagParamsDlg::IDC_VALUE, QString::fromLatin1(c.value));
        dialog->ClickControl(c.button);
        EXPECT_EQ(dialog->GetDlgItemText(CDiagParamsDlg::IDC_STATUS), QString::fromLatin1(c.status)) << c.id.toStdString() << " " << c.value;
    }
    EXPECT_EQ(dialog->GetDlgItemText(CDiagParamsDlg::IDC_VALUE).isEmpty(), false);
    double seconds = 0;
    // The exposure is still 12.5 after the row with "12x", so a value that is only partly a number
    // is refused whole and not sent as 12.
    controller->GetDoubleParam(controller, ostrel::EXP_EXPOSURE, &seconds);
    EXPECT_DOUBLE_EQ(seconds, 12.5);

    // Without a controller both buttons say so.
    SetInterfaceCardCount(2);
    // The controller goes away under the open dialog, so its buttons have to look for the current
    // one at each click.
    ASSERT_TRUE(SetCurrentController(2));
    for (unsigned button : {CDiagParamsDlg::IDC_GET, CDiagParamsDlg::IDC_SET}) {
        // Cleared before each click, so the second button cannot pass on the text left by the
        // first.
        dialog->SetDlgItemText(CDiagParamsDlg::IDC_STATUS, QString());
        dialog->ClickControl(button);
        EXPECT_EQ(dialog->GetDlgItemText(CDiagParamsDlg::IDC_STATUS), QStringLiteral("No Controller Available"));
    }
    // The controller is selected again before its parameters are restored; the rows above left the
    // rate at 3 and the exposure at 12.5.
    SetCurrentController(1);
    SetInterfaceCardCount(1);
    controller->SetParam(controller, ostrel::EXP_ADC_RATE, 2);
    controller->SetDoubleParam(controller, ostrel::EXP_EXPOSURE, 0.1);
}

TEST_F(DiagDialogs, ServiceItemsLeaveTheMenuWithoutServiceDiagnostics)
{
    // Shows that the items are there and enabled to begin with, so that their absence below is due
    // to the fault setting.
    EXPECT_TRUE(UpdateEnables(CDiagParamsDlg::kCommand));
    EXPECT_TRUE(UpdateEnables(CDiagRegistersDlg::kCommand));
    EXPECT_TRUE(InMenuBar(CDiagRegistersDlg::kCommand));
    setFault(controller, OSTREL_FAULT_NO_SW_DIAG, 1);
    EXPECT_FALSE(UpdateEnables(CDiagParamsDlg::kCommand));
    EXPECT_FALSE(UpdateEnables(CDiagRegistersDlg::kCommand));
    EXPECT_FALSE(InMenuBar(CDiagParamsDlg::kCommand));
    EXPECT_FALSE(InMenuBar(CDiagRegistersDlg::kCommand));
    // The TTL dialog does not count as a service item and stays in the menu.
    EXPECT_TRUE(InMenuBar(CDiagTTL::kCommand));
    // Only EXPECT checks come before this line, so the setting is cleared even when one of them
    // fails.
    setFault(controller, OSTREL_FAULT_NO_SW_DIAG, 0);
}

TEST_F(DiagDialogs, RegistersReadWriteConvertAndTheirTargets)
{
    Command(CDiagRegistersDlg::kCommand);
    CDiagRegistersDlg* dialog = CDiagRegistersDlg::Current();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(UpdateEnables(CDiagRegistersDlg::kCommand));
    // With the hexadecimal format chosen first, "1F" means register 31 and "ABC" means 10 * 256 +
    // 11 * 16 + 12 = 2748.
    dialog->ClickControl(CDiagRegistersDlg::IDC_HEX);
    dialog->SetDlgItemText(CDiagRegistersDlg::IDC_REGISTER, QStringLiteral("1F"));
    dialog->SetDlgItemText(CDiagRegistersDlg::IDC_VALUE, QStringLiteral("ABC"));
    dialog->ClickControl(CDiagRegistersDlg::IDC_REG_WRITE);
    EXPECT_EQ(controller->ReadRegister(controller, 0x1F), 0xABC);
    // Changing the format rewrites both boxes with the same numbers in the new base; nothing is
    // read from the controller for it.
    dialog->ClickControl(CDiagRegistersDlg::IDC_DEC);
    EXPECT_EQ(dialog->GetDlgItemText(CDiagRegistersDlg::IDC_REGISTER), QStringLiteral("31"));
    EXPECT_EQ(dialog->GetDlgItemText(CDiagRegistersDlg::IDC_VALUE), QStringLiteral("2748"));
    // Emptied so that the 2748 expected next has to come from the read.
    dialog->SetDlgItemText(CDiagRegistersDlg::IDC_VALUE, QString());
    dialog->ClickControl(CDiagRegistersDlg::IDC_REG_READ);
    EXPECT_EQ(dialog->GetDlgItemText(CDiagRegistersDlg::IDC_VALUE), QStringLiteral("2748"));

    // The format is decimal by now, so "ff" is no number and the address is refused.
    dialog->SetDlgItemText(CDiagRegistersDlg::IDC_REGISTER, QStringLiteral("ff"));
    dialog->ClickControl(CDiagRegistersDlg::IDC_REG_READ);
    EXPECT_EQ(dialog->GetDlgItemText(CDiagRegistersDlg::IDC_REG_STATUS), QStringLiteral("Error Converting Register Address"));

    // The preamplifier takes parameter 263 and no register.
    dialog->ClickControl(CDiagRegistersDlg::IDC_PREAMP);
    EXPECT_EQ(dialog->GetTarget(), CDiagRegistersDlg::kPreAmp);
    // Clearing the log here limits the count of WriteRegister calls to the write that follows; the
    // earlier register write would otherwise be counted.
    ClearLog();
    dialog->SetDlgItemText(CDiagRegistersDlg::IDC_VALUE, QStringLiteral("77"));
    dialog->ClickControl(CDiagRegistersDlg::IDC_REG_WRITE);
    EXPECT_EQ(Calls(OSTREL_SLOT_WriteRegister), 0);
    int32_t preamp = 0;
    controller->GetParam(controller, OSTREL_PARAM_PREAMP, &preamp);
    EXPECT_EQ(preamp, 77);

    // The fields come back with the next opening.
    dialog->ClickControl(fw::IDCANCEL);
    Pump(10);
    EXPECT_TRUE(UpdateEnables(CDiagRegistersDlg::kCommand));
    Command(CDiagRegistersDlg::kCommand);
    // Fetched again, because the pointer from before belongs to the dialog that was closed.
    // Target, format and value return even though that dialog was left with Cancel.
    dialog = CDiagRegistersDlg::Current();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetTarget(), CDiagRegistersDlg::kPreAmp);
    EXPECT_EQ(dialog->GetFormat(), CDiagRegistersDlg::kDecimal);
    EXPECT_EQ(dialog->GetDlgItemText(CDiagRegistersDlg::IDC_VALUE), QStringLiteral("77"));
}

} // namespace
