// Date arithmetic of the script language: dates are serial days since
// 1899-12-30 with the time of day as the fraction, as automation dates are.
// Date text is written and read in the C locale (month/day/year). Pure functions.
#pragma once

#include <QString>

namespace vbs {

struct DateParts
{
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};

double SerialFromDate(int year, int month, int day); // month and day may overflow, as DateSerial allows
double SerialFromTime(int hour, int minute, int second);
DateParts DateFromSerial(double serial);
// 1 = Sunday ... 7 = Saturday.
int WeekdayOfSerial(double serial);
// "1/2/2003", "1/2/2003 10:30:00 PM", "10:30:00 PM" as the serial holds a date, a time or both.
QString DateText(double serial);
// Date literal or date string: "1/2/2003", "2003-01-02", "January 2, 2003" is not read; times "10:30", "10:30:05 PM".
bool ParseDateText(const QString& text, double& serial);
// The local clock now, as a serial.
double NowSerial();

} // namespace vbs
