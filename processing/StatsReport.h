// The text of the region statistics: one record per frame in the full layout (file, and
// window with full output) or the brief layout (window only), in the C locale, with the
// date line of the first record from an injectable clock. Any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <ctime>
#include <functional>

struct StatsResult
{
    double comX = 0, comY = 0;
    int32_t maxX = 0, maxY = 0, minX = 0, minY = 0;
    double max = 0, min = 0, total = 0, average = 0, sigma = 0;
    int32_t pixels = 0;
};

struct StatsRegion
{
    int32_t xStart = 0, yStart = 0, xEnd = 0, yEnd = 0;
};

// One record; first adds the date (full) or the input line (brief) in front.
QByteArray FullStatsRecord(const QString& inputPath, int32_t frame, const StatsRegion& region,
                           const StatsResult& result, bool first);
QByteArray BriefStatsRecord(const QString& inputPath, int32_t frame, const StatsRegion& region,
                            const StatsResult& result, bool first);

// The clock of the date line (tests fix it); null restores the system clock.
void SetStatsClock(std::function<std::time_t()> clock);
