// Serial dates, their parts and their text.
#include "platform/script/VbsDate.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

namespace vbs {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (month 1..12).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

const long long kEpochOffset = DaysFromCivil(1899, 12, 30);

} // namespace

double SerialFromDate(int year, int month, int day)
{
    // Months beyond 1..12 roll into the year, days beyond the month into the next.
    long long y = year;
    long long m = month - 1;
    y += m >= 0 ? m / 12 : (m - 11) / 12;
    m = ((m % 12) + 12) % 12;
    return static_cast<double>(DaysFromCivil(y, static_cast<unsigned>(m + 1), 1) + (day - 1) - kEpochOffset);
}

double SerialFromTime(int hour, int minute, int second)
{
    return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

DateParts DateFromSerial(double serial)
{
    // Negative serials count days back but the time forward, as automation dates do.
    double days = std::trunc(serial);
    double frac = std::fabs(serial - days);
    long long secs = std::llround(frac * 86400.0);
    if (secs >= 86400) {
        secs -= 86400;
        days += serial < 0 ? -1 : 1;
    }
    DateParts p;
    CivilFromDays(static_cast<long long>(days) + kEpochOffset, p.year, p.month, p.day);
    p.hour = static_cast<int>(secs / 3600);
    p.minute = static_cast<int>(secs / 60 % 60);
    p.second = static_cast<int>(secs % 60);
    return p;
}

int WeekdayOfSerial(double serial)
{
    // 1899-12-30 was a Saturday.
    const long long days = static_cast<long long>(std::floor(serial));
    return static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
}

QString DateText(double serial)
{
    const DateParts p = DateFromSerial(serial);
    const bool hasDate = std::trunc(serial) != 0;
    const bool hasTime = p.hour || p.minute || p.second;
    QString text;
    if (hasDate || !hasTime)
        text = QStringLiteral("%1/%2/%3").arg(p.month).arg(p.day).arg(p.year);
    if (hasTime) {
        const int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QStringLiteral("%1:%2:%3 %4")
                    .arg(h12)
                    .arg(p.minute, 2, 10, QLatin1Char('0'))
                    .arg(p.second, 2, 10, QLatin1Char('0'))
                    .arg(p.hour < 12 ? QLatin1String("AM") : QLatin1String("PM"));
    }
    return text;
}

bool ParseDateText(const QString& textIn, double& serial)
{
    const QString text = textIn.trimmed();
    static const QRegularExpression kDate(
        QStringLiteral("^(?:(\\d{1,2})/(\\d{1,2})/(\\d{2,4})|(\\d{4})-(\\d{1,2})-(\\d{1,2}))?"
                       "\\s*(?:(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*([AaPp][Mm])?)?$"));
    const QRegularExpressionMatch m = kDate.match(text);
    if (text.isEmpty() || !m.hasMatch())
        return false;
    double value = 0;
    if (m.capturedLength(1) || m.capturedLength(4)) {
        int month, day, year;
        if (m.capturedLength(1)) {
            month = m.captured(1).toInt();
            day = m.captured(2).toInt();
            year = m.captured(3).toInt();
            if (m.capturedLength(3) <= 2)
                year += year < 30 ? 2000 : 1900;
        } else {
            year = m.captured(4).toInt();
            month = m.captured(5).toInt();
            day = m.captured(6).toInt();
        }
        if (month < 1 || month > 12 || day < 1 || day > 31)
            return false;
        value = SerialFromDate(year, month, day);
        if (DateFromSerial(value).day != day)
            return false; // 2/30 and the like
    }
    if (m.capturedLength(7)) {
        int hour = m.captured(7).toInt();
        const int minute = m.captured(8).toInt();
        const int second = m.capturedLength(9) ? m.captured(9).toInt() : 0;
        if (m.capturedLength(10)) {
            if (hour < 1 || hour > 12)
                return false;
            const bool pm = m.captured(10).at(0).toUpper() == QLatin1Char('P');
            hour = hour % 12 + (pm ? 12 : 0);
        }
        if (hour > 23 || minute > 59 || second > 59)
            return false;
        value += (value < 0 ? -1 : 1) * SerialFromTime(hour, minute, second);
    }
    serial = value;
    return true;
}

double NowSerial()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return SerialFromDate(d.year(), d.month(), d.day()) +
           (t.msecsSinceStartOfDay() / 1000) / 86400.0;
}

} // namespace vbs
