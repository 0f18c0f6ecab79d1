// Colour bar pane: a ramp of the window's limits through the window's palette and
// intensity table, the limit texts, and the span drag that sets new limits.
#include "display/ColorBarView.h"

#include "display/DispInfo.h"
#include "display/DisplayDib.h"
#include "display/DocumentPixels.h"
#include "display/SelectionTracker.h"
#include "documents/DataType.h"
#include "documents/PellamDoc.h"
#include "platform/gdi/DC.h"

#include <algorithm>

using namespace fw;

// Draws the window's intensity limits as a ramp of data values and runs it through the same kind
// of table and palette as a picture. OnInitialUpdate makes the bitmap, without which the update
// and rebuild methods do nothing. OnUpdate then turns new limits into a ramp and a table, and
// OnDraw refills the bitmap when that is due before painting it. ApplySpan closes the circle: it
// writes the dragged span into the shared CDispInfo and updates every view, which brings the new
// limits back through OnUpdate.
IMPLEMENT_DYNCREATE(CCBarView, CPaneView)

namespace {

// The caption colours the strip under the bar is drawn in.
constexpr gdi::COLORREF kStripColour = gdi::RGB(0, 0, 128);
constexpr gdi::COLORREF kStripTextColour = gdi::RGB(255, 255, 255);

// Two decimals, with a bare ".00" cut off: 100 gives "100", 0.5 stays "0.50", and 0.001 rounds to
// "0.00" and so prints as "0".
QString LimitText(double value)
{
    QString text = QString::asprintf("%3.2f", value);
    if (text.endsWith(QLatin1String(".00"))) text.chop(3);
    return text;
}

} // namespace

CCBarView::CCBarView()
{
    m_paneKind = -1;
}

// Defined here because the header only declares CDisplayDib; the unique_ptr needs the complete
// type to delete it.
CCBarView::~CCBarView() = default;

QString CCBarView::LowerText(double low) { return LimitText(low); }
QString CCBarView::UpperText(double high) { return LimitText(high) + QLatin1Char(' '); }

// Column i holds low + i * step, so the first column is exactly low and the last stops one step
// short of high: for 0 .. 236 the values run 0 .. 235. Equal limits give a flat ramp.
void CCBarView::BuildRamp(double low, double high)
{
    const double step = (high - low) / kBarWidth;
    for (int i = 0; i < kBarWidth; ++i) m_ramp[0][i] = low + i * step;
    for (int r = 1; r < kBarRows; ++r) std::copy(m_ramp[0], m_ramp[0] + kBarWidth, m_ramp[r]);
}

void CCBarView::OnInitialUpdate()
{
    CDispInfo* info = GetDispInfo();
    if (!m_dib && info) {
        auto dc = gdi::CDC::CreateMemoryDC(QSize(1, 1));
        auto dib = std::make_unique<CDisplayDib>(dc.get(), kBarWidth, kBarRows, info->m_paletteType);
        // An invalid bitmap is dropped, leaving m_dib null, so a later call tries again.
        if (dib->IsValid()) {
            m_dib = std::move(dib);
            OnPaletteChanged();
        }
    } else if (m_dib && info) {
        // A bar shown again takes the palette and table the window has now: they may have
        // changed while it was hidden, when the window's changes do not reach it.
        if (m_builtType != info->m_paletteType) OnPaletteChanged();
        if (m_builtShape != info->m_paletteShape || m_builtInvert != info->m_paletteInvert) RebuildLut();
    }
    // Last, so that an update set off by the base class finds the bitmap already there.
    CPaneView::OnInitialUpdate();
}

// Records the type it applied, which OnInitialUpdate compares to see whether a bar shown again is
// out of date.
void CCBarView::OnPaletteChanged()
{
    CDispInfo* info = GetDispInfo();
    if (!m_dib || !info) return;
    m_dib->SetPaletteType(info->m_paletteType);
    m_builtType = info->m_paletteType;
    RealizeBarPalette(1);
    Invalidate(FALSE);
}

int CCBarView::RealizeBarPalette(int foreground)
{
    return RealizeDibPalette(m_dib.get(), foreground);
}

// Takes the ramp as it stands, so BuildRamp must run first when the limits have moved, as in
// OnUpdate.
void CCBarView::RebuildLut()
{
    CDispInfo* info = GetDispInfo();
    if (!m_dib || !info) return;
    const LutRegion region{&m_ramp[0][0], kBarWidth, kBarRows, kBarWidth};
    m_dib->BuildLut(&region, X_DOUBLE, info->m_intensity.low, info->m_intensity.high, info->m_brightness,
                    info->m_contrast, info->m_paletteShape, info->m_paletteInvert);
    m_builtShape = info->m_paletteShape;
    m_builtInvert = info->m_paletteInvert;
    info->SetBitmapStale(1);
    m_fillDue = true;
    Invalidate(FALSE);
}

void CCBarView::OnUpdate(CView* sender, LPARAM hint, CObject* hintObject)
{
    CDispInfo* info = GetDispInfo();
    if (!m_dib || !info || !m_paneActive) return;
    const double low = info->m_intensity.low;
    const double high = info->m_intensity.high;
    // Unchanged limits end the update here, before the base class sees it. HINT_REFRESH_PICTURE
    // passes regardless, so a refresh can force a rebuild with the same limits.
    if (low == m_lastLow && high == m_lastHigh && hint != HINT_REFRESH_PICTURE) return;
    BuildRamp(low, high);
    RebuildLut();
    m_lastLow = low;
    m_lastHigh = high;
    CPaneView::OnUpdate(sender, hint, hintObject);
}

void CCBarView::OnDraw(gdi::CDC* dc)
{
    if (!dc) return;
    CDispInfo* info = GetDispInfo();
    CPellamDoc* doc = GetDocument();
    if (!info || !doc || !HoldsPixels(doc)) {
        EraseBackground(dc);
        return;
    }
    QRect client = GetClientRect();
    client.translate(GetScrollPosition());
    if (!m_sizesValid) {
        SetMapping(CDRect(info->m_visibleLow.x, info->m_visibleLow.y, info->m_visibleHigh.x, client.height()),
                   DRECT32{client.left(), client.top(), client.left() + client.width(), client.top() + client.height()});
        m_sizesValid = 1;
    }
    // The width rounded up to a multiple of 4 (201 gives 204, 200 stays 200); the upper text is
    // placed to end there.
    const int w4 = (client.width() + 3) / 4 * 4;

    const gdi::LOGFONT oldFont = dc->SelectFont(PaneStripFont(QStringLiteral("MS Sans Serif")));
    const QString lower = LowerText(info->m_intensity.low);
    const QString upper = UpperText(info->m_intensity.high);
    // Measured with the strip font already selected; this height sets both the strip and what is
    // left for the bar.
    const int cy = dc->GetTextExtent(lower).height();
    const int bottom = client.top() + client.height();
    dc->FillSolidRect(QRect(client.left(), bottom - cy, client.width(), cy), kStripColour);
    const gdi::COLORREF oldText = dc->SetTextColor(kStripTextColour);
    const int oldMode = dc->SetBkMode(gdi::TRANSPARENT);
    const std::uint32_t oldAlign = dc->SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
    dc->TextOut(client.left(), bottom - cy, lower);
    dc->TextOut(client.left() + w4 - dc->GetTextExtent(upper).width(), bottom - cy, upper);
    m_drawnTexts = {lower, upper};
    dc->SetTextAlign(oldAlign);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldText);
    dc->SelectFont(oldFont);
    // The bar gets the space above the strip, or height 0 when the pane is lower than the text.
    client.setHeight(std::max(0, client.height() - cy));

    if (m_dib) {
        // The window's stale flag stays for the picture to clear; the picture may have
        // cleared it first, so a rebuilt table also refills on its own.
        if (m_fillDue || info->IsBitmapStale()) {
            m_fillDue = false;
            m_dib->Fill(&m_ramp[0][0], X_DOUBLE, kBarWidth, kBarRows, info->m_brightness, info->m_contrast,
                        info->m_intensity.low);
        }
        m_dib->Paint(*dc,
                     DRECT32{client.left(), client.top(), client.left() + client.width(), client.top() + client.height()},
                     DRECT32{0, 0, kBarWidth, kBarRows}, 0, 1);
    }
    if (m_roiMode) {
        // Must come before m_tracker is used below. The box is drawn last so that it lies on top
        // of the bar.
        PrepareTracker();
        m_tracker->m_rect.NormalizeRect();
        m_tracker->Draw(dc);
    }
}

int CCBarView::ZoomIn(QPoint*)
{
    return ApplySpan();
}

// Scales the tracker's ends from client pixels to data values. With low 0, a span of 1000 and a
// bar 200 wide, a drag from 50 to 150 gives limits 250 and 750.
int CCBarView::ApplySpan()
{
    CDispInfo* info = GetDispInfo();
    if (!info || !m_roiMode || !m_tracker) return 0;
    int x1 = m_tracker->m_rect.left;
    int x2 = m_tracker->m_rect.right;
    const int width = GetClientRect().width();
    // Equal ends, or a bar with no width, give no span to scale.
    if (x1 == x2 || width <= 0) return 0;
    // A drag from right to left selects the same span as one from left to right.
    if (x1 > x2) std::swap(x1, x2);
    const double span = info->GetIntensitySpan();
    // Both new limits are measured from the old low, so it is saved before the first assignment
    // overwrites it.
    const double low = info->m_intensity.low;
    info->m_intensity.low = low + span * x1 / width;
    info->m_intensity.high = low + span * x2 / width;
    CPellamDoc* doc = GetDocument();
    if (doc) info->UpdateLut(PellamDisplayDocument(doc));
    SetTrackerOn(0);
    info->SetROIBoxOn(0);
    info->SetBitmapStale(1);
    // The hint takes the update past the unchanged-limits test in OnUpdate.
    if (doc) doc->UpdateAllViews(nullptr, HINT_REFRESH_PICTURE, nullptr);
    return 0;
}
