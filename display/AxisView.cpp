// Axis panes: nice steps, label fitting, ticks and titles.
#include "display/AxisView.h"

#include "display/3DView.h"
#include "display/DispInfo.h"
#include "display/DocumentPixels.h"
#include "documents/CalibUnits.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "platform/gdi/DC.h"

#include <algorithm>
#include <cmath>

using namespace fw;

IMPLEMENT_DYNAMIC(CAxisView, CPaneView)
IMPLEMENT_DYNCREATE(CHAxisView, CAxisView)
IMPLEMENT_DYNCREATE(CVAxisView, CAxisView)

namespace {

constexpr int kMajorTick = 6;
// DrawTick recognises a minor tick by this length, so it must differ from the major one.
constexpr int kMinorTick = 3;
// The number of intervals tried first; OnDraw counts down from it until the labels fit.
constexpr int kFirstTry = 7;

// The nice mantissa for a two-digit mantissa m.
int NiceMantissa(double m, int n)
{
    if (m == 10) return 10;
    // The mantissa is rounded up, so a step is not finer than asked for. 15, 40 and 75 are kept
    // for the last try, n = 1: m = 34 gives 50 for larger n but 40 there.
    if (m <= 15 && n == 1) return 15;
    if (m <= 20) return 20;
    if (m <= 25) return 25;
    if (m <= 40 && n == 1) return 40;
    if (m <= 50) return 50;
    if (m <= 75 && n == 1) return 75;
    return 100;
}

// Steps 4 to 6: first, last, minor step and count for a step; false when the doubles
// cannot step through the range.
bool Place(NiceSteps& s, double lo, double hi, double step, bool descending)
{
    // Scaling very large or very small ranges can overflow the step or bring it to zero.
    if (!std::isfinite(step) || step <= 0.0) return false;
    s.step = step;
    // Takes a multiple of the step near each end and moves it inside the range if it lies outside.
    // For 3 to 97 with step 20 the first is 0, moved to 20, and the last 100, moved to 80, so
    // count is 4. On a descending axis the comparisons turn round.
    s.first = std::trunc(lo / step + 0.5) * step;
    if (!descending && s.first < lo) s.first += step;
    if (descending && s.first > lo) s.first -= step;
    s.last = std::trunc(hi / step + 0.5) * step;
    if (!descending && s.last > hi) s.last -= step;
    if (descending && s.last < hi) s.last += step;
    s.minor = step / 5.0;
    // Far from zero a step can be smaller than the spacing of doubles: 1e17 + 1 equals 1e17, and
    // labels would repeat the same value.
    if (!std::isfinite(s.first) || !std::isfinite(s.last) || s.first + step == s.first || s.last + step == s.last)
        return false;
    // The sign makes a descending distance positive, and the added half keeps a quotient such as
    // 2.9999999 from losing a label.
    const double count = std::trunc((s.last - s.first) / step * (descending ? -1.0 : 1.0) + 0.5) + 1.0;
    // Written as a negation so that a NaN count is refused too.
    if (!(count <= NiceSteps::kMaxLabels)) return false;
    s.count = static_cast<int>(std::max(0.0, count));
    return true;
}

int Truncate(double v)
{
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

gdi::LOGPEN AxisPen(gdi::COLORREF colour)
{
    gdi::LOGPEN pen;
    pen.style = gdi::PS_SOLID;
    pen.width = 1;
    pen.color = colour;
    return pen;
}

} // namespace

// Divides the range into about n parts and rounds the part to a nice step. 0 to 1024 with n = 7
// gives 146.3, mantissa 14 times 10, rounded to 20 times 10: labels 0, 200 up to 1000 with minor
// steps of 40. An empty or non-finite range returns the default NiceSteps.
NiceSteps ComputeNiceSteps(double lo, double hi, int n)
{
    NiceSteps s;
    // For n = 1 the range is still halved, so the last try aims at more than one label.
    double raw = n > 1 ? (hi - lo) / n : (hi - lo) / 2.0;
    if (raw == 0.0 || !std::isfinite(raw)) return s;
    const bool descending = raw < 0.0;
    raw = std::fabs(raw);
    double multiplier = 1.0, divisor = 1.0, m = 0.0;
    if (raw >= 10.0) {
        m = std::trunc(raw + 0.5);
        while (m >= 100.0) {
            m = std::trunc(m / 10.0);
            multiplier *= 10.0;
        }
    } else {
        // Small steps keep their power of ten as a divisor: 0.034 becomes 34 with divisor 1000,
        // and 50 / 1000 is the double nearest to 0.05, while a factor of 0.001 would bring in its
        // own rounding.
        while (raw < 10.0) {
            raw *= 10.0;
            divisor *= 10.0;
        }
        m = std::trunc(raw + 0.5);
    }
    int mantissa = NiceMantissa(m, n);
    if (!Place(s, lo, hi, mantissa * multiplier / divisor, descending)) return NiceSteps{};
    // With two or three intervals a coarse step may leave a single label, so another mantissa is
    // tried. For 30 to 98 with n = 2, m is 34: step 50 labels 50 alone, step 40 labels 40 and 80.
    if ((n == 2 || n == 3) && s.count < 2) {
        mantissa = m <= 15 ? 15 : m <= 40 ? 40 : m <= 75 ? 75 : mantissa;
        if (!Place(s, lo, hi, mantissa * multiplier / divisor, descending)) return NiceSteps{};
    }
    return s;
}

QString AxisLabelText(double value)
{
    // Seven significant digits hide the rounding left by repeated steps, so 0.30000000000000004
    // reads 0.3; from 10000000 on, the text turns to exponent form.
    QString text = QString::asprintf("%-16.7g", value).trimmed();
    if (text.endsWith(QLatin1Char('.')) && text.count(QLatin1Char('.')) == 1) text.chop(1);
    return text;
}

// ---- the axis base ----

CAxisView::CAxisView() = default;

// TickPoint comes through here, while OnDraw calls the base version for the ends of the axis,
// which must not move by half a pixel.
QPoint CAxisView::DataToDevice(double x, double y) const
{
    // Ticks of an image sit on pixel centres.
    CDispInfo* info = GetDispInfo();
    // With a calibration in use, x is in calibrated units, where 0.5 would not be half a pixel, so
    // the horizontal shift is left out.
    if (info && info->m_imageFlag) {
        if (Vertical())
            y += 0.5;
        else if (info->m_calib.usage == CALIB_OFF)
            x += 0.5;
    }
    return CPaneView::DataToDevice(x, y);
}

// The host may choose the font itself; otherwise the window's font for this orientation is
// selected. The font returned is the one replaced, which OnDraw keeps to restore at the end.
gdi::LOGFONT CAxisView::SelectAxisFont(gdi::CDC* dc) const
{
    gdi::LOGFONT old;
    if (IPaneHost* host = GetHost(); host && host->SelectAxisFont(dc, Vertical(), &old)) return old;
    CDispInfo* info = GetDispInfo();
    return dc && info ? dc->SelectFont(Vertical() ? info->m_vertFont : info->m_horzFont) : gdi::LOGFONT{};
}

void CAxisView::DrawTitle(gdi::CDC*, CDispInfo*, double, double, double, double) {}

// An axis that starts at exactly 1 gets an extra label there, since the nice multiples miss it: 1
// to 1024 would otherwise begin at 200. A vertical axis gets it when the display unit is
// XW_SYSTEM.
bool CAxisView::StartsAtOne(double lo) const
{
    CDispInfo* info = GetDispInfo();
    if (lo != 1.0 || !info) return false;
    return !Vertical() || info->m_calib.displayUnit == XW_SYSTEM;
}

// Needs the mapping and m_axis that OnDraw sets up first. One coordinate comes from the value, the
// other lies on the axis edge.
QPoint CAxisView::TickPoint(double value) const
{
    CDispInfo* info = GetDispInfo();
    if (Vertical()) return QPoint(AxisLineX(), DataToDevice(0.0, value).y());
    // Labels are values of the display unit; positions come from the base unit.
    const double base = info ? info->m_calib.ConvertValue(info->m_calib.displayUnit, XW_WAVELENGTH, value) : value;
    return QPoint(DataToDevice(base, 0.0).x(), m_axis.top());
}

// Finds the text position p for a tick at device position at: the left edge on a horizontal axis,
// the bottom edge on a vertical one. It records nothing; a caller that accepts the place calls
// Placed, so the next label is measured against it. A negative m_prevEnd means there is no earlier
// label.
bool CAxisView::FitLabel(gdi::CDC* dc, const QString& text, int at, bool mayShift, double& p, double& half) const
{
    int gap = 0;
    double low = 0.0, high = 0.0; // the text's extent relative to p
    if (Vertical()) {
        // The height of "0" less the font's descent.
        half = dc->GetTextAscent() / 2.0;
        gap = Truncate(half) / 2;
        // Centres the text on the tick, then pushes it back inside the range. With half = 6, a
        // tick at 100 gives p = 106; a tick at 2 on a range starting at 0 gives p = 12, so the
        // text fills 0 to 12.
        p = at + half;
        if (at - half < m_rangeStart) p = m_rangeStart + 2 * half;
        if (at + half > m_rangeEnd) p = m_rangeEnd;
        low = -2 * half;
    } else {
        gap = dc->GetTextExtent(QStringLiteral("0")).width();
        half = dc->GetTextExtent(text).width() / 2.0;
        p = at - half;
        if (p < m_rangeStart) p = m_rangeStart;
        if (at + half > m_rangeEnd) p = m_rangeEnd - 2 * half;
        high = 2 * half;
    }
    // Labels may run in either direction, so the free space is measured on whichever side of the
    // previous label this one lies.
    if (m_prevEnd >= 0) {
        const bool before = m_prevStart >= p;
        const double free = before ? m_prevStart - p - 2 * half : p - m_prevEnd;
        if (free <= gap) {
            // A label that is too close may move away by less than half its own length, so it
            // still reaches its tick. If the previous one ends at 100, the gap is 8 and p is 105,
            // the 5 free units need a shift of 3 and p becomes 108.
            const double shift = gap - free;
            if (!mayShift || shift >= half) return false;
            const double moved = before ? p - shift : p + shift;
            // Moving away from the neighbour must not push the text out of the axis; low and high
            // are its edges relative to p.
            if (moved + low < m_rangeStart || moved + high > m_rangeEnd) return false;
            p = moved;
        }
    }
    return true;
}

void CAxisView::DrawTick(gdi::CDC* dc, QPoint at, int length)
{
    dc->MoveTo(at.x(), at.y());
    if (Vertical())
        dc->LineTo(at.x() - length, at.y());
    else
        dc->LineTo(at.x(), at.y() + length);
    // This count limits the ticks OnDraw puts before the first label.
    if (length == kMinorTick) ++m_minorTicks;
}

void CAxisView::DrawLabel(gdi::CDC* dc, double value, QPoint tick, bool mayShift)
{
    const QString text = AxisLabelText(value);
    double p = 0.0, half = 0.0;
    // A label without room is dropped; its tick, drawn by the caller, stays.
    if (!FitLabel(dc, text, Vertical() ? tick.y() : tick.x(), mayShift, p, half)) return;
    Placed(p, half);
    const gdi::COLORREF oldText = dc->SetTextColor(m_colour);
    const int oldMode = dc->SetBkMode(gdi::TRANSPARENT);
    std::uint32_t oldAlign;
    if (Vertical()) {
        // The alignment must match what FitLabel means by p: the bottom edge here, the left edge
        // on the horizontal axis.
        oldAlign = dc->SetTextAlign(gdi::TA_LEFT | gdi::TA_BOTTOM);
        // The text ends 9 units left of the axis line, which leaves 3 beyond the end of a major
        // tick.
        dc->TextOut(tick.x() - (dc->GetTextExtent(text).width() + 9), Truncate(p), text);
    } else {
        oldAlign = dc->SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
        dc->TextOut(Truncate(p), tick.y() + 6, text);
    }
    dc->SetTextAlign(oldAlign);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldText);
    m_drawn.push_back({value, Vertical() ? tick.y() : tick.x(), text});
}

// Works in three stages: map the axis beside the data, try ever fewer intervals until all labels
// fit, then draw. The trial only measures, so nothing of a rejected attempt reaches the screen.
void CAxisView::OnDraw(gdi::CDC* dc)
{
    // Cleared before the early returns, so a paint that draws nothing leaves no labels of an
    // earlier one behind.
    m_drawn.clear();
    m_endLabelsOnly = false;
    m_minorTicks = 0;
    CDispInfo* info = GetDispInfo();
    if (!dc || !info || !m_paneActive) return;
    ClampCursor(FALSE);
    const bool printing = dc->IsPrinting();
    if (printing && info->m_printColour) EraseBackground(dc);
    const bool vertical = Vertical();
    const bool image = info->IsImage() != 0;
    const QRect client = GetClientRect();
    const QPoint scroll = GetScrollPosition();

    // The axis rectangle and its world.
    QRect axis = client;
    CDRect world;
    if (!image) {
        CPellamDoc* doc = GetDocument();
        int32_t frames = 0;
        if (vertical &&
            (!doc || !HoldsPixels(doc) || doc->GetParam(DM_NUMFRAMES, frames) != DOC_DONE || frames < 1))
            return;
        info->m_dataStep.y = CurveStepOf(*info);
        // The index of the last curve. With a single curve there is no Z shift and the axis keeps
        // the whole client area.
        const int n = CurveCountOf(*info) - 1;
        if (n > 0) {
            const int step = CurveStepOf(*info);
            // Finds the cursor's curve so that the axis stands beside it in a shifted stack: with
            // the visible range from 1, the cursor at 11 and step 5, k is 2. The absolute value
            // covers a reversed range.
            const int k = std::min(n, std::abs(Truncate(info->m_cursor.indexY - info->m_visibleLow.y)) / step);
            const DRECT32 r = CurveRectOf(*info, client.size(), k);
            if (vertical)
                axis = QRect(client.left(), r.top, client.width(), r.Height());
            else
                axis = QRect(r.left, client.top(), r.Width(), client.height());
        }
        // The high intensity is at the top, so a vertical graph axis normally runs downward in
        // value and its steps descend.
        world = vertical ? CDRect(axis.left(), info->m_intensity.high, axis.left() + axis.width(), info->m_intensity.low)
                         : CDRect(info->m_xAxisLow, axis.top(), info->m_xAxisHigh, axis.top() + axis.height());
    } else {
        const QSize picture = GetFrameSize();
        if (vertical) {
            // An image axis covers the whole picture from 0, even beyond the client area; across
            // its length it follows the scroll position to stay in view.
            axis = QRect(client.left() + scroll.x(), 0, client.width(), std::max(1, picture.height()));
            world = CDRect(axis.left(), info->m_visibleLow.y, axis.left() + axis.width(), info->m_visibleHigh.y);
        } else {
            axis = QRect(0, client.top() + scroll.y(), std::max(1, picture.width()), client.height());
            world = CDRect(info->m_xAxisLow, axis.top(), info->m_xAxisHigh, axis.top() + axis.height());
        }
    }
    // The device rectangle ends on the last pixel, as the data pane maps its picture.
    const DRECT32 device{axis.left(), axis.top(), axis.left() + axis.width() - (vertical ? 0 : 1),
                         axis.top() + axis.height() - (vertical ? 1 : 0)};
    double& acrossZoom = vertical ? info->m_zoomX : info->m_zoomY;
    double& alongZoom = vertical ? info->m_zoomY : info->m_zoomX;
    const double keptAcross = acrossZoom, keptAlong = alongZoom;
    // The zoom across the axis is held at 1 while the mapping is set, so the pane's thickness is
    // not magnified. The fields belong to the shared window state and are put back right after.
    acrossZoom = 1.0;
    if (!image) alongZoom = 1.0; // graphs draw in client pixels
    SetMapping(world, device);
    acrossZoom = keptAcross;
    alongZoom = keptAlong;
    // Along the axis the labels stay within the picture as the window's zoom maps it.
    const QPoint a = CPaneView::DataToDevice(world.left, world.top);
    const QPoint b = CPaneView::DataToDevice(world.right, world.bottom);
    m_rangeStart = vertical ? std::min(a.y(), b.y()) : std::min(a.x(), b.x());
    m_rangeEnd = vertical ? std::max(a.y(), b.y()) : std::max(a.x(), b.x());
    // Rebuilt from the mapped ends, so ticks and title anchor follow the zoomed axis.
    m_axis = vertical ? QRect(QPoint(device.left, m_rangeStart), QPoint(device.right, m_rangeEnd))
                      : QRect(QPoint(m_rangeStart, device.top), QPoint(m_rangeEnd, device.bottom));
    m_colour = info->GetColor(printing, CDispInfo::COL_AXIS);

    const gdi::LOGFONT oldFont = SelectAxisFont(dc);
    // Labels read across the axis; only the vertical title runs along it.
    gdi::LOGFONT labelFont = dc->GetCurrentFont();
    labelFont.lfEscapement = labelFont.lfOrientation = 0;
    dc->SelectFont(labelFont);
    const gdi::LOGPEN oldPen = dc->SelectPen(AxisPen(m_colour));
    const int oldRop = dc->SetROP2(gdi::R2_COPYPEN);
    // The vertical axis has a line along its length; the horizontal one shows ticks alone.
    if (vertical) {
        dc->MoveTo(AxisLineX(), m_axis.top());
        dc->LineTo(AxisLineX(), m_axis.bottom());
    }

    // How many labels to try first: more when the pane scrolls over a longer picture.
    int clientAlong = vertical ? client.height() : client.width();
    // Keeps the divisor below from being zero in an empty client area.
    if (clientAlong < 2) clientAlong += 2;
    const int total = vertical ? GetTotalSize().height() : GetTotalSize().width();
    // A picture of 3000 in a client of 500 starts with 42 intervals, so each visible part gets its
    // share of labels; up to twice the client length 7 are used.
    const int tries = total > 2 * clientAlong ? kFirstTry * (total / clientAlong) : kFirstTry;

    auto range = [&](double& lo, double& hi) {
        if (vertical) {
            lo = world.top;
            hi = world.bottom;
        } else {
            lo = info->m_calib.ConvertValue(XW_WAVELENGTH, info->m_calib.displayUnit, world.left);
            hi = info->m_calib.ConvertValue(XW_WAVELENGTH, info->m_calib.displayUnit, world.right);
        }
    };
    NiceSteps steps;
    double lo = 0.0, hi = 0.0, start = 0.0;
    bool allFit = false;
    for (int n = std::max(1, tries); n >= 1 && !allFit; --n) {
        // Each attempt forgets the labels of the one before. The limits are read again because a
        // descending axis swaps them below.
        m_prevStart = m_prevEnd = -1;
        range(lo, hi);
        steps = ComputeNiceSteps(lo, hi, n);
        // Without usable steps neither branch below draws a label.
        if (steps.count == 0) break;
        start = steps.first;
        // Labels are placed from the lower value up even on a descending axis, so start and lo
        // become the lower ends.
        if (steps.last < steps.first) {
            std::swap(lo, hi);
            start = steps.last;
        }
        // Every label must fit; the first and the last may shift, the extra "1" first of all.
        auto fits = [&](double v, bool mayShift) {
            const QPoint t = TickPoint(v);
            double p = 0.0, half = 0.0;
            if (!FitLabel(dc, AxisLabelText(v), vertical ? t.y() : t.x(), mayShift, p, half)) return false;
            // Recorded only once it fits, so the next label is tested against places really taken.
            Placed(p, half);
            return true;
        };
        allFit = !StartsAtOne(lo) || fits(1.0, true);
        for (int i = 0; allFit && i < steps.count; ++i)
            allFit = fits(start + i * steps.step, i == 0 || i == steps.count - 1);
    }

    if (steps.count > 1 && allFit) {
        // The trial left its last label recorded as the previous one; the drawing starts without
        // any.
        m_prevStart = m_prevEnd = -1;
        // Minor ticks below the first label, down to the axis start.
        for (double v = start - steps.minor; v >= lo && m_minorTicks < 5; v -= steps.minor)
            DrawTick(dc, TickPoint(v), kMinorTick);
        if (StartsAtOne(lo)) {
            DrawTick(dc, TickPoint(1.0), kMajorTick);
            DrawLabel(dc, 1.0, TickPoint(1.0), true);
        }
        for (int i = 0; i < steps.count; ++i) {
            double v = start + i * steps.step;
            const QPoint t = TickPoint(v);
            DrawTick(dc, t, kMajorTick);
            v = std::trunc(v / steps.minor + 1e-7) * steps.minor;
            DrawLabel(dc, v, t, i == 0 || i == steps.count - 1);
            // Four ticks divide a major step into five. After the last label they go on until the
            // axis ends.
            for (int j = 1; j <= 4; ++j) {
                const double minor = start + i * steps.step + j * steps.minor;
                if (minor > hi) break;
                DrawTick(dc, TickPoint(minor), kMinorTick);
            }
        }
        // The labels used a copy of the font with its angles set to zero; the title needs the
        // original font with its own direction. The return value is not needed, as oldFont already
        // holds the font to restore.
        SelectAxisFont(dc);
        const QPoint anchor = vertical ? QPoint(AxisLineX(), m_axis.top()) : QPoint(m_axis.left(), m_axis.top());
        DrawTitle(dc, info, anchor.x(), anchor.y(), lo, hi);
    } else if (steps.count > 0) {
        // Too short for nice labels: the two ends only.
        m_endLabelsOnly = true;
        m_prevStart = m_prevEnd = -1;
        // Read afresh, since the trial may have swapped the limits.
        range(lo, hi);
        // With 100 intervals the outermost multiples lie close to the ends: 0 to 1024 gives step
        // 10 and the labels 0 and 1020.
        const NiceSteps ends = ComputeNiceSteps(lo, hi, 100);
        if (ends.count > 0) {
            const double a = std::min(ends.first, ends.last), b = std::max(ends.first, ends.last);
            for (double v : {a, b}) {
                const QPoint t = TickPoint(v);
                DrawTick(dc, t, kMajorTick);
                // Both labels may shift; if the second still finds no room, it is left out and its
                // tick remains.
                DrawLabel(dc, v, t, true);
            }
        }
    }
    dc->SetROP2(oldRop);
    dc->SelectPen(oldPen);
    dc->SelectFont(oldFont);
}

// ---- horizontal axis ----

CHAxisView::CHAxisView()
{
    m_paneKind = KIND_HORIZONTAL;
}

QString CHAxisView::TitleText() const
{
    CDispInfo* info = GetDispInfo();
    if (!info || !info->m_xAxisLabelOn) return {};
    const int type = info->m_pictureType;
    if (type != 1 && type != 3 && type != 4 && type != 5 && type != 6) return {};
    const CalibRecord& calib = info->m_calib;
    // A valid calibration in use names the axis by its unit; otherwise the window's own X label is
    // shown.
    if (calib.usage != CALIB_OFF && calib.valid) {
        const auto& label = calib.unitLabel;
        // The search stops at the end of the array, so a label that fills it without a terminator
        // is not read past.
        return QString::fromLatin1(label.data(), static_cast<int>(std::find(label.begin(), label.end(), '\0') - label.begin()));
    }
    return QString::fromStdString(info->m_labelX);
}

void CHAxisView::DrawTitle(gdi::CDC* dc, CDispInfo* info, double, double y, double, double)
{
    const QString text = TitleText();
    if (text.isEmpty() || !dc || !info) return;
    const QRect client = GetClientRect();
    const QPoint scroll = GetScrollPosition();
    // Below the ticks and one row of labels: 6 for the major tick plus the height of a digit, so a
    // height of 14 puts the title 20 below the axis top.
    const double ty = dc->GetTextExtent(QStringLiteral("0")).height() + 6.0 + y;
    // Centred in the visible client area, not in the picture, so the title stays in the middle
    // while the pane scrolls.
    const double tx = client.left() + scroll.x() + client.width() / 2.0 - dc->GetTextExtent(text).width() / 2.0;
    DrawText(dc, FALSE, CDPoint(tx, ty), text, info->GetColor(dc->IsPrinting(), CDispInfo::COL_AXIS), gdi::R2_COPYPEN,
             nullptr, gdi::TRANSPARENT, 0xFFFFFF, gdi::TA_LEFT | gdi::TA_TOP);
}

// ---- vertical axis ----

CVAxisView::CVAxisView()
{
    m_paneKind = KIND_VERTICAL;
}

QString CVAxisView::TitleText() const
{
    CDispInfo* info = GetDispInfo();
    if (!info || !info->m_yAxisLabelOn) return {};
    const int type = info->m_pictureType;
    // Types 1, 3 and 4 are titled with the data label, 5 and 6 with the Y label; other types get
    // no title even when the label is switched on.
    if (type == 1 || type == 3 || type == 4) return QString::fromStdString(info->m_labelData);
    if (type == 5 || type == 6) return QString::fromStdString(info->m_labelY);
    return {};
}

// Relies on OnDraw having selected the unmodified axis font just before, as the label font has no
// rotation. The anchor arguments are not used; the position comes from the client area.
void CVAxisView::DrawTitle(gdi::CDC* dc, CDispInfo* info, double, double, double, double)
{
    const QString text = TitleText();
    if (text.isEmpty() || !dc || !info) return;
    const QRect client = GetClientRect();
    const QPoint scroll = GetScrollPosition();
    // A quarter of the width of a "W" sets the title slightly in from the left edge, in proportion
    // to the font.
    const double tx = dc->GetTextExtent(QStringLiteral("W")).width() / 4.0;
    // The text runs upward from its anchor: half its width below the middle centres it.
    const double ty = client.top() + scroll.y() + client.height() / 2.0 + dc->GetTextExtent(text).width() / 2.0;
    DrawText(dc, FALSE, CDPoint(tx, ty), text, info->GetColor(dc->IsPrinting(), CDispInfo::COL_AXIS), gdi::R2_COPYPEN,
             nullptr, gdi::TRANSPARENT, 0xFFFFFF, gdi::TA_LEFT | gdi::TA_TOP);
}
