// Binding of dialog controls to the current controller's parameters: show,
// enable or hide a control by what the controller reports, fill combo boxes
// with allowed values, map sliders onto ranges, "Set to %s" texts, readout-mode
// flags and the binning-size list. User-interface thread.
#pragma once

#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/Controls.h"

#include <cstdint>

class QWidget;

// A control shown and filled by what the controller says of the parameter; FALSE
// without a controller (control unchanged) or for a parameter it does not offer (hidden).
bool SetupParamControl(QWidget* control, ControllerFunctionTable* controller, std::int32_t id);
bool FillParamControl(fw::CComboBox combo, ParamInfo info, std::int32_t id,
                      ControllerFunctionTable* controller);
// The enumeration of a parameter as the controller layer gives it (no controller named).
bool FillParamEnumCombo(fw::CComboBox combo, std::int32_t id);
// "Set to <value text>" cut to length - 1 characters; FALSE (empty) when the value has no text.
bool GetParamValueText(std::int32_t id, std::int32_t value, char* buffer, int length);
// Readout modes 1, 2, 3, 4, 8 as flag bits 0x01, 0x02, 0x08, 0x04, 0x10; 5-7 set b5-b7.
bool GetParamBitFlags(ControllerFunctionTable* controller, std::uint32_t& flags, bool& b5, bool& b6,
                      bool& b7);

void SetSliderRange(double increment, double maximum, double minimum, fw::CSliderCtrl slider);
// Clamps value (the caller's variable) and sets the position to trunc(value / increment + 0.5).
void SetSliderFromValue(double& value, double increment, double maximum, double minimum,
                        fw::CSliderCtrl slider);
bool SetSliderFromRange(const ParamInfo* info, fw::CSliderCtrl slider);

// The parameter holding good exposure defaults in a time unit 1-5; 0 for others.
std::int32_t GetSpeedControlId(std::int16_t unit);
// The exposure range the controller publishes for a time unit (its GetSpeedControlId
// parameter): every path that sets an exposure keeps to it. False, range untouched,
// when the controller gives none for the unit.
bool GetExposureUnitRange(ControllerFunctionTable* controller, std::int16_t unit, ParamInfo& range);
// A value in that range; true when the controller gives no range for the unit.
bool IsExposureInUnitRange(ControllerFunctionTable* controller, std::int16_t unit, double value);
// Binning size of a list index (2, 4, 8 ... 100, 108 ... 228, 244 ...).
std::int32_t BinSizeFromIndex(int index);
