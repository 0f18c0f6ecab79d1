// The recordable dialog, page and sheet bases as automation objects: sinks, modal loops
// started by scripts, hidden controls, and the declaration lines of a sheet and its pages.
#include "tests/automation/macro/MacroFixture.h"
#include "ui/QVDialog.h"
#include "ui/QVPropPage.h"
#include "ui/QVPropSheet.h"

#include "platform/framework/dialogs/Controls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <functional>

using namespace ui;

namespace {

// Ids above the small standard ones such as IDOK, so that a command for one of these controls is
// not taken for a closing button.
constexpr fw::UINT IDC_VALUE = 1101;
constexpr fw::UINT IDC_CHOICE = 1102;

// Writes each Done call into a log that several sinks share, so the order of the pairs shows the
// order in which the sinks were called. The log is borrowed and has to outlive the sink.
class Sink : public com::Unknown, public IQVNotify {
public:
    explicit Sink(std::vector<std::pair<int, std::int32_t>>* log, int tag) : m_log(log), m_tag(tag) {}
    bool SupportsInterface(const com::Guid& iid) const override
    {
        return iid == IID_IQVNotify || com::Unknown::SupportsInterface(iid);
    }
    com::HRESULT Done(std::int32_t controlId) override
    {
        m_log->push_back({m_tag, controlId});
        return com::S_OK;
    }

private:
    std::vector<std::pair<int, std::int32_t>>* m_log;
    int m_tag;
};

// Adds no interface to those of com::Unknown. It is the counterpart of Sink: SetNotify has to tell
// the two apart by asking for IID_IQVNotify.
class NotASink : public com::Unknown {};

class CValueDialog : public CQVDialog {
public:
    CValueDialog() = default; // made as an automation client makes it
protected:
    void CreateControls() override { AddControl(IDC_VALUE, new QLineEdit); }
};

// A page that declares itself when its window is made, as derived pages do.
class CValuePage : public CQVPropPage {
public:
    CValuePage() : CQVPropPage(0, QStringLiteral("Page")) {}
    const MacroMap* GetMacroMap() const override { return &kMap; }
    fw::BOOL OnInitDialog() override
    {
        CQVPropPage::OnInitDialog();
        // The declaration comes after the base class has finished its own initialisation, and only
        // while recording. Without a recording the page stays unnamed.
        if (IsMacroRecording())
            RecordDeclaration(nullptr);
        return TRUE;
    }
    static const MacroMapEntry kEntries[];
    static const MacroMap kMap;

protected:
    void CreateControls() override
    {
        AddControl(IDC_VALUE, new QLineEdit);
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
        AddControl(IDC_CHOICE, combo);
    }
};
// The flags decide the shape of the line. Value, an assigned property, gives Page3.Value = "75",
// and a further change replaces that line. Choose has no flags and gives a plain method call,
// Page3.Choose "two".
const MacroMapEntry CValuePage::kEntries[] = {
    MacroMapEntry{.firstId = IDC_VALUE, .valueType = MMT_EDIT_TEXT, .argCount = 1, .methodName = "Value",
                  .flags = MMF_ASSIGN | MMF_PROPERTY | MMF_REPLACE_SAME_HEAD},
    MacroMapEntry{.firstId = IDC_CHOICE, .valueType = MMT_COMBO_TEXT, .argCount = 1, .methodName = "Choose"},
    MacroMapEnd()};
// Chained to the map of the base page, so that commands this table does not list can still be
// found there.
const MacroMap CValuePage::kMap{CValuePage::kEntries, &CQVPropPage::kMacroMap};

class BasesTest : public MacroFixture {};

TEST_F(BasesTest, SinksAreToldInOrderAndRefusedWithoutTheInterface)
{
    std::vector<std::pair<int, std::int32_t>> log;
    com::ComPtr<CValueDialog> dlg(new CValueDialog);
    ASSERT_TRUE(dlg->Create(nullptr, false));
    com::ComPtr<Sink> first(new Sink(&log, 1));
    com::ComPtr<Sink> second(new Sink(&log, 2));
    com::ComPtr<NotASink> other(new NotASink);
    EXPECT_EQ(dlg->SetNotify(first.Get()), com::S_OK);
    EXPECT_EQ(dlg->SetNotify(second.Get()), com::S_OK);
    EXPECT_NE(dlg->SetNotify(other.Get()), com::S_OK);

    // Has to be queued before GoModal, which does not return until the dialog ends. The timer
    // fires inside the modal loop and presses OK there; without it the test would hang.
    QTimer::singleShot(0, [&] { dlg->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, 0), 0); });
    EXPECT_EQ(dlg->GoModal(), fw::IDOK);
    // Each pair is the sink's tag and the control id, and IDOK is 1. Both sinks are told once, in
    // the order they were set, so a second SetNotify adds to the first instead of replacing it.
    EXPECT_EQ(log, (std::vector<std::pair<int, std::int32_t>>{{1, 1}, {2, 1}}));
    EXPECT_FALSE(dlg->GetVisible()) << "a script's modal loop leaves the dialog hidden, not gone";

    // Runs the same object a second time: after one modal loop the dialog must be able to start
    // another and return that loop's own result.
    QTimer::singleShot(0, [&] { dlg->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, 0), 0); });
    EXPECT_EQ(dlg->GoModal(), fw::IDCANCEL);
}

TEST_F(BasesTest, VisibleAndHideControlThroughDispatch)
{
    com::ComPtr<CValueDialog> dlg(new CValueDialog);
    com::Variant visible;
    EXPECT_EQ(dlg->Put(QStringLiteral("Visible"), com::Variant::Bool(false)), com::S_OK) << "no window: nothing";
    ASSERT_TRUE(dlg->Create(nullptr, false));
    EXPECT_EQ(dlg->Put(QStringLiteral("Visible"), com::Variant::Bool(true)), com::S_OK);
    ASSERT_EQ(dlg->Get(QStringLiteral("Visible"), visible), com::S_OK);
    // Each conversion below has to change this variable to pass: false to true here, then true to
    // false for the unknown control, then back to true. A ToBool that left it alone would fail the
    // next check.
    bool on = false;
    visible.ToBool(on);
    EXPECT_TRUE(on);

    com::Variant result;
    // An unknown id is not a failed call. The HRESULT is S_OK either way, and the answer is in the
    // returned boolean.
    ASSERT_EQ(dlg->Call(QStringLiteral("HideControl"), {com::Variant(std::int32_t(4711)), com::Variant::Bool(true)}, &result),
              com::S_OK);
    result.ToBool(on);
    EXPECT_FALSE(on) << "an unknown control";
    ASSERT_EQ(dlg->Call(QStringLiteral("HideControl"), {com::Variant(std::int32_t(IDC_VALUE)), com::Variant::Bool(true)},
                        &result),
              com::S_OK);
    result.ToBool(on);
    EXPECT_TRUE(on);
    EXPECT_TRUE(dlg->GetControl(IDC_VALUE)->isHidden());
}

TEST_F(BasesTest, SheetWithThreePagesDeclaresEachPageAsItIsCreated)
{
    // Has to run before any page window is made, because CValuePage::OnInitDialog declares the
    // page only if a recording is already going on.
    StartRecording();
    CValuePage pages[3];
    // On the heap because a modeless sheet deletes itself, while the pages belong to the test and
    // outlive the sheet.
    auto* sheet = new CQVPropSheet(QStringLiteral("Setup"));
    for (CValuePage& p : pages)
        sheet->AddPage(&p);
    // The sheet needs its name before Create: the first page declares itself while its window is
    // made, and its line refers to Sheet1.
    sheet->RecordDeclaration(nullptr);
    ASSERT_TRUE(sheet->Create(nullptr, false));
    // A page's window is made when the page is first shown. Going through them in order gives
    // Page1, Page2 and Page3 for the indexes 0, 1 and 2.
    sheet->SetActivePage(1);
    sheet->SetActivePage(2);
    EXPECT_TRUE(pages[0].m_psp.dwFlags & fw::PSP_HASHELP);

    // Typing writes the change, not the focus; the list's focus and its drop-down write
    // nothing, a selection does. Notifications carry their control, as the controls send them.
    auto notify = [&](fw::UINT id, fw::WORD code) {
        pages[2].SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(static_cast<fw::WORD>(id), code),
                             reinterpret_cast<fw::LPARAM>(pages[2].GetControl(id)));
    };
    notify(IDC_VALUE, fw::EN_SETFOCUS);
    pages[2].SetDlgItemText(IDC_VALUE, QStringLiteral("7"));
    // Each SetDlgItemText writes at once, but Value replaces a line with the same head, so "7"
    // followed by "75" leaves only Page3.Value = "75".
    pages[2].SetDlgItemText(IDC_VALUE, QStringLiteral("75"));
    notify(IDC_CHOICE, fw::CBN_SETFOCUS);
    notify(IDC_CHOICE, fw::CBN_DROPDOWN);
    notify(IDC_CHOICE, fw::CBN_KILLFOCUS);
    // The selection is in place before CBN_SELCHANGE is sent, since the line takes its text from
    // the list: index 1 gives "two".
    pages[2].ComboBox(IDC_CHOICE).SetCurSel(1);
    notify(IDC_CHOICE, fw::CBN_SELCHANGE);
    notify(IDC_CHOICE, fw::CBN_KILLFOCUS);
    EXPECT_EQ(Recorded(), QStringList()) << "the sheet's lines wait for its OK";

    com::ComPtr<com::Dispatch> page;
    com::Variant result;
    ASSERT_EQ(sheet->Call(QStringLiteral("GetPageObj"), {com::Variant(std::int16_t(0))}, &result), com::S_OK);
    EXPECT_EQ(result.DispatchVal(), static_cast<com::Dispatch*>(&pages[0]));
    // Page 2 was active until the call, so GetPageObj(0) has also brought page 0 to the front.
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    // Valid indexes are 0 to 2; 3 is the first one past the end and has to fail.
    EXPECT_NE(sheet->Call(QStringLiteral("GetPageObj"), {com::Variant(std::int16_t(3))}, &result), com::S_OK);
    // A sheet hides a control of its own window; an id it has none of answers FALSE.
    for (const auto& [id, found] : {std::pair{4711, false}, std::pair{int(fw::IDOK), true}}) {
        ASSERT_EQ(sheet->Call(QStringLiteral("HideControl"),
                              {com::Variant(std::int32_t(id)), com::Variant::Bool(true)}, &result),
                  com::S_OK);
        bool hidden = false;
        result.ToBool(hidden);
        EXPECT_EQ(hidden, found) << id;
    }
    EXPECT_TRUE(sheet->GetDlgItem(fw::IDOK)->GetSafeHwnd()->isHidden());
    result = com::Variant();

    // OK: a modeless sheet deletes itself.
    sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, fw::BN_CLICKED), 0);
    // Lets the pending deletion run before the lines are compared. The sheet pointer must not be
    // used from here on.
    Pump();
    EXPECT_EQ(Recorded(), (QStringList{"Dim Sheet1: Set Sheet1 = CreateObject(\"\")",
                                       "Dim Page1: Set Page1 = Sheet1.GetPageObj(0)",
                                       "Dim Page2: Set Page2 = Sheet1.GetPageObj(1)",
                                       "Dim Page3: Set Page3 = Sheet1.GetPageObj(2)", "Page3.Value = \"75\"",
                                       "Page3.Choose \"two\"", "Set Sheet1 = Nothing"}));
    // A named object writes a Set ... = Nothing line when it goes while recording. The names are
    // cleared because the pages are destroyed only at the end of the test.
    for (CValuePage& p : pages)
        p.SetObjectName(QString());
}

// A sheet left without its OK writes none of its lines, nor "Set ... = Nothing" for itself
// or its pages as they go.
TEST_F(BasesTest, ASheetLeftWithoutItsOkWritesNoLine)
{
    const std::pair<const char*, std::function<void(CQVPropSheet&)>> endings[] = {
        {"Cancel",
         [](CQVPropSheet& s) {
             s.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, fw::BN_CLICKED), 0);
         }},
        {"close box", [](CQVPropSheet& s) { s.SendMessage(fw::WM_CLOSE); }},
        {"window destroyed", [](CQVPropSheet& s) { s.DestroyWindow(); }},
    };
    // One recording serves all three endings, so a line left over from one round would also show
    // up in the next.
    StartRecording();
    for (const auto& [how, end] : endings) {
        SCOPED_TRACE(how);
        {
            // The inner block destroys the pages before the lines are checked. Their names are
            // deliberately not cleared here, so a closing line for a page would be noticed.
            CValuePage pages[2];
            auto* sheet = new CQVPropSheet(QStringLiteral("Setup"));
            for (CValuePage& p : pages)
                sheet->AddPage(&p);
            sheet->RecordDeclaration(nullptr);
            ASSERT_TRUE(sheet->Create(nullptr, false));
            sheet->SetActivePage(1);
            pages[1].SetDlgItemText(IDC_VALUE, QStringLiteral("9"));
            end(*sheet); // a modeless sheet deletes itself
            Pump();
        }
        EXPECT_EQ(Recorded(), QStringList());
    }
}

} // namespace
