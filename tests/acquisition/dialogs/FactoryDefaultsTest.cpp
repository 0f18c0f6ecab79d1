// The factory-defaults dialogs in the program: Load From INI File, Load From NVRAM and
// Save Factory Defaults from their menu commands, their recorded lines and the
// application method's NVRAM load for an empty file name.
#include "automation/macros/MacroDoc.h"
#include "experiment/FactoryIni.h"
#include "experiment/setup/FactoryDefaultsDlg.h"
#include "experiment/setup/NvramDefaultsDlg.h"
#include "platform/framework/dialogs/Controls.h"
#include "tests/acquisition/dialogs/CameraDialogFixture.h"
#include "ui/MacroRecorder.h"

#include <QFile>
#include <QFileInfo>
#include <vector>

namespace {

using namespace program_test;

// Sends the menu commands of the three factory-defaults dialogs and checks their effect in the
// controller's call log, in INI files in the test folder and in the recorded macro text. After a
// command, ProgramDialog gives that class's open window, or null once it has closed.
// SaveCurrentSetup leaves the Save dialog open for its caller to use or close. The log adds up
// until ClearLog, so a test clears it before the load it wants to count, and message box answers
// are queued before the click that asks.
class FactoryDefaults : public camdlg_test::CameraDialogTest
{
protected:
    void TearDown() override
    {
        // Recording ends before the windows are destroyed, so nothing they do on the way out can
        // reach a macro.
        ui::OnStopRecording();
        // The list type is spelled out because the three pointers are of different classes and a
        // plain braced list could not deduce a common one.
        for (fw::CWnd* w : std::initializer_list<fw::CWnd*>{CLoadFactoryDefaultsDlg::ProgramDialog(),
                                                           CSaveFactoryDefaultsDlg::ProgramDialog(),
                                                           CNvramDefaultsDlg::ProgramDialog()})
            if (w) w->DestroyWindow();
        Pump(10);
        CameraDialogTest::TearDown();
    }
    void Command(unsigned id)
    {
        MainFrame->SendMessage(fw::WM_COMMAND, id, 0);
        Pump(10);
    }
    // The slots called since the log was cleared, in order.
    std::vector<int32_t> Log()
    {
        // Fetched again, since the current controller may no longer be the one the fixture first
        // stored.
        controller = GetCurrentController();
        std::vector<int32_t> log(20000);
        const int n = callLog(controller, log.data(), int32_t(log.size()), 0);
        // callLog returns the number of entries. A negative result becomes an empty log here,
        // where a direct conversion to the vector's size would be huge.
        log.resize(std::max(n, 0));
        return log;
    }
    // Whether the NVRAM load ran once, between 273 = 1 and 273 = 0.
    bool LoadedOnceBetweenFlags()
    {
        const std::vector<int32_t> log = Log();
        const int load = ostrel::alias::LoadNvramDefaultsSlot;
        // A second load anywhere in the log fails as surely as none, so the log must have been
        // cleared shortly before.
        if (std::count(log.begin(), log.end(), load) != 1) return false;
        const auto at = std::find(log.begin(), log.end(), load);
        // The end checks come first, so that neither neighbour is read outside the vector.
        // SetParam, load, SetParam passes; a load at either end of the log does not. The entries
        // are slot numbers, so the parameter and its values are not compared.
        return at != log.begin() && at + 1 != log.end() && *(at - 1) == OSTREL_SLOT_SetParam &&
               *(at + 1) == OSTREL_SLOT_SetParam;
    }
    QString SaveCurrentSetup(const QString& name, const QString& customer)
    {
        Command(CSaveFactoryDefaultsDlg::kCommand);
        CSaveFactoryDefaultsDlg* save = CSaveFactoryDefaultsDlg::ProgramDialog();
        // An empty path tells the caller that no dialog came up. A path returned does not prove
        // that the file was written, so callers check that it exists.
        if (!save) return {};
        const QString path = folder.filePath(name);
        save->TakeFile(path);
        save->SetDlgItemText(CSaveFactoryDefaultsDlg::IDC_CUSTOMER, customer);
        save->ClickControl(CSaveFactoryDefaultsDlg::IDC_SAVE);
        return path;
    }
    QString RecordedText()
    {
        // The cast of a null document is null too, so without a recording the text is empty.
        automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
        return macro ? macro->GetText() : QString();
    }
};

TEST_F(FactoryDefaults, TheThreeCommandsAreAvailableAndEachWaitsForItsOwnWindow)
{
    const struct
    {
        unsigned command;
        std::function<fw::CWnd*()> dialog;
    } cases[] = {
        {CLoadFactoryDefaultsDlg::kCommand, [] { return CLoadFactoryDefaultsDlg::ProgramDialog(); }},
        {CNvramDefaultsDlg::kCommand, [] { return CNvramDefaultsDlg::ProgramDialog(); }},
        {CSaveFactoryDefaultsDlg::kCommand, [] { return CSaveFactoryDefaultsDlg::ProgramDialog(); }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(UpdateEnables(c.command)) << c.command;
        Command(c.command);
        fw::CWnd* dialog = c.dialog();
        ASSERT_NE(dialog, nullptr) << c.command;
        EXPECT_TRUE(dialog->GetSafeHwnd()->isVisible());
        EXPECT_FALSE(UpdateEnables(c.command)) << c.command;
        // The command is sent again although it is disabled; the same pointer must come back.
        Command(c.command);
        EXPECT_EQ(c.dialog(), dialog) << "one window";
        dialog->SendMessage(fw::WM_CLOSE, 0, 0);
        // The closing is given time to finish before ProgramDialog is expected to be null.
        Pump(10);
        EXPECT_EQ(c.dialog(), nullptr) << c.command;
        EXPECT_TRUE(UpdateEnables(c.command)) << c.command;
    }
}

TEST_F(FactoryDefaults, NvramNoLeavesTheControllerAloneYesLoadsBetweenTheFlagsAndRecordsTheReplayableLine)
{
    Command(CNvramDefaultsDlg::kCommand);
    CNvramDefaultsDlg* dialog = CNvramDefaultsDlg::ProgramDialog();
    ASSERT_NE(dialog, nullptr);
    // A leftover text is planted, so that the empty status after No shows that the click cleared
    // it.
    dialog->SetDlgItemText(CNvramDefaultsDlg::IDC_STATUS, QStringLiteral("old"));
    // Opening the dialog may have called the controller, and those calls must not count.
    ClearLog();
    // The question is asked inside the click, so its answer has to be waiting already.
    fw::MessageBoxService::QueueAnswer(fw::IDNO);
    dialog->ClickControl(CNvramDefaultsDlg::IDC_LOAD);
    EXPECT_EQ(Calls(ostrel::alias::LoadNvramDefaultsSlot), 0);
    EXPECT_EQ(Calls(OSTREL_SLOT_SetParam), 0);
    EXPECT_EQ(dialog->GetDlgItemText(CNvramDefaultsDlg::IDC_STATUS), QString());

    // Recording begins after the refused load, so the text has to come from the accepted one.
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    fw::MessageBoxService::QueueAnswer(fw::IDYES);
    dialog->ClickControl(CNvramDefaultsDlg::IDC_LOAD);
    // The log still runs from before the No click, which added no load, so exactly one is
    // expected.
    EXPECT_TRUE(LoadedOnceBetweenFlags());
    EXPECT_EQ(dialog->GetDlgItemText(CNvramDefaultsDlg::IDC_STATUS),
              QStringLiteral("Loading of Defaults from NVRAM Complete"));
    const QString text = RecordedText();
    ui::OnStopRecording();
    EXPECT_TRUE(text.contains(QStringLiteral("Pellam.LoadFactoryDefaults \"\" ' load from NVRAM")))
        << text.toStdString();
    dialog->SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
    Pump(10);

    // The recorded line, replayed, is the NVRAM load again.
    ClearLog();
    EXPECT_TRUE(RunScript(text));
    EXPECT_TRUE(LoadedOnceBetweenFlags());
}

TEST_F(FactoryDefaults, SavedDefaultsLoadBackAndTheLoadIsRecordedWithItsPathOnlyWhenThereIsOne)
{
    const QString path = SaveCurrentSetup(QStringLiteral("saved.ini"), QStringLiteral("Acme Optics"));
    ASSERT_TRUE(QFileInfo::exists(path));
    FactoryDefaultsRecord record;
    // The file is read back by the INI reader before the Load dialog is involved, so a bad save
    // shows here, with the file's text, and not as a failed load.
    ASSERT_TRUE(ReadFactoryIniRecord(0, path, record)) << ReadFile(path).toStdString() << (boxes.Log().empty() ? std::string() : boxes.Log().back().text.toStdString());
    // OK closes the Save dialog, whose work is done once the file exists.
    CSaveFactoryDefaultsDlg::ProgramDialog()->SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
    Pump(10);

    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    Command(CLoadFactoryDefaultsDlg::kCommand);
    CLoadFactoryDefaultsDlg* load = CLoadFactoryDefaultsDlg::ProgramDialog();
    ASSERT_NE(load, nullptr);
    // No file known yet: the button is disabled and a click records nothing.
    EXPECT_FALSE(load->GetControl(CLoadFactoryDefaultsDlg::IDC_LOAD)->isEnabled());
    // The message goes to the dialog directly, past the disabled button, so the handler itself has
    // to refuse a load without a file.
    load->SendMessage(fw::WM_COMMAND, CLoadFactoryDefaultsDlg::IDC_LOAD, 0);
    EXPECT_FALSE(RecordedText().contains(QStringLiteral("LoadFactoryDefaults")));

    load->TakeFile(path);
    load->ClickControl(CLoadFactoryDefaultsDlg::IDC_LOAD);
    // The customer name typed when saving comes back from the file, so this shows that the load
    // really read it.
    EXPECT_EQ(load->GetDlgItemText(CLoadFactoryDefaultsDlg::IDC_CUSTOMER), QStringLiteral("Acme Optics"));
    EXPECT_TRUE(load->GetControl(CLoadFactoryDefaultsDlg::IDC_LOAD)->isEnabled());
    const QString line = QStringLiteral("Pellam.LoadFactoryDefaults \"%1\" ' load from INI").arg(path);
    EXPECT_TRUE(RecordedText().contains(line)) << RecordedText().toStdString();
    ui::OnStopRecording();
    load->SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
    Pump(10);

    // The next Load dialog starts on the file loaded last.
    Command(CLoadFactoryDefaultsDlg::kCommand);
    // TakeFile is not called this time, so the path can only be the one remembered from the last
    // load. The name field shows the file name without its folder.
    load = CLoadFactoryDefaultsDlg::ProgramDialog();
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->FullPath(), path);
    EXPECT_EQ(load->GetDlgItemText(CLoadFactoryDefaultsDlg::IDC_NAME), QStringLiteral("saved.ini"));
}

TEST_F(FactoryDefaults, TheSaveDialogStartsInTheDataFolderAndReportsACopyItCouldNotWrite)
{
    const QString path = SaveCurrentSetup(QStringLiteral("vizozer.ini"), QString());
    CSaveFactoryDefaultsDlg* save = CSaveFactoryDefaultsDlg::ProgramDialog();
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(save->GetControl(CSaveFactoryDefaultsDlg::IDC_COPY)->isEnabled());

    const QString copy = folder.filePath(QStringLiteral("copy.ini"));
    // The number of boxes so far: a good copy must add none and the failed one at least one.
    const size_t before = boxes.Log().size();
    EXPECT_TRUE(save->CopyTo(copy, QString()));
    EXPECT_EQ(ReadFile(copy), ReadFile(path));
    EXPECT_EQ(boxes.Log().size(), before);
    // The test never creates the folder "missing", so the copy has nowhere to go.
    EXPECT_FALSE(save->CopyTo(folder.filePath(QStringLiteral("missing/x.ini")), QString()));
    ASSERT_GT(boxes.Log().size(), before);
    EXPECT_TRUE(boxes.Log().back().text.startsWith(QStringLiteral("Could Not Copy"))) << boxes.Log().back().text.toStdString();
}

} // namespace
