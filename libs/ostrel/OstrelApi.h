// Public C interface of the controller manager "ostrel.dll": the controller
// object (a head of 407 operations in their fixed order), the parameter
// availability record, the library entry points and the controller parameter ids.
// Callers may use it from any thread; every controller serialises its own calls.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Declared ahead of its definition because the slot list names it in each function's parameters. A
// controller is handled by a pointer to this table, and a call passes the same pointer again as
// self: controller->GetStatus(controller). Pass on the pointer the library gave out: the manager
// finds the controller by that address, so a copy of the table is not recognised.
typedef struct ControllerFunctionTable ControllerFunctionTable;

// Availability and range of one controller parameter. Thirteen 32-bit words as
// the callers address them, padded to 56 bytes by the alignment of the doubles.
typedef struct ParamInfo {
  // This and dataType fill the first 8 bytes, so minimum starts at offset 8 without a hole.
  // Changing the width of either would shift the rest of the record.
  int32_t count;     // number of enumeration values
  // Tells how the doubles below are to be read. In a zeroed record this is OSTREL_TYPE_UNKNOWN and
  // readWrite is OSTREL_RDWR_BAD, so a cleared record does not pass for a usable parameter.
  int32_t dataType;  // OSTREL_TYPE_*
  // The range, default, current value and step are doubles whatever the dataType. A double holds
  // every 32-bit integer exactly, so integer parameters lose nothing on the way.
  double minimum;
  double maximum;
  double defaultValue;
  double current;
  double increment;
  // Sits at offset 48, after two words (8 bytes) and five doubles (40 bytes). Counted in 32-bit
  // words it is the thirteenth.
  int32_t readWrite; // OSTREL_RDWR_*
  // Spells out the last 4 bytes. Without it the size would depend on the platform: 56 where
  // doubles align to 8, but 52 where they align to 4.
  int32_t reserved;
} ParamInfo;

// Value kinds of ParamInfo.dataType (the dataType numbering of the data files).
enum {
  // Zero, so it is also what a cleared ParamInfo reports.
  OSTREL_TYPE_UNKNOWN = 0,
  OSTREL_TYPE_SHORT = 1,
  OSTREL_TYPE_LONG = 2,
  OSTREL_TYPE_FLOAT = 3,
  OSTREL_TYPE_DOUBLE = 4,
  OSTREL_TYPE_BYTE = 5,
  OSTREL_TYPE_UINT16 = 6,
  OSTREL_TYPE_ULONG = 7,
  // No kind here has the number 8, so code that indexes a table by dataType must allow for the
  // hole.
  OSTREL_TYPE_ENUM = 9,
  OSTREL_TYPE_NODATA = 10,
  OSTREL_TYPE_SWITCH = 11
};

// ParamInfo.readWrite.
enum {
  // Zero, so a record that was cleared and not filled in shows no access at all.
  OSTREL_RDWR_BAD = 0,
  OSTREL_RDWR_READ_ONLY = 1,
  OSTREL_RDWR_READ_N_WRITE = 2,
  // These are plain values, not flags. 3 has the bits of both 1 and 2, so a test such as readWrite
  // & OSTREL_RDWR_READ_ONLY would also hit this one; compare the whole value.
  OSTREL_RDWR_EXIST_CHECK = 3
};

// Status word bits of GetStatus.
enum {
  // Lies inside OSTREL_STATUS_ERROR_MASK, so a test against the mask already catches it.
  OSTREL_STATUS_BAD_DATA = 0x0020,
  // Can be set together with error bits, so test it with & and not by comparing the whole word:
  // 0x0030 is a ready frame with bad data.
  OSTREL_STATUS_FRAME_READY = 0x0010,
  // Lies outside OSTREL_STATUS_ERROR_MASK. A status of 0x0090, frame ready with overrun, gives 0
  // against the mask, so a caller that cares about overruns must test this bit itself.
  OSTREL_STATUS_OVERRUN = 0x0080,
  // Also outside the error mask, whose bits in that hex digit are 0x0200, 0x0400 and 0x0800; it
  // needs a test of its own.
  OSTREL_STATUS_SERIAL_VIOLATION = 0x0100,
  // Inside the error mask, like OSTREL_STATUS_BAD_DATA.
  OSTREL_STATUS_TIMEOUT = 0x0400,
  // Made of 0x0800, 0x0400, 0x0200, 0x0020, 0x0008 and 0x0004. Of these only 0x0400 (timeout) and
  // 0x0020 (bad data) have names here. For example 0x0430 & 0x0E2C leaves 0x0420: timeout and bad
  // data remain, and the frame-ready bit drops out.
  OSTREL_STATUS_ERROR_MASK = 0x0E2C,
  // Above all bits of the error mask, so it does not make a status look like an error.
  OSTREL_STATUS_THREADED = 0x2000
};

// The 407 operations in their fixed order: X(slot, name, result, (parameters)).
// Slots without a caller in the program carry a SpareNNN name; they are filled
// all the same, so no caller can ever jump through a null entry.
#define OSTREL_SLOT_LIST(X) \
  X(0, GetLibraryName, const char*, (ControllerFunctionTable* self)) \
  X(1, SetupExperiment, int32_t, (ControllerFunctionTable* self)) \
  X(2, StartAcquisition, int32_t, (ControllerFunctionTable* self)) \
  X(3, StopAcquisition, int32_t, (ControllerFunctionTable* self)) \
  X(4, Spare004, int32_t, (ControllerFunctionTable* self)) \
  X(5, Close, int32_t, (ControllerFunctionTable* self)) \
  X(6, Spare006, int32_t, (ControllerFunctionTable* self)) \
  X(7, Spare007, int32_t, (ControllerFunctionTable* self)) \
  X(8, SetDoubleParam, int32_t, (ControllerFunctionTable* self, int32_t id, double value)) \
  X(9, SetParam, int32_t, (ControllerFunctionTable* self, int32_t id, int32_t value)) \
  X(10, Spare010, int32_t, (ControllerFunctionTable* self)) \
  X(11, Spare011, int32_t, (ControllerFunctionTable* self)) \
  X(12, GetDoubleParam, int32_t, (ControllerFunctionTable* self, int32_t id, double* value)) \
  X(13, GetParam, int32_t, (ControllerFunctionTable* self, int32_t id, int32_t* value)) \
  X(14, Spare014, int32_t, (ControllerFunctionTable* self)) \
  X(15, Spare015, int32_t, (ControllerFunctionTable* self)) \
  X(16, GetStringParam, int32_t, (ControllerFunctionTable* self, int32_t id, const char** text)) \
  X(17, SetStringParam, int32_t, (ControllerFunctionTable* self, int32_t id, const char* text)) \
  X(18, Spare018, int32_t, (ControllerFunctionTable* self)) \
  X(19, Spare019, int32_t, (ControllerFunctionTable* self)) \
  X(20, Spare020, int32_t, (ControllerFunctionTable* self)) \
  X(21, GetParamInfo, int32_t, (ControllerFunctionTable* self, int32_t id, ParamInfo* info)) \
  X(22, Spare022, int32_t, (ControllerFunctionTable* self)) \
  X(23, GetEnumValue, int32_t, (ControllerFunctionTable* self, int32_t id, int32_t index, int32_t* value)) \
  X(24, Spare024, int32_t, (ControllerFunctionTable* self)) \
  X(25, SetAsynchronous, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(26, GetAsynchronous, int32_t, (ControllerFunctionTable* self)) \
  X(27, SetSequentials, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(28, GetSequentials, int32_t, (ControllerFunctionTable* self)) \
  X(29, Spare029, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(30, GetSequentialsDone, int32_t, (ControllerFunctionTable* self)) \
  X(31, SetAccumulations, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(32, GetAccumulations, int32_t, (ControllerFunctionTable* self)) \
  X(33, Spare033, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(34, GetAccumulationsDone, int32_t, (ControllerFunctionTable* self)) \
  X(35, SetStripsPerClean, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(36, GetStripsPerClean, int32_t, (ControllerFunctionTable* self)) \
  X(37, SetNumberOfCleans, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(38, GetNumberOfCleans, int32_t, (ControllerFunctionTable* self)) \
  X(39, Spare039, int32_t, (ControllerFunctionTable* self)) \
  X(40, Spare040, int32_t, (ControllerFunctionTable* self)) \
  X(41, Spare041, int32_t, (ControllerFunctionTable* self)) \
  X(42, Spare042, int32_t, (ControllerFunctionTable* self)) \
  X(43, Spare043, int32_t, (ControllerFunctionTable* self)) \
  X(44, Spare044, int32_t, (ControllerFunctionTable* self)) \
  X(45, Spare045, int32_t, (ControllerFunctionTable* self)) \
  X(46, Spare046, int32_t, (ControllerFunctionTable* self)) \
  X(47, SetAcquireMode, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(48, GetAcquireMode, int32_t, (ControllerFunctionTable* self)) \
  X(49, SetShutterControl, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(50, GetShutterControl, int32_t, (ControllerFunctionTable* self)) \
  X(51, SetReadoutSetting, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(52, GetReadoutSetting, int32_t, (ControllerFunctionTable* self)) \
  X(53, SetReadoutMode, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(54, GetReadoutMode, int32_t, (ControllerFunctionTable* self)) \
  X(55, Spare055, int32_t, (ControllerFunctionTable* self)) \
  X(56, GetKineticsWindow, int32_t, (ControllerFunctionTable* self)) \
  X(57, SetVerticalClockSpeed, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(58, GetVerticalClockSpeed, int32_t, (ControllerFunctionTable* self)) \
  X(59, SetHorizontalClockSpeed, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(60, GetHorizontalClockSpeed, int32_t, (ControllerFunctionTable* self)) \
  X(61, Spare061, int32_t, (ControllerFunctionTable* self)) \
  X(62, GetVerticalClockMicroseconds, double, (ControllerFunctionTable* self)) \
  X(63, Spare063, int32_t, (ControllerFunctionTable* self)) \
  X(64, Spare064, int32_t, (ControllerFunctionTable* self)) \
  X(65, GetVerticalClockSelect, int32_t, (ControllerFunctionTable* self)) \
  X(66, SetVerticalClockSelect, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(67, GetHorizontalClockSelect, int32_t, (ControllerFunctionTable* self)) \
  X(68, SetHorizontalClockSelect, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(69, Spare069, int32_t, (ControllerFunctionTable* self)) \
  X(70, GetHorizontalClockRate, double, (ControllerFunctionTable* self)) \
  X(71, SetHorizontalClockRate, int32_t, (ControllerFunctionTable* self, double value)) \
  X(72, GetVerticalClockRate, double, (ControllerFunctionTable* self)) \
  X(73, SetVerticalClockRate, int32_t, (ControllerFunctionTable* self, double value)) \
  X(74, SetReadoutOption, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(75, GetKineticsTriggerMode, int32_t, (ControllerFunctionTable* self)) \
  X(76, GetVerticalClockMinimum, double, (ControllerFunctionTable* self)) \
  X(77, GetVerticalClockMaximum, double, (ControllerFunctionTable* self)) \
  X(78, SetVerticalClockMinimum, int32_t, (ControllerFunctionTable* self, double value)) \
  X(79, SetVerticalClockMaximum, int32_t, (ControllerFunctionTable* self, double value)) \
  X(80, GetHorizontalClockMinimum, double, (ControllerFunctionTable* self)) \
  X(81, GetHorizontalClockMaximum, double, (ControllerFunctionTable* self)) \
  X(82, SetHorizontalClockMinimum, int32_t, (ControllerFunctionTable* self, double value)) \
  X(83, SetHorizontalClockMaximum, int32_t, (ControllerFunctionTable* self, double value)) \
  X(84, SetHorizontalPhase, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(85, GetHorizontalPhase, int32_t, (ControllerFunctionTable* self)) \
  X(86, SetVerticalPhase, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(87, GetVerticalPhase, int32_t, (ControllerFunctionTable* self)) \
  X(88, SetTimingStyle, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(89, GetTimingStyle, int32_t, (ControllerFunctionTable* self)) \
  X(90, SetHeadSelect, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(91, GetHeadSelect, int32_t, (ControllerFunctionTable* self)) \
  X(92, Spare092, int32_t, (ControllerFunctionTable* self)) \
  X(93, Spare093, int32_t, (ControllerFunctionTable* self)) \
  X(94, SetSpecialSpeed, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(95, GetSpecialSpeed, int32_t, (ControllerFunctionTable* self)) \
  X(96, GetMinBlock, int32_t, (ControllerFunctionTable* self)) \
  X(97, SetMinBlock, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(98, GetNumMinBlocks, int32_t, (ControllerFunctionTable* self)) \
  X(99, SetNumMinBlocks, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(100, SetExposureTime, int32_t, (ControllerFunctionTable* self, double value)) \
  X(101, GetExposureSetting, double, (ControllerFunctionTable* self)) \
  X(102, GetExposureTime, double, (ControllerFunctionTable* self)) \
  X(103, Spare103, int32_t, (ControllerFunctionTable* self)) \
  X(104, SetExposureTimeAndUnits, int32_t, (ControllerFunctionTable* self, double time, int32_t units)) \
  X(105, Spare105, int32_t, (ControllerFunctionTable* self)) \
  X(106, SetExposureUnits, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(107, GetExposureUnits, int32_t, (ControllerFunctionTable* self)) \
  X(108, Spare108, int32_t, (ControllerFunctionTable* self)) \
  X(109, Spare109, int32_t, (ControllerFunctionTable* self)) \
  X(110, Spare110, int32_t, (ControllerFunctionTable* self)) \
  X(111, SetAcquisitionModeValue, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(112, Spare112, int32_t, (ControllerFunctionTable* self)) \
  X(113, Spare113, int32_t, (ControllerFunctionTable* self)) \
  X(114, Spare114, int32_t, (ControllerFunctionTable* self)) \
  X(115, SetRunOption, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(116, Spare116, int32_t, (ControllerFunctionTable* self)) \
  X(117, Spare117, int32_t, (ControllerFunctionTable* self)) \
  X(118, Spare118, int32_t, (ControllerFunctionTable* self)) \
  X(119, Spare119, int32_t, (ControllerFunctionTable* self)) \
  X(120, Spare120, int32_t, (ControllerFunctionTable* self)) \
  X(121, SetInterrupt, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(122, GetInterrupt, int32_t, (ControllerFunctionTable* self)) \
  X(123, SetInterruptChannel, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(124, GetInterruptChannel, int32_t, (ControllerFunctionTable* self)) \
  X(125, SetIoAddress, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(126, GetIoAddress, int32_t, (ControllerFunctionTable* self)) \
  X(127, ApplyInterface, int32_t, (ControllerFunctionTable* self)) \
  X(128, Spare128, int32_t, (ControllerFunctionTable* self)) \
  X(129, Spare129, int32_t, (ControllerFunctionTable* self)) \
  X(130, Spare130, int32_t, (ControllerFunctionTable* self)) \
  X(131, SetCcdChip, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(132, GetCcdChip, int32_t, (ControllerFunctionTable* self)) \
  X(133, GetDetectorXDim, int32_t, (ControllerFunctionTable* self)) \
  X(134, GetDetectorYDim, int32_t, (ControllerFunctionTable* self)) \
  X(135, GetDataXDim, int32_t, (ControllerFunctionTable* self)) \
  X(136, GetDataYDim, int32_t, (ControllerFunctionTable* self)) \
  X(137, SetInterfaceOption, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(138, Spare138, int32_t, (ControllerFunctionTable* self)) \
  X(139, GetControllerType, int32_t, (ControllerFunctionTable* self)) \
  X(140, Spare140, int32_t, (ControllerFunctionTable* self)) \
  X(141, SetAdcRate, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(142, GetAdcRate, int32_t, (ControllerFunctionTable* self)) \
  X(143, Spare143, int32_t, (ControllerFunctionTable* self)) \
  X(144, Spare144, int32_t, (ControllerFunctionTable* self)) \
  X(145, SetAdcType, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(146, GetAdcType, int32_t, (ControllerFunctionTable* self)) \
  X(147, SetResolution, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(148, GetResolution, int32_t, (ControllerFunctionTable* self)) \
  X(149, Spare149, int32_t, (ControllerFunctionTable* self)) \
  X(150, Spare150, int32_t, (ControllerFunctionTable* self)) \
  X(151, GetTimingValue, int32_t, (ControllerFunctionTable* self, int32_t selection)) \
  X(152, SetShutterType, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(153, GetShutterType, int32_t, (ControllerFunctionTable* self)) \
  X(154, SetTtlLineValue, int32_t, (ControllerFunctionTable* self, double value)) \
  X(155, GetTtlLineValue, double, (ControllerFunctionTable* self)) \
  X(156, SetXBinning, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(157, Spare157, int32_t, (ControllerFunctionTable* self)) \
  X(158, SetYBinning, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(159, Spare159, int32_t, (ControllerFunctionTable* self)) \
  X(160, AddRoi, int32_t, (ControllerFunctionTable* self, int32_t row1, int32_t col1, int32_t row2, int32_t col2)) \
  X(161, Spare161, int32_t*, (ControllerFunctionTable* self, int32_t* rect)) \
  X(162, GetRoiByNumber, int32_t, (ControllerFunctionTable* self, int32_t* rect, int32_t index)) \
  X(163, Spare163, int32_t, (ControllerFunctionTable* self)) \
  X(164, Spare164, int32_t*, (ControllerFunctionTable* self, int32_t* rect)) \
  X(165, EndRoiDownload, int32_t, (ControllerFunctionTable* self)) \
  X(166, PrepareRoiDownload, int32_t, (ControllerFunctionTable* self)) \
  X(167, GetRoiWithBinning, int32_t*, (ControllerFunctionTable* self, int32_t* rect, int32_t* xbin, int32_t* ybin, int32_t number)) \
  X(168, Spare168, int32_t*, (ControllerFunctionTable* self, int32_t* rect, int32_t* xbin, int32_t* ybin, int32_t number)) \
  X(169, Spare169, int32_t, (ControllerFunctionTable* self)) \
  X(170, Spare170, int32_t, (ControllerFunctionTable* self)) \
  X(171, BeginRoiDownload, int32_t, (ControllerFunctionTable* self)) \
  X(172, SetUseRoiX, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(173, GetUseRoiX, int32_t, (ControllerFunctionTable* self)) \
  X(174, SetUseRoiY, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(175, GetUseRoiY, int32_t, (ControllerFunctionTable* self)) \
  X(176, Spare176, int32_t, (ControllerFunctionTable* self)) \
  X(177, Spare177, int32_t, (ControllerFunctionTable* self)) \
  X(178, Spare178, int32_t, (ControllerFunctionTable* self)) \
  X(179, Spare179, int32_t, (ControllerFunctionTable* self)) \
  X(180, Spare180, int32_t, (ControllerFunctionTable* self)) \
  X(181, Spare181, int32_t*, (ControllerFunctionTable* self, int32_t* rect, int32_t number)) \
  X(182, Spare182, int32_t, (ControllerFunctionTable* self)) \
  X(183, Spare183, int32_t, (ControllerFunctionTable* self)) \
  X(184, Spare184, int32_t, (ControllerFunctionTable* self)) \
  X(185, Spare185, int32_t, (ControllerFunctionTable* self)) \
  X(186, Spare186, int32_t, (ControllerFunctionTable* self)) \
  X(187, Spare187, int32_t, (ControllerFunctionTable* self)) \
  X(188, Spare188, int32_t, (ControllerFunctionTable* self)) \
  X(189, Spare189, int32_t, (ControllerFunctionTable* self)) \
  X(190, Spare190, int32_t, (ControllerFunctionTable* self)) \
  X(191, Spare191, int32_t, (ControllerFunctionTable* self)) \
  X(192, GetControllerVersion, int32_t, (ControllerFunctionTable* self)) \
  X(193, SetControllerVersion, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(194, Spare194, int32_t, (ControllerFunctionTable* self)) \
  X(195, Spare195, int32_t, (ControllerFunctionTable* self)) \
  X(196, SetInterfaceCard, int32_t, (ControllerFunctionTable* self, int32_t cardType, int32_t second)) \
  X(197, GetInterfaceCard, int32_t, (ControllerFunctionTable* self)) \
  X(198, Spare198, int32_t, (ControllerFunctionTable* self)) \
  X(199, Spare199, int32_t, (ControllerFunctionTable* self)) \
  X(200, SetGain, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(201, GetGain, int32_t, (ControllerFunctionTable* self)) \
  X(202, WriteTtlOutputs, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(203, Spare203, int32_t, (ControllerFunctionTable* self)) \
  X(204, ReadTtlInputs, int32_t, (ControllerFunctionTable* self)) \
  X(205, Spare205, int32_t, (ControllerFunctionTable* self)) \
  X(206, SetTtlOutputs, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(207, GetTtlOutputs, int32_t, (ControllerFunctionTable* self)) \
  X(208, Spare208, int32_t, (ControllerFunctionTable* self)) \
  X(209, GetStatus, int32_t, (ControllerFunctionTable* self)) \
  X(210, SetRunCode, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(211, Spare211, int32_t, (ControllerFunctionTable* self)) \
  X(212, Spare212, int32_t, (ControllerFunctionTable* self)) \
  X(213, Spare213, int32_t, (ControllerFunctionTable* self)) \
  X(214, Spare214, int32_t, (ControllerFunctionTable* self)) \
  X(215, Spare215, int32_t, (ControllerFunctionTable* self)) \
  X(216, SetRunning, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(217, SetHwAccumChannels, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(218, GetDataPathKind, int32_t, (ControllerFunctionTable* self)) \
  X(219, Spare219, int32_t, (ControllerFunctionTable* self)) \
  X(220, Spare220, int32_t, (ControllerFunctionTable* self)) \
  X(221, Spare221, int32_t, (ControllerFunctionTable* self)) \
  X(222, Spare222, int32_t, (ControllerFunctionTable* self)) \
  X(223, Spare223, int32_t, (ControllerFunctionTable* self)) \
  X(224, Spare224, int32_t, (ControllerFunctionTable* self)) \
  X(225, Spare225, int32_t, (ControllerFunctionTable* self)) \
  X(226, Spare226, int32_t, (ControllerFunctionTable* self)) \
  X(227, Spare227, int32_t, (ControllerFunctionTable* self)) \
  X(228, Spare228, int32_t, (ControllerFunctionTable* self)) \
  X(229, Spare229, int32_t, (ControllerFunctionTable* self)) \
  X(230, Spare230, int32_t, (ControllerFunctionTable* self)) \
  X(231, Spare231, int32_t, (ControllerFunctionTable* self)) \
  X(232, SetRs170Lut, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(233, GetRs170Lut, int32_t, (ControllerFunctionTable* self)) \
  X(234, SetHwAccumOptionG, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(235, Spare235, int32_t, (ControllerFunctionTable* self)) \
  X(236, Spare236, int32_t, (ControllerFunctionTable* self)) \
  X(237, Spare237, int32_t, (ControllerFunctionTable* self)) \
  X(238, Spare238, int32_t, (ControllerFunctionTable* self)) \
  X(239, Spare239, int32_t, (ControllerFunctionTable* self)) \
  X(240, Spare240, int32_t, (ControllerFunctionTable* self)) \
  X(241, Spare241, int32_t, (ControllerFunctionTable* self)) \
  X(242, Spare242, int32_t, (ControllerFunctionTable* self)) \
  X(243, Spare243, int32_t, (ControllerFunctionTable* self)) \
  X(244, SetOnlineOption, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(245, GetOnlineOption, int32_t, (ControllerFunctionTable* self)) \
  X(246, SetHwAccumOptionH, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(247, Spare247, int32_t, (ControllerFunctionTable* self)) \
  X(248, SetFrameTransferOption, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(249, GetFrameTransferOption, int32_t, (ControllerFunctionTable* self)) \
  X(250, SetHwAccumOptionI, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(251, Spare251, int32_t, (ControllerFunctionTable* self)) \
  X(252, Spare252, int32_t, (ControllerFunctionTable* self)) \
  X(253, Spare253, int32_t, (ControllerFunctionTable* self)) \
  X(254, Spare254, int32_t, (ControllerFunctionTable* self)) \
  X(255, Spare255, int32_t, (ControllerFunctionTable* self)) \
  X(256, SetBitAdjust, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(257, GetBitAdjust, int32_t, (ControllerFunctionTable* self)) \
  X(258, Spare258, int32_t, (ControllerFunctionTable* self)) \
  X(259, Spare259, int32_t, (ControllerFunctionTable* self)) \
  X(260, SetHwAccumulationCount, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(261, GetHwAccumulationCount, int32_t, (ControllerFunctionTable* self)) \
  X(262, SetVideoOption, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(263, Spare263, int32_t, (ControllerFunctionTable* self)) \
  X(264, SetRs170, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(265, GetRs170, int32_t, (ControllerFunctionTable* self)) \
  X(266, ApplyRs170Settings, int32_t, (ControllerFunctionTable* self)) \
  X(267, Spare267, int32_t, (ControllerFunctionTable* self)) \
  X(268, Spare268, int32_t, (ControllerFunctionTable* self)) \
  X(269, Spare269, int32_t, (ControllerFunctionTable* self)) \
  X(270, SetSoftwareTrigger, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(271, GetSoftwareTrigger, int32_t, (ControllerFunctionTable* self)) \
  X(272, SetSequenceMode, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(273, GetSequenceMode, int32_t, (ControllerFunctionTable* self)) \
  X(274, GetPassState, int32_t, (ControllerFunctionTable* self)) \
  X(275, ArmAcquisition, int32_t, (ControllerFunctionTable* self)) \
  X(276, SetScanPatternMode, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(277, PrepareRunStorage, int32_t, (ControllerFunctionTable* self)) \
  X(278, SetPatternXDim, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(279, SetPatternYDim, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(280, ApplyReadoutDefaults, int32_t, (ControllerFunctionTable* self)) \
  X(281, SetHwAccumulation, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(282, GetHwAccumulation, int32_t, (ControllerFunctionTable* self)) \
  X(283, IsHwAccumCapable, int32_t, (ControllerFunctionTable* self)) \
  X(284, SetHwAccumCount, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(285, SetHwAccumOptionA, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(286, Spare286, int32_t, (ControllerFunctionTable* self)) \
  X(287, SetHwAccumOptionB, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(288, GetHwAccumOptionB, int32_t, (ControllerFunctionTable* self)) \
  X(289, SetHwAccumOptionC, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(290, GetHwAccumOptionC, int32_t, (ControllerFunctionTable* self)) \
  X(291, Spare291, int32_t, (ControllerFunctionTable* self)) \
  X(292, SetHwAccumFrameSize, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(293, ResetHwAccumOffset, int32_t, (ControllerFunctionTable* self)) \
  X(294, Spare294, int32_t, (ControllerFunctionTable* self)) \
  X(295, SetHwAccumOptionD, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(296, Spare296, int32_t, (ControllerFunctionTable* self)) \
  X(297, SetHwAccumOptionE, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(298, Spare298, int32_t, (ControllerFunctionTable* self)) \
  X(299, ApplyHwAccumSettings, int32_t, (ControllerFunctionTable* self)) \
  X(300, Spare300, int32_t, (ControllerFunctionTable* self)) \
  X(301, Spare301, int32_t, (ControllerFunctionTable* self)) \
  X(302, GetHwAccumOffset, int32_t, (ControllerFunctionTable* self)) \
  X(303, GetHwAccumOffsetKind, int32_t, (ControllerFunctionTable* self)) \
  X(304, SetHwAccumBlockSize, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(305, GetHwAccumBlockSize, int32_t, (ControllerFunctionTable* self)) \
  X(306, SetHwAccumOptionF, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(307, Spare307, int32_t, (ControllerFunctionTable* self)) \
  X(308, Spare308, int32_t, (ControllerFunctionTable* self)) \
  X(309, Spare309, int32_t, (ControllerFunctionTable* self)) \
  X(310, RestartAcquisition, int32_t, (ControllerFunctionTable* self)) \
  X(311, StopController, int32_t, (ControllerFunctionTable* self)) \
  X(312, ContinueAcquisition, int32_t, (ControllerFunctionTable* self)) \
  X(313, EndAcquisitionPass, int32_t, (ControllerFunctionTable* self)) \
  X(314, SetRunInterrupts, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(315, Spare315, int32_t, (ControllerFunctionTable* self)) \
  X(316, WriteRegister, int32_t, (ControllerFunctionTable* self, int32_t address, int32_t value)) \
  X(317, ReadRegister, int32_t, (ControllerFunctionTable* self, int32_t address)) \
  X(318, Spare318, int32_t, (ControllerFunctionTable* self)) \
  X(319, DownloadPattern, int32_t, (ControllerFunctionTable* self, uint8_t* pattern, int32_t count, void* mode, int32_t value)) \
  X(320, Spare320, int32_t, (ControllerFunctionTable* self)) \
  X(321, IsExperimentReady, int32_t, (ControllerFunctionTable* self)) \
  X(322, SetRunActive, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(323, GetActiveStrips, int32_t, (ControllerFunctionTable* self)) \
  X(324, SetActiveStrips, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(325, GetActiveLines, int32_t, (ControllerFunctionTable* self)) \
  X(326, SetActiveLines, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(327, GetPreStrips, int32_t, (ControllerFunctionTable* self)) \
  X(328, SetPreStrips, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(329, GetPreLines, int32_t, (ControllerFunctionTable* self)) \
  X(330, SetPreLines, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(331, GetPostStrips, int32_t, (ControllerFunctionTable* self)) \
  X(332, SetPostStrips, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(333, GetPostLines, int32_t, (ControllerFunctionTable* self)) \
  X(334, SetPostLines, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(335, GetTransferExtra, int32_t, (ControllerFunctionTable* self)) \
  X(336, SetTransferExtra, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(337, StartFocusPass, int32_t, (ControllerFunctionTable* self)) \
  X(338, Spare338, int32_t, (ControllerFunctionTable* self)) \
  X(339, GetTargetTemperature, double, (ControllerFunctionTable* self)) \
  X(340, SetTargetTemperature, int32_t, (ControllerFunctionTable* self, double value)) \
  X(341, GetDetectorTemperature, double, (ControllerFunctionTable* self)) \
  X(342, GetRs170IntensityScaling, int32_t, (ControllerFunctionTable* self)) \
  X(343, SetRs170IntensityScaling, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(344, GetRs170Offset, int32_t, (ControllerFunctionTable* self)) \
  X(345, SetRs170Offset, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(346, BeginUpdate, int32_t, (ControllerFunctionTable* self)) \
  X(347, EndUpdate, int32_t, (ControllerFunctionTable* self)) \
  X(348, GetTemperatureStatus, int32_t, (ControllerFunctionTable* self)) \
  X(349, Spare349, int32_t, (ControllerFunctionTable* self)) \
  X(350, Spare350, int32_t, (ControllerFunctionTable* self)) \
  X(351, Spare351, int32_t, (ControllerFunctionTable* self)) \
  X(352, Spare352, int32_t, (ControllerFunctionTable* self)) \
  X(353, Spare353, int32_t, (ControllerFunctionTable* self)) \
  X(354, Spare354, int32_t, (ControllerFunctionTable* self)) \
  X(355, Spare355, int32_t, (ControllerFunctionTable* self)) \
  X(356, Spare356, int32_t, (ControllerFunctionTable* self)) \
  X(357, Spare357, int32_t, (ControllerFunctionTable* self)) \
  X(358, Spare358, int32_t, (ControllerFunctionTable* self)) \
  X(359, Spare359, int32_t, (ControllerFunctionTable* self)) \
  X(360, Spare360, int32_t, (ControllerFunctionTable* self)) \
  X(361, Spare361, int32_t, (ControllerFunctionTable* self)) \
  X(362, Spare362, int32_t, (ControllerFunctionTable* self)) \
  X(363, Spare363, int32_t, (ControllerFunctionTable* self)) \
  X(364, Spare364, int32_t, (ControllerFunctionTable* self)) \
  X(365, Spare365, int32_t, (ControllerFunctionTable* self)) \
  X(366, Spare366, int32_t, (ControllerFunctionTable* self)) \
  X(367, Spare367, int32_t, (ControllerFunctionTable* self)) \
  X(368, Spare368, int32_t, (ControllerFunctionTable* self)) \
  X(369, IsControllerReady, int32_t, (ControllerFunctionTable* self)) \
  X(370, HasPendingChange, int32_t, (ControllerFunctionTable* self)) \
  X(371, SetStripsPerCleanValue1, int32_t, (ControllerFunctionTable* self, double value)) \
  X(372, GetStripsPerCleanValue1, double, (ControllerFunctionTable* self)) \
  X(373, SetStripsPerCleanValue2, int32_t, (ControllerFunctionTable* self, double value)) \
  X(374, GetStripsPerCleanValue2, double, (ControllerFunctionTable* self)) \
  X(375, SetStripsPerCleanValue3, int32_t, (ControllerFunctionTable* self, double value)) \
  X(376, GetStripsPerCleanValue3, double, (ControllerFunctionTable* self)) \
  X(377, SetStripsPerCleanValue4, int32_t, (ControllerFunctionTable* self, double value)) \
  X(378, GetStripsPerCleanValue4, double, (ControllerFunctionTable* self)) \
  X(379, Spare379, int32_t, (ControllerFunctionTable* self)) \
  X(380, Spare380, int32_t, (ControllerFunctionTable* self)) \
  X(381, ArmInterrupts, int32_t, (ControllerFunctionTable* self)) \
  X(382, DisarmInterrupts, int32_t, (ControllerFunctionTable* self)) \
  X(383, SetInterruptMode, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(384, SetRs170Complex1, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(385, GetRs170Complex1, int32_t, (ControllerFunctionTable* self)) \
  X(386, SetRs170Complex2, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(387, GetRs170Complex2, int32_t, (ControllerFunctionTable* self)) \
  X(388, SetRs170Complex3, int32_t, (ControllerFunctionTable* self, double value)) \
  X(389, GetRs170Complex3, double, (ControllerFunctionTable* self)) \
  X(390, ResetController, int32_t, (ControllerFunctionTable* self)) \
  X(391, Spare391, int32_t, (ControllerFunctionTable* self)) \
  X(392, Spare392, int32_t, (ControllerFunctionTable* self)) \
  X(393, LockCurrentFrame, void*, (ControllerFunctionTable* self, void** frame, int32_t* byteSize, int32_t* status)) \
  X(394, UnlockCurrentFrame, int32_t, (ControllerFunctionTable* self)) \
  X(395, ReadControllerInfo, int32_t, (ControllerFunctionTable* self, int32_t* out)) \
  X(396, ReadNvramBlock, int32_t, (ControllerFunctionTable* self, int32_t focusType, double exposureSeconds, int32_t zoom, int32_t pan, double* outValue, int32_t* outLong)) \
  X(397, WriteNvram, int32_t, (ControllerFunctionTable* self, int32_t location, int32_t offset, const uint8_t* buffer, int32_t length)) \
  X(398, ReadNvram, int32_t, (ControllerFunctionTable* self, int32_t location, int32_t offset, uint8_t* buffer, int32_t length)) \
  X(399, GetChipDefaults, int32_t, (ControllerFunctionTable* self, int32_t chip, int32_t* preStrips, int32_t* postStrips, int32_t* preLines, int32_t* postLines, int32_t* activeLines, int32_t* activeStrips, int32_t* transferExtra, int32_t* spare1, int32_t* spare2, int32_t* spare3, int32_t* spare4, int32_t* spare5, int32_t* spare6)) \
  X(400, GetTimingDefaults, int32_t, (ControllerFunctionTable* self, int32_t chip, int32_t timing, int32_t adcRate, uint8_t* vertSpeed, double* vertMin, double* vertMax, uint8_t* horzSpeed, double* horzMin, double* horzMax, int32_t* timingStyle, int32_t* headSelect, uint8_t* horzPhase, uint8_t* vertPhase, double* preHorzDelay, int32_t* specialSpeed)) \
  X(401, SetFrameReadyEvent, int32_t, (ControllerFunctionTable* self, int32_t reserved1, int32_t reserved2, int32_t reserved3, const char* eventName, int32_t enable)) \
  X(402, SaveSettingsGroup, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(403, RestoreSettingsGroup, int32_t, (ControllerFunctionTable* self, int32_t group, void* scratch)) \
  X(404, DiscardSettingsGroup, int32_t, (ControllerFunctionTable* self, int32_t value)) \
  X(405, WriteControllerByte, int32_t, (ControllerFunctionTable* self, int32_t address, int32_t value)) \
  X(406, ReadControllerByte, int32_t, (ControllerFunctionTable* self, int32_t address))

// Turns a row into a function pointer member. The parameter list brings its own parentheses, so
// row 9 becomes int32_t(*SetParam)(ControllerFunctionTable* self, int32_t id, int32_t value). The
// index is not used here: the place of the row in the list decides the slot, and the assertions
// further down compare the two.
#define OSTREL_DECLARE_SLOT(index, name, result, params) result(*name) params;
// Holds nothing but function pointers, so there is no padding and slot n lies at n times the
// pointer size. Adding, removing or moving a row shifts the slots after it for callers that reach
// them by offset. The checks that catch this are in the C++ part of this header; a C build does
// not run them.
struct ControllerFunctionTable {
  // The members come from the same list as the slot numbers below, so an operation is added or
  // renamed in one place.
  OSTREL_SLOT_LIST(OSTREL_DECLARE_SLOT)
};
#undef OSTREL_DECLARE_SLOT

// The indexes run from 0 to 406. The number is written by hand, and a size assertion below fails
// if the list and this count no longer agree.
#define OSTREL_SLOT_COUNT 407

// Here the written index of the row counts and not its place: the row for GetStatus becomes
// OSTREL_SLOT_GetStatus = 209.
#define OSTREL_SLOT_INDEX(index, name, result, params) OSTREL_SLOT_##name = index,
// Names for the numbers that the call log stores for each call, so its entries can be compared
// with OSTREL_SLOT_StartAcquisition and the like. OSTREL_SLOT_END is 407, one past the last slot,
// and stands for no operation.
enum OstrelSlot { OSTREL_SLOT_LIST(OSTREL_SLOT_INDEX) OSTREL_SLOT_END = OSTREL_SLOT_COUNT };
#undef OSTREL_SLOT_INDEX

// Controller parameter ids (the EXP_CMD ids below 537 that a controller answers):
// X(name, id). Ids 440 to 457 and 480 and up were given by this library to names that had none.
#define OSTREL_EXP_CMD_LIST(X) \
  X(EXP_SEQUENTS, 2) \
  X(EXP_VIDEO_TYPE, 24) \
  X(EXP_ACTUAL_TEMP, 40) \
  X(EXP_FORCE_AUTOSTOP, 41) \
  X(EXP_TIMING_STYLE, 48) \
  X(EXP_HEADSELECT, 49) \
  X(EXP_HORZPHASE, 50) \
  X(EXP_VERTPHASE, 51) \
  X(EXP_SPECIAL_SPEED, 52) \
  X(EXP_PRE_STRIPS, 53) \
  X(EXP_POST_STRIPS, 54) \
  X(EXP_PRE_LINES, 55) \
  X(EXP_POST_LINES, 56) \
  X(EXP_ACTIVE_LINES, 57) \
  X(EXP_ACTIVE_STRIPS, 58) \
  X(EXP_XFER_EXTRA, 59) \
  X(EXP_CELL_Y_SIZE, 63) \
  X(EXP_X_GAP_SIZE, 64) \
  X(EXP_Y_GAP_SIZE, 65) \
  X(EXP_LOGIC_OUTPUT, 66) \
  X(EXP_EVENT_HANDLE, 84) \
  X(EXP_READOUT_MODE, 85) \
  X(EXP_SHUTTER_TYPE, 86) \
  X(EXP_USER_DEFINED_CHIP, 87) \
  X(EXP_USER_DEFINED_TIMING, 88) \
  X(EXP_CONTROLLER_VERSION, 89) \
  X(EXP_TTL_LINES, 91) \
  X(EXP_BIT_ADJUST, 92) \
  X(EXP_RESOLUTION, 93) \
  X(EXP_GAIN, 94) \
  X(EXP_ADC_RATE, 95) \
  X(EXP_ADC_TYPE, 96) \
  X(EXP_NUMBER_OF_CLEANS, 97) \
  X(EXP_INTERFACE_CARD, 99) \
  X(EXP_HW_ROI, 104) \
  X(EXP_HW_BINNING, 105) \
  X(EXP_EDGE_TRIGGER, 106) \
  X(EXP_SHUTTER_CONTROL, 107) \
  X(EXP_RS170, 108) \
  X(EXP_RS170_COMPLEX, 109) \
  X(EXP_HW_RS170_LUT, 110) \
  X(EXP_SHT_PREOPEN, 119) \
  X(EXP_STORE_STROBE, 120) \
  X(EXP_CONT_CLNS, 121) \
  X(EXP_TIMING_MODE, 122) \
  X(EXP_EXT_TRIGGER, 123) \
  X(EXP_KINETICS_WINDOWSIZE, 126) \
  X(EXP_EXPOSURE, 127) \
  X(EXP_CONTROLLER_NAME, 128) \
  X(EXP_CCD_CHIP_NAME, 129) \
  X(EXP_TEMPERATURE, 139) \
  X(EXP_EXTERN_ENABLE, 149) \
  X(EXP_CONTROLLERS_SUPPORTED, 150) \
  X(EXP_VTCLK, 151) \
  X(EXP_HTCLK, 152) \
  X(EXP_GATE_VS_CW, 153) \
  X(EXP_COM_PORT, 154) \
  X(EXP_US_UNITS, 156) \
  X(EXP_MS_UNITS, 157) \
  X(EXP_SEC_UNITS, 158) \
  X(EXP_MIN_UNITS, 159) \
  X(EXP_HRS_UNITS, 160) \
  X(EXP_SYNC_ASYNC, 162) \
  X(EXP_FOCUS_NFRAME, 163) \
  X(EXP_TIMEOUT, 164) \
  X(EXP_TIMEOUT_DEFAULT, 165) \
  X(EXP_RS170_INTEN_OFFSET, 167) \
  X(EXP_USE_INTERUPTS, 173) \
  X(EXP_DATA_ACQ_STATE, 174) \
  X(EXP_DELAY_TIME, 178) \
  X(EXP_READOUT_TIME, 179) \
  X(EXP_SW_DIAG, 180) \
  X(EXP_ABSORBANCE_FLAG, 187) \
  X(EXP_ABSORBANCE_METHOD, 188) \
  X(EXP_ABSORBANCE_STRIPNUM, 189) \
  X(EXP_DMASIZE_VIA_DRIVER, 190) \
  X(EXP_DRIVERVERSION, 191) \
  X(EXP_NUM_DEVICES, 192) \
  X(EXP_CUSTOM_SHUTTER, 194) \
  X(EXP_ADC_OFFSET, 195) \
  X(EXP_SETUP_STATUS, 201) \
  X(EXP_NUMBERFRAMES_IRQ, 204) \
  X(EXP_COOL_TYPE, 214) \
  X(EXP_HD_TYPE, 215) \
  X(EXP_INTENSIFER_GAIN, 216) \
  X(EXP_SHT_GATE_MODE, 217) \
  X(EXP_AMP_MODE, 219) \
  X(EXP_FAST_PULSE_ENABLE, 233) \
  X(EXP_SPECIAL_FAST_RDOUT, 254) \
  X(EXP_SPCL_FAST_Y_DIM, 255) \
  X(EXP_SPCL_FAST_X_DIM, 256) \
  X(EXP_NVRAM_AVAIL, 267) \
  X(EXP_SENSOR_TYPE, 270) \
  X(EXP_STROBIX_PRESENT, 281) \
  X(EXP_BOARDS_WITH_NVRAM, 283) \
  X(EXP_ANLGMASTER_KX460, 284) \
  X(EXP_ANLGSLAVE_KX460, 285) \
  X(EXP_DISPLAY_KX460, 286) \
  X(EXP_INTRFACE_KX460, 287) \
  X(EXP_SCANCONTROL_KX460, 288) \
  X(EXP_ANTI_BLOOMING, 293) \
  X(EXP_USE_HEADCALIB, 296) \
  X(EXP_TEMP_STATUS, 301) \
  X(EXP_PRE_HORZ_DELAY, 305) \
  X(EXP_XASCEND, 307) \
  X(EXP_YASCEND, 308) \
  X(EXP_ALT_TIMING, 309) \
  X(EXP_SHUTTER_PRE_COMP, 310) \
  X(EXP_ZENLUX_POSSIBLE, 311) \
  X(EXP_FIRMWAREVERSION, 314) \
  X(EXP_AVGAIN_ENABLED, 317) \
  X(EXP_AVGAIN_SETPOINT, 318) \
  X(EXP_AVGAIN, 319) \
  X(EXP_AVGAIN_CALIB_TEMP, 320) \
  X(EXP_AVGAIN_CALIB_COEFF1, 321) \
  X(EXP_AVGAIN_CALIB_COEFF2, 322) \
  X(EXP_AVGAIN_CALIB_COEFF3, 323) \
  X(EXP_AVGAIN_CALIB_COEFF4, 324) \
  X(EXP_AVGAIN_CALIB_COEFF5, 325) \
  X(EXP_VIDEO_MAX_ZOOM, 440) \
  X(EXP_VIDEO_HORZ_PAN, 441) \
  X(EXP_VIDEO_VERT_PAN, 442) \
  X(EXP_BOXEXPOSURE, 443) \
  X(EXP_CCDGAIN, 444) \
  X(EXP_MCPVOLTAGE, 445) \
  X(EXP_AGC_FLAG, 446) \
  X(EXP_ABC_FLAG, 447) \
  X(EXP_GAMMA_FLAG, 448) \
  X(EXP_AUTOBLACK_FLAG, 449) \
  X(EXP_AorB_GROUP, 450) \
  X(EXP_OFFSET, 451) \
  X(EXP_EDGEENHANCE, 452) \
  X(EXP_VSHADING_VALUE, 453) \
  X(EXP_HSHADING_VALUE, 454) \
  X(EXP_EDGEENHANCE_FLAG, 455) \
  X(EXP_SHADING_FLAG, 456) \
  X(EXP_GRAYSCALE, 457) \
  X(EXP_HW_ACCUM, 480) \
  X(EXP_HW_AUTOSTOP, 481) \
  X(EXP_MIN_BLOCK, 482) \
  X(EXP_NUM_MIN_BLOCK, 483) \
  X(EXP_NUM_OF_STRIPS_PER_CLN, 484) \
  X(EXP_HD_CHECK, 485) \
  X(EXP_INTERRUPT, 486) \
  X(EXP_IO_ADDRESS1, 487) \
  X(EXP_IO_ADDRESS2, 488) \
  X(EXP_IO_ADDRESS3, 489) \
  X(EXP_SW_TRIGGER, 490) \
  X(EXP_PCI_CARDS, 491) \
  X(EXP_NOT_REVERSE, 492) \
  X(EXP_HW_FIXES, 493) \
  X(EXP_INTERNAL_SYNC_SRC, 494) \
  X(EXP_GATING_MODE, 495) \
  X(EXP_DISABLE_LASER, 496) \
  X(EXP_RUNNING_APP, 497) \
  X(EXP_DATA_COLLECTION_MODE, 498) \
  X(EXP_ANALOG_GAIN, 499) \
  X(EXP_SMALL_CCD_MINEXP, 500) \
  X(EXP_LARGE_CCD_MINEXP, 501) \
  X(EXP_CUSTOM_VIDEO_X, 502) \
  X(EXP_CUSTOM_VIDEO_Y, 503) \
  X(EXP_CUSTOM_VIDEO_FSTWIDTH, 504) \
  X(EXP_CUSTOM_VIDEO_LSTWIDTH, 505) \
  X(EXP_ACQBACK_SHUTTER, 506) \
  X(EXP_ACQFLAT_SHUTTER, 507) \
  X(EXP_FOCUS_PAN, 508) \
  X(EXP_FOCUS_TYPE, 509) \
  X(EXP_FOCUS_ZOOM, 510) \
  X(EXP_CONTROLLER_ALIVE, 511) \
  X(EXP_RS170_INTENSITY_SCALING, 512) \
  X(EXP_RS170_PAN, 513) \
  X(EXP_RS170_BINNING, 514) \
  X(EXP_RS170_DECIMATION, 515) \
  X(EXP_RS170_OFFSET, 516) \
  X(EXP_ANTI_BLOOMING_CONTROL, 517) \
  X(EXP_RET_SRCCMP, 518) \
  X(EXP_TTL_LINE_TO_WAIT, 519) \
  X(EXP_SPCL_FAST_Y_INDEX, 520) \
  X(EXP_SKIPFRAMES, 521) \
  X(EXP_NOP_ADC, 522) \
  X(EXP_VERIFY_GOOD_VALUES, 523) \
  X(EXP_ECPDMA_CHANNEL, 524) \
  X(EXP_XY_GROUPING, 525) \
  X(EXP_WHITE_CLAMP, 526) \
  X(EXP_BLACK_CLAMP, 527) \
  X(EXP_SHUTTER_COMP_TIME_MS, 528) \
  X(EXP_FORCE_PP_INIT, 529)

// Controller parameter ids without a type-library name: X(name, id). They share the
// number space of OSTREL_EXP_CMD_LIST; each is declared here and nowhere else.
//   OSTREL_PARAM_ET_ACTUAL: the exposure actually taken, seconds (read-only double)
//   OSTREL_PARAM_EXPOSURE_UNITS: enumeration of the exposure time units 1..5
//   OSTREL_PARAM_INTRAPIXEL: 1: the manual intrapixel pattern is in use
//   OSTREL_PARAM_AUTO_CLEAN: automatic cleaning is on (read by the run header)
//   OSTREL_PARAM_MPP: MPP mode
//   OSTREL_PARAM_REVERSE_MODE: 2 inverts the reverse flag of the orientation stage
//   OSTREL_PARAM_HEAD_REREAD: write: re-read the detector head before EXP_HD_CHECK
//   OSTREL_PARAM_PREAMP: the preamplifier's register value (write-through)
//   OSTREL_PARAM_I2C: present when the I2C bus is fitted
//   OSTREL_PARAM_NVRAM_LOAD: 1 before and 0 after ReadControllerInfo
//   OSTREL_PARAM_VERIFY_FLAG: the verify step's flag
//   OSTREL_PARAM_CONT_CLEANS: the continuous cleans instruction: 2 on, 1 off
#define OSTREL_PARAM_LIST(X) \
  X(OSTREL_PARAM_ET_ACTUAL, 1) \
  X(OSTREL_PARAM_EXPOSURE_UNITS, 155) \
  X(OSTREL_PARAM_INTRAPIXEL, 199) \
  X(OSTREL_PARAM_DMA_BUFFER_MB, 200) \
  X(OSTREL_PARAM_SCC_ARG1, 202) \
  X(OSTREL_PARAM_SCC_ARG2, 203) \
  X(OSTREL_PARAM_AUTO_CLEAN, 205) \
  X(OSTREL_PARAM_SPECIAL_PRESET, 213) \
  X(OSTREL_PARAM_MPP, 224) \
  X(OSTREL_PARAM_REVERSE_MODE, 228) \
  X(OSTREL_PARAM_HV_DAC, 232) \
  X(OSTREL_PARAM_HEAD_REREAD, 236) \
  X(OSTREL_PARAM_PULSER_STATUS, 242) \
  X(OSTREL_PARAM_HV_STATUS, 243) \
  X(OSTREL_PARAM_PULSER_RESET, 244) \
  X(OSTREL_PARAM_READOUT_AMP, 247) \
  X(OSTREL_PARAM_AUTO_INTERRUPT, 259) \
  X(OSTREL_PARAM_REPEAT_COUNT1, 260) \
  X(OSTREL_PARAM_REPEAT_COUNT2, 261) \
  X(OSTREL_PARAM_PREAMP, 263) \
  X(OSTREL_PARAM_I2C, 264) \
  X(OSTREL_PARAM_GATED_GENERATION, 271) \
  X(OSTREL_PARAM_NVRAM_LOAD, 273) \
  X(OSTREL_PARAM_VERIFY_FLAG, 295) \
  X(OSTREL_PARAM_CONT_CLEANS, 300) \
  X(OSTREL_PARAM_IGNORE_SERIAL, 327)

// Defined for the next line and removed again straight after it, so the helper does not leak into
// files that include this header.
#define OSTREL_PARAM_ENUM(name, id) name = id,
// These constants are global and usable from C, whereas the EXP_ ids become an enumeration only in
// the C++ part, inside the namespace. A new row in the list is enough to get a constant here and
// an entry in kParamNames.
enum { OSTREL_PARAM_LIST(OSTREL_PARAM_ENUM) };
#undef OSTREL_PARAM_ENUM

// Answers of EXP_HD_CHECK.
enum { OSTREL_HEAD_OK = 1, OSTREL_HEAD_MISMATCH = 2, OSTREL_HEAD_UNREAD = 3 };

// Entry points, bound by name. All 13 must resolve for a manager to exist.
typedef void* (*Create_controllermanager_export_fn)(void);
// Closes and frees all controllers still live, so table pointers held by the caller are dead
// afterwards. The manager object itself is a static that stays, and
// Create_controllermanager_export may be called again.
typedef void (*Destroy_controllermanager_export_fn)(void);
// Takes the type only; the controller number is the manager's current one. To create any
// controller but number 1, call Set_Current_Controller_Number_export first. Answers null for a
// type outside 1 to 31 or one refused through OSTREL_FAULT_REFUSE_TYPE. A library built with
// OSTREL_WITHOUT_CREATE_CONTROLLER lacks this entry, and then the binding of the 13 cannot be
// complete.
typedef ControllerFunctionTable* (*Create_controller_export_fn)(int32_t controllerType);
// Here the number is given and the type follows from it: the configured type, or 10 if the
// configuration does not describe that number. A cardType above 0 also sets the interface card.
// out may be null; otherwise it receives 0 on success and 1 when the result is null. The manager's
// current number is neither used nor changed.
typedef ControllerFunctionTable* (*Harwick_CreateControllerNvram_fn)(int32_t number, int32_t cardType, int32_t* out);
// Passes the question to the controller's GetParamInfo slot and returns its answer. Null or a
// controller that is no longer live gives 0, the record then being left untouched.
typedef int32_t (*Harwick_IsAvail_fn)(ControllerFunctionTable* controller, int32_t id, ParamInfo* info);
// Goes to the GetEnumValue slot with the same check for a live controller as Harwick_IsAvail: when
// the check fails, the answer is 0 and value is not written.
typedef int32_t (*Harwick_GetEnumParam_fn)(ControllerFunctionTable* controller, int32_t id, int32_t index, int32_t* value);
// Needs no controller, as the texts depend on id and value alone. The 16-bit result is the low
// half of the text library's 32-bit answer.
typedef int16_t (*Harwick_GetEnumString_fn)(int32_t id, int32_t value, char* buffer, int32_t length);
// Counts from the simulation's configuration, not from hardware. The file is read by
// Create_controllermanager_export, so ask after that call.
typedef int32_t (*Harwick_FindPCICards_fn)(void);
// The simulation ignores the number and answers 0. A buffer that is not null has its first 4 bytes
// cleared, so it must be at least that large.
typedef int32_t (*Harwick_FindController_fn)(int32_t number, void* buffer);
// length includes the terminating zero, and a text that does not fit is cut and still terminated.
// The answer is 1, also for a cut text, and 0 if the buffer is null or length is not positive.
typedef int32_t (*Get_DLLVersionString_export_fn)(char* buffer, int32_t length);
// Either pointer may be null to ask for one part only; the answer is 1 in any case.
typedef int32_t (*Get_DLLVersion_export_fn)(int32_t* major, int32_t* minor);
// Answers 1 until another number has been set. The value belongs to the manager and survives its
// destruction and creation.
typedef int32_t (*Get_Current_Controller_Number_export_fn)(void);
// Answers 1 when the number was taken. Below 1 or above the configuration's maximum it answers 0,
// and the previous number stays. All threads share the number, so callers that set it and then
// create a controller must do the two steps as one among themselves.
typedef int32_t (*Set_Current_Controller_Number_export_fn)(int32_t number);

// The entry point names in their binding order.
#define OSTREL_ENTRY_LIST(X) \
  X(Create_controllermanager_export) \
  X(Create_controller_export) \
  X(Harwick_CreateControllerNvram) \
  X(Harwick_GetEnumParam) \
  X(Harwick_IsAvail) \
  X(Harwick_GetEnumString) \
  X(Destroy_controllermanager_export) \
  X(Harwick_FindPCICards) \
  X(Harwick_FindController) \
  X(Get_DLLVersionString_export) \
  X(Get_DLLVersion_export) \
  X(Get_Current_Controller_Number_export) \
  X(Set_Current_Controller_Number_export)

// Simulation controls, for tests, benchmarks and diagnostics. Not part of the
// 13 bound entry points; reached with GetProcAddress("OstrelSim_...").
enum OstrelFault {
  // Works on the manager and ignores the controller argument, since the refusal has to be in place
  // before a controller exists. It stays until set to another value and does not touch controllers
  // already created.
  OSTREL_FAULT_REFUSE_TYPE = 1,  // value: controller type that creation refuses (0 none)
  // Can also come from the configuration, as can the timeout, bad data, overrun at frame, real
  // time and no software diagnostics faults. NewController applies those after setting the
  // interface card, so that step still meets a controller without them.
  OSTREL_FAULT_DEAD = 2,         // controller answers nothing and never gets ready
  // Unlike OSTREL_FAULT_DEAD this concerns the acquisition only. The timeout bit 0x0400 is part of
  // the error mask, so callers that test the mask notice it.
  OSTREL_FAULT_TIMEOUT = 3,      // acquisition delivers no frames; each frame time sets OSTREL_STATUS_TIMEOUT
  // Shows up in the error mask as bit 0x0020, while frames go on being delivered.
  OSTREL_FAULT_BAD_DATA = 4,     // frames carry OSTREL_STATUS_BAD_DATA
  // Concerns one frame, whereas OSTREL_FAULT_OVERRUN_AT_FRAME repeats in every acquisition. The
  // status bit it raises lies outside the error mask and has to be tested by itself.
  OSTREL_FAULT_OVERRUN = 5,      // the next frame reports OSTREL_STATUS_OVERRUN
  // The answer is then 2, distinct from OSTREL_HEAD_OK (1) and from OSTREL_HEAD_UNREAD (3). All
  // three are non-zero, so a caller must compare with OSTREL_HEAD_OK and not just test for true.
  OSTREL_FAULT_HEAD_MISMATCH = 6,// EXP_HD_CHECK answers OSTREL_HEAD_MISMATCH
  OSTREL_FAULT_CORRUPT_NVRAM = 7,// NVRAM reads come back with a broken checksum
  // Here 0 is a mode of its own and not the absence of a fault. This is why the configured faults
  // use a negative value for "not set".
  OSTREL_FAULT_REALTIME = 8,     // 1 (default): frames take exposure + readout time; 0: as fast as possible;
                                 // 2: as fast as the reader takes them (waits for a free buffer, never overruns)
  OSTREL_FAULT_TTL_LOOPBACK = 9, // 1: TTL inputs read the outputs; 0: they read the value given here << 8
  // A controller starts with the configured seed plus its number minus 1. In the frame generator
  // the seed shapes only the noise, 0 to 15 counts on top of a base pattern, so the same seed,
  // settings and frame number give the same pixels.
  OSTREL_FAULT_SEED = 10,        // noise seed of the frames
  // Counting from 1 leaves 0 free to switch it off. A value of 3 lets readouts 1 and 2 pass and
  // marks the third, again in each new acquisition.
  OSTREL_FAULT_OVERRUN_AT_FRAME = 11, // readout n (1-based) of every acquisition reports an overrun (0 none)
  // The value is a number of failures to come and not a switch: 2 makes two locks fail, and the
  // lock after them works again.
  OSTREL_FAULT_LOCK_FAILURE = 12, // the next n locks fail and lose the frame they would have handed out
  OSTREL_FAULT_SETTLED_TEMPERATURE = 13, // 1: the detector is at a new set point at once (no cooling curve)
  // Keeps OSTREL_SCC_BUSY (0x01) raised, the bit a write has to wait for.
  OSTREL_FAULT_SCC_BUSY = 14,    // 1: the serial channel's status stays busy (writes time out)
  // Keeps OSTREL_SCC_READY (0x02) from being raised; writes depend on the busy bit instead, so the
  // two directions can be tested apart.
  OSTREL_FAULT_SCC_SILENT = 15,  // 1: no byte ever becomes ready (reads time out)
  // The value has two uses: other than 0 it switches the error on, and it is also the code that is
  // then read from OSTREL_SCC_DATA. Zero therefore cannot be reported as a code.
  OSTREL_FAULT_SCC_ERROR = 16,   // non-zero: the channel reports an error with this code in its data register
  // Uses its own status bit, 0x08, and has no code in the data register, unlike
  // OSTREL_FAULT_SCC_ERROR.
  OSTREL_FAULT_SCC_PROTOCOL = 17,// 1: the channel reports a protocol error
  // Stands in for a controller without the parameter, so the caller's path for a missing
  // EXP_SW_DIAG (180) can be tried.
  OSTREL_FAULT_NO_SW_DIAG = 18,  // 1: the controller does not offer EXP_SW_DIAG (service diagnostics)
  // Two calls make up its use: n before the run and 0 to release it. It is not among the faults
  // that creation takes from the configuration, so a test has to set it through
  // OstrelSim_SetFault.
  OSTREL_FAULT_HOLD_AT_FRAME = 19 // n: readout n (1-based) of every acquisition waits until this is set to 0
                                  // (or the run is stopped): a run that lasts until its tester lets it end
};
// Answers 0 when the controller is null or no longer live, else what the controller says to the
// fault. OSTREL_FAULT_REFUSE_TYPE is taken by the manager and answers 1.
typedef int32_t (*OstrelSim_SetFault_fn)(ControllerFunctionTable* controller, int32_t fault, int32_t value);
// Copies up to capacity slot indexes of the controller's call log (oldest
// first) and answers how many calls were logged; clear != 0 empties the log.
typedef int32_t (*OstrelSim_GetCallLog_fn)(ControllerFunctionTable* controller, int32_t* entries, int32_t capacity,
                                           int32_t clear);
// Number of controllers created and not closed.
typedef int32_t (*OstrelSim_LiveControllers_fn)(void);

// The program's kernel objects. The manager runs in the program's process and its
// named events ("RUNAPPGETDATA" ...) must be the program's: the binding hands its
// own event calls over right after loading the library. Until then the library
// uses the kernel objects it was linked with.
typedef struct OstrelKernel {
  // The handle returned here is what the other two functions are given, so the three must come
  // from the same kernel. If any of them is null, the whole table is treated as absent and the
  // linked kernel objects are used.
  uint32_t (*CreateEvent)(int32_t manualReset, int32_t initialState, const char* name);
  // Also serves drivers: KernelLink::OpenVxDHandle ties the ring-0 handle to this function, so a
  // signal from a driver arrives at the program's own event. It must therefore be callable from
  // whichever thread signals.
  int32_t (*SetEvent)(uint32_t event);
  // Closes events made by CreateEvent of the same table. An event created before the table was
  // attached belongs to the linked kernel and must not end up here.
  int32_t (*CloseHandle)(uint32_t object);
} OstrelKernel;
// The table is copied during the call, so it may be a local variable, but the functions it names
// must stay valid as long as the library is in use. Null goes back to the linked kernel objects
// and answers 0. Attach before creating a controller, or its events would be created in one kernel
// and signalled in the other.
typedef int32_t (*Ostrel_AttachKernel_fn)(const OstrelKernel* kernel);

// Register addresses of the simulated serial channel and the bits of its status
// register: busy (a write must wait), a byte ready to read, an error whose code
// the data register then holds, and a protocol error.
enum {
  // A read yields a received byte or, while OSTREL_SCC_ERROR is up, an error code. The value does
  // not show which, so the status has to be read first.
  OSTREL_SCC_DATA = 0x300,
  // Holds the four bits below, which are independent of each other: 0x03 means busy with a byte
  // ready, so test with & and not by equality.
  OSTREL_SCC_STATUS = 0x301,
  // Holds up writes only; whether there is something to read is told by OSTREL_SCC_READY.
  OSTREL_SCC_BUSY = 0x01,
  OSTREL_SCC_READY = 0x02,
  // While this is set, the data register holds the code of the error and not received data, so
  // look at this bit before taking a byte.
  OSTREL_SCC_ERROR = 0x04,
  // Separate from OSTREL_SCC_ERROR: no code in the data register goes with it.
  OSTREL_SCC_PROTOCOL = 0x08
};

#ifdef __cplusplus
} // extern "C"

#include "libs/common/IdClash.h"

namespace ostrel {

// Same form as the helper for the unnamed ids, but expanded inside the namespace, so the EXP_
// names stay out of the global scope.
#define OSTREL_EXP_ENUM(name, id) name = id,
// The fixed underlying type makes it valid to convert any int32_t to ExpId, including numbers that
// have no enumerator. The enumeration is unscoped, so an id can be passed as it is to SetParam and
// other slots that take int32_t.
enum ExpId : int32_t { OSTREL_EXP_CMD_LIST(OSTREL_EXP_ENUM) };
#undef OSTREL_EXP_ENUM

// Every controller parameter id with its name, the named and the unnamed alike.
struct ParamName {
  // Points to a string literal, so it stays valid for the life of the program and must not be
  // freed.
  const char* name;
  int32_t id;
};
// The # turns the constant's own name into text, so the row for id 2 becomes {"EXP_SEQUENTS", 2}
// and a renamed constant changes its text with it.
#define OSTREL_PARAM_NAME(name, id) {#name, id},
// Both lists in one table, the EXP_ ids first. It is not sorted by number: OSTREL_PARAM_ET_ACTUAL
// with id 1 comes after EXP_FORCE_PP_INIT with 529, so a binary search would not work. Being
// inline, it is one object for the whole program even though many files include it.
inline constexpr ParamName kParamNames[] = {OSTREL_EXP_CMD_LIST(OSTREL_PARAM_NAME) OSTREL_PARAM_LIST(OSTREL_PARAM_NAME)};
#undef OSTREL_PARAM_NAME

// The name of a controller parameter id ("EXP_SEQUENTS" for 2); null when it has none.
constexpr const char* NameOfParam(int32_t id)
{
  // A plain scan from the front. It would stop at the first of two equal ids, but ParamIdsClash
  // below keeps ids unique, so the order of the lists does not affect the answer.
  for (const ParamName& p : kParamNames)
    if (p.id == id) return p.name;
  // Reached for numbers in neither list, such as 3. Callers must check for null before they print
  // the name.
  return nullptr;
}

// One number, one parameter, named or not: a new id another parameter has fails the build
// of every file that includes this, naming both.
constexpr ids::Clash ParamIdsClash()
{
  // Compares each pair once by starting k after i, so an entry is not matched with itself. The
  // assertion below runs it in the compiler, so it costs build time and nothing at run time. The
  // first clash found is returned; once that is resolved, the next build may show another.
  for (size_t i = 0; i < sizeof kParamNames / sizeof kParamNames[0]; ++i)
    for (size_t k = i + 1; k < sizeof kParamNames / sizeof kParamNames[0]; ++k)
      if (kParamNames[i].id == kParamNames[k].id)
        return ids::Between({kParamNames[i].name, kParamNames[i].id}, {kParamNames[k].name, kParamNames[k].id});
  // An empty Clash means that all ids differ.
  return {};
}
// Declared without a definition because only its name is needed: as a template argument it can
// appear in the compiler's message and say what went wrong.
struct a_controller_parameter_id_is_taken_twice;
// The clash is a template argument, so ParamIdsClash must remain computable at compile time; a
// call in it that is not constexpr would break the build even with unique ids.
static_assert(ids::Check<a_controller_parameter_id_is_taken_twice, ParamIdsClash()>::ok);

// Every slot in its place: slot = offset / pointer size, so a table offset given in 32-bit
// terms (offset / 4) names the same slot on every platform.
static_assert(sizeof(ControllerFunctionTable) == OSTREL_SLOT_COUNT * sizeof(void*));
// Compares the place of a member with the index written in its row. With 4-byte pointers SetParam
// lies at offset 36 and with 8-byte pointers at 72; both divide to 9. The name is the message, so
// the failing slot can be read from the error.
#define OSTREL_CHECK_SLOT(index, name, result, params) \
  static_assert(offsetof(ControllerFunctionTable, name) / sizeof(void*) == index, #name);
// Covers what the size check cannot see: two swapped rows leave the size alone but fail here. A
// row inserted in the middle without renumbering fails for the rows after it, so look at the first
// error.
OSTREL_SLOT_LIST(OSTREL_CHECK_SLOT)
#undef OSTREL_CHECK_SLOT
static_assert(OSTREL_SLOT_SetParam == 9 && OSTREL_SLOT_GetParamInfo == 21 && OSTREL_SLOT_GetStatus == 209);
// These numbers are written apart from the list on purpose of comparison: if rows were inserted
// and the following ones neatly renumbered, the place and index checks would still hold, but these
// fixed points would not.
static_assert(OSTREL_SLOT_IsExperimentReady == 321 && OSTREL_SLOT_LockCurrentFrame == 393);
// Ties the last operation to 406, one less than OSTREL_SLOT_COUNT, so new rows at the end have to
// change the count as well.
static_assert(OSTREL_SLOT_ReadControllerByte == 406);
// Pins the record as callers address it in 32-bit words: minimum at 8 is the third word and
// readWrite at 48 the thirteenth. A changed field type or order fails the build here instead of
// making callers read the wrong word.
static_assert(sizeof(ParamInfo) == 56 && offsetof(ParamInfo, minimum) == 8 && offsetof(ParamInfo, readWrite) == 48);

// The names the program's subsystems give some operations, each bound to its
// slot (see docs/controller-aliases.md): X(alias, slot name).
#define OSTREL_ALIAS_LIST(X) \
  X(GetKineticsWindowSize, GetKineticsTriggerMode) \
  X(ApplyVideoSettings, ApplyRs170Settings) \
  X(GetOnlineGainState, GetOnlineOption) \
  X(IsRunActive, IsExperimentReady) \
  X(IsExperimentRunning, IsExperimentReady) \
  X(SetStopRequest, SetRunning) \
  X(SetFrameEventName, SetFrameReadyEvent) \
  X(KeepSettingsCopy, SaveSettingsGroup) \
  X(RevertToSettingsCopy, RestoreSettingsGroup) \
  X(DropSettingsCopy, DiscardSettingsGroup) \
  X(SetPixelBytes, SetHwAccumChannels) \
  X(GetPixelBytes, GetDataPathKind) \
  X(SetDataFormatA, SetHwAccumOptionG) \
  X(SetDataFormatB, SetHwAccumOptionH) \
  X(SetDataFormatC, SetHwAccumOptionI) \
  X(PrepareRunBuffers, SetRunOption) \
  X(CommitSettings, PrepareRunStorage) \
  X(GetSequencerKind, GetSequenceMode) \
  X(SetSequencerMode, SetRunInterrupts) \
  X(FinishSetup, ArmAcquisition) \
  X(ContinueSequencer, StartFocusPass) \
  X(GetPendingDelay, GetPassState) \
  X(StartContinuous, RestartAcquisition) \
  X(RunRestartAcquisition, ContinueAcquisition) \
  X(RearmAcquisition, EndAcquisitionPass) \
  X(StopOnOverrun, StopController) \
  X(ResetInterruptCount, ArmInterrupts) \
  X(GetInterruptCount, DisarmInterrupts) \
  X(SetStateMask, SetRunCode) \
  X(BeginSetupSession, BeginUpdate) \
  X(EndSetupSession, EndUpdate) \
  X(ApplyPendingChange, ResetController) \
  X(GetCollectionMode, GetAsynchronous) \
  X(SetCollectionMode, SetAsynchronous) \
  X(GetFrameCount, GetSequentials) \
  X(SetFrameCount, SetSequentials) \
  X(GetSequentialFrames, GetSequentials) \
  X(SetSequentialFrames, SetSequentials) \
  X(GetCompletedSequentials, GetSequentialsDone) \
  X(GetCompletedAccumulations, GetAccumulationsDone) \
  X(GetExposureTimeFloat, GetExposureSetting) \
  X(SetExposureWithUnits, SetExposureTimeAndUnits) \
  X(ResetRois, BeginRoiDownload) \
  X(BeginRoiList, PrepareRoiDownload) \
  X(EndRoiList, EndRoiDownload) \
  X(GetRoiEntry, GetRoiWithBinning) \
  X(GetReadoutRegion, GetRoiByNumber) \
  X(GetAutoStopStyle, GetTimingValue) \
  X(SetAutoStopCount, SetFrameTransferOption) \
  X(GetAutoStopCount, GetFrameTransferOption) \
  X(GetActualTemperature, GetDetectorTemperature) \
  X(GetTemperatureLockState, GetTemperatureStatus) \
  X(GetEdgeTrigger, GetSoftwareTrigger) \
  X(GetHorizontalCurrentClock, GetHorizontalClockSpeed) \
  X(SetHorizontalCurrentClock, SetHorizontalClockSpeed) \
  X(GetVerticalCurrentClock, GetVerticalClockSpeed) \
  X(SetVerticalCurrentClock, SetVerticalClockSpeed) \
  X(GetHorizontalDefaultClock, GetHorizontalClockSelect) \
  X(SetHorizontalDefaultClock, SetHorizontalClockSelect) \
  X(GetVerticalDefaultClock, GetVerticalClockSelect) \
  X(SetVerticalDefaultClock, SetVerticalClockSelect) \
  X(InitializeHardware, ApplyInterface) \
  X(LoadNvramDefaults, ReadControllerInfo) \
  X(GetComplexVideoMode, GetRs170Complex1) \
  X(SetComplexVideoMode, SetRs170Complex1) \
  X(GetComplexVideoValue, GetRs170Complex2) \
  X(SetComplexVideoValue, SetRs170Complex2) \
  X(ApplyRs170Lut, SetOnlineOption) \
  X(SetFocusParameters, ReadNvramBlock) \
  X(SetInteractiveSwitch, SetVideoOption) \
  X(WriteScanPattern, SetScanPatternMode) \
  X(StartNoGui, RestartAcquisition) \
  X(StopNoGui, StopController) \
  X(TransferScanPattern, DownloadPattern)

namespace alias {
// Gives each alias two constants: a pointer to the member and, with Slot added to the name, the
// slot number. alias::IsRunActive points to IsExperimentReady and alias::IsRunActiveSlot is 321.
// The call is written (controller->*alias::IsRunActive)(controller). The type comes from the slot,
// so arguments are checked as in a direct call.
#define OSTREL_ALIAS_MEMBER(aliasName, slotName) \
  inline constexpr auto aliasName = &ControllerFunctionTable::slotName; \
  inline constexpr int aliasName##Slot = OSTREL_SLOT_##slotName;
// Several aliases may share a slot: GetFrameCount and GetSequentialFrames both lead to
// GetSequentials, slot 28. The call log holds slot numbers, so it cannot tell which alias was
// used. An alias for a slot that does not exist fails to compile here.
OSTREL_ALIAS_LIST(OSTREL_ALIAS_MEMBER)
#undef OSTREL_ALIAS_MEMBER
} // namespace alias

} // namespace ostrel
#endif
