// The run window's display changes at run start and end, and the sample-strip
// question of a dual-beam run. User-interface thread only.
#include "acquisition/RunWindow.h"

#include "acquisition/RunState.h"
#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "display/GrafState.h"
#include "display/PaneView.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/docview/MDIChildWnd.h"
#include "platform/framework/docview/MDIFrameWnd.h"
#include "platform/framework/docview/View.h"
#include "platform/framework/docview/WinApp.h"
#include "ui/CommandIds.h"

#include <QWidget>

#include <atomic>

namespace {

constexpr fw::UINT kCmdCrossSections = cmd::CrossSections; // "&Cross Sections" toggles them

std::atomic<ActiveDataWindowSource> g_activeSource{nullptr};

// The visible bounds along the direction the 3-D graph stacks its curves.
double& LowerStripBound(CDispInfo& d)
{
    return d.m_plotFrame ? d.m_visibleLow.y : d.m_visibleLow.z;
}

double& UpperStripBound(CDispInfo& d)
{
    return d.m_plotFrame ? d.m_visibleHigh.y : d.m_visibleHigh.z;
}

void ToggleCrossSections()
{
    SendRunMessage(fw::WM_COMMAND, kCmdCrossSections, 0);
}

// The frames must be seen going in: a minimised run window comes back, and the window comes
// to the front of the workspace. One kept hidden (a hidden start, a script's) stays hidden.
void ShowRunWindow(CPellamDoc* document)
{
    fw::CView* view = document ? document->GetFirstView() : nullptr;
    auto* frame = view ? dynamic_cast<fw::CMDIChildWnd*>(view->GetParentFrame()) : nullptr;
    QWidget* window = frame ? frame->GetSafeHwnd() : nullptr;
    if (!window || window->isHidden()) return;
    if (frame->IsIconic()) frame->MDIRestore();
    frame->MDIActivate();
}

} // namespace

IPaneHost* FindRunWindow(CPellamDoc* document)
{
    fw::CView* view = document ? document->GetFirstView() : nullptr;
    fw::CFrameWnd* frame = view ? view->GetParentFrame() : nullptr;
    return frame ? dynamic_cast<IPaneHost*>(frame) : nullptr;
}

IPaneHost* GetActiveDataWindow()
{
    if (ActiveDataWindowSource source = g_activeSource) return source();
    auto* main = dynamic_cast<fw::CMDIFrameWnd*>(fw::AfxGetMainWnd());
    fw::CMDIChildWnd* child = main ? main->MDIGetActive() : nullptr;
    return child ? dynamic_cast<IPaneHost*>(child) : nullptr;
}

void SetActiveDataWindowSource(ActiveDataWindowSource source)
{
    g_activeSource = source;
}

void PrepareRunWindow(RunState& s, CPellamDoc* document)
{
    s.display = {};
    ShowRunWindow(document);
    IPaneHost* window = FindRunWindow(document);
    CDispInfo* info = window ? window->GetDispInfo() : nullptr;
    if (!info) return;
    info->SetCursorY(1);
    if (info->m_pictureType != PELLAM_3D || info->m_autoSelect != 1) return;
    s.display.switched = true;
    s.display.lower = int32_t(LowerStripBound(*info));
    s.display.upper = int32_t(UpperStripBound(*info));
    s.display.crossSections = info->m_vCrossSectionOn;
    if (info->m_vCrossSectionOn) ToggleCrossSections();
    UpperStripBound(*info) = LowerStripBound(*info);
    info->m_pictureType = PELLAM_GRAPH;
}

void RestoreRunWindow(RunState& s, CPellamDoc* document)
{
    IPaneHost* window = FindRunWindow(document);
    CDispInfo* info = window ? window->GetDispInfo() : nullptr;
    if (!info) {
        s.display = {};
        return;
    }
    // The picture ends on the last finished frame: the views follow the frames only while
    // the run stores, and the run thread switched storage off before this last paint.
    const int32_t last = DocLong(document, DM_LASTFRAMERDY);
    if (DocLong(document, DM_STOREFLAGSAVE) && last >= 1 && info->GetCursorPixel() != last) {
        info->SetCursorZ(last);
        info->SetBitmapStale(1);
        document->UpdateAllViews(nullptr, HINT_DATA_CHANGED, nullptr);
    }
    if (s.display.switched) {
        info->m_pictureType = PELLAM_3D;
        // The strip the user moved to during the run stays the top one, within the old range.
        const int32_t cursor = info->GetCursorStrip();
        UpperStripBound(*info) = cursor <= s.display.upper ? cursor : s.display.upper;
        LowerStripBound(*info) = s.display.lower;
        if (s.display.crossSections) ToggleCrossSections();
        document->UpdateAllViews(nullptr);
    } else if (info->m_pictureType == PELLAM_GRAPH) {
        UpperStripBound(*info) = LowerStripBound(*info);
    }
    s.display = {};
}

void UndoRunWindowSwitch(RunState& s, CPellamDoc* document)
{
    IPaneHost* window = s.display.switched ? FindRunWindow(document) : nullptr;
    if (CDispInfo* info = window ? window->GetDispInfo() : nullptr) {
        info->m_pictureType = PELLAM_3D;
        UpperStripBound(*info) = s.display.upper;
        LowerStripBound(*info) = s.display.lower;
        if (s.display.crossSections) ToggleCrossSections();
    }
    s.display = {};
}

void OfferSampleStrip(int32_t strip, int32_t binnedY)
{
    IPaneHost* window = GetActiveDataWindow();
    CDispInfo* info = window ? window->GetDispInfo() : nullptr;
    if (!info || info->m_pictureType != PELLAM_GRAPH || binnedY != 2 ||
        int32_t(LowerStripBound(*info)) != strip)
        return;
    const int answer =
        fw::MessageBox(QStringLiteral("Change to Sample Strip?"), QStringLiteral("Strip Warning"),
                       fw::MB_YESNO | fw::MB_ICONWARNING | fw::MB_TOPMOST);
    if (answer != fw::IDYES) return;
    const int32_t sample = binnedY + 1 - strip;
    info->SetCursorY(sample);
    LowerStripBound(*info) = UpperStripBound(*info) = sample;
    if (CGrafState* defaults = window->GetGrafState()) {
        defaults->SetCursorY(sample);
        LowerStripBound(*defaults) = UpperStripBound(*defaults) = sample;
    }
}
