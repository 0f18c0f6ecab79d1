// CPaneView: the base of every pane of a data window (image, graph, axes, colour bar,
// cross sections, empty panes): data-to-device mapping, cursor and keys, the ROI drag
// with its tracker, drawing objects, pane refresh broadcasts, document update hints,
// printing by frames and the recorded "ScrollTo" line. User-interface thread only.
//
// The data window (CSplitFrame) is reached through IPaneHost below: the splitframe
// side implements it on CSplitFrame, so the panes never include the frame's header.
#pragma once

#include "display/DRect.h"
#include "display/DataCursor.h"
#include "display/DisplayDocument.h"
#include "documents/DataBlock.h"
#include "platform/framework/splitter/ScrollView.h"
#include "platform/gdi/Color.h"
#include "platform/gdi/Font.h"
#include "ui/CommandIds.h"
#include "ui/MacroRecorder.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class CDispInfo;
class CDisplayDib;
class CDrawObject;
class CGrafState;
class CPellamDoc;
class CSelectionTracker;
class CUserDraw;

namespace gdi {
class CDC;
struct CPrintInfo;
} // namespace gdi

// Private messages of the panes of one data window (the other display messages are in
// app/PrivateMessages.h).
constexpr fw::UINT WM_PANE_REFRESH = 0x801C; // wParam the pane id; broadcast to all panes

// Pane ids of the data window's splitter.
enum PaneId : int
{
    PANE_COLORBAR = 2,
    PANE_VCROSS = 3,
    PANE_VAXIS = 4,
    PANE_MAIN = 5,
    PANE_HTICKS = 6,
    PANE_HAXIS = 8,
    PANE_VTICKS = 10,
    PANE_HCROSS = 11,
};

// Document update hints as the panes read them.
enum PaneHint : int
{
    HINT_FIT_DOCUMENT = -8,
    HINT_NEW_CALIBRATION = -6,
    HINT_AUTOSCALE_5_95 = -5,
    HINT_NEW_FRAMES = -3,
    HINT_REFRESH_PICTURE = -2,
    HINT_DATA_CHANGED = -1,
};

// Commands the panes send to their data window.
enum PaneCommand : fw::UINT
{
    ID_PANE_AUTOSCALE_5_95 = cmd::Autoscale5To95,
    ID_PANE_AUTOSCALE = cmd::Autoscale,
    ID_PANE_ESCAPE = 32792,
};

// What a pane needs of its data window. CSplitFrame implements it; tests use a small
// frame of their own. Every call comes from the user-interface thread.
class IPaneHost
{
public:
    virtual ~IPaneHost() = default;
    // The window's display parameters (never null while the window lives).
    virtual CDispInfo* GetDispInfo() = 0;
    // The application's display defaults (the main frame's); may be null in tests.
    virtual CGrafState* GetGrafState() = 0;
    // The horizontal and vertical scroll positions the window keeps for all its panes.
    virtual QPoint GetPaneScrollPosition() const = 0;
    // Stores them after a pane scrolled; a coordinate whose bar does not exist is kept.
    virtual void SetPaneScrollPosition(QPoint position, bool horizontal, bool vertical) = 0;
    // Recalculates the splitter layout after a pane changed its ideal size.
    virtual void RecalcPaneLayout() = 0;
    // The frame title ("RUN (512 X 512 X 10):2") after new frames arrived.
    virtual void UpdatePaneTitle() = 0;
    // The window's object variable for recorded lines.
    virtual QString GetMacroObjectName() const = 0;
    // Draws one printed page (one frame) of the window.
    virtual void PrintPane(gdi::CDC* dc, gdi::CPrintInfo* info) = 0;
    // The window that hears WM_CURSOR_MOVED and WM_ROI_CHANGED (the main frame).
    virtual fw::CWnd* GetNotifyWindow() = 0;
    // Selects the window's axis font for that orientation into dc, the old font into
    // *old; false when the window keeps no axis fonts of its own (the axis panes then
    // take the display state's).
    virtual bool SelectAxisFont(gdi::CDC* dc, bool vertical, gdi::LOGFONT* old)
    {
        (void)dc;
        (void)vertical;
        (void)old;
        return false;
    }
};

// IDisplayDocument over a data document, for CDispInfo's document calls.
class PellamDisplayDocument : public IDisplayDocument
{
public:
    explicit PellamDisplayDocument(CPellamDoc* document) : m_doc(document) {}
    int32_t GetParam(int32_t id, int32_t* value) const override;
    void GetParamString(int32_t id, char* buffer, std::size_t size) const override;
    void GetCalibration(CalibRecord& record) const override;
    // A copy of the frame's block made under the document's mutex: the run
    // thread re-points the document's own block while it stores.
    const CDataBlock* GetFrameBlock(int32_t frame) const override;

private:
    CPellamDoc* m_doc;
    mutable CDataBlock m_block;
};

// The small text font of the pane strips (colour bar limits, tick strips): height -12,
// weight 400, the face given, turned by escapement tenths of a degree.
gdi::LOGFONT PaneStripFont(const QString& face, int escapement = 0);

class CPaneView : public fw::CScrollView, public ui::MacroRecorder
{
    DECLARE_DYNAMIC(CPaneView)
public:
    using BOOL = fw::BOOL;
    using UINT = fw::UINT;
    using WPARAM = fw::WPARAM;
    using LPARAM = fw::LPARAM;
    using LRESULT = fw::LRESULT;

    // Pane kinds: which scrolling a pane follows.
    enum : int
    {
        KIND_HORIZONTAL = 0,
        KIND_VERTICAL = 1,
        KIND_BOTH = 2
    };

    CPaneView();
    ~CPaneView() override;

    // --- what the data window sets and reads ---
    int GetPaneId() const { return m_paneId; }
    void SetPaneId(int id) { m_paneId = id; }
    bool IsPaneActive() const { return m_paneActive != 0; }
    void SetPaneActive(bool active) { m_paneActive = active ? 1 : 0; }
    int GetPaneKind() const { return m_paneKind; }
    void SetFixedSize(int width, int height)
    {
        m_fixedWidth = width;
        m_fixedHeight = height;
    }
    int GetFixedWidth() const { return m_fixedWidth; }
    int GetFixedHeight() const { return m_fixedHeight; }
    bool IsVerticalPane() const { return m_paneKind == KIND_VERTICAL || m_paneKind == KIND_BOTH; }
    int SetSizesValid(int valid);
    int AreSizesValid() const { return m_sizesValid; }
    QPoint GetLastScrollPosition() const { return m_lastScroll; }
    void SetDoNotRecord(int value) { m_doNotRecord = value; }

    // --- window, document, display parameters ---
    IPaneHost* GetHost() const;
    CDispInfo* GetDispInfo() const;
    CPellamDoc* GetDocument() const;
    CDataCursor* GetCursorRecord() const;
    CSelectionTracker* GetTracker() const { return m_tracker.get(); }
    // The document's frame size {points, strips}; {0, 0} without a document.
    QSize GetFrameSize() const;

    // --- mapping ---
    // Installs the mapping; TRUE when it changed vertically.
    BOOL SetMapping(const CDRect& world, const DRECT32& device);
    virtual QPoint DataToDevice(double x, double y) const;
    virtual DRECT32 DataToDeviceRect(const CDRect& data) const;
    CDPoint DeviceToData(QPoint device) const;
    CDRect DeviceToDataRect(const DRECT32& device) const;
    double GetScaleX() const { return m_scaleX; }
    double GetScaleY() const { return m_scaleY; }
    const CDRect& GetWorldRect() const { return m_world; }
    const DRECT32& GetDeviceRect() const { return m_device; }
    // The ROI box and TRUE when it is shown, else the visible client area in data units.
    BOOL GetRegion(CDRect* region);

    // --- ROI, tracker, cursor ---
    int SetTrackerOn(int on);
    int IsTrackerOn() const { return m_roiMode; }
    void SetRoiFromDevice(DRECT32 device);
    BOOL ClampCursor(BOOL force);
    void UpdateCursorValues();
    virtual void DrawCursor(gdi::CDC* dc);
    virtual void MoveCursor(int direction, int repeat);
    virtual void MoveCursorTo(gdi::CDC* dc, QPoint device);
    void BroadcastRefresh(int paneId);

    // FALSE for panes that ignore mouse and keys (the empty pane).
    virtual bool HandlesInput() const { return true; }

    // --- overridable pane operations ---
    virtual void RefreshData() {}
    // Asks for the repaint a change of the document's data needs: the whole pane here.
    virtual void InvalidateChangedData() { Invalidate(TRUE); }
    virtual int ZoomIn(QPoint* scrollOut = nullptr)
    {
        (void)scrollOut;
        return 0;
    }
    virtual int ZoomOut() { return 0; }
    virtual int ZoomFull() { return 0; }
    virtual void DrawContents(gdi::CDC* dc) { OnDraw(dc); }

    // --- drawing objects ---
    CDrawObject* AddDrawObject(int kind);
    BOOL RemoveDrawObject(CDrawObject* object);
    BOOL RemoveAllDrawObjects(int kind = -1);
    CUserDraw* GetUserDraw() const { return m_userDraw.get(); }

    // --- drawing primitives (device pixels, or data units with dataUnits) ---
    void DrawLine(gdi::CDC* dc, BOOL dataUnits, CDPoint from, CDPoint to, gdi::COLORREF colour, int rop,
                  int penStyle = 0, int penWidth = 1);
    void DrawText(gdi::CDC* dc, BOOL dataUnits, CDPoint at, const QString& text, gdi::COLORREF colour, int rop,
                  const gdi::LOGFONT* font = nullptr, int bkMode = 1, gdi::COLORREF bkColour = 0xFFFFFF,
                  unsigned textAlign = 0);
    void DrawPolyline(gdi::CDC* dc, const std::vector<QPoint>& points, gdi::COLORREF colour, int penWidth = 1);
    void DrawMarker(gdi::CDC* dc, QPoint centre, int radius, gdi::COLORREF colour);
    void DrawOutline(gdi::CDC* dc, const DRECT32& rect, gdi::COLORREF colour);
    void DrawThickLine(gdi::CDC* dc, QPoint from, QPoint to, gdi::COLORREF colour, int width);
    enum MeasureWhat : int
    {
        MEASURE_DIGIT_HEIGHT = 0,
        MEASURE_W_WIDTH = 1,
        MEASURE_DESCENT = 2
    };
    double MeasureText(gdi::CDC* dc, int what, BOOL scaled) const;
    double MeasureText(gdi::CDC* dc, const QString& text, BOOL scaled) const;

    // --- framework overrides ---
    void OnInitialUpdate() override;
    void OnUpdate(fw::CView* sender, LPARAM hint, fw::CObject* hintObject) override;
    void OnPrepareDC(gdi::CDC* dc, gdi::CPrintInfo* info = nullptr) override;
    BOOL OnScroll(UINT scrollCode, UINT pos, BOOL doScroll = TRUE) override;
    BOOL OnScrollBy(QSize sizeScroll, BOOL doScroll = TRUE) override;
    BOOL OnPreparePrinting(gdi::CPrintInfo* info) override;
    void OnBeginPrinting(gdi::CDC* dc, gdi::CPrintInfo* info) override;
    void OnPrint(gdi::CDC* dc, gdi::CPrintInfo* info) override;
    void OnEndPrinting(gdi::CDC* dc, gdi::CPrintInfo* info) override;

    // The view's macro map (one action, "ScrollTo").
    virtual const ui::MacroMap* GetMacroMap() const;

    // Selection handling as the messages drive it; public so the data window and tests
    // can feed points directly.
    void OnLButtonDown(UINT flags, QPoint point);
    void OnMouseMove(UINT flags, QPoint point);
    void OnLButtonUp(UINT flags, QPoint point);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnKeyUp(UINT key, UINT repeat, UINT flags);
    // Fills the clip box with the window's background colour; TRUE.
    virtual BOOL EraseBackground(gdi::CDC* dc);
    // The mapping of this pane's device contexts (graphs draw in client pixels), and
    // client pixels to and from the logical units the data mapping works in.
    fw::ViewMapping PaneMapping() const;
    QPoint ClientToLogical(QPoint client) const;
    QPoint LogicalToClient(QPoint logical) const;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnSize(UINT type, int cx, int cy) override;
    int OnCreate(fw::CREATESTRUCT* cs) override;
    void OnPaint() override;
    // The last steps of a left-button selection (after the tracker let go).
    void FinishSelection(QPoint click);
    // The open-time or live autoscale rule of the document hints.
    void LiveAutoscale();
    // The tracker's style and handle size from the window's ROI record.
    void PrepareTracker();
    void OnContextMenu(QPoint screenPoint);
    void SendToHost(UINT command);
    // Realises a pane bitmap's palette in the parent frame; repaints when asked to or when
    // colours changed. The realisation result.
    int RealizeDibPalette(CDisplayDib* dib, BOOL foreground);
    void NotifyMain(UINT message, WPARAM wParam);

    CDRect m_world;
    DRECT32 m_device;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    int m_originX = 0;
    int m_originY = 0;
    int m_deviceWidth = 0;
    int m_deviceHeight = 0;
    std::unique_ptr<CSelectionTracker> m_tracker;
    int m_overRoi = 0;
    std::unique_ptr<CUserDraw> m_userDraw;
    int m_roiMode = 0;
    int m_sizesValid = 0;
    int m_paneKind = -1;
    int m_keyRepeat = 0;
    int m_shiftDown = 0;
    int m_paneId = -1;
    int m_paneActive = 1;
    int m_fixedWidth = -1;
    int m_fixedHeight = -1;
    uint8_t m_autoscaledOnce = 0;
    uint8_t m_mouseDown = 0;
    std::vector<CDRect> m_zoomList;
    int m_doNotRecord = 0;
    double m_lastCursorX = 1.0;
    double m_lastCursorY = 1.0;
    double m_lastCursorZ = 1.0;
    QPoint m_lastScroll;
    DRECT32 m_prevRoiDevice;
    int m_printCursorFrame = 1;
    bool m_dcPrepared = false;
    fw::ViewMapping m_preparedMapping;
};
