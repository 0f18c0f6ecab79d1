// A recordable sheet run modally by a script records what the user does in it, also when
// other recordings ran before it in the same program.
#include "tests/automation/macro/MacroFixture.h"
#include "ui/QVPropPage.h"
#include "ui/QVPropSheet.h"

#include <QLineEdit>
#include <QTimer>

using namespace ui;

namespace {

// Ties the edit control to its entry in the macro map: both must use the same id for a change in
// the field to be recorded.
constexpr fw::UINT IDC_VALUE = 1101;

// A page with one edit field, whose text is recorded as an assignment to Value. It declares itself
// in the macro when its dialog is set up, but only during a recording.
class CValuePage : public CQVPropPage {
public:
    CValuePage() : CQVPropPage(0, QStringLiteral("Page")) {}
    const MacroMap* GetMacroMap() const override { return &kMap; }
    fw::BOOL OnInitDialog() override
    {
        CQVPropPage::OnInitDialog();
        if (IsMacroRecording())
            RecordDeclaration(nullptr);
        return TRUE;
    }
    static const MacroMapEntry kEntries[];
    static const MacroMap kMap;

protected:
    void CreateControls() override { AddControl(IDC_VALUE, new QLineEdit); }
};
// With the replace flag, further typing in the field updates the last line instead of adding one
// for each change.
const MacroMapEntry CValuePage::kEntries[] = {
    MacroMapEntry{.firstId = IDC_VALUE, .valueType = MMT_EDIT_TEXT, .argCount = 1, .methodName = "Value",
                  .flags = MMF_ASSIGN | MMF_PROPERTY | MMF_REPLACE_SAME_HEAD},
    MacroMapEnd()};
// Chains to the base page's map, so that entries not found here are looked up there.
const MacroMap CValuePage::kMap{CValuePage::kEntries, &CQVPropPage::kMacroMap};

class COkSheet : public CQVPropSheet {
public:
    COkSheet() : CQVPropSheet(QStringLiteral("Setup")) {}
    const MacroMap* GetMacroMap() const override { return &kMap; }
    static const MacroMapEntry kEntries[];
    static const MacroMap kMap;
};
const MacroMapEntry COkSheet::kEntries[] = {
    MacroMapEntry{.firstId = fw::IDOK, .methodName = "OK", .helpText = "close the sheet", .flags = 0},
    MacroMapEnd()};
const MacroMap COkSheet::kMap{COkSheet::kEntries, &CQVPropSheet::kMacroMap};

class SheetGoModalTest : public MacroFixture {
protected:
    // One script-style session: declare, run modally, type, press OK.
    QStringList RunSheet()
    {
        StartRecording();
        CValuePage page;
        // The page is declared before the sheet and so outlives it, which matters because the
        // sheet holds the page's address.
        com::ComPtr<COkSheet> sheet(new COkSheet);
        sheet->AddPage(&page);
        sheet->RecordDeclaration(nullptr);
        EXPECT_TRUE(sheet->Create(nullptr, false));
        // Queued before GoModal, which does not return until the sheet closes. The timer fires
        // inside the modal loop, where it types the value and presses OK. The captured locals are
        // still alive then.
        QTimer::singleShot(0, [&] {
            page.SetDlgItemText(IDC_VALUE, QStringLiteral("75"));
            sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, 0), 0);
        });
        EXPECT_EQ(sheet->GoModal(), fw::IDOK);
        const QStringList lines = Recorded();
        sheet.Reset(); // the last reference of a client's sheet takes its window with it
        Pump();
        page.SetObjectName(QString());
        return lines;
    }
};

} // namespace

TEST_F(SheetGoModalTest, OkThroughGoModalIsRecordedAndStaysSoInLaterRecordings)
{
    // Three rounds in one process show that nothing left by an earlier recording or sheet stops a
    // later OK from being recorded. Each round must give the same four lines.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const QStringList lines = RunSheet();
        ASSERT_EQ(lines.size(), 4);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Dim Sheet")));
        EXPECT_TRUE(lines[2].endsWith(QStringLiteral(".Value = \"75\"")));
        EXPECT_TRUE(lines[3].endsWith(QStringLiteral(".OK ' close the sheet"))) << lines[3].toStdString();
        ui::OnStopRecording();
        app->CloseAllDocuments(TRUE);
        Pump();
    }
}
