// The 407 entries of a simulated controller object. Each entry logs its call,
// then forwards to the controller's SimController; every slot of the table is
// filled from OSTREL_SLOT_LIST, so a missing entry fails the build.
#include "libs/ostrel/SimObject.h"

#include "libs/ostrel/SimController.h"

#include <cmath>
#include <cstring>

namespace ostrel {
namespace {

using Ctl = ControllerFunctionTable;

// The cast relies on the table being the first member of a standard-layout SimObject, so a pointer
// to the table is also a pointer to the object. The sim pointer is followed without a test, so it
// must be set before any entry is called.
SimController& Sim(Ctl* self) { return *reinterpret_cast<SimObject*>(self)->sim; }

// Expands to two statements: it declares the local reference sim and logs the call under the
// entry's own slot constant. It therefore needs a parameter called self, belongs once at the top
// of a body, and cannot stand as the unbraced branch of an if.
#define ENTER(name)                                                                                                    \
  SimController& sim = Sim(self);                                                                                      \
  sim.Log(OSTREL_SLOT_##name)

// Dedicated setters of a parameter: no effect (TRUE) where this type lacks it,
// FALSE for a value the parameter refuses.
int32_t SetVia(SimController& sim, int32_t id, double value) {
  // Tested before the type lookup, so a dead controller answers 0 even for a parameter that its
  // type lacks and that would otherwise answer 1.
  if (sim.Dead())
    return 0;
  if (!FindParamFor(id, sim.Type()))
    return 1;
  // One double path serves both the integer and the double setters, because a double holds every
  // int32_t exactly.
  return sim.Store(id, value) ? 1 : 0;
}

// For entries that do nothing but answer. The value is evaluated only while the controller is
// alive; with a value of 0 the caller cannot tell a live controller from a dead one.
#define ANSWER(name, value)                                                                                            \
  int32_t Slot_##name(Ctl* self) {                                                                                     \
    ENTER(name);                                                                                                       \
    return sim.Dead() ? 0 : (value);                                                                                   \
  }
// Integer setter of a numbered parameter. A 1 means either stored or not a parameter of this type,
// as SetVia decides; a caller that must know the difference has to ask through the generic
// parameter entries.
#define SET_P(name, id)                                                                                                \
  int32_t Slot_##name(Ctl* self, int32_t value) {                                                                      \
    ENTER(name);                                                                                                       \
    return SetVia(sim, id, value);                                                                                     \
  }
// A result other than 1 from GetLong is flattened to 0, so a parameter that cannot be read looks
// the same as one that holds 0. GetParam passes the code on and keeps the two apart.
#define GET_P(name, id)                                                                                                \
  int32_t Slot_##name(Ctl* self) {                                                                                     \
    ENTER(name);                                                                                                       \
    int32_t v = 0;                                                                                                     \
    return sim.GetLong(id, &v) == 1 ? v : 0;                                                                           \
  }
// Same rules as SET_P, with the fraction of the value kept on its way to Store.
#define SETD_P(name, id)                                                                                               \
  int32_t Slot_##name(Ctl* self, double value) {                                                                       \
    ENTER(name);                                                                                                       \
    return SetVia(sim, id, value);                                                                                     \
  }
// Double counterpart of GET_P: a failed read comes back as 0.0, not as an error.
#define GETD_P(name, id)                                                                                               \
  double Slot_##name(Ctl* self) {                                                                                      \
    ENTER(name);                                                                                                       \
    double v = 0;                                                                                                      \
    return sim.GetDouble(id, &v) == 1 ? v : 0.0;                                                                       \
  }
// Values without a parameter id, kept under the setter's slot.
#define SET_S(name)                                                                                                    \
  int32_t Slot_##name(Ctl* self, int32_t value) {                                                                      \
    ENTER(name);                                                                                                       \
    if (sim.Dead())                                                                                                    \
      return 0;                                                                                                        \
    sim.SetSlotValue(OSTREL_SLOT_##name, value);                                                                       \
    return 1;                                                                                                          \
  }
// Logs under the getter's own slot but reads the value filed under the setter's, so the second
// argument must name the entry that stores it. The cast drops any fraction. A dead controller is
// not tested for here, unlike in the setter.
#define GET_S(name, setter)                                                                                            \
  int32_t Slot_##name(Ctl* self) {                                                                                     \
    ENTER(name);                                                                                                       \
    return int32_t(sim.SlotValue(OSTREL_SLOT_##setter));                                                               \
  }
// Double form of SET_S. The value is stored as given, with no range test; entries that need a
// limit, such as SetExposureTime, are written out by hand instead.
#define SETD_S(name)                                                                                                   \
  int32_t Slot_##name(Ctl* self, double value) {                                                                       \
    ENTER(name);                                                                                                       \
    if (sim.Dead())                                                                                                    \
      return 0;                                                                                                        \
    sim.SetSlotValue(OSTREL_SLOT_##name, value);                                                                       \
    return 1;                                                                                                          \
  }
// Returns the stored value without a cast, so fractions survive. Several getters may name one
// setter and then share its value, as GetExposureSetting and GetExposureTime do.
#define GETD_S(name, setter)                                                                                           \
  double Slot_##name(Ctl* self) {                                                                                      \
    ENTER(name);                                                                                                       \
    return sim.SlotValue(OSTREL_SLOT_##setter);                                                                        \
  }

// Returns a string literal, which lives as long as the library is loaded; the caller must not free
// or change it.
const char* Slot_GetLibraryName(Ctl* self) {
  // Logged directly rather than through ENTER, since nothing else here would use the local
  // reference.
  Sim(self).Log(OSTREL_SLOT_GetLibraryName);
  return "ostrel";
}

int32_t Slot_SetupExperiment(Ctl* self) {
  ENTER(SetupExperiment);
  return sim.SetupExperiment();
}
int32_t Slot_StartAcquisition(Ctl* self) {
  ENTER(StartAcquisition);
  return sim.StartAcquisition();
}
int32_t Slot_StopAcquisition(Ctl* self) {
  ENTER(StopAcquisition);
  return sim.StopAcquisition();
}
int32_t Slot_Close(Ctl* self) {
  // The call has to be logged before the close, because the object that leads to the log is gone
  // afterwards.
  Sim(self).Log(OSTREL_SLOT_Close);
  // Frees the object that self points to. Nothing after this line may touch self or its
  // SimController, which is why the result is a constant.
  CloseSimObject(self);
  return 1;
}

// The generic parameter entries hand back SimController's own result code unchanged, where the
// dedicated getters and setters reduce it to a value or to 0 and 1.
int32_t Slot_SetDoubleParam(Ctl* self, int32_t id, double value) {
  ENTER(SetDoubleParam);
  return sim.SetDouble(id, value);
}
int32_t Slot_SetParam(Ctl* self, int32_t id, int32_t value) {
  ENTER(SetParam);
  return sim.SetLong(id, value);
}
int32_t Slot_GetDoubleParam(Ctl* self, int32_t id, double* value) {
  ENTER(GetDoubleParam);
  return sim.GetDouble(id, value);
}
int32_t Slot_GetParam(Ctl* self, int32_t id, int32_t* value) {
  ENTER(GetParam);
  return sim.GetLong(id, value);
}
int32_t Slot_GetStringParam(Ctl* self, int32_t id, const char** text) {
  ENTER(GetStringParam);
  return sim.GetText(id, text);
}
// The text argument has no name because it is never read: no string can be stored through this
// entry.
int32_t Slot_SetStringParam(Ctl* self, int32_t id, const char*) {
  ENTER(SetStringParam);
  // GetText serves only as a probe here. If it answers 1, the id is a text parameter and the
  // result is 3; any other id gives 0. The text it returns is dropped.
  const char* current = nullptr;
  return sim.GetText(id, &current) == 1 ? 3 : 0; // the only text parameter is read-only
}
int32_t Slot_GetParamInfo(Ctl* self, int32_t id, ParamInfo* info) {
  ENTER(GetParamInfo);
  return sim.GetInfo(id, info);
}
int32_t Slot_GetEnumValue(Ctl* self, int32_t id, int32_t index, int32_t* value) {
  ENTER(GetEnumValue);
  return sim.GetEnum(id, index, value);
}

// From here on, most entries are built in pairs from the macros above: the _P forms reach a
// numbered parameter, the _S forms a value filed under the setter's slot. An entry with an extra
// argument, a limit of its own or a computed answer is written out.
SET_S(SetAsynchronous)
GET_S(GetAsynchronous, SetAsynchronous)
SET_P(SetSequentials, EXP_SEQUENTS)
GET_P(GetSequentials, EXP_SEQUENTS)
int32_t Slot_GetSequentialsDone(Ctl* self) {
  ENTER(GetSequentialsDone);
  return sim.FramesDone();
}
int32_t Slot_SetAccumulations(Ctl* self, int32_t value) {
  ENTER(SetAccumulations);
  // Written out instead of using SET_S so that counts below 1 are refused; a refused call leaves
  // the earlier count in place.
  if (sim.Dead() || value < 1)
    return 0;
  sim.SetSlotValue(OSTREL_SLOT_SetAccumulations, value);
  return 1;
}
GET_S(GetAccumulations, SetAccumulations)
int32_t Slot_GetAccumulationsDone(Ctl* self) {
  ENTER(GetAccumulationsDone);
  // There is no partial progress: the answer is 0 until the first frame is done and the full count
  // from then on. With a count of 10 a caller sees 0, then 10, and nothing between.
  return sim.FramesDone() > 0 ? int32_t(sim.SlotValue(OSTREL_SLOT_SetAccumulations)) : 0;
}
SET_P(SetStripsPerClean, EXP_NUM_OF_STRIPS_PER_CLN)
GET_P(GetStripsPerClean, EXP_NUM_OF_STRIPS_PER_CLN)
SET_P(SetNumberOfCleans, EXP_NUMBER_OF_CLEANS)
GET_P(GetNumberOfCleans, EXP_NUMBER_OF_CLEANS)
SET_S(SetAcquireMode)
GET_S(GetAcquireMode, SetAcquireMode)
SET_P(SetShutterControl, EXP_SHUTTER_CONTROL)
GET_P(GetShutterControl, EXP_SHUTTER_CONTROL)
SET_S(SetReadoutSetting)
GET_S(GetReadoutSetting, SetReadoutSetting)
SET_P(SetReadoutMode, EXP_READOUT_MODE)
GET_P(GetReadoutMode, EXP_READOUT_MODE)
GET_P(GetKineticsWindow, EXP_KINETICS_WINDOWSIZE)
SET_P(SetVerticalClockSpeed, EXP_VTCLK)
GET_P(GetVerticalClockSpeed, EXP_VTCLK)
SET_P(SetHorizontalClockSpeed, EXP_HTCLK)
GET_P(GetHorizontalClockSpeed, EXP_HTCLK)
double Slot_GetVerticalClockMicroseconds(Ctl* self) {
  ENTER(GetVerticalClockMicroseconds);
  // Starts at 0 and the result of GetLong is not tested, so if the read leaves v alone the answer
  // is that of code 0, which is 0.4.
  int32_t v = 0;
  sim.GetLong(EXP_VTCLK, &v);
  // Only the low byte of the parameter counts. Code 3 gives 0.4 * 4 = 1.6 and code 31 gives 12.8;
  // 0x103 gives 1.6 again because the upper bits are masked off. The result stays between 0.4 and
  // 102.4.
  return 0.4 * ((v & 0xFF) + 1); // vertical shift time grows with the clock-speed code
}
// A getter may stand before its setter, since GET_S refers to the setter only through its slot
// constant and not through the function.
GET_S(GetVerticalClockSelect, SetVerticalClockSelect)
SET_S(SetVerticalClockSelect)
GET_S(GetHorizontalClockSelect, SetHorizontalClockSelect)
SET_S(SetHorizontalClockSelect)
GETD_S(GetHorizontalClockRate, SetHorizontalClockRate)
SETD_S(SetHorizontalClockRate)
GETD_S(GetVerticalClockRate, SetVerticalClockRate)
SETD_S(SetVerticalClockRate)
SET_S(SetReadoutOption)
GET_P(GetKineticsTriggerMode, EXP_EDGE_TRIGGER)
GETD_S(GetVerticalClockMinimum, SetVerticalClockMinimum)
GETD_S(GetVerticalClockMaximum, SetVerticalClockMaximum)
SETD_S(SetVerticalClockMinimum)
SETD_S(SetVerticalClockMaximum)
GETD_S(GetHorizontalClockMinimum, SetHorizontalClockMinimum)
GETD_S(GetHorizontalClockMaximum, SetHorizontalClockMaximum)
SETD_S(SetHorizontalClockMinimum)
SETD_S(SetHorizontalClockMaximum)
SET_P(SetHorizontalPhase, EXP_HORZPHASE)
GET_P(GetHorizontalPhase, EXP_HORZPHASE)
SET_P(SetVerticalPhase, EXP_VERTPHASE)
GET_P(GetVerticalPhase, EXP_VERTPHASE)
SET_P(SetTimingStyle, EXP_TIMING_STYLE)
GET_P(GetTimingStyle, EXP_TIMING_STYLE)
SET_P(SetHeadSelect, EXP_HEADSELECT)
GET_P(GetHeadSelect, EXP_HEADSELECT)
SET_P(SetSpecialSpeed, EXP_SPECIAL_SPEED)
GET_P(GetSpecialSpeed, EXP_SPECIAL_SPEED)
GET_P(GetMinBlock, EXP_MIN_BLOCK)
SET_P(SetMinBlock, EXP_MIN_BLOCK)
GET_P(GetNumMinBlocks, EXP_NUM_MIN_BLOCK)
SET_P(SetNumMinBlocks, EXP_NUM_MIN_BLOCK)
int32_t Slot_SetExposureTime(Ctl* self, double value) {
  ENTER(SetExposureTime);
  // Written as a negated comparison so that NaN is refused along with negative times; a plain
  // value < 0.0 would let NaN through. Zero is accepted.
  if (sim.Dead() || !(value >= 0.0))
    return 0;
  sim.SetSlotValue(OSTREL_SLOT_SetExposureTime, value);
  return 1;
}
// Both getters read the one value that SetExposureTime stores, so they cannot disagree.
GETD_S(GetExposureSetting, SetExposureTime)
GETD_S(GetExposureTime, SetExposureTime)
int32_t Slot_SetExposureTimeAndUnits(Ctl* self, double time, int32_t units) {
  ENTER(SetExposureTimeAndUnits);
  // The same test as in SetExposureTime, again refusing NaN. The unit is not judged here but
  // handed to SetExposure, whose refusal becomes 0.
  if (sim.Dead() || !(time >= 0.0))
    return 0;
  return sim.SetExposure(time, units) ? 1 : 0;
}
SET_P(SetExposureUnits, OSTREL_PARAM_EXPOSURE_UNITS)
GET_P(GetExposureUnits, OSTREL_PARAM_EXPOSURE_UNITS)
SET_S(SetAcquisitionModeValue)
SET_S(SetRunOption)
int32_t Slot_SetInterrupt(Ctl* self, int32_t value) {
  ENTER(SetInterrupt);
  // The port interfaces bring an interrupt to every type.
  if (sim.Dead())
    return 0;
  // Asks Offers rather than going through SetVia, whose lookup by type alone would miss an
  // interrupt that comes with the interface. Not offered answers 1 and stores nothing; offered
  // answers 1 or 0 as Store accepts or refuses.
  return sim.Offers(EXP_INTERRUPT) ? (sim.Store(EXP_INTERRUPT, value) ? 1 : 0) : 1;
}
GET_P(GetInterrupt, EXP_INTERRUPT)
SET_S(SetInterruptChannel)
GET_S(GetInterruptChannel, SetInterruptChannel)
int32_t Slot_SetIoAddress(Ctl* self, int32_t value) {
  // The meaning of the value depends on the interface chosen earlier, so SetInterfaceCard has to
  // come first. On a PCI interface a 1 selects the first card and a 0 answers 1 without storing
  // anything; on other interfaces the same number is stored as a port address.
  ENTER(SetIoAddress);
  if (sim.Dead())
    return 0;
  // A PCI interface takes the card whose base address it is to use; a port
  // address, which no PCI card takes, changes nothing.
  if (sim.OnPciInterface())
    return value >= 1 && value <= SimController::kMaxCards ? SetVia(sim, EXP_PCI_CARDS, value) : 1;
  // Reached only off the PCI interfaces. As in SetInterrupt, an address that is not offered is
  // accepted without effect.
  return sim.Offers(EXP_IO_ADDRESS1) ? (sim.Store(EXP_IO_ADDRESS1, value) ? 1 : 0) : 1;
}
GET_P(GetIoAddress, EXP_IO_ADDRESS1)
int32_t Slot_ApplyInterface(Ctl* self) {
  // Settings for card type, port and interrupt should be stored before this call, because OpenIsa
  // reads them at that moment. On a card path any open link is closed first, which stops its ring
  // and drops a held frame, and a failed open answers 0. Off the card path the link is just closed
  // and the answer is 1.
  ENTER(ApplyInterface);
  return sim.ApplyInterface();
}
SET_P(SetCcdChip, EXP_CCD_CHIP_NAME)
GET_P(GetCcdChip, EXP_CCD_CHIP_NAME)
int32_t Slot_GetDetectorXDim(Ctl* self) {
  ENTER(GetDetectorXDim);
  return sim.DetectorX();
}
int32_t Slot_GetDetectorYDim(Ctl* self) {
  ENTER(GetDetectorYDim);
  return sim.DetectorY();
}
int32_t Slot_GetDataXDim(Ctl* self) {
  ENTER(GetDataXDim);
  return sim.DataX();
}
int32_t Slot_GetDataYDim(Ctl* self) {
  ENTER(GetDataYDim);
  return sim.DataY();
}
// Writes the same parameter as SetIoAddress and SetInterfaceCard do on a PCI interface, so
// whichever of the three is called last decides the card.
SET_P(SetInterfaceOption, EXP_PCI_CARDS)
int32_t Slot_GetControllerType(Ctl* self) {
  ENTER(GetControllerType);
  return sim.Type();
}
SET_P(SetAdcRate, EXP_ADC_RATE)
GET_P(GetAdcRate, EXP_ADC_RATE)
SET_P(SetAdcType, EXP_ADC_TYPE)
GET_P(GetAdcType, EXP_ADC_TYPE)
SET_P(SetResolution, EXP_RESOLUTION)
GET_P(GetResolution, EXP_RESOLUTION)
int32_t Slot_GetTimingValue(Ctl* self, int32_t) {
  // Behaves like GET_P but is written out because the slot has an additional argument, which is
  // ignored.
  ENTER(GetTimingValue);
  int32_t v = 0;
  return sim.GetLong(EXP_TIMING_MODE, &v) == 1 ? v : 0;
}
SET_P(SetShutterType, EXP_SHUTTER_TYPE)
GET_P(GetShutterType, EXP_SHUTTER_TYPE)
SETD_S(SetTtlLineValue)
GETD_S(GetTtlLineValue, SetTtlLineValue)
int32_t Slot_SetXBinning(Ctl* self, int32_t value) {
  ENTER(SetXBinning);
  // Binning is at least 1, meaning no binning; zero and negative values are refused before they
  // reach the controller.
  if (value < 1 || sim.Dead())
    return 0;
  // The first argument picks the axis, true for x and false for y. SetUseRoi and UseRoi use the
  // same convention.
  sim.SetBinning(true, value);
  return 1;
}
int32_t Slot_SetYBinning(Ctl* self, int32_t value) {
  ENTER(SetYBinning);
  if (value < 1 || sim.Dead())
    return 0;
  sim.SetBinning(false, value);
  return 1;
}
int32_t Slot_AddRoi(Ctl* self, int32_t row1, int32_t col1, int32_t row2, int32_t col2) {
  ENTER(AddRoi);
  // Region lists the row before the column for both corners. The two entries that read a region
  // back fill their arrays in this same order.
  return sim.AddRoi(Region{row1, col1, row2, col2});
}
int32_t Slot_GetRoiByNumber(Ctl* self, int32_t* rect, int32_t index) {
  ENTER(GetRoiByNumber);
  Region r{};
  // The index goes through unchanged, whereas GetRoiWithBinning subtracts 1 first: index 0 here
  // and number 1 there name the same region. The two null pointers stand for the binning values,
  // which this entry cannot return.
  if (!sim.RoiByIndex(index, &r, nullptr, nullptr))
    return 0;
  // A null rect is allowed, and the result then only tells whether the region exists. Otherwise
  // rect must have room for four integers.
  if (rect) {
    rect[0] = r.row1;
    rect[1] = r.col1;
    rect[2] = r.row2;
    rect[3] = r.col2;
  }
  return 1;
}
int32_t Slot_EndRoiDownload(Ctl* self) {
  ENTER(EndRoiDownload);
  sim.EndRoiDownload();
  return 1;
}
ANSWER(PrepareRoiDownload, 1)
int32_t* Slot_GetRoiWithBinning(Ctl* self, int32_t* rect, int32_t* xbin, int32_t* ybin, int32_t number) {
  ENTER(GetRoiWithBinning);
  Region r{};
  // The null test on rect comes first, so without it RoiByIndex is not called and xbin and ybin
  // stay as they were. Number 1 becomes index 0.
  if (!rect || !sim.RoiByIndex(number - 1, &r, xbin, ybin))
    return nullptr;
  rect[0] = r.row1;
  rect[1] = r.col1;
  rect[2] = r.row2;
  rect[3] = r.col2;
  // Returns the caller's own array, so there is nothing to free; a null result means no such
  // region.
  return rect;
}
int32_t Slot_BeginRoiDownload(Ctl* self) {
  ENTER(BeginRoiDownload);
  sim.BeginRoiDownload();
  return 1;
}
int32_t Slot_SetUseRoiX(Ctl* self, int32_t flag) {
  ENTER(SetUseRoiX);
  sim.SetUseRoi(true, flag);
  return 1;
}
int32_t Slot_GetUseRoiX(Ctl* self) {
  ENTER(GetUseRoiX);
  return sim.UseRoi(true);
}
int32_t Slot_SetUseRoiY(Ctl* self, int32_t flag) {
  ENTER(SetUseRoiY);
  sim.SetUseRoi(false, flag);
  return 1;
}
int32_t Slot_GetUseRoiY(Ctl* self) {
  ENTER(GetUseRoiY);
  return sim.UseRoi(false);
}
GET_P(GetControllerVersion, EXP_CONTROLLER_VERSION)
SET_P(SetControllerVersion, EXP_CONTROLLER_VERSION)
int32_t Slot_SetInterfaceCard(Ctl* self, int32_t cardType, int32_t second) {
  ENTER(SetInterfaceCard);
  // The card type is stored first, and a refusal ends the call before the second argument can
  // change anything. A type without this parameter makes SetVia answer 1, and the call goes on.
  if (!SetVia(sim, EXP_INTERFACE_CARD, cardType))
    return 0;
  // What second means depends on the card type, and at most one of these three tests matches. For
  // example, (2, 0x300) stores port 0x300, (2, 1) leaves the port alone, and (19, 1) selects PCI
  // card 1. The result of storing second is not reported.
  if (cardType == 11 || cardType == 19 || cardType == 20)
    SetVia(sim, EXP_PCI_CARDS, second); // the card number of a PCI interface
  if (cardType == 2 && second >= 0x100)
    sim.Store(EXP_IO_ADDRESS1, second); // the ISA card's port; a card number (creation) is none
  if (cardType == 22)
    sim.Store(EXP_COM_PORT, second); // the serial interface is numbered by its port
  return 1;
}
GET_P(GetInterfaceCard, EXP_INTERFACE_CARD)
SET_P(SetGain, EXP_GAIN)
GET_P(GetGain, EXP_GAIN)
int32_t Slot_WriteTtlOutputs(Ctl* self, int32_t mask) {
  ENTER(WriteTtlOutputs);
  sim.WriteTtl(mask);
  return 1;
}
int32_t Slot_ReadTtlInputs(Ctl* self) {
  ENTER(ReadTtlInputs);
  return sim.ReadTtl();
}
SET_S(SetTtlOutputs)
GET_S(GetTtlOutputs, SetTtlOutputs)
int32_t Slot_GetStatus(Ctl* self) {
  ENTER(GetStatus);
  return sim.Status();
}
SET_S(SetRunCode)
int32_t Slot_SetRunning(Ctl* self, int32_t flag) {
  ENTER(SetRunning);
  // Nonzero ends the run and zero does nothing; this entry cannot start one. The outcome of the
  // stop is not passed back.
  if (flag)
    sim.StopAcquisition(); // a stop request
  return 1;
}
int32_t Slot_SetHwAccumChannels(Ctl* self, int32_t bytes) {
  ENTER(SetHwAccumChannels);
  // The value is a pixel width in bytes, not a number of channels. Only 1, 2 and 4 are accepted,
  // and a refused value leaves the current width as it is. GetDataPathKind reads the width back.
  if (bytes != 1 && bytes != 2 && bytes != 4)
    return 0;
  sim.SetPixelBytes(bytes);
  return 1;
}
int32_t Slot_GetDataPathKind(Ctl* self) {
  ENTER(GetDataPathKind);
  return sim.PixelBytes();
}
SET_S(SetRs170Lut)
GET_S(GetRs170Lut, SetRs170Lut)
SET_S(SetHwAccumOptionG)
SET_S(SetOnlineOption)
GET_S(GetOnlineOption, SetOnlineOption)
SET_S(SetHwAccumOptionH)
SET_S(SetFrameTransferOption)
GET_S(GetFrameTransferOption, SetFrameTransferOption)
SET_S(SetHwAccumOptionI)
SET_P(SetBitAdjust, EXP_BIT_ADJUST)
GET_P(GetBitAdjust, EXP_BIT_ADJUST)
SET_S(SetHwAccumulationCount)
GET_S(GetHwAccumulationCount, SetHwAccumulationCount)
SET_S(SetVideoOption)
SET_P(SetRs170, EXP_RS170)
GET_P(GetRs170, EXP_RS170)
ANSWER(ApplyRs170Settings, 1)
SET_P(SetSoftwareTrigger, EXP_SW_TRIGGER)
GET_P(GetSoftwareTrigger, EXP_SW_TRIGGER)
SET_S(SetSequenceMode)
int32_t Slot_GetSequenceMode(Ctl* self) {
  ENTER(GetSequenceMode);
  // Just the two lowest bits come back, so the result is 0 to 3: a stored 6 reads as 2.
  return int32_t(sim.SlotValue(OSTREL_SLOT_SetSequenceMode)) & 3;
}
// Answers 0 whether the controller is alive or dead.
ANSWER(GetPassState, 0)
ANSWER(ArmAcquisition, 1)
SET_S(SetScanPatternMode)
ANSWER(PrepareRunStorage, 1)
SET_S(SetPatternXDim)
SET_S(SetPatternYDim)
ANSWER(ApplyReadoutDefaults, 1)
SET_P(SetHwAccumulation, EXP_HW_ACCUM)
GET_P(GetHwAccumulation, EXP_HW_ACCUM)
int32_t Slot_IsHwAccumCapable(Ctl* self) {
  ENTER(IsHwAccumCapable);
  // Capability depends on the controller type having the parameter, not on whether accumulation is
  // switched on; GetHwAccumulation reads that setting.
  return !sim.Dead() && FindParamFor(EXP_HW_ACCUM, sim.Type()) != nullptr;
}
SET_S(SetHwAccumCount)
SET_S(SetHwAccumOptionA)
SET_S(SetHwAccumOptionB)
GET_S(GetHwAccumOptionB, SetHwAccumOptionB)
SET_S(SetHwAccumOptionC)
GET_S(GetHwAccumOptionC, SetHwAccumOptionC)
SET_S(SetHwAccumFrameSize)
ANSWER(ResetHwAccumOffset, 1)
SET_S(SetHwAccumOptionD)
SET_S(SetHwAccumOptionE)
ANSWER(ApplyHwAccumSettings, 1)
ANSWER(GetHwAccumOffset, 0)
int32_t Slot_GetHwAccumOffsetKind(Ctl* self) {
  ENTER(GetHwAccumOffsetKind);
  // 3 reports a completed hardware accumulation: a frame waits to be read.
  return (sim.Status() & OSTREL_STATUS_FRAME_READY) ? 3 : 0;
}
SET_S(SetHwAccumBlockSize)
GET_S(GetHwAccumBlockSize, SetHwAccumBlockSize)
SET_S(SetHwAccumOptionF)
int32_t Slot_RestartAcquisition(Ctl* self) {
  ENTER(RestartAcquisition);
  // ContinueAcquisition and StartFocusPass do exactly the same as this entry and differ just in
  // the slot they log.
  return sim.RestartAcquisition();
}
int32_t Slot_StopController(Ctl* self) {
  ENTER(StopController);
  // Stops the run only, as StopAcquisition does. The controller object stays open and usable until
  // Close.
  return sim.StopAcquisition();
}
int32_t Slot_ContinueAcquisition(Ctl* self) {
  ENTER(ContinueAcquisition);
  return sim.RestartAcquisition();
}
ANSWER(EndAcquisitionPass, 1)
SET_S(SetRunInterrupts)
int32_t Slot_WriteRegister(Ctl* self, int32_t address, int32_t value) {
  ENTER(WriteRegister);
  // The false sets this entry and ReadRegister apart from the byte entries WriteControllerByte and
  // ReadControllerByte, which pass true for the same argument.
  sim.WriteRegister(address, value, false);
  return 1;
}
int32_t Slot_ReadRegister(Ctl* self, int32_t address) {
  ENTER(ReadRegister);
  return sim.ReadRegister(address, false);
}
int32_t Slot_DownloadPattern(Ctl* self, uint8_t* pattern, int32_t count, void* mode, int32_t value) {
  ENTER(DownloadPattern);
  return sim.TransferPattern(pattern, count, mode, value);
}
int32_t Slot_IsExperimentReady(Ctl* self) {
  ENTER(IsExperimentReady);
  // Reports the run-active state and does not examine the experiment's setup.
  return sim.RunActive();
}
int32_t Slot_SetRunActive(Ctl* self, int32_t flag) {
  ENTER(SetRunActive);
  sim.SetRunActive(flag);
  return 1;
}
GET_P(GetActiveStrips, EXP_ACTIVE_STRIPS)
SET_P(SetActiveStrips, EXP_ACTIVE_STRIPS)
GET_P(GetActiveLines, EXP_ACTIVE_LINES)
SET_P(SetActiveLines, EXP_ACTIVE_LINES)
GET_P(GetPreStrips, EXP_PRE_STRIPS)
SET_P(SetPreStrips, EXP_PRE_STRIPS)
GET_P(GetPreLines, EXP_PRE_LINES)
SET_P(SetPreLines, EXP_PRE_LINES)
GET_P(GetPostStrips, EXP_POST_STRIPS)
SET_P(SetPostStrips, EXP_POST_STRIPS)
GET_P(GetPostLines, EXP_POST_LINES)
SET_P(SetPostLines, EXP_POST_LINES)
GET_P(GetTransferExtra, EXP_XFER_EXTRA)
SET_P(SetTransferExtra, EXP_XFER_EXTRA)
int32_t Slot_StartFocusPass(Ctl* self) {
  ENTER(StartFocusPass);
  return sim.RestartAcquisition();
}
GETD_P(GetTargetTemperature, EXP_TEMPERATURE)
SETD_P(SetTargetTemperature, EXP_TEMPERATURE)
double Slot_GetDetectorTemperature(Ctl* self) {
  ENTER(GetDetectorTemperature);
  return sim.DetectorTemperature();
}
GET_S(GetRs170IntensityScaling, SetRs170IntensityScaling)
SET_S(SetRs170IntensityScaling)
GET_S(GetRs170Offset, SetRs170Offset)
SET_S(SetRs170Offset)
ANSWER(BeginUpdate, 1)
ANSWER(EndUpdate, 1)
int32_t Slot_GetTemperatureStatus(Ctl* self) {
  ENTER(GetTemperatureStatus);
  double target = 0;
  // A controller whose temperature cannot be read answers 0, the same as one locked at its set
  // point, so a caller that waits for 0 does not wait forever on a type without cooling.
  if (sim.GetDouble(EXP_TEMPERATURE, &target) != 1)
    return 0;
  return sim.TemperatureLocked() ? 0 : 1; // 0: locked at the set point
}
int32_t Slot_IsControllerReady(Ctl* self) {
  ENTER(IsControllerReady);
  // Ready means no more than not dead; neither a setup nor a running acquisition is required.
  return !sim.Dead();
}
int32_t Slot_HasPendingChange(Ctl* self) {
  ENTER(HasPendingChange);
  return sim.HasPendingChange();
}
SETD_S(SetStripsPerCleanValue1)
GETD_S(GetStripsPerCleanValue1, SetStripsPerCleanValue1)
SETD_S(SetStripsPerCleanValue2)
GETD_S(GetStripsPerCleanValue2, SetStripsPerCleanValue2)
SETD_S(SetStripsPerCleanValue3)
GETD_S(GetStripsPerCleanValue3, SetStripsPerCleanValue3)
SETD_S(SetStripsPerCleanValue4)
GETD_S(GetStripsPerCleanValue4, SetStripsPerCleanValue4)
ANSWER(ArmInterrupts, 1)
ANSWER(DisarmInterrupts, 1)
SET_S(SetInterruptMode)
SET_S(SetRs170Complex1)
GET_S(GetRs170Complex1, SetRs170Complex1)
SET_S(SetRs170Complex2)
GET_S(GetRs170Complex2, SetRs170Complex2)
SETD_S(SetRs170Complex3)
GETD_S(GetRs170Complex3, SetRs170Complex3)
ANSWER(ResetController, 1)
void* Slot_LockCurrentFrame(Ctl* self, void** frame, int32_t* bytes, int32_t* status) {
  ENTER(LockCurrentFrame);
  // On the card path the pointer leads straight into the driver's buffer, without a copy, and one
  // frame at a time can be held. A second lock before the unlock gives null, as does a call with
  // no frame ready; bytes and status are then left untouched.
  return sim.LockFrame(frame, bytes, status);
}
int32_t Slot_UnlockCurrentFrame(Ctl* self) {
  ENTER(UnlockCurrentFrame);
  // On the card path this gives the frame's slot back to the ring, so the pointer from
  // LockCurrentFrame must not be used afterwards. When the reader sets the pace, it also lets
  // IsaFill go on; a frame that is never unlocked would in the end hold up the run.
  return sim.UnlockFrame();
}
int32_t Slot_ReadControllerInfo(Ctl* self, int32_t* out) {
  ENTER(ReadControllerInfo);
  // Cleared before the load, so the caller finds 0 here whatever the load returns; the return
  // value alone tells how it went.
  if (out)
    *out = 0;
  return sim.LoadFromNvram();
}
int32_t Slot_ReadNvramBlock(Ctl* self, int32_t focusType, double exposureSeconds, int32_t zoom, int32_t pan,
                            double* outValue, int32_t* outLong) {
  ENTER(ReadNvramBlock);
  if (sim.Dead())
    return 0;
  // No NVRAM is touched by this entry: it sets up focus video. The focus type is filed under this
  // entry's own slot.
  sim.SetSlotValue(OSTREL_SLOT_ReadNvramBlock, focusType);
  // The focus video runs at the exposure it is given, in seconds.
  sim.SetDouble(EXP_EXPOSURE, exposureSeconds);
  // Echoes the argument; it is not read back from the controller.
  if (outValue)
    *outValue = exposureSeconds;
  // Packs both numbers into one: zoom 2 with pan 5 gives 37. The parts can be told apart only
  // while pan is between 0 and 15, since pan 16 with zoom 0 gives the same 16 as zoom 1 with pan
  // 0. Nothing is masked here.
  if (outLong)
    *outLong = zoom * 16 + pan;
  return 1;
}
int32_t Slot_WriteNvram(Ctl* self, int32_t location, int32_t offset, const uint8_t* buffer, int32_t length) {
  ENTER(WriteNvram);
  return sim.WriteNvram(location, offset, buffer, length);
}
int32_t Slot_ReadNvram(Ctl* self, int32_t location, int32_t offset, uint8_t* buffer, int32_t length) {
  ENTER(ReadNvram);
  return sim.ReadNvram(location, offset, buffer, length);
}
int32_t Slot_GetChipDefaults(Ctl* self, int32_t chip, int32_t* a, int32_t* b, int32_t* c, int32_t* d, int32_t* e,
                             int32_t* f, int32_t* g, int32_t* h, int32_t* i, int32_t* j, int32_t* k, int32_t* l,
                             int32_t* m) {
  ENTER(GetChipDefaults);
  // Left unset on purpose of speed or order alone: it is read only after ChipDefaults has
  // succeeded.
  int32_t v[7];
  if (!sim.ChipDefaults(chip, v))
    return 0;
  // The array puts the thirteen outputs in parameter order so that one loop can serve them. The
  // first seven, a to g, take the chip's values; h to m are set to 0. Null pointers are skipped,
  // so a caller may ask for just some of them.
  int32_t* out[13] = {a, b, c, d, e, f, g, h, i, j, k, l, m};
  for (int n = 0; n < 13; ++n)
    if (out[n])
      *out[n] = n < 7 ? v[n] : 0;
  return 1;
}
int32_t Slot_GetTimingDefaults(Ctl* self, int32_t chip, int32_t timing, int32_t adcRate, uint8_t* vertSpeed,
                               double* vertMin, double* vertMax, uint8_t* horzSpeed, double* horzMin, double* horzMax,
                               int32_t* timingStyle, int32_t* headSelect, uint8_t* horzPhase, uint8_t* vertPhase,
                               double* preHorzDelay, int32_t* specialSpeed) {
  ENTER(GetTimingDefaults);
  // An unknown chip ends the call before any output is written, so the caller's variables keep
  // what they held.
  if (!FindChip(chip))
    return 0;
  // The horizontal times below are multiples of this. At 1,000,000 pixels per second it is 1.0,
  // which gives a minimum of 0.5, a maximum of 4.0 and a delay of 2.0.
  const double pixel = 1e6 / AdcPixelsPerSecond(adcRate); // microseconds per pixel
  // Each output is optional. Pointer and value have separate deduced types, so one helper covers
  // the byte, integer and double outputs; the explicit uint8_t casts at the calls make the
  // narrowing visible.
  auto put = [](auto* p, auto v) {
    if (p)
      *p = v;
  };
  // Apart from having to be known, the chip affects this value alone; the other outputs depend on
  // the timing, on the ADC rate or on nothing.
  put(vertSpeed, uint8_t(chip == 68 ? 2 : 3));
  // These limits agree with GetVerticalClockMicroseconds, where code 0 gives 0.4 and code 31 gives
  // 12.8.
  put(vertMin, 0.4);
  put(vertMax, 12.8);
  // The speed code is the low byte of the ADC rate code, so 257 would come out as 1.
  put(horzSpeed, uint8_t(adcRate & 0xFF));
  put(horzMin, pixel * 0.5);
  put(horzMax, pixel * 4.0);
  put(timingStyle, timing == 3 ? 2 : 1);
  put(headSelect, 0);
  put(horzPhase, uint8_t(0));
  put(vertPhase, uint8_t(0));
  put(preHorzDelay, pixel * 2.0);
  put(specialSpeed, 0);
  return 1;
}
int32_t Slot_SetFrameReadyEvent(Ctl* self, int32_t, int32_t, int32_t, const char* name, int32_t) {
  ENTER(SetFrameReadyEvent);
  // Only the name is used; the unnamed arguments are ignored. It is handed over even when the
  // controller is dead, and the result tells just whether it is alive.
  sim.SetFrameEventName(name);
  return !sim.Dead();
}
int32_t Slot_SaveSettingsGroup(Ctl* self, int32_t group) {
  ENTER(SaveSettingsGroup);
  return sim.SaveGroup(group);
}
int32_t Slot_RestoreSettingsGroup(Ctl* self, int32_t group, void*) {
  ENTER(RestoreSettingsGroup);
  // The pointer argument is ignored; the group number alone selects what is restored.
  return sim.RestoreGroup(group);
}
int32_t Slot_DiscardSettingsGroup(Ctl* self, int32_t group) {
  ENTER(DiscardSettingsGroup);
  return sim.DiscardGroup(group);
}
int32_t Slot_WriteControllerByte(Ctl* self, int32_t address, int32_t value) {
  ENTER(WriteControllerByte);
  sim.WriteRegister(address, value, true);
  return 1;
}
int32_t Slot_ReadControllerByte(Ctl* self, int32_t address) {
  ENTER(ReadControllerByte);
  // The mask keeps the answer within 0 to 255 even if the register value is wider or negative:
  // 0x1FF and -1 both read as 255.
  return sim.ReadRegister(address, true) & 0xFF;
}

// Entries without a caller: present, logged and TRUE.
#define OSTREL_SPARES(X) \
  X(004) X(006) X(007) X(010) X(011) X(014) X(015) X(018) X(019) X(020) X(022) X(024) X(039) \
  X(040) X(041) X(042) X(043) X(044) X(045) X(046) X(055) X(061) X(063) X(064) X(069) X(092) X(093) X(103) \
  X(105) X(108) X(109) X(110) X(112) X(113) X(114) X(116) X(117) X(118) X(119) X(120) X(128) X(129) X(130) \
  X(138) X(140) X(143) X(144) X(149) X(150) X(157) X(159) X(163) X(169) X(170) X(176) \
  X(177) X(178) X(179) X(180) X(182) X(183) X(184) X(185) X(186) X(187) X(188) X(189) X(190) X(191) \
  X(194) X(195) X(198) X(199) X(203) X(205) X(208) X(211) X(212) X(213) X(214) X(215) X(219) X(220) X(221) \
  X(222) X(223) X(224) X(225) X(226) X(227) X(228) X(229) X(230) X(231) X(235) X(236) X(237) X(238) X(239) \
  X(240) X(241) X(242) X(243) X(247) X(251) X(252) X(253) X(254) X(255) X(258) X(259) X(263) X(267) X(268) \
  X(269) X(286) X(291) X(294) X(296) X(298) X(300) X(301) X(307) X(308) X(309) X(315) X(318) X(320) X(338) \
  X(349) X(350) X(351) X(352) X(353) X(354) X(355) X(356) X(357) X(358) X(359) X(360) X(361) X(362) X(363) \
  X(364) X(365) X(366) X(367) X(368) X(379) X(380) X(391) X(392)
// The number is pasted as text, so the leading zeros of 004 stay part of the name and are not read
// as an octal number.
#define SPARE(n) ANSWER(Spare##n, 1)
// Giving a spare a real body means taking its number off the list above; otherwise the function
// would be defined twice.
OSTREL_SPARES(SPARE)

// Spares whose second-line counterparts take a value or answer a region.
int32_t Slot_Spare029(Ctl* self, int32_t) {
  // Written out because ANSWER makes functions that take self alone, while this slot has one more
  // argument. The argument is ignored and the answer is that of the other spares.
  ENTER(Spare029);
  return sim.Dead() ? 0 : 1;
}
int32_t Slot_Spare033(Ctl* self, int32_t) {
  ENTER(Spare033);
  return sim.Dead() ? 0 : 1;
}
int32_t* Slot_Spare161(Ctl* self, int32_t*) {
  ENTER(Spare161);
  // Null says that there is no region. The caller's array is not written, so its contents must not
  // be used.
  return nullptr;
}
int32_t* Slot_Spare164(Ctl* self, int32_t*) {
  ENTER(Spare164);
  return nullptr;
}
int32_t* Slot_Spare168(Ctl* self, int32_t*, int32_t*, int32_t*, int32_t) {
  ENTER(Spare168);
  return nullptr;
}
int32_t* Slot_Spare181(Ctl* self, int32_t*, int32_t) {
  ENTER(Spare181);
  return nullptr;
}

} // namespace

// Writes the table only and leaves the object's sim pointer alone. Both must be in place before
// the object is handed to a caller, since each entry starts by following that pointer.
void FillControllerTable(ControllerFunctionTable* table) {
// Uses just the name from each list entry. The assignment also checks the signature: a function
// whose result or parameters differ from the table's pointer type does not compile.
#define OSTREL_FILL(index, name, result, params) table->name = &Slot_##name;
  OSTREL_SLOT_LIST(OSTREL_FILL)
#undef OSTREL_FILL
}

} // namespace ostrel
