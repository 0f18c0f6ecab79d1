// Cross sections of a data window: CHXSectView (pane 11) plots the cursor's strip along
// x, CVXSectView (pane 3) the values at the cursor's x pixel across the curves (strips
// or frames), each with the cursor as a line across it. Profiles are kept as device
// points and rebuilt only when the cursor moves to another row or pixel, the picture
// was refreshed or the pane's sizes changed. User-interface thread only.
#pragma once

#include "display/PaneView.h"

#include <vector>

class CXSectView : public CPaneView
{
    DECLARE_DYNAMIC(CXSectView)
public:
    CXSectView();

    // The profile as drawn, and how often it was built.
    const std::vector<QPoint>& Points() const { return m_points; }
    int Rebuilds() const { return m_rebuilds; }

    // The sections draw the cursor as a line of their own and take no input.
    void DrawCursor(gdi::CDC*) override {}
    void MoveCursorTo(gdi::CDC*, QPoint) override {}
    void MoveCursor(int, int) override {}
    bool HandlesInput() const override { return false; }

    // Equal limits v widened to a drawable range: v + 1 .. v - 1 from 1 up, else
    // v + 0.5 .. v - 0.5; the upper value first.
    static void WidenEqualLimits(double& high, double& low);

protected:
    // Fills the pane and answers false when there is nothing to plot; else the target
    // rectangle of the profile.
    bool BeginPaint(gdi::CDC* dc, QRect& target);
    // The cursor line at a device position, from extent back to 0, for the cursor
    // sizes this section shows.
    void DrawCursorLine(int position, int extent, gdi::CDC* dc);
    void DrawProfile(gdi::CDC* dc);

    int m_cached = -1; // the cursor row or x pixel the points were built for
    std::vector<QPoint> m_points;
    int m_rebuilds = 0;
};

class CHXSectView : public CXSectView
{
    DECLARE_DYNCREATE(CHXSectView)
public:
    CHXSectView();
    void OnDraw(gdi::CDC* dc) override;
};

class CVXSectView : public CXSectView
{
    DECLARE_DYNCREATE(CVXSectView)
public:
    CVXSectView();
    void OnDraw(gdi::CDC* dc) override;
};
