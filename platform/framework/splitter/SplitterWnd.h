// A static splitter grid: rows and columns with ideal and minimum sizes, bars that
// can be dragged (or are held fixed), collapsed rows and columns, and scroll bars
// shared per column (horizontal) and per row (vertical). UI thread only.
#pragma once

#include "platform/framework/base/Wnd.h"

#include <QSize>
#include <set>
#include <vector>

class QScrollBar;

namespace fw {

struct CCreateContext;

constexpr UINT AFX_IDW_HSCROLL_FIRST = 0xEA00;
constexpr UINT AFX_IDW_VSCROLL_FIRST = 0xEB00;

class CSplitterWnd : public CWnd {
    DECLARE_DYNCREATE(CSplitterWnd)
public:
    // Hit codes: vertical bars 101 + column, horizontal bars 201 + row,
    // crossings 301 + 15 * row bar + column bar.
    enum HitCode { noHit = 0, vSplitterBar1 = 101, hSplitterBar1 = 201, splitterIntersection1 = 301 };

    CSplitterWnd();
    ~CSplitterWnd() override;

    BOOL CreateStatic(CWnd* parent, int rows, int cols, DWORD style = WS_CHILD | WS_VISIBLE,
                      UINT nID = AFX_IDW_PANE_FIRST);
    // Creates a view of the class in the cell, registered with the context's document.
    virtual BOOL CreateView(int row, int col, const CRuntimeClass* viewClass, QSize initialSize,
                            CCreateContext* context);

    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    int GetColumnCount() const { return static_cast<int>(m_cols.size()); }
    CWnd* GetPane(int row, int col) const;
    UINT IdFromRowCol(int row, int col) const { return AFX_IDW_PANE_FIRST + row * 16 + col; }
    BOOL IsChildPane(CWnd* wnd, int* row, int* col) const;

    void SetRowInfo(int row, int ideal, int minimum);
    void GetRowInfo(int row, int& current, int& minimum) const;
    void SetColumnInfo(int col, int ideal, int minimum);
    void GetColumnInfo(int col, int& current, int& minimum) const;
    // Places cells, bars and scroll bars from the ideal sizes; the last row and column
    // take what is left; a row or column whose ideal is below its minimum collapses.
    virtual void RecalcLayout();
    QRect GetCellRect(int row, int col) const;

    // Bar geometry (set before creation).
    int m_cxSplitter = 7, m_cySplitter = 7;
    int m_cxSplitterGap = 7, m_cySplitterGap = 7;
    int m_cxBorder = 2, m_cyBorder = 2;

    virtual int HitTest(QPoint point) const;
    // Bars and crossings that do not move (hit codes).
    void SetFixedBars(std::set<int> hitCodes) { m_fixedBars = std::move(hitCodes); }
    virtual BOOL IsBarFixed(int hitCode) const { return m_fixedBars.count(hitCode) != 0; }
    bool IsTracking() const { return m_trackHit != noHit; }

    // Shared scroll bars: WS_HSCROLL gives one per column, WS_VSCROLL one per row.
    void SetScrollStyle(DWORD style);
    DWORD GetScrollStyle() const { return m_scrollStyle; }
    QScrollBar* GetScrollBar(int bar, int index) const;
    // The shared bar a pane scrolls with (null without shared bars).
    QScrollBar* GetPaneScrollBar(const CWnd* pane, int bar) const;

    CWnd* GetActivePane(int* row = nullptr, int* col = nullptr) const;
    void SetActivePane(int row, int col, CWnd* wnd = nullptr);

protected:
    QWidget* CreateWidget(QWidget* parent, const CREATESTRUCT& cs) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // Mouse on the bars: a press on a movable bar starts a drag, the release applies it.
    virtual void OnLButtonDown(UINT flags, QPoint point);
    virtual void OnMouseMove(UINT flags, QPoint point);
    virtual void OnLButtonUp(UINT flags, QPoint point);
    // A shared bar moved: every pane of its column (row) gets the scroll message,
    // each from the same start position.
    virtual void OnHScroll(UINT code, UINT pos, QScrollBar* bar);
    virtual void OnVScroll(UINT code, UINT pos, QScrollBar* bar);
    // Draws the drag outline; nothing for an empty rectangle.
    virtual void OnInvertTracker(const QRect& rect);

    struct RowColInfo {
        int minSize = 0;
        int idealSize = 0;
        int curSize = 0;
    };
    static void LayoutRowCol(std::vector<RowColInfo>& info, int size, int gap);
    int BarStart(bool vertical, int index) const;
    void UpdateScrollBars();

    std::vector<RowColInfo> m_rows;
    std::vector<RowColInfo> m_cols;
    std::set<int> m_fixedBars;
    DWORD m_scrollStyle = 0;
    std::vector<QScrollBar*> m_hBars; // per column
    std::vector<QScrollBar*> m_vBars; // per row
    int m_activeRow = -1, m_activeCol = -1;
    int m_trackHit = noHit;
    QPoint m_trackStart;
    QRect m_trackRect;
    friend class SplitterWidget;
};

} // namespace fw
