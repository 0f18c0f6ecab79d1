// Focus figures: peak search, half-height crossings, areas, the annotation and the
// movement of the search centre. User-interface thread only.
#include "display/FocusHelp.h"

#include "display/3DView.h"
#include "display/DispInfo.h"
#include "display/DrawObjects.h"

#include <algorithm>

// Looks for a peak in a window around a search centre and turns the result into drawing objects of
// the owner and report lines. Evaluate drops the previous annotations, gets the figures from
// Analyse, draws from them and then shifts m_centre, so the next call looks at another window or
// follows the peak. m_centre and m_direction carry the search between calls; Analyse uses neither.
IMPLEMENT_DYNAMIC(CFocusHelp, CObject)

namespace {

constexpr gdi::COLORREF kMarkerColour = 0x00FF00;
constexpr gdi::COLORREF kLineColour = 0xC0C0C0;
constexpr unsigned kBaselineCentre = 24 | 6; // text aligned on its baseline, centred

} // namespace

CFocusHelp::CFocusHelp(C3DView* owner) : m_owner(owner) {}

// The order of the steps matters: the peak search needs the window, and Baseline() needs lo,
// baseLo and slope before the height and the crossings can be measured.
FocusFigures CFocusHelp::Analyse(const std::vector<double>& values, int first, int last, int centre,
                                 int width, double threshold)
{
    FocusFigures f;
    // Input that is too short is refused here with found still false, because v indexes without a
    // check.
    if (last < first || values.size() < static_cast<std::size_t>(last - first + 1)) return f;
    auto v = [&](int x) { return values[static_cast<std::size_t>(x - first)]; };
    const int c = std::max(first, std::min(last, centre));
    // Width 9 gives half 4 and a window of centre - 4 to centre + 4; width 8 gives the same nine
    // pixels. Near an end of the strip the window is cut, not shifted.
    const int half = std::max(width, 0) / 2;
    f.lo = std::max(first, c - half);
    f.hi = std::min(last, c + half);

    f.peak = f.lo;
    for (int x = f.lo + 1; x <= f.hi; ++x)
        if (v(x) > v(f.peak)) f.peak = x; // the first maximum wins
    f.baseLo = v(f.lo);
    f.baseHi = v(f.hi);
    // A one-pixel window has a flat baseline (no division by zero) and no peak.
    f.slope = f.hi > f.lo ? (f.baseHi - f.baseLo) / (f.hi - f.lo) : 0.0;
    // The baseline is taken at the centre, not at the peak, so on a sloping baseline the height
    // changes as the centre moves.
    f.height = v(f.peak) - f.Baseline(c);
    f.found = f.hi > f.lo && threshold <= f.height / 2.0;

    const double halfHeight = f.height / 2.0;
    // Only the first run above half height counts: once After is reached, later samples above it
    // change neither overHalf nor the crossings.
    enum
    {
        Before,
        Inside,
        After
    } state = Before;
    double previous = 0.0;
    for (int x = f.lo; x <= f.hi; ++x) {
        const double d = v(x) - f.Baseline(x);
        f.area += v(x);
        f.corrected += d;
        if (d > halfHeight) {
            if (state == Before) {
                state = Inside;
                f.overHalf = 1;
                f.left = x;
                // Linear interpolation between two samples: with half height 10, 8 at pixel 4 and
                // 12 at pixel 5 give 5 - 2/4 = 4.5. At lo there is no earlier sample, so left
                // stays at lo.
                if (x > f.lo) f.left = x - (d - halfHeight) / (d - previous);
            } else if (state == Inside) {
                ++f.overHalf;
            }
        } else if (d < halfHeight && state == Inside) {
            state = After;
            f.right = x - (halfHeight - d) / (previous - d);
        }
        previous = d;
    }
    // Still above half height at hi: the profile is cut there, as it is at lo on the
    // left, so the width is never negative.
    if (state == Inside) f.right = f.hi;
    return f;
}

void CFocusHelp::Evaluate(CDispInfo* info, const std::vector<double>& values, int first, int last)
{
    if (!info || !m_owner) return;
    // Cleared before the range check, so unusable values leave no old marks behind; m_last keeps
    // its earlier figures then.
    m_owner->RemoveAllDrawObjects();
    m_report.clear();
    const bool fullReport = info->m_focusFullReport != 0;
    const int width = info->m_focusWidth;
    if (last < first || values.size() < static_cast<std::size_t>(last - first + 1)) return;
    // The last move may have left the strip, and the strip may have changed since, so the centre
    // is brought back in.
    m_centre = std::max(first, std::min(last, m_centre));
    // The threshold is one percent of the intensity span and is compared with half the height, so
    // a peak must rise at least two percent of the span.
    const FocusFigures f = Analyse(values, first, last, m_centre, width, info->GetIntensitySpan() / 100.0);
    m_last = f;
    auto v = [&](int x) { return values[static_cast<std::size_t>(x - first)]; };

    for (int x = f.lo; x <= f.hi; ++x) {
        CDrawObject* star = m_owner->AddDrawObject(CDrawObject::KIND_STRING);
        if (!star) break;
        star->SetText(QStringLiteral("*"));
        star->SetTextAlign(kBaselineCentre);
        star->SetPosition(CDPoint3{static_cast<double>(x), v(x), 0.0});
        star->SetPoint2(CDPoint3{0.0, 0.4, 0.0});
        star->SetColor(kMarkerColour);
    }
    if (CDrawObject* line = m_owner->AddDrawObject(CDrawObject::KIND_LINE)) {
        line->SetPosition(CDPoint3{f.left, f.Baseline(m_centre) + f.height / 2.0, 0.0});
        line->SetExtent(CDPoint3{f.right - f.left, 0.0, 0.0});
        line->SetColor(kLineColour);
    }
    if (CDrawObject* base = m_owner->AddDrawObject(CDrawObject::KIND_LINE)) {
        base->SetPosition(CDPoint3{static_cast<double>(f.lo), f.baseLo, 0.0});
        base->SetExtent(CDPoint3{static_cast<double>(f.hi - f.lo), f.baseHi - f.baseLo, 0.0});
        base->SetColor(kLineColour);
    }

    if (fullReport) {
        if (f.found) {
            m_report = {QStringLiteral("Focus info:"),
                        QString::asprintf(" Center Pixel:  %i ", f.peak),
                        QString::asprintf(" Half Width:  %.2f ", f.HalfWidth()),
                        QString::asprintf(" Num over 50%%:  %i ", f.overHalf),
                        QString::asprintf(" Area:  %g, ", f.area),
                        QString::asprintf(" Corrected:  %g ", f.corrected)};
        } else {
            m_report = {QStringLiteral("Focus: keep looking")};
        }
    }

    if (f.found) {
        // Climb toward the higher side; the probes stay inside the window.
        const double leftProbe = v(std::min(f.hi, f.lo + 2));
        // For a window of 10 to 18 the probes read 12 and 16. Equal values leave the centre where
        // it is.
        const double rightProbe = v(std::max(f.lo, f.hi - 2));
        if (rightProbe > leftProbe)
            ++m_centre;
        else if (rightProbe < leftProbe)
            --m_centre;
    } else {
        // Moving by a third of the width makes successive windows overlap. With width 9 and last
        // 511, a centre of 510 would go to 513, stops at 511 and turns, and the next step goes to
        // 508.
        const int step = std::max(width, 0) / 3;
        if (m_direction == 0) {
            m_centre += step;
            if (m_centre > last) {
                m_centre = last;
                m_direction = 1;
            }
        } else {
            m_centre -= step;
            if (m_centre < first) {
                m_centre = first;
                m_direction = 0;
            }
        }
    }
}
