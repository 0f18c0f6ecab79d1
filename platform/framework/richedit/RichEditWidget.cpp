// Edit-kind tracking of the rich-edit widget.
#include "platform/framework/richedit/RichEditWidget.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextDocument>

namespace fw {
namespace {

// Keys that produce a character: Return and Tab count, as they insert one.
bool isCharacter(const QString& text)
{
    if (text.isEmpty())
        return false;
    // Only the first character decides. Control characters other than Return, newline and Tab are
    // not printable, so such a key is reported as OtherKey.
    const QChar c = text.at(0);
    return c.isPrint() || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t');
}

} // namespace

RichEditWidget::RichEditWidget(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false); // pasted text takes the format at the caret, as typed text does
    // The connection is to the document present now; a document installed later with setDocument()
    // would not report here.
    connect(document(), &QTextDocument::contentsChange, this, &RichEditWidget::contentsChanged);
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (onSelChange)
            onSelChange();
    });
    // Moving the caret and changing the selection are separate Qt signals. One action can raise
    // both, so the owner's onSelChange must bear repeated calls.
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        if (onSelChange)
            onSelChange();
    });
}

void RichEditWidget::contentsChanged(int position, int removed, int added)
{
    // Qt reports a format-only change as the same count removed and added.
    EditChange change{m_pending == EditKind::None ? EditKind::Other : m_pending, position, removed, added};
    // A kind serves one change, while Format stays until another kind is set, so a run of format
    // changes keeps its label. The reset comes before onChange, which may therefore set a new
    // kind.
    if (m_pending != EditKind::Format)
        m_pending = EditKind::None;
    if (onChange)
        onChange(change);
}

void RichEditWidget::keyPressEvent(QKeyEvent* event)
{
    // The Insert key switches between insert and overwrite, as in the native control.
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        setOverwriteMode(!overwriteMode());
        event->accept();
        return;
    }
    // The kind must be set before the base class handles the key, because contentsChanged runs
    // inside that call. Cut is tested before Delete, since Shift+Delete may match it.
    if (event->matches(QKeySequence::Cut))
        m_pending = EditKind::Cut;
    else if (event->matches(QKeySequence::Paste))
        m_pending = EditKind::Paste;
    else if (event->key() == Qt::Key_Backspace)
        m_pending = EditKind::BackspaceKey;
    else if (event->key() == Qt::Key_Delete)
        m_pending = EditKind::DeleteKey;
    else if (isCharacter(event->text()))
        m_pending = EditKind::Typed;
    else
        m_pending = EditKind::OtherKey;
    QTextEdit::keyPressEvent(event);
    // A key that changed nothing, such as an arrow, leaves its kind unused; clearing it keeps it
    // from labelling the next change.
    if (m_pending != EditKind::Format)
        m_pending = EditKind::None;
}

void RichEditWidget::insertFromMimeData(const QMimeData* source)
{
    // A drop or a menu command arrives with no key before it and counts as Paste; a kind already
    // set stands.
    if (m_pending == EditKind::None)
        m_pending = EditKind::Paste;
    QTextEdit::insertFromMimeData(source);
}

void RichEditWidget::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    if (onFocusIn)
        onFocusIn();
}

void RichEditWidget::ForwardKeyEvent(QKeyEvent* event)
{
    if (!event)
        return;
    if (event->type() == QEvent::KeyPress)
        keyPressEvent(event);
    else if (event->type() == QEvent::KeyRelease)
        keyReleaseEvent(event);
}

void RichEditWidget::ForwardMouseEvent(QMouseEvent* event)
{
    if (!event)
        return;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        mousePressEvent(event);
        break;
    case QEvent::MouseButtonRelease:
        mouseReleaseEvent(event);
        break;
    case QEvent::MouseButtonDblClick:
        mouseDoubleClickEvent(event);
        break;
    default:
        break;
    }
}

void RichEditWidget::SetSelectionHidden(bool hidden)
{
    // Hiding twice would store the altered palette in m_shownPalette, and showing again could not
    // bring the highlight back.
    if (hidden == m_selectionHidden)
        return;
    m_selectionHidden = hidden;
    if (hidden) {
        m_shownPalette = palette();
        QPalette p = m_shownPalette;
        p.setBrush(QPalette::Highlight, p.brush(QPalette::Base));
        p.setBrush(QPalette::HighlightedText, p.brush(QPalette::Text));
        setPalette(p);
    } else {
        setPalette(m_shownPalette);
    }
}

} // namespace fw
