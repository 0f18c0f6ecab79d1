// Tick strips: the intensity limits of the cross sections.
#include "display/TickView.h"

#include "display/DispInfo.h"
#include "platform/gdi/DC.h"

#include <QWidget>

using namespace fw;

IMPLEMENT_DYNCREATE(CTickView, CPaneView)

namespace {

constexpr int kLeader = 6;

} // namespace

CTickView::CTickView() = default;

QString CTickView::LimitText(double value, bool shorten)
{
    QString text = QString::asprintf("%3.2f", value);
    if (text.endsWith(QLatin1String(".00"))) text.chop(3);
    if (shorten && text.size() > 3 && text.at(text.size() - 3) == QLatin1Char('.')) text.chop(3);
    return text;
}

QRect CTickView::PaneRect(int paneId) const
{
    QWidget* self = GetSafeHwnd();
    QWidget* parent = self ? self->parentWidget() : nullptr;
    QRect rect = GetClientRect();
    if (parent)
        for (QObject* child : parent->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            auto* pane = widget ? dynamic_cast<CPaneView*>(CWnd::FromHandlePermanent(widget)) : nullptr;
            if (!pane || pane->GetPaneId() != paneId) continue;
            rect = QRect(self->mapFromGlobal(widget->mapToGlobal(QPoint(0, 0))), widget->size());
            break;
        }
    return rect.translated(GetScrollPosition());
}

void CTickView::OnDraw(gdi::CDC* dc)
{
    m_drawn.clear();
    CDispInfo* info = GetDispInfo();
    if (!dc || !info || !m_paneActive) return;
    if (!info->m_hCrossSectionOn || !info->m_xAxisOn || !info->m_vCrossSectionOn || !info->m_yAxisOn) return;
    const bool vertical = m_paneKind == KIND_VERTICAL;
    const gdi::COLORREF colour = info->GetColor(dc->IsPrinting(), CDispInfo::COL_AXIS);
    gdi::LOGPEN pen;
    pen.color = colour;
    const gdi::LOGPEN oldPen = dc->SelectPen(pen);
    const gdi::LOGFONT oldFont = dc->SelectFont(PaneStripFont(QStringLiteral("Arial Narrow"), vertical ? 900 : 0));
    const gdi::COLORREF oldText = dc->SetTextColor(colour);
    const int oldMode = dc->SetBkMode(gdi::TRANSPARENT);
    const std::uint32_t oldAlign = dc->SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
    const QRect strip = GetClientRect().translated(GetScrollPosition());

    // A text too long for the strip loses its decimals.
    auto fitted = [&](double value, int room) {
        QString text = LimitText(value, false);
        const QSize size = dc->GetTextExtent(text);
        if (room < size.width() + kLeader + size.height() / 4) text = LimitText(value, true);
        return text;
    };
    if (!vertical) {
        const QRect section = PaneRect(11);
        const QString upper = fitted(info->m_intensity.high, strip.width());
        QSize s = dc->GetTextExtent(upper);
        int q = s.height() / 4;
        int x = strip.left() + strip.width() - (s.width() + kLeader + q);
        dc->SetTextAlign(gdi::TA_LEFT | gdi::TA_BOTTOM);
        dc->TextOut(x, section.top() + s.height(), upper);
        const int upperLeader = section.top() + s.height() - (s.height() - 1);
        dc->MoveTo(x + s.width() + q, upperLeader);
        dc->LineTo(x + s.width() + q + kLeader, upperLeader);

        const QString lower = fitted(info->m_intensity.low, strip.width());
        s = dc->GetTextExtent(lower);
        q = s.height() / 4;
        x = strip.left() + strip.width() - (s.width() + kLeader + q);
        const int bottom = section.top() + section.height();
        dc->SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
        dc->TextOut(x, bottom - s.height(), lower);
        dc->MoveTo(x + s.width() + q, bottom - 1);
        dc->LineTo(x + s.width() + q + kLeader, bottom - 1);
        m_drawn = {upper, lower};
    } else {
        // The text runs upward from its anchor.
        const QRect axis = PaneRect(8);
        const QRect section = PaneRect(3);
        const QString lower = fitted(info->m_intensity.low, strip.height());
        QSize s = dc->GetTextExtent(lower);
        int q = s.height() / 4;
        int x = section.left() + section.width() - s.height();
        int y = axis.top() + s.width() + kLeader + q;
        dc->TextOut(x, y, lower);
        dc->MoveTo(x + s.height() - 1, y - (s.width() + q));
        dc->LineTo(x + s.height() - 1, y - (s.width() + q) - kLeader);

        const QString upper = fitted(info->m_intensity.high, strip.height());
        s = dc->GetTextExtent(upper);
        q = s.height() / 4;
        x = strip.left();
        y = axis.top() + s.width() + kLeader + q;
        dc->TextOut(x, y, upper);
        dc->MoveTo(x, y - (s.width() + q));
        dc->LineTo(x, y - (s.width() + q) - kLeader);
        m_drawn = {upper, lower};
    }
    dc->SetTextAlign(oldAlign);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldText);
    dc->SelectFont(oldFont);
    dc->SelectPen(oldPen);
}
