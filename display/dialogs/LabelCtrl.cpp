// Text label with path or end ellipsis.
#include "display/dialogs/LabelCtrl.h"

#include "platform/framework/dialogs/Dialog.h"
#include "platform/gdi/DC.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPalette>

using namespace fw;

namespace {

const QString kEllipsis = QStringLiteral("...");

// The longest start of text that fits width with the ellipsis after it.
QString FitWithEllipsisAtEnd(const QString& text, const QFontMetrics& metrics, int width, const QString& tail)
{
    // Drops one character per round and measures the finished candidate, so the first fit is the
    // longest. At n = 0 only the ellipsis and tail remain; if even those are too wide, the result
    // is empty.
    for (qsizetype n = text.size(); n >= 0; --n) {
        const QString candidate = text.left(n) + kEllipsis + tail;
        if (metrics.horizontalAdvance(candidate) <= width) return candidate;
    }
    return QString();
}

} // namespace

// Paints the label's widget (one made by the label, or a dialog's control it took over).
class TextLabelPainter : public QObject
{
public:
    TextLabelPainter(CTextLabel* label, QObject* parent) : QObject(parent), m_label(label) {}
    // The painter is a child of the widget, so it can outlive the label. With the pointer cleared,
    // eventFilter lets paint events through and the control draws itself again.
    void Forget() { m_label = nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !m_label) return false;
        m_label->Paint(static_cast<QWidget*>(watched));
        // Swallows the event; otherwise a QLabel would draw its full text over the shortened one.
        return true;
    }

private:
    CTextLabel* m_label;
};

CTextLabel::CTextLabel(std::uint32_t format, int pathEllipsis)
    : m_bPathEllipsis(pathEllipsis), m_nFormat(format)
{
}

CTextLabel::~CTextLabel()
{
    if (m_painter) m_painter->Forget();
}

QWidget* CTextLabel::CreateWidget(QWidget* parent, const CREATESTRUCT& cs)
{
    auto* w = new QWidget(parent);
    w->setGeometry(cs.rect);
    m_painter = new TextLabelPainter(this, w);
    w->installEventFilter(m_painter);
    return w;
}

BOOL CTextLabel::SubclassDlgItem(UINT id, CDialog* parent)
{
    QWidget* control = parent ? parent->GetControl(id) : nullptr;
    // Fails on a null parent, an unknown id, or while an earlier control is still held; the
    // guarded pointer turns null when that control goes.
    if (!control || m_subclassed) return FALSE;
    m_subclassed = control;
    m_painter = new TextLabelPainter(this, control);
    control->installEventFilter(m_painter);
    control->update();
    return TRUE;
}

QString CTextLabel::LabelText() const
{
    // A control taken over supplies the text itself, a QLabel by its text and another widget by
    // its window title.
    if (QWidget* w = m_subclassed.data()) {
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
        return w->windowTitle();
    }
    return GetWindowText();
}

QString CTextLabel::ElideText(const QString& text, const QFontMetrics& metrics, int width, bool pathEllipsis)
{
    if (metrics.horizontalAdvance(text) <= width) return text;
    if (pathEllipsis) {
        // Keep the last part of the path whole and shorten what leads to it.
        const qsizetype slash =
            std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
        // In "/data/runs/a.dat" slash is 10: the tail "/a.dat" stays and "/data/runs" shrinks, for
        // instance to "/data/r.../a.dat". If not even "..." and the tail fit, they are returned
        // anyway, wider than width. With no separator, or one only at the start, the text is cut
        // at its end.
        if (slash > 0) {
            const QString tail = text.mid(slash);
            const QString fitted = FitWithEllipsisAtEnd(text.left(slash), metrics, width, tail);
            if (!fitted.isEmpty()) return fitted;
            return kEllipsis + tail;
        }
    }
    return FitWithEllipsisAtEnd(text, metrics, width, QString());
}

QString CTextLabel::ShownText(int width) const
{
    // Measures with the font Paint draws with, the parent's before the widget's own; otherwise the
    // fitted text could overrun the rectangle.
    QWidget* w = m_subclassed ? m_subclassed.data() : widget();
    QFont font = w && w->parentWidget() ? w->parentWidget()->font() : (w ? w->font() : QFont());
    return ElideText(LabelText(), QFontMetrics(font), width, m_bPathEllipsis != 0);
}

void CTextLabel::Paint(QWidget* target)
{
    QPainter painter(target);
    const QRect client = target->rect();
    painter.fillRect(client, target->palette().color(QPalette::Button)); // the button face
    painter.setFont(target->parentWidget() ? target->parentWidget()->font() : target->font());
    painter.setPen(target->palette().color(QPalette::ButtonText));
    int flags = Qt::TextSingleLine;
    flags |= (m_nFormat & gdi::DT_CENTER)  ? Qt::AlignHCenter
             : (m_nFormat & gdi::DT_RIGHT) ? Qt::AlignRight
                                           : Qt::AlignLeft;
    flags |= (m_nFormat & gdi::DT_VCENTER)  ? Qt::AlignVCenter
             : (m_nFormat & gdi::DT_BOTTOM) ? Qt::AlignBottom
                                            : Qt::AlignTop;
    painter.drawText(client, flags, ShownText(client.width()));
}

LRESULT CTextLabel::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETTEXT) {
        // The base handles the new text first; the repaint then shortens it afresh.
        CWnd::DefWindowProc(message, wParam, lParam);
        if (QWidget* w = widget()) w->update();
        return TRUE;
    }
    // Paint fills the whole rectangle itself, so no separate erase is needed.
    if (message == WM_ERASEBKGND) return TRUE;
    return CWnd::DefWindowProc(message, wParam, lParam);
}
