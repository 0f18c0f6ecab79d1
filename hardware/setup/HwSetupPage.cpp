// Helpers shared by the hardware set-up sheet's pages.
#include "hardware/setup/HwSetupPage.h"

#include "hardware/ExpCmd.h"
#include "hardware/setup/PsHwSetup.h"
#include "ui/InputHelpers.h"
#include "ui/MessageReporter.h"

#include <algorithm>
#include <climits>

// Gives the set-up pages guarded access to the sheet's controller and to the numbers typed into
// their edits. Sheet() is null when the owner is another kind of sheet, and Ctrl() passes that on;
// the parameter queries take a null controller as "not offered" or 0. WriteTiming alone uses its
// controller untested, so it belongs after a ReadTimingDefaults that succeeded.
CpsHwSetup* CHwSetupPage::Sheet() const { return dynamic_cast<CpsHwSetup*>(GetOwnerSheet()); }

ControllerFunctionTable* CHwSetupPage::Ctrl() const
{
    CpsHwSetup* s = Sheet();
    return s ? s->Controller() : nullptr;
}

bool CHwSetupPage::Offers(ControllerFunctionTable* c, int32_t id, ParamInfo* info)
{
    ParamInfo scratch{};
    // A caller that wants just the yes or no passes no info, and the scratch record gives the
    // controller somewhere to write.
    return c && c->GetParamInfo(c, id, info ? info : &scratch) != 0;
}

int32_t CHwSetupPage::ParamOf(ControllerFunctionTable* c, int32_t id)
{
    int32_t v = 0;
    // A failed read and a stored zero both give 0, so callers cannot tell them apart by this
    // value.
    return c && c->GetParam(c, id, &v) == 1 ? v : 0;
}

bool CHwSetupPage::EditNumber(fw::UINT edit, long& value)
{
    if (GetDlgItemText(edit).trimmed().isEmpty())
        return false;
    // A lone sign is a number still being typed.
    const QString text = GetDlgItemText(edit).trimmed();
    if (text == QStringLiteral("-") || text == QStringLiteral("+"))
        return false;
    return GetDlgItemLong(edit, value) != 0;
}

bool CHwSetupPage::TypedNumber(fw::UINT edit, ControllerFunctionTable* c, int32_t id, long stored,
                               long& value)
{
    ParamInfo info{};
    // With no usable range, such as a minimum above the maximum, the number is limited merely by
    // what 32 bits hold.
    if (!Offers(c, id, &info) || info.minimum > info.maximum)
        return TypedNumberIn(edit, LONG_MIN, LONG_MAX, stored, value);
    return TypedNumberIn(edit, static_cast<long>(info.minimum), static_cast<long>(info.maximum), stored,
                         value);
}

bool CHwSetupPage::TypedNumberIn(fw::UINT edit, long minimum, long maximum, long stored, long& value)
{
    // The boxes hold 32-bit values: the range is the page's within those.
    int32_t read = 0;
    if (!::GetDlgItemLongInRange(this, edit, read, std::max<long>(minimum, INT32_MIN),
                                 std::min<long>(maximum, INT32_MAX), static_cast<int32_t>(stored)))
        return false;
    // On a refusal value stays as the caller left it.
    value = read;
    return true;
}

void CHwSetupPage::ShowStored(fw::UINT edit, long stored)
{
    const QString text = QString::number(stored);
    // Texts are compared, not numbers: a box reading "007" with 7 stored is rewritten as "7".
    if (GetDlgItemText(edit) != text) SetQuietly(edit, text);
}

bool CHwSetupPage::ConfirmDefaults()
{
    return ShowMessage(SEV_WARNING, MSG_LITERAL, "Overwrite Current Settings With Defaults.  Are You Sure?\n") != 0;
}

void CHwSetupPage::SetQuietly(fw::UINT edit, const QString& text)
{
    // A change handler has to test this flag itself. It is a plain flag, not a count, so a nested
    // call would clear it before the outer one ends.
    m_filling = true;
    SetDlgItemText(edit, text);
    m_filling = false;
}

bool CHwSetupPage::ReadTimingDefaults(ControllerFunctionTable* c, int adcRate, TimingDefaults& t)
{
    // Clearing first means a failed read leaves zeros and not an earlier chip's timing. The values
    // fit the chip selected at this moment.
    t = TimingDefaults{};
    return c && c->GetTimingDefaults(c, c->GetCcdChip(c), c->GetTimingValue(c, 0), adcRate, &t.vSpeed, &t.vMin,
                                     &t.vMax, &t.hSpeed, &t.hMin, &t.hMax, &t.style, &t.head, &t.hPhase, &t.vPhase,
                                     &t.preDelay, &t.special) != 0;
}

void CHwSetupPage::WriteTiming(ControllerFunctionTable* c, const TimingDefaults& t)
{
    c->SetVerticalClockSpeed(c, t.vSpeed);
    c->SetVerticalClockMinimum(c, t.vMin);
    c->SetVerticalClockMaximum(c, t.vMax);
    c->SetHorizontalClockSpeed(c, t.hSpeed);
    c->SetHorizontalClockMinimum(c, t.hMin);
    c->SetHorizontalClockMaximum(c, t.hMax);
    c->SetTimingStyle(c, t.style);
    c->SetHeadSelect(c, t.head);
    c->SetHorizontalPhase(c, t.hPhase);
    c->SetVerticalPhase(c, t.vPhase);
    c->SetSpecialSpeed(c, t.special);
    // The delay is sent as a parameter by id, unlike the values above, which have setters of their
    // own.
    c->SetDoubleParam(c, ostrel::EXP_PRE_HORZ_DELAY, t.preDelay);
}
