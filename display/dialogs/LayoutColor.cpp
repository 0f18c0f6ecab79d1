/*
 * Edits a private copy of eight display colours through a colour dialog and offers the same
 * changes to macros. SetDispInfo fills the copy, CreateControls and OnInitDialog build and fill
 * the controls, ChooseColor replaces one entry, and OnKillActive writes all eight back. A position
 * in kElements is also the index into m_colors, into the display info's colours and in the
 * SetColor macro, so these orders must stay in step. The print flag has no private copy: a click
 * changes only the check box until the page is left, while a macro also sets the display info at
 * once.
 */
#include "display/dialogs/LayoutColor.h"

#include "display/DispInfo.h"
#include "display/dialogs/LayoutGuids.h"
#include "platform/framework/dialogs/ColorDialog.h"
#include "ui/MacroMap.h"
#include "ui/MacroRecorder.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QPushButton>

using namespace fw;
using namespace ui;

IMPLEMENT_DYNAMIC(CLayoutColor, CLayoutPage)

const std::array<CLayoutColor::Element, 8> CLayoutColor::kElements{{
    {1189, 2260, "Normal Graphs"},
    {1193, 2262, "Cursor"},
    {1198, 2264, "Background"},
    {1203, 2265, "Axis"},
    {1207, 2267, "Active 3D Graph"},
    {1211, 2269, "Marker Graphs"},
    {1215, 2270, "Normal Hidden Surface"},
    {1219, 2271, "Marker Hidden Surface"},
}};

namespace {

using C = CLayoutColor;

enum Member : com::DISPID
{
    kColorPrint = 101, // clear of the base interface's own numbers
    kSetColor,
};
constexpr com::ParamInfo kBool[] = {{"newVal", com::VT_BOOL}};
constexpr com::ParamInfo kIndexColor[] = {{"nIndex", com::VT_I4}, {"nColor", com::VT_I4}};
// Reading and writing ColorPrint share the number 101, so InvokeMember tells them apart by the
// invoke kind.
constexpr com::MemberInfo kMembers[] = {
    {"ColorPrint", kColorPrint, com::INVOKE_PROPERTYGET, com::VT_BOOL, {}},
    {"ColorPrint", kColorPrint, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kBool},
    {"SetColor", kSetColor, com::INVOKE_FUNC, com::VT_EMPTY, kIndexColor},
};
const com::InterfaceInfo kInterface{"ILayoutColor", LayoutInterfaceGuid(6), "Display Layout Color page", kMembers,
                                    &QVPropPageInterface(), false};

// Index and colour of the last colour dialog.
bool ColorArgument(MacroRecorder& owner, MacroFetch& fetch, MacroValue& out)
{
    // An owner of another type gets true back with out left unset; false goes with a filled value.
    auto* page = dynamic_cast<CLayoutColor*>(&owner);
    if (!page) return true;
    // Argument 0 is the index, any other the colour. After a choice with button 2264, the third
    // element, they are 2 and the new colour.
    out = fetch.argNumber == 0 ? MacroValue::Int(page->LastIndex()) : MacroValue::Int(std::int32_t(page->LastColor()));
    return false;
}

// A cancelled colour dialog records nothing.
bool SkipUnchosen(MacroRecorder& owner, const MacroMapEntry&, std::uint32_t, int)
{
    auto* page = dynamic_cast<CLayoutColor*>(&owner);
    return !page || !page->ColorChosen();
}

constexpr MacroMapEntry SetColor(UINT id, const char* help)
{
    return MacroMapEntry{.firstId = id,
                         .valueType = MMT_I32,
                         .argCount = 2,
                         .argumentProvider = ColorArgument,
                         .methodName = "SetColor",
                         .helpText = help,
                         .skipTest = SkipUnchosen};
}
// The first eight ids repeat the button ids in kElements. A button id changed in one table must
// change in the other, or its entry here no longer belongs to a button.
constexpr MacroMapEntry kEntries[] = {
    SetColor(2260, "Set normal graph color"),
    SetColor(2262, "Set cursor color"),
    SetColor(2264, "Set background color"),
    SetColor(2265, "Set axis color"),
    SetColor(2267, "Set active 3D curve color"),
    SetColor(2269, "Set interval marker curve color"),
    SetColor(2270, "Set hidden line color"),
    SetColor(2271, "Set hidden line marker curve color"),
    MacroMapEntry{.firstId = C::IDC_PRINT_COLOR,
                  .valueType = MMT_CHECK,
                  .argCount = 1,
                  .methodName = "ColorPrint",
                  .helpText = "Set print in color",
                  .flags = MMF_PROPERTY | MMF_ASSIGN | MMF_REPLACE_SAME_HEAD},
    MacroMapEnd()};

} // namespace

const MacroMap CLayoutColor::kMacroMap{kEntries, &CQVPropPage::kMacroMap};

CLayoutColor::CLayoutColor() : CLayoutPage(IDD, QStringLiteral("Color"), &kInterface)
{
    // The lambda copies i, so each button keeps its own index after the loop has ended.
    for (int i = 0; i < int(kElements.size()); ++i)
        MapNotify(kElements[i].button, BN_CLICKED, [this, i] { ChooseColor(i); });
}

void CLayoutColor::SetDispInfo(CDispInfo* dispInfo, BOOL flag)
{
    CLayoutPage::SetDispInfo(dispInfo, flag);
    // With a null display info the colours from the previous call stay in place.
    if (dispInfo)
        for (int i = 0; i < int(m_colors.size()); ++i) m_colors[i] = dispInfo->m_colours[i];
}

void CLayoutColor::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* grid = new QGridLayout(area);
    for (int i = 0; i < int(kElements.size()); ++i) {
        auto* swatch = new QFrame(area);
        swatch->setFrameShape(QFrame::Box);
        swatch->setMinimumSize(40, 18);
        // Qt paints a child's palette background only with this set; without it the colour from
        // PaintSwatches would not show.
        swatch->setAutoFillBackground(true);
        // Elements fill two blocks of four rows, swatch left of button: element 5 lands in row 1,
        // columns 2 and 3.
        grid->addWidget(AddControl(kElements[i].swatch, swatch), i % 4, (i / 4) * 2);
        grid->addWidget(AddControl(kElements[i].button, new QPushButton(QString::fromLatin1(kElements[i].text), area)),
                        i % 4, (i / 4) * 2 + 1);
    }
    grid->addWidget(AddControl(IDC_PRINT_COLOR, new QCheckBox(QStringLiteral("Print in Color"), area)), 4, 0, 1, 4);
    grid->setRowStretch(5, 1);
}

void CLayoutColor::PaintSwatches()
{
    for (int i = 0; i < int(kElements.size()); ++i) {
        QWidget* swatch = GetControl(kElements[i].swatch);
        if (!swatch) continue;
        QPalette palette = swatch->palette();
        const gdi::COLORREF c = m_colors[i];
        palette.setColor(QPalette::Window, QColor(gdi::GetRValue(c), gdi::GetGValue(c), gdi::GetBValue(c)));
        swatch->setPalette(palette);
        swatch->update();
    }
}

BOOL CLayoutColor::OnInitDialog()
{
    const Filling filling(this);
    CLayoutPage::OnInitDialog();
    // The swatches need no such guard, as PaintSwatches reads m_colors, which starts out as zeros.
    if (m_pDispInfo) CheckDlgButton(IDC_PRINT_COLOR, m_pDispInfo->m_printColour ? 1 : 0);
    PaintSwatches();
    return TRUE;
}

void CLayoutColor::ChooseColor(int index)
{
    CColorDialog dialog(m_colors[index], CC_RGBINIT, this);
    m_bColorChosen = dialog.DoModal() == IDOK ? 1 : 0;
    if (m_bColorChosen) m_colors[index] = dialog.GetColor();
    // Index and colour are stored after a cancel too, when the colour is the unchanged one. Only
    // m_bColorChosen, set anew by each dialog, tells the two outcomes apart.
    m_lastIndex = index;
    m_lastColor = m_colors[index];
    PaintSwatches();
}

BOOL CLayoutColor::OnKillActive()
{
    if (CDispInfo* d = m_pDispInfo) {
        for (int i = 0; i < int(m_colors.size()); ++i) d->m_colours[i] = m_colors[i];
        // The colours come from a member array and can be written without a window, but the print
        // flag exists only in the check box. With no window the stored flag is kept.
        if (IsWindow()) d->m_printColour = IsDlgButtonChecked(IDC_PRINT_COLOR) ? 1 : 0;
    }
    return CLayoutPage::OnKillActive();
}

com::HRESULT CLayoutColor::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    switch (member.memid) {
    case kColorPrint:
        if (kind == com::INVOKE_PROPERTYGET) {
            args.Result() = com::Variant::Bool(m_pDispInfo && m_pDispInfo->m_printColour);
        } else {
            if (m_pDispInfo) m_pDispInfo->m_printColour = args.Bool(0) ? 1 : 0;
            CheckDlgButton(IDC_PRINT_COLOR, args.Bool(0) ? 1 : 0);
        }
        return com::S_OK;
    case kSetColor: {
        const int index = args.I4(0);
        // An index outside 0 to 7 is ignored and still answers S_OK. The mask keeps the three
        // colour bytes and clears the top one, so 0x010000FF is stored as 0x000000FF, pure red.
        if (index >= 0 && index < int(m_colors.size())) m_colors[index] = gdi::COLORREF(args.I4(1)) & 0x00FFFFFF;
        return com::S_OK;
    }
    default: return CLayoutPage::InvokeMember(member, kind, args);
    }
}
