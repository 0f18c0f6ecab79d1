// The rulers beside a data window's main pane: CHAxisView under the picture (pane 8),
// CVAxisView to its left (pane 4), both on CAxisView, which lays out ticks and labels
// at nice values; the horizontal one in the window's display unit, so its ticks stand
// on whole multiples of that unit even where it is not linear in pixels. In a
// waterfall both follow the rectangle of the cursor's curve. User-interface thread only.
#pragma once

#include "display/PaneView.h"

#include <QRect>
#include <QString>

// Nice label values for a range: first, step, minor step, last and their count; count 0
// for a range nothing can label (empty, not finite, too fine for doubles, or more than
// kMaxLabels labels).
struct NiceSteps
{
    static constexpr int kMaxLabels = 10000;
    double first = 0.0;
    double step = 0.0;
    double minor = 0.0;
    double last = 0.0;
    int count = 0;
};
NiceSteps ComputeNiceSteps(double lo, double hi, int n);

// A label's text: "%-16.7g" trimmed, a lone final "." removed.
QString AxisLabelText(double value);

class CAxisView : public CPaneView
{
    DECLARE_DYNAMIC(CAxisView)
public:
    CAxisView();

    void OnDraw(gdi::CDC* dc) override;
    QPoint DataToDevice(double x, double y) const override;

    // The axis panes draw no cursor and keep no tracker.
    void DrawCursor(gdi::CDC*) override {}
    void MoveCursorTo(gdi::CDC*, QPoint) override {}
    void MoveCursor(int, int) override {}
    bool HandlesInput() const override { return false; }

    // The title text for the window's present state (empty: no title).
    virtual QString TitleText() const { return {}; }

    // Labels and major ticks drawn by the last paint (value and device position along
    // the axis), and whether it fell back to the two end labels.
    struct DrawnLabel
    {
        double value;
        int position;
        QString text;
    };
    const std::vector<DrawnLabel>& DrawnLabels() const { return m_drawn; }
    bool DrewEndLabelsOnly() const { return m_endLabelsOnly; }
    int MinorTicksDrawn() const { return m_minorTicks; }

protected:
    virtual void DrawTitle(gdi::CDC* dc, CDispInfo* info, double x, double y, double low, double high);
    bool Vertical() const { return m_paneKind == KIND_VERTICAL; }
    // The window's axis font for this orientation selected into dc; the old font.
    gdi::LOGFONT SelectAxisFont(gdi::CDC* dc) const;

private:
    // Where a label goes along the axis; false when it does not fit.
    bool FitLabel(gdi::CDC* dc, const QString& text, int at, bool mayShift, double& p, double& half) const;
    // A label that fits becomes the previous one.
    void Placed(double p, double half)
    {
        m_prevStart = static_cast<int>(p);
        m_prevEnd = static_cast<int>(p + 2 * half);
    }
    void DrawLabel(gdi::CDC* dc, double value, QPoint tick, bool mayShift);
    void DrawTick(gdi::CDC* dc, QPoint at, int length);
    // The device point of a value along the axis.
    QPoint TickPoint(double value) const;
    // The vertical axis line: one unit left of the pane's right edge.
    int AxisLineX() const { return m_axis.right() - 1; }
    bool StartsAtOne(double lo) const;

    // The axis rectangle of the present paint and its range along the axis.
    QRect m_axis;
    int m_rangeStart = 0;
    int m_rangeEnd = 0;
    // The span of the last label placed; end -1: none yet.
    int m_prevStart = -1;
    int m_prevEnd = -1;
    gdi::COLORREF m_colour = 0;
    std::vector<DrawnLabel> m_drawn;
    bool m_endLabelsOnly = false;
    int m_minorTicks = 0;
};

class CHAxisView : public CAxisView
{
    DECLARE_DYNCREATE(CHAxisView)
public:
    CHAxisView();
    QString TitleText() const override;

protected:
    void DrawTitle(gdi::CDC* dc, CDispInfo* info, double x, double y, double low, double high) override;
};

class CVAxisView : public CAxisView
{
    DECLARE_DYNCREATE(CVAxisView)
public:
    CVAxisView();
    QString TitleText() const override;

protected:
    void DrawTitle(gdi::CDC* dc, CDispInfo* info, double x, double y, double low, double high) override;
};
