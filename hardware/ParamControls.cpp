// Controller-parameter controls.
#include "hardware/ParamControls.h"

#include "hardware/ControllerTable.h"
#include "platform/win32/CLocale.h"
#include "ui/AppStrings.h"

#include <QComboBox>
#include <QWidget>
#include <cmath>
#include <limits>
#include <cstring>

namespace {

constexpr int kEnumTextLength = 512;

// The list text of a value of a numeric parameter type.
QString FormatParamValue(std::int32_t type, double value)
{
    // Integer kinds drop the fraction, so 2.9 is listed as 2. The default %g keeps six significant
    // digits: 1234567 is listed as 1.23457e+06.
    switch (type) {
    case OSTREL_TYPE_SHORT:
    case OSTREL_TYPE_BYTE:
        return QString::fromStdString(win32::FormatC("%d", static_cast<int>(value)));
    case OSTREL_TYPE_LONG:
        return QString::fromStdString(win32::FormatC("%ld", static_cast<long>(value)));
    case OSTREL_TYPE_UINT16:
        return QString::fromStdString(win32::FormatC("%u", static_cast<unsigned>(value)));
    case OSTREL_TYPE_ULONG:
        return QString::fromStdString(
            win32::FormatC("%lu", static_cast<unsigned long>(static_cast<std::uint32_t>(value))));
    case OSTREL_TYPE_SWITCH:
        // Switches list as whole numbers, like the other integer types.
        return QString::fromStdString(win32::FormatC("%d", static_cast<int>(value)));
    default:
        return QString::fromStdString(win32::FormatC("%g", value));
    }
}

} // namespace

// The access kind the controller reports decides the outcome: a writable parameter is shown and
// can be enabled, a read-only one is shown disabled, and another kind is hidden. FillParamControl
// builds the list in both shown cases, but its result is passed on only for the writable one.
bool SetupParamControl(QWidget* control, ControllerFunctionTable* controller, std::int32_t id)
{
    if (!controller || !control) return false;
    ParamInfo info{};
    if (!controller->GetParamInfo || !controller->GetParamInfo(controller, id, &info)) {
        control->hide();
        return false;
    }
    // The cast gives null for a widget that is not a QComboBox, so the wrapper then has no combo
    // box behind it.
    fw::CComboBox combo(qobject_cast<QComboBox*>(control));
    switch (info.readWrite) {
    case OSTREL_RDWR_READ_N_WRITE: {
        control->show();
        const bool filled = FillParamControl(combo, info, id, controller);
        // One value leaves nothing to choose, so the list is enabled only from two values up.
        control->setEnabled(info.count >= 2);
        return filled;
    }
    case OSTREL_RDWR_READ_ONLY:
        control->show();
        control->setEnabled(false);
        FillParamControl(combo, info, id, controller);
        // True even if no list could be filled, because the control is shown either way.
        return true;
    default:
        control->hide();
        return false;
    }
}

// Enumerations are listed by the text of each value the controller gives, numeric kinds by
// counting up from the minimum. The value travels as item data, so a choice can be read back
// without parsing its text. An enumeration passed without a controller takes the numeric path.
bool FillParamControl(fw::CComboBox combo, ParamInfo info, std::int32_t id,
                      ControllerFunctionTable* controller)
{
    if (info.dataType == OSTREL_TYPE_ENUM && controller) {
        combo.ResetContent();
        for (std::int32_t i = 0; i < info.count; ++i) {
            std::int32_t value = 0;
            // Positions the controller refuses and values without a text are left out, so the list
            // index can differ from i. That is why the value is attached to the index AddString
            // returns.
            if (!controller->GetEnumValue || !controller->GetEnumValue(controller, id, i, &value)) continue;
            char text[kEnumTextLength] = {};
            if (!GetParamEnumText(id, value, text, kEnumTextLength) || !text[0]) continue;
            const int index = combo.AddString(QString::fromUtf8(text));
            combo.SetItemData(index, value);
        }
        return true;
    }
    // Leaves before ResetContent, so the combo box keeps the items it had.
    if (info.dataType == OSTREL_TYPE_NODATA) return false;
    combo.ResetContent();
    double value = info.minimum;
    // The count ends the list, not the maximum: minimum 10, increment 5 and count 3 give 10, 15
    // and 20.
    for (std::int32_t i = 0; i < info.count; ++i, value += info.increment) {
        const int index = combo.AddString(FormatParamValue(info.dataType, value));
        // Item data holds whole numbers only: an item shown as 2.5 carries 2.
        combo.SetItemData(index, static_cast<std::intptr_t>(std::trunc(value)));
    }
    return true;
}

bool FillParamEnumCombo(fw::CComboBox combo, std::int32_t id)
{
    ParamInfo info{};
    // Checked before the list is cleared, so a false result leaves the old items in place.
    if (!GetControllerParamInfo(nullptr, id, &info) || info.dataType != OSTREL_TYPE_ENUM) return false;
    combo.ResetContent();
    for (std::int32_t i = 0; i < info.count; ++i) {
        std::int32_t value = 0;
        if (!GetControllerEnumValue(nullptr, id, i, &value)) continue;
        char text[kEnumTextLength] = {};
        if (!GetControllerEnumString(id, value, text, kEnumTextLength) || !text[0]) continue;
        const int index = combo.AddString(QString::fromUtf8(text));
        combo.SetItemData(index, value);
    }
    return true;
}

bool GetParamValueText(std::int32_t id, std::int32_t value, char* buffer, int length)
{
    if (!buffer || length <= 0) return false;
    char text[kEnumTextLength] = {};
    if (!GetParamEnumText(id, value, text, kEnumTextLength) || !text[0]) {
        buffer[0] = '\0';
        return false;
    }
    // Longer than the caller's buffer: cut and always terminated.
    std::snprintf(buffer, static_cast<std::size_t>(length), "Set to %s", text);
    return true;
}

// Collects the modes the controller lists into one mask. When the parameter cannot be read it
// returns false before writing to the outputs.
bool GetParamBitFlags(ControllerFunctionTable* controller, std::uint32_t& flags, bool& b5, bool& b6, bool& b7)
{
    ParamInfo info{};
    if (!controller || !controller->GetParamInfo ||
        !controller->GetParamInfo(controller, ostrel::EXP_READOUT_MODE, &info))
        return false;
    flags = 0;
    b5 = false;
    for (std::int32_t i = 0; i < info.count; ++i) {
        std::int32_t mode = 0;
        if (!controller->GetEnumValue ||
            !controller->GetEnumValue(controller, ostrel::EXP_READOUT_MODE, i, &mode))
            continue;
        // The bits do not follow the mode numbers, as 3 and 4 are swapped: modes 1, 2 and 4
        // together give 0x07, modes 1 and 3 give 0x09.
        switch (mode) {
        case 1:
            flags |= 0x01;
            break;
        case 2:
            flags |= 0x02;
            break;
        case 3:
            flags |= 0x08;
            break;
        case 4:
            flags |= 0x04;
            break;
        case 8:
            flags |= 0x10;
            break;
        case 5:
            b5 = true;
            break;
        case 6:
            b6 = true;
            break;
        case 7:
            b7 = true;
            break;
        default:
            break;
        }
    }
    return true;
}

namespace {

// Steps of size increment in span, cut to the slider's int range; 0 for an increment that
// cannot step (zero, negative or not a number).
int SliderSteps(double span, double increment)
{
    if (!(increment > 0.0)) return 0;
    const double steps = std::trunc(span / increment);
    // Written as a negated test so that a NaN span ends here too, along with a negative or too
    // short one.
    if (!(steps > 0.0)) return 0;
    // Compared as double before the conversion, because converting a double beyond the int range
    // is undefined behaviour.
    return steps >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(steps);
}

} // namespace

// Slider positions count increments, not parameter values: minimum 0, maximum 100 and increment 5
// give positions 0 to 20.
void SetSliderRange(double increment, double maximum, double minimum, fw::CSliderCtrl slider)
{
    slider.SetLineSize(1);
    slider.SetPageSize(increment <= 20.0 ? 1 : 10);
    slider.SetRange(0, SliderSteps(maximum - minimum, increment), false);
}

void SetSliderFromValue(double& value, double increment, double maximum, double minimum,
                        fw::CSliderCtrl slider)
{
    // The clamp comes first and reaches the caller: with maximum 100, a value of 120 comes back as
    // 100 and the position is worked out from that.
    if (value > maximum)
        value = maximum;
    else if (value < minimum)
        value = minimum;
    // Adding half an increment rounds to the nearest step: with increment 5, 12 gives position 2
    // and 13 gives 3. Negative values and NaN go to position 0.
    slider.SetPos(value >= 0.0 ? SliderSteps(value + increment / 2.0, increment) : 0);
}

bool SetSliderFromRange(const ParamInfo* info, fw::CSliderCtrl slider)
{
    if (!info || !slider.IsValid()) return false;
    slider.SetRange(0, SliderSteps(info->maximum - info->minimum, info->increment), true);
    // A negative minimum is moved to position 0: minimum -10, current 5 and increment 5 give
    // offset 15 and position 3. Unlike SetSliderFromValue, this path cuts to a whole step without
    // rounding.
    const double offset = info->minimum >= 0.0 ? info->current : info->current - info->minimum;
    slider.SetPos(SliderSteps(offset, info->increment));
    return true;
}

std::int32_t GetSpeedControlId(std::int16_t unit)
{
    switch (unit) {
    case 1:
        return ostrel::EXP_US_UNITS;
    case 2:
        return ostrel::EXP_MS_UNITS;
    case 3:
        return ostrel::EXP_SEC_UNITS;
    case 4:
        return ostrel::EXP_MIN_UNITS;
    case 5:
        return ostrel::EXP_HRS_UNITS;
    default:
        // GetExposureUnitRange takes 0 as "no parameter" and then does not ask the controller.
        return 0;
    }
}

bool GetExposureUnitRange(ControllerFunctionTable* controller, std::int16_t unit, ParamInfo& range)
{
    const std::int32_t id = GetSpeedControlId(unit);
    ParamInfo info{};
    if (!controller || !id || !controller->GetParamInfo || !controller->GetParamInfo(controller, id, &info))
        return false;
    // Copied only after success, so a failed call cannot leave the caller a half-written range.
    range = info;
    return true;
}

bool IsExposureInUnitRange(ControllerFunctionTable* controller, std::int16_t unit, double value)
{
    ParamInfo range{};
    if (!GetExposureUnitRange(controller, unit, range)) return true;
    return value >= range.minimum && value <= range.maximum; // NaN is outside
}

// The step doubles from branch to branch, from 4 up to 256, and each formula carries on from the
// size where the one before ended. Index 41 gives 8 * 41 - 100 = 228 and index 42 gives 16 + 228 =
// 244. Moving a limit therefore means changing the constants of the branches after it. The last
// branch has no upper limit.
std::int32_t BinSizeFromIndex(int n)
{
    if (n <= 0) return 2;
    if (n <= 25) return 4 * n;
    if (n <= 41) return 8 * n - 100;
    if (n <= 57) return 16 * (n - 41) + 228;
    if (n <= 73) return 32 * (n - 57) + 484;
    if (n <= 85) return 64 * (n - 73) + 996;
    if (n <= 95) return 128 * (n - 85) + 1764;
    return 256 * (n - 95) + 3044;
}
