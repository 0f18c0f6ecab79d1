/*
 * Supplies the generator's pages with number texts, range checks and filled controls. Questions
 * about a parameter's range pass through IsParamAvailable, which zeroes the range and answers
 * false without a generator or a bound library, so TimeLimits and FillEnumCombo rely on it instead
 * of testing for themselves. Time limits are converted to the unit in use before they are compared
 * or shown.
 */
#include "timing/SheetPageHelpers.h"

#include "hardware/PulserInstance.h"
#include "libs/qvtg/TimeUnits.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "timing/ActivePulser.h"
#include "timing/PulserSettings.h"
#include "timing/TimingGenerator.h"

#include <QBoxLayout>
#include <QPushButton>
#include <cmath>
#include <cstdlib>

namespace timing {

QString FormatValue(double value)
{
    const QString g = QString::asprintf("%g", value);
    // Six digits are enough for 0.25, but 1234567 turns into "1.23457e+06" and goes on to the
    // loop, where seven digits give "1234567". NaN must leave here, as it never compares equal to
    // itself.
    if (!std::isfinite(value) || std::strtod(g.toLatin1().constData(), nullptr) == value) return g;
    for (int digits = 7; digits < 17; ++digits) {
        const QString text = QString::asprintf("%.*g", digits, value);
        if (std::strtod(text.toLatin1().constData(), nullptr) == value) return text;
    }
    // Seventeen significant digits bring back any finite double exactly.
    return QString::asprintf("%.17g", value);
}

double RoundSpinValue(double value)
{
    if (!std::isfinite(value)) return value;
    // For example 0.1 + 0.2 is held as 0.30000000000000004; fifteen digits read back as 0.3.
    return std::strtod(QString::asprintf("%.15g", value).toLatin1().constData(), nullptr);
}

bool IsParamAvailable(intptr_t generator, int32_t id, QvtgRange* range)
{
    QvtgRange local{};
    QvtgRange* out = range ? range : &local;
    *out = {};
    if (!generator || !IsTimingGeneratorBound()) return false;
    return TG().QVTG_IsAvail(uint32_t(generator), id, out) != 0;
}

bool TimeLimits(intptr_t generator, int32_t valueId, int32_t unitsId, int16_t units, double& minimum,
                double& maximum)
{
    QvtgRange value{}, unitRange{};
    if (!IsParamAvailable(generator, valueId, &value)) return false;
    // Without a units parameter the limits are taken to be in units already, so both sides of the
    // conversion name the same unit.
    const auto from = IsParamAvailable(generator, unitsId, &unitRange)
                          ? int32_t(std::trunc(unitRange.defaultValue))
                          : int32_t(units);
    minimum = ConvertUnitsExactly(value.minimum, from, units);
    maximum = ConvertUnitsExactly(value.maximum, from, units);
    return true;
}

bool WithinTimeLimits(double value, double minimum, double maximum)
{
    // The value and its limits carry the same unit code, since the caller already has them in one
    // unit.
    return WithinUnitRange(value, 1, minimum, maximum, 1);
}

QString UnitText(intptr_t generator, int32_t unitsId, int16_t units)
{
    QString text;
    if (generator && IsTimingGeneratorBound() &&
        GetTGEnumString(uint32_t(generator), int16_t(unitsId), units, text) && !text.isEmpty())
        return text;
    return QString::number(units);
}

void RefuseTime(fw::CDialog* dialog, fw::UINT editId, const QString& label, double value, double minimum,
                double maximum, const QString& unitText)
{
    // One arg call fills all the markers in a single pass, so a '%' inside the label or unit text
    // is not taken for a marker; %3 stands twice and gets the unit both times.
    fw::MessageBox(QStringLiteral("%1 %2 %3 Is Out Of Range (%4 - %5 %3)")
                       .arg(label, FormatValue(value), unitText, FormatValue(minimum), FormatValue(maximum)),
                   QString(), fw::MB_OK | fw::MB_ICONEXCLAMATION);
    if (!dialog) return;
    if (QWidget* edit = dialog->GetControl(editId); edit && edit->isEnabled() && edit->isVisible())
        edit->setFocus();
}

bool FillEnumCombo(intptr_t generator, int32_t id, fw::CDialog* dialog, fw::UINT comboId)
{
    if (!dialog) return false;
    fw::CComboBox combo = dialog->ComboBox(comboId);
    combo.ResetContent();
    QvtgRange range{};
    if (!IsParamAvailable(generator, id, &range)) {
        dialog->ShowControl(comboId, false);
        return false;
    }
    for (int32_t i = 0; i < range.count; ++i) {
        int32_t value = 0;
        // A member the library does not return is skipped, so the box can hold fewer entries than
        // range.count.
        if (!TG().QVTG_GetEnumParam(uint32_t(generator), id, i, &value)) continue;
        QString text;
        if (!GetTGEnumString(uint32_t(generator), int16_t(id), value, text)) text = QString::number(value);
        combo.SetItemData(combo.AddString(text), value);
    }
    dialog->EnableControl(comboId, combo.GetCount() > 1);
    return combo.GetCount() > 0;
}

void SelectUnitsOrDefault(intptr_t generator, int32_t unitsId, fw::CDialog* dialog, fw::UINT comboId,
                          int16_t& units)
{
    // When nothing could be listed, units keeps the caller's value.
    if (!FillEnumCombo(generator, unitsId, dialog, comboId)) return;
    fw::CComboBox combo = dialog->ComboBox(comboId);
    if (combo.SelectItemData(units)) return;
    QvtgRange range{};
    IsParamAvailable(generator, unitsId, &range);
    units = int16_t(std::trunc(range.defaultValue));
    if (combo.SelectItemData(units)) TG().QVTG_SetULongParam(uint32_t(generator), unitsId, uintptr_t(units), 0);
}

void SetRelativeSpin(fw::CSpinStepper* spin, std::initializer_list<std::pair<int, int>> accel)
{
    if (!spin) return;
    std::vector<fw::CSpinStepper::Accel> table;
    for (auto [seconds, step] : accel) table.push_back({seconds, step});
    spin->SetAccel(std::move(table));
    // Position 0 in the middle of the range leaves equal room for steps up and down.
    spin->SetRange32(-32000, 32000);
    spin->SetPos32(0);
}

void AddOkCancelButtons(fw::CDialog* dialog, QBoxLayout* layout)
{
    QWidget* w = dialog->GetClientArea();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), w);
    ok->setDefault(true);
    buttons->addWidget(dialog->AddControl(fw::IDOK, ok));
    buttons->addWidget(dialog->AddControl(fw::IDCANCEL, new QPushButton(QStringLiteral("Cancel"), w)));
    layout->addLayout(buttons);
}

bool TakeSetUpPulser(fw::CDialog* dialog, PulserInstance& record)
{
    const ActivePulserRecord* active = GetActivePulserRecord();
    record.generator = active && IsTimingGeneratorBound() ? active->generator : 0;
    if (record.generator) {
        record.type = int16_t(TG().QVTG_GetType(uint32_t(record.generator)));
        record.instance = FindPulserInstance(record.type);
    }
    // The handle is tested first: without one, record.instance was not set above and may still
    // hold an earlier number.
    if (record.generator && record.instance != 0) return true;
    fw::MessageBox(QStringLiteral("No Pulser Has Been Setup"), QString(), fw::MB_OK | fw::MB_ICONEXCLAMATION);
    // Posted, so the cancel is handled only after this function has returned and messages are
    // processed again.
    dialog->PostMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
    return false;
}

} // namespace timing
