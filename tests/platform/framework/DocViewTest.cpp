// Documents, views, templates and MDI frames working together.
#include "tests/platform/framework/TestClasses.h"
#include "tests/common/TestEnv.h"

#include "platform/framework/docview/DocManager.h"
#include "platform/framework/docview/MDIFrameWnd.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/MultiDocTemplate.h"
#include "platform/framework/docview/WinApp.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <gtest/gtest.h>

using namespace fw;

namespace {

// Drives documents, views, templates and MDI frames together as a user session would. A fixture
// builds an application with a main frame and two document templates; tests open documents through
// a template or by path through the application. Menu commands and window closes are sent as
// messages, and a scoped policy answers the message boxes. Pump runs pending Qt events, so it
// belongs between an action whose effect may be deferred and the check of that effect.
void Pump()
{
    // Handling one event can post another, so a few passes let short chains finish.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

QString WriteFile(const QString& name, const QByteArray& content)
{
    const QString path = QString::fromStdString(lumetra::test::MakeTempDir("doc")) + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    // The QFile destructor closes the file on return, which flushes the content before a test
    // opens the path.
    return path;
}

// GoogleTest builds a new fixture for each test, so documents, handlers and untitled counters do
// not carry over from one test to the next.
class DocViewTest : public ::testing::Test {
public:
    void SetUp() override
    {
        app = std::make_unique<CWinApp>(QStringLiteral("Lumetra/32"));
        main = new CMDIFrameWnd;
        main->SetTitle(QStringLiteral("Lumetra/32"));
        ASSERT_TRUE(main->LoadFrame(0));
        // TearDown reaches the main window through this pointer.
        app->m_pMainWnd = main;
        // The string holds the newline-separated fields of an MFC document template. The leading
        // one is empty and the fifth is the extension, given here in capitals although matching
        // ignores case.
        native = new CMultiDocTemplate(1974, "\nPellam\nPellam\nPellam Data (*.kxd)\n.KXD\nPellam.Data\nPellam Data",
                                       RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestChildFrame),
                                       RUNTIME_CLASS(CTestView));
        tiff = new CMultiDocTemplate(1975, "\nTIFF\nTIFF\nTIFF File (*.tif*)\n.TIF\nTIFF.File\nTIFF File",
                                     RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestChildFrame),
                                     RUNTIME_CLASS(CTestView));
        app->AddDocTemplate(native);
        app->AddDocTemplate(tiff);
    }
    void TearDown() override
    {
        // The order counts: documents close while their frames and the main window still exist,
        // then the main window goes, then pending events run, and the application object is
        // destroyed last.
        app->CloseAllDocuments(TRUE);
        // The pointer can still be unset here, because a failed LoadFrame check ends SetUp before
        // it is assigned.
        if (app->m_pMainWnd)
            app->m_pMainWnd->DestroyWindow();
        Pump();
        app.reset();
    }

    std::unique_ptr<CWinApp> app;
    // These raw pointers are shortcuts for the tests; the fixture deletes none of them itself.
    CMDIFrameWnd* main = nullptr;
    CMultiDocTemplate* native = nullptr;
    CMultiDocTemplate* tiff = nullptr;
};

TEST_F(DocViewTest, UpdateAllViewsGivesEveryOtherViewTheHintAndObject)
{
    // An empty path asks for a new untitled document instead of opening a file.
    CDocument* doc = native->OpenDocumentFile(QString());
    ASSERT_NE(doc, nullptr);
    CFrameWnd* second = native->CreateNewFrame(doc, nullptr);
    ASSERT_NE(second, nullptr);
    // CreateNewFrame only builds the window; this step completes it by giving the new view its
    // initial update.
    native->InitialUpdateFrame(second, doc, TRUE);
    ASSERT_EQ(doc->GetViews().size(), 2u);
    auto* first = static_cast<CTestView*>(doc->GetViews()[0]);
    auto* other = static_cast<CTestView*>(doc->GetViews()[1]);
    // Opening the windows may already have recorded updates, so both lists are emptied to make the
    // counts below exact.
    first->updates.clear();
    other->updates.clear();

    // Only the address of this object matters: it must arrive unchanged at the other view.
    CTestDoc hintObject;
    doc->UpdateAllViews(first, -3, &hintObject);
    ASSERT_EQ(other->updates.size(), 1u);
    EXPECT_EQ(other->updates[0].sender, first);
    EXPECT_EQ(other->updates[0].hint, -3);
    EXPECT_EQ(other->updates[0].object, &hintObject);
    EXPECT_TRUE(first->updates.empty()) << "the sender is not told of its own change";

    // With no sender there is no view to skip, so first gets its first entry and other its second.
    doc->UpdateAllViews(nullptr, -1);
    EXPECT_EQ(first->updates.size(), 1u);
    EXPECT_EQ(other->updates.size(), 2u);
    // Neither the second window nor the later updates may run the initial update of the first view
    // again.
    EXPECT_EQ(first->initialUpdates, 1);
}

TEST_F(DocViewTest, TwoWindowsOfOneDocumentAreNumbered)
{
    CDocument* doc = native->OpenDocumentFile(QString());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), QStringLiteral("Pellam1"));
    auto* firstFrame = static_cast<CMDIChildWnd*>(doc->GetFirstView()->GetParentFrame());
    EXPECT_EQ(firstFrame->GetWindowText(), QStringLiteral("Pellam1"));

    main->SendMessage(WM_COMMAND, ID_WINDOW_NEW, 0); // New Window on the active child
    ASSERT_EQ(doc->GetViews().size(), 2u);
    auto* secondFrame = static_cast<CMDIChildWnd*>(doc->GetViews()[1]->GetParentFrame());
    // The first window is renamed as well: the number appears as soon as a document has two
    // windows.
    EXPECT_EQ(firstFrame->GetWindowText(), QStringLiteral("Pellam1:1"));
    EXPECT_EQ(secondFrame->GetWindowText(), QStringLiteral("Pellam1:2"));

    secondFrame->SendMessage(WM_CLOSE);
    // The close may finish only in the event loop, so the views are counted after it has run.
    Pump();
    ASSERT_EQ(doc->GetViews().size(), 1u);
    EXPECT_EQ(firstFrame->GetWindowText(), QStringLiteral("Pellam1")) << "a single window loses its number";
}

TEST_F(DocViewTest, UntitledCountersArePerTemplate)
{
    EXPECT_EQ(native->OpenDocumentFile(QString())->GetTitle(), QStringLiteral("Pellam1"));
    EXPECT_EQ(native->OpenDocumentFile(QString())->GetTitle(), QStringLiteral("Pellam2"));
    // Two documents of the other template are already open, yet this one still starts at 1.
    EXPECT_EQ(tiff->OpenDocumentFile(QString())->GetTitle(), QStringLiteral("TIFF1"));
}

TEST_F(DocViewTest, TemplateIsChosenByExtensionWithoutRegardToCase)
{
    struct Case {
        const char* name;
        // A pointer to member lets the table name a fixture field, which the loop reads with
        // this->*.
        CMultiDocTemplate* DocViewTest::*expected;
    } cases[] = {
        {"run.kxd", &DocViewTest::native},
        {"RUN.KXD", &DocViewTest::native},
        {"image.tif", &DocViewTest::tiff},
        {"image.TIF", &DocViewTest::tiff},
    };
    for (const Case& c : cases) {
        const QString path = WriteFile(c.name, "data");
        CDocument* matched = nullptr;
        EXPECT_EQ((this->*c.expected)->MatchDocType(path, matched), CDocTemplate::yesAttemptNative) << c.name;
        CDocument* doc = app->OpenDocumentFile(path);
        ASSERT_NE(doc, nullptr) << c.name;
        EXPECT_EQ(doc->GetDocTemplate(), this->*c.expected) << c.name;
        EXPECT_EQ(static_cast<CTestDoc*>(doc)->content, QStringLiteral("data"));
        // Opening the same path again must return the very same document object.
        EXPECT_EQ(app->OpenDocumentFile(path), doc) << "an open file is not opened twice";
        EXPECT_EQ(doc->GetTitle(), QString(c.name));
    }
    CDocument* matched = nullptr;
    // An unknown extension is not refused; it ranks as a foreign attempt, below the native match
    // above.
    EXPECT_EQ(native->MatchDocType("/tmp/notes.txt", matched), CDocTemplate::yesAttemptForeign);
}

TEST_F(DocViewTest, SaveModifiedAnswersThroughTheMessageBoxService)
{
    const QString path = WriteFile("saved.kxd", "old");
    auto* doc = static_cast<CTestDoc*>(app->OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    doc->content = QStringLiteral("new");
    // Changing the content field does not mark the document, so the flag is set by hand;
    // SaveModified depends on it.
    doc->SetModifiedFlag();
    {
        // The list scripts the answers, and the log records each box that was asked for. The
        // policy ends with its block, so every step starts with a fresh log.
        ScopedMessageBoxPolicy policy({IDCANCEL});
        // FALSE tells the caller to abandon whatever it was about to do, such as closing.
        EXPECT_FALSE(doc->SaveModified());
        ASSERT_EQ(policy.Log().size(), 1u);
        EXPECT_EQ(policy.Log()[0].text, QStringLiteral("Save changes to saved.kxd?"));
        // The mask keeps only the button set, so an icon flag in the type does not disturb the
        // comparison.
        EXPECT_EQ(policy.Log()[0].type & MB_TYPEMASK, MB_YESNOCANCEL);
    }
    {
        ScopedMessageBoxPolicy policy({IDNO});
        // No lets the caller go on without writing. The document stays modified, which is why the
        // next block can still save it.
        EXPECT_TRUE(doc->SaveModified());
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        EXPECT_EQ(f.readAll(), QByteArray("old")) << "No keeps the file as it was";
    }
    {
        ScopedMessageBoxPolicy policy({IDYES});
        EXPECT_TRUE(doc->SaveModified());
        EXPECT_FALSE(doc->IsModified());
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        EXPECT_EQ(f.readAll(), QByteArray("new"));
    }
    {
        // No answers are scripted, since the save above cleared the flag and no box is expected.
        ScopedMessageBoxPolicy policy;
        EXPECT_TRUE(doc->SaveModified());
        EXPECT_TRUE(policy.Log().empty()) << "an unmodified document does not ask";
    }
}

TEST_F(DocViewTest, CancelOnTheLastWindowKeepsTheDocumentOpen)
{
    CDocument* doc = native->OpenDocumentFile(QString());
    doc->SetModifiedFlag();
    CFrameWnd* frame = doc->GetFirstView()->GetParentFrame();
    {
        ScopedMessageBoxPolicy policy({IDCANCEL});
        // Closing the last window of a document closes the document, so this has to ask first, and
        // Cancel must stop both.
        frame->SendMessage(WM_CLOSE);
    }
    Pump();
    EXPECT_EQ(native->GetDocuments().size(), 1u);
    EXPECT_TRUE(frame->IsWindow());
    {
        ScopedMessageBoxPolicy policy({IDNO});
        // This time the close goes through and takes the document with it, so frame is not used
        // again below.
        frame->SendMessage(WM_CLOSE);
    }
    Pump();
    EXPECT_TRUE(native->GetDocuments().empty());
}

TEST_F(DocViewTest, CommandsReachTheViewBeforeDocumentFrameAndApplication)
{
    CDocument* doc = native->OpenDocumentFile(QString());
    auto* view = static_cast<CTestView*>(doc->GetFirstView());
    auto* child = static_cast<CMDIChildWnd*>(view->GetParentFrame());
    // The main frame routes commands through its active child, so the child has to be active for
    // the view and document to be reached.
    main->MDIActivate(child);
    std::vector<QString> order;
    constexpr UINT kCmd = 33001;
    // Each target takes the command only while it is the last one left.
    struct Target {
        const char* name;
        CCmdTarget* target;
    } targets[] = {{"view", view}, {"document", doc}, {"child", child}, {"main", main}, {"app", app.get()}};
    for (const Target& t : targets) {
        // MapCommandEx handlers return whether they took the command. The name is captured by
        // value, while order is shared so that all five targets append to one list.
        t.target->MapCommandEx(kCmd, [&order, name = t.name](UINT) {
            order.push_back(name);
            return BOOL(FALSE); // let routing go on
        });
    }
    main->SendMessage(WM_COMMAND, kCmd, 0);
    EXPECT_EQ(order, (std::vector<QString>{"view", "document", "child", "main", "app"}));

    order.clear();
    bool viewRan = false;
    // A MapCommand handler returns nothing and counts as having taken the command. It also wins
    // over the logging handler mapped on this view before, as order stays empty.
    view->MapCommand(kCmd, [&viewRan] { viewRan = true; });
    main->SendMessage(WM_COMMAND, kCmd, 0);
    EXPECT_TRUE(viewRan);
    EXPECT_TRUE(order.empty()) << "a handled command goes no further";
}

TEST_F(DocViewTest, UpdateHandlersSetTheStateOfTheirActions)
{
    CDocument* doc = native->OpenDocumentFile(QString());
    auto* view = static_cast<CTestView*>(doc->GetFirstView());
    main->MDIActivate(view->GetParentFrame());
    QMenu* menu = main->AddMenu(QStringLiteral("&Acquisition"));
    // The part before the newline becomes the status tip and the part after it the tool tip.
    CFrameWnd::SetCommandString(33010, QStringLiteral("Start a run\nAcquire"));
    QAction* acquire = main->AddCommandAction(menu, 33010, QStringLiteral("&Acquire"));
    QAction* autostore = main->AddCommandAction(menu, 33011, QStringLiteral("Autostore"));
    QAction* orphan = main->AddCommandAction(menu, 33012, QStringLiteral("No handler"));
    EXPECT_EQ(acquire->statusTip(), QStringLiteral("Start a run"));
    EXPECT_EQ(acquire->toolTip(), QStringLiteral("Acquire"));

    int runs = 0;
    main->MapCommand(33010, [&runs] { ++runs; });
    main->MapCommand(33011, [] {});
    // The command handler sits on the main frame but this update handler on the view. Update
    // requests take the same route as commands, so the view can disable what the frame would run.
    view->MapUpdate(33010, [](CCmdUI* ui) { ui->Enable(FALSE); });
    main->MapUpdate(33011, [](CCmdUI* ui) {
        ui->SetCheck(1);
        ui->SetText(QStringLiteral("Autostore On"));
    });
    main->UpdateCommandUI();
    EXPECT_FALSE(acquire->isEnabled()) << "the view's handler answers first";
    EXPECT_TRUE(autostore->isChecked());
    EXPECT_EQ(autostore->text(), QStringLiteral("Autostore On"));
    EXPECT_FALSE(orphan->isEnabled()) << "a command without handler is disabled";

    // Sending the message directly bypasses the greyed menu item, so the frame itself has to check
    // the state before running the handler.
    main->SendMessage(WM_COMMAND, 33010, 0);
    EXPECT_EQ(runs, 0) << "a disabled command does not run";

    // The table of enable flags answers for commands no update handler takes.
    main->SetCommandStateSource([](UINT id) -> std::optional<CommandState> {
        // The source answers for one id only; nullopt leaves other commands to the usual rules.
        // The two values are the enabled state and the check mark.
        if (id == 33012)
            return CommandState{true, 1};
        return std::nullopt;
    });
    // Action states change only when an update runs, so the new source needs another pass to show.
    main->UpdateCommandUI();
    EXPECT_TRUE(orphan->isEnabled());
    EXPECT_TRUE(orphan->isChecked());
}

TEST_F(DocViewTest, AnUpdateHandlerThatOnlySetsTheCheckLeavesTheEnableToTheCommandHandler)
{
    QMenu* menu = main->AddMenu(QStringLiteral("&View"));
    QAction* axes = main->AddCommandAction(menu, 33030, QStringLiteral("Axes"));
    QAction* noCommand = main->AddCommandAction(menu, 33031, QStringLiteral("Check only"));
    main->UpdateCommandUI();
    ASSERT_FALSE(axes->isEnabled()) << "no window yet, no handler";

    // A window opens whose view both runs the command and only checks the item.
    CDocument* doc = native->OpenDocumentFile(QString());
    auto* view = static_cast<CTestView*>(doc->GetFirstView());
    main->MDIActivate(view->GetParentFrame());
    // A command handler on the route is what enables the item; 33031 is deliberately given none.
    view->MapCommand(33030, [] {});
    view->MapUpdate(33030, [](CCmdUI* ui) { ui->SetCheck(1); });
    view->MapUpdate(33031, [](CCmdUI* ui) { ui->SetCheck(1); });
    // The handler for 33030 sets only the check, so the enabled state must be worked out afresh
    // instead of keeping the grey from the first pass.
    main->UpdateCommandUI();
    EXPECT_TRUE(axes->isEnabled()) << "the greyed state of the empty frame does not stay";
    EXPECT_TRUE(axes->isChecked());
    EXPECT_FALSE(noCommand->isEnabled()) << "a check alone does not enable a command nothing runs";
    EXPECT_TRUE(noCommand->isChecked());
}

TEST_F(DocViewTest, AnItemRemovedByItsUpdateHandlerIsGoneWhenTheMenuFirstOpens)
{
    QMenu* menu = main->AddMenu(QStringLiteral("&Setup"));
    QAction* keep = main->AddCommandAction(menu, 33020, QStringLiteral("Keep"));
    QAction* gone = main->AddCommandAction(menu, 33021, QStringLiteral("Pulsers"));
    main->MapCommand(33020, [] {});
    // Both items have a command handler, so the removal can come only from the update handler.
    main->MapCommand(33021, [] {});
    int asked = 0;
    main->MapUpdate(33021, [&asked](CCmdUI* ui) {
        ++asked;
        ui->RemoveItem(); // no timing generator
    });
    ASSERT_EQ(menu->actions().size(), 2);
    // Emitting the signal stands in for a user opening the menu: items are updated, and removed,
    // before the menu is drawn.
    emit menu->aboutToShow();
    EXPECT_EQ(menu->actions().size(), 1);
    EXPECT_TRUE(menu->actions().contains(keep));
    EXPECT_FALSE(menu->actions().contains(gone));
    EXPECT_EQ(asked, 1);
    emit menu->aboutToShow();
    EXPECT_EQ(asked, 1) << "a removed item is not asked again";
}

TEST_F(DocViewTest, WindowCommandsArrangeTheChildren)
{
    main->GetSafeHwnd()->resize(800, 600);
    main->ShowWindow(SW_SHOW);
    CDocument* a = native->OpenDocumentFile(QString());
    CDocument* b = native->OpenDocumentFile(QString());
    auto* fa = static_cast<CMDIChildWnd*>(a->GetFirstView()->GetParentFrame());
    auto* fb = static_cast<CMDIChildWnd*>(b->GetFirstView()->GetParentFrame());
    // Lets Qt show and place the new windows before their geometry is compared.
    Pump();
    main->SendMessage(WM_COMMAND, ID_WINDOW_TILE_HORZ, 0);
    const QRect ra = fa->GetSubWindow()->geometry();
    const QRect rb = fb->GetSubWindow()->geometry();
    EXPECT_EQ(ra.width(), rb.width());
    EXPECT_FALSE(ra.intersects(rb)) << "tiled windows do not overlap";
    EXPECT_EQ(ra.x(), rb.x()) << "horizontal tiling stacks them";
    main->SendMessage(WM_COMMAND, ID_WINDOW_TILE_VERT, 0);
    // Vertical tiling puts the windows side by side, so their top edges agree.
    EXPECT_EQ(fa->GetSubWindow()->geometry().y(), fb->GetSubWindow()->geometry().y());

    // The document opened last is b, so activating the window of a shows that active document and
    // title follow the active child.
    main->MDIActivate(fa);
    EXPECT_EQ(main->MDIGetActive(), fa);
    EXPECT_EQ(main->GetActiveDocument(), a);
    EXPECT_TRUE(main->GetWindowText().endsWith(a->GetTitle()));
}

TEST_F(DocViewTest, AFloatingChildLeavesTheMdiAreaAndComesBack)
{
    CDocument* doc = native->OpenDocumentFile(QString());
    auto* child = static_cast<CMDIChildWnd*>(doc->GetFirstView()->GetParentFrame());
    CView* view = doc->GetFirstView();
    ASSERT_TRUE(child->SetFloating(TRUE));
    EXPECT_TRUE(child->IsFloating());
    // QWidget::window() gives the top-level ancestor, so it tells which window the view currently
    // lives in.
    EXPECT_TRUE(view->GetSafeHwnd()->window()->isWindow());
    EXPECT_NE(view->GetSafeHwnd()->window(), main->GetSafeHwnd()) << "the views left the main window";
    EXPECT_EQ(view->GetParentFrame(), child) << "a floating view still belongs to its frame";
    ASSERT_TRUE(child->SetFloating(FALSE));
    EXPECT_EQ(view->GetSafeHwnd()->window(), main->GetSafeHwnd());
    // Coming back means being a subwindow of the MDI area again, not merely a child somewhere in
    // the main window.
    EXPECT_TRUE(main->GetMDIClient()->subWindowList().contains(child->GetSubWindow()));
}

} // namespace
