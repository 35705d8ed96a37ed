/*
 * Runs the date builtins through CallBuiltin and compares the results with known calendar dates. A
 * date is a count of days held in a double, with 1 Jan 1970 at 25569 and the time of day as the
 * fraction. The fixture registers the builtins anew and selects UTC before each test; tests of
 * local time set TZ themselves and then switch the zone setting. Where RealBits is used, the
 * results must agree to the last bit.
 */
#include "support/BuiltinCall.h"
#include "support/FatalErrorCapture.h"

#include "runtime/BuiltinFunction.h"
#include "world/Date.h"
#include "world/Function_Date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{

const char kInvalidConversion[] =
    "ERROR!!! :: invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect\n";

class FunctionDateTest : public ::testing::Test
{
  protected:
    // The builtin table and DateTimeZoneLocal are global, so entries left by another test could
    // upset the count and order checked below. UTC keeps the results independent of the machine's
    // zone.
    void SetUp() override
    {
        BuiltinFunction_FreeAll();
        InitDateFunctions();
        DateTimeZoneLocal = false;
    }
    void TearDown() override
    {
        BuiltinFunction_FreeAll();
        DateTimeZoneLocal = true;
    }

    // Goes through a builtin under test, so the result follows the zone setting at the time of the
    // call: three hours east of UTC, local noon comes out 0.125 days below UTC noon.
    static double Make(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
    {
        return CallBuiltin("date_create_datetime", {year, month, day, hour, minute, second}).Real();
    }
    static double Get(const char* name, double date) { return CallBuiltin(name, {date}).Real(); }
};

// Sets TZ for one test so the local-zone paths are deterministic, and puts it back after.
class CScopedTimeZone
{
  public:
    explicit CScopedTimeZone(const char* zone)
    {
        // The old value is copied before setenv, which may invalidate the pointer from getenv.
        // m_Had tells an unset TZ from an empty one, so that the destructor can remove the
        // variable again.
        const char* old = getenv("TZ");
        m_Had = old != nullptr;
        if (m_Had) m_Old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~CScopedTimeZone()
    {
        if (m_Had)
            setenv("TZ", m_Old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool m_Had = false;
    std::string m_Old;
};

TEST_F(FunctionDateTest, RegistersEveryBuiltinInItsOrder)
{
    const char* names[] = {
        "date_current_datetime",
        "date_current_date",
        "date_current_time",
        "date_create_datetime",
        "date_create_date",
        "date_create_time",
        "date_valid_datetime",
        "date_valid_date",
        "date_valid_time",
        "date_inc_year",
        "date_inc_month",
        "date_inc_week",
        "date_inc_day",
        "date_inc_hour",
        "date_inc_minute",
        "date_inc_second",
        "date_get_year",
        "date_get_month",
        "date_get_week",
        "date_get_day",
        "date_get_hour",
        "date_get_minute",
        "date_get_second",
        "date_get_weekday",
        "date_get_day_of_year",
        "date_get_hour_of_year",
        "date_get_minute_of_year",
        "date_get_second_of_year",
        "date_days_in_month",
        "date_days_in_year",
        "date_leap_year",
        "date_is_today",
        "date_year_span",
        "date_month_span",
        "date_week_span",
        "date_day_span",
        "date_hour_span",
        "date_minute_span",
        "date_second_span",
        "date_compare_datetime",
        "date_compare_date",
        "date_compare_time",
        "date_date_of",
        "date_time_of",
        "date_datetime_string",
        "date_date_string",
        "date_time_string",
        "date_set_timezone",
        "date_get_timezone",
    };
    const int argc[] = {0, 0, 0, 6, 3, 3, 6, 3, 3, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                        1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 0};
    static_assert(std::size(names) == std::size(argc));
    // Has to stop the test on a mismatch: the loop runs to the table's count and would read past
    // names and argc if the table were longer.
    ASSERT_EQ(BuiltinTable.count, static_cast<int>(std::size(names)));
    for (int i = 0; i < BuiltinTable.count; ++i)
    {
        EXPECT_STREQ(BuiltinTable.items[i].name, names[i]) << "index " << i;
        EXPECT_EQ(BuiltinTable.items[i].argc, argc[i]) << names[i];
    }
}

TEST_F(FunctionDateTest, CreatedDatesCarryTheHalfSecondOffset)
{
    // Half a second is 0.5 / 86400 = 0.000005787 days, added here to whole day 36526.
    EXPECT_EQ(RealBits(Make(2000, 1, 1)), RealBits(36526.000005787035));
    EXPECT_EQ(RealBits(Make(1970, 1, 1)), RealBits(25569.000005787037));
    EXPECT_EQ(RealBits(CallBuiltin("date_create_date", {2000, 1, 1}).Real()), RealBits(36526.000005787035));
    // Fields beyond their ranges normalise as the calendar conversion does.
    EXPECT_EQ(Make(2001, 2, 29), Make(2001, 3, 1));
}

TEST_F(FunctionDateTest, DatesBefore1970AreRefused)
{
    for (std::vector<CArg> args :
         {std::vector<CArg>{1969, 12, 31, 23, 59, 59}, std::vector<CArg>{1850, 1, 1, 0, 0, 0},
          std::vector<CArg>{1e12, 1, 1, 0, 0, 0}, std::vector<CArg>{2000, -1e300, 1, 0, 0, 0}})
    {
        CFatalErrorCapture capture;
        double date = CallBuiltin("date_create_datetime", args).Real();
        EXPECT_EQ(capture.Messages(), kInvalidConversion);
        EXPECT_TRUE(capture.ExitCode().has_value());
        // A refused call still returns a date, the same for all four inputs: 25569 + (-1 + 0.5) /
        // 86400, one second before the epoch plus the usual half second.
        EXPECT_EQ(RealBits(date), RealBits(25568.999994212963));
    }
}

TEST_F(FunctionDateTest, ReadersTableOfCases)
{
    struct Case
    {
        const char* name;
        double date;
        double want;
    };
    // 5 March is day 31 + 29 + 5 = 65 of leap year 2000. The hour, minute and second of year count
    // from 0, hence the 64 whole days below, and the week is 64 / 7 = 9, fraction dropped.
    const double d = Make(2000, 3, 5, 13, 45, 30); // a Sunday
    // The date 9.5 seconds before the epoch is 23:59:50.5, so its second is 50; half a second more
    // would make it 51. Day 0 is 30 Dec 1899.
    const Case cases[] = {
        {"date_get_year", d, 2000},
        {"date_get_month", d, 3},
        {"date_get_day", d, 5},
        {"date_get_hour", d, 13},
        {"date_get_minute", d, 45},
        {"date_get_second", d, 30},
        {"date_get_weekday", d, 0},
        {"date_get_week", d, 9}, // day of year 64
        {"date_get_day_of_year", d, 65},
        {"date_get_hour_of_year", d, 64 * 24 + 13},
        {"date_get_minute_of_year", d, (64 * 24 + 13) * 60 + 45},
        {"date_get_second_of_year", d, ((64 * 24 + 13) * 60 + 45) * 60 + 30},
        {"date_get_day_of_year", Make(2015, 1, 1), 1},
        {"date_get_hour_of_year", Make(2015, 1, 1), 0},
        {"date_get_day_of_year", Make(2015, 12, 31, 23), 365},
        {"date_days_in_month", Make(2000, 2, 10), 29},
        {"date_days_in_month", Make(2100, 2, 10), 28},
        {"date_days_in_month", Make(2001, 4, 1), 30},
        {"date_days_in_year", Make(2000, 6, 1), 366},
        {"date_days_in_year", Make(1900 + 200, 6, 1), 365},
        {"date_leap_year", Make(2004, 6, 1), 1},
        {"date_leap_year", Make(2100, 6, 1), 0},
        // The first day of the epoch is 1970, not 2040.
        {"date_get_year", 25569, 1970},
        {"date_get_year", 25569.00005, 1970},
        {"date_get_hour", 25569.5, 12},
        // Before 1970 the offset must not push a date into the next second.
        {"date_get_second", 25569 - 9.5 / 86400, 50},
        {"date_get_year", 0, 1899},
        {"date_get_day", 0, 30},
        // Dates the calendar cannot hold read as 0 rather than crashing.
        {"date_get_year", 1e300, 0},
        {"date_get_day", std::nan(""), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(c.name, c.date), c.want) << c.name << "(" << c.date << ")";
}

TEST_F(FunctionDateTest, SteppingNormalisesInUtc)
{
    // 31 January plus a month is 31 February, which runs over into March: by 3 days in 2001, when
    // February has 28, and by 2 in 2004, when it has 29.
    const double jan31 = Make(2001, 1, 31, 10);
    double next = CallBuiltin("date_inc_month", {jan31, 1}).Real();
    EXPECT_EQ(Get("date_get_month", next), 3);
    EXPECT_EQ(Get("date_get_day", next), 3);
    EXPECT_EQ(Get("date_get_day", CallBuiltin("date_inc_month", {Make(2004, 1, 31), 1}).Real()), 2);

    struct Case
    {
        const char* name;
        double amount;
        double want;
    };
    const double base = Make(2010, 6, 15, 12, 30, 30);
    // Fractional amounts are not all treated alike: 2.5 years steps by 2 and 1.9 days by 1, but
    // 1.5 weeks steps by two whole weeks, from 15 to 29 June.
    const Case cases[] = {
        {"date_inc_year", 2, Make(2012, 6, 15, 12, 30, 30)},
        {"date_inc_year", 2.5, Make(2012, 6, 15, 12, 30, 30)},
        {"date_inc_week", 1.5, Make(2010, 6, 29, 12, 30, 30)},
        {"date_inc_day", 1.9, Make(2010, 6, 16, 12, 30, 30)},
        {"date_inc_day", -20, Make(2010, 5, 26, 12, 30, 30)},
        {"date_inc_hour", 12, Make(2010, 6, 16, 0, 30, 30)},
        {"date_inc_minute", -31, Make(2010, 6, 15, 11, 59, 30)},
        {"date_inc_second", 30, Make(2010, 6, 15, 12, 31, 0)},
        {"date_inc_day", 1e15, 0}, // beyond the calendar: left 0
    };
    // Expected dates other than 0 come from Make, so equal bits also show that a step neither
    // loses the half second nor adds it twice.
    for (const Case& c : cases)
        EXPECT_EQ(RealBits(CallBuiltin(c.name, {base, c.amount}).Real()), RealBits(c.want)) << c.name;
}

TEST_F(FunctionDateTest, ValidationTableOfCases)
{
    struct Case
    {
        const char* name;
        std::vector<CArg> args;
        double want;
    };
    // Unlike date_create_datetime, which turns 29 Feb 2001 into 1 March, these refuse fields out
    // of range. A fractional year, a year given as text and a missing argument also give 0.
    const Case cases[] = {
        {"date_valid_date", {1969, 12, 31}, 0},
        {"date_valid_date", {1970, 1, 1}, 1},
        {"date_valid_date", {2001, 2, 29}, 0},
        {"date_valid_date", {2000, 2, 29}, 1},
        {"date_valid_date", {2000, 13, 1}, 0},
        {"date_valid_date", {2000, 1, 0}, 0},
        {"date_valid_date", {2000.5, 1, 1}, 0},
        {"date_valid_date", {"2000", 1, 1}, 0},
        {"date_valid_date", {2000, 1}, 0},
        {"date_valid_time", {24, 0, 0}, 0},
        {"date_valid_time", {23, 59, 59}, 1},
        {"date_valid_time", {0, 60, 0}, 0},
        {"date_valid_time", {0, 0, -1}, 0},
        {"date_valid_datetime", {2000, 1, 1, 23, 59, 59}, 1},
        {"date_valid_datetime", {2000, 1, 1, 23, 59, 60}, 0},
        {"date_valid_datetime", {1e300, 1, 1, 0, 0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallBuiltin(c.name, c.args).Real(), c.want) << c.name;
}

TEST_F(FunctionDateTest, SpansComparisonsAndSplitting)
{
    struct Case
    {
        const char* name;
        std::vector<CArg> args;
        double want;
    };
    // The year factor is 1 / 365.25 and the month factor 12 / 365.25. Spans are positive in either
    // argument order: 3 and 1 are 2 days apart. Dates compare by whole days, so 100.9 equals
    // 100.1, while times compare by fraction, so 5.25 comes before 1.5. Splitting cuts towards
    // zero: -1.25 has the time -0.25.
    const Case cases[] = {
        {"date_year_span", {0, 365.25}, 365.25 * 0.0027378507871321013},
        {"date_month_span", {365.25, 0}, 365.25 * 0.03285420944558522},
        {"date_week_span", {0, 14}, 2},
        {"date_day_span", {3, 1}, 2},
        {"date_hour_span", {1, 1.5}, 12},
        {"date_minute_span", {1, 1.5}, 720},
        {"date_second_span", {0, 1}, 86400},
        {"date_compare_datetime", {1, 2}, -1},
        {"date_compare_datetime", {2, 2}, 0},
        {"date_compare_date", {100.9, 100.1}, 0},
        {"date_compare_date", {101.1, 100.9}, 1},
        {"date_compare_time", {100.9, 100.1}, 1},
        {"date_compare_time", {5.25, 1.5}, -1},
        {"date_date_of", {100.9}, 100},
        {"date_date_of", {-1.5}, -1},
        {"date_time_of", {-1.25}, -0.25},
        {"date_time_of", {2.75}, 0.75},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RealBits(CallBuiltin(c.name, c.args).Real()), RealBits(c.want)) << c.name;

    // Created after the loop, so it holds only the report of the call below. The message counts
    // arguments from 1.
    CFatalErrorCapture capture;
    CallBuiltin("date_day_span", {"a", 1});
    EXPECT_EQ(capture.Messages(), "ERROR!!! :: date_day_span argument 1 incorrect type expecting a Number\n");
}

TEST_F(FunctionDateTest, TimeOfDayValuesLieOnDayZeroAndReadBack)
{
    // POSIX counts zone offsets westward, hence the minus sign. With no daylight saving rule in
    // the string, the shift is the same in 1899 as in 2010.
    CScopedTimeZone zone("XYZ-3"); // three hours east of UTC
    for (bool local : {false, true})
    {
        DateTimeZoneLocal = local;
        CFatalErrorCapture capture;
        double t = CallBuiltin("date_create_time", {12, 30, 15}).Real();
        // Day 0 lies long before 1970, yet a bare time must not raise the message that
        // date_create_datetime gives for such early dates.
        EXPECT_EQ(capture.Messages(), "") << local;
        EXPECT_EQ(CallBuiltin("date_date_of", {t}).Real(), 0) << local;
        EXPECT_EQ(Get("date_get_hour", t), 12) << local;
        EXPECT_EQ(Get("date_get_minute", t), 30) << local;
        EXPECT_EQ(Get("date_get_second", t), 15) << local;
    }
}

TEST_F(FunctionDateTest, ZoneSettingChoosesLocalOrUtc)
{
    CScopedTimeZone zone("XYZ-3");
    CallBuiltin("date_set_timezone", {1});
    EXPECT_EQ(CallBuiltin("date_get_timezone", {}).Real(), 1);
    double noonUtc = Make(2010, 6, 15, 12);
    EXPECT_EQ(Get("date_get_hour", noonUtc), 12);

    CallBuiltin("date_set_timezone", {0.4}); // rounds to 0: local
    EXPECT_EQ(CallBuiltin("date_get_timezone", {}).Real(), 0);
    // The stored date has not changed, only its reading: 12:00 UTC is 15:00 local. Noon made under
    // the local setting is 09:00 UTC, hence the span of 3 hours.
    EXPECT_EQ(Get("date_get_hour", noonUtc), 15);
    double noonLocal = Make(2010, 6, 15, 12);
    EXPECT_EQ(CallBuiltin("date_hour_span", {noonUtc, noonLocal}).Real(), 3 - 0.0);
    // Stepping breaks down in UTC whatever the setting.
    EXPECT_EQ(CallBuiltin("date_inc_hour", {noonUtc, 1}).Real(), Make(2010, 6, 15, 16));
}

TEST_F(FunctionDateTest, CurrentTimeTextsAndToday)
{
    double now = CallBuiltin("date_current_datetime", {}).Real();
    // The slack of two seconds covers the clock moving on between the two reads and time() giving
    // whole seconds. Make(1970, 1, 1) brings in the half second.
    EXPECT_NEAR(now, Make(1970, 1, 1) + static_cast<double>(time(nullptr)) / 86400, 2.0 / 86400);
    EXPECT_EQ(Get("date_is_today", now), 1);
    EXPECT_EQ(Get("date_is_today", now - 1), 0);

    double d = Make(2000, 1, 2, 3, 4, 5);
    // Only minutes and seconds are looked for, which leaves the form of the hour and the rest of
    // the layout open.
    EXPECT_NE(CallBuiltin("date_time_string", {d}).Text().find("04:05"), std::string::npos);
    EXPECT_NE(CallBuiltin("date_datetime_string", {d}).Text().find("04:05"), std::string::npos);
    EXPECT_NE(CallBuiltin("date_date_string", {d}).Text(), "invalid time");
    EXPECT_EQ(CallBuiltin("date_datetime_string", {1e300}).Text(), "invalid time");
}

} // namespace
