// CSplitFrame, the MDI child frame of one data window: its 4 x 3 splitter of
// panes, its display state (CDispInfo), info bar and toolbar, sizing and zoom,
// its commands and their macro lines, printing, and the automation side of a
// data window. User-interface thread only.
#pragma once

#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/PaneSplitter.h"
#include "automation/server/AutomationHost.h"
#include "display/GrafState.h"
#include "display/PaneView.h"
#include "platform/framework/bars/StatusBar.h"
#include "platform/framework/bars/ToolBar.h"
#include "platform/framework/docview/MDIChildWnd.h"
#include "ui/CommandIds.h"
#include "ui/ControlIds.h"
#include "ui/MacroRecorder.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CCBarView;
class CPellamDoc;
class CDispInfo;
class CGrafState;

namespace gdi {
class CDC;
struct CPrintInfo;
struct LOGFONT;
} // namespace gdi

class CSplitFrame : public fw::CMDIChildWnd,
                    public ui::MacroRecorder,
                    public automation::IDataWindow,
                    public IDisplayWindow,
                    public IPaneHost
{
    DECLARE_DYNCREATE(CSplitFrame)
public:
    using BOOL = fw::BOOL;
    using UINT = fw::UINT;

    // Command ids of the window (menu texts beside them).
    enum : UINT
    {
        ID_AUTO_5_95 = cmd::Autoscale5To95,           // "Auto &5%-95%"
        ID_AUTOSCALE = cmd::Autoscale,                // "&Autoscale"
        ID_ZOOM_IN = cmd::ZoomIn,                     // "Zoom &In"
        ID_ZOOM_OUT = cmd::ZoomOut,                   // "Zoom &Out"
        ID_AXIS_FONT = cmd::AxisFont,                 // axis fonts
        ID_AXES = cmd::Axes,                          // "A&xes"
        ID_CROSS_SECTIONS = cmd::CrossSections,       // "&Cross Sections"
        ID_NEW_GRAPH = cmd::NewGraph,                 // "New &Graph"
        ID_NEW_IMAGE = cmd::NewImage,                 // "New &Image"
        ID_FIXED_ZOOM = cmd::FixedZoom,               // "&Fixed Zoom Factor"
        ID_UNZOOM_ALL = cmd::UnzoomAll,               // "&UnZoom All"
        ID_NEW_3D = cmd::New3DGraph,                  // "New &3D Graph"
        ID_ZOOM_1_1 = cmd::ZoomOneToOne,              // "&Set 1:1 Zoom Factor"
        ID_LABEL_DISPLAY = cmd::LabelDisplay,         // "&Label Display"
        ID_CLOSE_ROI = cmd::CloseRoi,                 // "&Close ROI"
        ID_ERASE_LABELS = cmd::EraseLabels,           // "&Erase Labels"
        ID_COLORBAR = cmd::ColorBar,                  // "&Colorbar"
        ID_TOOLBAR = cmd::WindowToolbar,              // "&Toolbar" (also the toolbar's id)
        ID_INFOBAR = cmd::InfoBar,                    // "&Info Bar" (also the info bar's id)
        ID_BRIGHTNESS = ctl::display::IDC_BRIGHTNESS, // the sliders' own ids
        ID_CONTRAST = ctl::display::IDC_CONTRAST,
        ID_FILE_CLOSE = cmd::FileClose,
        // Never sent: the recorder's entry for "the Window menu made this window active".
        ID_WINDOW_MENU_ACTIVATE = 0xFEFF,
    };
    // Info-bar pane ids.
    enum : UINT
    {
        ID_INFO_X = 2442,
        ID_INFO_Y = 2443,
        ID_INFO_Z = 2444,
        ID_INFO_I = 2445,
    };
    static constexpr int kPaneCount = SplitPane::kPaneCount;
    static constexpr int kDataPane = SplitPane::kDataPane;

    CSplitFrame();
    ~CSplitFrame() override;

    // ---- accessors for the rest of the program ----
    CPellamDoc* GetDataDocument() const { return m_document; }
    CDispInfo* GetDispInfo() const { return m_dispInfo.get(); }
    CDispInfo* GetDispInfo() override { return m_dispInfo.get(); }
    SplitPane* GetPane(int index) const;
    fw::CView* GetDataView() const { return m_dataView; }
    CMySplitWnd& GetSplitter() { return m_splitter; }
    fw::CStatusBar& GetInfoBar() { return m_infoBar; }
    fw::CToolBar& GetToolBar() { return m_toolBar; }
    bool IsInitialUpdateDone() const { return m_initialUpdateDone; }
    bool IsImageWindow() const;

    // Position of the frame in the list of data windows; -1 when the list is empty.
    static int IndexOfDataWindow(const CSplitFrame* frame);

    // ---- display parameters by DI_PARAM id ----
    BOOL GetDIParamValue(std::int32_t id, std::int32_t& value) const;
    BOOL SetDIParamValue(std::int32_t id, std::int32_t value);
    BOOL GetDIDoubleParamValue(std::int32_t id, double& value) const;
    BOOL SetDIDoubleParamValue(std::int32_t id, double value);
    BOOL GetDIStringParamValue(std::int32_t id, QString& value) const;
    BOOL SetDIStringParamValue(std::int32_t id, const QString& value);

    // ---- panes ----
    void NotifyDataView(CDRect* rect);
    void NotifyDataViewOff(CDRect* rect);
    void* AddDrawObject(int kind, int paneId);
    int RemoveDrawObject(void* object, int paneId);
    int RemoveAllDrawObjects();
    void MarkPanesStale(int paneId);
    void ComputePaneLayout();
    void ApplyPaneLayout();
    void RefreshPanes();
    fw::CView* ShowScrollBars(bool show);
    fw::CView* ReplaceDataView(const fw::CRuntimeClass* viewClass);
    // Creates the shared axis font from the display state and selects it into dc
    // (when given); answers the font it replaced in dc.
    gdi::LOGFONT CreateAxisFont(gdi::CDC* dc, bool vertical);
    void SetPaletteType(int type);
    void SetPaletteFunction(int shape);
    void TogglePaletteType();
    void NextPaletteFunction();
    void MDIActivateSelf();

    // ---- commands (DataWindowCommands.cpp) ----
    CSplitFrame* CloneWindowAs(int pictureType);
    CSplitFrame* ConvertWindow(int pictureType, const CDispInfo* state);
    void Autoscale(int mode);
    void OnAxes();
    void OnCrossSections();
    void OnColorBar();
    BOOL OnBarToggle(UINT id);
    void OnFixedZoom();
    void OnLabelDisplay();
    fw::CWnd* GetLabelDialog() const { return m_labelDialog; }
    void OnEraseLabels();
    void OnCloseRoi();
    void OnBrightnessOrContrast();
    // Whether the zoom-in command may run (its update rule).
    bool CanZoomIn() const;
    bool CanZoomOut() const;

    // ---- sizing and zoom (DataWindowSizing.cpp) ----
    QSize GetFrameOverhead() const;
    // What surrounds the splitter: the sub-window's title bar and borders, the toolbar and
    // the info bar.
    QSize GetDecoration() const;
    // The width the shown toolbar and info bar need to be seen whole.
    int GetBarsWidth() const;
    // The window is never made narrower than its bars need (a small picture at 1:1, Tile).
    void KeepBarsWhole();
    QRect GetMDIClientArea() const;
    QSize GetPictureSize(bool zoomed) const;
    void ClampZoom(double dataWidth, double dataHeight, double& zoomX, double& zoomY) const;
    QSize GetIdealFrameSize(bool zoomed) const;
    // The largest frame size; false when the window keeps the platform's limits.
    bool GetMaxFrameSize(QSize& maximum, bool adjust) const;
    QSize FitZoomToFrameSize(int width, int height);
    // Aspect-keeping sizing of a proposed window rectangle; side is a WMSZ_ code. The
    // height counts as changed when it differs from current's (the window's rectangle).
    void OnSizing(int side, QRect& rect);
    void OnSizing(int side, QRect& rect, const QRect& current);
    // A drag of the side (WMSZ_) of the sub-window's border from before to proposed, as
    // the window allows it: held to the largest frame size, then aspect-kept.
    QRect ConstrainUserSizing(int side, const QRect& before, const QRect& proposed);
    // The window's own sizing steps run (they are not the user's drags).
    bool IsSizingItself() const { return m_inSize; }
    QRect InitialImageRect();
    void SetPaneScrollSizes(QSize client);
    void SetPaneScaleToFit(QSize client);
    void FitToPicture();
    void ZoomIn();
    void ZoomOut();
    void UnZoomAll();
    void Zoom1To1();
    BOOL SetFixedZoom(bool on);
    BOOL ApplyFixedZoom(const CDispInfo& copy);
    void OnMaximize();
    // Drives the sizing rules from the sub-window's own events (drags, maximize).
    void InstallSizingFilter();
    // The window rectangle (MDI-client coordinates) resized without moving.
    void SizeWindow(QSize size);
    QRect GetFrameRect() const;
    // WMSZ_ sides of a sizing drag.
    enum : int
    {
        WMSZ_LEFT = 1,
        WMSZ_RIGHT = 2,
        WMSZ_TOP = 3,
        WMSZ_TOPLEFT = 4,
        WMSZ_TOPRIGHT = 5,
        WMSZ_BOTTOM = 6,
        WMSZ_BOTTOMLEFT = 7,
        WMSZ_BOTTOMRIGHT = 8,
    };

    // ---- printing (DataWindowPrint.cpp) ----
    void PrintWindow(gdi::CDC* dc, gdi::CPrintInfo* info);
    QSize GetPrintPaneSize(int pane) const;
    void DrawCursorReadout(gdi::CDC* dc, QSize picture, QSize excess);
    // The whole window as one page of a PDF file; the number of pages printed.
    int PrintToPdf(const QString& path);

    // ---- initial update and title ----
    void InitialUpdate(CPellamDoc* doc);
    void InitialUpdateFrame(fw::CDocument* doc, BOOL makeVisible) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    BOOL DestroyWindow() override;
    // Info-bar pane text: label + " %5.2f", a trailing ".00" cut.
    BOOL SetInfoBarValue(UINT paneId, double value);
    fw::LRESULT OnCursorMoved(fw::WPARAM wParam, fw::LPARAM lParam);
    fw::LRESULT OnRoiChanged(fw::WPARAM wParam, fw::LPARAM lParam);

    // ---- recorder face ----
    bool NeedsDeclaration() const override { return true; }
    QString GetProgID(const com::Guid& clsid) override;
    void RecordDeclaration(const com::Guid* clsid) override;
    static const ui::MacroMap* GetMacroMap();
    static bool GetMacroArgument(ui::MacroRecorder& owner, ui::MacroFetch& fetch, ui::MacroValue& out);
    static bool SkipPositionRecord(ui::MacroRecorder& owner, const ui::MacroMapEntry& entry, std::uint32_t id,
                                   int entryNumber);
    // The count of windows the main frame is tiling or cascading.
    static int& ArrangePending();

    // ---- automation (IDataWindow, IDisplayParams) ----
    bool GetDIParam(std::int32_t id, std::int32_t& value) override;
    bool GetDIDoubleParam(std::int32_t id, double& value) override;
    bool GetDIStringParam(std::int32_t id, QString& value) override;
    int SetDIParam(std::int32_t id, std::int32_t value) override;
    int SetDIDoubleParam(std::int32_t id, double value) override;
    int SetDIStringParam(std::int32_t id, const QString& value) override;
    void AddObjectLink(IDataWindow** link) override;
    void RemoveObjectLink(IDataWindow** link) override;
    CPellamDoc* GetDocument() override { return m_document; }
    void GetPosition(int& top, int& left, int& bottom, int& right) override;
    void SetPosition(int top, int left, int bottom, int right) override;
    IDataWindow* CloneWindow(int pictureType) override;
    void UpdateAllViews(std::intptr_t hint) override;
    void Close() override;
    void PostCommand(unsigned id) override;
    void ActivateAndSendMainCommand(unsigned id) override;
    bool IsVisible() override;
    void SetVisible(bool visible) override;
    bool IsFloating() override { return CMDIChildWnd::IsFloating(); }
    void SetFloating(bool floating) override { CMDIChildWnd::SetFloating(floating ? TRUE : FALSE); }
    std::int32_t WindowHandle() override;
    QString Title() override;
    void SetTitle(const QString& title) override;
    void ScrollTo(int x, int y) override;
    void Activate() override;
    void MoveCursor(double x, double y) override;
    void SetROIPos(double top, double left, double bottom, double right) override;
    std::int32_t IndexOfDataWindow() override { return IndexOfDataWindow(this); }
    CDispInfo* DisplayState() override { return m_dispInfo.get(); }
    CDisplayDib* ColorBarDib() override;
    // The colour-bar pane's view while the bar is shown.
    CCBarView* ColorBar() const;
    QWidget* FrameWidget() override { return GetSafeHwnd(); }
    void InvalidatePane(int pane) override;
    void NotifyCursorMoved() override;

    // ---- what the panes ask of their window (IPaneHost) ----
    CGrafState* GetGrafState() override { return &Defaults(); }
    QPoint GetPaneScrollPosition() const override { return m_paneScroll; }
    void SetPaneScrollPosition(QPoint position, bool horizontal, bool vertical) override;
    void RecalcPaneLayout() override;
    void UpdatePaneTitle() override { OnUpdateFrameTitle(TRUE); }
    QString GetMacroObjectName() const override { return GetObjectName(); }
    void PrintPane(gdi::CDC* dc, gdi::CPrintInfo* info) override { PrintWindow(dc, info); }
    fw::CWnd* GetNotifyWindow() override;
    bool SelectAxisFont(gdi::CDC* dc, bool vertical, gdi::LOGFONT* old) override
    {
        const gdi::LOGFONT previous = CreateAxisFont(dc, vertical);
        if (old) *old = previous;
        return dc != nullptr;
    }

    // ---- the display defaults' view of the window (IDisplayWindow) ----
    CDispInfo& DisplayInfo() override { return *m_dispInfo; }
    bool GetPlacement(Placement& placement) const override;
    bool SetPlacement(const Placement& placement) override;
    bool GetMdiClientRect(DRECT32& rect) const override;

    // ---- records the recorder reads (members by offset) ----
    struct WindowRectRecord
    {
        std::int32_t top = 0, left = 0, bottom = 0, right = 0;
        bool operator==(const WindowRectRecord&) const = default;
    };
    struct CursorRecord
    {
        double x = 1.0, y = 1.0;
    };
    struct RoiRectRecord
    {
        double top = 0.0, left = 0.0, bottom = 0.0, right = 0.0;
    };
    std::int32_t m_axesOn = 0;
    std::int32_t m_crossSectionsOn = 0;
    CursorRecord m_cursorRecord;
    WindowRectRecord m_windowRectRecord;
    RoiRectRecord m_roiRecord;
    void RefreshWindowRectRecord();

    // The last focused data window (null when none).
    static CSplitFrame* LastFocused();
    // The window-closed flag of routing.
    static bool& WindowClosedFlag();

    // Records the Window menu's switch to this window (the main frame calls it once the
    // switch is done), so a replay ends on the same active window.
    void RecordWindowMenuActivation();
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;

protected:
    int OnCreate(fw::CREATESTRUCT* cs) override;
    BOOL OnCreateClient(fw::CREATESTRUCT* cs, fw::CCreateContext* context) override;
    void OnDestroy() override;
    void OnClose() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(fw::CWnd* oldWnd) override;
    void OnKillFocus(fw::CWnd* newWnd) override;
    void OnMDIActivate(BOOL activate, fw::CWnd* activateWnd, fw::CWnd* deactivateWnd) override;
    BOOL OnWndMsg(UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    void MapCommands();
    bool IsRecordableCommand() const;
    void AfterZoomChange();
    void GiveDataPaneTheSlack();
    void OnSizeImpl(UINT type, int cx, int cy);

public:
    // The program's display defaults (the main frame's, or a fallback of our own).
    static CGrafState& Defaults();
    // Where the main frame's defaults come from (null while there is no main frame); the
    // main frame installs it.
    static void SetDefaultsLookup(CGrafState* (*lookup)());

private:
    UINT m_lastMessageId = 0;
    bool m_recordingSuppressed = false;
    std::vector<IDataWindow**> m_objectLinks;
    fw::CView* m_dataView = nullptr;
    CMySplitWnd m_splitter;
    bool m_clientCreated = false;
    bool m_initialUpdateDone = false;
    bool m_createdAsClone = false;
    // Declared by a Window-menu switch: not the active window when the replay gets there.
    bool m_declaringSwitch = false;
    bool m_scrollBarsForced = false;
    fw::CToolBar m_toolBar;
    fw::CStatusBar m_infoBar;
    std::array<std::unique_ptr<SplitPane>, kPaneCount> m_panes;
    CPellamDoc* m_document = nullptr;
    fw::CWnd* m_labelDialog = nullptr;
    std::unique_ptr<CDispInfo> m_dispInfo;
    QPoint m_paneScroll;
    bool m_inSize = false;
    // Expires when the frame is deleted: routing checks it after a handler ran.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);

    friend class SplitPane;
};
