// The data window's 4 x 3 static splitter (CMySplitWnd: thin bars, some held
// fixed, shared scroll bars painted over while hidden) and the pane records
// (SplitPane) binding each pane id to its cell, its view and its wanted size.
// Owned by CSplitFrame; user-interface thread only.
#pragma once

#include "platform/framework/splitter/SplitterWnd.h"

#include <QPoint>
#include <QSize>
#include <iterator>

namespace gdi {
class CDC;
struct CPrintInfo;
} // namespace gdi

namespace fw {
class CView;
struct CCreateContext;
struct CRuntimeClass;
} // namespace fw

class CMySplitWnd : public fw::CSplitterWnd
{
    DECLARE_DYNCREATE(CMySplitWnd)
public:
    CMySplitWnd();

    // Bar size 2 and gap 2, no border: set before creation.
    void MakeThinBars();
    // Creates the 4 x 3 grid with its fixed bars.
    fw::BOOL CreateGrid(fw::CWnd* parent);
    // Bar overhead the splitter adds around its panes (bars, gaps, borders).
    QSize Overhead() const;
    // The row that takes the slack, and the height the last row keeps.
    void SetStretchRow(int row, int lastRowHeight);
    void RecalcLayout() override;

    // The bars and crossings that never move: the bar between columns 0 and 1,
    // the one between rows 1 and 2, and the crossings that touch them.
    static constexpr int kFixedBars[] = {101, 202, 302, 317, 331, 332};

protected:
    void OnInvertTracker(const QRect& rect) override;

private:
    int m_stretchRow = -1;
    int m_lastRowHeight = 0;
};

// One row of the pane table: where a pane lives and the size it asks for.
struct PaneTableRow
{
    int paneId;
    int row;
    int column;
    int width;  // -1: the layout's default
    int height; // -1: the layout's default
    const char* viewClass; // run-time class name; the empty pane stands in for missing kinds
};

class SplitPane
{
public:
    // Grid cell, wanted size and view of each pane id.
    static constexpr PaneTableRow kPaneTable[] = {
        {0, 0, 0, 45, 45, "CNulView"},    {1, 0, 1, 60, 45, "CNulView"},   {2, 0, 2, -1, 45, "CCBarView"},
        {3, 1, 0, 45, -1, "CVXSectView"}, {4, 1, 1, 60, -1, "CVAxisView"}, {5, 1, 2, -1, -1, "CImageView"},
        {6, 2, 0, 45, 70, "CTickView"},   {7, 2, 1, 60, 70, "CNulView"},   {8, 2, 2, -1, 70, "CHAxisView"},
        {9, 3, 0, 45, 45, "CNulView"},    {10, 3, 1, 60, 45, "CTickView"}, {11, 3, 2, -1, 45, "CHXSectView"},
    };
    static constexpr int kPaneCount = int(std::size(kPaneTable));
    static constexpr int kDataPane = 5;

    // Creates the pane's view in its cell (5 x 5 to start), applies the visibility
    // and gives the view its pane id. The view is null when the cell could not be made.
    SplitPane(int paneId, int visible, int row, int column, QSize wanted, const fw::CRuntimeClass* viewClass,
              CMySplitWnd* splitter, fw::CCreateContext* context);

    void SetVisible(int visible);
    void Collapse();
    void ApplySize(bool keepViewSize, QSize defaultSize);
    void InitialUpdate();
    // Prints the pane's view at a logical origin and size of the page (DataWindowPrint.cpp).
    void Print(gdi::CDC* dc, gdi::CPrintInfo* info, QPoint origin, QSize size);

    // The view class for a table row: the named class when linked, else the empty pane.
    static const fw::CRuntimeClass* ViewClassFor(const char* name);
    // The data view class for a picture type (image view or graph/3-D view).
    static const fw::CRuntimeClass* DataViewClassFor(bool image);

    int paneId = -1;
    int visible = 1; // 1 shown, 0 hidden, -1 follows the layout
    int row = 0;
    int column = 0;
    int width = -1;
    int height = -1;
    const fw::CRuntimeClass* viewClass = nullptr;
    fw::CView* view = nullptr;
    CMySplitWnd* splitter = nullptr;
};
