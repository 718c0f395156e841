// Stopwatches, step timing, busy/idle text, sample windows and calendar arithmetic.
#include <gtest/gtest.h>

#include <string>

#include "foundation/CString.h"

// Real sleeps drive the stopwatch and busy/idle tests, so their lower bounds sit just under the
// requested time while upper bounds are loose or relative, leaving room for a slow machine.
// Subtraction, sample windows and calendar arithmetic need no clock and are checked against fixed
// values. Measured time accumulates over start and stop pairs until it is reset, so the order of
// calls within a test matters.
TEST(Timers, StopwatchAccumulatesAndIgnoresASecondStart) {
    CTimer t;
    t.Start();
    os::msleep(40);
    t.Stop();
    const double first = t.GetElapsedSec();
    EXPECT_GE(first, 0.039);
    os::msleep(40); // stopped: not counted
    EXPECT_EQ(t.GetElapsedSec(), first);
    t.Start();
    os::msleep(20);
    t.Start(); // keeps the first start time
    os::msleep(20);
    t.Stop();
    // Both 20 ms sleeps must count. Had the second Start restarted the clock, only about 0.02 s
    // would have been added.
    EXPECT_GE(t.GetElapsedSec(), first + 0.039);
    EXPECT_LT(t.GetElapsedSec(), first + 0.039 + 1.0);
    t.Reset();
    EXPECT_EQ(t.GetElapsedSec(), 0.0);
}

// 10.2 - 8.9 has fewer microseconds on the left, so a second is borrowed to give 1.3. An earlier
// first argument gives a negative result, not a wrapped one.
TEST(Timers, TimeSubtractCarriesMicroseconds) {
    struct Row {
        long s1, us1, s0, us0;
        double expected;
    };
    const Row rows[] = {
        {10, 200000, 8, 900000, 1.3},
        {5, 0, 5, 999999, -0.999999},
        {7, 999999, 3, 1, 4.999998},
        {100, 0, 0, 0, 100.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.s1 << "." << r.us1 << " - " << r.s0 << "." << r.us0);
        timeval later = {r.s1, r.us1}, earlier = {r.s0, r.us0};
        EXPECT_NEAR(time_subtract(later, earlier), r.expected, 1e-9);
    }
}

TEST(Timers, TimeTableCountsEveryStepAndAveragesTheRing) {
    CTimeTable table;
    for (int i = 0; i < 250; ++i) {
        table.StartWork();
        table.StopWork();
    }
    // GetElapsedSec gives the number of steps here, not seconds; the summed time comes from
    // GetElapsed.
    EXPECT_EQ(table.GetElapsedSec(), 250);
    // The average covers 200 of the 250 steps, so 200 of them never exceed the total.
    EXPECT_LE(table.GetAvg() * 200.0, table.GetElapsed() + 1e-12);
    EXPECT_GE(table.GetElapsed(), table.GetLast());
}

TEST(Timers, ResUseStatisticsText) {
    CResUse use;
    EXPECT_STREQ(use.GetStatisticsText(), "No statistics available");
    use.SetBusy();
    os::msleep(250);
    use.StopMeasure();
    // Under a second the busy time is shown in milliseconds; nothing idle gives 100 %.
    const std::string text = use.GetStatisticsText();
    EXPECT_TRUE(testing::internal::RE::FullMatch(text, " Busy: 2[5-9][0-9] ms; Ratio: 100.00%")) << text;
    EXPECT_EQ(use.GetBusyRatio(), 1.0);

    use.SetIdle();
    os::msleep(30);
    use.StopMeasure();
    // Busy time survives the switch to idle: about 250 ms busy and 30 ms idle give a ratio near
    // 0.89. Were it cleared, the ratio would fall below 0.5.
    EXPECT_GT(use.GetIdleTime(), 0.029);
    EXPECT_LT(use.GetBusyRatio(), 1.0);
    EXPECT_GT(use.GetBusyRatio(), 0.5);
}

// The fourth sample pushes out 1.0, and the rest stay in order from oldest to newest.
TEST(Timers, AvgEstimatorKeepsTheNewestWindow) {
    CAvgEstimator est(3);
    for (double v : {1.0, 2.0, 3.0, 4.0})
        est.AddSample(v);
    EXPECT_EQ(est.m_nCount, 3);
    EXPECT_EQ(est.m_arSamples, (std::vector<double>{2.0, 3.0, 4.0}));
}

namespace {
// Microseconds keep the value set by the constructor; the comparison test needs that to be below
// 1.
CTime2 MakeTime(int y, int mo, int d, int h, int mi, int s) {
    CTime2 t;
    t.m_nYear = y;
    t.m_nMonth = mo;
    t.m_nDay = d;
    t.m_nHour = h;
    t.m_nMinute = mi;
    t.m_nSecond = s;
    return t;
}
} // namespace

TEST(Timers, Time2AddSecondsNormalises) {
    struct Row {
        const char* name;
        CTime2 start;
        int add;
        const char* expected;
    };
    // Leap years follow the plain four-year rule, so 1900 has a 29 February. Thirty days from 31
    // January 2023 pass 28 February and end on 2 March.
    const Row rows[] = {
        {"year end", MakeTime(2023, 12, 31, 23, 59, 59), 1, "2024-01-01 00:00:00"},
        {"no century rule", MakeTime(1900, 2, 28, 0, 0, 0), 86400, "1900-02-29 00:00:00"},
        {"back into leap day", MakeTime(2024, 3, 1, 0, 0, 0), -1, "2024-02-29 23:59:59"},
        {"back over new year", MakeTime(2023, 1, 1, 0, 0, 0), -1, "2022-12-31 23:59:59"},
        {"many days", MakeTime(2023, 1, 31, 12, 0, 0), 86400 * 30, "2023-03-02 12:00:00"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CTime2 t = r.start;
        t.AddSeconds(r.add);
        EXPECT_STREQ(t.ToStringDateTime(), r.expected);
    }

    CTime2 t = MakeTime(2020, 5, 6, 7, 8, 9);
    t.m_nMicrosecond = -1; // borrows one second
    // Writing a field directly does not normalise the time; the borrow from 9 to 8 seconds happens
    // in this call.
    t.Validate();
    EXPECT_EQ(t.m_nMicrosecond, 999999);
    EXPECT_STREQ(t.ToStringTime(), "07:08:08");
    EXPECT_STREQ(t.ToStringDate(), "2020-05-06");
}

// December 2020 against January 2021 fails if months are compared before years. Microseconds
// decide only when the larger fields are equal.
TEST(Timers, Time2ComparesFromTheYearDown) {
    const CTime2 a = MakeTime(2020, 12, 1, 0, 0, 0);
    const CTime2 b = MakeTime(2021, 1, 1, 0, 0, 0);
    CTime2 c = a;
    c.m_nMicrosecond = 1;
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(a < c);
    EXPECT_TRUE(a != c);
    EXPECT_TRUE(a <= a);
    EXPECT_TRUE(a == CTime2(a));
    EXPECT_FALSE(c <= a);
}

// Month numbers outside 1 to 12 give 30 days instead of an error.
TEST(Timers, DaysInMonth) {
    struct Row {
        int month, year, days;
    };
    const Row rows[] = {{1, 2023, 31},  {2, 2023, 28},  {2, 2024, 29}, {2, 1900, 29}, {4, 2023, 30},
                        {11, 2023, 30}, {12, 2023, 31}, {0, 2023, 30}, {13, 2023, 30}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.month << "/" << r.year);
        EXPECT_EQ(mday(r.month, r.year), r.days);
    }
}
