// Calibration enumerations of the type library: the x-axis units (XCALIBUNIT)
// and the calibration usage (CALIB_USAGE). Plain constants, any thread.
#pragma once

#include <cstdint>

// X(name, value, help string)
#define LUMETRA_XCALIBUNIT_LIST(X)                                                                           \
    X(XW_NONE, 0, "error case")                                                                              \
    X(XW_SYSTEM, 1, "")                                                                                      \
    X(XW_DATA, 2, "")                                                                                        \
    X(XW_POLYNOM, 3, "")                                                                                     \
    X(XW_WAVELENGTH, 4, "")                                                                                  \
    X(XW_ABSWAVENUM, 5, "")                                                                                  \
    X(XW_RELWAVENUM, 6, "")                                                                                  \
    X(XW_EVOLTS, 7, "")                                                                                      \
    X(XW_PARAMETRIC, 8, "")

// X(name, value, help string)
#define LUMETRA_CALIB_USAGE_LIST(X)                                                                          \
    X(CALIB_AUTO_SPECTRO, 1, "Auto-calib from spectrograph")                                                 \
    X(CALIB_MANUAL, 2, "Manual calibration")                                                                 \
    X(CALIB_OFF, 3, "Don't use calibration")

// The enumerators expand from the same X list that fills kXCalibUnitNames, so one new row there
// reaches both the constant and its name entry. The fixed int32_t type matches the int32_t unit
// fields of CalibRecord.
enum XCALIBUNIT : int32_t
{
// The help string is dropped here: the XW_DATA row becomes "XW_DATA = 2,".
#define LUMETRA_XCALIBUNIT_ENUM(name, value, help) name = value,
    LUMETRA_XCALIBUNIT_LIST(LUMETRA_XCALIBUNIT_ENUM)
#undef LUMETRA_XCALIBUNIT_ENUM
};

// Numbering starts at 1, so the usage field of a default CalibRecord, which is 0, equals none of
// these.
enum CALIB_USAGE : int32_t
{
#define LUMETRA_CALIB_USAGE_ENUM(name, value, help) name = value,
    LUMETRA_CALIB_USAGE_LIST(LUMETRA_CALIB_USAGE_ENUM)
#undef LUMETRA_CALIB_USAGE_ENUM
};

// Both tables fill this by position as {value, name, help}. Swapping the two string members would
// still compile and silently exchange their texts.
struct CalibEnumName
{
    int32_t value;
    const char* name;
    const char* help;
};

// Rows stand in list order. Here the index happens to equal the value, 0 to 8, but that is no
// general rule, so look rows up by their value member.
inline constexpr CalibEnumName kXCalibUnitNames[] = {
#define LUMETRA_XCALIBUNIT_NAME(name, value, help) {value, #name, help},
    LUMETRA_XCALIBUNIT_LIST(LUMETRA_XCALIBUNIT_NAME)
#undef LUMETRA_XCALIBUNIT_NAME
};

// Index and value differ here: CALIB_MANUAL has value 2 and sits at index 1.
inline constexpr CalibEnumName kCalibUsageNames[] = {
#define LUMETRA_CALIB_USAGE_NAME(name, value, help) {value, #name, help},
    LUMETRA_CALIB_USAGE_LIST(LUMETRA_CALIB_USAGE_NAME)
#undef LUMETRA_CALIB_USAGE_NAME
};
