// Custom chip page.
#include "hardware/setup/PpHwCustChip.h"

#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/ParamControls.h"
#include "hardware/setup/PsHwSetup.h"
#include "platform/framework/dialogs/Controls.h"
#include "ui/ControlIds.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <iterator>

using namespace fw;
using namespace ostrel;

// In the order the defaults are written.
const CppHwCustChip::Row CppHwCustChip::kRows[] = {
    {EXP_ACTIVE_LINES, 218, 219, 1, true, false}, {EXP_PRE_LINES, 703, 704, 0, false, false},
    {EXP_POST_LINES, 698, 701, 0, false, false},  {EXP_ACTIVE_STRIPS, 216, 217, 1, true, false},
    {EXP_PRE_STRIPS, 366, 367, 0, false, false},  {EXP_POST_STRIPS, 364, 365, 0, false, false},
    {EXP_XFER_EXTRA, 700, 702, 0, false, true},
};

// Edits seven size values of a custom chip, each with an edit and a spin described by one entry of
// kRows. Values read from the controller go through SetRow, which raises m_filling so that
// OnCommand does not write them back. Typed values and loaded defaults reach the edits with the
// flag down, and OnCommand stores them. The frame transfer row is skipped and hidden while
// FrameTransfer() is false.
CppHwCustChip::CppHwCustChip() : CHwSetupPage(901, QStringLiteral("Custom Chip")) {}

void CppHwCustChip::CreateControls()
{
    auto* top = new QVBoxLayout(GetClientArea());
    auto* name = new QHBoxLayout;
    name->addWidget(new QLabel(QStringLiteral("Default CCD:")));
    name->addWidget(AddControl(1034, new QLabel));
    name->addStretch();
    top->addLayout(name);
    // Builds one group from pairs of row index and caption. The indexes point into kRows, so
    // reordering that table would put captions beside the wrong parameters.
    auto column = [&](const QString& title, std::initializer_list<std::pair<int, const char*>> rows) {
        auto* g = new QGroupBox(title);
        auto* grid = new QGridLayout(g);
        int r = 0;
        for (auto [index, text] : rows) {
            const Row& row = kRows[index];
            auto* label = new QLabel(QString::fromLatin1(text));
            // Gives the caption an id so that RefreshChipPage can hide it with its edit and spin.
            // The id is fixed, which suits a single frame transfer row.
            if (row.frameTransfer)
                AddControl(1038, label);
            grid->addWidget(label, r, 0);
            auto* e = new QLineEdit;
            e->setMaximumWidth(90);
            grid->addWidget(AddControl(row.edit, e), r, 1);
            auto* s = new CSpinStepper;
            s->setFixedHeight(e->sizeHint().height());
            grid->addWidget(AddControl(row.spin, s), r++, 2);
        }
        return g;
    };
    auto* columns = new QHBoxLayout;
    columns->addWidget(column(QStringLiteral("Rows Parallel To Shift Register"),
                              {{0, "Active:"}, {1, "Pre-Dummies:"}, {2, "Post-Dummies:"}, {6, "F.T. Dummies:"}}));
    columns->addWidget(column(QStringLiteral("Shift Register Columns"),
                              {{3, "Active:"}, {4, "Pre-Dummies:"}, {5, "Post-Dummies:"}}));
    top->addLayout(columns);
    top->addWidget(AddControl(ctl::hwsetup::IDC_LOAD_DEFAULTS,
                              new QPushButton(QStringLiteral("Load CCD Default Values"))));
    top->addStretch();
}

BOOL CppHwCustChip::OnInitDialog()
{
    const BOOL result = CHwSetupPage::OnInitDialog();
    ShowChipName();
    ControllerFunctionTable* c = Ctrl();
    for (const Row& row : kRows)
        if (CSpinStepper* s = Stepper(row.spin)) {
            // The lower limit is 1 for the active sizes and 0 for the dummies.
            s->SetRange32(row.minimum, 32767);
            s->SetBuddy(GetControl(row.edit));
            int32_t v = 0;
            // A row whose parameter cannot be read is left unfilled.
            if (c && c->GetParam(c, row.id, &v) == 1)
                SetRow(row, v);
        }
    return result;
}

void CppHwCustChip::SetRow(const Row& row, int32_t value)
{
    // The spin writes the edit; the edit's change handler writes the controller.
    if (CSpinStepper* s = Stepper(row.spin)) {
        // Both calls below can raise a change of the edit. The flag makes OnCommand return early,
        // so a value just read is not written again.
        m_filling = true;
        s->SetPos32(value);
        SetDlgItemText(row.edit, QString::number(value));
        m_filling = false;
    }
}

void CppHwCustChip::ShowChipName()
{
    ControllerFunctionTable* c = Ctrl();
    char name[512] = {};
    // The name must be found and not be empty; otherwise the page shows Unknown.
    if (c && GetControllerEnumString(EXP_CCD_CHIP_NAME, c->GetCcdChip(c), name, sizeof name) != 0 && name[0])
        SetDlgItemText(1034, QString::fromLatin1(name));
    else
        SetDlgItemText(1034, QStringLiteral("Unknown"));
}

BOOL CppHwCustChip::OnSetActive()
{
    CHwSetupPage::OnSetActive();
    bool b5 = false, b6 = false, b7 = false;
    // Cleared first so that flags from an earlier activation do not linger, and read again before
    // the refresh, which depends on the frame transfer state.
    m_readoutModeFlags = 0;
    GetParamBitFlags(Ctrl(), m_readoutModeFlags, b5, b6, b7);
    RefreshChipPage();
    return TRUE;
}

void CppHwCustChip::RefreshChipPage()
{
    ShowChipName();
    ControllerFunctionTable* c = Ctrl();
    for (const Row& row : kRows) {
        int32_t v = 0;
        // Outside frame transfer the row keeps its old text, which is hidden below.
        if (row.frameTransfer && !FrameTransfer())
            continue;
        if (c && c->GetParam(c, row.id, &v) == 1)
            SetRow(row, v);
    }
    for (UINT id : {1038u, 700u, 702u})
        ShowControl(id, FrameTransfer());
}

void CppHwCustChip::LoadDefaults()
{
    ControllerFunctionTable* c = Ctrl();
    if (!c || !ConfirmDefaults())
        return;
    int32_t wasUserDefined = 0;
    c->GetParam(c, EXP_USER_DEFINED_CHIP, &wasUserDefined);
    // The user-defined setting is off only while the defaults are fetched. It is put back before
    // the result is tested, so both outcomes restore what was read.
    c->SetParam(c, EXP_USER_DEFINED_CHIP, 0);
    int32_t preStrips = 0, postStrips = 0, preLines = 0, postLines = 0, activeLines = 0, activeStrips = 0, extra = 0;
    int32_t spare[6] = {};
    // The call fills strips before lines, unlike the rows. The six spare values only satisfy its
    // parameter list.
    const bool got = c->GetChipDefaults(c, c->GetCcdChip(c), &preStrips, &postStrips, &preLines, &postLines,
                                        &activeLines, &activeStrips, &extra, &spare[0], &spare[1], &spare[2],
                                        &spare[3], &spare[4], &spare[5]) != 0;
    c->SetParam(c, EXP_USER_DEFINED_CHIP, wasUserDefined);
    // Nothing is written when the controller has no defaults for its chip.
    if (!got)
        return;
    // Puts the values into row order. The assertion below compares only the number of entries, so
    // a change of order in kRows must be repeated here by hand.
    const int32_t values[] = {activeLines, preLines, postLines, activeStrips, preStrips, postStrips, extra};
    static_assert(std::size(values) == std::size(kRows), "a default for every row, in the rows' order");
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        if (kRows[i].frameTransfer && !FrameTransfer())
            continue;
        // Left unguarded by m_filling on purpose: the change handler does the storing. A default
        // of 1024 active lines goes into edit 218, and OnCommand then writes it to
        // EXP_ACTIVE_LINES.
        SetDlgItemText(kRows[i].edit, QString::number(values[i]));
    }
}

BOOL CppHwCustChip::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    const BOOL result = CHwSetupPage::OnCommand(wParam, lParam);
    ControllerFunctionTable* c = Ctrl();
    // Stops changes made by SetRow, and everything else when there is no controller.
    if (m_filling || !c)
        return result;
    if (code == BN_CLICKED && id == ctl::hwsetup::IDC_LOAD_DEFAULTS) {
        LoadDefaults();
        return result;
    }
    if (code != EN_CHANGE && code != EN_KILLFOCUS) return result;
    for (const Row& row : kRows) {
        long value = 0;
        int32_t stored = 0;
        // Finds the row by its edit. If the stored value cannot be read, the row is passed over,
        // since both branches below need it.
        if (row.edit != id || c->GetParam(c, row.id, &stored) != 1) continue;
        // Leaving the field shows the controller's value again, replacing any text that was not
        // accepted.
        if (code == EN_KILLFOCUS) {
            ShowStored(id, stored);
            continue;
        }
        if (!TypedNumber(id, c, row.id, stored, value)) continue;
        // The active sizes write nothing for 0 and less, as typed.
        long typed = 0;
        // Tests the text itself, not the value from TypedNumber. Typing 0 for active lines leaves
        // the stored size alone, while 0 for pre-dummies passes this test.
        if (row.positive && (!EditNumber(id, typed) || typed <= 0)) continue;
        if (row.frameTransfer && !FrameTransfer())
            continue;
        c->SetParam(c, row.id, static_cast<int32_t>(value));
    }
    return result;
}
