// CCBarView: the colour bar pane of a data window. Shows the window's intensity span
// through a bitmap of its own that goes through the same palette and intensity table
// as the picture, with both limits printed underneath; a span dragged on the bar and
// the window's Zoom In become the new limits. User-interface thread only.
#pragma once

#include "display/PaneView.h"

#include <QStringList>
#include <memory>

class CDisplayDib;

class CCBarView : public CPaneView
{
    DECLARE_DYNCREATE(CCBarView)
public:
    static constexpr int kBarWidth = 236;
    static constexpr int kBarRows = 64;

    CCBarView();
    ~CCBarView() override;

    void OnInitialUpdate() override;
    void OnUpdate(fw::CView* sender, LPARAM hint, fw::CObject* hintObject) override;
    void OnDraw(gdi::CDC* dc) override;

    // The data window calls these when the palette type, or brightness, contrast,
    // shape or inversion changed.
    void OnPaletteChanged();
    int RealizeBarPalette(int foreground);
    void RebuildLut();

    // The dragged span becomes the window's limits; 0.
    int ApplySpan();

    void RefreshData() override { Invalidate(FALSE); }
    int ZoomIn(QPoint* scrollOut = nullptr) override;
    int ZoomOut() override { return 0; }
    int ZoomFull() override { return 0; }
    void DrawCursor(gdi::CDC*) override {}
    void MoveCursorTo(gdi::CDC*, QPoint) override {}

    CDisplayDib* GetBarDib() const { return m_dib.get(); }
    // The lower and upper texts of the last paint.
    const QStringList& DrawnTexts() const { return m_drawnTexts; }
    // The texts under the bar for those limits ("100 " and "0" for 0 .. 100).
    static QString LowerText(double low);
    static QString UpperText(double high);

private:
    void BuildRamp(double low, double high);

    std::unique_ptr<CDisplayDib> m_dib;
    // Every row holds the same ramp; kept inside the view so a limits change allocates nothing.
    double m_ramp[kBarRows][kBarWidth] = {};
    double m_lastLow = 0.0;
    double m_lastHigh = 0.0;
    bool m_fillDue = true;
    // The palette type, shape and inversion the bar was last built with (-1: none yet).
    int m_builtType = -1;
    int m_builtShape = -1;
    int m_builtInvert = -1;
    QStringList m_drawnTexts;
};
