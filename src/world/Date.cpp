/*
 * Converts between seconds since 1970 and day-number dates, and between seconds and calendar
 * fields. DateTimeZoneLocal is the shared switch: Date_Breakdown and Date_Now follow it, while
 * Date_Make takes its zone as an argument. The validity check and the seconds-of-year sum both
 * rest on the leap-year and month-length helpers.
 */
#include "world/Date.h"

#include <cerrno>
#include <cmath>

bool DateTimeZoneLocal = true;

namespace
{

constexpr double kEpochDay = 25569.0;
constexpr double kSecondsPerDay = 86400.0;
constexpr double kTwoTo63 = 9223372036854775808.0;

const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

} // namespace

double Date_FromTime(int64_t t)
{
    // For t = 0 this gives 25569 plus half a second; the spare half absorbs rounding error that
    // could otherwise leave the date just under its second.
    return (static_cast<double>(t) + 0.5) / kSecondsPerDay + kEpochDay;
}

int64_t Date_ToTime(double date)
{
    // Rounded down, not toward zero: before 1970 truncation would move a date made by
    // Date_FromTime one second later.
    double seconds = std::floor((date - kEpochDay) * kSecondsPerDay);
    if (std::isnan(seconds)) return 0;
    // 2^63 does not fit int64_t while -2^63 does, hence >= here and < below; casting an
    // out-of-range double is undefined.
    if (seconds >= kTwoTo63) return INT64_MAX;
    if (seconds < -kTwoTo63) return INT64_MIN;
    return static_cast<int64_t>(seconds);
}

bool Date_BreakdownUTC(int64_t t, struct tm* out)
{
    time_t value = static_cast<time_t>(t);
    return gmtime_r(&value, out) != nullptr;
}

bool Date_Breakdown(int64_t t, struct tm* out)
{
    if (!DateTimeZoneLocal) return Date_BreakdownUTC(t, out);
    time_t value = static_cast<time_t>(t);
    return localtime_r(&value, out) != nullptr;
}

struct tm Date_Now()
{
    struct tm now = {};
    Date_Breakdown(static_cast<int64_t>(time(nullptr)), &now);
    return now;
}

bool Date_Make(struct tm* fields, bool local, int64_t* out)
{
    // -1 is both a real second and the failure mark, so errno tells the two apart.
    errno = 0;
    time_t t = local ? mktime(fields) : timegm(fields);
    if (t == static_cast<time_t>(-1) && errno != 0) return false;
    *out = static_cast<int64_t>(t);
    return true;
}

bool Date_IsLeapYear(int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int Date_DaysInMonth(int64_t year, int month)
{
    if (month < 1 || month > 12) return 0;
    if (month == 2 && Date_IsLeapYear(year)) return 29;
    return kMonthDays[month - 1];
}

bool Date_IsValidDate(int64_t day, int64_t month, int64_t year)
{
    if (year < 1970 || month < 1 || month > 12 || day < 1) return false;
    // month is known to be 1 to 12 here, so narrowing it to int loses nothing.
    return day <= Date_DaysInMonth(year, static_cast<int>(month));
}

int64_t Date_SecondsOfYear(int64_t year, int month, int day, int hour, int minute, int second)
{
    int64_t days = day - 1;
    // Adds the whole months before this one: 1 March of a leap year gives 0 + 31 + 29 = 60 days.
    for (int m = 1; m < month && m <= 12; ++m)
        days += Date_DaysInMonth(year, m);
    return 86400 * days + 3600 * static_cast<int64_t>(hour) + 60 * static_cast<int64_t>(minute) + second;
}
