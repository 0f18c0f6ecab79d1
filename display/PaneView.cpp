// Pane view base: mapping, cursor, keys, the ROI drag, drawing objects, update hints,
// printing by frames and the recorded scrolling. User-interface thread only.
#include "display/PaneView.h"

#include "display/DispInfo.h"
#include "display/DisplayDib.h"
#include "display/DocumentPixels.h"
#include "display/DrawObjects.h"
#include "display/GrafState.h"
#include "display/PictureGrid.h"
#include "display/SelectionTracker.h"
#include "documents/DataBlock.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/PrintJob.h"
#include "ui/CommandIds.h"
#include "ui/PrivateMessages.h"

#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

using namespace fw;

// Keeps the behaviour the panes of a window share: it converts between data, logical and client
// coordinates, holds the cursor and region in range, draws the primitives and answers input,
// update hints and print calls. The window's common state sits in the CDispInfo reached through
// the parent frames, while a pane holds its own mapping, tracker and last painted cursor.
// SetMapping has to run before the data conversions mean anything. Input handlers change the
// shared record first and then invalidate or broadcast to the other panes. The drawing follows in
// a later paint, and DrawCursor reports the cursor to the main window from there.
IMPLEMENT_DYNAMIC(CPaneView, CScrollView)

// --- the data document as the display parameters read it ---

int32_t PellamDisplayDocument::GetParam(int32_t id, int32_t* value) const
{
    if (!m_doc || !value) return DOC_NO_HEADER;
    int32_t v = 0;
    const int16_t r = m_doc->GetParam(id, v);
    // The caller's value is written only on DOC_DONE, so a default set before the call survives a
    // failed read.
    if (r == DOC_DONE) *value = v;
    return r;
}

void PellamDisplayDocument::GetParamString(int32_t id, char* buffer, std::size_t size) const
{
    if (!buffer || size == 0) return;
    // Terminated before the document is asked, so a missing document yields an empty string and
    // not old buffer contents. The size is capped next because the document takes 16 bits: 65536
    // would narrow to 0.
    buffer[0] = '\0';
    if (m_doc) m_doc->GetParamString(id, buffer, static_cast<uint16_t>(std::min<std::size_t>(size, 0xFFFF)));
}

void PellamDisplayDocument::GetCalibration(CalibRecord& record) const
{
    if (m_doc) m_doc->ReadCalibration(record);
}

gdi::LOGFONT PaneStripFont(const QString& face, int escapement)
{
    gdi::LOGFONT font;
    font.lfHeight = -12;
    font.lfWeight = 400;
    font.lfEscapement = escapement;
    font.lfOutPrecision = 3;
    font.lfClipPrecision = 2;
    font.lfQuality = 1;
    font.lfPitchAndFamily = 34;
    font.SetFaceName(face);
    return font;
}

namespace {
constexpr win32::DWORD kFrameBlockWaitMs = 2000;
} // namespace

const CDataBlock* PellamDisplayDocument::GetFrameBlock(int32_t frame) const
{
    // Frames count from 1, so 0 and negative numbers give null before the mutex is touched. A null
    // result also stands for a timeout or a frame the document does not have, and callers have to
    // accept it at any time.
    if (!m_doc || !HoldsPixels(m_doc) || frame < 1) return nullptr;
    const win32::HANDLE mutex = m_doc->GetFileMutex();
    // The run thread holds the mutex only while it stores one frame.
    const win32::DWORD wait = win32::WaitForSingleObject(mutex, kFrameBlockWaitMs);
    // An abandoned mutex is still owned by the waiter, so it is used and released like a normal
    // one. After a timeout nothing is owned and ReleaseMutex must not be reached.
    if (wait != win32::WAIT_OBJECT_0 && wait != win32::WAIT_ABANDONED) return nullptr;
    const CDataBlock* block = m_doc->GetFramePointer(static_cast<uint32_t>(frame), FALSE);
    // Copied while the mutex is held, because the document's block may be re-pointed once it is
    // released. The result points into this object: it ends with the object, and the next
    // successful call overwrites it.
    if (block) m_block = *block;
    win32::ReleaseMutex(mutex);
    return block ? &m_block : nullptr;
}

namespace {

// The data window's defaults when it has none to give (tests, a window without a main
// frame): the built-in values.
CGrafState& FallbackDefaults()
{
    static CGrafState defaults;
    return defaults;
}

int Truncate(double v)
{
    // Only NaN differs from itself. Casting NaN or a value outside the int range is undefined, so
    // NaN becomes 0 and the rest is clamped first. The cast cuts toward zero: 2.9 gives 2 and -0.5
    // gives 0.
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The recorded "ScrollTo" line takes the view's last scroll positions.
bool ScrollArgument(ui::MacroRecorder& owner, ui::MacroFetch& fetch, ui::MacroValue& out)
{
    // For an owner that is not a pane the function returns true and leaves out unset. Otherwise
    // argument 0 is x, any other is y, and the result is false.
    auto* view = dynamic_cast<CPaneView*>(&owner);
    if (!view) return true;
    const QPoint p = view->GetLastScrollPosition();
    out = ui::MacroValue::Int(fetch.argNumber == 0 ? p.x() : p.y());
    return false;
}

const ui::MacroMapEntry kPaneMacroEntries[] = {
    [] {
        ui::MacroMapEntry e;
        e.firstId = WM_HSCROLL;
        e.valueType = ui::MMT_I32;
        e.argCount = 2;
        e.argumentProvider = ScrollArgument;
        e.methodName = "ScrollTo";
        e.helpText = "Scroll window to x, y";
        return e;
    }(),
    ui::MacroMapEnd(),
};
const ui::MacroMap kPaneMacroMap{kPaneMacroEntries, nullptr};

// The two context menus: item text and command; a null text opens a popup of the rows
// up to the next row with command 0 and null text (its end); text "-" is a separator.
struct MenuRow
{
    const char* text;
    unsigned command;
};
constexpr MenuRow kMenu969[] = {
    {"&Autoscale", cmd::Autoscale},
    {"Auto &5%-95%", cmd::Autoscale5To95},
    {"&Cursor", 1},
    {"&Off", cmd::NoCursor},
    {"&Small", cmd::SmallCursor},
    {"&Large", cmd::LargeCursor},
    {nullptr, 0},
    {"&Zoom", 1},
    {"Zoom &In", cmd::ZoomIn},
    {"Zoom &Out", cmd::ZoomOut},
    {"&UnZoom All", cmd::UnzoomAll},
    {"&Set 1:1 Zoom Factor", cmd::ZoomOneToOne},
    {"&Fixed Zoom Factor", cmd::FixedZoom},
    {nullptr, 0},
    {"&New", 1},
    {"New &Graph", cmd::NewGraph},
    {"New &Image", cmd::NewImage},
    {"New &3D Graph", cmd::New3DGraph},
    {nullptr, 0},
    {"&Colorbar", cmd::ColorBar},
    {"&Info Bar", cmd::InfoBar},
    {"&Toolbar", cmd::WindowToolbar},
    {"&Display Layout...", cmd::DisplayLayout},
    {"&File Information...", cmd::FileInformation},
};
constexpr MenuRow kMenu971[] = {
    {"&Autoscale", cmd::Autoscale},      {"Auto &5%-95%", cmd::Autoscale5To95},
    {"Zoom &In", cmd::ZoomIn},           {"&Label Display", cmd::LabelDisplay},
    {"&Erase Labels", cmd::EraseLabels}, {"&Close ROI", cmd::CloseRoi},
};

// Command 1 opens a popup (its rows follow up to a null row).
template <std::size_t N> void FillMenu(QMenu* menu, const MenuRow (&rows)[N], CWnd* target)
{
    QMenu* current = menu;
    for (const MenuRow& row : rows) {
        if (!row.text) {
            // A null row always returns to the top menu, so popups are one level deep. Rows after
            // it, up to the next command 1, land in the top menu again.
            current = menu;
        } else if (row.command == 1) {
            // Command 1 is reserved as the popup mark and can't be sent as a command from these
            // tables. The ampersands are dropped, so "Zoom &In" reads "Zoom In".
            current = menu->addMenu(QString::fromUtf8(row.text).replace(QLatin1Char('&'), QString()));
        } else {
            QAction* a = current->addAction(QString::fromUtf8(row.text).replace(QLatin1Char('&'), QString()));
            const unsigned id = row.command;
            // The menu is not modal, so the target's widget may be gone when an item is chosen.
            // The QPointer turns null then and the command is dropped; the raw target pointer
            // alone could not tell. A target without a widget when the menu is filled gets no
            // command either.
            QPointer<QWidget> alive = target ? target->GetSafeHwnd() : nullptr;
            QObject::connect(a, &QAction::triggered, a, [target, id, alive] {
                if (alive && target) target->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
            });
        }
    }
}

gdi::LOGPEN Pen(int style, int width, gdi::COLORREF colour)
{
    gdi::LOGPEN pen;
    pen.style = style;
    pen.width = width;
    pen.color = colour;
    return pen;
}

} // namespace

CPaneView::CPaneView() : m_tracker(std::make_unique<CSelectionTracker>(this)) { MapPrintCommands(); }

// Defaulted here and not in the header because unique_ptr needs the complete tracker and
// drawing-object types to delete them, and this file includes them.
CPaneView::~CPaneView() = default;

int CPaneView::OnCreate(CREATESTRUCT* cs)
{
    const int r = CScrollView::OnCreate(cs);
    // A non-zero result means the window was not created; it is passed on before any handler is
    // attached.
    if (r != 0) return r;
    if (QWidget* w = GetSafeHwnd()) {
        // With tracking off, Qt delivers moves only while a button is held, which is all a drag
        // needs. The context menu handler therefore has to test the pointer's position itself.
        w->setMouseTracking(false);
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(w, &QWidget::customContextMenuRequested, w, [this, w](const QPoint& p) {
            // The point travels as screen coordinates in two 16-bit halves. GET_X_LPARAM extends
            // the sign again, so a monitor left of the main one works: -5 is packed as 0xFFFB and
            // read back as -5.
            SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(static_cast<WORD>(w->mapToGlobal(p).x()),
                                                      static_cast<WORD>(w->mapToGlobal(p).y())));
        });
    }
    // The input the pane handles itself; an empty pane maps none of it.
    if (!HandlesInput()) return 0;
    // The lambda captures m by value, so each registration keeps its own message and the switch
    // picks the handler. The repeat count passed for keys is a constant 1; OnKeyDown counts
    // repeats itself in m_keyRepeat.
    for (UINT m : {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_KEYDOWN, WM_KEYUP})
        MapMessage(m, [this, m](WPARAM wp, LPARAM lp) -> LRESULT {
            const QPoint p(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            switch (m) {
            case WM_LBUTTONDOWN: OnLButtonDown(static_cast<UINT>(wp), p); break;
            case WM_MOUSEMOVE: OnMouseMove(static_cast<UINT>(wp), p); break;
            case WM_LBUTTONUP: OnLButtonUp(static_cast<UINT>(wp), p); break;
            case WM_KEYDOWN: OnKeyDown(static_cast<UINT>(wp), 1, static_cast<UINT>(lp)); break;
            default: OnKeyUp(static_cast<UINT>(wp), 1, static_cast<UINT>(lp)); break;
            }
            return 0;
        });
    return 0;
}

// --- window, document, display parameters ---

IPaneHost* CPaneView::GetHost() const
{
    // Walks outward, so with nested frames the nearest one that is a host wins. Null is an
    // ordinary result for a pane outside a data window, and callers test for it.
    for (CFrameWnd* frame = GetParentFrame(); frame; frame = frame->GetParentFrame())
        if (auto* host = dynamic_cast<IPaneHost*>(frame)) return host;
    return nullptr;
}

CDispInfo* CPaneView::GetDispInfo() const
{
    IPaneHost* host = GetHost();
    return host ? host->GetDispInfo() : nullptr;
}

CPellamDoc* CPaneView::GetDocument() const { return dynamic_cast<CPellamDoc*>(m_pDocument); }

CDataCursor* CPaneView::GetCursorRecord() const
{
    CDispInfo* info = GetDispInfo();
    // Points into the window's display record, not at a copy: a change through it is seen by the
    // other panes of that window. The pane does not own it.
    return info ? &info->m_cursor : nullptr;
}

QSize CPaneView::GetFrameSize() const
{
    CPellamDoc* doc = GetDocument();
    // A default QSize is -1 by -1, not 0 by 0. Callers test for width above 0 or expand the size
    // to a minimum, and both treat it as no frame.
    if (!doc) return {};
    const auto dims = doc->GetDimensions();
    return QSize(dims[0], dims[1]);
}

int CPaneView::SetSizesValid(int valid) { return std::exchange(m_sizesValid, valid); }

// --- mapping ---

BOOL CPaneView::SetMapping(const CDRect& world, const DRECT32& device)
{
    DRECT32 d = device;
    d.NormalizeRect();
    // Compared before the members are overwritten. Only the vertical side counts: a new device
    // height, world top or world bottom gives TRUE, while a purely horizontal change is stored but
    // reported as FALSE.
    const BOOL changed = d.Height() != m_deviceHeight || world.top != m_world.top || world.bottom != m_world.bottom;
    m_world = world;
    m_device = d;
    m_originX = d.left;
    m_originY = d.top;
    m_deviceWidth = d.Width();
    m_deviceHeight = d.Height();
    CDispInfo* info = GetDispInfo();
    const double zx = info ? info->m_zoomX : 1.0;
    const double zy = info ? info->m_zoomY : 1.0;
    // The scale is device units per data unit, times the window's zoom: 500 device units over 250
    // data units at zoom 2 give 4. A world narrower than 1e-9 takes scale 1 to avoid dividing by
    // zero. The sign of the world's extent is kept, which lets values grow upward.
    m_scaleX = std::fabs(world.Width()) >= 1e-9 ? m_deviceWidth / world.Width() : 1.0;
    m_scaleY = std::fabs(world.Height()) >= 1e-9 ? m_deviceHeight / world.Height() : 1.0;
    m_scaleX *= zx;
    m_scaleY *= zy;
    return changed;
}

QPoint CPaneView::DataToDevice(double x, double y) const
{
    // Adding 0.5 before the cut rounds positive offsets to the nearest unit: 10.4 becomes 10 and
    // 10.6 becomes 11. The origin is added after rounding, so moving the pane's origin never
    // changes how a point rounds.
    return QPoint(Truncate((x - m_world.left) * m_scaleX + 0.5) + m_originX,
                  Truncate((y - m_world.top) * m_scaleY + 0.5) + m_originY);
}

DRECT32 CPaneView::DataToDeviceRect(const CDRect& data) const
{
    // The corners are converted one by one and not put in order. With a negative scale or a
    // reversed rectangle the result is reversed too; callers that need order normalize it.
    const QPoint a = DataToDevice(data.left, data.top);
    const QPoint b = DataToDevice(data.right, data.bottom);
    return DRECT32{a.x(), a.y(), b.x(), b.y()};
}

CDPoint CPaneView::DeviceToData(QPoint p) const
{
    // Inverse of DataToDevice without its half-unit rounding, so the result is fractional. A scale
    // of 0, as from an empty device rectangle, returns the bare offset from the origin instead of
    // dividing.
    const double x = m_scaleX != 0.0 ? (p.x() - m_originX) / m_scaleX + m_world.left : p.x() - m_originX;
    const double y = m_scaleY != 0.0 ? (p.y() - m_originY) / m_scaleY + m_world.top : p.y() - m_originY;
    return CDPoint(x, y);
}

CDRect CPaneView::DeviceToDataRect(const DRECT32& device) const
{
    const CDPoint a = DeviceToData(QPoint(device.left, device.top));
    const CDPoint b = DeviceToData(QPoint(device.right, device.bottom));
    return CDRect(a.x, a.y, b.x, b.y);
}

fw::ViewMapping CPaneView::PaneMapping() const
{
    fw::ViewMapping m = GetMapping();
    CDispInfo* info = GetDispInfo();
    // Only the window extent is replaced. Equal extents make one logical unit one client pixel,
    // and the rest of the base mapping passes through unchanged. ClientToLogical, LogicalToClient
    // and OnPrepareDC share this mapping, so the mouse and the drawing agree.
    if (m.mapMode == 8 && info) {
        // Panes draw in client pixels: a graph maps its own world onto the client, and a
        // picture is drawn at the window's zoom from the top left, never stretched to a
        // client that is larger or smaller than it (after Tile, say), so that what is drawn
        // at a point is what is read there and what the axes mark.
        m.windowExt = m.viewportExt;
    }
    return m;
}

QPoint CPaneView::ClientToLogical(QPoint client) const { return PaneMapping().DPtoLP(client); }
QPoint CPaneView::LogicalToClient(QPoint logical) const { return PaneMapping().LPtoDP(logical); }

BOOL CPaneView::GetRegion(CDRect* region)
{
    if (!region) return FALSE;
    CDispInfo* info = GetDispInfo();
    // TRUE means the region is the ROI box, FALSE that it is the visible area. The rectangle is
    // filled in both cases, so FALSE is not a failure unless the pointer was null.
    if (info && info->m_roiBoxOn) {
        *region = info->m_roi.box;
        return TRUE;
    }
    const QRect client = GetClientRect();
    const QPoint a = ClientToLogical(client.topLeft());
    // Built from left plus width because QRect's own bottom right is one pixel short: a client 100
    // wide starting at 0 ends at 99 there, and the region would miss the last pixel.
    const QPoint b = ClientToLogical(QPoint(client.left() + client.width(), client.top() + client.height()));
    *region = DeviceToDataRect(DRECT32{a.x(), a.y(), b.x(), b.y()});
    return FALSE;
}

// --- ROI and tracker ---

int CPaneView::SetTrackerOn(int on)
{
    const int old = m_roiMode;
    m_roiMode = on ? 1 : 0;
    // Without the mode the pointer can't be over the region; a flag left set would bring up the
    // region's context menu. Nothing is repainted here, so that is left to the caller.
    if (!m_roiMode) m_overRoi = 0;
    return old;
}

int CPaneView::RealizeDibPalette(CDisplayDib* dib, BOOL foreground)
{
    if (!dib) return 0;
    fw::CFrameWnd* frame = GetParentFrame();
    const int changed = dib->RealizePalette(frame ? frame->GetSafeHwnd() : GetSafeHwnd(), foreground != 0);
    // Repaints when the pane comes to the foreground or when palette entries changed. A background
    // call that changed nothing costs no paint.
    if (foreground || changed) Invalidate(FALSE);
    return changed;
}

void CPaneView::PrepareTracker()
{
    CDispInfo* info = GetDispInfo();
    if (!info) return;
    m_tracker->m_nHandleSize = info->m_roi.handleSize;
    // Replaces the whole style, so resize bits that FinishSelection added to an earlier selection
    // are dropped at the next press.
    m_tracker->m_nStyle = info->m_roi.style | info->m_roi.hatch;
}

void CPaneView::SetRoiFromDevice(DRECT32 device)
{
    CDispInfo* info = GetDispInfo();
    if (!info) return;
    info->SetROIBoxOn(1);
    DRECT32 dev = device;
    const QPoint a = ClientToLogical(QPoint(device.left, device.top));
    const QPoint b = ClientToLogical(QPoint(device.right, device.bottom));
    CDRect box = DeviceToDataRect(DRECT32{a.x(), a.y(), b.x(), b.y()});
    if (!info->IsImage()) {
        // Put in order first and then swapped, so whichever way it was dragged a graph's box holds
        // the greater value in top: 5 and 90 become top 90, bottom 5.
        box.Normalize();
        std::swap(box.top, box.bottom); // values grow upward
    } else {
        // An image region is cut to whole pixels. The snapped box is then mapped back to client
        // pixels, so the comparison below sees the rectangle the pixels really cover and not the
        // raw drag.
        box = CDRect(Truncate(box.left), Truncate(box.top), Truncate(box.right), Truncate(box.bottom));
        const DRECT32 logical = DataToDeviceRect(box);
        const QPoint c = LogicalToClient(QPoint(logical.left, logical.top));
        const QPoint d = LogicalToClient(QPoint(logical.right, logical.bottom));
        dev = DRECT32{c.x(), c.y(), d.x(), d.y()};
        dev.NormalizeRect();
        // The box names its last pixel inclusively, while the dragged edge lies just after it:
        // edges at 10 and 20 are stored as 10 to 19. WM_PANE_SETROI adds the same 1 back when it
        // places the tracker.
        box.right -= 1.0;
        box.bottom -= 1.0;
        const QSize frame = GetFrameSize();
        if (frame.width() > 0) box.right = std::min(box.right, static_cast<double>(frame.width()));
    }
    info->m_roi.box = box;
    // The box is stored on each call, but the main window hears of it only when the client
    // rectangle differs from the last one. Drag steps inside the same snapped rectangle send
    // nothing.
    if (!(dev == m_prevRoiDevice)) {
        m_prevRoiDevice = dev;
        NotifyMain(WM_ROI_CHANGED, 0);
    }
}

namespace {
// Depth of the mouse and key handlers now running: the region they move is the user's; any
// other move (a layout, a run) is the program's.
int g_userInputDepth = 0;
// Where the user's last click or key put a window's cursor: the panes report it when they
// paint, after the handler has returned. Any other cursor position is the program's.
struct UserCursor
{
    const CDispInfo* info = nullptr;
    int x = 0, y = 0, z = 0;
    // The stored record pointer is only compared; the positions are read through the caller's
    // pointer. A program move after the user's click makes a coordinate differ, so the cursor no
    // longer counts as the user's.
    bool Is(const CDispInfo* of) const
    {
        return of && of == info && of->m_cursor.indexX == x && of->m_cursor.indexY == y && of->m_cursor.indexZ == z;
    }
} g_userCursor;
class UserInput
{
public:
    // Counted and not flagged, because one handler can run inside another; the input is over when
    // the outermost one ends.
    explicit UserInput(CPaneView* pane) : m_info(pane->GetDispInfo())
    {
        ++g_userInputDepth;
        if (m_info) m_before = {m_info, m_info->m_cursor.indexX, m_info->m_cursor.indexY, m_info->m_cursor.indexZ};
    }
    ~UserInput()
    {
        --g_userInputDepth;
        // Recorded only when the handler moved the cursor, so a drag or a lone Shift leaves the
        // last mark alone. The display record is read here again and has to outlive the handler.
        if (m_info && !m_before.Is(m_info))
            g_userCursor = {m_info, m_info->m_cursor.indexX, m_info->m_cursor.indexY, m_info->m_cursor.indexZ};
    }
    UserInput(const UserInput&) = delete;
    UserInput& operator=(const UserInput&) = delete;

private:
    const CDispInfo* m_info;
    UserCursor m_before;
};
} // namespace

// --- cursor ---

BOOL CPaneView::ClampCursor(BOOL force)
{
    CDispInfo* info = GetDispInfo();
    if (!info) return TRUE;
    CDataCursor& c = info->m_cursor;
    const int oldX = c.indexX;
    const int oldY = c.indexY;
    // The bounds may come in either order. The lower one is rounded up and the upper one cut, so
    // the cursor stays on whole positions inside: 1.5 to 10.8 allows 2 to 10. For 3.2 to 3.7 that
    // gives 4 and 3, so the upper bound is raised to 4; std::clamp needs ordered bounds.
    auto limit = [](int v, double lo, double hi) {
        int a = Truncate(std::ceil(std::min(lo, hi)));
        int b = Truncate(std::max(lo, hi));
        if (b < a) b = a;
        return std::clamp(v, a, b);
    };
    const int type = info->m_pictureType;
    // A graph's x index is held to the data's size and not to the visible range, so it may lie
    // outside the zoomed part. A graph's y index gets the same treatment, but that of a 3D picture
    // follows the visible range.
    const bool graph = type == PELLAM_GRAPH || type == PELLAM_3D;
    if (graph)
        c.indexX = std::clamp(c.indexX, 1, std::max(1, Truncate(info->m_dataSize.x)));
    else
        c.indexX = limit(c.indexX, info->m_visibleLow.x, info->m_visibleHigh.x);
    c.indexZ = limit(c.indexZ, info->m_visibleLow.z, info->m_visibleHigh.z);
    if (type == PELLAM_GRAPH)
        c.indexY = std::clamp(c.indexY, 1, std::max(1, Truncate(info->m_dataSize.y)));
    else
        c.indexY = limit(c.indexY, info->m_visibleLow.y, info->m_visibleHigh.y);
    if (CPellamDoc* doc = GetDocument()) {
        int32_t last = 0;
        // While frames are still arriving, the cursor may not point past the last one ready. If
        // the parameter can't be read, the frame stays as it is.
        if (doc->GetParam(DM_LASTFRAMERDY, last) == DOC_DONE) info->ClampCursorFrame(last);
    }
    // The position follows the index only if clamping changed the index or the caller forces it.
    // MoveCursor has to force it: it changes the index beforehand, so the old values saved above
    // already hold the move and no difference would show.
    if (force || c.indexX != oldX || c.indexY != oldY) {
        c.prevX = c.x;
        c.prevY = c.y;
        c.x = c.indexX;
        c.y = c.indexY;
    }
    return TRUE;
}

void CPaneView::UpdateCursorValues()
{
    CDispInfo* info = GetDispInfo();
    CPellamDoc* doc = GetDocument();
    if (!info || !doc || !HoldsPixels(doc)) return;
    const int frame = info->GetCursorPixel();
    if (frame < 1) return;
    // Not the document's own block: the run thread re-points that one while it stores.
    const PellamDisplayDocument source(doc);
    // May hold the user-interface thread for as long as kFrameBlockWaitMs. Without a block the
    // previous readout stays and is not reset to 0.
    const CDataBlock* block = source.GetFrameBlock(frame);
    if (!block) return;
    const int strip = info->GetCursorStrip();
    // The right-hand neighbour is read as well because DrawCursor interpolates between the two on
    // a graph.
    info->m_cursor.nextIntensity = GetPixel(block, info->m_cursor.indexX + 1, strip);
    info->SetCursorIntensity(GetPixel(block, info->m_cursor.indexX, strip));
}

void CPaneView::DrawCursor(gdi::CDC* dc)
{
    CDispInfo* info = GetDispInfo();
    if (!info || !dc) return;
    // Comes first because a graph's cursor height is computed from these intensities, and the
    // message below lets the main window read them.
    UpdateCursorValues();
    CDataCursor& c = info->m_cursor;
    const bool unchanged =
        m_lastCursorX == c.indexX && m_lastCursorY == c.indexY && m_lastCursorZ == c.indexZ;
    if (!unchanged) {
        m_lastCursorX = c.indexX;
        m_lastCursorY = c.indexY;
        m_lastCursorZ = c.indexZ;
    }
    const bool byUser = g_userInputDepth > 0 || g_userCursor.Is(info);
    // Sent on every paint, even when the cursor is not drawn, so the readouts follow new data
    // under a still cursor. wParam is 1 for an unmoved cursor, 0 for the user's move and
    // kMovedByProgram for the rest.
    NotifyMain(WM_CURSOR_MOVED, unchanged ? 1 : byUser ? 0 : kMovedByProgram);
    const int style = c.style;
    if (style == CCursorSize::None) return;

    QPoint p;
    const bool image = info->IsImage() != 0;
    const QRect client = GetClientRect();
    const QPoint clientLow = ClientToLogical(client.topLeft());
    const QPoint clientHigh = ClientToLogical(QPoint(client.left() + client.width(), client.top() + client.height()));
    if (image) {
        // Aims at the pixel's centre but stays just under one half. At scale 1 with the world
        // starting at 1, pixel 10 gives 9.49999 + 0.5, cut to 9, its own screen pixel; a full half
        // would give 10, the next one.
        p = DataToDevice(c.x + 0.49999, c.y + 0.49999);
    } else {
        const double x = info->m_calib.PixelToWavelength(c.x);
        const double fraction = c.x - std::floor(c.x);
        // Linear between the two neighbours: at x 10.25 with intensities 100 and 200, y is 125. At
        // a whole position the fraction is 0 and the neighbour has no effect.
        const double y = c.intensity + (c.nextIntensity - c.intensity) * fraction;
        p = DataToDevice(x, y);
        // A value above or below the visible range keeps the cursor at the client's edge instead
        // of drawing it out of sight.
        p.setY(std::clamp(p.y(), clientLow.y(), std::max(clientLow.y(), clientHigh.y())));
    }
    int left, right, top, bottom;
    if (style == CCursorSize::LargeCross) {
        if (image) {
            const QSize total = GetTotalSize();
            // Over an image the large cross spans the whole scrolled picture, not just the client,
            // so it has no end in view after scrolling. On a graph the client is enough.
            left = 0;
            top = 0;
            right = std::max(total.width(), m_device.right);
            bottom = std::max(total.height(), m_device.bottom);
        } else {
            left = clientLow.x();
            top = clientLow.y();
            right = clientHigh.x();
            bottom = clientHigh.y();
        }
    } else {
        left = p.x() - 14;
        right = p.x() + 14;
        top = p.y() - 14;
        bottom = p.y() + 14;
    }
    // Ends are held to 0 through 32767, which shortens a small cross near the top or left edge: at
    // x 5 its left arm starts at 0 and not at -9.
    left = std::clamp(left, 0, 32767);
    right = std::clamp(right, 0, 32767);
    top = std::clamp(top, 0, 32767);
    bottom = std::clamp(bottom, 0, 32767);
    const gdi::COLORREF colour = info->GetColor(dc->IsPrinting(), CDispInfo::COL_CURSOR);
    if (style != CCursorSize::VerticalLine)
        DrawLine(dc, FALSE, CDPoint(left, p.y()), CDPoint(right, p.y()), colour, c.rasterMode);
    if (style != CCursorSize::HorizontalLine)
        DrawLine(dc, FALSE, CDPoint(p.x(), top), CDPoint(p.x(), bottom), colour, c.rasterMode);
}

void CPaneView::MoveCursor(int direction, int repeat)
{
    CDispInfo* info = GetDispInfo();
    if (direction == 0 || !info) return;
    // Holding a key speeds it up: the first four repeats move one step, the next five two. Home
    // and End pass 32767, which makes 6554 steps, and ClampCursor then stops the cursor at the end
    // of the range.
    const int step = repeat / 5 + 1;
    CDataCursor& c = info->m_cursor;
    // Qt draws only inside a paint: the cursor is erased and drawn again by repainting.
    if (direction == 1 || direction == 2) {
        c.indexX += direction == 1 ? -step : step;
        BroadcastRefresh(PANE_VCROSS);
        if (c.style == CCursorSize::LargeCross || c.style == CCursorSize::VerticalLine) BroadcastRefresh(PANE_HCROSS);
    } else {
        int d = Truncate(step * info->m_dataStep.y);
        // Image rows count downward and graph values upward. With a data step of 1, direction 4
        // (the Up key) takes one from an image's row and adds one to a graph's index.
        if (info->IsImage()) d = -d;
        c.indexY += direction == 3 ? -d : d;
        BroadcastRefresh(PANE_HCROSS);
        if (c.style == CCursorSize::LargeCross || c.style == CCursorSize::HorizontalLine) BroadcastRefresh(PANE_VCROSS);
    }
    // The refreshes above only invalidate, so the paints that follow already see the clamped
    // position.
    ClampCursor(TRUE);
    Invalidate(FALSE);
}

void CPaneView::MoveCursorTo(gdi::CDC*, QPoint device)
{
    CDispInfo* info = GetDispInfo();
    if (!info) return;
    CDataCursor& c = info->m_cursor;
    const QPoint logical = ClientToLogical(device);
    // A click on the same logical point leaves the position and the saved previous one alone, but
    // still repaints below.
    if (!(DPOINT{logical.x(), logical.y()} == c.device)) {
        c.prevDevice = c.device;
        c.device = DPOINT{logical.x(), logical.y()};
        c.prevX = c.x;
        c.prevY = c.y;
        CDPoint data = DeviceToData(logical);
        if (info->IsImage() && info->m_zoomX > 0.0 && info->m_zoomY > 0.0) {
            // The pixel the picture shows there: it is drawn from the top left at the window's
            // zoom on one grid, whatever part of it a paint covered.
            data = CDPoint(1 + picture_grid::PixelAt(logical.x(), info->m_zoomX),
                           1 + picture_grid::PixelAt(logical.y(), info->m_zoomY));
        } else if (info->IsImage()) {
            // A screen pixel shows the data pixel under its centre, so its centre is what is read.
            if (m_scaleX != 0.0) data.x += 0.5 / m_scaleX;
            if (m_scaleY != 0.0) data.y += 0.5 / m_scaleY;
        }
        c.y = Truncate(data.y);
        // On an image both indices come from the click. On a graph only x does: c.y takes the
        // clicked value, while indexY keeps naming the strip and is not touched.
        if (info->IsImage()) {
            c.x = Truncate(data.x);
            c.indexX = Truncate(data.x);
            c.indexY = Truncate(data.y);
        } else {
            // A graph's points sit on their pixels' positions: a click takes the nearest one,
            // not the one to its left.
            c.x = std::floor(info->m_calib.WavelengthToPixel(data.x) + 0.5);
            // c.x is already whole here: a click that maps to pixel 12.6 was rounded to 13.
            c.indexX = Truncate(c.x);
        }
        // Not forced, so the position taken from the click stays unless an index had to be pulled
        // back into range.
        ClampCursor(FALSE);
    }
    Invalidate(FALSE);
    BroadcastRefresh(PANE_HCROSS);
    BroadcastRefresh(PANE_VCROSS);
}

void CPaneView::BroadcastRefresh(int paneId)
{
    // The message goes to all descendants of the frame, and each pane compares the id with its own
    // in OnWndMsg. A pane without a frame sends it to itself.
    CFrameWnd* frame = GetParentFrame();
    if (frame)
        frame->SendMessageToDescendants(WM_PANE_REFRESH, static_cast<WPARAM>(paneId), 0, TRUE);
    else
        SendMessage(WM_PANE_REFRESH, static_cast<WPARAM>(paneId), 0);
}

// --- drawing objects ---

CDrawObject* CPaneView::AddDrawObject(int kind)
{
    // The list is created with the first object; the two remove methods return FALSE while there
    // is none.
    if (!m_userDraw) m_userDraw = std::make_unique<CUserDraw>();
    return m_userDraw->AddObject(kind, this);
}

BOOL CPaneView::RemoveDrawObject(CDrawObject* object)
{
    return m_userDraw ? m_userDraw->RemoveObject(object) : FALSE;
}

BOOL CPaneView::RemoveAllDrawObjects(int kind) { return m_userDraw ? m_userDraw->RemoveKind(kind) : FALSE; }

// --- drawing primitives ---

void CPaneView::DrawLine(gdi::CDC* dc, BOOL dataUnits, CDPoint from, CDPoint to, gdi::COLORREF colour, int rop,
                         int penStyle, int penWidth)
{
    if (!dc) return;
    const QPoint a = dataUnits ? DataToDevice(from.x, from.y) : from.ToPoint();
    const QPoint b = dataUnits ? DataToDevice(to.x, to.y) : to.ToPoint();
    // Any mode other than copy becomes XOR, whatever value the caller passes. Pen and mode are put
    // back in reverse order, so the device context leaves as it came.
    const int oldRop = dc->SetROP2(rop == gdi::R2_COPYPEN ? gdi::R2_COPYPEN : gdi::R2_XORPEN);
    const gdi::LOGPEN oldPen = dc->SelectPen(Pen(penStyle, penWidth, colour));
    dc->MoveTo(a.x(), a.y());
    dc->LineTo(b.x(), b.y());
    dc->SelectPen(oldPen);
    dc->SetROP2(oldRop);
}

void CPaneView::DrawText(gdi::CDC* dc, BOOL dataUnits, CDPoint at, const QString& text, gdi::COLORREF colour,
                         int rop, const gdi::LOGFONT* font, int bkMode, gdi::COLORREF bkColour, unsigned textAlign)
{
    if (!dc) return;
    const QPoint p = dataUnits ? DataToDevice(at.x, at.y) : at.ToPoint();
    const int oldRop = dc->SetROP2(rop == gdi::R2_COPYPEN ? gdi::R2_COPYPEN : gdi::R2_XORPEN);
    gdi::LOGFONT oldFont;
    // Without a font the one already selected is used, and the restore below has to be skipped
    // too, or it would select an empty description.
    if (font) oldFont = dc->SelectFont(*font);
    const gdi::COLORREF oldText = dc->SetTextColor(colour);
    const gdi::COLORREF oldBk = dc->SetBkColor(bkColour);
    const int oldMode = dc->SetBkMode(bkMode);
    const unsigned oldAlign = dc->SetTextAlign(textAlign);
    dc->TextOut(p.x(), p.y(), text);
    dc->SetTextAlign(oldAlign);
    dc->SetBkMode(oldMode);
    dc->SetBkColor(oldBk);
    dc->SetTextColor(oldText);
    if (font) dc->SelectFont(oldFont);
    dc->SetROP2(oldRop);
}

void CPaneView::DrawPolyline(gdi::CDC* dc, const std::vector<QPoint>& points, gdi::COLORREF colour, int penWidth)
{
    if (!dc || points.size() < 2) return;
    const gdi::LOGPEN old = dc->SelectPen(Pen(gdi::PS_SOLID, penWidth, colour));
    dc->Polyline(points);
    dc->SelectPen(old);
}

void CPaneView::DrawMarker(gdi::CDC* dc, QPoint centre, int radius, gdi::COLORREF colour)
{
    if (!dc) return;
    const gdi::LOGPEN old = dc->SelectPen(Pen(gdi::PS_SOLID, 1, colour));
    // The right and bottom edges are exclusive, hence the extra 1: radius 2 around 10 passes 8 and
    // 13 and covers pixels 8 to 12, centred on the point.
    dc->Ellipse(centre.x() - radius, centre.y() - radius, centre.x() + radius + 1, centre.y() + radius + 1);
    dc->SelectPen(old);
}

void CPaneView::DrawOutline(gdi::CDC* dc, const DRECT32& rect, gdi::COLORREF colour)
{
    if (!dc) return;
    const gdi::LOGPEN old = dc->SelectPen(Pen(gdi::PS_SOLID, 1, colour));
    // The first corner is repeated to close the outline, since a polyline does not return to its
    // start.
    dc->Polyline({QPoint(rect.left, rect.top), QPoint(rect.right, rect.top), QPoint(rect.right, rect.bottom),
                  QPoint(rect.left, rect.bottom), QPoint(rect.left, rect.top)});
    dc->SelectPen(old);
}

void CPaneView::DrawThickLine(gdi::CDC* dc, QPoint from, QPoint to, gdi::COLORREF colour, int width)
{
    if (!dc) return;
    const int oldRop = dc->SetROP2(gdi::R2_COPYPEN);
    const gdi::LOGPEN old = dc->SelectPen(Pen(gdi::PS_SOLID, std::max(1, width), colour));
    if (QPainter* painter = dc->Painter(); painter && width > 1) {
        // A geometric pen with flat ends, as a stroked path.
        dc->MoveTo(from.x(), from.y()); // lets the DC apply its mapping and pen
        painter->save();
        QPen pen = painter->pen();
        // With flat ends the line stops exactly at its end points; square or round caps would
        // lengthen it by half the width at each end. The save and restore around it keep this pen
        // out of later drawing.
        pen.setCapStyle(Qt::FlatCap);
        pen.setWidth(width);
        painter->setPen(pen);
        painter->drawLine(from, to);
        painter->restore();
    } else {
        dc->MoveTo(from.x(), from.y());
        dc->LineTo(to.x(), to.y());
    }
    dc->SelectPen(old);
    dc->SetROP2(oldRop);
}

double CPaneView::MeasureText(gdi::CDC* dc, int what, BOOL scaled) const
{
    if (!dc) return 0.0;
    double v = 0.0;
    switch (what) {
    case MEASURE_DIGIT_HEIGHT: v = dc->GetTextExtent(QStringLiteral("0")).height(); break;
    case MEASURE_W_WIDTH: v = dc->GetTextExtent(QStringLiteral("W")).width(); break;
    // Height less ascent: the part of a line that lies below the baseline.
    default: v = dc->GetTextExtent(QStringLiteral("0")).height() - dc->GetTextAscent(); break;
    }
    if (scaled) {
        // Widths take the horizontal scale and heights the vertical one, sign included, so a graph
        // with a negative vertical scale gets a negative height. A scale of 0 leaves the value
        // unscaled.
        const double s = what == MEASURE_W_WIDTH ? m_scaleX : m_scaleY;
        if (s != 0.0) v *= s;
    }
    return v;
}

double CPaneView::MeasureText(gdi::CDC* dc, const QString& text, BOOL scaled) const
{
    if (!dc) return 0.0;
    double v = dc->GetTextExtent(text).width();
    if (scaled && m_scaleX != 0.0) v *= m_scaleX;
    return v;
}

// --- first update and document hints ---

void CPaneView::OnInitialUpdate()
{
    CDispInfo* info = GetDispInfo();
    CPellamDoc* doc = GetDocument();
    const QSize frame = GetFrameSize();
    // A new document that no frame has reached yet (a run's) would scale to a flat
    // range: the first frame's update autoscales instead.
    int32_t ready = 1;
    // Only a document without a path is asked; one with a path keeps the preset 1 and counts as
    // ready.
    if (doc && doc->GetPathName().isEmpty()) doc->GetParam(DM_LASTFRAMERDY, ready);
    if (info && m_paneId == PANE_MAIN && !m_autoscaledOnce && doc && HoldsPixels(doc) && ready != 0) {
        if (!info->m_initAutoscale) {
            info->SetBitmapStale(1);
        } else {
            SendToHost(ID_PANE_AUTOSCALE);
        }
        // Set only when the first scaling was dealt with here. When no frame was ready it stays
        // clear, and LiveAutoscale does the work at the first data change.
        m_autoscaledOnce = 1;
    }
    CScrollView::OnInitialUpdate();
    if (info) {
        const QSize client = GetClientRect().size();
        if (!info->IsImage()) {
            SetScaleToFitSize(QSize(m_fixedWidth > 0 ? m_fixedWidth : client.width(),
                                    m_fixedHeight > 0 ? m_fixedHeight : client.height()));
        } else {
            // The zoomed picture size: a frame 512 wide at zoom 1.5 gives 768. A fixed side then
            // replaces its own dimension, and the minimum of 10 also catches the negative size of
            // a missing frame.
            QSize size(Truncate(frame.width() * info->m_zoomX), Truncate(frame.height() * info->m_zoomY));
            if (m_fixedWidth > 0) size.setWidth(m_fixedWidth);
            if (m_fixedHeight > 0) size.setHeight(m_fixedHeight);
            size = size.expandedTo(QSize(10, 10));
            if (!info->m_autoZoom)
                SetScaleToFitSize(size);
            else
                SetScrollSizes(MM_TEXT_MAP, size);
        }
    }
    // The host lays out its panes before the window is fitted around them, and the cursor is
    // clamped last, once the sizes stand.
    if (IPaneHost* host = GetHost()) host->RecalcPaneLayout();
    ResizeParentToFit(TRUE);
    ClampCursor(FALSE);
}

void CPaneView::LiveAutoscale()
{
    CDispInfo* info = GetDispInfo();
    if (!info) return;
    // Runs once for the first data, or on each call when m_initAutoAuto is set. The flag is set
    // before the command goes out, so an update caused by that command does not start the first
    // scaling again.
    if ((info->m_initAutoscale && !m_autoscaledOnce) || info->m_initAutoAuto) {
        m_autoscaledOnce = 1;
        SendToHost(info->m_needAuto == 1 ? ID_PANE_AUTOSCALE : ID_PANE_AUTOSCALE_5_95);
    }
}

void CPaneView::OnUpdate(CView* sender, LPARAM hint, CObject* hintObject)
{
    CDispInfo* info = GetDispInfo();
    CPellamDoc* doc = GetDocument();
    IPaneHost* host = GetHost();
    const bool main = m_paneId == PANE_MAIN;
    if (info) {
        switch (hint) {
        case HINT_FIT_DOCUMENT:
            // The hint reaches each pane of the window but the record is shared, so only the main
            // pane rebuilds it. The others go on to the base update below and repaint.
            if (main && doc) {
                CGrafState* defaults = host ? host->GetGrafState() : nullptr;
                info->InitFromDocument(PellamDisplayDocument(doc), defaults ? *defaults : FallbackDefaults());
            }
            break;
        case HINT_NEW_CALIBRATION:
            if (main) {
                if (doc) doc->ReadCalibration(info->m_calib);
                info->SetFullXRange();
                info->m_calib.SetUnitLabel();
                LiveAutoscale();
            }
            break;
        case HINT_AUTOSCALE_5_95:
            SendToHost(ID_PANE_AUTOSCALE_5_95);
            break;
        case HINT_NEW_FRAMES:
            if (doc) {
                doc->ReadCalibration(info->m_calib);
                info->m_calib.SetUnitLabel();
                int32_t frames = 0;
                if (doc->GetParam(DM_NUMFRAMES, frames) == DOC_DONE) info->SetFrameCount(frames);
                // A graph without m_plotFrame jumps to the newest strip: the visible range shrinks
                // to its upper end and the cursor goes with it.
                if (info->m_pictureType == PELLAM_GRAPH && !info->m_plotFrame) {
                    info->m_visibleLow.y = info->m_visibleHigh.y;
                    info->m_cursor.indexY = Truncate(info->m_visibleHigh.y);
                }
                int32_t xdim = 0;
                // A width different from the one on display makes the old ranges meaningless, so
                // the record is set up again from the document. Otherwise zoom and ranges survive
                // the new frames.
                if (doc->GetParam(DM_XDIM, xdim) == DOC_DONE && xdim != Truncate(info->m_dataSize.x)) {
                    CGrafState* defaults = host ? host->GetGrafState() : nullptr;
                    info->InitFromDocument(PellamDisplayDocument(doc), defaults ? *defaults : FallbackDefaults());
                }
                if (host) host->UpdatePaneTitle();
                ClampCursor(FALSE);
            }
            break;
        case HINT_REFRESH_PICTURE:
            BroadcastRefresh(PANE_HCROSS);
            info->SetBitmapStale(1);
            break;
        case HINT_DATA_CHANGED: {
            info->SetBitmapStale(1);
            // Every pane of the window hears the change, and the section needs to hear it once:
            // a broadcast from each pane cost a run half a paint's time per frame.
            if (main) BroadcastRefresh(PANE_HCROSS);
            if (main) {
                LiveAutoscale();
                CGrafState* defaults = host ? host->GetGrafState() : nullptr;
                // A one-time order: the flag is cleared before use, so just one data change takes
                // the calibration from the defaults. It is also written to the document, as the
                // next HINT_NEW_FRAMES would otherwise read the old one back.
                if (defaults && defaults->m_applyCalibOnce) {
                    defaults->m_applyCalibOnce = 0;
                    info->m_calib = defaults->m_calib;
                    if (doc) doc->WriteCalibration(info->m_calib);
                    info->SetFullXRange();
                    BroadcastRefresh(PANE_HAXIS);
                }
            }
            break;
        }
        default: break;
        }
    }
    // The colour bar and the axes do not repaint for new data alone. When a scale changes they are
    // told separately, as with the PANE_HAXIS refresh above.
    if (hint == HINT_DATA_CHANGED && (m_paneId == PANE_COLORBAR || m_paneId == PANE_VAXIS || m_paneId == PANE_HAXIS))
        return;
    if (hint == HINT_DATA_CHANGED)
        InvalidateChangedData();
    else
        CScrollView::OnUpdate(sender, hint, hintObject);
}

void CPaneView::SendToHost(UINT command)
{
    CFrameWnd* frame = GetParentFrame();
    if (!frame) return;
    // Commands the program gives itself are not recorded as the user's.
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), CN_PROGRAM), 0);
    // Paints pending changes at once instead of waiting for the event loop, so the command's
    // effect shows before the caller goes on.
    frame->UpdateWindow();
}

void CPaneView::NotifyMain(UINT message, WPARAM wParam)
{
    // An ROI message sent outside a mouse or key handler is marked as the program's. Cursor
    // messages are left alone, since DrawCursor has already decided and runs after the handler has
    // returned.
    if (g_userInputDepth == 0 && wParam == 0 && message == WM_ROI_CHANGED) wParam = kMovedByProgram;
    IPaneHost* host = GetHost();
    CWnd* target = host ? host->GetNotifyWindow() : AfxGetMainWnd();
    if (!target) return;
    // The receiver gets the sending window's frame in lParam, or 0 when the pane has no host; a
    // dynamic_cast of null stays null.
    auto* frame = dynamic_cast<CWnd*>(host);
    target->SendMessage(message, wParam, reinterpret_cast<LPARAM>(frame));
}

// --- device contexts, size, scrolling ---

void CPaneView::OnPrepareDC(gdi::CDC* dc, gdi::CPrintInfo* info)
{
    if (!dc || !m_paneActive) return;
    CDispInfo* disp = GetDispInfo();
    if (info || dc->IsPrinting()) {
        CScrollView::OnPrepareDC(dc, info);
        // The page number is the frame number: for page 5 the window's cursor is moved to frame 5,
        // and the bitmap is marked stale so that frame gets drawn. OnEndPrinting puts the cursor
        // back.
        if (info && disp && info->currentPage != disp->GetCursorPixel()) {
            disp->SetCursorZ(info->currentPage);
            disp->SetBitmapStale(1);
        }
        return;
    }
    if (m_nMapMode != 0 && (m_totalLog.width() < 10 || m_totalLog.height() < 10))
        m_totalLog = m_totalLog.expandedTo(QSize(10, 10));
    CScrollView::OnPrepareDC(dc, info);
    if (!disp) return;
    if (!disp->IsImage() || (m_fixedWidth <= 0 && m_fixedHeight <= 0)) {
        // Other map modes keep what the base class set. Here its extents are replaced by those of
        // PaneMapping, so drawing uses the same scale as ClientToLogical.
        if (dc->GetMapMode() == gdi::MM_ANISOTROPIC) {
            const fw::ViewMapping m = PaneMapping();
            dc->SetWindowExt(m.windowExt.width(), m.windowExt.height());
            dc->SetViewportExt(m.viewportExt.width(), m.viewportExt.height());
        }
    } else {
        // A fixed-size strip beside an image draws one to one over its fixed side.
        QSize size = m_totalLog;
        if (m_fixedWidth > 0) size.setWidth(m_fixedWidth);
        if (m_fixedHeight > 0) size.setHeight(m_fixedHeight);
        // Keeps the extents at 1 or more, since an extent of 0 gives no usable mapping.
        size = size.expandedTo(QSize(1, 1));
        dc->SetMapMode(gdi::MM_ANISOTROPIC);
        dc->SetWindowExt(size.width(), size.height());
        dc->SetViewportExt(size.width(), size.height());
    }
}

void CPaneView::OnSize(UINT type, int cx, int cy)
{
    CScrollView::OnSize(type, cx, cy);
    if (!m_paneActive) return;
    // Only a scale-to-fit pane follows its client size; a scrolling image keeps its scroll sizes.
    if (m_nMapMode == MM_SCALETOFIT) {
        QSize size(cx, cy);
        CDispInfo* info = GetDispInfo();
        if ((m_fixedWidth > 0 || m_fixedHeight > 0) && info) {
            const QSize frame = GetFrameSize();
            // A strip with a fixed side follows the zoomed frame and not its client, so it stays
            // in step with the picture beside it.
            size = QSize(Truncate(frame.width() * info->m_zoomX), Truncate(frame.height() * info->m_zoomY));
        }
        SetScaleToFitSize(size.expandedTo(QSize(3, 3)));
    }
    m_sizesValid = 0;
}

BOOL CPaneView::OnScroll(UINT scrollCode, UINT pos, BOOL doScroll)
{
    // The code holds one scroll command per byte, horizontal in the low one and vertical in the
    // high one, with 0xFF for none: 0xFF01 scrolls horizontally only.
    const bool horizontal = (scrollCode & 0xFF) != 0xFF;
    const bool vertical = ((scrollCode >> 8) & 0xFF) != 0xFF;
    if (horizontal && !vertical && m_paneKind != KIND_HORIZONTAL && m_paneKind != KIND_BOTH) return FALSE;
    if (vertical && !horizontal && m_paneKind != KIND_VERTICAL && m_paneKind != KIND_BOTH) return FALSE;
    if (!CScrollView::OnScroll(scrollCode, pos, doScroll)) return FALSE;
    if (doScroll) {
        const QPoint p = GetDeviceScrollPosition();
        if (IPaneHost* host = GetHost()) {
            // The host is told the position and which bars this pane has, then asked for the
            // window's position. That answer is kept because ScrollArgument records it, and this
            // pane alone may know just one direction.
            host->SetPaneScrollPosition(p, GetScrollBarCtrl(SB_HORZ) != nullptr, GetScrollBarCtrl(SB_VERT) != nullptr);
            m_lastScroll = host->GetPaneScrollPosition();
        } else {
            m_lastScroll = p;
        }
    }
    return TRUE;
}

BOOL CPaneView::OnScrollBy(QSize sizeScroll, BOOL doScroll)
{
    // The tracker's rectangle is in client pixels and has to move with the picture. When the
    // scroll is only being tried out, it stays.
    if (doScroll) m_tracker->ScrollBy(QPoint(sizeScroll.width(), sizeScroll.height()));
    return CScrollView::OnScrollBy(sizeScroll, doScroll);
}

// --- printing by frames ---

BOOL CPaneView::OnPreparePrinting(gdi::CPrintInfo* info)
{
    CDispInfo* disp = GetDispInfo();
    if (!info) return FALSE;
    // One page per frame of the document (the window's x size is not a frame count).
    int frames = 1;
    if (CPellamDoc* doc = GetDocument()) {
        int32_t n = 0;
        if (doc->GetParam(DM_NUMFRAMES, n) == DOC_DONE && n > 0) frames = n;
    }
    info->SetMinPage(1);
    info->SetMaxPage(frames);
    // Printing moves the shared cursor from page to page; this is the frame OnEndPrinting returns
    // to.
    m_printCursorFrame = disp ? disp->GetCursorPixel() : 1;
    // No page range was chosen, so only the frame on display is printed and not the whole
    // document.
    if (info->fromPage == 0 && info->toPage == 0) {
        info->fromPage = m_printCursorFrame;
        info->toPage = m_printCursorFrame;
    }
    info->currentPage = m_printCursorFrame;
    return TRUE;
}

void CPaneView::OnBeginPrinting(gdi::CDC*, gdi::CPrintInfo*) {}

void CPaneView::OnPrint(gdi::CDC* dc, gdi::CPrintInfo* info)
{
    if (IPaneHost* host = GetHost())
        host->PrintPane(dc, info);
    else
        OnDraw(dc);
}

void CPaneView::OnEndPrinting(gdi::CDC*, gdi::CPrintInfo*)
{
    CDispInfo* disp = GetDispInfo();
    if (!disp) return;
    disp->SetCursorZ(m_printCursorFrame);
    // Each page read the cursor's value in its own frame: the readouts take the value of
    // the frame shown again.
    UpdateCursorValues();
    disp->SetBitmapStale(1);
    NotifyMain(WM_CURSOR_MOVED, 1);
}

// --- messages ---

const ui::MacroMap* CPaneView::GetMacroMap() const { return &kPaneMacroMap; }

BOOL CPaneView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    BOOL handled = TRUE;
    LRESULT result = 0;
    switch (message) {
    case WM_PANE_REFRESH:
        // Done before the id is compared, so a refresh meant for one pane clears this flag in each
        // pane that hears it.
        m_sizesValid = 0;
        if (m_paneActive && m_paneId == static_cast<int>(wParam)) Invalidate(TRUE);
        break;
    case WM_PANE_SETROI: {
        CDispInfo* info = GetDispInfo();
        auto* rect = reinterpret_cast<CDRect*>(lParam);
        if (!info || !rect) break;
        // With wParam 0 the message reads the box into the caller's rectangle; any other value
        // sets the region from it.
        if (wParam == 0) {
            *rect = info->m_roi.box;
            break;
        }
        // The region is kept as given, only put in order: taken back from the tracker's device
        // rectangle it came back rounded to the zoom's pixels and a pixel short at its far edges.
        CDRect box = *rect;
        if (box.left > box.right) std::swap(box.left, box.right);
        // The same order SetRoiFromDevice keeps: top is the smaller row on an image and the
        // greater value on a graph.
        if (info->IsImage() ? box.top > box.bottom : box.top < box.bottom) std::swap(box.top, box.bottom);
        // Setting the region already shown does nothing and notifies no one, so a receiver that
        // sends the box back does not start a loop.
        if (box == info->m_roi.box && info->m_roiBoxOn) break;
        info->SetROIBoxOn(1);
        info->m_roi.box = box;
        // The tracker follows: a picture's box runs to the far edges of its last pixels.
        CDRect edges = box;
        if (info->IsImage()) {
            edges.right += 1.0;
            edges.bottom += 1.0;
        }
        const DRECT32 logical = DataToDeviceRect(edges);
        const QPoint a = LogicalToClient(QPoint(logical.left, logical.top));
        const QPoint b = LogicalToClient(QPoint(logical.right, logical.bottom));
        m_tracker->m_rect = DRECT32{a.x(), a.y(), b.x(), b.y()};
        // Remembered as the last rectangle, so a later SetRoiFromDevice with the same one does not
        // report the region a second time.
        m_prevRoiDevice = m_tracker->m_rect;
        m_prevRoiDevice.NormalizeRect();
        NotifyMain(WM_ROI_CHANGED, 0);
        break;
    }
    case WM_CONTEXTMENU: {
        // Without mouse tracking no cursor message came before the click: test the point itself.
        const QPoint screen(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        const QPoint p = GetSafeHwnd() ? GetSafeHwnd()->mapFromGlobal(screen) : QPoint();
        m_overRoi = m_roiMode && m_tracker->SetCursor(p) ? 1 : 0;
        OnContextMenu(screen);
        break;
    }
    case WM_SETCURSOR: {
        const QPoint p = GetSafeHwnd() ? GetSafeHwnd()->mapFromGlobal(QCursor::pos()) : QPoint();
        // Over the region the tracker has set the pointer's shape, and the TRUE result says so;
        // the base class is skipped, as it might set another.
        if (m_roiMode && m_tracker->SetCursor(p)) {
            m_overRoi = 1;
            result = TRUE;
        } else {
            m_overRoi = 0;
            handled = CScrollView::OnWndMsg(message, wParam, lParam, &result);
        }
        break;
    }
    default:
        handled = CScrollView::OnWndMsg(message, wParam, lParam, &result);
        break;
    }
    if (pResult) *pResult = result;
    // Recorded after handling, because ScrollArgument has to read the scroll position this message
    // led to. Commands and the window's final message are left out.
    if (ui::IsMacroRecording() && message != WM_NCDESTROY && message != WM_COMMAND && !m_doNotRecord) {
        IPaneHost* host = GetHost();
        ui::MacroRecorder::RecordCommand(GetMacroMap(), *this, host ? host->GetMacroObjectName() : GetObjectName(),
                                         message, 0, true);
    }
    return handled;
}

void CPaneView::OnContextMenu(QPoint screenPoint)
{
    CFrameWnd* frame = GetParentFrame();
    // Activated first, so the window is in front before the chosen command is sent to its frame.
    if (frame) frame->ActivateFrame();
    auto* menu = new QMenu(GetSafeHwnd());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (m_overRoi)
        FillMenu(menu, kMenu971, frame);
    else
        FillMenu(menu, kMenu969, frame);
    // Not a modal loop: the menu sends its command when chosen and deletes itself.
    menu->popup(screenPoint);
}

void CPaneView::OnPaint()
{
    if (!GetSafeHwnd()) return;
    gdi::CDC dc(static_cast<QPaintDevice*>(GetSafeHwnd()));
    EraseBackground(&dc);
    PaintTo(&dc);
}

BOOL CPaneView::EraseBackground(gdi::CDC* dc)
{
    CDispInfo* info = GetDispInfo();
    if (!dc) return TRUE;
    const gdi::COLORREF colour = info ? info->GetColor(dc->IsPrinting(), CDispInfo::COL_BACKGROUND) : 0xFFFFFF;
    // The client area in the DC's logical units, whether it was prepared or not.
    const QRect client = GetClientRect();
    const QPoint a = dc->DPtoLP(client.topLeft());
    const QPoint b = dc->DPtoLP(QPoint(client.left() + client.width(), client.top() + client.height()));
    // A QRect made from two points includes both, so 1 is taken off the far corner: 0 to 100
    // covers 100 pixels and not 101. Normalizing covers a mapping whose axes run backwards.
    dc->FillSolidRect(QRect(a, b - QPoint(1, 1)).normalized(), colour);
    return TRUE;
}

// --- mouse and keys ---

void CPaneView::OnLButtonDown(UINT, QPoint point)
{
    // A press makes the pane its window's active view, so the window's commands (Zoom In
    // on the colour bar) go to it; the press handled here never reaches the widget's
    // own activation.
    if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() != this) frame->SetActiveView(this);
    m_mouseDown = 1;
    m_tracker->LimitToOwner();
    PrepareTracker();
    if (m_roiMode) {
        const DRECT32 r = m_tracker->m_rect;
        const int handle = m_tracker->m_nHandleSize;
        const int style = m_tracker->m_nStyle;
        // A region smaller than a handle is tested with the plain line style, and the real style
        // comes back right after the press is judged.
        if (std::abs(r.Width()) < handle || std::abs(r.Height()) < handle) m_tracker->m_nStyle = CSelectionTracker::solidLine;
        const bool hit = m_tracker->BeginTrack(point);
        m_tracker->m_nStyle = style;
        // A press outside the region only ends region mode; drawing a new band takes another
        // press.
        if (!hit) {
            m_roiMode = 0;
            m_overRoi = 0;
            Invalidate(TRUE);
            m_mouseDown = 0;
        }
        return;
    }
    m_tracker->m_rect = DRECT32{};
    // Set before the band starts, even for a plain click: FinishSelection acts only in this mode
    // and is the one that tells a click from a region.
    m_roiMode = 1;
    m_tracker->BeginRubberBand(point);
}

void CPaneView::OnMouseMove(UINT, QPoint point)
{
    const UserInput user(this);
    if (!m_tracker->IsTracking()) return;
    m_tracker->TrackTo(point);
    Invalidate(FALSE);
}

void CPaneView::OnLButtonUp(UINT, QPoint point)
{
    const UserInput user(this);
    if (!m_tracker->IsTracking()) {
        m_mouseDown = 0;
        return;
    }
    // Read before the tracking ends. The press point is passed on and not the release point, so a
    // click with a slight slip puts the cursor where the button went down.
    const QPoint start = m_tracker->TrackStart();
    if (m_tracker->EndTrack(point)) Invalidate(FALSE);
    FinishSelection(start);
}

void CPaneView::FinishSelection(QPoint click)
{
    if (m_roiMode) {
        DRECT32& r = m_tracker->m_rect;
        r.NormalizeRect();
        const int handle = m_tracker->m_nHandleSize;
        // Smaller than a handle both ways counts as a click: with a handle of 6, a 3 by 4 drag
        // moves the cursor and switches the box off, while 3 by 40 stays a thin region.
        if (r.Width() < handle && r.Height() < handle) {
            m_roiMode = 0;
            if (CDispInfo* info = GetDispInfo()) info->SetROIBoxOn(0);
            MoveCursorTo(nullptr, click);
        } else {
            // A thin region has no room for handles inside, so they go outside. The bit is added
            // to the style and lasts until PrepareTracker sets it anew.
            m_tracker->m_nStyle |= (r.Width() < handle || r.Height() < handle) ? CSelectionTracker::resizeOutside
                                                                              : CSelectionTracker::resizeInside;
        }
        Invalidate(FALSE);
    }
    m_mouseDown = 0;
}

void CPaneView::OnKeyDown(UINT key, UINT, UINT)
{
    const UserInput user(this);
    // Counts key-down messages until a key is released, which is what makes MoveCursor speed up.
    ++m_keyRepeat;
    CDispInfo* info = GetDispInfo();
    int direction = 0;
    if (info) {
        const bool reversedX = info->m_visibleHigh.x < info->m_visibleLow.x;
        const bool reversedY = info->m_visibleHigh.y < info->m_visibleLow.y;
        switch (key) {
        case Qt::Key_Shift: m_shiftDown = 1; break;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            const int step = m_shiftDown ? 10 : 1;
            CDataCursor& c = info->m_cursor;
            const int old = c.indexZ;
            const int zSize = std::max(1, Truncate(info->m_dataSize.z));
            // Held to the frames that exist, so at either end the frame does not change and no
            // view is redrawn. The direction stays 0, which makes the MoveCursor call below do
            // nothing.
            c.indexZ = std::clamp(c.indexZ + (key == Qt::Key_PageUp ? -step : step), 1, zSize);
            if (c.indexZ != old) {
                if (CPellamDoc* doc = GetDocument()) doc->UpdateAllViews(nullptr, HINT_REFRESH_PICTURE, nullptr);
            }
            break;
        }
        case Qt::Key_Home:
        case Qt::Key_End: {
            m_keyRepeat = 32767;
            const bool home = key == Qt::Key_Home;
            if (!m_shiftDown) {
                direction = home ? 1 : 2;
                // On a reversed axis the lowest index is at the far side, so the directions change
                // places and Home still goes to the end shown first.
                if (reversedX) direction = home ? 2 : 1;
            } else {
                const bool image = info->IsImage() != 0;
                // Directions 3 and 4 have opposite effects on images and graphs, so they are
                // chosen per type: with Shift, Home lowers the y index on both and End raises it.
                direction = home ? (image ? 4 : 3) : (image ? 3 : 4);
                if (reversedY) direction = direction == 3 ? 4 : 3;
            }
            break;
        }
        case Qt::Key_Left: direction = 1; break;
        case Qt::Key_Right: direction = 2; break;
        case Qt::Key_Up: direction = 4; break;
        case Qt::Key_Down: direction = 3; break;
        default: break;
        }
    }
    MoveCursor(direction, m_keyRepeat);
}

void CPaneView::OnKeyUp(UINT key, UINT, UINT)
{
    // Releasing any key ends the speed-up, including Shift or a second key while an arrow is still
    // held.
    m_keyRepeat = 0;
    if (key == Qt::Key_Shift) m_shiftDown = 0;
}
