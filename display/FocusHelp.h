// CFocusHelp: the focus figures of a graph view. After every completed render of a
// single curve it finds the peak around a search centre (centre pixel, width at half
// height, samples above half height, areas), annotates it with the view's drawing
// objects and moves the centre so that it sweeps until a peak is found and then follows
// it from frame to frame. One object per graph view. User-interface thread only.
#pragma once

#include "platform/framework/base/Object.h"

#include <QString>
#include <vector>

class C3DView;
class CDispInfo;

// The figures of one evaluation, in pixels of the strip and data units.
struct FocusFigures
{
    int lo = 0;
    int hi = 0;
    int peak = 0;        // first pixel of the largest value in lo..hi
    double baseLo = 0.0; // v(lo)
    double baseHi = 0.0; // v(hi)
    double slope = 0.0;  // of the baseline through (lo, v(lo)) and (hi, v(hi))
    double height = 0.0; // peak value minus the baseline at the search centre
    double left = 0.0;   // half-height crossings
    double right = 0.0;
    int overHalf = 0; // samples above half height
    double area = 0.0;
    double corrected = 0.0; // area above the baseline
    bool found = false;

    double HalfWidth() const { return right - left; }
    double Baseline(double x) const { return (x - lo) * slope + baseLo; }
};

class CFocusHelp : public fw::CObject
{
    DECLARE_DYNAMIC(CFocusHelp)
public:
    explicit CFocusHelp(C3DView* owner);

    // The figures of the window lo..hi around centre (clamped into first..last) of the
    // values v[x - first], x = first..last; threshold is the smallest half height that
    // counts as a peak. Pure: no state is read or changed.
    static FocusFigures Analyse(const std::vector<double>& values, int first, int last, int centre, int width,
                                double threshold);

    // The evaluation after a completed render: values hold the strip's pixels first..last
    // as read in that render. Replaces the owner's drawing objects with the markers and
    // lines, keeps the report lines and moves the search centre for the next render.
    void Evaluate(CDispInfo* info, const std::vector<double>& values, int first, int last);

    // The text lines to draw at the top left (empty without full report).
    const std::vector<QString>& ReportLines() const { return m_report; }
    const FocusFigures& LastFigures() const { return m_last; }
    int GetCentre() const { return m_centre; }
    void SetCentre(int centre) { m_centre = centre; }
    int GetDirection() const { return m_direction; }

private:
    C3DView* m_owner;
    int m_direction = 0; // 0 toward higher pixels, 1 toward lower
    int m_centre = 0;
    std::vector<QString> m_report;
    FocusFigures m_last;
};
