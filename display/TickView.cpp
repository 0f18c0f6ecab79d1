// Tick strips: the intensity limits of the cross sections.
#include "display/TickView.h"

#include "display/DispInfo.h"
#include "platform/gdi/DC.h"

#include <QWidget>

#include <algorithm>

using namespace fw;

IMPLEMENT_DYNCREATE(CTickView, CPaneView)

namespace {

// Length in pixels of the short line between a limit's text and the strip's edge. The fit test and
// the text positions both count with it.
constexpr int kLeader = 6;

} // namespace

CTickView::CTickView() = default;

QString CTickView::LimitText(double value, bool shorten)
{
    // 1234 gives "1234.00" and then "1234"; 12.75 stays "12.75", or becomes "12" with shorten,
    // which cuts the decimals without rounding. The test for the point keeps a text that has
    // already lost its ".00" from losing digits as well.
    QString text = QString::asprintf("%3.2f", value);
    if (text.endsWith(QLatin1String(".00"))) text.chop(3);
    if (shorten && text.size() > 3 && text.at(text.size() - 3) == QLatin1Char('.')) text.chop(3);
    return text;
}

QString CTickView::FitLimitText(double value, int room, const std::function<int(const QString&)>& needed)
{
    // Candidates run from the most exact to the roughest, and the first that fits is taken.
    // 98765432 is tried as "98765432", then "9.87654e7" and so on down to "9.9e7" and "1e8".
    QStringList candidates{LimitText(value, false), LimitText(value, true)};
    for (int digits = 6; digits >= 1; --digits) {
        // The exponent without its sign and leading zeros: "9.9e+07" reads "9.9e7".
        QString text = QString::asprintf("%.*g", digits, value);
        const qsizetype e = text.indexOf(QLatin1Char('e'));
        if (e >= 0) {
            QString exponent = text.mid(e + 1);
            const bool negative = exponent.startsWith(QLatin1Char('-'));
            if (negative || exponent.startsWith(QLatin1Char('+'))) exponent.remove(0, 1);
            while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
                exponent.remove(0, 1);
            text = text.left(e + 1) + (negative ? QStringLiteral("-") : QString()) + exponent;
        }
        candidates << text;
    }
    for (const QString& text : candidates)
        if (needed(text) <= room) return text;
    // When nothing fits, the text without decimals is used, although it is wider than the room.
    return candidates[1];
}

// Looks for the pane among the children of the parent window and gives its rectangle in this
// pane's scrolled coordinates, those OnDraw draws in. Without a match the result is this pane's
// own client area, so a caller that must tell the two apart passes found.
QRect CTickView::PaneRect(int paneId, bool* found) const
{
    if (found) *found = false;
    QWidget* self = GetSafeHwnd();
    QWidget* parent = self ? self->parentWidget() : nullptr;
    QRect rect = GetClientRect();
    if (parent)
        for (QObject* child : parent->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            auto* pane = widget ? dynamic_cast<CPaneView*>(CWnd::FromHandlePermanent(widget)) : nullptr;
            if (!pane || pane->GetPaneId() != paneId) continue;
            // Going through global coordinates turns the sibling's position into this pane's
            // client pixels; the result can lie outside this pane.
            rect = QRect(self->mapFromGlobal(widget->mapToGlobal(QPoint(0, 0))), widget->size());
            if (found) *found = true;
            break;
        }
    return rect.translated(GetScrollPosition());
}

void CTickView::OnDraw(gdi::CDC* dc)
{
    // Cleared before the early returns, so that a strip that draws nothing also reports no texts
    // or boxes.
    m_drawn.clear();
    m_drawnBoxes.clear();
    CDispInfo* info = GetDispInfo();
    if (!dc || !info || !m_paneActive) return;
    if (!info->m_hCrossSectionOn || !info->m_xAxisOn || !info->m_vCrossSectionOn || !info->m_yAxisOn) return;
    const bool vertical = m_paneKind == KIND_VERTICAL;
    const gdi::COLORREF colour = info->GetColor(dc->IsPrinting(), CDispInfo::COL_AXIS);
    gdi::LOGPEN pen;
    pen.color = colour;
    // Each select or set call returns the former state, which is put back at the end. The early
    // returns above come before the first of them and leave the dc as it was.
    const gdi::LOGPEN oldPen = dc->SelectPen(pen);
    const gdi::LOGFONT oldFont = dc->SelectFont(PaneStripFont(QStringLiteral("Arial Narrow"), vertical ? 900 : 0));
    const gdi::COLORREF oldText = dc->SetTextColor(colour);
    const int oldMode = dc->SetBkMode(gdi::TRANSPARENT);
    const std::uint32_t oldAlign = dc->SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
    const QRect strip = GetClientRect().translated(GetScrollPosition());

    // Both strips write a limit alike, in the room the smaller of them gives it: the vertical
    // strip along its height, the horizontal one across its width.
    bool other = false;
    const QRect otherStrip = PaneRect(vertical ? 10 : 6, &other);
    int room = vertical ? strip.height() : strip.width();
    // A vertical strip 60 high beside a horizontal one 45 wide gives 45 in both, so both choose
    // the same text for a limit.
    if (other) room = std::min(room, vertical ? otherStrip.width() : otherStrip.height());
    auto fitted = [&](double value) {
        return FitLimitText(value, room, [&](const QString& text) {
            const QSize size = dc->GetTextExtent(text);
            // Text, leader and a gap of a quarter of the text height: a text 30 by 12 needs 30 + 6
            // + 3 = 39.
            return size.width() + kLeader + size.height() / 4;
        });
    };
    const QPoint scroll = GetScrollPosition();
    if (!vertical) {
        const QRect section = PaneRect(11);
        const QString upper = fitted(info->m_intensity.high);
        QSize s = dc->GetTextExtent(upper);
        int q = s.height() / 4;
        // Places the text so that the leader ends at the strip's right edge. With that edge at 50
        // and a text 30 by 12, x is 11, the text ends at 41 and the leader runs from 44 to 50.
        int x = strip.left() + strip.width() - (s.width() + kLeader + q);
        dc->SetTextAlign(gdi::TA_LEFT | gdi::TA_BOTTOM);
        dc->TextOut(x, section.top() + s.height(), upper);
        // Boxes are kept in client pixels, so the scroll position is taken off again.
        m_drawnBoxes.push_back(QRect(QPoint(x, section.top()), s).translated(-scroll));
        // This comes to section.top() + 1 whatever the font height.
        const int upperLeader = section.top() + s.height() - (s.height() - 1);
        dc->MoveTo(x + s.width() + q, upperLeader);
        dc->LineTo(x + s.width() + q + kLeader, upperLeader);

        const QString lower = fitted(info->m_intensity.low);
        s = dc->GetTextExtent(lower);
        q = s.height() / 4;
        x = strip.left() + strip.width() - (s.width() + kLeader + q);
        const int bottom = section.top() + section.height();
        dc->SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
        dc->TextOut(x, bottom - s.height(), lower);
        m_drawnBoxes.push_back(QRect(QPoint(x, bottom - s.height()), s).translated(-scroll));
        // bottom is one past the section's last row, so the leader lies on that last row.
        dc->MoveTo(x + s.width() + q, bottom - 1);
        dc->LineTo(x + s.width() + q + kLeader, bottom - 1);
        m_drawn = {upper, lower};
    } else {
        // The text runs upward from its anchor.
        const QRect axis = PaneRect(8);
        const QRect section = PaneRect(3);
        const QString lower = fitted(info->m_intensity.low);
        QSize s = dc->GetTextExtent(lower);
        int q = s.height() / 4;
        int x = section.left() + section.width() - s.height();
        // The text's width runs down the strip here. With axis.top() at 0 and a text 30 by 12, the
        // anchor is at 39, the text reaches up to 9 and the leader goes from 6 to 0.
        int y = axis.top() + s.width() + kLeader + q;
        dc->TextOut(x, y, lower);
        m_drawnBoxes.push_back(QRect(x, y - s.width(), s.height(), s.width()).translated(-scroll));
        // The low limit stands at the section's right end, with its leader on the last column; the
        // high limit below goes to the strip's left edge.
        dc->MoveTo(x + s.height() - 1, y - (s.width() + q));
        dc->LineTo(x + s.height() - 1, y - (s.width() + q) - kLeader);

        const QString upper = fitted(info->m_intensity.high);
        s = dc->GetTextExtent(upper);
        q = s.height() / 4;
        x = strip.left();
        y = axis.top() + s.width() + kLeader + q;
        dc->TextOut(x, y, upper);
        // The high limit is drawn second here but its box goes in front, so that the boxes keep
        // the order of m_drawn: upper, then lower.
        m_drawnBoxes.insert(m_drawnBoxes.begin(),
                            QRect(x, y - s.width(), s.height(), s.width()).translated(-scroll));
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
