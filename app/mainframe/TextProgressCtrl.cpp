// Text progress control.
#include "app/mainframe/TextProgressCtrl.h"

#include "app/mainframe/MemDC.h"
#include "platform/gdi/DC.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPalette>
#include <QWidget>
#include <cmath>

using namespace fw;

// Draws a two-coloured progress bar whose label changes colour where the bar's edge crosses it.
// SetPos turns the position into a bar width in pixels and repaints through the widget, whose
// paint event calls back into the control's OnPaint and from there Paint. The label is the window
// text, which DefWindowProc keeps in m_strLabel. The window must exist before SetPos stores
// anything. The widget holds a plain pointer to its control, which the control's destructor
// clears.
class TextProgressWidget : public QWidget
{
public:
    TextProgressWidget(CTextProgressCtrl* ctrl, QWidget* parent) : QWidget(parent), m_ctrl(ctrl)
    {
        // The control paints every pixel itself; no background erase.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // After this a late paint event draws nothing instead of calling a destroyed control.
    void Forget() { m_ctrl = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_ctrl) m_ctrl->OnPaint();
    }

private:
    CTextProgressCtrl* m_ctrl;
};

namespace {

gdi::COLORREF SystemColor(QPalette::ColorRole role)
{
    return gdi::FromQColor(QApplication::palette().color(QPalette::Active, role));
}

} // namespace

// Colours are read from the palette once, here; a later palette change does not reach them.
CTextProgressCtrl::CTextProgressCtrl()
    : m_crBar(SystemColor(QPalette::Highlight)), m_crBack(SystemColor(QPalette::Base)),
      m_crLabelOnBack(SystemColor(QPalette::Highlight)), m_crLabelOnBar(SystemColor(QPalette::Base))
{
}

CTextProgressCtrl::~CTextProgressCtrl()
{
    // Must come before DestroyWindow and while the members still exist; without a widget the cast
    // gives null.
    if (auto* w = dynamic_cast<TextProgressWidget*>(m_hWnd.data())) w->Forget();
    if (IsWindow()) DestroyWindow();
}

BOOL CTextProgressCtrl::Create(DWORD style, const QRect& rect, CWnd* parent, UINT id)
{
    // No width is known yet, so even a first position with a bar of 0 pixels repaints.
    m_cxLastBar = -1;
    return CWnd::Create(QString(), style, rect, parent, id);
}

QWidget* CTextProgressCtrl::CreateWidget(QWidget* parent, const CREATESTRUCT& cs)
{
    auto* w = new TextProgressWidget(this, parent);
    w->setGeometry(cs.rect);
    return w;
}

// Neither repaints nor pulls the position into the new range; the change shows at the next paint.
void CTextProgressCtrl::SetRange(int lower, int upper)
{
    m_nLower = lower;
    m_nUpper = upper;
}

void CTextProgressCtrl::GetRange(int& lower, int& upper) const
{
    lower = m_nLower;
    upper = m_nUpper;
}

double CTextProgressCtrl::Fraction() const
{
    if (m_nUpper <= m_nLower) return 0.0;
    // Converted to double before subtracting, so a very wide range cannot overflow int. The result
    // is not clamped: 150 in 0 to 100 gives 1.5.
    return (static_cast<double>(m_nPosition) - m_nLower) / (static_cast<double>(m_nUpper) - m_nLower);
}

int CTextProgressCtrl::BarWidth(int clientWidth) const
{
    if (m_nUpper <= m_nLower) return 0;
    // Cut, not rounded: position 25 of 0 to 100 on 150 pixels is 37.5 and gives 37.
    return static_cast<int>(std::trunc(clientWidth * Fraction()));
}

int CTextProgressCtrl::SetPos(int position)
{
    if (!IsWindow()) return -1;
    const int previous = m_nPosition;
    m_nPosition = position;
    // On 50 pixels, positions 10 and 11 of 0 to 100 both give 5, so going from one to the other
    // asks for no repaint.
    const int bar = BarWidth(GetClientRect().width());
    // Only a change of the bar's pixel width repaints, so a label can lag behind the
    // position until the width moves.
    if (bar != m_cxLastBar) {
        m_cxLastBar = bar;
        RedrawNow();
    }
    return previous;
}

int CTextProgressCtrl::StepIt()
{
    // Does not wrap or stop at the upper limit.
    return SetPos(m_nPosition + m_nStep);
}

int CTextProgressCtrl::OffsetPos(int delta)
{
    return SetPos(m_nPosition + delta);
}

int CTextProgressCtrl::SetStep(int step)
{
    m_nStep = step;
    return m_nStep;
}

void CTextProgressCtrl::SetShowLabel(BOOL show)
{
    // Compared as truth values, so two different nonzero arguments count as the same state.
    const BOOL changed = (show != FALSE) != (m_bShowLabel != FALSE);
    m_bShowLabel = show;
    if (changed && IsWindow()) Invalidate(TRUE);
}

void CTextProgressCtrl::RedrawNow()
{
    ++m_repaints;
    // repaint() paints at once, so progress shows even while the caller keeps the event loop
    // waiting.
    if (QWidget* w = m_hWnd.data()) w->repaint();
}

QString CTextProgressCtrl::LabelText() const
{
    if (!m_bShowLabel || m_nUpper <= m_nLower) return QString();
    if (!m_strLabel.isEmpty()) return m_strLabel;
    // Cut to whole percent: position 1 of 0 to 3 reads 33%.
    return QStringLiteral("%1%").arg(static_cast<int>(std::trunc(Fraction() * 100.0)));
}

void CTextProgressCtrl::Paint(gdi::CDC& target, const QRect& client)
{
    if (m_nUpper <= m_nLower) return; // nothing at all, not even the background
    CMemDC mem(target, client);
    gdi::CDC& dc = mem.DC();
    QRect filled = client;
    // QRect's right edge is inclusive, hence the - 1: a bar of 37 on 150 pixels from 0 fills 0 to
    // 36 and leaves 37 to 149 empty.
    filled.setRight(client.left() + BarWidth(client.width()) - 1);
    QRect empty = client;
    empty.setLeft(filled.right() + 1);
    if (filled.width() > 0) dc.FillSolidRect(filled, m_crBar);
    if (empty.width() > 0) dc.FillSolidRect(empty, m_crBack);
    if (!m_bShowLabel) return;
    const QString label = LabelText();
    dc.SetBkMode(gdi::TRANSPARENT);
    QPainter* painter = dc.Painter();
    const std::uint32_t format = gdi::DT_SINGLELINE | gdi::DT_CENTER | gdi::DT_VCENTER;
    // The same text twice, each clipped to one part, in the colour opposite to that part.
    const struct
    {
        QRect part;
        gdi::COLORREF color;
    } passes[] = {{filled, m_crLabelOnBar}, {empty, m_crLabelOnBack}};
    for (const auto& pass : passes) {
        if (pass.part.width() <= 0) continue;
        painter->save();
        painter->setClipRect(pass.part);
        dc.SetTextColor(pass.color);
        // Both passes lay the text out in the whole client rectangle, so the two parts of a letter
        // cut by the edge meet.
        QRect r = client;
        dc.DrawText(label, r, format);
        painter->restore();
    }
}

void CTextProgressCtrl::OnPaint()
{
    QWidget* w = m_hWnd.data();
    if (!w) return;
    // Qt lets a widget be painted only inside its paint event, so this must be called from there.
    gdi::CDC dc(static_cast<QPaintDevice*>(w));
    Paint(dc, w->rect());
}

LRESULT CTextProgressCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        return TRUE; // the paint covers everything
    case WM_SETTEXT: {
        const LRESULT result = CWnd::DefWindowProc(message, wParam, lParam);
        // The message carries a pointer to a QString, not to characters; null clears the label.
        const auto* text = reinterpret_cast<const QString*>(lParam);
        const bool differs = text ? *text != m_strLabel : !m_strLabel.isEmpty();
        if (differs) {
            m_strLabel = text ? *text : QString();
            if (IsWindow()) Invalidate(TRUE);
        }
        return result;
    }
    case WM_GETTEXT: {
        auto* out = reinterpret_cast<QString*>(lParam);
        if (!out) return 0;
        QString value = m_strLabel;
        // The limit counts characters without a terminator, and -1 means no limit: "Reading" with
        // 4 gives "Read" and returns 4.
        if (wParam != WPARAM(-1) && value.size() > qsizetype(wParam)) value.truncate(qsizetype(wParam));
        *out = value;
        return value.size();
    }
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

void CTextProgressCtrl::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // The old width belongs to the old size; forgetting it makes the next SetPos repaint.
    m_cxLastBar = -1;
}
