#include "report/reportSelection.h"

#include <gtest/gtest.h>

#include "report/reportModel.h"

using namespace yield;

TEST(ReportSelection, RecentDaysEndToday) {
    EXPECT_EQ(RecentDays("2024-03-01", 2),
              std::make_pair(std::string("2024-02-29"), std::string("2024-03-01")));
    EXPECT_EQ(RecentDays("2026-12-07", 1).first, "2026-12-07");
}

// SOURCE_DATE_EPOCH, when set, is the time a report states, so the same database gives the
// same bytes.
TEST(ReportSelection, MadeAtTakesSourceDateEpoch) {
    std::time_t when = 0;
    ASSERT_TRUE(MadeAt("1765000000", 42, when));
    EXPECT_EQ(UtcStamp(when), "2025-12-06T05:46:40Z");
    ASSERT_TRUE(MadeAt(nullptr, 42, when));
    EXPECT_EQ(when, 42);
    for (const char* bad : {"", "12x", "-5", "1.5", "253402300800", "67768036191676800"})
        EXPECT_FALSE(MadeAt(bad, 42, when)) << bad;
}

TEST(ReportSelection, DatabaseIsShownWithoutItsPassword) {
    EXPECT_EQ(DatabaseForPeople("postgresql://yield:s3cret@db.example:5432/factory"),
              "postgresql://yield@db.example:5432/factory");
    EXPECT_EQ(DatabaseForPeople("postgres://db/f?sslmode=require&password=s3cret&x=1"),
              "postgres://db/f?sslmode=require&x=1");
    EXPECT_EQ(DatabaseForPeople("postgresql:///factory?password=s3cret"), "postgresql:///factory");
    EXPECT_EQ(DatabaseForPeople("postgresql:"), "postgresql:");
    EXPECT_EQ(DatabaseForPeople("data/user:pw@x.db"), "data/user:pw@x.db");  // a file, as given
}

TEST(ReportSelection, LinesNameTheFilterTheDaysTheTimeAndTheDatabase) {
    ReportModel m;
    m.selection.since = "2026-12-01";
    m.selection.until = "2026-12-07";
    m.selection.station = "S1";
    m.selection.firstDay = "2026-12-02";
    m.selection.lastDay = "2026-12-06";
    m.selection.trendPeriod = kPeriodDay;
    m.selection.madeAt = "2026-12-07T22:22:47Z";
    m.selection.database = "y.db";
    auto lines = SelectionLines(m.selection);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].second, "days 2026-12-01 to 2026-12-07, station S1");
    EXPECT_EQ(lines[1].second, "2026-12-02 to 2026-12-06");
    EXPECT_EQ(lines[3].second, "2026-12-07T22:22:47Z");
    EXPECT_EQ(lines.back(), std::make_pair(std::string("Database"), std::string("y.db")));

    ReportModel all;
    all.selection.host = "h";
    EXPECT_EQ(SelectionLines(all.selection)[0].second, "all runs, host h");
    EXPECT_EQ(SelectionLines(all.selection)[1].second, "none");
}
