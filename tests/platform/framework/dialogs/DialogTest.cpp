// Dialogs, controls by id, property sheets and the message-box policy, driven offscreen
// through their controls; modal loops are ended by queued actions, never by a person.
#include "platform/framework/dialogs/Dialog.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/dialogs/PrintDialog.h"
#include "platform/framework/dialogs/PropertySheet.h"
#include "platform/gdi/PrintJob.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <thread>

using namespace fw;

namespace {

// The number 1001 also stands in the message text that the duplicate-id test looks for, so the two
// change together.
constexpr UINT kEdit = 1001;
constexpr UINT kSpin = 1002;
constexpr UINT kCombo = 1003;

// A dialog with an edit, a stepper and a combo box; it logs what reaches its handlers.
class SampleDialog : public CDialog {
public:
    // Handlers are mapped by id, so they can be set up here, before CreateControls has made the
    // controls they listen to.
    SampleDialog() : CDialog(500)
    {
        MapNotify(kEdit, EN_CHANGE, [this] { ++editChanges; });
        MapNotify(kEdit, EN_KILLFOCUS, [this] { ++focusLosses; });
        MapNotify(kCombo, CBN_SELCHANGE, [this] { ++comboChanges; });
        // The high word of wParam carries the step as a signed 16-bit number. Without the cast a
        // downward step of -1 would be logged as 65535.
        MapMessage(WM_VSCROLL, [this](WPARAM wp, LPARAM) {
            steps.push_back(static_cast<std::int16_t>(HIWORD(wp)));
            return LRESULT(0);
        });
    }
    void CreateControls() override
    {
        AddControl(kEdit, new QLineEdit);
        auto* spin = new CSpinStepper;
        // Each pair is the seconds held and the step used from then on: 1 at once, 10 from three
        // seconds, 100 from six.
        spin->SetAccel({{0, 1}, {3, 10}, {6, 100}});
        AddControl(kSpin, spin);
        AddControl(kCombo, new QComboBox);
        AddControl(IDOK, new QPushButton(QStringLiteral("OK")));
        AddControl(IDCANCEL, new QPushButton(QStringLiteral("Cancel")));
    }
    BOOL OnInitDialog() override
    {
        // The controls exist by now, so the text can be set. It fires EN_CHANGE, which is why
        // editChanges is already above zero when Create returns.
        SetDlgItemText(kEdit, QStringLiteral("start"));
        initialised = true;
        return CDialog::OnInitDialog();
    }

    int editChanges = 0;
    int focusLosses = 0;
    int comboChanges = 0;
    bool initialised = false;
    std::vector<int> steps;
};

} // namespace

TEST(Dialog, SpinStepSendsOneAndThePositionReadsZeroAgain)
{
    SampleDialog dlg;
    ASSERT_TRUE(dlg.Create(nullptr, false));
    CSpinStepper* spin = dlg.Stepper(kSpin);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->GetRangeMin(), -32000);
    EXPECT_EQ(spin->GetRangeMax(), 32000);
    spin->UpButton()->click();
    EXPECT_EQ(dlg.steps, (std::vector<int>{1}));
    // The position falls back to zero after each step, so the message carries a relative step and
    // not a running total.
    EXPECT_EQ(spin->GetPos32(), 0);
    spin->DownButton()->click();
    EXPECT_EQ(dlg.steps.back(), -1);
    // Held for 3.5 s the step is 10, after 6 s it is 100.
    spin->Step(+1, 3500);
    // The first argument gives the direction and the second the time held in milliseconds: 6100 is
    // past the six-second entry, so the step is -100.
    spin->Step(-1, 6100);
    EXPECT_EQ(dlg.steps, (std::vector<int>{1, -1, 10, -100}));
    EXPECT_EQ(spin->GetPos32(), 0);
}

TEST(Dialog, EditSetByTheProgramFiresItsChangeNotification)
{
    SampleDialog dlg;
    ASSERT_TRUE(dlg.Create(nullptr, false));
    // Counting from a baseline keeps the test independent of how many changes creation itself
    // caused.
    const int before = dlg.editChanges;
    EXPECT_GE(before, 1); // the text set in OnInitDialog counted too
    dlg.SetDlgItemText(kEdit, QStringLiteral("12"));
    EXPECT_EQ(dlg.editChanges, before + 1);
    // Text set by the program notifies but does not mark the edit as modified; only the typed key
    // below does that.
    EXPECT_FALSE(dlg.GetModify(kEdit));
    // One key makes one change, and it lands after the existing text, so "12" becomes "123".
    QTest::keyClicks(dlg.Control<QLineEdit>(kEdit), QStringLiteral("3"));
    EXPECT_EQ(dlg.editChanges, before + 2);
    EXPECT_TRUE(dlg.GetModify(kEdit));
    EXPECT_EQ(dlg.GetDlgItemText(kEdit), QStringLiteral("123"));
}

// A second control of an id the dialog has is refused, with a message: the first keeps the
// id, its lookups and its notifications.
class TwiceDialog : public SampleDialog
{
public:
    void CreateControls() override
    {
        SampleDialog::CreateControls();
        second = new QLineEdit;
        refused = AddControl(kEdit, second);
    }
    // A QPointer turns null when its widget is deleted, which lets the test see that the refused
    // control still exists.
    QPointer<QLineEdit> second;
    // Starts as a non-null marker that is never dereferenced, so finding nullptr later proves that
    // AddControl returned it.
    QWidget* refused = reinterpret_cast<QWidget*>(1);
};

// Kept outside the test because a Qt message handler is a plain function pointer, and a lambda
// that captures cannot become one.
QStringList g_critical;

TEST(Dialog, ASecondControlOfOneIdIsRefusedAndTheFirstKeepsIt)
{
    g_critical.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg) g_critical << text;
        });
    TwiceDialog dlg;
    // The result is held in a variable so that the previous handler is put back before an ASSERT
    // can leave the test.
    const bool created = dlg.Create(nullptr, false);
    qInstallMessageHandler(previous);
    ASSERT_TRUE(created);
    EXPECT_EQ(dlg.refused, nullptr);
    ASSERT_EQ(g_critical.size(), 1);
    EXPECT_TRUE(g_critical[0].contains(QStringLiteral("control id 1001 is taken")))
        << g_critical[0].toStdString();
    ASSERT_FALSE(dlg.second.isNull()) << "kept with the dialog";
    EXPECT_FALSE(dlg.second->isVisible());
    EXPECT_NE(dlg.GetControl(kEdit), dlg.second.data());
    const int before = dlg.editChanges;
    // Changing the refused edit must not count, although it was added under the id whose EN_CHANGE
    // is mapped.
    dlg.second->setText(QStringLiteral("stray"));
    EXPECT_EQ(dlg.editChanges, before) << "the refused control is not wired";
    dlg.SetDlgItemText(kEdit, QStringLiteral("12"));
    EXPECT_EQ(dlg.editChanges, before + 1);
    EXPECT_EQ(dlg.Control<QLineEdit>(kEdit)->text(), QStringLiteral("12"));
}

TEST(Dialog, FilteredNumericEditRefusesStrayCharactersAndTakesTheFocusBack)
{
    ScopedMessageBoxPolicy policy;
    SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    // A second edit gives the focus somewhere else to be, so its return to kEdit after an error
    // can be seen.
    auto* other = new QLineEdit(dlg.GetClientArea());
    other->setFocus();
    // The check is on characters, not on form. A letter such as "a" or a space is refused, but
    // "1e3" is read as 1000, "1.2.3" is read as far as 1.2, and "--1" passes and yields 0.
    const struct {
        const char* text;
        bool accepted;
        double value;
    } cases[] = {{"12a", false, 7}, {" 5", false, 7}, {"1e3", true, 1000}, {"1.2.3", true, 1.2}, {"--1", true, 0}};
    for (const auto& c : cases) {
        // Cleared for each case so that the log holds only the box of the current text.
        MessageBoxService::ClearLog();
        dlg.SetDlgItemText(kEdit, QString::fromLatin1(c.text));
        // Seven is no case's parsed result, so finding it again after a refusal shows that the
        // output was left untouched.
        double value = 7;
        EXPECT_EQ(dlg.GetDlgItemDouble(kEdit, value) != FALSE, c.accepted) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        const auto log = MessageBoxService::Log();
        if (c.accepted) {
            EXPECT_TRUE(log.empty()) << c.text;
        } else {
            ASSERT_EQ(log.size(), 1u) << c.text;
            EXPECT_EQ(log[0].text, QStringLiteral("INVALID INPUT !"));
            EXPECT_EQ(log[0].severity, Severity::Error);
            // Asks the window for its own focus widget, which does not depend on the window being
            // the active one on the screen.
            EXPECT_EQ(dlg.GetSafeHwnd()->focusWidget(), dlg.GetControl(kEdit)) << c.text;
            // Moves the focus away again so that the next refused case has something to take back.
            other->setFocus();
        }
    }
    double negative = 3;
    dlg.SetDlgItemText(kEdit, QStringLiteral("-5"));
    // The last argument forbids negative numbers here: "-5" is refused and the variable keeps its
    // 3.
    EXPECT_FALSE(dlg.GetDlgItemDouble(kEdit, negative, false));
    EXPECT_DOUBLE_EQ(negative, 3);
    long number = 0;
    dlg.SetDlgItemText(kEdit, QStringLiteral("42"));
    EXPECT_TRUE(dlg.GetDlgItemLong(kEdit, number));
    EXPECT_EQ(number, 42);
}

TEST(Dialog, ComboSearchIsACaseInsensitivePrefixSearchAndItemDataTravels)
{
    SampleDialog dlg;
    ASSERT_TRUE(dlg.Create(nullptr, false));
    CComboBox combo = dlg.ComboBox(kCombo);
    for (const char* text : {"Microseconds", "Milliseconds", "Seconds"}) {
        const int index = combo.AddString(QString::fromLatin1(text));
        // Item data becomes 10, 20 and 30, distinct from the indexes, so a search by data cannot
        // pass by matching an index.
        combo.SetItemData(index, (index + 1) * 10);
    }
    // The search begins after the given index, so -1 starts at the first item; "mil" skips
    // "Microseconds" and finds index 1.
    EXPECT_EQ(combo.FindString(-1, QStringLiteral("mil")), 1);
    // Starting after index 1, "Seconds" does not match and the search goes on from the top,
    // reaching "Microseconds" before it gets back to "Milliseconds".
    EXPECT_EQ(combo.FindString(1, QStringLiteral("mi")), 0); // wraps past the end
    EXPECT_EQ(combo.FindString(-1, QStringLiteral("x")), CB_ERR);
    EXPECT_TRUE(combo.SelectItemData(30));
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_EQ(dlg.comboChanges, 0); // the program's selection does not notify
    EXPECT_TRUE(dlg.SelectControlItem(kCombo, 0));
    EXPECT_EQ(dlg.comboChanges, 1); // automation acts as the user does
    // A value no item carries leaves the selection as it was, at the 0 chosen just above.
    EXPECT_FALSE(combo.SelectItemData(99));
    EXPECT_EQ(combo.GetCurSel(), 0);
}

TEST(Dialog, ModalRunEndsThroughAQueuedClickAndGoModalReportsCancel)
{
    SampleDialog modal;
    // Queued before DoModal blocks, the click runs inside its loop and ends it with the button's
    // id.
    QTimer::singleShot(0, [&] { modal.ClickControl(IDOK); });
    EXPECT_EQ(modal.DoModal(), IDOK);
    EXPECT_TRUE(modal.initialised);
    // DoModal takes its window down before it returns, while the C++ object stays readable.
    EXPECT_FALSE(modal.IsWindow());

    SampleDialog scripted;
    // The dialog lives on the stack, so it must not delete itself when its window goes.
    scripted.SetDeleteOnDestroy(false);
    ASSERT_TRUE(scripted.Create(nullptr, false));
    QTimer::singleShot(0, [&] { scripted.ClickControl(IDCANCEL); });
    EXPECT_EQ(scripted.GoModal(), IDCANCEL);
    EXPECT_TRUE(scripted.IsWindow()); // hidden, not destroyed: the script can still read it
    EXPECT_FALSE(scripted.GetSafeHwnd()->isVisible());
}

TEST(Dialog, ModelessDialogDeletesItselfAndClearsItsOwnersPointer)
{
    SampleDialog* owned = new SampleDialog;
    // Registers the address of the local pointer, which the dialog sets to null when it deletes
    // itself. After the click only that pointer may be looked at, not the object.
    owned->SetOwnerPointer(&owned);
    ASSERT_TRUE(owned->Create(nullptr, false));
    owned->ClickControl(IDCANCEL);
    EXPECT_EQ(owned, nullptr);
}

namespace {

// A page that counts its activations and applies, and whose answers to leaving and to Next are set
// by the test. A null veto pointer means that the page can always be left.
class Page : public CPropertyPage {
public:
    // The veto is passed as a pointer so that a test can change its mind after the page is built;
    // the page reads the flag afresh each time it is asked.
    Page(UINT id, bool* veto = nullptr, LRESULT next = WIZ_DEFAULT)
        : CPropertyPage(id, QStringLiteral("Page %1").arg(id)), m_veto(veto), m_next(next)
    {
    }
    // FALSE keeps the sheet on this page. Without a veto the base class decides.
    BOOL OnKillActive() override { return m_veto && *m_veto ? FALSE : CPropertyPage::OnKillActive(); }
    BOOL OnSetActive() override
    {
        ++activations;
        return TRUE;
    }
    // WIZ_DEFAULT moves on to the following page; the id of a page makes the wizard jump to that
    // page.
    LRESULT OnWizardNext() override { return m_next; }
    BOOL OnApply() override
    {
        ++applies;
        return CPropertyPage::OnApply();
    }
    int activations = 0;
    int applies = 0;

private:
    bool* m_veto;
    LRESULT m_next;
};

class Sheet : public CPropertySheet {
public:
    // Only the address of vetoA goes to the first page. The sheet is given pointers to its own
    // members, so the pages need no separate clean-up.
    Sheet() : CPropertySheet(QStringLiteral("Sheet")), a(10, &vetoA), b(20), c(30)
    {
        AddPage(&a);
        AddPage(&b);
        AddPage(&c);
    }
    bool vetoA = false;
    Page a, b, c;
};

} // namespace

TEST(PropertySheet, PageVetoingKillActiveKeepsTheSheetOnIt)
{
    Sheet sheet;
    sheet.SetDeleteOnDestroy(false);
    ASSERT_TRUE(sheet.Create(nullptr, false));
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    sheet.vetoA = true;
    EXPECT_FALSE(sheet.SetActivePage(1));
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    // The veto is asked before the target page is built, so a refused move leaves the second page
    // uncreated.
    EXPECT_FALSE(sheet.b.IsPageCreated());
    sheet.vetoA = false;
    // With the veto lifted the sheet goes straight to the third page, without building the one
    // between.
    EXPECT_TRUE(sheet.SetActivePage(2));
    EXPECT_EQ(sheet.GetActivePage(), &sheet.c);
    EXPECT_FALSE(sheet.b.IsPageCreated()); // pages are made when first shown
}

TEST(PropertySheet, StandardButtonsCarryTheirIdsAndApplyCanGo)
{
    Sheet sheet;
    sheet.SetDeleteOnDestroy(false);
    ASSERT_TRUE(sheet.Create(nullptr, false));
    for (UINT id : {UINT(IDOK), UINT(IDCANCEL), ID_APPLY_NOW, UINT(ID_HELP)})
        EXPECT_NE(sheet.GetButton(id), nullptr) << id;
    // Apply starts disabled and is enabled once a page calls SetModified; a successful apply
    // disables it again.
    EXPECT_FALSE(sheet.GetButton(ID_APPLY_NOW)->isEnabled());
    sheet.a.SetModified();
    EXPECT_TRUE(sheet.GetButton(ID_APPLY_NOW)->isEnabled());
    EXPECT_TRUE(sheet.PressButton(ID_APPLY_NOW));
    // The first page was created with the sheet because it was the active one, so Apply reaches
    // it.
    EXPECT_EQ(sheet.a.applies, 1);
    EXPECT_EQ(sheet.c.applies, 0); // never created, nothing to apply
    EXPECT_FALSE(sheet.GetButton(ID_APPLY_NOW)->isEnabled());
    sheet.RemoveApplyButton();
    // The button is hidden rather than deleted, so looking it up by id still works.
    EXPECT_TRUE(sheet.GetButton(ID_APPLY_NOW)->isHidden());
    sheet.SetCancelText(QStringLiteral("Close"));
    EXPECT_EQ(sheet.GetButton(IDCANCEL)->text(), QStringLiteral("Close"));
    QPushButton* extra = sheet.AddButton(700, QStringLiteral("Load"));
    ASSERT_NE(extra, nullptr);
    // A button added after creation must match the sheet's font, or it would stand out beside the
    // standard ones.
    EXPECT_EQ(extra->font(), sheet.GetSafeHwnd()->font());
    int pressed = 0;
    // The command is mapped after the button was made: the handler is found by id when the click
    // comes.
    sheet.MapCommand(700, [&] { ++pressed; });
    extra->click();
    EXPECT_EQ(pressed, 1);
}

TEST(PropertySheet, PagesComeAndGoAtRunTime)
{
    Sheet sheet;
    sheet.SetDeleteOnDestroy(false);
    ASSERT_TRUE(sheet.Create(nullptr, false));
    sheet.SetActivePage(1);
    // Declared after the sheet, this page is destroyed before it, and it is taken out of the sheet
    // well before then.
    Page extra(40);
    sheet.AddPage(&extra);
    EXPECT_EQ(sheet.GetPageCount(), 4);
    EXPECT_TRUE(sheet.SetActivePage(&extra));
    sheet.RemovePage(&extra);
    EXPECT_EQ(sheet.GetPageCount(), 3);
    // The removed page was active at index 3, the last; the sheet falls back to the page now last,
    // index 2.
    EXPECT_EQ(sheet.GetActiveIndex(), 2);
    // Removing a page ahead of the active one shifts the indexes, but the active page stays the
    // same: the third page is still shown although its index is now 1.
    sheet.RemovePage(0);
    EXPECT_EQ(sheet.GetPage(0), &sheet.b);
    EXPECT_EQ(sheet.GetActivePage(), &sheet.c);
}

TEST(PropertySheet, WizardJumpsToAPageById)
{
    CPropertySheet wizard(QStringLiteral("Wizard"));
    wizard.SetDeleteOnDestroy(false);
    // The first page answers Next with 300, the id of the third page, so the second is passed
    // over.
    Page first(100, nullptr, 300), second(200), third(300);
    wizard.AddPage(&first);
    wizard.AddPage(&second);
    wizard.AddPage(&third);
    // Set before Create, which then makes the Back, Next and Finish buttons in place of OK.
    wizard.SetWizardMode();
    ASSERT_TRUE(wizard.Create(nullptr, false));
    EXPECT_NE(wizard.GetButton(ID_WIZNEXT), nullptr);
    EXPECT_EQ(wizard.GetButton(IDOK), nullptr);
    EXPECT_TRUE(wizard.PressButton(ID_WIZNEXT));
    EXPECT_EQ(wizard.GetActivePage(), &third);
    EXPECT_FALSE(second.IsPageCreated());
    EXPECT_TRUE(wizard.PressButton(ID_WIZBACK));
    // Back goes to the page before this one in the order of the list, not to the page the wizard
    // jumped from. Only now is the second page needed.
    EXPECT_EQ(wizard.GetActivePage(), &second);
    // The mask names the buttons to keep, so Next, which it leaves out, is hidden.
    wizard.SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    EXPECT_TRUE(wizard.GetButton(ID_WIZNEXT)->isHidden());
    QTimer::singleShot(0, [&] { wizard.PressButton(ID_WIZFINISH); });
    // Finish ends the loop with a result code of its own and not with IDOK.
    EXPECT_EQ(wizard.GoModal(), ID_WIZFINISH_RESULT);
}

TEST(PropertySheet, ModelessSheetForAutomationDeletesItselfOnCloseAndClearsTheOwner)
{
    Sheet* sheet = new Sheet;
    // The sheet clears this pointer when it deletes itself, so a null afterwards is the sign that
    // it is gone. Cancel and the close box must both lead there.
    sheet->SetOwnerPointer(&sheet);
    ASSERT_TRUE(sheet->Create(nullptr, false));
    EXPECT_TRUE(sheet->PressButton(IDCANCEL));
    EXPECT_EQ(sheet, nullptr);

    Sheet* closed = new Sheet;
    closed->SetOwnerPointer(&closed);
    ASSERT_TRUE(closed->Create());
    closed->GetSafeHwnd()->close(); // the close box
    EXPECT_EQ(closed, nullptr);
}

TEST(PropertySheet, LastActivePageIsKeptPerSheet)
{
    {
        Sheet sheet;
        sheet.SetDeleteOnDestroy(false);
        // The name is the key under which the last page is kept. It is set before Create because
        // Create picks the page to open on.
        sheet.SetLastPageName(QStringLiteral("Display"));
        ASSERT_TRUE(sheet.Create(nullptr, false));
        sheet.SetActivePage(2);
        // The window is destroyed inside this block so that its page is on record before the next
        // sheet is created.
        sheet.DestroyWindow();
    }
    Sheet again;
    again.SetDeleteOnDestroy(false);
    again.SetLastPageName(QStringLiteral("Display"));
    ASSERT_TRUE(again.Create(nullptr, false));
    EXPECT_EQ(again.GetActiveIndex(), 2);
    Sheet other;
    other.SetDeleteOnDestroy(false);
    // A different key does not see the page kept under "Display", so this sheet opens on its first
    // page.
    other.SetLastPageName(QStringLiteral("Other"));
    ASSERT_TRUE(other.Create(nullptr, false));
    EXPECT_EQ(other.GetActiveIndex(), 0);
}

TEST(MessageBox, PolicyAnswersNoToAYesNoBoxAndLogsIt)
{
    // One answer is queued for two boxes: the first uses it up, and the second has to fall back on
    // its default, the third button, Cancel.
    ScopedMessageBoxPolicy policy({IDNO});
    EXPECT_EQ(MessageBox(QStringLiteral("Save changes?"), QStringLiteral("Lumetra/32  WARNING"),
                         MB_YESNO | MB_ICONEXCLAMATION),
              IDNO);
    // An empty queue answers the default button.
    EXPECT_EQ(AfxMessageBox(QStringLiteral("Really?"), MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONQUESTION), IDCANCEL);
    const auto log = policy.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].severity, Severity::Warning);
    EXPECT_EQ(log[0].text, QStringLiteral("Save changes?"));
    EXPECT_EQ(log[0].caption, QStringLiteral("Lumetra/32  WARNING"));
    EXPECT_EQ(log[0].answer, IDNO);
    EXPECT_FALSE(log[0].shown);
    EXPECT_EQ(log[1].severity, Severity::Question);
    // A box raised without a caption is logged with the service's default one.
    EXPECT_EQ(log[1].caption, MessageBoxService::DefaultCaption());
}

TEST(MessageBox, ButtonSetsAndDefaults)
{
    const struct {
        std::uint32_t type;
        std::vector<int> buttons;
        // The default flag picks a button by position: the second of Yes and No is No. In the last
        // case the third button is asked of a box that has only OK, and the answer falls back to
        // OK.
        int defaultAnswer;
    } cases[] = {{MB_OK, {IDOK}, IDOK},
                 {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL},
                 {MB_YESNO, {IDYES, IDNO}, IDYES},
                 {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO},
                 {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
                 {MB_OK | MB_DEFBUTTON3, {IDOK}, IDOK}};
    for (const auto& c : cases) {
        EXPECT_EQ(ButtonsOf(c.type), c.buttons) << c.type;
        EXPECT_EQ(DefaultAnswerOf(c.type), c.defaultAnswer) << c.type;
    }
}

TEST(MessageBox, SuppressedModeAnswersTheDefaultWithoutShowing)
{
    // The service's state is shared by the whole process, so the test clears it at the start and
    // again at the end, lest suppression reach later tests.
    MessageBoxService::Reset();
    MessageBoxService::SetSuppressed(true);
    EXPECT_EQ(MessageBox(QStringLiteral("x"), QString(), MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_FALSE(MessageBoxService::Log().at(0).shown);
    MessageBoxService::Reset();
}

// While another program's call or a script runs, the program's telling boxes are kept from
// the screen (the caller learns their text), a script's questions take their default, and
// the boxes the script or client asked for itself, or a modal dialog's the user works in,
// are shown; a hidden program shows no box at all, questions included.
TEST(MessageBox, ClientCallsAndScriptsKeepTheProgramsBoxesAndAHiddenProgramShowsNone)
{
    MessageBoxService::Reset();
    const QString text = QStringLiteral("The system cannot find the file specified.");
    // Finds a message box that is on the screen by its text, or returns nullptr.
    const auto standing = [](const QString& text) -> QMessageBox* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == text)
                return box;
        return nullptr;
    };
    MessageBoxService::EnterClientCall();
    // The call returns at once with OK although nobody pressed it, and the record is marked as
    // kept.
    EXPECT_EQ(MessageBox(text, QString(), MB_OK | MB_ICONEXCLAMATION), IDOK);
    MessageBoxService::LeaveClientCall();
    MessageBoxService::EnterScript();
    EXPECT_EQ(MessageBox(QStringLiteral("Replace it?"), QString(), MB_YESNO | MB_DEFBUTTON2), IDNO);
    int asked = 0;
    {
        const ScopedUserAtScreen user; // a dialog's modal run: its boxes are the user's
        // A policy with Yes queued answers in the user's place. The default here is No, so getting
        // Yes shows that the box was not treated as a kept script question.
        MessageBoxService::SetPolicyActive(true);
        MessageBoxService::QueueAnswer(IDYES);
        asked = MessageBox(QStringLiteral("Asked in the dialog"), QString(), MB_YESNO | MB_DEFBUTTON2);
        MessageBoxService::SetPolicyActive(false);
    }
    EXPECT_EQ(asked, IDYES);
    // The user scope lifts the keeping for its block only; the script is still running after it.
    EXPECT_TRUE(MessageBoxService::InScript());
    MessageBoxService::LeaveScript();
    EXPECT_FALSE(MessageBoxService::Unattended());
    ASSERT_EQ(MessageBoxService::Log().size(), 3u);
    EXPECT_TRUE(MessageBoxService::Log()[0].kept);
    EXPECT_TRUE(MessageBoxService::Log()[1].kept);
    EXPECT_FALSE(MessageBoxService::Log()[2].kept);
    // Gives a box that was merely queued the chance to appear before its absence is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(standing(text), nullptr) << "a kept box came up";
    // The checks on the hidden mode below count log entries from zero.
    MessageBoxService::ClearLog();

    MessageBoxService::SetHiddenMode(true);
    // No default flag is given, so the first button, Yes, is the answer; the next box names its
    // second button and gets No.
    EXPECT_EQ(MessageBox(QStringLiteral("Save changes to Untitled.KXD?"), QString(),
                         MB_YESNOCANCEL | MB_ICONEXCLAMATION),
              IDYES);
    EXPECT_EQ(MessageBox(QStringLiteral("x"), QString(), MB_YESNO | MB_DEFBUTTON2), IDNO);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_TRUE(MessageBoxService::Log().at(k).hidden) << k;
        EXPECT_FALSE(MessageBoxService::Log().at(k).shown) << k;
    }
    MessageBoxService::Reset();
}

// A worker thread's telling box during another program's call comes up once the call is
// done. One whose caller names no window belongs to the program's topmost window (a dialog the
// call opened), which the window manager keeps it above, and stays up over the main window
// when that dialog goes; one that must stay on top stays on top without waiting too.
TEST(MessageBox, ABoxOfAClientsCallBelongsToTheTopmostWindowAndOutlivesIt)
{
    MessageBoxService::Reset();
    QWidget main;
    main.show();
    // Names the window that boxes fall back to. It is a local of this test, so the service must be
    // told to forget it before the test ends.
    MessageBoxService::SetMainWindow(&main);
    auto boxWith = [](const QString& text) -> QMessageBox* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == text)
                return box;
        return nullptr;
    };
    MessageBoxService::EnterClientCall();
    std::thread worker([&main] {
        EXPECT_EQ(MessageBox(QStringLiteral("unnamed"), QString(), MB_OK | MB_ICONEXCLAMATION), IDOK);
        EXPECT_EQ(MessageBox(QStringLiteral("on top"), QString(), MB_OK | MB_TOPMOST, &main), IDOK);
    });
    // Joining before events are processed works only because these boxes return to the worker
    // without waiting to be shown or closed.
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(boxWith(QStringLiteral("unnamed")), nullptr) << "up while the call goes on";
    QDialog sheet(&main); // the call opens its window after raising the box
    sheet.show();
    MessageBoxService::LeaveClientCall();
    // The box comes up through the event loop after the call has ended, so the test waits for it,
    // two seconds at most.
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxWith(QStringLiteral("unnamed")) != nullptr; }, 2000));

    QPointer<QMessageBox> unnamed = boxWith(QStringLiteral("unnamed"));
    QMessageBox* onTop = boxWith(QStringLiteral("on top"));
    ASSERT_FALSE(unnamed.isNull());
    ASSERT_NE(onTop, nullptr);
    // The sheet did not exist when the worker raised the box, so the owner is chosen when the box
    // is shown and not when it is asked for.
    EXPECT_EQ(unnamed->parentWidget(), &sheet);
    // This box named its window, so it stays with the main window even though the sheet lies
    // above.
    EXPECT_EQ(onTop->parentWidget(), &main);
    EXPECT_TRUE(onTop->windowFlags() & Qt::WindowStaysOnTopHint);

    sheet.hide();
    QCoreApplication::processEvents();
    ASSERT_FALSE(unnamed.isNull()) << "the box went with its window";
    EXPECT_TRUE(unnamed->isVisible());
    // When the sheet is hidden the box passes to the main window and stays visible.
    EXPECT_EQ(unnamed->parentWidget(), &main);
    unnamed->close();
    onTop->close();
    // Lets the closed boxes finish their events while the main window is still known to the
    // service.
    QCoreApplication::processEvents();
    MessageBoxService::SetMainWindow(nullptr);
    MessageBoxService::Reset();
}

TEST(MessageBox, AWorkerThreadCanAskAndGetsItsAnswer)
{
    ScopedMessageBoxPolicy policy;
    Qt::HANDLE answeredOn = nullptr;
    // The handler gives the answer in place of a box on the screen, and the thread id it records
    // shows that it ran.
    MessageBoxService::SetHandler([&](const MessageBoxRecord&) {
        answeredOn = QThread::currentThreadId();
        return IDRETRY;
    });
    int answer = 0;
    QThread* worker = QThread::create([&] { answer = MessageBox(QStringLiteral("Time-out"), QString(), MB_RETRYCANCEL); });
    worker->start();
    // Waits in steps of ten milliseconds and handles events between them, so work the box hands to
    // this thread can run; a plain wait would hold it up. The answer is read only once the worker
    // has finished.
    while (!worker->wait(10))
        QCoreApplication::processEvents();
    delete worker;
    EXPECT_EQ(answer, IDRETRY);
    EXPECT_NE(answeredOn, nullptr);
}

// A label's access key is a key, not a letter to show: it reaches the edit after it.
TEST(DialogControls, AccessKeysOfLabelsReachTheControlAfterThem)
{
    gdi::CPrintInfo info;
    info.maxPage = 5;
    CPrintDialog dialog(info, QStringLiteral("printer"));
    // Keyed by the raw label text, ampersand included, because that mark is what makes the access
    // key.
    std::map<QString, QWidget*> buddies;
    QWidget* from = nullptr;
    QWidget* to = nullptr;
    // The labels and controls are looked up while the dialog is running. After DoModal the
    // pointers are only compared, not followed, so it does not matter whether the widgets still
    // exist.
    QTimer::singleShot(0, [&] {
        for (QLabel* label : dialog.GetSafeHwnd()->findChildren<QLabel*>())
            buddies[label->text()] = label->buddy();
        from = dialog.GetControl(CPrintDialog::IDC_FROM);
        to = dialog.GetControl(CPrintDialog::IDC_TO);
        // Sends the command a Cancel button would send, which ends the modal loop.
        dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    dialog.DoModal();
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(buddies[QStringLiteral("&from:")], from);
    EXPECT_EQ(buddies[QStringLiteral("&to:")], to);
}
