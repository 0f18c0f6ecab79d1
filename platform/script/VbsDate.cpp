// The weekday of a serial date and the local clock.
#include "platform/script/VbsDate.h"

#include <QDateTime>
#include <cmath>

namespace vbs {

int WeekdayOfSerial(double serial)
{
    // 1899-12-30 was a Saturday; the time of a negative serial does not move its day.
    const long long days = static_cast<long long>(std::trunc(serial));
    return static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
}

double NowSerial()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return SerialFromDate(d.year(), d.month(), d.day()) + (t.msecsSinceStartOfDay() / 1000) / 86400.0;
}

} // namespace vbs
