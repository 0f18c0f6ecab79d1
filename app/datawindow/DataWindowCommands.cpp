// The data window's commands and their update rules, the routing that records
// them as macro lines, the window's macro map, argument provider and
// declaration lines.
#include "app/datawindow/SplitFrame.h"

#include "display/ColorBarView.h"

#include "display/DispInfo.h"
#include "display/ImageView.h"
#include "display/SelectionTracker.h"
#include "display/dialogs/LabelDlg.h"
#include "documents/PellamDoc.h"
#include "platform/framework/base/CmdUI.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/gdi/ScreenMetrics.h"
#include "platform/win32/Kernel.h"
#include "ui/PrivateMessages.h"

#include <QMdiSubWindow>
#include <cmath>
#include <cstdlib>

using namespace fw;
using namespace ui;

namespace {

// Carries out the data window's commands and turns them, with some window messages, into macro
// lines. OnCmdMsg offers a command to the recorder before and after its handler runs, and OnWndMsg
// offers a message after its dispatch; the recorder works from kEntries, whose arguments come from
// a constant, RecordArgument or GetMacroArgument. The handlers bound in MapCommands change the
// window's CDispInfo, and the toggles also copy their new state to the application defaults unless
// the program sent the command. Handlers may destroy the window, so both routers check m_alive
// before touching a member again.
CSplitFrame* FrameOf(MacroRecorder& owner)
{
    return dynamic_cast<CSplitFrame*>(&owner);
}

// Values the entries take from the window's records (axes, cross sections, window
// rectangle, cursor, ROI), by the entry's id and argument number.
bool RecordArgument(MacroRecorder& owner, MacroFetch& fetch, MacroValue& out)
{
    CSplitFrame* f = FrameOf(owner);
    // In both argument providers true means that no value was produced; out is written only where
    // false is returned.
    if (!f) return true;
    const int n = fetch.argNumber;
    switch (fetch.entry.firstId) {
    case CSplitFrame::ID_AXES:
        // The X and the Y entry of ID_AXES both get this one flag, because OnAxes switches the two
        // axes together.
        out = MacroValue::Int(f->m_axesOn);
        return false;
    case CSplitFrame::ID_CROSS_SECTIONS:
        out = MacroValue::Int(f->m_crossSectionsOn);
        return false;
    case WM_SIZE:
    case WM_MOVE: {
        const auto& r = f->m_windowRectRecord;
        // The order is that of the recorded line, top first: a window with left 10, top 20, right
        // 410 and bottom 320 gives 20, 10, 320, 410 for arguments 0 to 3.
        const std::int32_t values[] = {r.top, r.left, r.bottom, r.right};
        if (n < 0 || n >= 4) return true;
        out = MacroValue::Int(values[n]);
        return false;
    }
    case WM_CURSOR_MOVED:
        if (n < 0 || n >= 2) return true;
        out = MacroValue::Real(n == 0 ? f->m_cursorRecord.x : f->m_cursorRecord.y);
        return false;
    case WM_ROI_CHANGED: {
        const auto& r = f->m_roiRecord;
        const double values[] = {r.top, r.left, r.bottom, r.right};
        if (n < 0 || n >= 4) return true;
        out = MacroValue::Real(values[n]);
        return false;
    }
    default:
        return true;
    }
}

// CloneWindowAs reads the stored name while the command's handler is running, so a clone line has
// to be recorded in the pass before the handler.
constexpr std::uint32_t kClone = MMF_ASSIGN | MMF_CALL_RHS | MMF_BEFORE | MMF_OBJECT | MMF_IMMEDIATE | MMF_STORE_NAME;
constexpr std::uint32_t kAuto = MMF_SETPARAM | MMF_OBJECT | MMF_IMMEDIATE;
constexpr std::uint32_t kToggle = MMF_SETPARAM | MMF_REPLACE_SAME_HEAD;
constexpr std::uint32_t kAlways = MMF_ALWAYS | MMF_REPLACE_SAME_HEAD;

// Assigns by field name, so the positional table below does not depend on the order of the fields
// in MacroMapEntry. Entries that leave out the last argument have no skip test.
constexpr MacroMapEntry Entry(std::uint32_t id, std::uint32_t type, int argCount, std::intptr_t source,
                              const char* enumName, MacroArgProvider provider, const char* method, const char* help,
                              int index, std::uint32_t flags, const char* paramEnum, MacroSkipTest skip = nullptr)
{
    MacroMapEntry e;
    e.firstId = id;
    e.valueType = type;
    e.argCount = argCount;
    e.source = source;
    e.enumName = enumName;
    e.argumentProvider = provider;
    e.methodName = method;
    e.helpText = help;
    e.index = index;
    e.flags = flags;
    e.paramEnumName = paramEnum;
    e.skipTest = skip;
    return e;
}

const MacroArgProvider kOwn = &CSplitFrame::GetMacroArgument;
const MacroSkipTest kSkip = &CSplitFrame::SkipPositionRecord;

// One command may own several entries: ID_AXES has two, which differ in the DI parameter given as
// index. Where an entry takes an argument but names no provider, source is the value itself, as
// with the modes 1 and 2 that MapCommands also passes to Autoscale. A new command that reads the
// display record needs a case in GetMacroArgument as well as an entry here.
const MacroMapEntry kEntries[] = {
    Entry(CSplitFrame::ID_NEW_GRAPH, MMT_ENUM, 1, PELLAM_GRAPH, "PICTURE_TYPE", nullptr, "NewWindow",
          "Clone Window as graph", 0, kClone, nullptr),
    Entry(CSplitFrame::ID_NEW_3D, MMT_ENUM, 1, PELLAM_3D, "PICTURE_TYPE", nullptr, "NewWindow",
          "Clone Window as 3d graph", 0, kClone, nullptr),
    Entry(CSplitFrame::ID_NEW_IMAGE, MMT_ENUM, 1, PELLAM_IMAGE, "PICTURE_TYPE", nullptr, "NewWindow",
          "Clone Window as image", 0, kClone, nullptr),
    Entry(CSplitFrame::ID_AXES, MMT_I32, 1, 0, nullptr, RecordArgument, nullptr, "Set X Axis on/off", DI_BXAXON,
          MMF_SETPARAM, "DI_PARAM"),
    Entry(CSplitFrame::ID_AXES, MMT_I32, 1, 0, nullptr, RecordArgument, nullptr, "Set Y Axis on/off", DI_BYAXON,
          MMF_SETPARAM, "DI_PARAM"),
    Entry(CSplitFrame::ID_CROSS_SECTIONS, MMT_I32, 1, 0, nullptr, RecordArgument, nullptr,
          "Set X X-Section on/off", DI_BHXSECTON, MMF_SETPARAM, "DI_PARAM"),
    Entry(CSplitFrame::ID_CROSS_SECTIONS, MMT_I32, 1, 0, nullptr, RecordArgument, nullptr,
          "Set Y X-Section on/off", DI_BVXSECTON, MMF_SETPARAM, "DI_PARAM"),
    Entry(CSplitFrame::ID_AUTOSCALE, MMT_I32, 1, 1, nullptr, nullptr, nullptr, "Do normal autoscale", DI_NEEDAUTO,
          kAuto, "DI_PARAM"),
    Entry(CSplitFrame::ID_AUTO_5_95, MMT_I32, 1, 2, nullptr, nullptr, nullptr, "Do 5%%-95%% autoscale", DI_NEEDAUTO,
          kAuto, "DI_PARAM"),
    Entry(CSplitFrame::ID_COLORBAR, MMT_I32, 1, 0, nullptr, kOwn, nullptr, "Set colorbar on/off", DI_BCOLBARON,
          kToggle, "DI_PARAM"),
    Entry(CSplitFrame::ID_TOOLBAR, MMT_I32, 1, 0, nullptr, kOwn, nullptr, "Set view toolbar on/off", DI_BTOOLBARON,
          kToggle, "DI_PARAM"),
    Entry(CSplitFrame::ID_INFOBAR, MMT_I32, 1, 0, nullptr, kOwn, nullptr, "Set info bar on/off", DI_BINFOBARON,
          kToggle, "DI_PARAM"),
    Entry(CSplitFrame::ID_FIXED_ZOOM, MMT_I32, 1, 0, nullptr, kOwn, nullptr, "Set Fixed/Variable Zoom", DI_BAUTOZOOM,
          kToggle, "DI_PARAM"),
    Entry(CSplitFrame::ID_ZOOM_1_1, MMT_F64, 1, 0, nullptr, kOwn, nullptr, "Set Zoom factor to 1:1", DI_ZOOMXY,
          kToggle, "DI_PARAM"),
    Entry(CSplitFrame::ID_ZOOM_IN, MMT_NONE, 0, 0, nullptr, nullptr, "ZoomIn", "Zoom In", 0, 0, nullptr),
    Entry(CSplitFrame::ID_ZOOM_OUT, MMT_NONE, 0, 0, nullptr, nullptr, "ZoomOut", "Zoom Out", 0, 0, nullptr),
    Entry(CSplitFrame::ID_UNZOOM_ALL, MMT_NONE, 0, 0, nullptr, nullptr, "UnZoom", "Remove all zooming", 0,
          MMF_REPLACE_SAME_HEAD, nullptr),
    Entry(WM_SIZE, MMT_I32, 4, 0, nullptr, RecordArgument, "SetPosition", "Set window position: t, l, b, r", 0,
          kAlways, nullptr, kSkip),
    Entry(WM_MOVE, MMT_I32, 4, 0, nullptr, RecordArgument, "SetPosition", "Set window position: t, l, b, r", 0,
          kAlways, nullptr, kSkip),
    Entry(WM_CURSOR_MOVED, MMT_F64, 2, 0, nullptr, RecordArgument, "MoveCursor", "Move cursor to x, y", 0, kAlways,
          nullptr),
    Entry(WM_ROI_CHANGED, MMT_F64, 4, 0, nullptr, RecordArgument, "SetROIPos", "Move ROI box to t,l,b,r", 0, kAlways,
          nullptr),
    Entry(CSplitFrame::ID_CLOSE_ROI, MMT_I32, 1, 0, nullptr, kOwn, nullptr, "Clear an ROI", DI_BROIBOXON, kToggle,
          "DI_PARAM"),
    Entry(CSplitFrame::ID_WINDOW_MENU_ACTIVATE, MMT_NONE, 0, 0, nullptr, nullptr, "Activate",
          "Bring window to top and make active", 0, 0, nullptr),
    MacroMapEnd(),
};

const MacroMap kMacroMap{kEntries, &kMacroMap};

// Shared by all data windows. Only its parity matters, and it advances only while arranged windows
// are still pending.
int SkipCallCounter = 0;

} // namespace

const MacroMap* CSplitFrame::GetMacroMap()
{
    return &kMacroMap;
}

// Values are read at the moment of the fetch, so one made after a toggle's handler sees the new
// state, and one made before it the old.
bool CSplitFrame::GetMacroArgument(MacroRecorder& owner, MacroFetch& fetch, MacroValue& out)
{
    CSplitFrame* f = FrameOf(owner);
    if (!f) return true;
    const CDispInfo& di = *f->m_dispInfo;
    switch (fetch.id) {
    case ID_COLORBAR:
        out = MacroValue::Int(di.m_colourBarOn);
        return false;
    case ID_TOOLBAR:
        out = MacroValue::Int(di.m_toolBarOn);
        return false;
    case ID_INFOBAR:
        out = MacroValue::Int(di.m_infoBarOn);
        return false;
    case ID_FIXED_ZOOM:
        out = MacroValue::Int(di.m_autoZoom);
        return false;
    case ID_CLOSE_ROI:
        out = MacroValue::Int(di.m_roiBoxOn);
        return false;
    case ID_ZOOM_1_1:
        // A constant, not the window's present zoom, since the command stands for exactly 1:1.
        out = MacroValue::Real(1.0);
        return false;
    default:
        return true;
    }
}

// Holds back the position lines that arranging windows would cause. With two windows pending and
// an even counter, the four calls subtract 0, 1, 0 and 1; the fifth finds 0 and lets its line be
// recorded.
bool CSplitFrame::SkipPositionRecord(MacroRecorder&, const MacroMapEntry&, std::uint32_t, int)
{
    int& pending = ArrangePending();
    if (pending <= 0) return false;
    // One move and one size per arranged window: every second one counts it down.
    pending -= SkipCallCounter % 2;
    ++SkipCallCounter;
    return true;
}

QString CSplitFrame::GetProgID(const com::Guid&)
{
    return QStringLiteral("Pellam32.DocWindow");
}

// Writes the Dim line that gives this window a variable, by one of three routes. A switch from the
// window menu goes through the document if the ordinary route is barred; the ordinary route also
// goes through the document; what remains asks for the active window and then, if need be,
// declares the document from it.
void CSplitFrame::RecordDeclaration(const com::Guid*)
{
    // A clone already has the name stored by its NewWindow line, so a declaration here would be a
    // second one.
    if (m_createdAsClone) return;
    QString docVar = m_document ? m_document->ObjectVariable() : QString();
    // A document the session created (a processing result) is named at once, but only the
    // line that assigns it declares it, and none may: the window then declares it itself.
    const bool docUndeclared = !docVar.isEmpty() && !IsDeclaredInRecording(docVar);
    // A document counts as nameless only if it has neither a file path nor a variable; either one
    // is enough to reach it.
    const bool noDocName = !m_document || (m_document->GetPathName().isEmpty() && docVar.isEmpty());
    if (m_declaringSwitch && m_document && (IsUseActiveWindow() || noDocName || docUndeclared)) {
        // A switch's window is reached through its document, by its file (or the title of an
        // unsaved result): the active window is still the one switched from.
        if (docVar.isEmpty() || docUndeclared) m_document->RecordOpen();
        // Asked again because RecordOpen may just have given the document its variable.
        docVar = m_document->ObjectVariable();
        const QString name = GetObjectVarName(this);
        SetObjectName(name);
        RecordMacroLine(QStringLiteral("Dim %1: Set %1 = %2.GetWindow").arg(name, docVar));
        return;
    }
    if (!IsUseActiveWindow() && !noDocName && !docUndeclared) {
        if (docVar.isEmpty()) {
            m_document->RecordOpen();
            docVar = m_document->ObjectVariable();
        }
        if (!docVar.isEmpty()) {
            const QString name = GetObjectVarName(this);
            SetObjectName(name);
            RecordMacroLine(QStringLiteral("Dim %1: Set %1 = %2.GetWindow").arg(name, docVar));
            return;
        }
        // The document could not declare itself: reach it through the window instead.
    }
    const QString name = GetObjectVarName(this);
    SetObjectName(name);
    RecordMacroLine(QStringLiteral("Dim %1: Set %1 = Winds.GetActive").arg(name));
    // The window's own line has to come first, as both lines below reach the document through the
    // window's variable.
    if (docVar.isEmpty()) {
        const QString doc = MakeMacroObjectName("CPellamDoc");
        SetCurrentObjectName(doc, false);
        RecordMacroLine(QStringLiteral("Dim %1: Set %1 = %2.GetDocument").arg(doc, name));
    } else if (docUndeclared) {
        if (GetCurrentObjectName() == docVar) SetCurrentObjectName(docVar, false);
        // The document keeps the variable it already has, so lines that use that name refer to the
        // object declared here.
        RecordMacroLine(QStringLiteral("Dim %1: Set %1 = %2.GetDocument").arg(docVar, name));
    }
}

// ---- routing ----

bool CSplitFrame::IsRecordableCommand() const
{
    // The notification code sits in the high word of wParam. With no current message the command
    // counts as the user's, but nothing is recordable until the initial update is done.
    const MSG* msg = GetCurrentMessage();
    const bool fromProgram = msg && msg->message == WM_COMMAND && HIWORD(msg->wParam) == CN_PROGRAM;
    return !fromProgram && m_initialUpdateDone;
}

namespace {

// Commands the program and scripts send carry CN_PROGRAM: they change the window
// but neither record nor touch the application defaults.
bool SentByProgram()
{
    const MSG* msg = CWnd::GetCurrentMessage();
    // Without a current message the answer is false, so a toggle handler called directly does
    // update the defaults.
    return msg && msg->message == WM_COMMAND && HIWORD(msg->wParam) == CN_PROGRAM;
}

} // namespace

void CSplitFrame::RecordWindowMenuActivation()
{
    if (!IsMacroRecording() || !m_initialUpdateDone || m_recordingSuppressed) return;
    // Raised only for the length of this call, so that a declaration made during it takes the
    // switch route in RecordDeclaration. Left on, it would send later declarations the same way.
    m_declaringSwitch = true;
    MacroRecorder::RecordCommand(GetMacroMap(), *this, GetObjectName(), ID_WINDOW_MENU_ACTIVATE, 0, true);
    m_declaringSwitch = false;
}

BOOL CSplitFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The cursor and region messages share their numbers with Focus (32780) and the command
    // after it: a command routed through the window must not answer as those entries.
    const bool messageNumber = nID == WM_ROI_CHANGED || nID == WM_CURSOR_MOVED;
    // Only a real execution counts. Routing also passes through here to update menu items or to
    // ask who handles a command, and those calls carry another code, pExtra or pHandlerInfo.
    const bool recordable =
        nCode == CN_COMMAND && !pExtra && !pHandlerInfo && !messageNumber && IsRecordableCommand();
    const bool record = recordable && !m_recordingSuppressed;
    // Noted before the dispatch, while the window is sure to exist; 0 stands for a command that is
    // not to be recorded.
    m_lastMessageId = record ? nID : 0;
    // The fifth argument tells the two passes apart: 1 before the handler, 0 after it.
    if (record && IsMacroRecording()) MacroRecorder::RecordCommand(GetMacroMap(), *this, GetObjectName(), nID, 1, true);

    // A local copy, so that it can still be asked once the window and its members are gone.
    const std::weak_ptr<int> alive = m_alive;
    const BOOL result = CMDIChildWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    if (alive.expired()) {
        // The handler destroyed the window: nothing of it may be touched now.
        WindowClosedFlag() = false;
        return result;
    }
    // Every path that finds the closed flag set clears it again; otherwise the next command or
    // message would be taken for the one that closed the window and would go unrecorded.
    if (!WindowClosedFlag()) {
        // Suppression and recording are tested again because the handler may have changed either,
        // while record keeps the verdict reached before it ran.
        if (!(nID == ID_FILE_CLOSE && nCode == 0) && record && !m_recordingSuppressed && IsMacroRecording())
            MacroRecorder::RecordCommand(GetMacroMap(), *this, GetObjectName(), nID, 0, true);
    } else {
        WindowClosedFlag() = false;
    }
    return result;
}

BOOL CSplitFrame::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The previous id and the rectangle are saved before the dispatch changes them: the id to be
    // put back after a region the program moved, the rectangle to tell a real move from an empty
    // one.
    const UINT lastRecordable = m_lastMessageId;
    m_lastMessageId = message;
    const std::weak_ptr<int> alive = m_alive;
    const WindowRectRecord placed = m_windowRectRecord;
    BOOL result = CMDIChildWnd::OnWndMsg(message, wParam, lParam, pResult);
    if (alive.expired()) {
        WindowClosedFlag() = false;
        return result;
    }
    if (message == WM_MOVE) {
        // Has to come before the comparison below: with the old record still in place, a real move
        // would look like none and be dropped. For WM_SIZE nothing is refreshed here, so a size
        // counts as a change only if the dispatch itself updated the record.
        if (m_initialUpdateDone) RefreshWindowRectRecord();
    }
    // The sub-window hears of the placement its initial update gave it only
    // afterwards; a move or size that leaves the rectangle as it was is no step
    // of the user's and would declare the window in the macro before its time.
    // Nor is the program's own move of a new window into the workspace.
    const bool samePlace = (message == WM_MOVE || message == WM_SIZE) &&
                           (m_windowRectRecord == placed || IsFittingToWorkspace());
    const bool closeCommand = message == WM_COMMAND && wParam == ID_FILE_CLOSE;
    // A region the program moved (a new window's layout, a run) is no step of the user's.
    const bool programRegion = message == WM_ROI_CHANGED && wParam == kMovedByProgram;
    if (programRegion) m_lastMessageId = lastRecordable; // nor is it recorded when the window goes
    if (!WindowClosedFlag() && !closeCommand) {
        // Commands are left out because OnCmdMsg records them; taking them here too would offer
        // each one twice. The last argument is false for messages and true for commands.
        if (m_initialUpdateDone && !m_recordingSuppressed && message != WM_COMMAND && !samePlace &&
            !programRegion && IsMacroRecording())
            MacroRecorder::RecordCommand(GetMacroMap(), *this, GetObjectName(), message, 0, false);
    } else {
        WindowClosedFlag() = false;
    }
    return result;
}

// ---- the command table ----

void CSplitFrame::MapCommands()
{
    MapCommand(ID_NEW_GRAPH, [this] { CloneWindowAs(PELLAM_GRAPH); });
    MapCommand(ID_NEW_3D, [this] { CloneWindowAs(PELLAM_3D); });
    MapCommand(ID_NEW_IMAGE, [this] { CloneWindowAs(PELLAM_IMAGE); });
    MapCommand(ID_AXIS_FONT, [this] {
        CreateAxisFont(nullptr, false);
        CreateAxisFont(nullptr, true);
    });
    MapCommand(ID_AXES, [this] { OnAxes(); });
    MapCommand(ID_CROSS_SECTIONS, [this] { OnCrossSections(); });
    MapUpdate(ID_AXES, [this](CCmdUI* ui) { ui->SetCheck(m_axesOn ? 1 : 0); });
    MapUpdate(ID_CROSS_SECTIONS, [this](CCmdUI* ui) {
        const int type = m_dispInfo->m_pictureType;
        // OnCrossSections refuses graphs by a test of its own, because a command sent by a script
        // need not pass through this update rule.
        const bool enabled = type == PELLAM_3D || type == PELLAM_IMAGE;
        ui->Enable(enabled);
        ui->SetCheck(enabled && m_crossSectionsOn ? 1 : 0);
    });
    MapCommandEx(ID_AUTOSCALE, [this](UINT) {
        Autoscale(1);
        return TRUE;
    });
    MapCommandEx(ID_AUTO_5_95, [this](UINT) {
        Autoscale(2);
        return TRUE;
    });
    MapCommand(ID_ZOOM_IN, [this] { ZoomIn(); });
    MapCommand(ID_ZOOM_OUT, [this] { ZoomOut(); });
    MapCommand(ID_FIXED_ZOOM, [this] { OnFixedZoom(); });
    MapUpdate(ID_FIXED_ZOOM, [this](CCmdUI* ui) {
        ui->Enable(IsImageWindow());
        ui->SetCheck(IsImageWindow() && m_dispInfo->m_autoZoom ? 1 : 0);
    });
    MapUpdate(ID_ZOOM_OUT, [this](CCmdUI* ui) { ui->Enable(CanZoomOut()); });
    MapUpdate(ID_ZOOM_IN, [this](CCmdUI* ui) {
        // Without a document the item's state is left as it was.
        if (m_document) ui->Enable(CanZoomIn());
    });
    MapCommand(ID_UNZOOM_ALL, [this] { UnZoomAll(); });
    MapCommand(ID_BRIGHTNESS, [this] { OnBrightnessOrContrast(); });
    MapCommand(ID_CONTRAST, [this] { OnBrightnessOrContrast(); });
    MapCommandEx(ID_TOOLBAR, [this](UINT id) { return OnBarToggle(id); });
    MapCommandEx(ID_INFOBAR, [this](UINT id) { return OnBarToggle(id); });
    MapCommand(ID_ZOOM_1_1, [this] { Zoom1To1(); });
    MapUpdate(ID_ZOOM_1_1, [this](CCmdUI* ui) {
        ui->Enable(IsImageWindow());
        // The zooms are floating-point values, so 1:1 is accepted within a millionth instead of by
        // exact comparison.
        const bool one =
            std::fabs(m_dispInfo->m_zoomX - 1.0) < 1e-6 && std::fabs(m_dispInfo->m_zoomY - 1.0) < 1e-6;
        ui->SetCheck(one ? 1 : 0);
    });
    MapCommand(ID_LABEL_DISPLAY, [this] { OnLabelDisplay(); });
    MapCommand(ID_ERASE_LABELS, [this] { OnEraseLabels(); });
    MapCommand(ID_CLOSE_ROI, [this] { OnCloseRoi(); });
    MapCommand(ID_COLORBAR, [this] { OnColorBar(); });
    MapUpdate(ID_COLORBAR, [this](CCmdUI* ui) {
        ui->Enable(IsImageWindow());
        ui->SetCheck(IsImageWindow() && m_dispInfo->m_colourBarOn ? 1 : 0);
    });
    MapUpdate(ID_UNZOOM_ALL, [this](CCmdUI* ui) { ui->Enable(CanZoomOut()); });
    MapUpdate(ID_TOOLBAR, [this](CCmdUI* ui) {
        // The check mark follows the bar itself, not the display record. isHidden stays false
        // while merely a parent is out of sight, so a hidden window does not clear the mark of a
        // bar that is on.
        ui->SetCheck(m_toolBar.IsWindow() && !m_toolBar.widget()->isHidden());
    });
    MapUpdate(ID_INFOBAR, [this](CCmdUI* ui) {
        ui->SetCheck(m_infoBar.IsWindow() && !m_infoBar.widget()->isHidden());
    });

    MapMessage(WM_CURSOR_MOVED, [this](WPARAM w, LPARAM l) { return OnCursorMoved(w, l); });
    // Moves the cursor through the same handler, but kEntries has no entry for this number, so it
    // yields no MoveCursor line.
    MapMessage(WM_CURSOR_MOVED_QUIET, [this](WPARAM w, LPARAM l) { return OnCursorMoved(w, l); });
    MapMessage(WM_ROI_CHANGED, [this](WPARAM w, LPARAM l) { return OnRoiChanged(w, l); });
    MapMessage(WM_REALIZE_DATA_PALETTE, [this](WPARAM w, LPARAM l) -> LRESULT {
        auto* image = dynamic_cast<CImageView*>(m_dataView);
        if (!image || !IsImageWindow()) return 0;
        // A nonzero w asks any image window; with zero, only the window whose address is in l
        // answers. That address is compared and not dereferenced.
        if (w) return image->RealizePalette(TRUE);
        if (reinterpret_cast<CWnd*>(l) == this) return image->RealizePalette(FALSE);
        return 0;
    });
}

// ---- commands ----

CSplitFrame* CSplitFrame::CloneWindowAs(int pictureType)
{
    // Opens a second window on the same document. The picture type reaches the new frame by way of
    // the shared defaults, which are altered for the creation and initial update and then put
    // back.
    if (!m_document || !m_document->GetDocTemplate()) return nullptr;
    CGrafState& defaults = Defaults();
    const std::int32_t autoSelect = defaults.m_autoSelect;
    defaults.m_autoSelect = 0;
    CDispInfo saved;
    saved.CopyFrom(&defaults, true);
    defaults.m_pictureType = pictureType;
    defaults.m_imageFlag = pictureType == PELLAM_IMAGE ? 1 : 0;

    CDocTemplate* tmpl = m_document->GetDocTemplate();
    auto* frame = dynamic_cast<CSplitFrame*>(tmpl->CreateNewFrame(m_document, this));
    // The new window records under the name the "NewWindow" line stored, from its
    // first line on (its own sizing during the initial update included).
    if (frame && IsMacroRecording()) frame->SetObjectName(GetNameAt(0));
    if (frame) tmpl->InitialUpdateFrame(frame, m_document, TRUE);

    // Restored ahead of the null test, so a failed creation leaves the defaults as they were too.
    // m_autoSelect comes after the copy because it was zeroed before the copy was taken.
    defaults.CopyFrom(&saved, true);
    defaults.m_autoSelect = autoSelect;
    if (!frame) return nullptr;

    CDispInfo& mine = *m_dispInfo;
    CDispInfo& theirs = *frame->m_dispInfo;
    theirs.Cursor() = mine.Cursor();
    // m_plotFrame decides whether indexZ or indexY picks the curve, as in Autoscale. If the
    // windows differ in it, the swap keeps the curve: Y 10 and Z 3 without the flag become Y 3 and
    // Z 10 with it, and curve 10 stays selected.
    if ((theirs.m_plotFrame != 0) != (mine.m_plotFrame != 0)) std::swap(theirs.Cursor().indexY, theirs.Cursor().indexZ);
    return frame;
}

CSplitFrame* CSplitFrame::ConvertWindow(int pictureType, const CDispInfo* state)
{
    // CloneWindowAs saves and restores the defaults itself, but with state given it would restore
    // those loaded from state. The outer copy kept here brings back the real ones afterwards.
    CGrafState& defaults = Defaults();
    std::unique_ptr<CDispInfo> saved;
    if (state) {
        saved = std::make_unique<CDispInfo>();
        saved->CopyFrom(&defaults, true);
        defaults.CopyFrom(state, true);
    }
    // Any type other than graph or 3D is turned into an image.
    const int type = pictureType == PELLAM_GRAPH || pictureType == PELLAM_3D ? pictureType : PELLAM_IMAGE;
    CSplitFrame* frame = CloneWindowAs(type);
    if (saved) defaults.CopyFrom(saved.get(), true);
    // The replacement takes this window's place, not a clone's: no recorded line names it,
    // so it declares itself before its first line.
    if (frame) {
        frame->m_createdAsClone = false;
        // This window only waits for its close now: scripts asking for the document's
        // windows (a replayed line after the change) must find the replacement.
        DataWindowList::Remove(this);
    }
    // Posted, not sent, so the close is handled only when the message loop gets to it and this
    // window still exists while the function and its callers return.
    PostMessage(WM_CLOSE);
    return frame;
}

void CSplitFrame::Autoscale(int mode)
{
    CDispInfo& di = *m_dispInfo;
    // The mode is stored even if there is no document to scale yet.
    di.SetNeedAutoscale(mode);
    if (!m_document) return;
    PellamDisplayDocument adapter(m_document);
    if (IsImageWindow()) {
        // The run thread writes frames under the document's mutex; wait for it while
        // still answering what it sends us.
        win32::HANDLE mutex = m_document->GetFileMutex();
        const win32::DWORD got = mutex ? CWnd::WaitWithSentMessages(mutex, 2000) : win32::WAIT_OBJECT_0;
        // An abandoned mutex is owned by the waiter just like one obtained normally, so both cases
        // go on and release it; a document without a mutex counts as obtained. After the
        // two-second timeout the computation is skipped, but the bitmap is still marked stale and
        // the views are refreshed.
        if (got == win32::WAIT_OBJECT_0 || got == win32::WAIT_ABANDONED) {
            // Frames are asked for from 1 up, so a cursor index of 0 or less means frame 1.
            std::uint32_t frame = static_cast<std::uint32_t>(std::max(1, di.Cursor().indexZ));
            const CDataBlock* block = m_document->GetCurrentFramePointer(frame);
            // The region box, when on, limits the data that sets the scale; otherwise the visible
            // part does.
            const CDRect region = di.GetRoiBoxOn()
                                      ? di.Roi().box
                                      : CDRect{di.m_visibleLow.x, di.m_visibleLow.y, di.m_visibleHigh.x,
                                               di.m_visibleHigh.y};
            di.AutoscaleImage(nullptr, block, region);
            di.UpdateLut(adapter);
            // Held until here because block points into the document's frame, which the run thread
            // could otherwise overwrite during the scan.
            if (mutex) win32::ReleaseMutex(mutex);
        }
        di.SetBitmapStale(1);
    } else {
        const int curve = di.m_plotFrame ? di.Cursor().indexZ : di.Cursor().indexY;
        di.AutoscaleGraph(nullptr, adapter, curve, di.Roi().box);
    }
    m_document->UpdateAllViews(nullptr, HINT_REFRESH_PICTURE, nullptr);
}

void CSplitFrame::OnAxes()
{
    CDispInfo& di = *m_dispInfo;
    // The window's single flag is what toggles, so both axes agree afterwards even if they
    // differed before.
    m_axesOn = m_axesOn ? 0 : 1;
    di.m_yAxisOn = m_axesOn;
    di.m_xAxisOn = m_axesOn;
    if (!SentByProgram()) {
        Defaults().m_yAxisOn = m_axesOn;
        Defaults().m_xAxisOn = m_axesOn;
    }
    FitToPicture();
}

void CSplitFrame::OnCrossSections()
{
    CDispInfo& di = *m_dispInfo;
    if (di.m_pictureType == PELLAM_GRAPH) return;
    m_crossSectionsOn = m_crossSectionsOn ? 0 : 1;
    di.m_vCrossSectionOn = m_crossSectionsOn;
    di.m_hCrossSectionOn = m_crossSectionsOn;
    if (!SentByProgram()) {
        Defaults().m_vCrossSectionOn = m_crossSectionsOn;
        Defaults().m_hCrossSectionOn = m_crossSectionsOn;
    }
    FitToPicture();
}

void CSplitFrame::OnColorBar()
{
    CDispInfo& di = *m_dispInfo;
    di.m_colourBarOn = di.m_colourBarOn ? 0 : 1;
    if (!SentByProgram()) Defaults().m_colourBarOn = di.m_colourBarOn;
    FitToPicture();
    if (di.m_colourBarOn) {
        if (m_panes[2]) m_panes[2]->InitialUpdate();
        di.SetBitmapStale(1);
    }
}

BOOL CSplitFrame::OnBarToggle(UINT id)
{
    CControlBar& bar = id == ID_TOOLBAR ? static_cast<CControlBar&>(m_toolBar) : static_cast<CControlBar&>(m_infoBar);
    // FALSE reports the command as not handled, so routing may go on to another target.
    if (!bar.IsWindow()) return FALSE;
    const bool nowShown = bar.widget()->isHidden();
    bar.ShowWindow(nowShown ? SW_SHOW : SW_HIDE);
    CDispInfo& di = *m_dispInfo;
    // Both records are read back from the bars instead of being flipped, so they match what is
    // shown even if a bar was hidden by other means.
    di.m_infoBarOn = m_infoBar.IsWindow() && !m_infoBar.widget()->isHidden() ? 1 : 0;
    di.m_toolBarOn = m_toolBar.IsWindow() && !m_toolBar.widget()->isHidden() ? 1 : 0;
    if (!SentByProgram()) {
        if (id == ID_TOOLBAR)
            Defaults().m_toolBarOn = di.m_toolBarOn;
        else
            Defaults().m_infoBarOn = di.m_infoBarOn;
    }
    KeepBarsWhole();
    FitToPicture();
    return TRUE;
}

void CSplitFrame::OnFixedZoom()
{
    const bool on = m_dispInfo->m_autoZoom == 0;
    SetFixedZoom(on);
    // Copied from the record after SetFixedZoom, so the default equals what the window really
    // holds.
    if (!SentByProgram()) Defaults().m_autoZoom = m_dispInfo->m_autoZoom;
}

void CSplitFrame::OnLabelDisplay()
{
    // This guard needs the pointer to be null again once the dialog is gone, which is why the
    // dialog is handed the address of m_labelDialog below.
    if (m_labelDialog) return;
    auto* view = dynamic_cast<CPaneView*>(GetActiveView());
    if (!view) view = dynamic_cast<CPaneView*>(m_dataView);
    // One label at a time: a tracker that already holds an edit is busy.
    if (!view || !view->GetTracker() || view->GetTracker()->GetEdit()) return;
    auto* dialog = new CLabelDlg(this);
    dialog->m_pView = view;
    dialog->SetOwnerPointer(&m_labelDialog);
    m_labelDialog = dialog;
    if (!dialog->Create(this)) delete dialog;
}

void CSplitFrame::OnEraseLabels()
{
    RemoveAllDrawObjects();
    if (m_dataView) m_dataView->Invalidate(TRUE);
}

void CSplitFrame::OnCloseRoi()
{
    auto* view = dynamic_cast<CPaneView*>(GetActiveView());
    // The active view need not be a pane view; the data view then stands in.
    if (!view) view = dynamic_cast<CPaneView*>(m_dataView);
    if (view) view->SetTrackerOn(0);
    // Done even without a view, so the record never keeps a box that the command was to close.
    m_dispInfo->SetROIBoxOn(0);
    if (view) view->Invalidate(TRUE);
}

void CSplitFrame::OnBrightnessOrContrast()
{
    if (!IsImageWindow()) return;
    m_dispInfo->SetBitmapStale(1);
    if (m_dataView) m_dataView->Invalidate(TRUE);
    if (CCBarView* bar = ColorBar()) bar->RebuildLut();
}

bool CSplitFrame::CanZoomIn() const
{
    const CDispInfo& di = *m_dispInfo;
    // Graphs and 3D plots go by the visible width: 100 to 105 spans 5 and can still be narrowed,
    // 100 to 104 spans 4 and cannot.
    if (!IsImageWindow()) return std::abs(static_cast<int>(di.m_visibleHigh.x - di.m_visibleLow.x)) > 4;
    const QSize picture = GetPictureSize(false);
    const int larger = std::max(picture.width(), picture.height());
    // An empty picture cannot be zoomed, and the test also keeps the division below from a zero
    // divisor.
    if (larger <= 0) return false;
    // Keeps the longer side below 30000 pixels: a side of 2000 allows zooms under 15, and both
    // directions must stay under the limit.
    const double limit = 30000.0 / larger;
    if (!(di.m_zoomX < limit && di.m_zoomY < limit)) return false;
    const gdi::ScreenMetrics screen = gdi::CurrentScreenMetrics();
    // Above 8 bits per pixel the screen width sets a further cap: 10 from 1024 pixels up, 20 from
    // 800 to 1023, none below that. A picture whose longer side is 2000 on a 1280-pixel screen
    // thus stops at 10, not 15.
    if (screen.bitsPerPixel > 8) {
        double cap = 0.0;
        if (screen.width >= 1024)
            cap = 10.0;
        else if (screen.width >= 800)
            cap = 20.0;
        if (cap > 0.0 && !(di.m_zoomX < cap && di.m_zoomY < cap)) return false;
    }
    return true;
}

bool CSplitFrame::CanZoomOut() const
{
    // Plots other than images are not checked for anything to undo. For images the count of stored
    // regions decides, and the same answer enables ID_UNZOOM_ALL.
    if (!IsImageWindow()) return true;
    return m_dispInfo->RoiCount() > 0;
}
