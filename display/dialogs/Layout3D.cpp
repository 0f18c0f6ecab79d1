/*
 * Connects the 3-D graph settings of a CDispInfo with a property page, a macro map and a script
 * interface. OnInitDialog and OnSetActive copy the picture's values into the controls, and OnOK
 * copies the offsets, options and spacing back. The stacking mode and the graphical Z adjustment
 * skip that round trip, because their click handlers write the picture at once. OnSetActive
 * therefore remembers the mode it found, and OnKillActive exchanges the Y and Z dimensions if the
 * mode has changed since. Script calls enter through InvokeMember, which writes both picture and
 * control for the values that OnOK stores, so that a later OnOK does not bring old ones back.
 */
#include "display/dialogs/Layout3D.h"

#include "display/DispInfo.h"
#include "display/dialogs/LayoutGuids.h"
#include "platform/framework/dialogs/Controls.h"
#include "ui/MacroMap.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace fw;
using namespace ui;
using namespace layoutmap;

IMPLEMENT_DYNAMIC(CLayout3D, CLayoutPage)

namespace {

using P = CLayout3D;

// The numbers count up from 101 in this order, so an entry inserted in the middle renumbers those
// after it. kMembers ties them to script names and InvokeMember switches on them.
enum Member : com::DISPID
{
    kSetMultiFrame = 101, // clear of the base interface's own numbers
    kSetMultiStrip,
    kSetZAxis,
    kSetHideLines,
    kSetHideSurf,
    kSetHiliteCursor,
    kSetMarkersOn,
    kSetMarkerInterval,
};
constexpr com::ParamInfo kBool[] = {{"bOn", com::VT_BOOL}};
constexpr com::ParamInfo kLong[] = {{"nValue", com::VT_I4}};
// The order here fixes the argument positions that InvokeMember reads: x is argument 0, y is
// argument 1.
constexpr com::ParamInfo kXY[] = {{"x", com::VT_I4}, {"y", com::VT_I4}};
constexpr com::MemberInfo kMembers[] = {
    {"SetMultiFrame", kSetMultiFrame, com::INVOKE_FUNC, com::VT_EMPTY, {}},
    {"SetMultiStrip", kSetMultiStrip, com::INVOKE_FUNC, com::VT_EMPTY, {}},
    {"SetZAxis", kSetZAxis, com::INVOKE_FUNC, com::VT_EMPTY, kXY},
    {"SetHideLines", kSetHideLines, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetHideSurf", kSetHideSurf, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetHiliteCursor", kSetHiliteCursor, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetMarkersOn", kSetMarkersOn, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetMarkerInterval", kSetMarkerInterval, com::INVOKE_FUNC, com::VT_EMPTY, kLong},
};
const com::InterfaceInfo kInterface{"ILayout3D", LayoutInterfaceGuid(4), "Display Layout 3D page", kMembers,
                                    &QVPropPageInterface(), false};

constexpr std::uint32_t kZAxisEdits[] = {P::IDC_Z_X, P::IDC_Z_Y};
// The edits and spins of both offsets share this one entry form. Its two arguments come from both
// edits in kZAxisEdits, so a change to X alone still produces a complete SetZAxis line with the
// current Y.
constexpr MacroMapEntry ZAxis(UINT id)
{
    return MacroMapEntry{.firstId = id,
                         .valueType = MMT_EDIT_UINT,
                         .argCount = 2,
                         .sourcePointer = kZAxisEdits,
                         .methodName = "SetZAxis",
                         .helpText = "Z Axis X,Y = %d,%d",
                         .flags = MMF_REPLACE_SAME_HEAD};
}
constexpr MacroMapEntry kEntries[] = {
    Plain(P::IDC_MULTI_FRAME, "SetMultiFrame", "3DGraph shows one strip from multiple frames"),
    Plain(P::IDC_MULTI_STRIP, "SetMultiStrip", "3DGraph shows multiple strips from one frame"),
    ZAxis(P::IDC_Z_X_SPIN),
    ZAxis(P::IDC_Z_Y_SPIN),
    ZAxis(P::IDC_Z_X),
    ZAxis(P::IDC_Z_Y),
    Check(P::IDC_HIDE_LINES, "SetHideLines", "Set Hidden Line removal On = %s"),
    Check(P::IDC_HIDDEN_SURFACES, "SetHideSurf", "Set Hidden Surface removal On = %s"),
    Check(P::IDC_HILITE_CURSOR, "SetHiliteCursor", "Set Highlight cursor curve On = %s"),
    Check(P::IDC_MARKERS, "SetMarkersOn", "Set 3D marker curves On = %s"),
    Entry(P::IDC_SPACING, MMT_EDIT_UINT, "SetMarkerInterval", "Set 3D marker curve spacing to %d"),
    MacroMapEnd()};


} // namespace

// The second argument chains to the base page's map, so this table holds only what the 3-D page
// adds.
const MacroMap CLayout3D::kMacroMap{kEntries, &CQVPropPage::kMacroMap};

// The two mode handlers store 0 for one strip through several frames and 1 for several strips of
// one frame. They leave the dimensions alone; exchanging those is left to OnKillActive, so
// switching back and forth before leaving the page has no effect on them.
CLayout3D::CLayout3D() : CLayoutPage(IDD, QStringLiteral("3D Layout"), &kInterface)
{
    MapNotify(IDC_MULTI_FRAME, BN_CLICKED, [this] {
        if (m_pDispInfo) m_pDispInfo->m_plotFrame = 0;
    });
    MapNotify(IDC_MULTI_STRIP, BN_CLICKED, [this] {
        if (m_pDispInfo) m_pDispInfo->m_plotFrame = 1;
    });
    // Turning the adjustment on also clears m_initAutoscale; turning it off does not set that flag
    // again. EnableZOffsets comes last because it reads the m_zEndActive stored here.
    MapNotify(IDC_ADJUST_Z, BN_CLICKED, [this] {
        if (!m_pDispInfo) return;
        m_pDispInfo->m_zEndActive = IsDlgButtonChecked(IDC_ADJUST_Z) ? 1 : 0;
        if (m_pDispInfo->m_zEndActive) m_pDispInfo->m_initAutoscale = 0;
        EnableZOffsets();
    });
}

// Attaching a picture, even one with the adjustment active, starts with graphical Z adjustment
// off. The pointer may be null.
void CLayout3D::SetDispInfo(CDispInfo* dispInfo, BOOL defaultsMode)
{
    CLayoutPage::SetDispInfo(dispInfo, defaultsMode);
    m_bWindowMode = defaultsMode ? FALSE : TRUE;
    if (dispInfo) dispInfo->m_zEndActive = 0;
}

void CLayout3D::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QGridLayout(area);
    auto* mode = new QGroupBox(QStringLiteral("3D Graph Mode"), area);
    auto* modeRows = new QVBoxLayout(mode);
    modeRows->addWidget(AddControl(IDC_MULTI_STRIP, new QRadioButton(QStringLiteral("Multi-strip, same frame"), mode)));
    modeRows->addWidget(AddControl(IDC_MULTI_FRAME, new QRadioButton(QStringLiteral("Same strip, multi-frame"), mode)));
    page->addWidget(mode, 0, 0);

    auto* axis = new QGroupBox(QStringLiteral("Z Axis Endpoint"), area);
    auto* axisGrid = new QGridLayout(axis);
    axisGrid->addWidget(new QLabel(QStringLiteral("% X:"), axis), 0, 0);
    axisGrid->addWidget(AddControl(IDC_Z_X, new QLineEdit(axis)), 0, 1);
    axisGrid->addWidget(AddControl(IDC_Z_X_SPIN, new CSpinStepper(axis)), 0, 2);
    axisGrid->addWidget(new QLabel(QStringLiteral("% Y:"), axis), 1, 0);
    axisGrid->addWidget(AddControl(IDC_Z_Y, new QLineEdit(axis)), 1, 1);
    axisGrid->addWidget(AddControl(IDC_Z_Y_SPIN, new CSpinStepper(axis)), 1, 2);
    axisGrid->addWidget(AddControl(IDC_ADJUST_Z, new QCheckBox(QStringLiteral("  Adjust Z Graphically"), axis)), 2, 0,
                        1, 3);
    page->addWidget(axis, 0, 1);

    auto* options = new QGroupBox(QStringLiteral("Options"), area);
    auto* optionGrid = new QGridLayout(options);
    optionGrid->addWidget(AddControl(IDC_HIDE_LINES, new QCheckBox(QStringLiteral("Remove Hidden Lines"), options)), 0, 0);
    optionGrid->addWidget(
        AddControl(IDC_HIDDEN_SURFACES, new QCheckBox(QStringLiteral("Show Hidden Surfaces"), options)), 1, 0);
    optionGrid->addWidget(
        AddControl(IDC_HILITE_CURSOR, new QCheckBox(QStringLiteral("Highlight cursor curve"), options)), 2, 0);
    optionGrid->addWidget(AddControl(IDC_MARKERS, new QCheckBox(QStringLiteral("Marker Curves On"), options)), 0, 1);
    optionGrid->addWidget(new QLabel(QStringLiteral("Curve Spacing:"), options), 1, 1);
    optionGrid->addWidget(AddControl(IDC_SPACING, new QLineEdit(options)), 1, 2);
    optionGrid->addWidget(AddControl(IDC_SPACING_SPIN, new CSpinStepper(options)), 1, 3);
    page->addWidget(options, 1, 0, 1, 2);
    // The empty third row takes the spare height, which keeps the groups together at the top.
    page->setRowStretch(2, 1);
}

// Fills the controls whose values depend only on stored settings. The mode radios, the curve
// spacing and the adjustment box wait for OnSetActive, since they depend on the image flag, the
// visible range and the picture type at that moment.
BOOL CLayout3D::OnInitDialog()
{
    const Filling filling(this);
    CLayoutPage::OnInitDialog();
    if (CDispInfo* d = m_pDispInfo) {
        SetupSpin(IDC_Z_X_SPIN, IDC_Z_X, -90, 90, d->m_zOffsetX);
        SetupSpin(IDC_Z_Y_SPIN, IDC_Z_Y, -90, 90, d->m_zOffsetY);
        CheckDlgButton(IDC_HIDDEN_SURFACES, d->m_hiddenSurface ? 1 : 0);
        // The box has the opposite sense to the field: m_hiddenLine 0 shows as checked. OnOK and
        // the SetHideLines script call invert it the same way, so all three must change together.
        CheckDlgButton(IDC_HIDE_LINES, d->m_hiddenLine ? 0 : 1);
        CheckDlgButton(IDC_HILITE_CURSOR, d->m_mark3d ? 1 : 0);
        CheckDlgButton(IDC_MARKERS, d->m_markCurves ? 1 : 0);
    }
    return TRUE;
}

// While the Z endpoint is adjusted graphically, typed offsets are locked out. Without a picture
// the four controls stay enabled.
void CLayout3D::EnableZOffsets()
{
    const bool free = !m_pDispInfo || !m_pDispInfo->m_zEndActive;
    for (UINT id : {UINT(IDC_Z_X_SPIN), UINT(IDC_Z_X), UINT(IDC_Z_Y_SPIN), UINT(IDC_Z_Y)}) EnableControl(id, free);
}

// Refreshes the state that can differ from one activation to the next. The order matters: the
// image rule may change m_plotFrame, and both the radios and the remembered mode must see the
// result.
BOOL CLayout3D::OnSetActive()
{
    const Filling filling(this);
    if (CDispInfo* d = m_pDispInfo) {
        // An image picture is held to the strips-of-one-frame mode, so the other radio is disabled
        // and the field is forced to match.
        if (d->GetImageFlag()) {
            d->m_plotFrame = 1;
            EnableControl(IDC_MULTI_FRAME, false);
        } else {
            EnableControl(IDC_MULTI_FRAME, true);
        }
        CheckDlgButton(IDC_MULTI_STRIP, d->m_plotFrame ? 1 : 0);
        CheckDlgButton(IDC_MULTI_FRAME, d->m_plotFrame ? 0 : 1);
        // The spacing may run up to the number of index steps across the visible Y range, but its
        // upper limit is at least 2. Indexes 10 and 60 give 1 to 50; equal indexes give a span of
        // 0 and thus 1 to 2.
        const int span = std::abs(TruncIndex(d->m_visibleHigh.y) - TruncIndex(d->m_visibleLow.y));
        SetupSpin(IDC_SPACING_SPIN, IDC_SPACING, 1, span >= 2 ? span : 2, d->m_markStep);
        EnableControl(IDC_ADJUST_Z, m_bWindowMode && d->m_pictureType == PELLAM_3D);
        CheckDlgButton(IDC_ADJUST_Z, d->m_zEndActive ? 1 : 0);
        EnableZOffsets();
        // Taken after the image rule above, so a mode forced there does not count as a change when
        // the page is left.
        m_bInitialPlotFrame = d->m_plotFrame ? TRUE : FALSE;
    }
    return CLayoutPage::OnSetActive();
}

// Checks the typed numbers first and returns FALSE at the first that fails, before anything is
// exchanged. Without a window there is nothing typed to check, but a mode change made by script is
// still carried out.
BOOL CLayout3D::OnKillActive()
{
    if (IsWindow() && m_pDispInfo &&
        !(CheckSpinEdit(IDC_Z_X_SPIN, IDC_Z_X, QStringLiteral("The Z axis X offset")) &&
          CheckSpinEdit(IDC_Z_Y_SPIN, IDC_Z_Y, QStringLiteral("The Z axis Y offset")) &&
          CheckNumber(IDC_SPACING, QStringLiteral("The curve spacing"), true)))
        return FALSE;
    // Y is the dimension within one graph and Z the one it stacks along, so a new mode swaps their
    // roles. Size, both visible limits and the cursor must move together: with sizes Y 100 and Z
    // 5, the result is Y 5 and Z 100, and a limit or cursor left behind would index the wrong
    // dimension.
    if (CDispInfo* d = m_pDispInfo; d && (d->m_plotFrame ? TRUE : FALSE) != m_bInitialPlotFrame) {
        std::swap(d->m_dataSize.y, d->m_dataSize.z);
        std::swap(d->m_visibleHigh.y, d->m_visibleHigh.z);
        std::swap(d->m_visibleLow.y, d->m_visibleLow.z);
        std::swap(d->Cursor().indexY, d->Cursor().indexZ);
        // Without this update the next call would see the same difference and swap the dimensions
        // back.
        m_bInitialPlotFrame = d->m_plotFrame ? TRUE : FALSE;
    }
    return CLayoutPage::OnKillActive();
}

// Reads the controls only if the window exists; otherwise the picture keeps its values, including
// those set by script. The mode and the adjustment flag are absent here because their handlers
// have already stored them.
void CLayout3D::OnOK()
{
    if (CDispInfo* d = m_pDispInfo; d && IsWindow()) {
        // The spins run from -90 to 90, which fits the 16-bit cast.
        d->m_zOffsetX = static_cast<std::int16_t>(SpinPos(IDC_Z_X_SPIN, IDC_Z_X));
        d->m_zOffsetY = static_cast<std::int16_t>(SpinPos(IDC_Z_Y_SPIN, IDC_Z_Y));
        d->m_hiddenSurface = IsDlgButtonChecked(IDC_HIDDEN_SURFACES) ? 1 : 0;
        d->m_hiddenLine = IsDlgButtonChecked(IDC_HIDE_LINES) ? 0 : 1;
        d->m_mark3d = IsDlgButtonChecked(IDC_HILITE_CURSOR) ? 1 : 0;
        d->m_markCurves = IsDlgButtonChecked(IDC_MARKERS) ? 1 : 0;
        // The floor of 1 keeps a zero or negative step out of the picture.
        d->m_markStep = std::max(1, SpinPos(IDC_SPACING_SPIN, IDC_SPACING));
    }
    CLayoutPage::OnOK();
}

// Works with or without a picture: each write to the picture is guarded by d. Members not handled
// here go on to the base page.
com::HRESULT CLayout3D::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    CDispInfo* d = m_pDispInfo;
    // Sets a check box and its field from argument 0. With inverted set, True stores 0:
    // SetHideLines(True) checks the box and gives m_hiddenLine 0, matching OnInitDialog.
    auto check = [&](UINT id, int32_t CDispInfo::*field, bool inverted) {
        const bool on = args.Bool(0);
        CheckDlgButton(id, on ? 1 : 0);
        if (d) d->*field = (on != inverted) ? 1 : 0;
    };
    switch (member.memid) {
    case kSetMultiFrame:
        if (d) d->m_plotFrame = 0;
        return com::S_OK;
    case kSetMultiStrip:
        if (d) d->m_plotFrame = 1;
        return com::S_OK;
    case kSetZAxis: {
        // Values outside the spin range are cut, not refused: SetZAxis 120,-100 stores 90 and -90.
        const int x = std::clamp(args.I4(0), -90, 90), y = std::clamp(args.I4(1), -90, 90);
        if (d) {
            d->m_zOffsetX = x;
            d->m_zOffsetY = y;
        }
        SetSpinPos(IDC_Z_X_SPIN, x);
        SetSpinPos(IDC_Z_Y_SPIN, y);
        return com::S_OK;
    }
    case kSetHideLines: check(IDC_HIDE_LINES, &CDispInfo::m_hiddenLine, true); return com::S_OK;
    case kSetHideSurf: check(IDC_HIDDEN_SURFACES, &CDispInfo::m_hiddenSurface, false); return com::S_OK;
    case kSetHiliteCursor: check(IDC_HILITE_CURSOR, &CDispInfo::m_mark3d, false); return com::S_OK;
    // Besides the field and the box, this marks the picture's bitmap stale, as the marker interval
    // does below.
    case kSetMarkersOn:
        check(IDC_MARKERS, &CDispInfo::m_markCurves, false);
        if (d) d->SetBitmapStale(1);
        return com::S_OK;
    case kSetMarkerInterval: {
        // Clamped into the spin's range, never below 1.
        CSpinStepper* s = Stepper(IDC_SPACING_SPIN);
        // With the stepper present, its maximum is the limit: for a range up to 50, an argument of
        // 500 becomes 50. Without it the argument sets its own limit, so 500 stays 500 while -3
        // becomes 1.
        const int high = s ? std::max(1, s->GetRangeMax()) : std::max(1, args.I4(0));
        const int value = std::clamp(args.I4(0), 1, high);
        if (d) {
            d->m_markStep = value;
            d->SetBitmapStale(1);
        }
        SetSpinPos(IDC_SPACING_SPIN, value);
        return com::S_OK;
    }
    default: return CLayoutPage::InvokeMember(member, kind, args);
    }
}
