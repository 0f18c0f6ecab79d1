// A box that commits its text by a message it posts itself when it loses the focus, in a
// dialog and in a sheet's page: every road that applies the window takes the text first,
// once; every road that cancels drops it. Real key and mouse events, offscreen.
#include "platform/framework/dialogs/Dialog.h"
#include "platform/framework/dialogs/PropertySheet.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace fw;

namespace {

// Checks when text typed into an edit box is committed as its window is applied, left or
// cancelled. Losing the focus runs a handler that counts the loss and posts kCommit, and the
// handler of that message copies the box's text into committed. The page and dialog classes copy
// committed again inside the framework's own callbacks, which shows whether the posted message ran
// before them. Each parameterised case types "typed", takes one Road out of the window, drains the
// event queue and compares the copies.
constexpr UINT kBox = 1101;
constexpr UINT kCommit = 0x8008;

// The box's commit as pages write it: posted at focus loss, run later.
template <class Base> class Committing : public Base
{
public:
    // Base is a template parameter, so its members are found only through this->. Both handlers
    // are mapped here, before CreateControls has made the box they refer to.
    template <class... A> explicit Committing(A... args) : Base(args...)
    {
        // The loss is counted here and not at the commit, so a notification shows even when its
        // posted message never runs.
        this->MapNotify(kBox, EN_KILLFOCUS, [this] {
            ++focusLosses;
            this->PostMessage(kCommit);
        });
        // The text is read when the message runs, not when the focus goes, so the box must still
        // exist by then.
        this->MapMessage(kCommit, [this](WPARAM, LPARAM) -> LRESULT {
            committed = this->GetDlgItemText(kBox);
            return 0;
        });
    }
    void CreateControls() override
    {
        // Only kBox has a focus-loss handler; leaving the second box, 1102, is not counted.
        this->AddControl(kBox, new QLineEdit(this->GetClientArea()));
        // What a page's own check sees when the page is left.
        this->AddControl(kBox + 1, new QLineEdit(this->GetClientArea()));
    }
    QLineEdit* Box() const { return this->template Control<QLineEdit>(kBox); }
    QString committed;
    int focusLosses = 0;
};

class BoxPage : public Committing<CPropertyPage>
{
public:
    BoxPage() : Committing<CPropertyPage>(40u, QStringLiteral("Box")) {}
    BOOL OnKillActive() override
    {
        // Copied before the base handler runs, so it holds what the page's own leaving code would
        // find.
        seenLeaving = committed;
        return CPropertyPage::OnKillActive();
    }
    BOOL OnApply() override
    {
        seenApplying = committed;
        return CPropertyPage::OnApply();
    }
    // Both stay empty if their handler never ran or ran ahead of the commit, so a comparison with
    // "typed" catches either.
    QString seenLeaving, seenApplying;
};

// The order of AddPage fixes the indexes: page is 0 and other is 1, which the NextPage case
// expects as the active one.
class BoxSheet : public CPropertySheet
{
public:
    BoxSheet() : CPropertySheet(QStringLiteral("Sheet")), other(50u, QStringLiteral("Other"))
    {
        AddPage(&page);
        AddPage(&other);
    }
    BoxPage page;
    CPropertyPage other;
};

class BoxDialog : public Committing<CDialog>
{
public:
    BoxDialog() : Committing<CDialog>(600u) {}
    void CreateControls() override
    {
        // This override hides the one that makes the boxes, so it has to call it or Box() would
        // find nothing.
        Committing<CDialog>::CreateControls();
        auto* ok = new QPushButton(QStringLiteral("OK"), GetClientArea());
        // On the Enter road the key goes to the box, not to a button, so OK has to be the default
        // one.
        ok->setDefault(true);
        AddControl(IDOK, ok);
        AddControl(IDCANCEL, new QPushButton(QStringLiteral("Cancel"), GetClientArea()));
    }
    void OnOK() override
    {
        seenOk = committed;
        CDialog::OnOK();
    }
    QString seenOk;
};

// The sheet suite runs all seven roads; the dialog suite leaves out ApplyClick and NextPage, which
// need a sheet.
enum class Road
{
    Enter,
    OkClick,
    ApplyClick,
    NextPage,
    CancelClick,
    Escape,
    CloseBox
};

// Serves both suites. The name becomes the test's suffix, so gtest allows only letters, digits and
// underscores in it; taken says whether the typed text must arrive.
struct SheetCase
{
    const char* name;
    Road road;
    bool taken;
};

// Focus events need an active window. A failed ASSERT returns from this function only, and the
// calling test goes on with the failure recorded.
void Activate(QWidget* window)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 2000));
}

// What is queued runs (posted messages, a window's hiding); no clock involved.
void Settle()
{
    // Handling one event may post another, as a focus loss posts the commit, so several passes are
    // made.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

void TypeInto(QLineEdit* box, const QString& text)
{
    // The click gives the box the focus first; without it there would be no focus to lose later.
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClicks(box, text);
}

} // namespace

class PendingEditSheet : public ::testing::TestWithParam<SheetCase>
{
};

TEST_P(PendingEditSheet, ApplyingRoadsTakeTheTypedTextOnceBeforeThePageIsAskedCancellingRoadsDropIt)
{
    const SheetCase& c = GetParam();
    BoxSheet sheet;
    // The sheet lives on the stack, so destroying its window must not delete the object.
    sheet.SetDeleteOnDestroy(false);
    ASSERT_TRUE(sheet.Create(nullptr, true));
    QWidget* window = sheet.GetSafeHwnd();
    Activate(window);
    TypeInto(sheet.page.Box(), QStringLiteral("typed"));
    switch (c.road) {
    case Road::Enter:
        QTest::keyClick(sheet.page.Box(), Qt::Key_Return);
        break;
    case Road::OkClick:
        QTest::mouseClick(sheet.GetButton(IDOK), Qt::LeftButton);
        break;
    case Road::ApplyClick:
        // A property sheet usually keeps Apply disabled until a page reports a change, and a
        // disabled button ignores the click.
        sheet.page.SetModified();
        QTest::mouseClick(sheet.GetButton(ID_APPLY_NOW), Qt::LeftButton);
        break;
    case Road::NextPage:
        QTest::keyClick(sheet.page.Box(), Qt::Key_Tab, Qt::ControlModifier);
        break;
    case Road::CancelClick:
        QTest::mouseClick(sheet.GetButton(IDCANCEL), Qt::LeftButton);
        break;
    case Road::Escape:
        QTest::keyClick(sheet.page.Box(), Qt::Key_Escape);
        break;
    case Road::CloseBox:
        window->close();
        break;
    }
    Settle();
    const QString expected = c.taken ? QStringLiteral("typed") : QString();
    EXPECT_EQ(sheet.page.committed.toStdString(), expected.toStdString());
    if (c.road == Road::NextPage) {
        EXPECT_EQ(sheet.page.seenLeaving.toStdString(), "typed");
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
    }
    // NextPage is left out because changing pages leaves the page without applying it.
    if (c.road == Road::ApplyClick || c.road == Road::OkClick || c.road == Road::Enter)
        EXPECT_EQ(sheet.page.seenApplying.toStdString(), "typed");
    if (c.taken) EXPECT_EQ(sheet.page.focusLosses, 1) << "one text, one focus-loss notification";
    // The window gone or hidden after a cancel: nothing arrives later either.
    Settle();
    EXPECT_EQ(sheet.page.committed.toStdString(), expected.toStdString());
    // Some roads leave the window hidden or still open; it is destroyed here, before the sheet and
    // its member pages go out of scope.
    if (sheet.IsWindow()) sheet.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Roads, PendingEditSheet,
                         ::testing::Values(SheetCase{"Enter", Road::Enter, true},
                                           SheetCase{"OkClick", Road::OkClick, true},
                                           SheetCase{"ApplyClick", Road::ApplyClick, true},
                                           SheetCase{"NextPage", Road::NextPage, true},
                                           SheetCase{"CancelClick", Road::CancelClick, false},
                                           SheetCase{"Escape", Road::Escape, false},
                                           SheetCase{"CloseBox", Road::CloseBox, false}),
                         [](const ::testing::TestParamInfo<SheetCase>& info) { return info.param.name; });

class PendingEditDialog : public ::testing::TestWithParam<SheetCase>
{
};

TEST_P(PendingEditDialog, OkSeesTheTypedTextWhateverPressedItAndCancelDropsIt)
{
    const SheetCase& c = GetParam();
    BoxDialog dialog;
    dialog.SetDeleteOnDestroy(false);
    ASSERT_TRUE(dialog.Create(nullptr, true));
    QWidget* window = dialog.GetSafeHwnd();
    Activate(window);
    TypeInto(dialog.Box(), QStringLiteral("typed"));
    // A modal loop as a script runs it on the dialog: the window is hidden, not gone, after it.
    QTimer::singleShot(0, [&] {
        switch (c.road) {
        case Road::Enter:
            QTest::keyClick(dialog.Box(), Qt::Key_Return);
            break;
        case Road::OkClick:
            QTest::mouseClick(dialog.Control<QPushButton>(IDOK), Qt::LeftButton);
            break;
        case Road::CancelClick:
            QTest::mouseClick(dialog.Control<QPushButton>(IDCANCEL), Qt::LeftButton);
            break;
        case Road::Escape:
            QTest::keyClick(dialog.Box(), Qt::Key_Escape);
            break;
        case Road::CloseBox:
            window->close();
            break;
        // ApplyClick and NextPage would land here, and nothing would then end the modal loop.
        default:
            break;
        }
    });
    // GoModal blocks, so the zero timer set above fires inside its loop and the road is taken
    // there. The lambda's references hold because the loop ends before this function does.
    EXPECT_EQ(dialog.GoModal(), c.taken ? IDOK : IDCANCEL);
    Settle();
    const QString expected = c.taken ? QStringLiteral("typed") : QString();
    EXPECT_EQ(dialog.committed.toStdString(), expected.toStdString());
    if (c.taken) {
        // OnOK copied the text before calling the base, so this proves the commit came first and
        // not merely in the end.
        EXPECT_EQ(dialog.seenOk.toStdString(), "typed");
        EXPECT_EQ(dialog.focusLosses, 1) << "one text, one focus-loss notification";
    }
    if (dialog.IsWindow()) dialog.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Roads, PendingEditDialog,
                         ::testing::Values(SheetCase{"Enter", Road::Enter, true},
                                           SheetCase{"OkClick", Road::OkClick, true},
                                           SheetCase{"CancelClick", Road::CancelClick, false},
                                           SheetCase{"Escape", Road::Escape, false},
                                           SheetCase{"CloseBox", Road::CloseBox, false}),
                         [](const ::testing::TestParamInfo<SheetCase>& info) { return info.param.name; });
