// Positions, lines, selection and formats of the rich-edit control over QTextDocument.
#include "platform/framework/richedit/RichEditCtrl.h"

#include "platform/framework/richedit/RichEditWidget.h"
#include "platform/framework/richedit/RichTextFormat.h"
#include "platform/gdi/Font.h"

#include <QAbstractTextDocumentLayout>
#include <QIODevice>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <algorithm>
#include <cmath>

namespace fw {
namespace {

// Line breaks of every convention become paragraph breaks.
QString normaliseBreaks(const QString& text)
{
    // The pair "\r\n" has to go first: were the lone '\r' replaced before it, "a\r\nb" would
    // become "a\n\nb" and gain an empty line.
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

// Callers set the kind before they touch the document, so that the widget already knows it when
// the change arrives. An edit widget that is not a RichEditWidget is left alone.
void markKind(QTextEdit* edit, EditKind kind)
{
    if (auto* w = dynamic_cast<RichEditWidget*>(edit))
        w->SetPendingKind(kind);
}

// Sets only the properties named in the mask; a merge with the result therefore leaves the other
// attributes of the text as they were.
QTextCharFormat toQt(const CHARFORMAT& cf)
{
    QTextCharFormat f;
    if (cf.dwMask & CFM_BOLD)
        f.setFontWeight((cf.dwEffects & CFE_BOLD) ? QFont::Bold : QFont::Normal);
    if (cf.dwMask & CFM_ITALIC)
        f.setFontItalic((cf.dwEffects & CFE_ITALIC) != 0);
    if (cf.dwMask & CFM_UNDERLINE)
        f.setFontUnderline((cf.dwEffects & CFE_UNDERLINE) != 0);
    if (cf.dwMask & CFM_STRIKEOUT)
        f.setFontStrikeOut((cf.dwEffects & CFE_STRIKEOUT) != 0);
    if (cf.dwMask & CFM_COLOR) {
        if (cf.dwEffects & CFE_AUTOCOLOR)
            f.clearForeground();
        else
            f.setForeground(gdi::ToQColor(cf.crTextColor));
    }
    // Twips to points: a yHeight of 240 gives 12.0. A height of zero or less is ignored even when
    // the mask names it.
    if ((cf.dwMask & CFM_SIZE) && cf.yHeight > 0)
        f.setFontPointSize(cf.yHeight / 20.0);
    if ((cf.dwMask & CFM_FACE) && !cf.szFaceName.isEmpty())
        f.setFontFamilies(QStringList{gdi::SubstituteFace(cf.szFaceName)});
    return f;
}

// The attributes of one run of text as the control reports them.
CHARFORMAT fromQt(const QTextCharFormat& f, const QFont& base, const QColor& text)
{
    // A run often carries only the properties that differ from the default, so each one it lacks
    // is read from the base font. The mask names all seven attributes; intersect narrows it later.
    CHARFORMAT cf;
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_COLOR | CFM_SIZE | CFM_FACE;
    const int weight = f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() : base.weight();
    // Weights above bold count as bold too, since CHARFORMAT has just the one flag.
    if (weight >= QFont::Bold)
        cf.dwEffects |= CFE_BOLD;
    if (f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : base.italic())
        cf.dwEffects |= CFE_ITALIC;
    if (f.hasProperty(QTextFormat::TextUnderlineStyle) ? f.fontUnderline() : base.underline())
        cf.dwEffects |= CFE_UNDERLINE;
    if (f.hasProperty(QTextFormat::FontStrikeOut) ? f.fontStrikeOut() : base.strikeOut())
        cf.dwEffects |= CFE_STRIKEOUT;
    // A run without a colour of its own reports automatic colour, yet crTextColor still holds the
    // colour it is shown in.
    if (f.hasProperty(QTextFormat::ForegroundBrush)) {
        cf.crTextColor = gdi::FromQColor(f.foreground().color());
    } else {
        cf.dwEffects |= CFE_AUTOCOLOR;
        cf.crTextColor = gdi::FromQColor(text);
    }
    // fontPointSize() is 0 when the run sets no size. Rounding keeps half points exact: 10.5
    // points become 210 twips.
    const double points = f.fontPointSize() > 0 ? f.fontPointSize() : base.pointSizeF();
    cf.yHeight = static_cast<LONG>(std::lround(points * 20));
    const QStringList families = f.fontFamilies().toStringList();
    cf.szFaceName = gdi::StoredFaceFor(families.isEmpty() ? base.family() : families.first());
    return cf;
}

// Keeps in the mask only the attributes on which a and b agree.
void intersect(CHARFORMAT& a, const CHARFORMAT& b)
{
    // The values in a stay those of the first run; only its mask shrinks. With a bold 12 point and
    // b plain 12 point, CFM_BOLD goes and CFM_SIZE stays. A bit once dropped never returns, so the
    // order of later runs does not matter.
    constexpr struct {
        DWORD mask;
        DWORD effect;
    } effects[] = {{CFM_BOLD, CFE_BOLD}, {CFM_ITALIC, CFE_ITALIC}, {CFM_UNDERLINE, CFE_UNDERLINE},
                   {CFM_STRIKEOUT, CFE_STRIKEOUT}};
    for (const auto& e : effects)
        if ((a.dwEffects & e.effect) != (b.dwEffects & e.effect))
            a.dwMask &= ~e.mask;
    // Automatic colour and an explicit colour of the same value count as different.
    if ((a.dwEffects & CFE_AUTOCOLOR) != (b.dwEffects & CFE_AUTOCOLOR) || a.crTextColor != b.crTextColor)
        a.dwMask &= ~CFM_COLOR;
    if (a.yHeight != b.yHeight)
        a.dwMask &= ~CFM_SIZE;
    if (a.szFaceName != b.szFaceName)
        a.dwMask &= ~CFM_FACE;
}

} // namespace

// QTextDocument counts a final paragraph separator even when empty, hence the minus one: "ab", a
// break and "cd" give 6 - 1 = 5, and an empty document gives 0.
long CRichEditCtrl::GetTextLength() const
{
    return m_edit ? std::max(0, m_edit->document()->characterCount() - 1) : 0;
}

int CRichEditCtrl::GetLineCount() const { return m_edit ? m_edit->document()->blockCount() : 0; }

long CRichEditCtrl::LineIndex(int line) const
{
    if (!m_edit)
        return -1;
    if (line < 0)
        line = GetCaretLine();
    const QTextBlock block = m_edit->document()->findBlockByNumber(line);
    return block.isValid() ? block.position() : -1;
}

int CRichEditCtrl::LineFromChar(long position) const
{
    if (!m_edit)
        return 0;
    if (position < 0)
        position = m_edit->textCursor().selectionStart();
    position = std::clamp<long>(position, 0, GetTextLength());
    return m_edit->document()->findBlock(static_cast<int>(position)).blockNumber();
}

int CRichEditCtrl::LineLength(long position) const
{
    if (!m_edit)
        return 0;
    // Any negative position is passed on as -1, which LineFromChar resolves to the line where the
    // selection starts. The block's length includes its separator, so one is taken off.
    const QTextBlock block = m_edit->document()->findBlockByNumber(LineFromChar(position < 0 ? -1 : position));
    return block.isValid() ? block.length() - 1 : 0;
}

// Unlike LineIndex, a negative line is not the caret's line here but yields an empty string, as
// does a line past the end.
QString CRichEditCtrl::GetLine(int line, int maxChars) const
{
    if (!m_edit || line < 0)
        return QString();
    const QTextBlock block = m_edit->document()->findBlockByNumber(line);
    if (!block.isValid())
        return QString();
    QString text = block.text();
    if (block.next().isValid())
        text += QLatin1String("\r\n");
    // The limit counts the break as well: "ab" followed by a break, cut to 3, gives "ab\r".
    // QString::left returns the whole string for a negative count, so the count is raised to 0
    // first.
    return text.left(std::max(0, maxChars));
}

// Each break takes two characters here but one position in the control. "ab", break, "cd" has 5
// positions and 6 characters, so indexes into this string must not be used with SetSel or
// LineIndex.
QString CRichEditCtrl::GetText() const
{
    if (!m_edit)
        return QString();
    QString text = m_edit->document()->toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

void CRichEditCtrl::SetText(const QString& text)
{
    if (!m_edit)
        return;
    markKind(m_edit, EditKind::Typed);
    m_edit->setPlainText(normaliseBreaks(text));
}

// Any negative start drops the selection, and any negative end, or one past the text, means the
// end of the text. With length 5, (2, -1) selects 2 to 5. A start after the end is kept: (4, 1)
// anchors at 4 and puts the caret at 1.
void CRichEditCtrl::SetSel(long start, long end)
{
    if (!m_edit)
        return;
    const long length = GetTextLength();
    // textCursor() returns a copy; the editor's own selection changes only when it is handed back
    // with setTextCursor.
    QTextCursor cursor = m_edit->textCursor();
    if (start < 0) {
        // Takes the selection away, leaving the caret where the selection ended.
        cursor.clearSelection();
        m_edit->setTextCursor(cursor);
        return;
    }
    if (end < 0 || end > length)
        end = length;
    start = std::min(start, length);
    // The first call moves anchor and caret together, the second moves the caret alone and so
    // spans the selection.
    cursor.setPosition(static_cast<int>(start));
    cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
    m_edit->setTextCursor(cursor);
}

// The smaller position comes first whichever way the selection was made. Equal values mean nothing
// is selected, which the view's command updates rely on.
void CRichEditCtrl::GetSel(long& start, long& end) const
{
    start = end = 0;
    if (!m_edit)
        return;
    const QTextCursor cursor = m_edit->textCursor();
    start = cursor.selectionStart();
    end = cursor.selectionEnd();
}

QString CRichEditCtrl::GetSelText() const
{
    if (!m_edit)
        return QString();
    // Going through the fragment gives '\n' between paragraphs; QTextCursor::selectedText() would
    // give U+2029 instead, and the replacement below would miss it.
    QString text = m_edit->textCursor().selection().toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

void CRichEditCtrl::ReplaceSel(const QString& text, bool canUndo)
{
    if (!m_edit)
        return;
    QTextDocument* doc = m_edit->document();
    QTextCursor cursor = m_edit->textCursor();
    markKind(m_edit, EditKind::Typed);
    // The undo history holds positions; a change outside it would leave them wrong.
    const bool undoWasOn = doc->isUndoRedoEnabled();
    // Switching undo off also empties the undo stack in Qt, so earlier edits cannot be undone
    // afterwards either.
    if (!canUndo)
        doc->setUndoRedoEnabled(false);
    cursor.insertText(normaliseBreaks(text));
    // Goes back to the former setting, not simply to on, so a document that kept no undo history
    // still keeps none.
    if (!canUndo)
        doc->setUndoRedoEnabled(undoWasOn);
    // The cursor now stands behind the inserted text; handing it back moves the editor's caret
    // there.
    m_edit->setTextCursor(cursor);
}

// Asks for undo explicitly, since ReplaceSel by default discards it. Without a selection nothing
// is deleted.
void CRichEditCtrl::Clear() { ReplaceSel(QString(), true); }

void CRichEditCtrl::HideSelection(bool hide)
{
    if (auto* w = dynamic_cast<RichEditWidget*>(m_edit.data()))
        w->SetSelectionHidden(hide);
}

int CRichEditCtrl::GetCaretLine() const { return m_edit ? m_edit->textCursor().blockNumber() : 0; }

int CRichEditCtrl::GetCaretColumn() const { return m_edit ? m_edit->textCursor().positionInBlock() : 0; }

int CRichEditCtrl::GetFirstVisibleLine() const
{
    if (!m_edit)
        return 0;
    // The point is in viewport coordinates, so a line scrolled partly out at the top still counts
    // as the first one.
    const QTextCursor top = m_edit->cursorForPosition(QPoint(0, 0));
    return top.blockNumber();
}

void CRichEditCtrl::LineScroll(int lines)
{
    if (!m_edit || lines == 0)
        return;
    const int target = std::clamp(GetFirstVisibleLine() + lines, 0, GetLineCount() - 1);
    const QTextBlock block = m_edit->document()->findBlockByNumber(target);
    const QRectF rect = m_edit->document()->documentLayout()->blockBoundingRect(block);
    m_edit->verticalScrollBar()->setValue(static_cast<int>(rect.top()));
}

QRect CRichEditCtrl::GetRect() const { return m_edit ? m_edit->viewport()->geometry() : QRect(); }

bool CRichEditCtrl::SetSelectionCharFormat(const CHARFORMAT& cf)
{
    if (!m_edit)
        return false;
    markKind(m_edit, EditKind::Format);
    QTextCursor cursor = m_edit->textCursor();
    const QTextCharFormat format = toQt(cf);
    // With a selection the text itself changes; without one only the format for text typed next
    // does.
    if (cursor.hasSelection())
        cursor.mergeCharFormat(format);
    else
        m_edit->mergeCurrentCharFormat(format);
    // Takes the Format mark back, so that it cannot outlast this call and label a later edit.
    if (auto* w = dynamic_cast<RichEditWidget*>(m_edit.data()))
        w->SetPendingKind(EditKind::None);
    return true;
}

DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMAT& cf) const
{
    cf = CHARFORMAT{};
    if (!m_edit)
        return 0;
    const QFont base = m_edit->document()->defaultFont();
    const QColor text = m_edit->palette().color(QPalette::Text);
    const QTextCursor cursor = m_edit->textCursor();
    if (!cursor.hasSelection()) {
        cf = fromQt(cursor.charFormat(), base, text);
        return cf.dwMask;
    }
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    bool first = true;
    // Walks the blocks the selection touches and the runs of equal format in each. The first run
    // fills cf, and each further one can only remove bits from its mask.
    for (QTextBlock block = m_edit->document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Runs that merely touch the selection are left out: for a selection from 3 to 5, a
            // run at 0 of length 3 ends at 3 and does not count.
            if (fragment.position() + fragment.length() <= start || fragment.position() >= end)
                continue;
            const CHARFORMAT run = fromQt(fragment.charFormat(), base, text);
            if (first) {
                cf = run;
                first = false;
            } else {
                intersect(cf, run);
            }
        }
    }
    // A selection of nothing but line breaks contains no runs, so the caret's format answers for
    // it.
    if (first)
        cf = fromQt(cursor.charFormat(), base, text);
    return cf.dwMask;
}

bool CRichEditCtrl::SetDefaultCharFormat(const CHARFORMAT& cf)
{
    if (!m_edit)
        return false;
    QTextDocument* doc = m_edit->document();
    // Starts from the present default, so attributes the mask leaves out keep their values.
    QFont font = doc->defaultFont();
    if ((cf.dwMask & CFM_FACE) && !cf.szFaceName.isEmpty())
        font.setFamilies(QStringList{gdi::SubstituteFace(cf.szFaceName)});
    if ((cf.dwMask & CFM_SIZE) && cf.yHeight > 0)
        font.setPointSizeF(cf.yHeight / 20.0);
    if (cf.dwMask & CFM_BOLD)
        font.setBold((cf.dwEffects & CFE_BOLD) != 0);
    if (cf.dwMask & CFM_ITALIC)
        font.setItalic((cf.dwEffects & CFE_ITALIC) != 0);
    markKind(m_edit, EditKind::Format);
    doc->setDefaultFont(font);
    m_edit->setFont(font);
    // A font holds no colour; the default one lives in the palette's Text role, where both format
    // getters read it.
    if ((cf.dwMask & CFM_COLOR)) {
        QPalette p = m_edit->palette();
        p.setColor(QPalette::Text, (cf.dwEffects & CFE_AUTOCOLOR) ? QColor(Qt::black) : gdi::ToQColor(cf.crTextColor));
        m_edit->setPalette(p);
    }
    if (auto* w = dynamic_cast<RichEditWidget*>(m_edit.data()))
        w->SetPendingKind(EditKind::None);
    return true;
}

DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMAT& cf) const
{
    cf = CHARFORMAT{};
    if (!m_edit)
        return 0;
    // An empty format makes fromQt fall back on the defaults throughout. Colour therefore comes
    // back as CFE_AUTOCOLOR, with the palette's colour in crTextColor.
    cf = fromQt(QTextCharFormat(), m_edit->document()->defaultFont(), m_edit->palette().color(QPalette::Text));
    return cf.dwMask;
}

// Restricts what the user can do; SetText and ReplaceSel still change the text.
void CRichEditCtrl::SetReadOnly(bool readOnly)
{
    if (m_edit)
        m_edit->setReadOnly(readOnly);
}

// This is the flag of the QTextDocument, separate from the one the view sets on its CDocument.
bool CRichEditCtrl::GetModify() const { return m_edit && m_edit->document()->isModified(); }

void CRichEditCtrl::SetModify(bool modified)
{
    if (m_edit)
        m_edit->document()->setModified(modified);
}

bool CRichEditCtrl::CanUndo() const { return m_edit && m_edit->document()->isUndoAvailable(); }

void CRichEditCtrl::Undo()
{
    if (m_edit)
        m_edit->undo();
}

void CRichEditCtrl::EmptyUndoBuffer()
{
    if (!m_edit)
        return;
    m_edit->document()->clearUndoRedoStacks();
}

void CRichEditCtrl::Cut()
{
    if (!m_edit)
        return;
    markKind(m_edit, EditKind::Cut);
    m_edit->cut();
}

void CRichEditCtrl::Copy()
{
    if (m_edit)
        m_edit->copy();
}

void CRichEditCtrl::Paste()
{
    if (!m_edit)
        return;
    markKind(m_edit, EditKind::Paste);
    m_edit->paste();
}

bool CRichEditCtrl::StreamIn(int format, QIODevice& device)
{
    if (!m_edit || !device.isReadable())
        return false;
    // Everything is read before the contents are touched.
    const QByteArray data = device.readAll();
    QTextDocument* doc = m_edit->document();
    markKind(m_edit, EditKind::Typed);
    if (format & SF_RTF) {
        // A file that is not rich text after all shows as plain text, as the native control does.
        QTextDocument parsed;
        // Parsing goes into a separate document, so a failed parse leaves the editor's text alone
        // until the plain-text path below replaces it.
        parsed.setDefaultFont(doc->defaultFont());
        if (RtfToDocument(data, parsed)) {
            // Replaces the text inside the existing document instead of exchanging the document,
            // so whatever is attached to it stays attached.
            QTextCursor all(doc);
            all.select(QTextCursor::Document);
            all.removeSelectedText();
            QTextCursor source(&parsed);
            source.select(QTextCursor::Document);
            all.insertFragment(source.selection());
            // The replacement was made through a cursor and would otherwise be undoable, bringing
            // back the former contents. The plain path needs no such call, as setPlainText resets
            // the history itself.
            doc->clearUndoRedoStacks();
            doc->setModified(false);
            return true;
        }
    }
    m_edit->setPlainText(normaliseBreaks(QString::fromLocal8Bit(data)));
    doc->setModified(false);
    return true;
}

bool CRichEditCtrl::StreamOut(int format, QIODevice& device) const
{
    if (!m_edit || !device.isWritable())
        return false;
    const QByteArray data = (format & SF_RTF) ? DocumentToRtf(*m_edit->document()) : GetText().toLocal8Bit();
    // A short write or an error (-1) differs from the size and so reports failure.
    return device.write(data) == data.size();
}

} // namespace fw
