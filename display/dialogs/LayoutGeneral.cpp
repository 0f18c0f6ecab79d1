/*
 * Chooses how data is displayed, as image, graph or 3D graph, and which axes, cross-sections and
 * window bars go with it. Changes reach the display info by two routes. Clicks on the type
 * controls and the two bar boxes act on it at once, the type through the SwitchTo methods, which
 * also adjust ranges or swap dimensions; axes and cross-sections wait in their check boxes until
 * OnKillActive. Macro calls set fields directly and share the SwitchTo methods with the clicks.
 * The window placement option belongs to the object from LayoutDefaults instead of the display
 * info.
 */
#include "display/dialogs/LayoutGeneral.h"

#include "display/DispInfo.h"
#include "display/GrafState.h"
#include "display/dialogs/LayoutGuids.h"
#include "display/dialogs/LayoutHost.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "ui/MacroMap.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace fw;
using namespace ui;
using namespace layoutmap;

IMPLEMENT_DYNAMIC(CLayoutGeneral, CLayoutPage)

namespace {

using G = CLayoutGeneral;


enum Member : com::DISPID
{
    // Values count up in this order to kSetSavePos at 111; inserting a member in the middle
    // renumbers the later ones.
    kSetAutoSelect = 101, // clear of the base interface's own numbers
    kSetInfoOn,
    kSetVToolOn,
    kSet3DGraph,
    kSetGraph,
    kSetImage,
    kSetXAXOn,
    kSetYAXOn,
    kSetHXSectOn,
    kSetVXSectOn,
    kSetSavePos,
};
constexpr com::ParamInfo kBool[] = {{"bOn", com::VT_BOOL}};
// The three type members take no argument, since each names its own target; the others take one
// Boolean.
constexpr com::MemberInfo kMembers[] = {
    {"SetAutoSelect", kSetAutoSelect, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetInfoOn", kSetInfoOn, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetVToolOn", kSetVToolOn, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"Set3DGraph", kSet3DGraph, com::INVOKE_FUNC, com::VT_EMPTY, {}},
    {"SetGraph", kSetGraph, com::INVOKE_FUNC, com::VT_EMPTY, {}},
    {"SetImage", kSetImage, com::INVOKE_FUNC, com::VT_EMPTY, {}},
    {"SetXAXOn", kSetXAXOn, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetYAXOn", kSetYAXOn, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetHXSectOn", kSetHXSectOn, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetVXSectOn", kSetVXSectOn, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetSavePos", kSetSavePos, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
};
const com::InterfaceInfo kInterface{"ILayoutGeneral", LayoutInterfaceGuid(1), "Display Layout General page",
                                    kMembers, &QVPropPageInterface(), false};

// Plain entries go with the methods without an argument, Check entries with those that take a
// Boolean. The method names have to match kMembers for a recorded call to find its member.
constexpr MacroMapEntry kEntries[] = {
    Plain(G::IDC_3D, "Set3DGraph", "Show file as 3D Graph"),
    Plain(G::IDC_GRAPH, "SetGraph", "Show file as 1-line Graph"),
    Plain(G::IDC_IMAGE, "SetImage", "Show file as image"),
    Check(G::IDC_AUTO_SELECT, "SetAutoSelect", "Set AutoSelect On = %s"),
    Check(G::IDC_INFO_BAR, "SetInfoOn", "Set Info Bar On = %s"),
    Check(G::IDC_TOOL_BAR, "SetVToolOn", "Set View Toolbar On = %s"),
    Check(G::IDC_X_AXIS, "SetXAXOn", "Set X Axis On = %s"),
    Check(G::IDC_Y_AXIS, "SetYAXOn", "Set Y Axis On = %s"),
    Check(G::IDC_H_XSECT, "SetHXSectOn", "Set X Cross-section On = %s"),
    Check(G::IDC_V_XSECT, "SetVXSectOn", "Set Y Cross-section On = %s"),
    Check(G::IDC_KEEP_PLACEMENT, "SetSavePos", "Set Save Window Position On = %s"),
    MacroMapEnd()};

} // namespace

const MacroMap CLayoutGeneral::kMacroMap{kEntries, &CQVPropPage::kMacroMap};

CLayoutGeneral::CLayoutGeneral() : CLayoutPage(IDD, QStringLiteral("General"), &kInterface)
{
    // The field is set on the click, and EnableRadios then follows the new state of the box.
    MapNotify(IDC_AUTO_SELECT, BN_CLICKED, [this] {
        if (m_pDispInfo) m_pDispInfo->m_autoSelect = IsDlgButtonChecked(IDC_AUTO_SELECT) ? 1 : 0;
        EnableRadios();
    });
    // This click and the tool bar one below are where user changes to these two fields are stored;
    // OnKillActive does not write them.
    MapNotify(IDC_INFO_BAR, BN_CLICKED, [this] {
        if (m_pDispInfo) m_pDispInfo->m_infoBarOn = IsDlgButtonChecked(IDC_INFO_BAR) ? 1 : 0;
    });
    MapNotify(IDC_TOOL_BAR, BN_CLICKED, [this] {
        if (m_pDispInfo) m_pDispInfo->m_toolBarOn = IsDlgButtonChecked(IDC_TOOL_BAR) ? 1 : 0;
    });
    MapNotify(IDC_3D, BN_CLICKED, [this] { SwitchTo3D(); });
    MapNotify(IDC_GRAPH, BN_CLICKED, [this] { SwitchToGraph(); });
    MapNotify(IDC_IMAGE, BN_CLICKED, [this] { SwitchToImage(); });
}

void CLayoutGeneral::SetDispInfo(CDispInfo* dispInfo, BOOL defaultsMode)
{
    CLayoutPage::SetDispInfo(dispInfo, defaultsMode);
    // Window mode is the opposite of defaults mode. SwitchTo3D uses it to hold back its message
    // when only defaults are being edited.
    m_bWindowMode = defaultsMode ? FALSE : TRUE;
}

void CLayoutGeneral::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QGridLayout(area);
    auto* type = new QGroupBox(QStringLiteral("Display Type"), area);
    auto* typeRows = new QVBoxLayout(type);
    typeRows->addWidget(AddControl(IDC_AUTO_SELECT, new QCheckBox(QStringLiteral("Auto Select"), type)));
    typeRows->addWidget(AddControl(IDC_IMAGE, new QRadioButton(QStringLiteral("Image"), type)));
    typeRows->addWidget(AddControl(IDC_GRAPH, new QRadioButton(QStringLiteral("Graph"), type)));
    typeRows->addWidget(AddControl(IDC_3D, new QRadioButton(QStringLiteral("3d Graph"), type)));
    // The type group spans rows 0 and 1 beside the two groups made by pair; the window group then
    // takes row 2 across both columns.
    page->addWidget(type, 0, 0, 2, 1);
    auto pair = [&](const char* title, UINT h, UINT v, int row) {
        auto* box = new QGroupBox(QString::fromLatin1(title), area);
        auto* rows = new QVBoxLayout(box);
        rows->addWidget(AddControl(h, new QCheckBox(QStringLiteral("Horizontal"), box)));
        rows->addWidget(AddControl(v, new QCheckBox(QStringLiteral("Vertical"), box)));
        page->addWidget(box, row, 1);
    };
    pair("Axes", IDC_X_AXIS, IDC_Y_AXIS, 0);
    pair("Cross Sections", IDC_H_XSECT, IDC_V_XSECT, 1);
    auto* bars = new QGroupBox(QStringLiteral("Window"), area);
    auto* barRows = new QVBoxLayout(bars);
    barRows->addWidget(AddControl(IDC_INFO_BAR, new QCheckBox(QStringLiteral("Info Bar"), bars)));
    barRows->addWidget(AddControl(IDC_TOOL_BAR, new QCheckBox(QStringLiteral("Tool Bar"), bars)));
    barRows->addWidget(AddControl(IDC_KEEP_PLACEMENT, new QCheckBox(QStringLiteral("Keep Window Placement"), bars)));
    page->addWidget(bars, 2, 0, 1, 2);
    page->setRowStretch(3, 1);
}

// The type can be picked by hand only while automatic selection is off. The state is read from the
// check box, so callers set that box first.
void CLayoutGeneral::EnableRadios()
{
    const bool manual = !IsDlgButtonChecked(IDC_AUTO_SELECT);
    for (UINT id : {UINT(IDC_IMAGE), UINT(IDC_GRAPH), UINT(IDC_3D)}) EnableControl(id, manual);
}

BOOL CLayoutGeneral::OnSetActive()
{
    const Filling filling(this);
    if (CDispInfo* d = m_pDispInfo) {
        // Cross-sections are not offered for a graph: both boxes are shown cleared and disabled,
        // whatever the stored flags say.
        const bool graph = d->m_pictureType == PELLAM_GRAPH;
        CheckDlgButton(IDC_X_AXIS, d->m_xAxisOn ? 1 : 0);
        CheckDlgButton(IDC_Y_AXIS, d->m_yAxisOn ? 1 : 0);
        CheckDlgButton(IDC_H_XSECT, d->m_hCrossSectionOn && !graph ? 1 : 0);
        CheckDlgButton(IDC_V_XSECT, d->m_vCrossSectionOn && !graph ? 1 : 0);
        EnableControl(IDC_H_XSECT, !graph);
        EnableControl(IDC_V_XSECT, !graph);
        CheckDlgButton(IDC_AUTO_SELECT, d->m_autoSelect ? 1 : 0);
        CheckDlgButton(IDC_IMAGE, d->m_pictureType == PELLAM_IMAGE ? 1 : 0);
        CheckDlgButton(IDC_GRAPH, graph ? 1 : 0);
        CheckDlgButton(IDC_3D, d->m_pictureType == PELLAM_3D ? 1 : 0);
        // Must come after the Auto Select box has been set above, because it reads that box.
        EnableRadios();
        CheckDlgButton(IDC_INFO_BAR, d->m_infoBarOn ? 1 : 0);
        CheckDlgButton(IDC_TOOL_BAR, d->m_toolBarOn ? 1 : 0);
        if (CGrafState* defaults = LayoutDefaults()) CheckDlgButton(IDC_KEEP_PLACEMENT, defaults->GetSaveWindowPos() ? 1 : 0);
    }
    return CLayoutPage::OnSetActive();
}

// Opens the whole second dimension and narrows the third to the cursor's plane. With 64 rows and
// indexZ 3, y runs from 1 to 64 and z from 3 to 3. Without a display info, or when the type is 3D
// already, nothing changes, so the current ranges survive a repeated click.
void CLayoutGeneral::SwitchTo3D()
{
    CDispInfo* d = m_pDispInfo;
    if (!d || d->m_pictureType == PELLAM_3D) return;
    // The message only informs; the switch goes on after OK.
    if (m_bWindowMode && d->m_dataSize.y == 1.0 && d->m_dataSize.z == 1.0)
        fw::MessageBox(QStringLiteral("Only 1 Strip Available"), QString(), MB_OK | MB_ICONINFORMATION);
    d->m_pictureType = PELLAM_3D;
    d->m_visibleLow.y = 1.0;
    d->m_visibleHigh.y = d->m_dataSize.y;
    d->m_visibleLow.z = d->m_visibleHigh.z = double(d->Cursor().indexZ);
}

// A graph shows a single row, so both ends of the y range move to the cursor: indexY 12 gives 12
// to 12. If the type is a graph already, the early return keeps the present range.
void CLayoutGeneral::SwitchToGraph()
{
    CDispInfo* d = m_pDispInfo;
    if (!d || d->m_pictureType == PELLAM_GRAPH) return;
    d->m_visibleLow.y = d->m_visibleHigh.y = double(d->Cursor().indexY);
    d->m_pictureType = PELLAM_GRAPH;
}

void CLayoutGeneral::SwitchToImage()
{
    CDispInfo* d = m_pDispInfo;
    if (!d) return;
    d->m_pictureType = PELLAM_IMAGE;
    // For any frame other than 1, y and z trade places in both the data size and the cursor, which
    // keeps the cursor on the same data element. Sizes y 5 and z 64 with cursor 2 and 30 become 64
    // and 5 with cursor 30 and 2. Setting the frame to 1 afterwards stops a second call from
    // swapping them back.
    if (d->m_plotFrame != 1) {
        std::swap(d->m_dataSize.y, d->m_dataSize.z);
        std::swap(d->Cursor().indexY, d->Cursor().indexZ);
        d->m_plotFrame = 1;
    }
}

BOOL CLayoutGeneral::OnKillActive()
{
    // Without a window there are no check boxes to read, so the stored settings are left alone.
    if (CDispInfo* d = m_pDispInfo; d && IsWindow()) {
        d->m_xAxisOn = IsDlgButtonChecked(IDC_X_AXIS) ? 1 : 0;
        d->m_yAxisOn = IsDlgButtonChecked(IDC_Y_AXIS) ? 1 : 0;
        d->m_hCrossSectionOn = IsDlgButtonChecked(IDC_H_XSECT) ? 1 : 0;
        d->m_vCrossSectionOn = IsDlgButtonChecked(IDC_V_XSECT) ? 1 : 0;
        d->m_autoSelect = IsDlgButtonChecked(IDC_AUTO_SELECT) ? 1 : 0;
        if (CGrafState* defaults = LayoutDefaults()) {
            // The new setting is stored first because the condition below reads it back: ticking
            // the box saves the active window's state on this same exit from the page.
            defaults->SetSaveWindowPos(IsDlgButtonChecked(IDC_KEEP_PLACEMENT) ? 1 : 0);
            ILayoutHost* host = GetLayoutHost();
            // A missing host or no active data window gives null here, and the saving step is
            // skipped.
            if (QWidget* active = host ? host->ActiveDataWindow() : nullptr; active && defaults->GetSaveWindowPos())
                host->SaveWindowState(active);
        }
        d->IsImage();
    }
    return CLayoutPage::OnKillActive();
}

com::HRESULT CLayoutGeneral::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    CDispInfo* d = m_pDispInfo;
    // One helper serves all the plain flags by taking a pointer to the field. Without a display
    // info only the check box changes, and a check id of 0 means that no box is touched.
    auto flag = [&](int32_t CDispInfo::*field, UINT check) {
        const bool on = args.Bool(0);
        if (d) d->*field = on ? 1 : 0;
        if (check) CheckDlgButton(check, on ? 1 : 0);
        return com::S_OK;
    };
    switch (member.memid) {
    case kSetAutoSelect:
        // The helper's result is dropped here because the radios still have to follow the box it
        // has just set.
        flag(&CDispInfo::m_autoSelect, IDC_AUTO_SELECT);
        EnableRadios();
        return com::S_OK;
    case kSetInfoOn: return flag(&CDispInfo::m_infoBarOn, 0);
    case kSetVToolOn: return flag(&CDispInfo::m_toolBarOn, 0);
    case kSet3DGraph:
        // A macro call involves no click, so the radio buttons are set here before the shared
        // switch method runs.
        CheckRadioButton(IDC_IMAGE, IDC_3D, IDC_3D);
        SwitchTo3D();
        return com::S_OK;
    case kSetGraph:
        CheckRadioButton(IDC_IMAGE, IDC_3D, IDC_GRAPH);
        SwitchToGraph();
        return com::S_OK;
    case kSetImage:
        CheckRadioButton(IDC_IMAGE, IDC_3D, IDC_IMAGE);
        SwitchToImage();
        return com::S_OK;
    case kSetXAXOn: return flag(&CDispInfo::m_xAxisOn, IDC_X_AXIS);
    case kSetYAXOn: return flag(&CDispInfo::m_yAxisOn, IDC_Y_AXIS);
    case kSetHXSectOn: return flag(&CDispInfo::m_hCrossSectionOn, IDC_H_XSECT);
    case kSetVXSectOn: return flag(&CDispInfo::m_vCrossSectionOn, IDC_V_XSECT);
    case kSetSavePos:
        CheckDlgButton(IDC_KEEP_PLACEMENT, args.Bool(0) ? 1 : 0);
        // The option is stored immediately as well as shown in the box; OnKillActive later writes
        // the box's state again. The active window's state is saved only there, not by this call.
        if (CGrafState* defaults = LayoutDefaults()) defaults->SetSaveWindowPos(args.Bool(0) ? 1 : 0);
        return com::S_OK;
    default: return CLayoutPage::InvokeMember(member, kind, args);
    }
}
