// "General Preferences": the filter names of the data templates, the default type taken at
// once, the recorded line, and "Pellam32.PreferencesUI" from a script.
#include "app/application/PellamDocMgr.h"
#include "app/mainframe/Preferences.h"
#include "automation/macros/MacroDoc.h"
#include "platform/framework/dialogs/Controls.h"
#include "tests/app/mainframe/periphery/PeripheryFixture.h"
#include "tests/automation/RunScript.h"

using namespace periphery_test;
using app::CPreferences;

namespace {

// Checks that the default data file type can be changed from the preferences dialog and from a
// script, reading it back through the document manager. Both tests set type 1 first, so that the
// change to 2 shows. The dialog test starts recording before it opens the dialog, collects its
// values while the dialog is up, and inspects the recorded macro text after cancelling.
QStringList ComboTexts(CPreferences* dlg)
{
    QStringList out;
    fw::CComboBox combo = dlg->ComboBox(CPreferences::IDC_FILE_TYPE);
    for (int i = 0; i < combo.GetCount(); ++i)
        out << combo.GetLBText(i);
    return out;
}

} // namespace

class PreferencesInProgram : public ProgramFixture
{
protected:
    int DefaultType() const { return app->GetPellamDocMgr()->GetFileType(); }
};

TEST_F(PreferencesInProgram, TheMenuItemListsTheDataFileTypesAndAChoiceIsTheDefaultAtOnceAndRecorded)
{
    app->GetPellamDocMgr()->SetFileType(1);
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    automation::CMacroDoc* doc = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    ASSERT_NE(doc, nullptr);
    QStringList names;
    // Both start at values that the checks below reject, so an answer that stops early cannot
    // pass.
    int selectedBefore = -2, typeAfterChoice = 0;
    ASSERT_TRUE(RunModal(MenuItem(32986), [&](QDialog* d) {
        auto* dlg = dynamic_cast<CPreferences*>(fw::CWnd::FromHandle(d));
        ASSERT_NE(dlg, nullptr);
        names = ComboTexts(dlg);
        selectedBefore = dlg->ComboBox(CPreferences::IDC_FILE_TYPE).GetCurSel();
        // List positions count from 0 and types from 1: type 1 was selected at position 0, and
        // position 1 gives type 2.
        dlg->SelectControlItem(CPreferences::IDC_FILE_TYPE, 1);
        typeAfterChoice = DefaultType();
        dlg->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, 0), 0);
    }));
    // Fatal, because names[1] is read further down.
    ASSERT_EQ(names.size(), 3) << names.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(selectedBefore, 0);
    EXPECT_EQ(typeAfterChoice, 2);
    EXPECT_EQ(DefaultType(), 2) << "Cancel keeps the choice";
    const QString text = doc->GetText();
    EXPECT_TRUE(text.contains(QStringLiteral("CreateObject(\"Pellam32.PreferencesUI\")")))
        << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral(".SetDefaultDataFileType dt_TIFF ' ") + names[1]), 1)
        << text.toStdString();
    // Counting the bare call name as well rules out a second recorded call with some other
    // argument.
    EXPECT_EQ(text.count(QStringLiteral("SetDefaultDataFileType")), 1) << text.toStdString();
    ui::OnStopRecording();
}

TEST_F(PreferencesInProgram, AScriptSetsTheDefaultTypeAndOneOutsideTheDataTypesIsRefused)
{
    app->GetPellamDocMgr()->SetFileType(1);
    EXPECT_EQ(lumetra::test::RunVbScript(QStringLiteral("Set p = CreateObject(\"Pellam32.PreferencesUI\")\r\n"
                                                        "p.SetDefaultDataFileType 2\r\nSet p = Nothing\r\n")),
              com::S_OK);
    EXPECT_EQ(DefaultType(), 2);
    // Type 7 has to fail the script and leave the 2 set by the first script in place.
    EXPECT_NE(lumetra::test::RunVbScript(QStringLiteral("Set p = CreateObject(\"Pellam32.PreferencesUI\")\r\n"
                                                        "p.SetDefaultDataFileType 7\r\n")),
              com::S_OK);
    EXPECT_EQ(DefaultType(), 2);
    Pump(20);
}
