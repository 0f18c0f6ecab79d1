// Controllers of the second camera line: the library "zenlux32.dll" bound by name,
// one AdapterController per opened camera filling all 407 entries of the
// controller table, so the rest of the program drives it as any controller.
#pragma once

#include "hardware/HardwareServices.h"

namespace hw {

class ZenluxAdapter final : public ISecondLineAdapter {
public:
  ~ZenluxAdapter() override;
  int32_t Bind() override;
  int32_t Unbind() override;
  // typeOrNumber: 1..10 gives type 100 + number, 101..110 the type itself; else refused.
  ControllerFunctionTable* CreateController(int32_t typeOrNumber, int32_t* error) override;
  void FreeController(ControllerFunctionTable* controller) override;
  int32_t GetParamInfo(ControllerFunctionTable* controller, int32_t id, ParamInfo* info) override;
  int32_t GetEnumValue(ControllerFunctionTable* controller, int32_t id, int32_t index, int32_t* value) override;
  int32_t GetEnumString(ControllerFunctionTable* controller, int32_t id, int32_t value, char* buffer,
                        int32_t length) override;

  // The controller type a number or type maps to; 0 when refused.
  static int32_t ControllerTypeFor(int32_t typeOrNumber);
  // The library module loaded by Bind ("zenlux32.dll" unless set before).
  void SetModuleName(const char* name);
};

// Time conversions of the exposure: units 1 us, 2 ms, 3 s, 4 min (others taken as seconds);
// the library counts in microseconds at resolution 1, else in milliseconds, truncated.
double TimeToSeconds(double time, int32_t units);
int32_t TimeToMilliseconds(double time, int32_t units); // scaled, then truncated
int32_t ExposureToLibraryTime(int32_t resolution, double time, int32_t units);

} // namespace hw
