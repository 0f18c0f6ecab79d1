/*
 * Edits a private working copy of display settings and writes it out in one go. Init chooses
 * between the active data window and the defaults, fills the copy and hands its address to the
 * pages, so it has to run before the sheet's window is created, because OnInitDialog reads the
 * mode and the save flag. Apply puts the copy's range and cursor in order and then brings the
 * defaults, the window or both into line with it. Script calls reach the same Apply through
 * InvokeMember and Save.
 */
#include "display/dialogs/DisplayLayout.h"

#include "display/DispInfo.h"
#include "display/GrafState.h"
#include "display/dialogs/LayoutGuids.h"
#include "display/dialogs/LayoutHost.h"
#include "ui/CommandIds.h"
#include "ui/MacroMap.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QPushButton>
#include <algorithm>
#include <cmath>

using namespace fw;
using namespace ui;

IMPLEMENT_DYNAMIC(CDisplayLayout, CQVPropSheet)

namespace {

enum Member : com::DISPID
{
    kSetSaveDefault = 101, // clear of the base interface's own numbers
    kSave,
};
constexpr com::ParamInfo kBool[] = {{"bSave", com::VT_BOOL}};
constexpr com::MemberInfo kMembers[] = {
    {"SetSaveDefault", kSetSaveDefault, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"Save", kSave, com::INVOKE_FUNC, com::VT_EMPTY, {}},
};
const com::InterfaceInfo kInterface{"IDisplayLayout", LayoutInterfaceGuid(8), "Display Layout sheet", kMembers,
                                    &QVPropSheetInterface(), false};

constexpr MacroMapEntry kEntries[] = {
    layoutmap::Check(CDisplayLayout::IDC_SAVE_AS_DEFAULT, "SetSaveDefault", "Save As Default = %s"),
    layoutmap::Plain(IDOK, "Save", "Save current settings"),
    MacroMapEnd()};

// Can be null; the callers test it and then fall back to no window and no defaults.
ILayoutHost* Host()
{
    return GetLayoutHost();
}

// The whole state of a window: display parameters, data size, calibration and the
// direction a 3-D graph stacks.
void CopyWhole(CDispInfo& to, const CDispInfo& from)
{
    // The plot direction is assigned by name as well, so it goes over whatever the class's own
    // assignment covers.
    to = from;
    to.m_plotFrame = from.m_plotFrame;
}

bool SameRange(const CDispInfo& a, const CDispInfo& b)
{
    // Exact comparison of both corners, with no tolerance: the smallest change counts as a new
    // range.
    return a.m_visibleLow == b.m_visibleLow && a.m_visibleHigh == b.m_visibleHigh;
}

} // namespace

const MacroMap CDisplayLayout::kMacroMap{kEntries, &CQVPropSheet::kMacroMap};

CDisplayLayout::CDisplayLayout(const QString& caption, CWnd* parent, UINT firstPage)
    : CQVPropSheet(caption, parent, firstPage, &kInterface), m_pDispInfo(std::make_unique<CDispInfo>())
{
    // Runs when the check box sends its WM_COMMAND and keeps the flag in the working copy in step
    // with the box.
    MapCommand(IDC_SAVE_AS_DEFAULT, [this] {
        if (m_pSaveDefaultButton) m_pDispInfo->m_saveAsDefault = m_pSaveDefaultButton->isChecked() ? 1 : 0;
    });
}

// Without an active window the title passed to Init is empty, and Init then turns to the defaults
// although it is asked for window mode.
CDisplayLayout::CDisplayLayout() : CDisplayLayout(QStringLiteral("Display Layout"), nullptr, 0)
{
    ILayoutHost* host = Host();
    QWidget* active = host ? host->ActiveDataWindow() : nullptr;
    Init(TRUE, nullptr, active ? host->WindowTitle(active) : QString());
    CWnd* main = host ? host->MainWindow() : nullptr;
    // A hidden program start shows no window.
    const bool visible = main && main->GetSafeHwnd() && main->GetSafeHwnd()->isVisible();
    Create(main, visible);
    for (UINT id : {UINT(IDOK), UINT(IDCANCEL), UINT(ID_HELP)})
        if (QPushButton* button = GetButton(id)) {
            button->setEnabled(true);
            button->setVisible(true);
        }
}

// Counts down from the last page, so that a removal does not shift the indices still to be
// visited.
CDisplayLayout::~CDisplayLayout()
{
    // The pages are members: they leave the sheet before the base goes.
    for (int i = GetPageCount() - 1; i >= 0; --i) RemovePage(i);
}

// The order of the list sets the page indices, which Init uses to open page 0 or the page
// remembered by OnDestroy. The flag keeps a second Init from adding the pages twice.
void CDisplayLayout::AddPages()
{
    if (m_bPagesAdded) return;
    m_bPagesAdded = TRUE;
    for (CQVPropPage* page : std::initializer_list<CQVPropPage*>{&m_pageGeneral, &m_pageRange, &m_pageColor, &m_pageAxes,
                                                                 &m_page3D, &m_pageImage, &m_pageCursor})
        AddPage(page);
}

BOOL CDisplayLayout::Init(BOOL windowMode, const CDispInfo* source, const QString& title)
{
    // This flag takes the Apply button off the sheet, so changes are confirmed with OK.
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    if (title.isEmpty()) {
        windowMode = FALSE;
        SetTitle(QStringLiteral("Default Display Layout"));
    } else {
        SetTitle(QStringLiteral("Display Layout: ") + title);
    }
    m_bWindowMode = windowMode;
    AddPages();
    ILayoutHost* host = Host();
    CGrafState* defaults = host ? host->Defaults() : nullptr;
    CDispInfo& copy = *m_pDispInfo;
    if (m_bWindowMode) {
        // The remembered index comes from an earlier sheet, or is -1 without a host, so it is
        // checked against the page count before use.
        const int last = host ? host->LastLayoutPage() : -1;
        if (last >= 0 && last < GetPageCount()) SetActivePage(last);
        QWidget* active = host ? host->ActiveDataWindow() : nullptr;
        CDispInfo* window = active ? host->WindowDispInfo(active) : nullptr;
        // If no window is found, the target stays null and Apply later takes its branch for the
        // defaults.
        if (window) {
            m_pTargetFrame = active;
            CopyWhole(copy, *window);
            copy.m_saveAsDefault = 0;
            // These two start-up options are taken from the defaults, not from the window being
            // edited.
            if (defaults) {
                copy.m_initAutoRange = defaults->m_initAutoRange;
                copy.m_initAutoscale = defaults->m_initAutoscale;
            }
        }
    } else {
        SetActivePage(0);
        if (source) {
            CopyWhole(copy, *source);
            // The defaults are laid over the source's state, and then the visible range is put
            // back from the source. The one-time range flag is set on the defaults here already,
            // not when the sheet is confirmed.
            if (defaults) {
                copy.CopyFrom(defaults, false);
                copy.m_visibleLow = source->m_visibleLow;
                copy.m_visibleHigh = source->m_visibleHigh;
                defaults->m_useRangesOnce = 1;
                copy.m_initAutoscale = defaults->m_initAutoscale;
            }
            copy.m_saveAsDefault = 0;
        } else {
            if (defaults) {
                copy.CopyFrom(defaults, false);
                copy.Calibration() = defaults->Calibration();
            }
            // With the flag set outside window mode, OnInitDialog shows the box ticked and
            // disabled.
            copy.m_saveAsDefault = 1;
        }
    }
    // Taken after the copy is filled: Apply compares the type with this value to decide whether
    // the window must be converted.
    m_nInitialPictureType = copy.m_pictureType;
    // The pages share one object, so a change made on one page is in the data that the others
    // read. The copy must therefore stay at the same address while the pages are in use.
    m_pageGeneral.SetDispInfo(&copy, !m_bWindowMode);
    m_pageRange.SetDispInfo(&copy, FALSE);
    m_pageColor.SetDispInfo(&copy, FALSE);
    m_pageAxes.SetDispInfo(&copy, m_bWindowMode);
    m_page3D.SetDispInfo(&copy, !m_bWindowMode);
    m_pageImage.SetDispInfo(&copy, FALSE);
    m_pageCursor.SetDispInfo(&copy, FALSE);
    return TRUE;
}

BOOL CDisplayLayout::OnInitDialog()
{
    if (IsMacroRecording()) RecordDeclaration(&CLSID_DisplayLayoutUI);
    // "Save as Default" beside OK.
    if (QPushButton* ok = GetButton(IDOK)) {
        auto* box = new QCheckBox(QStringLiteral("Save as Default"), GetSafeHwnd());
        box->setFont(GetSafeHwnd()->font());
        CWnd::SetWidgetCtrlID(box, IDC_SAVE_AS_DEFAULT);
        // Looks for the row that holds OK; indexOf gives -1 for the others. Inserting the box
        // pushes OK one place on, so the gap goes in at at + 1: with OK at 2, the box lands at 2,
        // the gap at 3 and OK at 4.
        for (QBoxLayout* row : GetSafeHwnd()->findChildren<QBoxLayout*>()) {
            const int at = row->indexOf(ok);
            if (at < 0) continue;
            row->insertWidget(at, box);
            row->insertSpacing(at + 1, 12);
            break;
        }
        box->setChecked(m_pDispInfo->m_saveAsDefault != 0);
        // Editing the defaults always saves them.
        box->setEnabled(!(!m_bWindowMode && m_pDispInfo->m_saveAsDefault));
        // Uses clicked, which setChecked does not emit, so only a real click travels on as a
        // command. Code that sets the box itself has to update the working copy too, as
        // InvokeMember does.
        QObject::connect(box, &QCheckBox::clicked, box, [this] {
            if (IsWindow()) SendMessage(WM_COMMAND, MAKEWPARAM(WORD(IDC_SAVE_AS_DEFAULT), BN_CLICKED), 0);
        });
        m_pSaveDefaultButton = box;
    }
    // Wide enough for the seven tabs side by side.
    if (QWidget* w = GetSafeHwnd()) w->setMinimumWidth(std::max(w->minimumWidth(), 640));
    return CQVPropSheet::OnInitDialog();
}

void CDisplayLayout::OnDestroy()
{
    // The page index and the box are read before the base class takes the sheet down. The page is
    // remembered only in window mode, so editing the defaults leaves it alone.
    ILayoutHost* host = Host();
    if (m_bWindowMode && host) host->SetLastLayoutPage(GetActiveIndex());
    if (m_pSaveDefaultButton) m_pDispInfo->m_saveAsDefault = m_pSaveDefaultButton->isChecked() ? 1 : 0;
    CQVPropSheet::OnDestroy();
}

void CDisplayLayout::OnSheetCancel()
{
    m_bCancelled = TRUE;
    CQVPropSheet::OnSheetCancel();
}

// The qualified call is the base sheet's Apply, which confirms the pages; the plain one below is
// this class's own and carries the copy out. Without a window there are no controls to confirm,
// and the copy is applied as it stands.
bool CDisplayLayout::Save()
{
    // What scripts left in controls and pages counts as the user's OK.
    if (IsWindow() && !CPropertySheet::Apply()) return false;
    Apply();
    return true;
}

CDispInfo* CDisplayLayout::Apply()
{
    CDispInfo& copy = *m_pDispInfo;
    if (m_bCancelled) return &copy;
    ILayoutHost* host = Host();
    CGrafState* defaults = host ? host->Defaults() : nullptr;
    // Goes out with the bar commands below: 0 when the defaults were written in this call,
    // otherwise 0xFFFF.
    unsigned code = 0xFFFF;
    if (copy.m_saveAsDefault && defaults) {
        code = 0;
        defaults->CopyFrom(&copy, false);
        CalibRecord& calib = defaults->Calibration();
        calib.SetDisplayUnit(copy.Calibration().displayUnit);
        calib.usage = copy.Calibration().usage;
        if (calib.displayUnit == XW_POLYNOM) calib.calibLabel = copy.Calibration().calibLabel;
        calib.SetUnitLabel();
    }
    // Equal x limits leave nothing to show and are taken as a request for the full range, which
    // runs from 1 to the data size with a step of 1.
    if (copy.m_visibleLow.x == copy.m_visibleHigh.x) m_pageRange.SetFullRangeFlag(TRUE);
    if (m_pageRange.IsFullRange()) {
        copy.m_visibleLow = {1.0, 1.0, 1.0};
        copy.m_visibleHigh = copy.m_dataSize;
        copy.UpdateCalibratedRange();
        copy.m_dataStep.x = 1.0;
        copy.m_dataStep.y = 1.0;
    }
    CDataCursor& cursor = copy.Cursor();
    // The lower bound is applied last, so a data size of 0 still gives index 1.
    cursor.indexY = std::max(1, std::min(cursor.indexY, int(copy.m_dataSize.y)));
    cursor.indexZ = std::max(1, std::min(cursor.indexZ, int(copy.m_dataSize.z)));
    {
        // Moves the cursor back onto a strip that is drawn. With start 1 and step 3 the strips are
        // 1, 4, 7 and 10; index 9 gives trunc(8 / 3) * 3 = 6 and so becomes 7. Steps below 1 count
        // as 1.
        const double start = copy.m_visibleLow.y;
        const double step = std::max(1.0, std::trunc(copy.m_dataStep.y));
        cursor.indexY = int(std::trunc(start) + std::trunc((cursor.indexY - start) / step) * step);
    }
    // A graph of this type covers one strip, so the upper y limit follows the lower.
    if (copy.m_pictureType == PELLAM_GRAPH) copy.m_visibleHigh.y = copy.m_visibleLow.y;

    QWidget* target = m_pTargetFrame;
    CDispInfo* window = target && host ? host->WindowDispInfo(target) : nullptr;
    // No window to update: the defaults take type, size and range here even when the save flag is
    // off.
    if (!window) {
        if (defaults) {
            defaults->m_pictureType = copy.m_pictureType;
            defaults->m_dataSize = copy.m_dataSize;
            defaults->m_visibleLow = copy.m_visibleLow;
            defaults->m_visibleHigh = copy.m_visibleHigh;
            defaults->IsImage();
        }
        return &copy;
    }
    CDispInfo& d = *window;
    copy.SetBitmapStale(1);
    // Has to be worked out before CopyWhole overwrites the window's state, since both sides are
    // equal afterwards.
    const bool limitsChanged = copy.m_intensity.low != d.m_intensity.low || copy.m_intensity.high != d.m_intensity.high;
    const struct
    {
        int32_t id;
        int32_t CDispInfo::*field;
    } panes[] = {{DI_BXAXON, &CDispInfo::m_xAxisOn},
                 {DI_BYAXON, &CDispInfo::m_yAxisOn},
                 {DI_BHXSECTON, &CDispInfo::m_hCrossSectionOn},
                 {DI_BVXSECTON, &CDispInfo::m_vCrossSectionOn}};
    // Only panes whose setting differs are sent on, so unchanged ones cause no work in the window.
    for (const auto& p : panes)
        if (copy.*p.field != d.*p.field) host->SetWindowParam(target, p.id, copy.*p.field);
    if (copy.m_infoBarOn != d.m_infoBarOn) host->SendWindowCommand(target, cmd::InfoBar, code);
    if (copy.m_toolBarOn != d.m_toolBarOn) host->SendWindowCommand(target, cmd::WindowToolbar, code);
    if (copy.m_colourBarOn != d.m_colourBarOn) host->SendWindowCommand(target, cmd::ColorBar, code);
    // A command may have closed the window (a script's sink): check again.
    CDispInfo* still = host->WindowDispInfo(target);
    if (!still) return &copy;
    // An image with a new range keeps the window's data size and is refreshed by the zoom command
    // after the copy. Otherwise the host gets the copy first, while the window still holds its old
    // state.
    if (copy.m_pictureType == PELLAM_IMAGE && !SameRange(copy, *still)) {
        copy.m_dataSize = still->m_dataSize;
        CopyWhole(*still, copy);
        host->SendWindowCommand(target, cmd::ZoomIn, 0xFFFF);
    } else {
        host->ApplySizeToPicture(target, copy);
        CopyWhole(*still, copy);
    }
    host->SendWindowCommand(target, cmd::AxisFont, 0xFFFF);
    QWidget* shown = target;
    // The commands above may have closed the target, so it is looked up again before conversion.
    // From here on, shown is the window that gets the redraw.
    if (copy.m_pictureType != m_nInitialPictureType && host->WindowDispInfo(target)) {
        QWidget* replacement = host->ConvertWindow(target, copy.m_pictureType, copy);
        // The new window is the one to autoscale: the old one is closing.
        if (replacement && copy.m_initAutoscale) host->PostWindowCommand(replacement, cmd::Autoscale);
        m_pConverted = replacement;
        if (replacement) shown = replacement;
    }
    // The lookup table is renewed only for an image that was not converted and whose intensity
    // limits changed.
    if (copy.m_pictureType == PELLAM_IMAGE && limitsChanged && shown == target && host->WindowDispInfo(target))
        host->UpdateWindowLut(target);
    host->RedrawWindow(shown);
    return &copy;
}

com::HRESULT CDisplayLayout::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    switch (member.memid) {
    case kSetSaveDefault:
        // Sets the flag directly, because the sheet may have no check box yet and setChecked does
        // not run the click handler.
        m_pDispInfo->m_saveAsDefault = args.Bool(0) ? 1 : 0;
        if (m_pSaveDefaultButton) m_pSaveDefaultButton->setChecked(args.Bool(0));
        return com::S_OK;
    case kSave:
        if (!Save()) return args.Fail(com::E_INVALIDARG, QStringLiteral("A page holds a value it cannot take."));
        return com::S_OK;
    default: return CQVPropSheet::InvokeMember(member, kind, args);
    }
}
