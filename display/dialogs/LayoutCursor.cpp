/*
 * Moves cursor and ROI settings between the display info and a page of controls. OnSetActive loads
 * the controls, and OnKillActive checks the handle size and then stores everything, so between the
 * two the controls alone hold the pending values. The macro members defined here also change
 * controls only, and rely on OnKillActive to carry the result into the data. The save-position box
 * is the exception in where it lives: it is read from and written to the object LayoutDefaults
 * returns, not the display info.
 */
#include "display/dialogs/LayoutCursor.h"

#include "display/DispInfo.h"
#include "display/GrafState.h"
#include "display/dialogs/LayoutGuids.h"
#include "display/dialogs/LayoutHost.h"
#include "platform/framework/dialogs/Controls.h"
#include "ui/MacroMap.h"
#include "ui/MacroRecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace fw;
using namespace ui;
using namespace layoutmap;

IMPLEMENT_DYNAMIC(CLayoutCursor, CLayoutPage)

namespace {

using K = CLayoutCursor;

enum Member : com::DISPID
{
    // Values count up from here, ending with kSetROIHandleSize at 108, so a member inserted in the
    // middle renumbers those after it.
    kSetCursorVisible = 101, // clear of the base interface's own numbers
    kSetSaveCursorPos,
    kSetCursorStyle,
    kSetCursorLineType,
    kSetROIHandlesIn,
    kSetROILineSolid,
    kSetROIInsideHatch,
    kSetROIHandleSize,
};
constexpr com::ParamInfo kBool[] = {{"bOn", com::VT_BOOL}};
constexpr com::ParamInfo kText[] = {{"text", com::VT_BSTR}};
constexpr com::ParamInfo kLong[] = {{"nSize", com::VT_I4}};
constexpr com::MemberInfo kMembers[] = {
    {"SetCursorVisible", kSetCursorVisible, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetSaveCursorPos", kSetSaveCursorPos, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetCursorStyle", kSetCursorStyle, com::INVOKE_FUNC, com::VT_EMPTY, kText},
    {"SetCursorLineType", kSetCursorLineType, com::INVOKE_FUNC, com::VT_EMPTY, kText},
    {"SetROIHandlesIn", kSetROIHandlesIn, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetROILineSolid", kSetROILineSolid, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetROIInsideHatch", kSetROIInsideHatch, com::INVOKE_FUNC, com::VT_EMPTY, kBool},
    {"SetROIHandleSize", kSetROIHandleSize, com::INVOKE_FUNC, com::VT_EMPTY, kLong},
};
const com::InterfaceInfo kInterface{"ILayoutCursor", LayoutInterfaceGuid(7), "Display Layout Cursor page", kMembers,
                                    &QVPropPageInterface(), false};

// "True"/"False" from the first radio of a pair.
template <UINT radio>
bool RadioArgument(MacroRecorder& owner, MacroFetch&, MacroValue& out)
{
    // The button asked is the template argument, not the one clicked, so both radios of a pair can
    // share one function. An owner of another type returns true with out unset.
    auto* page = dynamic_cast<CLayoutCursor*>(&owner);
    if (!page) return true;
    out = MacroValue::Text(page->IsDlgButtonChecked(radio) ? QStringLiteral("True") : QStringLiteral("False"));
    return false;
}

// Both radios of a pair name the same method and the same button to ask. A click on Outside
// therefore gives SetROIHandlesIn with "False", as the Inside radio is then off. For the interior
// the button asked is Hatch, although Clear stands first on the page, because the method's
// argument means hatched.
constexpr MacroMapEntry kEntries[] = {
    Entry(K::IDC_VISIBLE, MMT_CHECK, "SetCursorVisible", "Cursor visible = %s"),
    Entry(K::IDC_SAVE_CURSOR_POS, MMT_CHECK, "SetSaveCursorPos", "Save cursor position = %s"),
    Entry(K::IDC_STYLE, MMT_COMBO_TEXT, "SetCursorStyle", "Cursor Style = %s"),
    Entry(K::IDC_LINE_TYPE, MMT_COMBO_TEXT, "SetCursorLineType", "Cursor Line Type = %s"),
    Provided(K::IDC_HANDLES_INSIDE, MMT_BOOL, RadioArgument<K::IDC_HANDLES_INSIDE>, "SetROIHandlesIn", "ROI handles inside = %s"),
    Provided(K::IDC_HANDLES_OUTSIDE, MMT_BOOL, RadioArgument<K::IDC_HANDLES_INSIDE>, "SetROIHandlesIn", "ROI handles inside = %s"),
    Provided(K::IDC_OUTLINE_SOLID, MMT_BOOL, RadioArgument<K::IDC_OUTLINE_SOLID>, "SetROILineSolid", "ROI outline solid = %s"),
    Provided(K::IDC_OUTLINE_HATCH, MMT_BOOL, RadioArgument<K::IDC_OUTLINE_SOLID>, "SetROILineSolid", "ROI outline solid = %s"),
    Provided(K::IDC_INTERIOR_CLEAR, MMT_BOOL, RadioArgument<K::IDC_INTERIOR_HATCH>, "SetROIInsideHatch", "ROI inside hatch = %s"),
    Provided(K::IDC_INTERIOR_HATCH, MMT_BOOL, RadioArgument<K::IDC_INTERIOR_HATCH>, "SetROIInsideHatch", "ROI inside hatch = %s"),
    Entry(K::IDC_HANDLE_SIZE, MMT_EDIT_UINT, "SetROIHandleSize", "ROI handle size = %d"),
    MacroMapEnd()};

// The position in each list is the stored value: "Large Cross" is style 2 and "Dot" is line type
// 2. Reordering the strings would change what existing settings mean. "Off" must stay at 0, which
// the page treats as an invisible cursor.
const char* const kStyles[] = {"Off", "Small Cross", "Large Cross", "Horizontal Line", "Vertical Line"};
const char* const kLineTypes[] = {"Solid", "Dash", "Dot", "DashDot", "DashDotDot"};


} // namespace

const MacroMap CLayoutCursor::kMacroMap{kEntries, &CQVPropPage::kMacroMap};

CLayoutCursor::CLayoutCursor() : CLayoutPage(IDD, QStringLiteral("Cursor"), &kInterface)
{
    // A click only greys or frees the two combo boxes; the cursor style itself is settled in
    // OnKillActive.
    MapNotify(IDC_VISIBLE, BN_CLICKED, [this] { EnableCombos(); });
}

void CLayoutCursor::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QGridLayout(area);
    auto* cursor = new QGroupBox(QStringLiteral("Cursor"), area);
    auto* cursorGrid = new QGridLayout(cursor);
    cursorGrid->addWidget(AddControl(IDC_VISIBLE, new QCheckBox(QStringLiteral("Cursor Visible"), cursor)), 0, 0, 1, 2);
    cursorGrid->addWidget(new QLabel(QStringLiteral("Cursor Style"), cursor), 1, 0);
    auto* style = new QComboBox(cursor);
    for (const char* s : kStyles) style->addItem(QString::fromLatin1(s));
    cursorGrid->addWidget(AddControl(IDC_STYLE, style), 1, 1);
    cursorGrid->addWidget(new QLabel(QStringLiteral("Line Type"), cursor), 2, 0);
    auto* line = new QComboBox(cursor);
    for (const char* s : kLineTypes) line->addItem(QString::fromLatin1(s));
    cursorGrid->addWidget(AddControl(IDC_LINE_TYPE, line), 2, 1);
    cursorGrid->addWidget(AddControl(IDC_SAVE_CURSOR_POS, new QCheckBox(QStringLiteral("Save Cursor Position"), cursor)),
                          3, 0, 1, 2);
    page->addWidget(cursor, 0, 0);

    auto* roi = new QGroupBox(QStringLiteral("ROI"), area);
    auto* roiRows = new QVBoxLayout(roi);
    // Each pair gets a group box of its own because Qt makes radio buttons with the same parent
    // exclusive. With one shared parent, choosing an outline would clear the handles choice.
    auto pair = [&](const char* title, UINT a, const char* ta, UINT b, const char* tb) {
        auto* box = new QGroupBox(QString::fromLatin1(title), roi);
        auto* row = new QHBoxLayout(box);
        row->addWidget(AddControl(a, new QRadioButton(QString::fromLatin1(ta), box)));
        row->addWidget(AddControl(b, new QRadioButton(QString::fromLatin1(tb), box)));
        roiRows->addWidget(box);
    };
    pair("Handles", IDC_HANDLES_INSIDE, "Inside", IDC_HANDLES_OUTSIDE, "Outside");
    pair("Outline", IDC_OUTLINE_SOLID, "Solid", IDC_OUTLINE_HATCH, "Hatch");
    pair("Interior", IDC_INTERIOR_CLEAR, "Clear", IDC_INTERIOR_HATCH, "Hatch");
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Size"), roi));
    sizeRow->addWidget(AddControl(IDC_HANDLE_SIZE, new QLineEdit(roi)));
    // The spin control and the edit field have separate ids; OnSetActive joins them through
    // SetupSpin, which takes both.
    sizeRow->addWidget(AddControl(IDC_HANDLE_SIZE_SPIN, new CSpinStepper(roi)));
    roiRows->addLayout(sizeRow);
    page->addWidget(roi, 0, 1);
    // Spare height goes to the empty row 1, which keeps both groups at the top.
    page->setRowStretch(1, 1);
}

// Takes its answer from the check box, so the box must be set before this is called.
void CLayoutCursor::EnableCombos()
{
    const bool on = IsDlgButtonChecked(IDC_VISIBLE) != 0;
    EnableControl(IDC_STYLE, on);
    EnableControl(IDC_LINE_TYPE, on);
}

BOOL CLayoutCursor::OnSetActive()
{
    const Filling filling(this);
    if (CDispInfo* d = m_pDispInfo) {
        const CDataCursor& c = d->Cursor();
        // Visibility is not stored separately: any style other than 0 counts as visible.
        CheckDlgButton(IDC_VISIBLE, int32_t(c.style) != 0 ? 1 : 0);
        EnableCombos();
        ComboBox(IDC_STYLE).SetCurSel(int32_t(c.style));
        ComboBox(IDC_LINE_TYPE).SetCurSel(c.lineType);
        const CRoiRecord& r = d->Roi();
        // The limits 0 and 16 appear again in the macro call for the handle size, and the two
        // places must agree.
        SetupSpin(IDC_HANDLE_SIZE_SPIN, IDC_HANDLE_SIZE, 0, 16, r.handleSize);
        CheckRadioButton(IDC_HANDLES_INSIDE, IDC_HANDLES_OUTSIDE,
                         (r.style & ROI_RESIZE_INSIDE) ? IDC_HANDLES_INSIDE : IDC_HANDLES_OUTSIDE);
        // Both buttons of each pair are set from one bit, so exactly one is meant to be on. The
        // outline and handle bits are in style, while the interior bit is in the separate hatch
        // field.
        CheckDlgButton(IDC_HANDLES_INSIDE, (r.style & ROI_RESIZE_INSIDE) ? 1 : 0);
        CheckDlgButton(IDC_HANDLES_OUTSIDE, (r.style & ROI_RESIZE_INSIDE) ? 0 : 1);
        CheckDlgButton(IDC_OUTLINE_HATCH, (r.style & ROI_HATCHED_BORDER) ? 1 : 0);
        CheckDlgButton(IDC_OUTLINE_SOLID, (r.style & ROI_HATCHED_BORDER) ? 0 : 1);
        CheckDlgButton(IDC_INTERIOR_HATCH, (r.hatch & ROI_HATCH_INSIDE) ? 1 : 0);
        CheckDlgButton(IDC_INTERIOR_CLEAR, (r.hatch & ROI_HATCH_INSIDE) ? 0 : 1);
        // With no defaults object the box keeps the state it had.
        if (CGrafState* defaults = LayoutDefaults()) CheckDlgButton(IDC_SAVE_CURSOR_POS, defaults->GetKeepCursorPos() ? 1 : 0);
    }
    return CLayoutPage::OnSetActive();
}

BOOL CLayoutCursor::OnKillActive()
{
    // This check comes before any assignment, so a refused handle size leaves the display info
    // wholly unchanged.
    if (IsWindow() && m_pDispInfo && !CheckSpinEdit(IDC_HANDLE_SIZE_SPIN, IDC_HANDLE_SIZE, QStringLiteral("The handle size")))
        return FALSE;
    if (CDispInfo* d = m_pDispInfo; d && IsWindow()) {
        CDataCursor& c = d->Cursor();
        const int style = ComboBox(IDC_STYLE).GetCurSel();
        // Folds check box and list into one number. Visible with "Large Cross" gives 2; visible
        // with "Off", nothing selected (a negative index) or the box unticked gives 0. Since only
        // this number is kept, hiding the cursor also drops the chosen shape, and the list shows
        // "Off" at the next activation.
        c.style = IsDlgButtonChecked(IDC_VISIBLE) && style > 0 ? style : 0;
        // A negative index means no selection, and the stored line type then stays.
        if (const int line = ComboBox(IDC_LINE_TYPE).GetCurSel(); line >= 0) c.lineType = line;
        CRoiRecord& r = d->Roi();
        // All four bits are cleared first, then one of each pair is set, so opposites such as
        // solid and hatched never remain together. Other bits of style pass through untouched.
        r.style &= ~(ROI_SOLID_LINE | ROI_HATCHED_BORDER | ROI_RESIZE_INSIDE | ROI_RESIZE_OUTSIDE);
        r.style |= IsDlgButtonChecked(IDC_OUTLINE_HATCH) ? ROI_HATCHED_BORDER : ROI_SOLID_LINE;
        r.style |= IsDlgButtonChecked(IDC_HANDLES_INSIDE) ? ROI_RESIZE_INSIDE : ROI_RESIZE_OUTSIDE;
        r.hatch &= ~ROI_HATCH_INSIDE;
        if (IsDlgButtonChecked(IDC_INTERIOR_HATCH)) r.hatch |= ROI_HATCH_INSIDE;
        r.handleSize = SpinPos(IDC_HANDLE_SIZE_SPIN, IDC_HANDLE_SIZE);
        if (CGrafState* defaults = LayoutDefaults()) defaults->SetKeepCursorPos(IsDlgButtonChecked(IDC_SAVE_CURSOR_POS) ? 1 : 0);
    }
    return CLayoutPage::OnKillActive();
}

com::HRESULT CLayoutCursor::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    // Sets the two buttons to opposite states from the one Boolean argument; the first id is the
    // button that stands for true.
    auto radios = [&](UINT on, UINT off) {
        const bool value = args.Bool(0);
        CheckDlgButton(on, value ? 1 : 0);
        CheckDlgButton(off, value ? 0 : 1);
        return com::S_OK;
    };
    switch (member.memid) {
    case kSetCursorVisible:
        CheckDlgButton(IDC_VISIBLE, args.Bool(0) ? 1 : 0);
        return com::S_OK;
    case kSetSaveCursorPos:
        CheckDlgButton(IDC_SAVE_CURSOR_POS, args.Bool(0) ? 1 : 0);
        return com::S_OK;
    case kSetCursorStyle:
    case kSetCursorLineType: {
        const UINT combo = member.memid == kSetCursorStyle ? IDC_STYLE : IDC_LINE_TYPE;
        // A text that matches no entry gives a negative index; the selection then stays and the
        // call still returns S_OK.
        const int index = FindComboPrefix(combo, args.Str(0));
        if (index >= 0) ComboBox(combo).SetCurSel(index);
        return com::S_OK;
    }
    case kSetROIHandlesIn: return radios(IDC_HANDLES_INSIDE, IDC_HANDLES_OUTSIDE);
    case kSetROILineSolid: return radios(IDC_OUTLINE_SOLID, IDC_OUTLINE_HATCH);
    case kSetROIInsideHatch: return radios(IDC_INTERIOR_HATCH, IDC_INTERIOR_CLEAR);
    case kSetROIHandleSize:
        // Brings a macro's number into the range of the spin control: 40 becomes 16 and -3 becomes
        // 0.
        SetSpinPos(IDC_HANDLE_SIZE_SPIN, std::clamp(args.I4(0), 0, 16));
        return com::S_OK;
    default: return CLayoutPage::InvokeMember(member, kind, args);
    }
}
