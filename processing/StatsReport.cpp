// The statistics report layouts; see StatsReport.h.
#include "processing/StatsReport.h"

#include "platform/win32/CLocale.h"

#include <mutex>

namespace {

// Builds the text of one statistics record in either layout, piece by piece through a shared
// formatter, and leaves joining the records to the caller. Only the full layout's first record
// reads the clock. This mutex guards that replaceable clock, the only state the functions share.
std::mutex g_clockLock;
std::function<std::time_t()> g_clock;

// The clock is called with the lock held, so it must not call SetStatsClock, which takes the same
// non-recursive mutex.
std::time_t Now()
{
    std::lock_guard lock(g_clockLock);
    return g_clock ? g_clock() : std::time(nullptr);
}

// Arguments must match the format's conversions in type, hence the casts to long for %ld and to
// double for %.0f.
QByteArray F(const char* format, auto... args)
{
    return QByteArray::fromStdString(win32::FormatC(format, args...));
}

const char kDashes[] = "------------------------------------------";

QByteArray FrameLine(int32_t frame, const char* end)
{
    return QByteArray("Frame") + F("  %d", frame) + end;
}

} // namespace

void SetStatsClock(std::function<std::time_t()> clock)
{
    std::lock_guard lock(g_clockLock);
    g_clock = std::move(clock);
}

QByteArray FullStatsRecord(const QString& inputPath, int32_t frame, const StatsRegion& r, const StatsResult& s,
                           bool first)
{
    QByteArray out;
    if (first) {
        const std::time_t now = Now();
        std::tm local{};
        localtime_r(&now, &local);
        char date[64] = {};
        asctime_r(&local, date);
        // asctime_r ends its text with a newline; trimming it leaves the record's own line ends in
        // control.
        out += QByteArray(date).trimmed() + "\r\n\r\n";
        out += F("Region of interest statistics using the file %s\r\n\r\n", inputPath.toLocal8Bit().constData());
    }
    out += FrameLine(frame, "\r\n\r\n");
    out += F("Rectangular Region Area\t: ( %d, %d ) to ( %d, %d )\r\n\r\n", r.xStart, r.yStart, r.xEnd, r.yEnd);
    out += F("Location of center of mass\t: ( %g, %g )\r\n\r\n", s.comX, s.comY);
    out += F("Location of max intensity\t: ( %ld, %ld )\r\n\r\n", long(s.maxX), long(s.maxY));
    out += F("Location of min intensity\t: ( %ld, %ld )\r\n\r\n", long(s.minX), long(s.minY));
    out += F("Intensity Levels :\tmax\t: %g\r\n", s.max);
    out += F("\t\t\tmin\t: %g\r\n", s.min);
    out += F("\t\t\ttotal\t: %g\r\n", s.total);
    out += F("\t\t\tavg\t: %g\r\n", s.average);
    out += F("\t\t\tsigma\t: %g\r\n\r\n", s.sigma);
    // Left-aligned and padded to ten characters, so 1234 is followed by six spaces.
    out += F("Number of Pixels in Region\t: %-10.0f\r\n", double(s.pixels));
    out += QByteArray(kDashes) + "\r\n\r\n";
    return out;
}

QByteArray BriefStatsRecord(const QString& inputPath, int32_t frame, const StatsRegion& r, const StatsResult& s,
                            bool first)
{
    QByteArray out;
    // Unlike the full layout, which uses \r\n throughout, this one ends its lines with a bare \n
    // except for the frame line and the closing dashes.
    if (first) out += F("ROI : %s\n", inputPath.toLocal8Bit().constData());
    out += FrameLine(frame, "\r\n");
    out += F(" ( %d, %d ) to ( %d, %d )\n", r.xStart, r.yStart, r.xEnd, r.yEnd);
    out += "Center Of Mass\n";
    out += F(" ( %g, %g )\n", s.comX, s.comY);
    out += "Intensity\n";
    out += F(" Max     : %6g @ ( %ld, %ld )\n", s.max, long(s.maxX), long(s.maxY));
    out += F(" Min      : %6g @ ( %ld, %ld )\n", s.min, long(s.minX), long(s.minY));
    out += F(" Total    : %g\n", s.total);
    out += F(" Avg      : %g\n", s.average);
    out += F(" SIGMA : %g\n", s.sigma);
    out += F("Number of Pixels : %8.0f\n", double(s.pixels));
    out += QByteArray(kDashes) + "\r\n\r\n";
    return out;
}
