// The video box focus sheet and its "Camera" and "Box" pages.
#include "acquisition/dialogs/VBoxFocusSht.h"

#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/ParamControls.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/CLocale.h"
#include "ui/CommandIds.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

using namespace fw;
using namespace ostrel;

namespace {

// Shows controller parameters on one or two property pages and writes each change straight to the
// controller, with no Apply step. The pages are driven by tables: a row ties a slider and an edit
// box to a numeric parameter, and a flag ties a check box to an on/off one. CVBoxFocusPage builds,
// fills and handles all of these, while the derived pages supply the tables and a few extras. One
// sheet exists at a time, held in g_sheet, and two focus commands stay disabled while it lives.
constexpr UINT kFocus = cmd::Focus;
constexpr UINT kVideoFocus = cmd::VideoFocus;
CVBoxFocusSht* g_sheet = nullptr;

ControllerFunctionTable* Controller() { return GetCurrentController(); }

QString OneDecimal(double v) { return QString::fromStdString(win32::FormatC("%.1f", v)); }

// A text that is a whole decimal number (C locale), at most 40 characters.
bool ParseNumber(QString text, double& value)
{
    text = text.left(40).trimmed();
    const QByteArray bytes = text.toLatin1();
    if (bytes.isEmpty()) return false;
    char* end = nullptr;
    value = std::strtod(bytes.constData(), &end);
    return *end == '\0' && std::isfinite(value);
}

} // namespace

// --- the pages ---

CVBoxFocusPage::CVBoxFocusPage(UINT templateId, const QString& caption, std::initializer_list<SliderRow> sliders,
                               std::initializer_list<Flag> flags)
    : CPropertyPage(templateId, caption), m_sliders(sliders), m_flags(flags)
{
}

// Lays out one line for each slider row, then the check boxes, then whatever a derived page adds
// through AddExtraControls. The stretch comes last so that spare height collects at the bottom.
void CVBoxFocusPage::CreateControls()
{
    QWidget* w = GetClientArea();
    auto* layout = new QVBoxLayout(w);
    auto* grid = new QGridLayout;
    int row = 0;
    for (const SliderRow& s : m_sliders) {
        grid->addWidget(new QLabel(QString::fromLatin1(s.label)), row, 0);
        grid->addWidget(AddControl(s.slider, new QSlider(Qt::Horizontal)), row, 1);
        auto* edit = new QLineEdit;
        edit->setMaximumWidth(70);
        grid->addWidget(AddControl(s.edit, edit), row++, 2);
    }
    layout->addLayout(grid);
    for (const Flag& f : m_flags) layout->addWidget(AddControl(f.button, new QCheckBox(QString::fromLatin1(f.caption))));
    AddExtraControls(layout);
    layout->addStretch(1);
}

BOOL CVBoxFocusPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    ReadValues();
    return TRUE;
}

// Turns a slider position into a parameter value as scale * position + offset. For the Temperature
// row, position 80 gives 0.2 * 80 - 26 = -10.0. An id that is not in the table gives 0.0.
double CVBoxFocusPage::ValueAt(UINT slider, int position) const
{
    for (const SliderRow& s : m_sliders)
        if (s.slider == slider) return s.scale * position + s.offset;
    return 0.0;
}

void CVBoxFocusPage::ShowValue(const SliderRow& s, double value) { SetDlgItemText(s.edit, OneDecimal(value)); }

// Refreshes every control of the page from the controller; without one, the controls keep what
// they show.
void CVBoxFocusPage::ReadValues()
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    for (const SliderRow& s : m_sliders) {
        double value = 0.0;
        c->GetDoubleParam(c, s.param, &value);
        ParamInfo info{};
        // The slider is set from the parameter's info and the box from the value read above; if
        // the info is not available, the slider stays where it was.
        if (c->GetParamInfo(c, s.param, &info)) SetSliderFromRange(&info, Slider(s.slider));
        ShowValue(s, value);
    }
    for (const Flag& f : m_flags) {
        int32_t v = 0;
        c->GetParam(c, f.param, &v);
        CheckDlgButton(f.button, v ? 1 : 0);
    }
}

// Runs whenever a box loses the focus, whether or not its text changed. The value is written and
// then read back, so the box shows what the controller reports and not what was typed.
void CVBoxFocusPage::OnEditLeft(const SliderRow& s)
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    double value = 0.0;
    if (!ParseNumber(GetDlgItemText(s.edit), value)) {
        // Nothing is written for a text that is no number.
        AfxMessageBox(QStringLiteral("INVALID INPUT !"), MB_ICONSTOP);
        return;
    }
    c->SetDoubleParam(c, s.param, value);
    double back = 0.0;
    c->GetDoubleParam(c, s.param, &back);
    ParamInfo info{};
    if (c->GetParamInfo(c, s.param, &info)) SetSliderFromRange(&info, Slider(s.slider));
    ShowValue(s, back);
}

BOOL CVBoxFocusPage::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (!pHandlerInfo && IsWindow()) {
        // Boxes act on losing the focus, not on each keystroke, so a half-typed number is never
        // sent.
        if (nCode == EN_KILLFOCUS)
            for (const SliderRow& s : m_sliders)
                if (s.edit == nID) OnEditLeft(s);
        if (nCode == BN_CLICKED)
            for (const Flag& f : m_flags)
                if (f.button == nID)
                    if (ControllerFunctionTable* c = Controller())
                        c->SetParam(c, f.param, IsDlgButtonChecked(nID) ? 1 : 0);
    }
    return CPropertyPage::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Every scroll message of a row's slider writes to the controller at once, without reading back.
// Setting the box text here needs no guard flag, because the page handles only the box's loss of
// focus.
BOOL CVBoxFocusPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_HSCROLL) {
        auto* from = reinterpret_cast<QWidget*>(lParam);
        for (const SliderRow& s : m_sliders)
            if (from == GetControl(s.slider)) {
                const double value = ValueAt(s.slider, Slider(s.slider).GetPos());
                ShowValue(s, value);
                if (ControllerFunctionTable* c = Controller()) c->SetDoubleParam(c, s.param, value);
            }
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
}

// The last two numbers of a row are scale and offset. CCD Gain moves in halves, so position 7 is
// 3.5, while Temperature moves by 0.2 and starts at -26.0 for position 0.
CVBoxFocus::CVBoxFocus()
    : CVBoxFocusPage(IDD, QStringLiteral("Camera"),
                     {{1053, 430, EXP_BOXEXPOSURE, "Exposure", 1.0, 0.0},
                      {1058, 463, EXP_CCDGAIN, "CCD Gain", 0.5, 0.0},
                      {1062, 475, EXP_MCPVOLTAGE, "Intensifier", 0.5, 0.0},
                      {1065, 481, EXP_TEMPERATURE, "Temperature", 0.2, -26.0}},
                     {{307, EXP_AGC_FLAG, "Automatic Gain"},
                      {334, EXP_ABC_FLAG, "Automatic Brightness"},
                      {1068, EXP_GAMMA_FLAG, "Gamma Circuit ( ~.43 )"},
                      {1076, EXP_AUTOBLACK_FLAG, "Automatic Black"}})
{
}

// Called from the base class's CreateControls, so the group box lands below the check boxes.
void CVBoxFocus::AddExtraControls(QVBoxLayout* layout)
{
    auto* group = new QGroupBox(QStringLiteral("Settings for Group"));
    auto* row = new QHBoxLayout(group);
    row->addWidget(AddControl(IDC_GROUP_A, new QRadioButton(QStringLiteral("A"))));
    row->addWidget(AddControl(IDC_GROUP_B, new QRadioButton(QStringLiteral("B"))));
    layout->addWidget(group);
}

// Extends the base refresh with the group buttons. Zero selects A and any other value selects B;
// both buttons are set explicitly, so exactly one ends up checked.
void CVBoxFocus::ReadValues()
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    int32_t group = 0;
    c->GetParam(c, EXP_AorB_GROUP, &group);
    CVBoxFocusPage::ReadValues();
    CheckDlgButton(IDC_GROUP_A, group == 0);
    CheckDlgButton(IDC_GROUP_B, group != 0);
}

BOOL CVBoxFocus::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (!pHandlerInfo && IsWindow() && nCode == BN_CLICKED && (nID == IDC_GROUP_A || nID == IDC_GROUP_B)) {
        if (ControllerFunctionTable* c = Controller()) {
            // The group must be switched before ReadValues, or the page would show the values of
            // the group just left.
            c->SetParam(c, EXP_AorB_GROUP, nID == IDC_GROUP_A ? 0 : 1);
            // The chosen group's values.
            ReadValues();
        }
        // Handled completely here, so the base class does not see clicks on the group buttons.
        return TRUE;
    }
    return CVBoxFocusPage::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// All four rows share a scale of 0.5 and no offset, so position 30 stands for 15.0.
CVBoxFocus2::CVBoxFocus2()
    : CVBoxFocusPage(IDD, QStringLiteral("Box"),
                     {{1095, 1077, EXP_OFFSET, "Offset", 0.5, 0.0},
                      {1100, 1081, EXP_EDGEENHANCE, "Edge Enhance", 0.5, 0.0},
                      {1104, 1085, EXP_VSHADING_VALUE, "Vertical Shade", 0.5, 0.0},
                      {1108, 1089, EXP_HSHADING_VALUE, "Horizontal Shade", 0.5, 0.0}},
                     {{1112, EXP_EDGEENHANCE_FLAG, "Edge Enhance"},
                      {1117, EXP_SHADING_FLAG, "Shading"},
                      {1121, EXP_GRAYSCALE, "Gray Scale "}})
{
}

// Reads the controller again each time the page comes to the front, so it does not show values
// from an earlier visit. The window test skips this while there are no controls to fill.
BOOL CVBoxFocus2::OnSetActive()
{
    CVBoxFocusPage::OnSetActive();
    if (IsWindow()) ReadValues();
    return TRUE;
}

// --- the sheet ---

CVBoxFocusSht::CVBoxFocusSht(const QString& caption, CWnd* parent, int firstPage, bool withBox)
    : CPropertySheet(caption, parent, UINT(firstPage)), m_hasBox(withBox)
{
    // Camera is always page 0 and Box, when present, page 1; firstPage counts in this order.
    AddPage(&m_camera);
    if (withBox) AddPage(&m_box);
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
}

CVBoxFocusSht::~CVBoxFocusSht()
{
    // Cleared only if it points to this sheet; ShowVideoBoxFocusSheet uses this to notice that a
    // sheet has already been deleted.
    if (g_sheet == this) g_sheet = nullptr;
    // The pages are members: they leave the sheet before they go.
    if (IsWindow()) DestroyWindow();
    while (GetPageCount() > 0) RemovePage(0);
    // Enabled here without a condition, which also covers a sheet whose creation failed.
    SetCommandEnable(kFocus, TRUE);
    SetCommandEnable(kVideoFocus, TRUE);
}

CVBoxFocusSht* CVBoxFocusSht::Current() { return g_sheet; }

// Returns the open sheet if there is one, ignoring the arguments; otherwise creates one, or
// returns null if that fails.
CVBoxFocusSht* CVBoxFocusSht::ShowVideoBoxFocusSheet(const QString& caption, CWnd* parent, int firstPage)
{
    if (g_sheet) return g_sheet;
    SetCommandEnable(kFocus, FALSE);
    SetCommandEnable(kVideoFocus, FALSE);
    ControllerFunctionTable* c = Controller();
    // Only controller type 11 goes without the Box page; with no controller at all the page is
    // still added.
    const bool withBox = !(c && c->GetControllerType(c) == 11);
    auto* sheet = new CVBoxFocusSht(caption, parent, firstPage, withBox);
    // Set before Create so that Current() already finds the sheet while its window is being built.
    g_sheet = sheet;
    if (!sheet->Create(parent, true)) {
        // The sheet may have deleted itself during the failed Create, and its destructor then
        // cleared g_sheet. Deleting only while the pointers still match avoids a second delete.
        if (g_sheet == sheet) {
            g_sheet = nullptr;
            delete sheet;
        }
        return nullptr;
    }
    // Returns g_sheet and not the local pointer, so the caller gets null if the sheet has gone in
    // the meantime.
    return g_sheet;
}

BOOL CVBoxFocusSht::OnInitDialog()
{
    CPropertySheet::OnInitDialog();
    // A modeless sheet: its own Close and Help in place of OK, Cancel and Apply.
    for (UINT id : {UINT(IDOK), UINT(IDCANCEL), ID_APPLY_NOW, ID_HELP})
        if (QPushButton* b = GetButton(id)) b->hide();
    AddButton(IDC_CLOSE, QStringLiteral("Close"));
    AddButton(IDC_HELP, QStringLiteral("Help"));
    m_buttonsMade = true;
    return TRUE;
}

// Close destroys the window and returns at once, with no use of a member or the base class
// afterwards. Other commands go to the base class.
BOOL CVBoxFocusSht::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (!pHandlerInfo && nID == IDC_CLOSE && nCode == BN_CLICKED) {
        DestroyWindow();
        return TRUE;
    }
    return CPropertySheet::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
