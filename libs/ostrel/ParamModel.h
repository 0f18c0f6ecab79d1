// The simulated controllers' parameter model: one constant table of parameters
// with their kinds, ranges, defaults and the controller types that have them,
// and the table of CCD chips. Read-only data; any thread.
#pragma once

#include "libs/ostrel/OstrelApi.h"

#include <cstdint>

namespace ostrel {

enum class Kind : uint8_t { Long, Double, Enum, Text };

struct ParamDef {
  int32_t id;
  Kind kind;
  double minimum;
  double maximum;
  double defaultValue;
  double increment;
  int32_t readWrite;
  uint32_t types; // bit t set: controller type t has the parameter
};

struct ChipDef {
  int32_t id;
  int32_t columns;
  int32_t rows;
  int32_t preStrips, postStrips, preLines, postLines, transferExtra;
};

// Null when no controller type has the parameter.
const ParamDef* FindParam(int32_t id);
// The parameter as a controller of this type has it, or null.
const ParamDef* FindParamFor(int32_t id, int32_t controllerType);
const ParamDef* ParamTable(int32_t* count);

const ChipDef* FindChip(int32_t id);
int32_t DefaultChipFor(int32_t controllerType);

// Enumeration values of a parameter as the parameter-text library lists them.
int32_t EnumCount(int32_t id);
bool EnumValue(int32_t id, int32_t index, int32_t* value);
bool IsEnumValue(int32_t id, int32_t value);

// Pixel clock of an EXP_ADC_RATE value in pixels per second.
double AdcPixelsPerSecond(int32_t adcRate);

} // namespace ostrel
