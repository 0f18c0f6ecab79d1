// A progress bar that paints itself: the filled and the empty part in colours of its own
// and, centred over both, its label (the window text, or the percentage) in the opposite
// colour on each part. It keeps its own range and position. User-interface thread only.
#pragma once

#include "platform/framework/base/Wnd.h"
#include "platform/gdi/Color.h"

#include <QString>

namespace gdi {
class CDC;
}

class CTextProgressCtrl : public fw::CWnd
{
public:
    CTextProgressCtrl();
    ~CTextProgressCtrl() override;

    fw::BOOL Create(fw::DWORD style, const QRect& rect, fw::CWnd* parent, fw::UINT id);

    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    // The previous position, or -1 (nothing stored) while the control has no window.
    int SetPos(int position);
    int GetPos() const { return m_nPosition; }
    int StepIt();
    int OffsetPos(int delta);
    int SetStep(int step);
    void SetShowLabel(fw::BOOL show);
    fw::BOOL GetShowLabel() const { return m_bShowLabel; }

    void SetBarColor(gdi::COLORREF color) { m_crBar = color; }
    void SetBackColor(gdi::COLORREF color) { m_crBack = color; }
    void SetLabelOnBackColor(gdi::COLORREF color) { m_crLabelOnBack = color; }
    void SetLabelOnBarColor(gdi::COLORREF color) { m_crLabelOnBar = color; }
    gdi::COLORREF GetBarColor() const { return m_crBar; }
    gdi::COLORREF GetBackColor() const { return m_crBack; }
    gdi::COLORREF GetLabelOnBackColor() const { return m_crLabelOnBack; }
    gdi::COLORREF GetLabelOnBarColor() const { return m_crLabelOnBar; }

    // The text drawn over the bar ("37%" without a label); empty when no label is shown
    // or the range is empty.
    QString LabelText() const;
    // Width of the filled part for a client width; 0 for an empty or inverted range.
    int BarWidth(int clientWidth) const;
    // Paints the control into a device context over the client rectangle.
    void Paint(gdi::CDC& dc, const QRect& client);
    // Number of repaints asked so far (SetPos repaints only when the bar's width changes).
    int RepaintCount() const { return m_repaints; }

protected:
    QWidget* CreateWidget(QWidget* parent, const fw::CREATESTRUCT& cs) override;
    fw::LRESULT DefWindowProc(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam) override;
    void OnSize(fw::UINT type, int cx, int cy) override;

private:
    friend class TextProgressWidget;
    void OnPaint();
    void RedrawNow();
    double Fraction() const;

    int m_nPosition = 0;
    int m_nStep = 1;
    int m_nUpper = 100;
    int m_nLower = 0;
    QString m_strLabel;
    fw::BOOL m_bShowLabel = TRUE;
    int m_cxLastBar = -1;
    gdi::COLORREF m_crBar;
    gdi::COLORREF m_crBack;
    gdi::COLORREF m_crLabelOnBack;
    gdi::COLORREF m_crLabelOnBar;
    int m_repaints = 0;
};
