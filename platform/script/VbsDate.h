// Date helpers of the script language: the serial-date arithmetic and text
// live with the automation Variant (VT_DATE); this adds the clock and the
// weekday. Pure functions, any thread.
#pragma once

#include "platform/com/Variant.h"

#include <QString>

namespace vbs {

using com::DateFromSerial;
using com::DateParts;
using com::DateText;
using com::ParseDateText;
using com::SerialFromDate;
using com::SerialFromTime;

// 1 = Sunday ... 7 = Saturday.
int WeekdayOfSerial(double serial);
// The local clock now, as a serial.
double NowSerial();

} // namespace vbs
