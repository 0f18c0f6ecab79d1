// Cleans and skips page.
#include "hardware/setup/PpHWSetCleansSkips.h"

#include "hardware/ExpCmd.h"
#include "hardware/setup/PsHwSetup.h"
#include "platform/framework/dialogs/Controls.h"
#include "ui/ControlIds.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <iterator>

using namespace fw;
using namespace ostrel;

// Joins four numeric controller parameters to their controls through one table: each row holds a
// parameter id, the edit, spin and label ids, and a getter and setter. At activation the page asks
// the controller what it offers, hides the rest and stores the ranges; spinning and loading
// defaults set an edit's text, so they reach the controller through the same change handler as
// typing. The page keeps ranges but no values, which are read from the controller when needed.
// Ranges and table rows share their index, and the ranges must be read before a spin or typed
// number is handled.
const CppHWSetCleansSkips::Field CppHWSetCleansSkips::kFields[] = {
    {EXP_NUMBER_OF_CLEANS, 617, 618, 619, [](ControllerFunctionTable* c) { return c->GetNumberOfCleans(c); },
     [](ControllerFunctionTable* c, int32_t v) { c->SetNumberOfCleans(c, v); }},
    {EXP_NUM_OF_STRIPS_PER_CLN, 779, 780, 781,
     [](ControllerFunctionTable* c) { return c->GetStripsPerClean(c); },
     [](ControllerFunctionTable* c, int32_t v) { c->SetStripsPerClean(c, v); }},
    {EXP_MIN_BLOCK, 602, 603, 604, [](ControllerFunctionTable* c) { return c->GetMinBlock(c); },
     [](ControllerFunctionTable* c, int32_t v) { c->SetMinBlock(c, v); }},
    {EXP_NUM_MIN_BLOCK, 613, 614, 615, [](ControllerFunctionTable* c) { return c->GetNumMinBlocks(c); },
     [](ControllerFunctionTable* c, int32_t v) { c->SetNumMinBlocks(c, v); }},
};

// One range is made for each table row, so an index into kFields is valid in m_ranges too. Until
// ReadRanges fills it, a range is 0 to 1.
CppHWSetCleansSkips::CppHWSetCleansSkips()
    : CHwSetupPage(890, QStringLiteral("Cleans/Skips")), m_ranges(std::size(kFields))
{
}

void CppHWSetCleansSkips::CreateControls()
{
    auto* top = new QVBoxLayout(GetClientArea());
    auto group = [&](UINT id, const QString& title) {
        auto* g = new QGroupBox(title);
        AddControl(id, g);
        top->addWidget(g);
        return new QGridLayout(g);
    };
    auto field = [&](QGridLayout* g, int row, const Field& f, const QString& text) {
        g->addWidget(AddControl(f.label, new QLabel(text)), row, 0);
        auto* box = new QHBoxLayout;
        auto* e = new QLineEdit;
        e->setMaximumWidth(90);
        box->addWidget(AddControl(f.edit, e));
        auto* s = new CSpinStepper;
        s->setFixedHeight(e->sizeHint().height());
        box->addWidget(AddControl(f.spin, s));
        box->addStretch();
        g->addLayout(box, row, 1);
    };
    QGridLayout* cleans = group(ctl::hwsetup::IDC_CLEANS_GROUP, QStringLiteral("Cleans"));
    // The table positions are fixed here and again in ReadRanges, where rows 0 and 1 decide the
    // cleans frame and rows 2 and 3 the skips frame. Reordering kFields means changing both
    // places.
    field(cleans, 0, kFields[0], QStringLiteral("Number of Cleans:"));
    field(cleans, 1, kFields[1], QStringLiteral("Number of Strips per Clean:"));
    cleans->addWidget(AddControl(324, new QCheckBox(QStringLiteral("AutoClean active"))), 2, 0, 1, 2);
    cleans->addWidget(AddControl(216, new QCheckBox(QStringLiteral("Use Continuous Cleans Instruction"))), 3, 0, 1, 2);
    QGridLayout* skips = group(817, QStringLiteral("Vertical Skips"));
    field(skips, 0, kFields[2], QStringLiteral("Minimum Block Size:"));
    field(skips, 1, kFields[3], QStringLiteral("Number of Blocks:"));
    top->addWidget(
        AddControl(ctl::hwsetup::IDC_LOAD_DEFAULTS, new QPushButton(QStringLiteral("Load Default Values"))));
    top->addStretch();
}

BOOL CppHWSetCleansSkips::OnInitDialog()
{
    const BOOL result = CHwSetupPage::OnInitDialog();
    for (const Field& f : kFields)
        if (CSpinStepper* s = Stepper(f.spin)) {
            s->SetAccel({{0, 1}, {3, 10}, {6, 100}});
            // The stepper holds an offset, not the parameter's value: it rests at 0 with room both
            // ways, and OnWndMsg takes the offset and resets it. The parameter's own limits are
            // applied in OnSpin.
            s->SetRange32(-32000, 32000);
            s->SetPos32(0);
        }
    return result;
}

void CppHWSetCleansSkips::ReadRanges()
{
    ControllerFunctionTable* c = Ctrl();
    std::array<bool, std::size(kFields)> shown{};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const Field& f = kFields[i];
        ParamInfo info{};
        shown[i] = Offers(c, f.id, &info);
        for (UINT id : {f.label, f.edit, f.spin})
            ShowControl(id, shown[i]);
        if (!shown[i])
            continue;
        Range& range = m_ranges[i];
        range.minimum = static_cast<long>(info.minimum);
        range.maximum = static_cast<long>(info.maximum);
        int32_t value = f.get(c);
        // A stored value outside the offered range is replaced in the controller too, not just on
        // the page: with a range of 1 to 8 and a stored 0, the default is written and then shown.
        if (value < range.minimum || value > range.maximum) {
            value = static_cast<int32_t>(info.defaultValue);
            f.set(c, value);
        }
        SetQuietly(f.edit, QString::number(value));
    }
    ParamInfo info{};
    const bool autoClean = Offers(c, OSTREL_PARAM_AUTO_CLEAN, &info);
    ShowControl(324, autoClean);
    if (autoClean)
        CheckDlgButton(324, static_cast<int32_t>(info.current) != 0);
    // A frame is shown as soon as one of its two fields is, and hidden when it would be empty of
    // number fields.
    ShowControl(ctl::hwsetup::IDC_CLEANS_GROUP, shown[0] || shown[1]);
    ShowControl(817, shown[2] || shown[3]);
}

BOOL CppHWSetCleansSkips::OnSetActive()
{
    // The ranges and values are read at every activation: a type change gives the
    // page another controller.
    ReadRanges();
    ControllerFunctionTable* c = Ctrl();
    ParamInfo info{};
    const bool continuous = Offers(c, OSTREL_PARAM_CONT_CLEANS, &info);
    // This parameter reads 2 when on, not 1; OnCommand writes 2 and 1 to match.
    if (continuous)
        CheckDlgButton(216, info.current == 2.0);
    ShowControl(216, continuous);
    return CHwSetupPage::OnSetActive();
}

// Steps from the value stored in the controller rather than from the text in the edit, so a half
// typed number does not count.
void CppHWSetCleansSkips::OnSpin(int field, int step)
{
    ControllerFunctionTable* c = Ctrl();
    if (!c || step == 0)
        return;
    const Field& f = kFields[field];
    const Range& range = m_ranges[field];
    // With a stored 5, a step of 10 and a range of 1 to 8 the result is 8. std::clamp needs its
    // upper bound not below the lower one, so an inverted range collapses to its minimum.
    const long value =
        std::clamp<long>(long(f.get(c)) + step, range.minimum, std::max(range.minimum, range.maximum));
    // The edit's change handler writes the value.
    SetDlgItemText(f.edit, QString::asprintf("%ld", value));
}

// Sets just the texts of the offered fields and leaves m_filling alone, so OnCommand takes each
// change like a typed number and writes it.
void CppHWSetCleansSkips::LoadDefaults()
{
    if (!ConfirmDefaults())
        return;
    ControllerFunctionTable* c = Ctrl();
    for (const Field& f : kFields) {
        ParamInfo info{};
        if (Offers(c, f.id, &info))
            SetDlgItemText(f.edit, QString::number(static_cast<int32_t>(info.defaultValue)));
    }
}

BOOL CppHWSetCleansSkips::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    const BOOL result = CHwSetupPage::OnCommand(wParam, lParam);
    ControllerFunctionTable* c = Ctrl();
    // Changes made while the page fills its own controls are not input and must not be written
    // back. The base class has already seen the message by then.
    if (m_filling || !c)
        return result;
    if (code == EN_CHANGE || code == EN_KILLFOCUS) {
        for (std::size_t i = 0; i < std::size(kFields); ++i) {
            const Field& f = kFields[i];
            long value = 0;
            if (f.edit != id) continue;
            // Leaving the edit shows the controller's value again, so a refused or unfinished
            // entry does not stay on view.
            if (code == EN_KILLFOCUS)
                ShowStored(id, f.get(c));
            else if (TypedNumberIn(id, m_ranges[i].minimum, m_ranges[i].maximum, f.get(c), value))
                f.set(c, static_cast<int32_t>(value));
        }
    } else if (code == BN_CLICKED) {
        switch (id) {
        case 324: c->SetParam(c, OSTREL_PARAM_AUTO_CLEAN, IsDlgButtonChecked(324) ? 1 : 0); break;
        case 216: c->SetParam(c, OSTREL_PARAM_CONT_CLEANS, IsDlgButtonChecked(216) ? 2 : 1); break;
        case ctl::hwsetup::IDC_LOAD_DEFAULTS:
            LoadDefaults();
            break;
        default: break;
        }
    }
    return result;
}

BOOL CppHWSetCleansSkips::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_VSCROLL) {
        auto* widget = reinterpret_cast<QWidget*>(lParam);
        for (int i = 0; i < int(std::size(kFields)); ++i)
            if (GetControl(kFields[i].spin) == widget)
                if (CSpinStepper* s = Stepper(kFields[i].spin)) {
                    const int step = static_cast<int16_t>(s->GetPos32());
                    // The offset is cleared before it is applied, so the next message brings new
                    // steps and not the old ones again.
                    s->SetPos32(0);
                    OnSpin(i, step);
                }
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CHwSetupPage::OnWndMsg(message, wParam, lParam, pResult);
}
