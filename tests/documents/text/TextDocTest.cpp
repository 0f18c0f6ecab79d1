// Text documents, views and frames: print lines, ASCII lines, the read-only watch and the
// status panes.
#include "documents/AsciiDoc.h"
#include "documents/AsciiView.h"
#include "documents/PrintDoc.h"
#include "documents/PrintView.h"
#include "documents/PrintWnd.h"
#include "documents/StatTextDoc.h"
#include "documents/StatTextView.h"
#include "platform/framework/base/KeyLocks.h"
#include "platform/framework/docview/MDIFrameWnd.h"
#include "platform/framework/docview/MultiDocTemplate.h"
#include "platform/framework/docview/WinApp.h"
#include "tests/common/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>
#include <memory>

using namespace documents;

namespace {

// Runs text documents inside a small MDI application: each test opens a document through one of
// three templates, then acts on it by way of its view, its frame or the document itself. The
// results are read back from the edit control, the status panes or the window geometry. SetUp
// builds the application, main window and templates anew for each test, and TearDown takes them
// apart in the reverse direction, documents first and application last. The tests stay on one
// thread, so they process events themselves before reading state that arrives later.
class TextDocTest : public ::testing::Test {
public:
    // Makes several passes rather than one, because handling one batch of events can queue further
    // ones.
    static void Pump()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    void SetUp() override
    {
        app = std::make_unique<fw::CWinApp>(QStringLiteral("Lumetra/32"));
        main = new fw::CMDIFrameWnd;
        ASSERT_TRUE(main->LoadFrame(0));
        app->m_pMainWnd = main;
        // The string is a list of fields split by line breaks, the first one empty here. All three
        // templates share the frame class CPrintWnd and differ in their document and view classes.
        stats = new fw::CMultiDocTemplate(1977, "\nStat\nStatistics\nStatistics (*.stx)\n.STX\nPellam.StatFile\nStatistics",
                                          RUNTIME_CLASS(CStatTextDoc), RUNTIME_CLASS(CPrintWnd),
                                          RUNTIME_CLASS(CStatTextView));
        prints = new fw::CMultiDocTemplate(1978, "\nPrint\nPrint\nPrint (*.prn)\n.PRN\nPellam.PrintFile\nPrint",
                                           RUNTIME_CLASS(CPrintDoc), RUNTIME_CLASS(CPrintWnd),
                                           RUNTIME_CLASS(CPrintView));
        asciis = new fw::CMultiDocTemplate(2596, "\nASCII\nASCII\nASCII (*.txt)\n.TXT\nPellam.AsciiFile\nASCII",
                                           RUNTIME_CLASS(CAsciiDoc), RUNTIME_CLASS(CPrintWnd),
                                           RUNTIME_CLASS(CAsciiView));
        app->AddDocTemplate(stats);
        app->AddDocTemplate(prints);
        app->AddDocTemplate(asciis);
    }
    void TearDown() override
    {
        // Documents close while the main window still exists, and queued events are run before the
        // application object goes.
        app->CloseAllDocuments(TRUE);
        // If LoadFrame fails, SetUp returns before setting this pointer, yet TearDown still runs.
        if (app->m_pMainWnd)
            app->m_pMainWnd->DestroyWindow();
        Pump();
        app.reset();
    }
    // Waits (up to two seconds) for a condition the watch thread brings about.
    template <class F>
    static bool WaitFor(F condition)
    {
        QElapsedTimer t;
        t.start();
        // Events are processed between tries so that whatever is queued for this thread gets
        // delivered while it waits.
        while (!condition() && t.elapsed() < lumetra::test::PacedMs(2000)) {
            QCoreApplication::processEvents();
            QTest::qWait(10);
        }
        // Asked once more after the loop, so a condition that turns true right at the deadline
        // still counts.
        return condition();
    }

    std::unique_ptr<fw::CWinApp> app;
    // Not owned here: TearDown ends it through DestroyWindow.
    fw::CMDIFrameWnd* main = nullptr;
    fw::CMultiDocTemplate* stats = nullptr;
    fw::CMultiDocTemplate* prints = nullptr;
    fw::CMultiDocTemplate* asciis = nullptr;
    // Outlives TearDown as a member, so its files are still there while the documents close.
    QTemporaryDir dir;
};

TEST_F(TextDocTest, WriteLineAddsMissingLinesAndReplacesWholeLines)
{
    auto* doc = dynamic_cast<CPrintDoc*>(prints->OpenDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    CPrintView* view = doc->GetView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(CPrintView::GetViewCount(), 1);
    EXPECT_EQ(CPrintView::GetViewAt(0), view);

    struct Case {
        int column;
        int line;
        const char* text;
        int expectedLine; // from 0
        const char* expectedText;
    };
    const Case cases[] = {
        {0, 10, "tenth", 9, "tenth"},
        {0, 10, "ten again", 9, "ten again"},
        {3, 2, "second", 1, "   second"},
        {0, 0, "first", 0, "first"},
        {0, -4, "still first", 0, "still first"},
    };
    for (const Case& c : cases) {
        view->WriteLine(c.column, c.line, gdi::RGB(255, 0, 0), QString::fromLatin1(c.text));
        fw::CRichEditCtrl ctrl = view->GetRichEditCtrl();
        EXPECT_EQ(ctrl.GetLineCount(), 10) << c.text;
        EXPECT_EQ(ctrl.GetLine(c.expectedLine).remove(QStringLiteral("\r\n")), QString::fromLatin1(c.expectedText));
    }
    QTextCursor cursor(view->GetRichEditCtrl().widget()->document());
    // A cursor's charFormat describes the character before it, so one past the line start reads
    // the colour of the first letter of "ten again".
    cursor.setPosition(view->GetRichEditCtrl().LineIndex(9) + 1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(255, 0, 0));

    PrintLineRecord record{0, 3, gdi::RGB(0, 0, 0), QStringLiteral("by message")};
    EXPECT_TRUE(view->SendMessage(WM_PRINTVIEW_WRITELINE, 0, reinterpret_cast<fw::LPARAM>(&record)));
    EXPECT_EQ(view->GetRichEditCtrl().GetLine(2), "by message\r\n");
}

TEST_F(TextDocTest, AsciiLinesAreReplacedAndCleared)
{
    auto* doc = dynamic_cast<CAsciiDoc*>(asciis->OpenDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->IsModified());
    fw::CRichEditCtrl ctrl = doc->GetView()->GetRichEditCtrl();
    ctrl.SetText(QStringLiteral("a\r\nb\r\nc"));
    // The index counts from 0 and -1 means the last line. The replacement covers the old line
    // break, so "B" brings its own and the final "C" has none.
    doc->ReplaceLine(1, QStringLiteral("B\r\n"));
    doc->ReplaceLine(-1, QStringLiteral("C"));
    EXPECT_EQ(ctrl.GetText(), "a\r\nB\r\nC");
    doc->Clear();
    EXPECT_EQ(ctrl.GetText(), "");
}

TEST_F(TextDocTest, ReadOnlyFileShowsReadInTheStatusBarAndCloseJoinsTheWatch)
{
    const QString path = dir.filePath(QStringLiteral("stats.stx"));
    {
        // The inner scope closes the file, which writes it out before the document opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mean 12.5\r\n");
    }
    auto* doc = dynamic_cast<CStatTextDoc*>(stats->OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->IsWatching());
    EXPECT_FALSE(doc->IsReadOnly());
    auto* frame = dynamic_cast<CTextWnd*>(doc->GetViews().front()->GetParentFrame());
    ASSERT_NE(frame, nullptr);

    // Changes the attribute on disk by path, so the document can learn of it only through its
    // watch.
    ASSERT_TRUE(CTextDoc::SetFileReadOnly(path, true));
    EXPECT_TRUE(WaitFor([&] { return doc->IsReadOnly(); })) << "the watch saw the attribute change";
    frame->RefreshReadPane();
    EXPECT_EQ(frame->GetPane(ID_INDICATOR_READ)->text(), "READ");

    EXPECT_TRUE(frame->SendMessage(WM_TOGGLE_READONLY));
    EXPECT_TRUE(WaitFor([&] { return !doc->IsReadOnly(); }));
    frame->RefreshReadPane();
    // Four blanks replace the four letters of READ when the file can be written again.
    EXPECT_EQ(frame->GetPane(ID_INDICATOR_READ)->text(), "    ");

    QElapsedTimer t;
    t.start();
    doc->OnCloseDocument();
    EXPECT_LT(t.elapsed(), lumetra::test::PacedMs(1000)) << "closing joins the watch at once";
}

TEST_F(TextDocTest, WatchersAreClearedWhenTheDocumentGoes)
{
    auto* doc = dynamic_cast<CPrintDoc*>(prints->OpenDocumentFile(QString()));
    CPrintDoc* held = doc;
    CTextDoc* alsoHeld = doc;
    // The document keeps the address of the pointer variable, so that it can set the variable to
    // null; the variable must outlive the registration.
    doc->AddWatcher(&held);
    doc->AddWatcher(&alsoHeld);
    doc->RemoveWatcher(&alsoHeld);
    EXPECT_EQ(alsoHeld, nullptr) << "removal clears the pointer";
    doc->OnCloseDocument();
    // Lets work left queued by the close run before the pointer is checked.
    Pump();
    EXPECT_EQ(held, nullptr);
}

TEST_F(TextDocTest, InsertKeyDimsAndRestoresTheOverwritePane)
{
    auto* doc = dynamic_cast<CStatTextDoc*>(stats->OpenDocumentFile(QString()));
    auto* view = dynamic_cast<CTextView*>(doc->GetViews().front());
    auto* frame = dynamic_cast<CTextWnd*>(view->GetParentFrame());
    EXPECT_TRUE(view->IsInsertMode());
    EXPECT_TRUE(frame->IsPaneDimmed(ID_INDICATOR_OVR));
    // The key goes to the edit widget itself, as a user's typing would. Overwrite mode lights the
    // pane and insert mode dims it.
    QTest::keyClick(view->GetRichEditCtrl().widget(), Qt::Key_Insert);
    EXPECT_FALSE(view->IsInsertMode());
    EXPECT_FALSE(frame->IsPaneDimmed(ID_INDICATOR_OVR));
    QTest::keyClick(view->GetRichEditCtrl().widget(), Qt::Key_Insert);
    EXPECT_TRUE(frame->IsPaneDimmed(ID_INDICATOR_OVR));
    QTest::keyClicks(view->GetRichEditCtrl().widget(), QStringLiteral("ab"));
    // Lines and columns count from 1, so two letters typed into an empty document leave the caret
    // at column 3.
    EXPECT_EQ(frame->GetPane(ID_INDICATOR_LINECOL)->text(), "Ln 1,Col 3");
}

TEST_F(TextDocTest, MaximiseFillsTheClientAreaWithoutTheMaximisedState)
{
    QWidget* mainWidget = main->GetSafeHwnd();
    // The main window needs a real size on screen, or the client area compared below could be
    // empty.
    mainWidget->resize(900, 700);
    mainWidget->show();
    Pump();
    auto* doc = dynamic_cast<CStatTextDoc*>(stats->OpenDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    auto* frame = dynamic_cast<CTextWnd*>(doc->GetViews().front()->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    QMdiSubWindow* sub = frame->GetSubWindow();
    const QSize client = main->GetMDIClient()->viewport()->size();
    ASSERT_FALSE(client.isEmpty());

    // The system command, from a minimised window: restored first.
    sub->showMinimized();
    Pump();
    frame->SendMessage(fw::WM_SYSCOMMAND, 0xF030, 0);
    Pump();
    // The frame fills the area by plain geometry, so neither window state may remain set.
    EXPECT_FALSE(sub->isMinimized());
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_EQ(sub->geometry(), QRect(QPoint(0, 0), client));

    // The window's own maximise button.
    sub->setGeometry(40, 30, 200, 150);
    // Starts from a small, offset rectangle so that the full size cannot be left over from the
    // first half.
    sub->showMaximized();
    Pump();
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_EQ(sub->geometry(), QRect(QPoint(0, 0), client));
}

TEST_F(TextDocTest, CapAndNumPanesFollowTheLockKeys)
{
    auto* doc = dynamic_cast<CStatTextDoc*>(stats->OpenDocumentFile(QString()));
    auto* view = dynamic_cast<CTextView*>(doc->GetViews().front());
    auto* frame = dynamic_cast<CTextWnd*>(view->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    // The lock state is shared by the whole process, so it is cleared here and again at the end.
    fw::SetKeyLocks({});
    frame->RefreshKeyPanes();
    EXPECT_EQ(frame->GetPane(ID_INDICATOR_CAPS)->text(), "");
    EXPECT_EQ(frame->GetPane(ID_INDICATOR_NUM)->text(), "");

    // A key released with Lock and Num Lock on, as the window system reports it.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 38, 0x61, (1u << 1) | (1u << 4));
    // The key is a plain A: the lock state comes from the event's native modifier bits, 1 for Lock
    // and 4 for Num Lock.
    QCoreApplication::sendEvent(view->GetRichEditCtrl().widget(), &release);
    frame->RefreshKeyPanes();
    EXPECT_EQ(frame->GetPane(ID_INDICATOR_CAPS)->text(), "CAP");
    EXPECT_EQ(frame->GetPane(ID_INDICATOR_NUM)->text(), "NUM");

    // Just bit 4 is set this time, so CAP goes out and NUM stays, although the key released is
    // Caps Lock.
    QKeyEvent numOnly(QEvent::KeyRelease, Qt::Key_CapsLock, Qt::NoModifier, 66, 0xFFE5, 1u << 4);
    QCoreApplication::sendEvent(view->GetRichEditCtrl().widget(), &numOnly);
    frame->RefreshKeyPanes();
    EXPECT_EQ(frame->GetPane(ID_INDICATOR_CAPS)->text(), "");
    EXPECT_EQ(frame->GetPane(ID_INDICATOR_NUM)->text(), "NUM");
    fw::SetKeyLocks({});
}

} // namespace
