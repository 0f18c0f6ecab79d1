// What the generator sheet's pages and set-up dialogs share: the text a value shows
// with, the rounding of a spin step, and the library's availability question.
#pragma once

#include "libs/qvtg/QvtgApi.h"
#include "platform/framework/dialogs/Dialog.h"

#include <QString>

class QBoxLayout;
namespace fw {
class CSpinStepper;
}
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace timing {

struct PulserInstance;

// "%g" unless that loses digits; then the shortest text that reads back to the same double.
QString FormatValue(double value);
// A spin's computed value kept to 15 significant digits (drops the noise of sums like 0.1 + 0.05).
double RoundSpinValue(double value);
// The generator's range record of a parameter; false (range zeroed) when it lacks it.
bool IsParamAvailable(intptr_t generator, int32_t id, QvtgRange* range = nullptr);
// The limits of the generator's time value valueId in units, converted exactly from the unit
// the library states them in (the default of unitsId); false when the value is not offered.
bool TimeLimits(intptr_t generator, int32_t valueId, int32_t unitsId, int16_t units, double& minimum,
                double& maximum);
// A time against limits in its own units, as the library judges it (the last digits of a
// limit shown in another unit are forgiven).
bool WithinTimeLimits(double value, double minimum, double maximum);
// The library's text of a time-units code ("ns", "us", ...), else the code.
QString UnitText(intptr_t generator, int32_t unitsId, int16_t units);
// Tells that a typed time is outside its range, naming the range; the edit keeps the text and
// takes the focus, so the user corrects it where it was typed.
void RefuseTime(fw::CDialog* dialog, fw::UINT editId, const QString& label, double value, double minimum,
                double maximum, const QString& unitText);
// Lists the generator's members of an enumerated parameter in the dialog's combo box (text
// the library's, item data the value); hides the box without the parameter and disables it
// with fewer than two members. False when nothing was listed.
bool FillEnumCombo(intptr_t generator, int32_t id, fw::CDialog* dialog, fw::UINT comboId);

// Fills the units box of unitsId and selects units; units the box lacks become the
// generator's default units, which the generator is told at once when the box offers them.
void SelectUnitsOrDefault(intptr_t generator, int32_t unitsId, fw::CDialog* dialog, fw::UINT comboId,
                          int16_t& units);
// A relative spin: the acceleration table, the range -32000..32000 and the position 0.
void SetRelativeSpin(fw::CSpinStepper* spin, std::initializer_list<std::pair<int, int>> accel);

// The active pulser and its stored instance into record (handle, type, instance); without
// them "No Pulser Has Been Setup" and the dialog is asked to close. False then.
bool TakeSetUpPulser(fw::CDialog* dialog, PulserInstance& record);

// The "OK" and "Cancel" buttons (ids 1 and 2) at the foot of a set-up dialog.
void AddOkCancelButtons(fw::CDialog* dialog, QBoxLayout* layout);

} // namespace timing
