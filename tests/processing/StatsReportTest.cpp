// The statistics report text, byte for byte: the full layout with its date and header lines
// on the first record only, and the brief layout with its "\n" line ends.
#include "tests/processing/FiveByFourRecord.h"
#include "processing/StatsReport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const StatsRegion kRegion{2, 2, 4, 3};
// The region x 2..4, y 2..3 of the 5 x 4 fixture of the statistics tests.
StatsResult Result()
{
    StatsResult s;
    s.comX = 101.0 / 34;
    s.comY = 82.0 / 34;
    s.maxX = 2;
    s.maxY = 2;
    s.minX = 3;
    s.minY = 2;
    s.max = 9;
    s.min = 2;
    s.total = 34;
    s.average = 34.0 / 6;
    s.sigma = 3.0767948691238205;
    s.pixels = 6;
    return s;
}

class StatsReport : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        SetStatsClock([] { return std::time_t(1797311747); });
    }
    void TearDown() override { SetStatsClock(nullptr); }
};

const char* const kBody = kFiveByFourRecord;

TEST_F(StatsReport, TheFullLayoutStartsWithTheDateAndTheFileOnTheFirstRecordOnly)
{
    const QByteArray first = FullStatsRecord(QStringLiteral("/data/five.kxd"), 1, kRegion, Result(), true);
    EXPECT_EQ(first, QByteArray("Tue Dec 15 05:15:47 2026\r\n\r\n"
                                "Region of interest statistics using the file /data/five.kxd\r\n\r\n") +
                         kBody);
    EXPECT_EQ(FullStatsRecord(QStringLiteral("/data/five.kxd"), 1, kRegion, Result(), false), QByteArray(kBody));
}

TEST_F(StatsReport, TheBriefLayoutUsesLineFeedsAndNoDate)
{
    EXPECT_EQ(BriefStatsRecord(QStringLiteral("/data/five.kxd"), 1, kRegion, Result(), true),
              QByteArray("ROI : /data/five.kxd\n"
                         "Frame  1\r\n"
                         " ( 2, 2 ) to ( 4, 3 )\n"
                         "Center Of Mass\n"
                         " ( 2.97059, 2.41176 )\n"
                         "Intensity\n"
                         " Max     :      9 @ ( 2, 2 )\n"
                         " Min      :      2 @ ( 3, 2 )\n"
                         " Total    : 34\n"
                         " Avg      : 5.66667\n"
                         " SIGMA : 3.07679\n"
                         "Number of Pixels :        6\n"
                         "------------------------------------------\r\n\r\n"));
}

} // namespace
