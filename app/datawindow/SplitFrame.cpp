// The data-window frame: construction, creation, client and initial update,
// title, display parameters by id, cursor readout, destruction and the
// automation face of a data window.
#include "app/datawindow/SplitFrame.h"

#include "app/CommandTexts.h"
#include "automation/application/Pellam32App.h"
#include "display/ColorBarView.h"
#include "display/DispInfo.h"
#include "display/ImageView.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "platform/framework/docview/Document.h"
#include "platform/framework/docview/MDIFrameWnd.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/ScreenMetrics.h"
#include "platform/win32/CLocale.h"
#include "ui/PrivateMessages.h"

#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

using namespace fw;

// Builds an MDI child window around one display state (CDispInfo), one document and twelve split
// panes, and keeps bars, panes, title and tool windows in step as the state changes. The
// constructor copies the shared defaults, OnCreateClient fills the grid and starts watching the
// document, and InitialUpdate then settles the picture type, swaps the data view if its class is
// wrong and lays the panes out. Later changes by id run through SetDIParamValue, which stores the
// value and triggers the redraw or refit it needs; the automation setters wrap it. Fonts, the last
// focused frame and the window list are shared by all data windows, so teardown must withdraw this
// frame from them.
IMPLEMENT_DYNCREATE(CSplitFrame, CMDIChildWnd)

namespace {

// The shared axis fonts of all data windows (descriptions; the device makes the font).
struct AxisFonts
{
    gdi::LOGFONT horizontal;
    gdi::LOGFONT vertical;
    // Once set, OnCreate of later windows leaves the shared description alone; CreateAxisFont
    // overwrites it whatever the flag says.
    bool haveHorizontal = false;
    bool haveVertical = false;
};

AxisFonts& SharedAxisFonts()
{
    static AxisFonts fonts;
    return fonts;
}

// Returned by reference so that callers can read and assign the one slot. A frame enters itself on
// focus or activation, and teardown clears the slot only if it still holds that frame, so closing
// one window does not forget another.
CSplitFrame*& LastFocusedSlot()
{
    static CSplitFrame* frame = nullptr;
    return frame;
}

// Info-bar pane labels, by pane id.
struct InfoPaneRow
{
    UINT id;
    const char* label;
};
constexpr InfoPaneRow kInfoPanes[] = {
    {CSplitFrame::ID_INFO_X, "X= "},
    {CSplitFrame::ID_INFO_Y, "Y= "},
    {CSplitFrame::ID_INFO_Z, "Z= "},
    {CSplitFrame::ID_INFO_I, "I= "},
};
// A starting width only: SetInfoBarValue widens a pane when its text needs more and does not
// shrink it again.
constexpr int kInfoPaneWidth = 42;

// The window's toolbar (resource 842), in button order.
constexpr UINT kToolbarButtons[] = {
    CSplitFrame::ID_AUTO_5_95, CSplitFrame::ID_AUTOSCALE,  CSplitFrame::ID_ZOOM_OUT, CSplitFrame::ID_ZOOM_IN,
    CSplitFrame::ID_UNZOOM_ALL, CSplitFrame::ID_FIXED_ZOOM, CSplitFrame::ID_ZOOM_1_1,
};

// The flags the window stores itself (the display state's setter leaves them to it).
std::int32_t* LayoutFlag(CDispInfo& di, std::int32_t id)
{
    switch (id) {
    case DI_BXAXON:
        return &di.m_xAxisOn;
    case DI_BYAXON:
        return &di.m_yAxisOn;
    case DI_BXAXLBLON:
        return &di.m_xAxisLabelOn;
    case DI_BYAXLBLON:
        return &di.m_yAxisLabelOn;
    case DI_BHXSECTON:
        return &di.m_hCrossSectionOn;
    case DI_BVXSECTON:
        return &di.m_vCrossSectionOn;
    case DI_BINFOBARON:
        return &di.m_infoBarOn;
    case DI_BTOOLBARON:
        return &di.m_toolBarOn;
    // Ids not named above land on the colour-bar flag, so a new flag needs its own case here
    // before SetDIParamValue may route it this way.
    default:
        return &di.m_colourBarOn;
    }
}

QString LabelOf(UINT paneId)
{
    for (const InfoPaneRow& row : kInfoPanes)
        if (row.id == paneId) return QString::fromLatin1(row.label);
    return {};
}

} // namespace

// ---- construction ----

CSplitFrame::CSplitFrame()
{
    m_dispInfo = std::make_unique<CDispInfo>();
    m_dispInfo->CopyFrom(&Defaults(), true);
    // The combined flag is on only when both axes are on: x on and y off gives 0. The defaults
    // must have been copied in before this is read.
    m_axesOn = (m_dispInfo->m_xAxisOn && m_dispInfo->m_yAxisOn) ? 1 : 0;
    // A graph has no cross sections, so for that type the combined flag starts at 0 even when both
    // single flags are on in the defaults.
    m_crossSectionsOn =
        (m_dispInfo->m_pictureType != PELLAM_GRAPH && m_dispInfo->m_hCrossSectionOn && m_dispInfo->m_vCrossSectionOn)
            ? 1
            : 0;
    MapCommands();
}

CSplitFrame::~CSplitFrame()
{
    // Each link is the address of a pointer held by someone else, and nulling it tells the holder
    // that the window is gone. A holder that goes first must call RemoveObjectLink, or this would
    // write through a dead address.
    for (IDataWindow** link : m_objectLinks)
        if (link) *link = nullptr;
    m_objectLinks.clear();
    // The watcher is known by the address of the member, so this must be the same address that
    // OnCreateClient registered.
    if (m_document) m_document->RemoveWatcher(&m_document, FALSE);
    if (ui::IsMacroRecording() && !GetObjectName().isEmpty())
        ui::RecordMacroLine(QStringLiteral("Set %1 = Nothing").arg(GetObjectName()));
    WindowClosedFlag() = true;
    if (LastFocusedSlot() == this) LastFocusedSlot() = nullptr;
    DataWindowList::Remove(this); // never left behind, whatever way the window went
}

namespace {
CGrafState* (*g_defaultsLookup)() = nullptr;
}

void CSplitFrame::SetDefaultsLookup(CGrafState* (*lookup)())
{
    g_defaultsLookup = lookup;
}

// Asks the lookup anew on each call instead of keeping its answer, so the result follows a main
// frame that comes or goes. A missing lookup and a null answer both end at the fallback, which is
// why a reference can be returned.
CGrafState& CSplitFrame::Defaults()
{
    if (CGrafState* defaults = g_defaultsLookup ? g_defaultsLookup() : nullptr) return *defaults;
    // Without a main frame (tests of the window alone) the windows share these.
    static CGrafState fallback;
    return fallback;
}

CSplitFrame* CSplitFrame::LastFocused()
{
    return LastFocusedSlot();
}

bool& CSplitFrame::WindowClosedFlag()
{
    static bool closed = false;
    return closed;
}

int& CSplitFrame::ArrangePending()
{
    static int pending = 0;
    return pending;
}

// Gives null for an index outside 0 to 11 and also for a pane that has not been created yet, so
// callers must test the result.
SplitPane* CSplitFrame::GetPane(int index) const
{
    if (index < 0 || index >= kPaneCount) return nullptr;
    return m_panes[static_cast<std::size_t>(index)].get();
}

// Goes by the picture type, not by the class of the data view. The two can differ for a moment, as
// in InitialUpdate between storing the type and replacing the view, so code that needs the image
// view also casts m_dataView.
bool CSplitFrame::IsImageWindow() const
{
    return m_dispInfo && m_dispInfo->m_pictureType == PELLAM_IMAGE;
}

int CSplitFrame::IndexOfDataWindow(const CSplitFrame* frame)
{
    if (DataWindowList::Count() == 0) return -1;
    return DataWindowList::IndexOf(frame);
}

// ---- creation ----

int CSplitFrame::OnCreate(CREATESTRUCT* cs)
{
    AxisFonts& fonts = SharedAxisFonts();
    // A height of 0 counts as no font. The first window that brings a real one fills the shared
    // slot, separately for each direction.
    if (m_dispInfo->m_horzFont.lfHeight != 0 && !fonts.haveHorizontal) {
        fonts.horizontal = m_dispInfo->m_horzFont;
        fonts.haveHorizontal = true;
    }
    if (m_dispInfo->m_vertFont.lfHeight != 0 && !fonts.haveVertical) {
        fonts.vertical = m_dispInfo->m_vertFont;
        fonts.haveVertical = true;
    }
    if (CMDIChildWnd::OnCreate(cs) == -1) return -1;
    // The window stays out of sight while bars and panes are being built; InitialUpdateFrame
    // activates it after the layout if it is to be seen.
    ShowWindow(SW_HIDE);
    InstallCommandTexts();

    for (const InfoPaneRow& row : kInfoPanes)
        CFrameWnd::SetCommandString(row.id, QString::fromLatin1(row.label));
    std::vector<UINT> ids;
    for (const InfoPaneRow& row : kInfoPanes)
        ids.push_back(row.id);
    if (!m_infoBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, ID_INFOBAR)) return -1;
    if (!m_infoBar.SetIndicators(ids.data(), static_cast<int>(ids.size()))) return -1;
    // The id and style are read first and handed back unchanged, because SetPaneInfo takes all
    // three values and only the width is to change.
    for (int i = 0; i < m_infoBar.GetCount(); ++i) {
        UINT id = 0, style = 0;
        int width = 0;
        m_infoBar.GetPaneInfo(i, id, style, width);
        m_infoBar.SetPaneInfo(i, id, style, kInfoPaneWidth);
    }

    if (!m_toolBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM | CBRS_TOOLTIPS | CBRS_FLYBY, ID_TOOLBAR))
        return -1;
    std::vector<TBBUTTON> buttons;
    int image = 0;
    // The image number is simply the button's position, and the icon list below is built from the
    // same table. Both loops must keep the same order, or buttons would show each other's
    // pictures.
    for (UINT id : kToolbarButtons) {
        TBBUTTON b;
        b.iBitmap = image++;
        b.idCommand = static_cast<int>(id);
        buttons.push_back(b);
    }
    if (!m_toolBar.AddButtons(static_cast<int>(buttons.size()), buttons.data())) return -1;
    std::vector<QIcon> icons;
    for (UINT id : kToolbarButtons)
        icons.push_back(CommandIcon(id));
    m_toolBar.SetIcons(icons, QSize(16, 16));
    m_toolBar.SetOwner(this);
    if (QMdiSubWindow* sub = GetSubWindow()) sub->setWindowIcon(ProgramIcon());
    InstallSizingFilter();

    // Listed only after every step that can return -1, so a window whose creation fails here does
    // not enter the list.
    DataWindowList::Add(this);
    return 0;
}

BOOL CSplitFrame::OnCreateClient(CREATESTRUCT*, CCreateContext* context)
{
    m_splitter.MakeThinBars();
    if (!m_splitter.CreateGrid(this)) return FALSE;

    // Only a first choice, taken from the copied defaults. The document's dimensions are not
    // looked at until InitialUpdate, which may replace the view made here.
    const bool image = m_dispInfo->IsImage() != 0;
    for (const PaneTableRow& row : SplitPane::kPaneTable) {
        // For the data pane the class name in the table is passed over: the image flag decides
        // between the image view and the graph/3-D view.
        const CRuntimeClass* cls = row.paneId == kDataPane ? SplitPane::DataViewClassFor(image)
                                                            : SplitPane::ViewClassFor(row.viewClass);
        auto pane = std::make_unique<SplitPane>(row.paneId, 1, row.row, row.column, QSize(row.width, row.height),
                                                cls, &m_splitter, context);
        // One missing view fails the whole client. Because of this, once m_clientCreated is set
        // all twelve entries of m_panes are filled, and InitialUpdate relies on that when it uses
        // them without a test.
        if (!pane->view) return FALSE;
        m_panes[static_cast<std::size_t>(row.paneId)] = std::move(pane);
    }
    m_dataView = m_panes[kDataPane]->view;
    SetActiveView(m_dataView, FALSE);

    if (context && context->m_pCurrentDoc) {
        // A document of another class leaves m_document null, so every later use of it has to test
        // the pointer first.
        m_document = dynamic_cast<CPellamDoc*>(context->m_pCurrentDoc);
        if (m_document) m_document->AddWatcher(&m_document, FALSE);
    }
    m_clientCreated = true;
    // A context that names a current frame means the new window is being made from an existing
    // one.
    m_createdAsClone = context && context->m_pCurrentFrame != nullptr;
    return TRUE;
}

// ---- initial update ----

void CSplitFrame::InitialUpdateFrame(CDocument* doc, BOOL makeVisible)
{
    // The counts come before the title, which ends in the window number when there is one.
    if (doc) doc->UpdateFrameCounts();
    InitialUpdate(dynamic_cast<CPellamDoc*>(doc));
    if (makeVisible) ActivateFrame();
    OnUpdateFrameTitle(TRUE);
}

// Settles everything that depends on the document, in a fixed order: picture type, ranges, data
// view, bars, pane layout, window geometry, and last the news to the outside. Without a document
// the dimensions stay 0. It does nothing before the client has been created.
void CSplitFrame::InitialUpdate(CPellamDoc* doc)
{
    if (!m_clientCreated) return;
    CDispInfo& di = *m_dispInfo;
    std::int32_t ydim = 0, frames = 0;
    if (doc) {
        doc->GetParam(DM_YDIM, ydim);
        doc->GetParam(DM_NUMFRAMES, frames);
    }

    const std::int32_t typeOnEntry = di.m_pictureType;
    std::int32_t type = typeOnEntry;
    // The unsigned comparison sends 0, 1 and 2 rows to the 3-D type and 3 or more to the image
    // type; a negative count would wrap to a huge number and also give an image.
    if (di.m_autoSelect) type = static_cast<std::uint32_t>(ydim) < 3u ? PELLAM_3D : PELLAM_IMAGE;
    // A single row cannot be an image, and with a single frame it is not a 3-D picture either. One
    // row and one frame become a graph; one row and five frames stay 3-D if that type was chosen,
    // but turn from image to graph.
    if (ydim == 1 && (type == PELLAM_IMAGE || frames == 1)) type = PELLAM_GRAPH;
    di.m_pictureType = type;
    di.m_imageFlag = type == PELLAM_IMAGE ? 1 : 0;
    // The ranges first: a new data view autoscales over the visible range at once.
    if (doc) {
        PellamDisplayDocument adapter(doc);
        di.InitFromDocument(adapter, Defaults());
    }
    const CRuntimeClass* wanted = SplitPane::DataViewClassFor(type == PELLAM_IMAGE);
    // Graph and 3-D share one view class, so only a step to or from the image type, or a missing
    // view, causes a replacement. A view that already fits is kept.
    if (!m_dataView || m_dataView->GetRuntimeClass() != wanted) ReplaceDataView(wanted);

    // Unsigned again: 0 to 9 rows switch the automatic aspect off, while 10 rows leave the setting
    // as it was.
    if (type == PELLAM_IMAGE && static_cast<std::uint32_t>(ydim) < 10u) di.m_autoAspect = 0;
    if (type == PELLAM_GRAPH) {
        di.m_hCrossSectionOn = 0;
        di.m_vCrossSectionOn = 0;
        m_crossSectionsOn = 0;
        // Panes 3 and 11 are the vertical and horizontal cross-section cells of the pane table.
        // They are hidden along with their flags so that the layout computed below gives them no
        // part in a graph window.
        m_panes[3]->SetVisible(0);
        m_panes[11]->SetVisible(0);
    }

    m_infoBar.ShowWindow(di.m_infoBarOn ? SW_SHOW : SW_HIDE);
    m_toolBar.ShowWindow(di.m_toolBarOn ? SW_SHOW : SW_HIDE);
    ShowScrollBars(di.m_autoZoom != 0);
    if (!IsImageWindow()) {
        m_toolBar.SetState(ID_FIXED_ZOOM, TBSTATE_HIDDEN);
        m_toolBar.SetState(ID_ZOOM_1_1, TBSTATE_HIDDEN);
    }
    KeepBarsWhole();

    ComputePaneLayout();
    ApplyPaneLayout();

    if (!IsImageWindow()) {
        Defaults().RestoreWindowState(*this);
    } else {
        // An image window takes its outer rectangle from the picture, whereas the other types take
        // theirs from the shared defaults. The new geometry changes the room inside, so the pane
        // sizes are applied a second time.
        const QRect r = InitialImageRect();
        if (QMdiSubWindow* sub = GetSubWindow()) sub->setGeometry(r);
        ApplyPaneLayout();
    }

    RefreshPanes();
    MarkPanesStale(-1);
    // Posted rather than sent, so the main frame acts on it from the message loop, after this
    // update has finished and m_initialUpdateDone is set.
    if (CWnd* main = AfxGetMainWnd())
        main->PostMessage(WM_FILEINFO_REFRESH, 0, reinterpret_cast<LPARAM>(static_cast<CWnd*>(this)));
    OnUpdateFrameTitle(TRUE);
    automation::CPellam32App::NotifyNewWindow(this);
    // Set only near the end: until then OnMDIActivate sends no refresh to the main frame and
    // OnDestroy records no closing command.
    m_initialUpdateDone = true;
    RefreshWindowRectRecord();
}

void CSplitFrame::OnUpdateFrameTitle(BOOL addToTitle)
{
    if (CMDIFrameWnd* main = GetMDIFrame()) main->OnUpdateFrameTitle(addToTitle);
    if (!(GetStyle() & FWS_ADDTOTITLE) || !m_document) return;
    QString title = m_document->GetTitle();
    std::int32_t x = 0, y = 0, n = 0;
    // The size is added only if all three dimensions can be read. A document titled scan with 512,
    // 256 and 3 in the second window gives "scan (512 X 256 X 3):2".
    if (m_document->GetParam(DM_XDIM, x) == 1 && m_document->GetParam(DM_YDIM, y) == 1 &&
        m_document->GetParam(DM_NUMFRAMES, n) == 1)
        title += QStringLiteral(" (%1 X %2 X %3)").arg(x).arg(y).arg(n);
    if (m_nWindow > 0) title += QStringLiteral(":%1").arg(m_nWindow);
    // Setting the text only when it differs spares the caption a needless update, as this method
    // is called from several places.
    if (GetWindowText() != title) SetWindowText(title);
}

// ---- closing ----

void CSplitFrame::OnClose()
{
    CMDIChildWnd::OnClose();
    // The base call can destroy the window and with it this object. The flag is static, so no
    // member is touched afterwards.
    WindowClosedFlag() = true;
}

BOOL CSplitFrame::DestroyWindow()
{
    if (!IsWindow()) return FALSE;
    // The index has to be taken while the window is still listed, since OnDestroy removes it
    // during the base call below.
    automation::CPellam32App::NotifyClosedWindow(IndexOfDataWindow(this));
    if (LastFocusedSlot() == this) LastFocusedSlot() = nullptr;
    // Fetched before the base call, because the frame may no longer exist after it; from there on
    // only local variables are used.
    CMDIFrameWnd* main = GetMDIFrame();
    const BOOL result = CMDIChildWnd::DestroyWindow();
    if (main && main->IsWindow()) main->OnUpdateFrameTitle(TRUE);
    return result;
}

void CSplitFrame::OnDestroy()
{
    // The label dialog writes into this window's document and view: it goes first.
    if (m_labelDialog) m_labelDialog->DestroyWindow();
    // Must come before the base OnDestroy, while the window still has a position and a display
    // state to save.
    Defaults().SaveWindowState(*this);
    // The command that led to the closing is recorded only for a window that was fully set up and
    // not already suppressed. Suppression is switched on right after, so nothing later in the
    // teardown is recorded a second time.
    if (ui::IsMacroRecording() && m_initialUpdateDone && !m_recordingSuppressed && m_lastMessageId != 0)
        ui::MacroRecorder::RecordCommand(GetMacroMap(), *this, GetObjectName(), m_lastMessageId, 0, false);
    m_recordingSuppressed = true;
    CMDIChildWnd::OnDestroy();
    DataWindowList::Remove(this);
    if (LastFocusedSlot() == this) LastFocusedSlot() = nullptr;
    // A zero parameter names no window, unlike the other refresh messages, which pass this frame;
    // the pointer would be stale by the time the posted message is handled.
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_FILEINFO_REFRESH, 0, 0);
}

// ---- focus and activation ----

void CSplitFrame::OnSetFocus(CWnd* oldWnd)
{
    CMDIChildWnd::OnSetFocus(oldWnd);
    LastFocusedSlot() = this;
}

void CSplitFrame::OnKillFocus(CWnd* newWnd)
{
    CMDIChildWnd::OnKillFocus(newWnd);
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(WM_FILEINFO_REFRESH, 0, reinterpret_cast<LPARAM>(static_cast<CWnd*>(this)));
}

void CSplitFrame::OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd)
{
    CMDIChildWnd::OnMDIActivate(activate, activateWnd, deactivateWnd);
    if (activate) {
        // Only gaining activation changes the slot. A window that loses it stays the last focused
        // one until another data window takes over or it is destroyed.
        LastFocusedSlot() = this;
        if (auto* image = dynamic_cast<CImageView*>(m_dataView)) image->RealizePalette(TRUE);
        // The main frame's tools (info box, brightness dialog) follow the active window.
        if (CWnd* main = AfxGetMainWnd(); main && m_initialUpdateDone)
            main->PostMessage(WM_FILEINFO_REFRESH, 0, reinterpret_cast<LPARAM>(static_cast<CWnd*>(this)));
    }
}

void CSplitFrame::MDIActivateSelf()
{
    MDIActivate();
}

// ---- messages of the frame ----

LRESULT CSplitFrame::OnCursorMoved(WPARAM, LPARAM)
{
    const CDispInfo& di = *m_dispInfo;
    const CDataCursor& c = di.Cursor();
    const double x = di.Calibration().PixelToUnit(static_cast<double>(c.indexX));
    // The record is brought up to date even while the info bar is hidden; only the text output
    // depends on the bar.
    m_cursorRecord.x = x;
    m_cursorRecord.y = static_cast<double>(c.indexY);
    if (di.m_infoBarOn) {
        SetInfoBarValue(ID_INFO_X, x);
        // In a graph or 3-D window without the plot-frame setting, the Y and Z readouts change
        // places: strip index 0 with z index 7 shows as Y 7 and Z 0. The record above keeps the
        // unswapped index.
        const bool swap = !IsImageWindow() && !di.m_plotFrame;
        SetInfoBarValue(ID_INFO_Y, swap ? c.indexZ : c.indexY);
        SetInfoBarValue(ID_INFO_Z, swap ? c.indexY : c.indexZ);
        SetInfoBarValue(ID_INFO_I, c.intensity);
    }
    return 0;
}

LRESULT CSplitFrame::OnRoiChanged(WPARAM, LPARAM)
{
    const CDRect& box = m_dispInfo->Roi().box;
    m_roiRecord = {box.top, box.left, box.bottom, box.right};
    return 0;
}

// Formats a value behind its label and widens the pane if the text does not fit. Returns FALSE
// when the bar has no pane with this id.
BOOL CSplitFrame::SetInfoBarValue(UINT paneId, double value)
{
    const int index = m_infoBar.CommandToIndex(paneId);
    if (index < 0) return FALSE;
    QString text = LabelOf(paneId) + QString::fromStdString(win32::FormatC(" %5.2f", value));
    // Whole values lose their decimals: 12 is formatted as 12.00 and shown as 12, as is 12.004
    // after rounding, while 3.5 stays 3.50. The test relies on a point as the decimal mark.
    if (text.endsWith(QLatin1String(".00"))) text.chop(3);
    UINT id = 0, style = 0;
    int width = 0;
    m_infoBar.GetPaneInfo(index, id, style, width);
    const int needed = m_infoBar.TextWidth(text);
    if (needed > width) {
        // Four pixels are added to the measured width: text of 50 in a pane of 42 makes it 54. The
        // bars are refitted only on such growth, not on each cursor move.
        m_infoBar.SetPaneInfo(index, id, style, needed + 4);
        KeepBarsWhole();
    }
    m_infoBar.SetPaneText(index, text);
    return TRUE;
}

// ---- panes ----

void CSplitFrame::NotifyDataView(CDRect* rect)
{
    // Sent, not posted, so the rectangle may live on the caller's stack, as it does in SetROIPos.
    // The first parameter is 1 for on; NotifyDataViewOff passes 0.
    if (m_dataView) m_dataView->SendMessage(WM_PANE_SETROI, 1, reinterpret_cast<LPARAM>(rect));
}

void CSplitFrame::NotifyDataViewOff(CDRect* rect)
{
    if (m_dataView) m_dataView->SendMessage(WM_PANE_SETROI, 0, reinterpret_cast<LPARAM>(rect));
}

namespace {

// Only 0 counts as hidden; a pane at -1, which follows the layout, still passes. The result is
// also null for a view that is not a CPaneView, so callers need this one test.
CPaneView* VisiblePaneView(const SplitPane* pane)
{
    if (!pane || pane->visible == 0) return nullptr;
    return dynamic_cast<CPaneView*>(pane->view);
}

} // namespace

void* CSplitFrame::AddDrawObject(int kind, int paneId)
{
    for (const auto& pane : m_panes)
        if (pane && pane->paneId == paneId)
            if (CPaneView* view = VisiblePaneView(pane.get())) return view->AddDrawObject(kind);
    return nullptr;
}

// The object travels as an untyped pointer and is cast without a check, so it must really be a
// CDrawObject. Returns 0 if the pane is unknown or hidden.
int CSplitFrame::RemoveDrawObject(void* object, int paneId)
{
    for (const auto& pane : m_panes)
        if (pane && pane->paneId == paneId)
            if (CPaneView* view = VisiblePaneView(pane.get()))
                return view->RemoveDrawObject(static_cast<CDrawObject*>(object));
    return 0;
}

// The answers are combined bit by bit, so the result is nonzero as soon as one visible pane
// returned nonzero.
int CSplitFrame::RemoveAllDrawObjects()
{
    int result = 0;
    for (const auto& pane : m_panes)
        if (CPaneView* view = VisiblePaneView(pane.get())) result |= view->RemoveAllDrawObjects();
    return result;
}

// A pane id of -1 means all panes. Hidden panes are passed over and keep their current size state.
void CSplitFrame::MarkPanesStale(int paneId)
{
    for (const auto& pane : m_panes)
        if (pane && (paneId == -1 || pane->paneId == paneId))
            if (CPaneView* view = VisiblePaneView(pane.get())) view->SetSizesValid(0);
}

// Copies this window's font over the shared one before selecting it, so the last window to ask
// decides the description. With a null device context the shared copy is still updated and an
// empty description is returned.
gdi::LOGFONT CSplitFrame::CreateAxisFont(gdi::CDC* dc, bool vertical)
{
    AxisFonts& fonts = SharedAxisFonts();
    if (vertical) {
        fonts.vertical = m_dispInfo->m_vertFont;
        fonts.haveVertical = true;
    } else {
        fonts.horizontal = m_dispInfo->m_horzFont;
        fonts.haveHorizontal = true;
    }
    const gdi::LOGFONT& font = vertical ? fonts.vertical : fonts.horizontal;
    return dc ? dc->SelectFont(font) : gdi::LOGFONT{};
}

void CSplitFrame::SetPaletteType(int type)
{
    auto* image = dynamic_cast<CImageView*>(m_dataView);
    if (IsImageWindow() && image) image->SetPaletteType(type);
    if (CCBarView* bar = ColorBar()) bar->OnPaletteChanged();
}

// ColorBar gives null while the bar is switched off, so a hidden bar misses this update; switching
// it on through DI_BCOLBARON runs the pane's initial update again.
void CSplitFrame::SetPaletteFunction(int shape)
{
    auto* image = dynamic_cast<CImageView*>(m_dataView);
    if (IsImageWindow() && image) image->SetLutShape(shape);
    if (CCBarView* bar = ColorBar()) bar->RebuildLut();
}

void CSplitFrame::TogglePaletteType()
{
    auto* image = dynamic_cast<CImageView*>(m_dataView);
    if (IsImageWindow() && image) image->TogglePaletteType();
    if (CCBarView* bar = ColorBar()) bar->OnPaletteChanged();
}

void CSplitFrame::NextPaletteFunction()
{
    auto* image = dynamic_cast<CImageView*>(m_dataView);
    if (IsImageWindow() && image) image->NextLutShape();
    if (CCBarView* bar = ColorBar()) bar->RebuildLut();
}

void CSplitFrame::SetPaneScrollPosition(QPoint position, bool horizontal, bool vertical)
{
    if (horizontal) m_paneScroll.setX(position.x());
    if (vertical) m_paneScroll.setY(position.y());
}

void CSplitFrame::RecalcPaneLayout()
{
    m_splitter.RecalcLayout();
    RecalcLayout(TRUE);
}

CWnd* CSplitFrame::GetNotifyWindow()
{
    // The main frame forwards cursor and ROI news to its tool windows and back to
    // the data window; without one the window hears them itself.
    CWnd* main = AfxGetMainWnd();
    return main ? main : this;
}

// ---- display parameters by id ----

BOOL CSplitFrame::GetDIParamValue(std::int32_t id, std::int32_t& value) const
{
    return m_dispInfo->GetParam(id, &value) ? TRUE : FALSE;
}

// Stores a parameter and carries out what follows from it on screen. TRUE means the id was dealt
// with, not that something changed: a palette type refused by the display state still gives TRUE.
// Unlisted ids are passed to the display state, whose answer is returned.
BOOL CSplitFrame::SetDIParamValue(std::int32_t id, std::int32_t value)
{
    CDispInfo& di = *m_dispInfo;
    switch (id) {
    case DI_PICTURE_TYPE:
        // Called while the display state still holds the old type; the new one is stored
        // afterwards.
        ConvertWindow(value, &di);
        di.m_pictureType = value;
        return TRUE;
    case DI_PALETTE_TYPE:
        if (di.SetParam(id, value)) SetPaletteType(value);
        return TRUE;
    case DI_PALETTE_SHAPE:
        if (di.SetParam(id, value)) SetPaletteFunction(value);
        return TRUE;
    case DI_BXAXON:
    case DI_BYAXON:
    case DI_BXAXLBLON:
    case DI_BYAXLBLON:
    case DI_BHXSECTON:
    case DI_BVXSECTON:
        *LayoutFlag(di, id) = value;
        FitToPicture();
        return TRUE;
    case DI_BCOLBARON:
        di.m_colourBarOn = value;
        FitToPicture();
        // Switching the bar on needs more than the refit: its pane is initialised once it has its
        // cell, and the bitmap is marked stale so that it is built again.
        if (value) {
            if (m_panes[2]) m_panes[2]->InitialUpdate();
            di.SetBitmapStale(1);
        }
        return TRUE;
    case DI_BAUTOZOOM:
        SetFixedZoom(value != 0);
        return TRUE;
    case DI_BROIBOXON:
        if (value) {
            auto* view = dynamic_cast<CPaneView*>(GetActiveView());
            // The active view may be none or not a pane view; the tracker then goes to the data
            // view.
            if (!view) view = dynamic_cast<CPaneView*>(m_dataView);
            if (view) view->SetTrackerOn(1);
            di.SetROIBoxOn(1);
            if (view) view->Invalidate(TRUE);
        } else {
            OnCloseRoi();
        }
        return TRUE;
    case DI_DBRITE:
    case DI_DCONTR:
        if (di.SetParam(id, value)) OnBrightnessOrContrast();
        return TRUE;
    case DI_NEEDAUTO:
        if (value == 0) return TRUE;
        if (value == 1 || value == 2) {
            Autoscale(value);
            return TRUE;
        }
        return FALSE;
    case DI_BINFOBARON:
    case DI_BTOOLBARON: {
        const std::int32_t stored = id == DI_BINFOBARON ? di.m_infoBarOn : di.m_toolBarOn;
        // Compares on and off rather than the numbers, so 5 against a stored 1 is no change and
        // causes no refit. What gets stored is 0 or 1.
        if ((stored != 0) != (value != 0)) {
            *LayoutFlag(di, id) = value != 0 ? 1 : 0;
            fw::CControlBar& bar = id == DI_BINFOBARON ? static_cast<fw::CControlBar&>(m_infoBar)
                                                       : static_cast<fw::CControlBar&>(m_toolBar);
            bar.ShowWindow(value ? SW_SHOW : SW_HIDE);
            FitToPicture();
        }
        return TRUE;
    }
    case DI_PALETTE_INVT:
        di.m_paletteInvert = value != 0 ? 1 : 0;
        // Setting the current shape again pushes the new inversion into the image and the colour
        // bar.
        SetPaletteFunction(di.m_paletteShape);
        return TRUE;
    default:
        return di.SetParam(id, value) ? TRUE : FALSE;
    }
}

BOOL CSplitFrame::GetDIDoubleParamValue(std::int32_t id, double& value) const
{
    return m_dispInfo->GetDoubleParam(id, &value) ? TRUE : FALSE;
}

BOOL CSplitFrame::SetDIDoubleParamValue(std::int32_t id, double value)
{
    // Only a zoom of exactly 1 takes the one-to-one command; other factors are just handed to the
    // display state.
    if (id == DI_ZOOMXY && value == 1.0) {
        Zoom1To1();
        return TRUE;
    }
    return m_dispInfo->SetDoubleParam(id, value) ? TRUE : FALSE;
}

BOOL CSplitFrame::GetDIStringParamValue(std::int32_t id, QString& value) const
{
    // One byte more than the longest label, for the terminator, and zeroed so that the text read
    // back ends properly.
    char buffer[CDispInfo::kLabelLength + 1] = {};
    if (!m_dispInfo->GetStringParam(id, buffer, sizeof buffer)) return FALSE;
    value = QString::fromUtf8(buffer);
    return TRUE;
}

BOOL CSplitFrame::SetDIStringParamValue(std::int32_t id, const QString& value)
{
    // The UTF-8 bytes are a temporary that lives only until this call returns.
    return m_dispInfo->SetStringParam(id, value.toUtf8().constData()) ? TRUE : FALSE;
}

// ---- automation ----

bool CSplitFrame::GetDIParam(std::int32_t id, std::int32_t& value)
{
    return GetDIParamValue(id, value) != FALSE;
}

bool CSplitFrame::GetDIDoubleParam(std::int32_t id, double& value)
{
    return GetDIDoubleParamValue(id, value) != FALSE;
}

bool CSplitFrame::GetDIStringParam(std::int32_t id, QString& value)
{
    return GetDIStringParamValue(id, value) != FALSE;
}

int CSplitFrame::SetDIParam(std::int32_t id, std::int32_t value)
{
    return SetDIParamValue(id, value) ? 1 : 0;
}

int CSplitFrame::SetDIDoubleParam(std::int32_t id, double value)
{
    return SetDIDoubleParamValue(id, value) ? 1 : 0;
}

int CSplitFrame::SetDIStringParam(std::int32_t id, const QString& value)
{
    return SetDIStringParamValue(id, value) ? 1 : 0;
}

void CSplitFrame::AddObjectLink(IDataWindow** link)
{
    // A null link or one already listed is ignored, so one RemoveObjectLink undoes any number of
    // repeated calls.
    if (link && std::find(m_objectLinks.begin(), m_objectLinks.end(), link) == m_objectLinks.end())
        m_objectLinks.push_back(link);
}

void CSplitFrame::RemoveObjectLink(IDataWindow** link)
{
    const auto it = std::find(m_objectLinks.begin(), m_objectLinks.end(), link);
    // An address that was not registered is left untouched; only a listed one is nulled and
    // dropped.
    if (it == m_objectLinks.end()) return;
    **it = nullptr;
    m_objectLinks.erase(it);
}

QRect CSplitFrame::GetFrameRect() const
{
    if (QMdiSubWindow* sub = GetSubWindow()) return sub->geometry();
    return {};
}

void CSplitFrame::GetPosition(int& top, int& left, int& bottom, int& right)
{
    RefreshWindowRectRecord();
    top = m_windowRectRecord.top;
    left = m_windowRectRecord.left;
    bottom = m_windowRectRecord.bottom;
    right = m_windowRectRecord.right;
}

void CSplitFrame::SetPosition(int top, int left, int bottom, int right)
{
    if (QMdiSubWindow* sub = GetSubWindow()) {
        // The right and bottom edges given are exclusive, while a QRect made from two points
        // includes both: left 10 and right 110 become 10 to 109, a width of 100.
        sub->setGeometry(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
        sub->show();
        sub->raise();
    }
    RefreshWindowRectRecord();
}

void CSplitFrame::RefreshWindowRectRecord()
{
    QRect r = GetFrameRect();
    // The MDI area scrolls its children; the record is in its unscrolled space.
    if (QMdiSubWindow* sub = GetSubWindow())
        if (QMdiArea* area = sub->mdiArea())
            r.translate(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
    // Built from position plus size because the bottom and right of a QRect are one less than the
    // exclusive edges kept here. A window at y 20 in an area scrolled down by 100 is recorded with
    // top 120.
    m_windowRectRecord = {r.top(), r.left(), r.top() + r.height(), r.left() + r.width()};
}

automation::IDataWindow* CSplitFrame::CloneWindow(int pictureType)
{
    return CloneWindowAs(pictureType);
}

void CSplitFrame::UpdateAllViews(std::intptr_t hint)
{
    if (m_document) m_document->UpdateAllViews(nullptr, static_cast<LPARAM>(hint), nullptr);
}

void CSplitFrame::Close()
{
    // Goes straight to destruction without passing through OnClose; the closed flag is then raised
    // by the destructor.
    DestroyWindow();
}

void CSplitFrame::PostCommand(unsigned id)
{
    // Returns before the command has run, and only the low 16 bits of the id are carried.
    PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0xFFFF), 0);
}

void CSplitFrame::ActivateAndSendMainCommand(unsigned id)
{
    // Activation comes first so that the main frame's command meets this window as the active one.
    // The command is then sent, so it has been handled on return.
    MDIActivate();
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0xFFFF), 0);
}

bool CSplitFrame::IsVisible()
{
    QMdiSubWindow* sub = GetSubWindow();
    // In Qt isHidden tells only of an explicit hide, so a window whose main frame is not on screen
    // still counts as visible.
    return sub && !sub->isHidden();
}

void CSplitFrame::SetVisible(bool visible)
{
    ShowWindow(visible ? SW_SHOW : SW_HIDE);
}

std::int32_t CSplitFrame::WindowHandle()
{
    // Scripts only compare handles: the program-wide window number, never reused.
    return GetWindowNumber();
}

QString CSplitFrame::Title()
{
    return GetWindowText();
}

void CSplitFrame::SetTitle(const QString& title)
{
    SetWindowText(title);
}

void CSplitFrame::ScrollTo(int x, int y)
{
    // Scrolls only panes whose state is exactly 1, not those at -1, and only views with a positive
    // map mode; in the framework's scroll views a scale-to-fit view has no scroll position to set.
    for (const auto& pane : m_panes)
        if (auto* view = dynamic_cast<CScrollView*>(pane ? pane->view : nullptr))
            if (pane->visible == 1 && view->GetMapMode() > 0) view->ScrollToPosition(QPoint(x, y));
    // Kept even if no pane could scroll, so the stored position follows the request and not the
    // views.
    m_paneScroll = QPoint(x, y);
}

void CSplitFrame::Activate()
{
    MDIActivate();
    if (QMdiSubWindow* sub = GetSubWindow()) {
        sub->raise();
        sub->setFocus();
    }
}

void CSplitFrame::MoveCursor(double x, double y)
{
    auto* view = dynamic_cast<CPaneView*>(m_dataView);
    if (!view) return;
    // The coordinates are the data's, as the recorder writes them (the pixel and the strip),
    // not screen pixels: those would name another pixel at every zoom but 1.
    m_dispInfo->SetCursorX(static_cast<int>(x));
    // The cast drops the fraction, so 7.9 becomes 7. Both coordinates must be stored before the
    // clamp, which then pulls them into range before the values at the cursor are read.
    m_dispInfo->SetCursorY(static_cast<int>(y));
    view->ClampCursor(TRUE);
    view->UpdateCursorValues();
    // Qt draws only inside a paint: the panes show the cursor at its new place when they
    // repaint, and the view's paint reports the move (as the program's, recording nothing).
    view->Invalidate(FALSE);
    view->BroadcastRefresh(PANE_HCROSS);
    view->BroadcastRefresh(PANE_VCROSS);
}

void CSplitFrame::SetROIPos(double top, double left, double bottom, double right)
{
    // The rectangle is filled as left, top, right, bottom, whereas the arguments and the ROI
    // record put top before left.
    CDRect rect{left, top, right, bottom};
    NotifyDataView(&rect);
}

CCBarView* CSplitFrame::ColorBar() const
{
    if (!m_dispInfo->m_colourBarOn || !m_panes[2]) return nullptr;
    return dynamic_cast<CCBarView*>(m_panes[2]->view);
}

CDisplayDib* CSplitFrame::ColorBarDib()
{
    CCBarView* bar = ColorBar();
    return bar ? bar->GetBarDib() : nullptr;
}

void CSplitFrame::InvalidatePane(int pane)
{
    if (const SplitPane* p = GetPane(pane); p && p->view) p->view->Invalidate(TRUE);
}

void CSplitFrame::NotifyCursorMoved()
{
    // As a move by the mouse tells it: through the main frame, which passes it on
    // to the active data window and the info box; without one the window itself.
    if (CWnd* target = GetNotifyWindow())
        target->SendMessage(WM_CURSOR_MOVED, 0, reinterpret_cast<LPARAM>(static_cast<CWnd*>(this)));
}

// ---- the defaults' view ----

bool CSplitFrame::GetPlacement(Placement& placement) const
{
    QMdiSubWindow* sub = GetSubWindow();
    if (!sub) return false;
    // For a maximized or minimized window the rectangle is the one it would return to, so the
    // saved size is never that of the full area or of the icon.
    const QRect r = sub->isMaximized() || sub->isMinimized() ? sub->normalGeometry() : sub->geometry();
    placement.showCmd = sub->isMinimized() ? 2 : sub->isMaximized() ? 3 : 1;
    // Stored with exclusive edges, so Width and Height in SetPlacement give the same size back:
    // left 10 and width 300 are kept as 10 and 310.
    placement.normal = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return true;
}

bool CSplitFrame::SetPlacement(const Placement& placement)
{
    QMdiSubWindow* sub = GetSubWindow();
    // An empty rectangle is refused, so the window keeps its present geometry. Only the rectangle
    // is applied here, not the show state.
    if (!sub || placement.normal.IsEmpty()) return false;
    sub->setGeometry(placement.normal.left, placement.normal.top, placement.normal.Width(),
                     placement.normal.Height());
    return true;
}

bool CSplitFrame::GetMdiClientRect(DRECT32& rect) const
{
    const QRect r = GetMDIClientArea();
    // One is added because the right and bottom of a QRect are its last pixels. The rectangle is
    // filled in even when the area is empty and the answer is false.
    rect = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    return !r.isEmpty();
}
