// Panes, painting, tips and the update pass of the status bar.
#include "platform/framework/bars/StatusBar.h"

#include "platform/framework/base/CmdUI.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/gdi/DC.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QStatusBar>
#include <QToolTip>

namespace fw {

// Keeps the panes in m_panes and their places in m_rects, matched by index; layoutPanes computes
// the places and Paint draws from them. StatusBarWidget passes Qt's paint, resize, tooltip and
// message events on to the bar. Pane content comes from SetPaneText, from the window messages
// handled in DefWindowProc, or from the update pass, where StatusCmdUI turns enabling and checking
// into pane styles. Changes to a style or width lay the panes out again, while a change of text
// only asks for a redraw.
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

namespace {

constexpr int kGap = 2;     // between panes
constexpr int kPadding = 3; // inside a pane, each side

struct IndicatorText {
    UINT id;
    const char* text;
};

// The standard indicators' texts when the program's strings have none.
constexpr IndicatorText kStandardIndicators[] = {
    {ID_INDICATOR_EXT, "EXT"}, {ID_INDICATOR_CAPS, "CAP"}, {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"}, {ID_INDICATOR_OVR, "OVR"}, {ID_INDICATOR_REC, "REC"},
};

// Takes the part of the command string before the first newline, so "CAP\nCaps Lock" gives "CAP".
// An empty result falls back on the table above, and an id found in neither gives an empty text.
QString indicatorText(UINT id)
{
    QString text = CFrameWnd::CommandString(id);
    const qsizetype nl = text.indexOf(QLatin1Char('\n'));
    if (nl >= 0)
        text.truncate(nl);
    if (!text.isEmpty())
        return text;
    for (const auto& s : kStandardIndicators)
        if (s.id == id)
            return QString::fromLatin1(s.text);
    return QString();
}

// One pane as the update pass sees it: disabling blanks it, checking pops it out.
class StatusCmdUI : public CCmdUI {
public:
    explicit StatusCmdUI(CStatusBar* bar) : m_bar(bar) {}
    void Enable(BOOL on) override
    {
        CCmdUI::Enable(on);
        const UINT style = m_bar->GetPaneStyle(static_cast<int>(m_nIndex));
        // Only the one bit changes. SetPaneStyle returns early when the style stays the same, so
        // repeated update passes cause no new layout.
        m_bar->SetPaneStyle(static_cast<int>(m_nIndex), on ? (style & ~SBPS_DISABLED) : (style | SBPS_DISABLED));
    }
    void SetCheck(int check) override
    {
        CCmdUI::SetCheck(check);
        const UINT style = m_bar->GetPaneStyle(static_cast<int>(m_nIndex));
        m_bar->SetPaneStyle(static_cast<int>(m_nIndex), check ? (style | SBPS_POPOUT) : (style & ~SBPS_POPOUT));
    }
    void SetText(const QString& text) override
    {
        CCmdUI::SetText(text);
        m_bar->SetPaneText(static_cast<int>(m_nIndex), text);
    }

private:
    CStatusBar* m_bar;
};

} // namespace

// The bar's widget: a QStatusBar so the frame and Qt's status tips find it; the panes
// are painted by the bar, and Qt's message becomes the window text of the bar.
class StatusBarWidget : public QStatusBar {
public:
    explicit StatusBarWidget(CStatusBar* bar) : m_bar(bar)
    {
        setSizeGripEnabled(false);
        connect(this, &QStatusBar::messageChanged, this, [this](const QString& text) {
            if (!m_bar)
                return;
            QString shown = text;
            // An empty text means Qt's message was cleared, so the idle message returns, or
            // "Ready" when the program has none.
            if (shown.isEmpty()) {
                shown = indicatorText(AFX_IDS_IDLEMESSAGE);
                if (shown.isEmpty())
                    shown = QStringLiteral("Ready");
            }
            // Passes the address of a local string; this works because SendMessage returns after
            // the message is handled and the WM_SETTEXT case copies the text.
            m_bar->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&shown));
        });
    }
    // Cuts the link to a bar that is being destroyed; after this the handlers that test m_bar no
    // longer reach it.
    void Forget() { m_bar = nullptr; }
    // Room for one text line with padding above and below: a font 16 high gives 16 + 6 + 2 = 24.
    QSize sizeHint() const override { return QSize(200, fontMetrics().height() + 2 * kPadding + 2); }
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_bar)
            return;
        // QStatusBar's own painting is not called, so Qt's message is not drawn a second time over
        // the panes.
        gdi::CDC dc(static_cast<QPaintDevice*>(this));
        m_bar->Paint(dc);
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QStatusBar::resizeEvent(e);
        if (m_bar)
            m_bar->layoutPanes();
    }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ToolTip && m_bar) {
            auto* help = static_cast<QHelpEvent*>(e);
            TOOLINFO info;
            // A tip needs both a hit and a text; otherwise a tip still on screen is hidden. The
            // event counts as handled in both cases.
            if (m_bar->OnToolHitTest(help->pos(), &info) >= 0 && !info.text.isEmpty())
                QToolTip::showText(help->globalPos(), info.text, this, info.rect);
            else
                QToolTip::hideText();
            return true;
        }
        return QStatusBar::event(e);
    }

private:
    CStatusBar* m_bar;
};

CStatusBar::CStatusBar() = default;

CStatusBar::~CStatusBar()
{
    // The widget can outlive the bar, as its Qt parent owns it.
    if (auto* w = dynamic_cast<StatusBarWidget*>(m_hWnd.data()))
        w->Forget();
}

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
    if (IsWindow())
        return FALSE;
    auto* widget = new StatusBarWidget(this);
    auto* frame = dynamic_cast<CFrameWnd*>(parent);
    // setStatusBar gives the widget to the main window, which places it at the bottom. Without a
    // bar host it becomes a plain child of the parent's client widget.
    if (frame && frame->GetBarHost())
        frame->GetBarHost()->setStatusBar(widget);
    else if (parent && parent->GetClientWidget())
        widget->setParent(parent->GetClientWidget());
    if (!CreateFromWidget(widget, parent, id, style))
        return FALSE;
    // Indicators set before Create are kept; otherwise the bar gets a single borderless message
    // pane that stretches.
    if (m_panes.empty())
        m_panes.push_back(Pane{ID_SEPARATOR, SBPS_NOBORDERS | SBPS_STRETCH, 0, QString(), 0});
    layoutPanes();
    return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
    if (!ids || count <= 0)
        return FALSE;
    // Replaces the whole set of panes, so earlier texts, styles and item data are lost.
    m_panes.clear();
    for (int i = 0; i < count; ++i) {
        Pane pane;
        pane.id = ids[i];
        if (pane.id == ID_SEPARATOR) {
            // Only a separator in first place stretches and becomes the message pane; later ones
            // are borderless spacers.
            pane.style = (i == 0 ? SBPS_NOBORDERS | SBPS_STRETCH : SBPS_NOBORDERS);
        } else {
            pane.text = indicatorText(pane.id);
            // The width is measured here from the initial text, and SetPaneText does not change
            // it. A pane that will show longer texts needs its width set with SetPaneInfo.
            pane.width = TextWidth(pane.text);
        }
        m_panes.push_back(pane);
    }
    layoutPanes();
    return TRUE;
}

// The first match wins when ids repeat, and -1 means no pane has the id.
int CStatusBar::CommandToIndex(UINT id) const
{
    for (std::size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].id == id)
            return static_cast<int>(i);
    return -1;
}

UINT CStatusBar::GetItemID(int index) const
{
    // An index out of range gives 0, which is also the separator's id, so the result alone does
    // not tell the two apart.
    return index >= 0 && index < GetCount() ? m_panes[static_cast<std::size_t>(index)].id : 0;
}

QRect CStatusBar::GetItemRect(int index) const
{
    // Checked against m_rects, not the panes, because this is the list being read.
    return index >= 0 && index < static_cast<int>(m_rects.size()) ? m_rects[static_cast<std::size_t>(index)] : QRect();
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const
{
    // Cleared first, so a bad index leaves zeros and not the caller's old values.
    id = style = 0;
    width = 0;
    if (index < 0 || index >= GetCount())
        return;
    const Pane& p = m_panes[static_cast<std::size_t>(index)];
    id = p.id;
    style = p.style;
    width = p.width;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    if (index < 0 || index >= GetCount())
        return;
    Pane& p = m_panes[static_cast<std::size_t>(index)];
    p.id = id;
    p.style = style;
    // This is the width of the content alone; layoutPanes adds the padding on both sides.
    p.width = std::max(0, width);
    layoutPanes();
}

UINT CStatusBar::GetPaneStyle(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<std::size_t>(index)].style : 0;
}

void CStatusBar::SetPaneStyle(int index, UINT style)
{
    // The update pass comes here for every pane it enables or checks, so an unchanged style must
    // not cause a layout.
    if (index < 0 || index >= GetCount() || m_panes[static_cast<std::size_t>(index)].style == style)
        return;
    m_panes[static_cast<std::size_t>(index)].style = style;
    layoutPanes();
}

QString CStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<std::size_t>(index)].text : QString();
}

BOOL CStatusBar::SetPaneText(int index, const QString& text, BOOL update)
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    Pane& p = m_panes[static_cast<std::size_t>(index)];
    // An unchanged text counts as success without a redraw, which avoids flicker when an owner
    // sets the same text repeatedly.
    if (p.text == text)
        return TRUE;
    p.text = text;
    // With update FALSE the text is stored and appears with the next redraw.
    if (update)
        repaint();
    return TRUE;
}

BOOL CStatusBar::SetPaneOwnerDraw(int index, std::uintptr_t itemData)
{
    // Sent as a message so that it takes the same path as SB_SETTEXT from elsewhere. The index
    // travels in the low byte of wParam, beside the owner-draw flag.
    return SendMessage(SB_SETTEXT, static_cast<WPARAM>(index) | SBT_OWNERDRAW, static_cast<LPARAM>(itemData)) != 0;
}

std::uintptr_t CStatusBar::GetPaneItemData(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<std::size_t>(index)].itemData : 0;
}

QFont CStatusBar::GetFont() const { return m_hWnd ? m_hWnd->font() : QFont(); }

int CStatusBar::TextWidth(const QString& text) const
{
    return QFontMetrics(GetFont()).horizontalAdvance(text);
}

void CStatusBar::layoutPanes()
{
    // Sized even without a widget, so that m_rects has one entry for each pane; the rectangles
    // then stay empty until a layout with a widget.
    m_rects.assign(m_panes.size(), QRect());
    if (!m_hWnd)
        return;
    const QRect client = m_hWnd->rect();
    const int top = 2;
    // Leaves two pixels above the panes and one below.
    const int height = std::max(0, client.height() - 3);
    int fixed = 0;
    int stretch = -1;
    for (std::size_t i = 0; i < m_panes.size(); ++i) {
        // Only the first stretching pane takes the free width; a further one is laid out at its
        // own width.
        if ((m_panes[i].style & SBPS_STRETCH) && stretch < 0)
            stretch = static_cast<int>(i);
        else
            fixed += m_panes[i].width + 2 * kPadding + kGap;
    }
    // The message pane takes the free width but never less than its own width: on a
    // narrow bar the panes on the right are cut, not the message.
    const int stretchMin = stretch >= 0 ? m_panes[static_cast<std::size_t>(stretch)].width : 0;
    // In a client width of 400 with two fixed panes of 30 and 24, fixed is 38 + 32 = 70 and the
    // message pane gets 400 - 70 - 2 - 6 = 322. The panes then start at 2, 326 and 364, and the
    // last ends 6 pixels before the right edge.
    const int stretchWidth = std::max(stretchMin, client.width() - fixed - kGap - 2 * kPadding);
    int x = kGap;
    for (std::size_t i = 0; i < m_panes.size(); ++i) {
        const int w = static_cast<int>(i) == stretch ? stretchWidth : m_panes[i].width + 2 * kPadding;
        m_rects[i] = QRect(x, top, w, height);
        x += w + kGap;
    }
    repaint();
}

void CStatusBar::repaint()
{
    // QWidget::update only schedules a paint event, so several changes in a row are drawn
    // together.
    if (m_hWnd)
        m_hWnd->update();
}

void CStatusBar::Paint(gdi::CDC& dc)
{
    QPainter* painter = dc.Painter();
    if (!painter || !m_hWnd)
        return;
    // Guards the indexing of m_rects below when the number of panes has changed since the last
    // layout.
    if (m_rects.size() != m_panes.size())
        layoutPanes();
    const QPalette& pal = m_hWnd->palette();
    painter->fillRect(m_hWnd->rect(), pal.window());
    painter->setFont(GetFont());
    for (std::size_t i = 0; i < m_panes.size(); ++i) {
        const Pane& p = m_panes[i];
        const QRect r = m_rects[i];
        if (!(p.style & SBPS_NOBORDERS)) {
            painter->setPen(pal.color(p.style & SBPS_POPOUT ? QPalette::Light : QPalette::Mid));
            // The outline drawn by QPainter reaches one pixel past the rectangle's width and
            // height, so it is shrunk to stay inside the pane.
            painter->drawRect(r.adjusted(0, 0, -1, -1));
        }
        // Tested before the disabled style, so an owner-drawn pane is still passed to DrawItem
        // while disabled.
        if (p.style & SBPS_OWNERDRAW) {
            DRAWITEMSTRUCT item;
            item.itemID = static_cast<UINT>(i);
            item.itemData = p.itemData;
            item.rcItem = r;
            item.pDC = &dc;
            // Saved and restored so that the pen, font or clipping set by DrawItem does not carry
            // over to the next panes.
            painter->save();
            DrawItem(&item);
            painter->restore();
            continue;
        }
        if (p.style & SBPS_DISABLED)
            continue; // a disabled pane shows no text
        painter->setPen(pal.color(QPalette::WindowText));
        painter->drawText(r.adjusted(kPadding, 0, -kPadding, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          p.text);
    }
}

void CStatusBar::DrawItem(DRAWITEMSTRUCT* item)
{
    if (!item || !item->pDC)
        return;
    gdi::CDC& dc = *item->pDC;
    // This default drawing reads the pane's item data as its text colour. The colour is set on the
    // device context and again as the painter's pen, as the text is drawn through the painter.
    dc.SetTextColor(static_cast<gdi::COLORREF>(item->itemData));
    dc.SetBkMode(gdi::TRANSPARENT);
    if (QPainter* painter = dc.Painter()) {
        painter->setPen(gdi::ToQColor(static_cast<gdi::COLORREF>(item->itemData)));
        painter->setFont(GetFont());
        painter->drawText(item->rcItem.adjusted(kPadding, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          GetPaneText(static_cast<int>(item->itemID)));
    }
}

// Reports no tool at any point, so with this version the widget shows no tips.
std::intptr_t CStatusBar::OnToolHitTest(QPoint, TOOLINFO*) const { return -1; }

void CStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL)
{
    // One object serves all panes; its id and index are set before each DoUpdate because Enable,
    // SetCheck and SetText find their pane through m_nIndex.
    StatusCmdUI ui(this);
    ui.m_nIndexMax = static_cast<UINT>(m_panes.size());
    for (std::size_t i = 0; i < m_panes.size(); ++i) {
        if (m_panes[i].id == ID_SEPARATOR)
            continue;
        ui.m_nID = m_panes[i].id;
        ui.m_nIndex = static_cast<UINT>(i);
        // Panes are indicators, not commands: a pane nobody updates keeps the text its
        // owner sets, so it is never disabled for want of a handler.
        ui.DoUpdate(target, FALSE);
    }
}

LRESULT CStatusBar::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETTEXT: {
        // The window text is the message pane's (the first pane with id 0).
        const int index = CommandToIndex(ID_SEPARATOR);
        const auto* text = reinterpret_cast<const QString*>(lParam);
        // Without a message pane the text is dropped and the message still counts as handled.
        if (index >= 0)
            SetPaneText(index, text ? *text : QString());
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* out = reinterpret_cast<QString*>(lParam);
        if (!out)
            return 0;
        *out = GetPaneText(CommandToIndex(ID_SEPARATOR));
        // Returns the length in UTF-16 units; without a message pane the text is empty and the
        // result 0.
        return out->size();
    }
    case SB_SETTEXT: {
        // The mask keeps the index from being negative, so only the upper bound needs a test.
        const int index = static_cast<int>(wParam & 0xFF);
        if (index >= GetCount())
            return FALSE;
        Pane& p = m_panes[static_cast<std::size_t>(index)];
        if (wParam & SBT_OWNERDRAW) {
            // The pane's text is kept, and DrawItem can still read it; lParam carries item data
            // here, not a string.
            p.style |= SBPS_OWNERDRAW;
            p.itemData = static_cast<std::uintptr_t>(lParam);
        } else {
            // Setting a plain text ends owner drawing. A null pointer empties the pane.
            p.style &= ~SBPS_OWNERDRAW;
            const auto* text = reinterpret_cast<const QString*>(lParam);
            p.text = text ? *text : QString();
        }
        repaint();
        return TRUE;
    }
    default:
        return CControlBar::DefWindowProc(message, wParam, lParam);
    }
}

} // namespace fw
