// The rich-edit view and its control: lines and positions, replacement without undo,
// formats, kinds of edits, streaming plain and rich text, input handlers that pass
// events on, and printing to PDF.
#include "platform/framework/richedit/RichEditDoc.h"
#include "platform/framework/richedit/RichEditView.h"
#include "platform/framework/docview/CreateContext.h"
#include "platform/gdi/PrintJob.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace fw;

namespace {

// Drives a rich-edit view through its control, its widget and its document, and checks what each
// of them reports back. TextView records the change and selection notifications, while TextWindow
// builds a document and a view joined by a create context and tears them down again. The tests
// take a control from ctrl() by value, yet edits made through one show in the next, since the text
// belongs to the view. Positions count a line break as one character although text is read out
// with CR LF, so offsets and string lengths differ.
class TextView : public CRichEditView {
public:
    void OnTextChange(const EditChange& change) override { changes.push_back(change); }
    void OnSelChange() override { ++selChanges; }
    std::vector<EditChange> changes;
    int selChanges = 0;
};

// A document with one view in a window of its own.
struct TextWindow {
    TextWindow()
    {
        doc = new CRichEditDoc;
        // The destructor deletes both objects itself, so neither the document nor the view may
        // delete itself when it is closed or destroyed.
        doc->m_bAutoDelete = FALSE;
        CCreateContext context;
        context.m_pCurrentDoc = doc;
        view = new TextView;
        view->m_bAutoDelete = FALSE;
        // An ASSERT cannot be used in a constructor because it returns, so a failure here is only
        // recorded.
        EXPECT_TRUE(view->Create(QString(), WS_CHILD | WS_VISIBLE, QRect(0, 0, 400, 300), nullptr, AFX_IDW_PANE_FIRST,
                                 &context));
        // With wrapping off, line numbers depend on the breaks in the text alone and not on the
        // 400-pixel width.
        view->SetWordWrap(WrapNone);
    }
    ~TextWindow()
    {
        // The window goes first, while the view and the document it shows are both still alive.
        view->DestroyWindow();
        delete view;
        delete doc;
    }
    CRichEditCtrl ctrl() const { return view->GetRichEditCtrl(); }
    CRichEditDoc* doc;
    TextView* view;
};

} // namespace

TEST(RichEdit, LinesCountTheEmptyLineAfterTheLastBreakAndPositionsCountOnePerBreak)
{
    TextWindow w;
    CRichEditCtrl c = w.ctrl();
    EXPECT_EQ(c.GetLineCount(), 1); // an empty control has one line
    c.ReplaceSel(QStringLiteral("Option Explicit\r\nSub Main()\r\n"));
    EXPECT_EQ(c.GetLineCount(), 3);
    // 27 in all: 15 letters, a break, 10 letters, a break. The same text read by GetText has 29
    // characters, as each break becomes two.
    EXPECT_EQ(c.GetTextLength(), 15 + 1 + 10 + 1);
    EXPECT_EQ(c.LineIndex(1), 16);
    EXPECT_EQ(c.LineIndex(2), 27);
    EXPECT_EQ(c.LineIndex(3), -1);
    EXPECT_EQ(c.LineFromChar(20), 1);
    EXPECT_EQ(c.LineLength(20), 10);
    EXPECT_EQ(c.GetLine(0), QStringLiteral("Option Explicit\r\n"));
    // The second argument caps the number of characters returned.
    EXPECT_EQ(c.GetLine(0, 6), QStringLiteral("Option"));
    EXPECT_EQ(c.GetLine(2), QString());
    EXPECT_EQ(c.GetText(), QStringLiteral("Option Explicit\r\nSub Main()\r\n"));
    // The caret stands after the inserted text: line 2, column 0.
    EXPECT_EQ(c.GetCaretLine(), 2);
    EXPECT_EQ(c.GetCaretColumn(), 0);
    c.SetSel(c.LineIndex(1) + 4, c.LineIndex(1) + 4);
    EXPECT_EQ(c.GetCaretLine(), 1);
    EXPECT_EQ(c.GetCaretColumn(), 4);
}

TEST(RichEdit, ReplacingALineSelectionRewritesItAndCannotBeUndone)
{
    TextWindow w;
    CRichEditCtrl c = w.ctrl();
    // Bare line feeds go in here, and the text still reads back with CR LF below.
    c.ReplaceSel(QStringLiteral("one\ntwo\nthree\n"), true);
    EXPECT_TRUE(c.CanUndo());
    // Select line 1 with its break and replace it, as the recorders rewrite their last line.
    c.SetSel(c.LineIndex(1), c.LineIndex(2));
    EXPECT_EQ(c.GetSelText(), QStringLiteral("two\r\n"));
    c.ReplaceSel(QStringLiteral("      TWO\r\n"), false);
    EXPECT_EQ(c.GetText(), QStringLiteral("one\r\n      TWO\r\nthree\r\n"));
    // The first insertion could be undone, but a replacement made with false drops that step as
    // well, so Undo below has nothing to do.
    EXPECT_FALSE(c.CanUndo());
    c.Undo();
    EXPECT_EQ(c.GetText(), QStringLiteral("one\r\n      TWO\r\nthree\r\n"));
    c.SetSel(0, -1);
    EXPECT_EQ(c.GetSelText().size(), c.GetText().size());
}

TEST(RichEdit, SelectionFormatsReportWhichAttributesAreUniform)
{
    TextWindow w;
    CRichEditCtrl c = w.ctrl();
    c.ReplaceSel(QStringLiteral("Dim x"));
    CHARFORMAT blue;
    // CFM_BOLD is in the mask without CFE_BOLD in the effects, which sets the weight to not bold
    // instead of leaving it alone.
    blue.dwMask = CFM_COLOR | CFM_BOLD;
    blue.crTextColor = gdi::RGB(0, 0, 255);
    c.SetSel(0, 3);
    ASSERT_TRUE(c.SetSelectionCharFormat(blue));

    CHARFORMAT got;
    // The returned mask names the attributes that are the same over the whole selection; a field
    // of got means something only if its bit is set.
    const DWORD mask = c.GetSelectionCharFormat(got);
    EXPECT_TRUE(mask & CFM_COLOR);
    EXPECT_EQ(got.crTextColor, gdi::RGB(0, 0, 255));
    EXPECT_EQ(got.dwEffects & CFE_AUTOCOLOR, 0u);
    EXPECT_TRUE(mask & CFM_BOLD);
    EXPECT_EQ(got.dwEffects & CFE_BOLD, 0u);

    c.SetSel(0, 5); // blue "Dim" and automatic " x": the colour is not uniform
    EXPECT_FALSE(c.GetSelectionCharFormat(got) & CFM_COLOR);

    CHARFORMAT bold;
    bold.dwMask = CFM_BOLD;
    bold.dwEffects = CFE_BOLD;
    // The selection still has two colours, but the weight is now the same throughout, so CFM_BOLD
    // is reported.
    c.SetSelectionCharFormat(bold);
    EXPECT_TRUE(c.GetSelectionCharFormat(got) & CFM_BOLD);
    EXPECT_TRUE(got.dwEffects & CFE_BOLD);
}

TEST(RichEdit, DefaultFaceAndSizeApplyToTextWithoutItsOwn)
{
    TextWindow w;
    CRichEditCtrl c = w.ctrl();
    c.ReplaceSel(QStringLiteral("text"));
    CHARFORMAT cf;
    cf.dwMask = CFM_FACE | CFM_SIZE;
    cf.szFaceName = QStringLiteral("Arial");
    // Heights are in twips, twenty to a point, so 12 points are 240.
    cf.yHeight = 12 * 20;
    ASSERT_TRUE(c.SetDefaultCharFormat(cf));
    CHARFORMAT got;
    c.GetDefaultCharFormat(got);
    EXPECT_EQ(got.szFaceName, QStringLiteral("Arial")); // stored under its own name
    EXPECT_EQ(got.yHeight, 240);
    c.SetSel(0, 4);
    // The text was given no size of its own, so the selection reports the default one.
    c.GetSelectionCharFormat(got);
    EXPECT_EQ(got.yHeight, 240);
    // The widget draws with the substitute family, while the format above keeps the name it was
    // given.
    EXPECT_EQ(w.view->GetEditWidget()->document()->defaultFont().family(), QStringLiteral("Liberation Sans"));
}

TEST(RichEdit, EachChangeIsReportedWithItsKind)
{
    TextWindow w;
    RichEditWidget* edit = w.view->GetEditWidget();
    edit->setFocus();
    // The cases run in order on one text and build on each other: "a", "abc", "ab", then "b" after
    // Delete at the start. Return puts a break before it, Cut takes that break and Paste needs it
    // on the clipboard. Moving a case changes what the later ones act on.
    const struct {
        const char* what;
        std::function<void()> act;
        EditKind kind;
    } cases[] = {
        {"typed letter", [&] { QTest::keyClick(edit, Qt::Key_A); }, EditKind::Typed},
        {"program replacement", [&] { w.ctrl().ReplaceSel(QStringLiteral("bc")); }, EditKind::Typed},
        {"backspace", [&] { QTest::keyClick(edit, Qt::Key_Backspace); }, EditKind::BackspaceKey},
        {"delete", [&] { w.ctrl().SetSel(0, 0); QTest::keyClick(edit, Qt::Key_Delete); }, EditKind::DeleteKey},
        {"return", [&] { QTest::keyClick(edit, Qt::Key_Return); }, EditKind::Typed},
        {"cut", [&] { w.ctrl().SetSel(0, 1); w.ctrl().Cut(); }, EditKind::Cut},
        {"paste", [&] { w.ctrl().Paste(); }, EditKind::Paste},
        {"colour", [&] {
             CHARFORMAT cf;
             cf.dwMask = CFM_COLOR;
             w.ctrl().SetSel(0, 1);
             w.ctrl().SetSelectionCharFormat(cf);
         }, EditKind::Format},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so an earlier change cannot pass for this one; only the last
        // change counts if an action reports several.
        w.view->changes.clear();
        c.act();
        ASSERT_FALSE(w.view->changes.empty()) << c.what;
        EXPECT_EQ(w.view->changes.back().kind, c.kind) << c.what;
    }
    // Only edits of the text mark the document.
    w.doc->SetModifiedFlag(FALSE);
    CHARFORMAT cf;
    cf.dwMask = CFM_BOLD;
    cf.dwEffects = CFE_BOLD;
    w.ctrl().SetSel(0, -1);
    w.ctrl().SetSelectionCharFormat(cf);
    EXPECT_FALSE(w.doc->IsModified());
    w.ctrl().ReplaceSel(QStringLiteral("x"));
    EXPECT_TRUE(w.doc->IsModified());
    EXPECT_GT(w.view->selChanges, 0);
}

TEST(RichEdit, AKeyHandlerDecidesWhetherTheEditorSeesTheKey)
{
    TextWindow w;
    std::vector<WPARAM> keys;
    bool passOn = false;
    // Returning 0 keeps the key from the editor, while Default() hands on the message being
    // handled.
    w.view->MapMessage(WM_KEYDOWN, [&](WPARAM key, LPARAM) {
        keys.push_back(key);
        return passOn ? w.view->Default() : LRESULT(0);
    });
    RichEditWidget* edit = w.view->GetEditWidget();
    QTest::keyClick(edit, Qt::Key_Q);
    EXPECT_EQ(w.ctrl().GetText(), QString()); // swallowed by the handler
    passOn = true;
    QTest::keyClick(edit, Qt::Key_Q);
    EXPECT_EQ(w.ctrl().GetText(), QStringLiteral("q"));
    // The handler saw both presses, the swallowed one and the one passed on.
    EXPECT_EQ(keys, (std::vector<WPARAM>{Qt::Key_Q, Qt::Key_Q}));

    // The Insert key switches to overwrite mode when it reaches the editor.
    QTest::keyClick(edit, Qt::Key_Insert);
    EXPECT_TRUE(edit->overwriteMode());
}

TEST(RichEdit, DocumentsStreamPlainTextWithCrLfAndRichTextWithColours)
{
    TextWindow w;
    CRichEditCtrl c = w.ctrl();
    // Braces and the backslash are control characters in RTF, so they survive the round trip only
    // if they are escaped on writing and restored on reading.
    c.ReplaceSel(QStringLiteral("red {line}\r\nplain \\ line"));
    c.SetSel(0, 3);
    CHARFORMAT red;
    red.dwMask = CFM_COLOR | CFM_BOLD;
    red.dwEffects = CFE_BOLD;
    red.crTextColor = gdi::RGB(255, 0, 0);
    c.SetSelectionCharFormat(red);

    QTemporaryDir dir;
    const QString plainPath = dir.filePath(QStringLiteral("out.txt"));
    const QString richPath = dir.filePath(QStringLiteral("out.prn"));
    // m_bRTF picks the format for saving and loading alike; it stays TRUE for both loads below.
    w.doc->m_bRTF = FALSE;
    ASSERT_TRUE(w.doc->OnSaveDocument(plainPath));
    QFile plain(plainPath);
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    // Raw bytes are compared: nothing is escaped in plain text and no break is added at the end.
    EXPECT_EQ(plain.readAll(), QByteArray("red {line}\r\nplain \\ line"));
    w.doc->m_bRTF = TRUE;
    ASSERT_TRUE(w.doc->OnSaveDocument(richPath));

    // Read back into an emptied document: same text, same colour and weight.
    w.doc->DeleteContents();
    EXPECT_EQ(c.GetText(), QString());
    ASSERT_TRUE(w.doc->OnOpenDocument(richPath));
    EXPECT_FALSE(w.doc->IsModified());
    EXPECT_EQ(c.GetText(), QStringLiteral("red {line}\r\nplain \\ line"));
    c.SetSel(0, 3);
    CHARFORMAT got;
    const DWORD mask = c.GetSelectionCharFormat(got);
    ASSERT_TRUE(mask & CFM_COLOR);
    EXPECT_EQ(got.crTextColor, gdi::RGB(255, 0, 0));
    EXPECT_TRUE(got.dwEffects & CFE_BOLD);
    // Characters 4 to 8 are "{lin", outside the red word, and must come back with the automatic
    // colour, not with one fixed by the file.
    c.SetSel(4, 8);
    c.GetSelectionCharFormat(got);
    EXPECT_TRUE(got.dwEffects & CFE_AUTOCOLOR);

    // A plain file opened as rich text shows as it is.
    ASSERT_TRUE(w.doc->OnOpenDocument(plainPath));
    EXPECT_EQ(c.GetText(), QStringLiteral("red {line}\r\nplain \\ line"));
}

TEST(RichEdit, PrintingTwoPagesOfTextGivesATwoPagePdf)
{
    TextWindow w;
    CRichEditCtrl c = w.ctrl();
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("Line %1\r\n").arg(i);
    c.ReplaceSel(text);
    w.view->m_rectMargin = QMargins(720, 720, 720, 720);
    // The page count at the printer's resolution; trim the text to two pages.
    const int dpi = 1200;
    // A4 upright at 1200 dots an inch: 9917 / 1200 is about 8.26 inches and 14033 / 1200 about
    // 11.69.
    const QSize a4(9917, 14033);
    const int pages = w.view->CountPages(a4, dpi);
    ASSERT_GE(pages, 2);
    while (w.view->CountPages(a4, dpi) > 2) {
        c.SetSel(c.LineIndex(c.GetLineCount() - 40), -1);
        c.ReplaceSel(QString());
    }
    ASSERT_EQ(w.view->CountPages(a4, dpi), 2);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text.pdf"));
    gdi::CPrintInfo info;
    EXPECT_EQ(w.view->PrintToPdf(path, info), 2);
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QString bytes = QString::fromLatin1(pdf.readAll());
    // The character after /Page must not be an s, which leaves out the /Pages node of the page
    // tree. Latin-1 turns each byte into one character, so binary data does not upset the search.
    EXPECT_EQ(bytes.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))), 2);
}
