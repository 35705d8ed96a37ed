// Date and time built-ins over the day-number reals of world/Date.h.
//
// Every routine is called with its result cleared to the real 0, so returning early leaves 0.
#include "runtime/BuiltinFunction.h"
#include "runtime/Locale.h"
#include "runtime/Math.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"
#include "world/Date.h"
#include "world/Function_Date.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iterator>

// The routines are reached only through the table, so none of them is visible outside.
namespace
{

namespace
{

// Implements the date functions that scripts call on reals whose whole part counts days and whose
// fraction is the time of day. Spans, comparisons and splitting work on the reals directly;
// reading and texts turn them into seconds, then into calendar fields; creating and stepping go
// back from fields to seconds to a real. Creating, reading and texts share the zone flag
// DateTimeZoneLocal, so a change of zone alters what the same real reads as, while stepping stays
// in UTC. A bad argument mostly leaves 0, but a failed creation raises an error and a failed text
// says "invalid time".
const char kInvalidConversion[] = "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";

// The calendar fields of a creation, in the order of struct tm's year, month, day, hour,
// minute and second.
struct CreateFields
{
    // Wide enough to hold whatever a script passes, so that range checking can wait for
    // ToBrokenDown. The year counts from 1900 and the month from 0, as in struct tm: March 2024 is
    // year 124, month 2.
    int64_t year, month, day, hour, minute, second;
};

// The broken-down time of the fields, false when one does not fit the run time's int fields.
bool ToBrokenDown(const CreateFields& in, struct tm* out)
{
    // All six are checked before anything is written, so on failure the output is left untouched
    // and the caller must not read it.
    const int64_t values[] = {in.year, in.month, in.day, in.hour, in.minute, in.second};
    for (int64_t v : values)
    {
        // Without this an hour of 4294967297 would be narrowed to 1 and produce a plausible but
        // wrong date.
        if (v < INT_MIN || v > INT_MAX) return false;
    }
    *out = {};
    // The fields need not be in calendar range: day 0 or month 14 is copied as it stands and left
    // to the conversion in Date_Make.
    out->tm_year = static_cast<int>(in.year);
    out->tm_mon = static_cast<int>(in.month);
    out->tm_mday = static_cast<int>(in.day);
    out->tm_hour = static_cast<int>(in.hour);
    out->tm_min = static_cast<int>(in.minute);
    out->tm_sec = static_cast<int>(in.second);
    return true;
}

// The time of a date argument, broken down in the zone setting; false when the run time
// cannot break it down (the result is then left 0).
bool BreakdownArg(const VMValue* args, struct tm* fields)
{
    // The real goes to seconds first and only then to fields. On false the fields must not be
    // used, so callers test the result before reading them.
    return Date_Breakdown(Date_ToTime(Arg_ReadReal(args, 0)), fields);
}

// Shared end of the three creating routines: fields to seconds in the current zone, then seconds
// to a day-number real. A result is stored on failure too, so these routines do not fall back on
// the cleared 0.
void SetCreated(VMValue* result, const CreateFields& in, bool refuseBeforeEpoch)
{
    struct tm fields;
    int64_t seconds = -1;
    bool made = ToBrokenDown(in, &fields);
    if (made)
    {
        // A negative value asks the run time to work out whether daylight saving applies on that
        // date. The 0 left by ToBrokenDown would mean standard time, and a local summer time could
        // come out an hour off.
        fields.tm_isdst = -1;
        // The zone flag is read at the moment of creation; the real that results carries no record
        // of it.
        made = Date_Make(&fields, DateTimeZoneLocal, &seconds);
    }
    // Dates before 1970 are refused as the stored-date format has always refused them; only a
    // time of day (on day 0) may lie before.
    if (!made || (refuseBeforeEpoch && seconds < 0))
    {
        // Execution goes on below if this call returns, so a usable value is still needed.
        FatalError(kInvalidConversion);
        // Date_Make may already have stored another negative time, such as one in 1960. Resetting
        // it gives refused dates the same result, one second before 1970.
        seconds = -1;
    }
    VMValue_SetReal(result, Date_FromTime(seconds));
}

// A script month (1..12) as the run time's month (0..11); a huge negative month stays the
// most negative number, which the conversion then refuses.
inline int64_t MonthField(int64_t month)
{
    // January, 1, becomes 0, and month 0 becomes -1. The lowest 64-bit number is kept apart
    // because subtracting 1 from it would overflow, which is undefined for signed integers.
    return month > INT64_MIN ? month - 1 : INT64_MIN;
}

// Fills values with the arguments when there are exactly wanted of them and every one is a
// real holding an integer.
bool IntegralArgs(int argc, const VMValue* args, int wanted, int64_t* values)
{
    // A wrong count makes the validating routines return with 0, the same answer as for an
    // impossible date, and raises no error.
    if (argc != wanted) return false;
    for (int i = 0; i < wanted; ++i)
    {
        // The kind is tested before the value is read, so a string such as "12" is refused and not
        // converted.
        if (VMValue_Kind(&args[i]) != VALUE_REAL) return false;
        double x = Arg_ReadReal(args, i);
        // The limit is 2 to the power 53, below which a double holds integers exactly and the cast
        // to 64 bits cannot overflow. Writing the test as a negated "less than" also refuses NaN,
        // which fails any comparison. A day of 3.5 is refused because its floor is 3.
        if (!(std::fabs(x) < 9007199254740992.0) || x != std::floor(x)) return false;
        values[i] = static_cast<int64_t>(x);
    }
    return true;
}

// Both ends are included, so 23:59:59 passes, while 24:00:00 and a leap second such as 23:59:60 do
// not.
inline bool IsValidTime(int64_t hour, int64_t minute, int64_t second)
{
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Picks the struct tm member that SetStepped changes. Weeks have no entry because F_DateIncWeek
// turns them into days.
enum class DateField
{
    Year,
    Month,
    Day,
    Hour,
    Minute,
    Second
};

// Adds amount to one field of the date broken down in UTC (whatever the zone setting) and
// normalises through the UTC conversion, so 31 January plus a month is early March.
void SetStepped(VMValue* result, const VMValue* args, DateField field, int64_t amount)
{
    // Only one member is changed and the others keep the values of the original date, which is how
    // the time of day survives a step by month or year.
    struct tm fields;
    // Returning here leaves the cleared 0 as the answer for a date that cannot be broken down.
    if (!Date_BreakdownUTC(Date_ToTime(Arg_ReadReal(args, 0)), &fields)) return;
    int* target = nullptr;
    // Each enumerator has a case, so the pointer is set before it is used below. A new enumerator
    // needs its own case or the null pointer would be followed.
    switch (field)
    {
    case DateField::Year:
        target = &fields.tm_year;
        break;
    case DateField::Month:
        target = &fields.tm_mon;
        break;
    case DateField::Day:
        target = &fields.tm_mday;
        break;
    case DateField::Hour:
        target = &fields.tm_hour;
        break;
    case DateField::Minute:
        target = &fields.tm_min;
        break;
    case DateField::Second:
        target = &fields.tm_sec;
        break;
    }
    int64_t stepped;
    // The sum is formed in 64 bits and then held against the int range. A tm_year of 124 plus
    // 3000000000 is refused and leaves 0, where int arithmetic would overflow. Negative amounts
    // step backwards under the same check.
    if (__builtin_add_overflow(static_cast<int64_t>(*target), amount, &stepped) || stepped < INT_MIN ||
        stepped > INT_MAX)
        return;
    *target = static_cast<int>(stepped);
    // UTC has no daylight saving, so the flag is plainly off, unlike the -1 that SetCreated uses
    // for local times.
    fields.tm_isdst = 0;
    int64_t seconds;
    // Passing false keeps the way back in UTC to match the breakdown above. Using the zone flag
    // here would shift the result by the local offset.
    if (Date_Make(&fields, false, &seconds)) VMValue_SetReal(result, Date_FromTime(seconds));
}

// Undoes the struct tm offsets before counting: tm_year 124 and tm_mon 0 are passed as 2024 and 1.
// The day offset is added to the day as it stands, so 31 January with an offset of 1 is passed as
// day 32.
int64_t SecondsOfYear(const struct tm& f, int dayOffset)
{
    return Date_SecondsOfYear(static_cast<int64_t>(f.tm_year) + 1900, f.tm_mon + 1, f.tm_mday + dayOffset,
                              f.tm_hour, f.tm_min, f.tm_sec);
}

// The distance in days whichever date comes first. Noon on one day to midnight a day and a half
// later is 1.5, which the callers scale to their unit.
inline double Span(const VMValue* args)
{
    return std::fabs(Arg_ReadReal(args, 0) - Arg_ReadReal(args, 1));
}

// Exact comparison with no tolerance. If either side is NaN both tests fail and the answer is 0,
// as for equal values.
inline double Compare(double a, double b)
{
    if (a > b) return 1.0;
    if (a < b) return -1.0;
    return 0.0;
}

// Truncation goes towards zero, so the fraction keeps the sign of the number: 2.75 gives 0.75 and
// -1.25 gives -0.25.
inline double FractionOf(double x)
{
    return x - std::trunc(x);
}

// Shared by the three text routines, which differ only in the format. The date is read in the zone
// setting and worded by the user's locale.
void SetDateText(VMValue* result, const VMValue* args, const char* format)
{
    char text[1024];
    struct tm fields;
    // The order matters: the fields are formatted only once the breakdown has filled them.
    // strftime_l returns 0 when the text does not fit, and the buffer is then unspecified, so it
    // is overwritten with the fallback.
    if (!BreakdownArg(args, &fields) || strftime_l(text, sizeof(text), format, &fields, Locale_User()) == 0)
        strcpy(text, "invalid time");
    VMValue_SetString(result, text);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Creating
// ---------------------------------------------------------------------------------------

void F_DateCurrentDatetime(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // The clock counts seconds from 1970 in UTC, so the zone flag plays no part until the value is
    // read or printed.
    VMValue_SetReal(result, Date_FromTime(static_cast<int64_t>(time(nullptr))));
}

// The value keeps its time of day; date_date_of gives the whole day.
void F_DateCurrentDate(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, Date_FromTime(static_cast<int64_t>(time(nullptr))));
}

void F_DateCurrentTime(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, Date_FromTime(static_cast<int64_t>(time(nullptr))));
}

void F_DateCreateDatetime(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Raising the year to at least 1900 keeps the subtraction from overflowing. The year 1850
    // becomes 1900, which then lies before 1970 and is refused by SetCreated.
    CreateFields in = {std::max<int64_t>(Arg_ReadRoundInt64(args, 0), 1900) - 1900,
                       MonthField(Arg_ReadInt64(args, 1)),
                       Arg_ReadInt64(args, 2),
                       Arg_ReadInt64(args, 3),
                       Arg_ReadInt64(args, 4),
                       Arg_ReadInt64(args, 5)};
    SetCreated(result, in, true);
}

// The time of day is midnight in the zone setting, so the real has a whole number of days only
// when that zone agrees with UTC at the date.
void F_DateCreateDate(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    CreateFields in = {std::max<int64_t>(Arg_ReadRoundInt64(args, 0), 1900) - 1900,
                       MonthField(Arg_ReadRoundInt64(args, 1)),
                       Arg_ReadRoundInt64(args, 2),
                       0,
                       0,
                       0};
    SetCreated(result, in, true);
}

// A time of day on day 0 (30 December 1899): its whole part is 0 and its fraction the time,
// so it reads back through date_get_hour and its siblings and date_time_of.
void F_DateCreateTime(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Year -1 and month 11 are December 1899 in struct tm terms. That day lies long before 1970,
    // so the seconds are negative and the epoch refusal has to be switched off below.
    CreateFields in = {-1, 11, 30, Arg_ReadInt64(args, 0), Arg_ReadInt64(args, 1), Arg_ReadInt64(args, 2)};
    SetCreated(result, in, false);
}

// ---------------------------------------------------------------------------------------
// Validating
// ---------------------------------------------------------------------------------------

void F_DateValidDatetime(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    int64_t v[6];
    // Scripts pass year, month, day, but Date_IsValidDate takes the day first, hence the reversed
    // indexes. No date is built, so the zone and the 1970 limit do not matter here.
    if (IntegralArgs(argc, args, 6, v))
        VMValue_SetReal(result,
                        Date_IsValidDate(v[2], v[1], v[0]) && IsValidTime(v[3], v[4], v[5]) ? 1.0 : 0.0);
}

void F_DateValidDate(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    int64_t v[3];
    if (IntegralArgs(argc, args, 3, v))
        VMValue_SetReal(result, Date_IsValidDate(v[2], v[1], v[0]) ? 1.0 : 0.0);
}

void F_DateValidTime(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    int64_t v[3];
    // A count, kind or fraction that IntegralArgs refuses leaves the cleared 0, so a script sees
    // it as an invalid time.
    if (IntegralArgs(argc, args, 3, v)) VMValue_SetReal(result, IsValidTime(v[0], v[1], v[2]) ? 1.0 : 0.0);
}

// ---------------------------------------------------------------------------------------
// Stepping
// ---------------------------------------------------------------------------------------

void F_DateIncYear(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // 29 February 2024 plus one year becomes 29 February 2025, which the conversion turns into 1
    // March 2025.
    SetStepped(result, args, DateField::Year, Arg_ReadRoundInt64(args, 1));
}

void F_DateIncMonth(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The month may run past 11: 30 November 2023 plus 3 gives month 13, that is 30 February 2024,
    // which settles on 1 March 2024.
    SetStepped(result, args, DateField::Month, Arg_ReadRoundInt64(args, 1));
}

void F_DateIncWeek(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    int64_t days;
    // The product is checked before stepping because the range test in SetStepped would come too
    // late for an overflow here. Such an amount leaves 0.
    if (!__builtin_mul_overflow(Arg_ReadRoundInt64(args, 1), 7, &days))
        SetStepped(result, args, DateField::Day, days);
}

void F_DateIncDay(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetStepped(result, args, DateField::Day, Arg_ReadInt64(args, 1));
}

void F_DateIncHour(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Hour 23 plus 2 becomes 25 and settles on 1 o'clock the next day. As the step is made in UTC,
    // an hour is 3600 seconds even across a daylight saving change.
    SetStepped(result, args, DateField::Hour, Arg_ReadRoundInt64(args, 1));
}

void F_DateIncMinute(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetStepped(result, args, DateField::Minute, Arg_ReadRoundInt64(args, 1));
}

void F_DateIncSecond(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetStepped(result, args, DateField::Second, Arg_ReadRoundInt64(args, 1));
}

// ---------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------

void F_DateGetYear(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    struct tm f;
    // The year is widened before adding 1900 so that a very large tm_year cannot overflow an int.
    if (BreakdownArg(args, &f)) VMValue_SetReal(result, static_cast<double>(f.tm_year) + 1900);
}

void F_DateGetMonth(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    struct tm f;
    if (BreakdownArg(args, &f)) VMValue_SetReal(result, f.tm_mon + 1);
}

void F_DateGetWeek(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    struct tm f;
    // Weeks are plain blocks of seven days counted from 1 January, not calendar weeks. Days 0 to 6
    // give week 0, and 31 December, day 364 or 365, gives week 52.
    if (BreakdownArg(args, &f)) VMValue_SetReal(result, f.tm_yday / 7);
}

void F_DateGetDay(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    struct tm f;
    if (BreakdownArg(args, &f)) VMValue_SetReal(result, f.tm_mday);
}

void F_DateGetHour(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    struct tm f;
    if (BreakdownArg(args, &f)) VMValue_SetReal(result, f.tm_hour);
}

void F_DateGetMinute(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    struct tm f;
    if (BreakdownArg(args, &f)) VMValue_SetReal(result, f.tm_min);
}

void F_DateGetSecond(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    struct tm f;
    if (BreakdownArg(args, &f)) VMValue_SetReal(result, f.tm_sec);
}

void F_DateGetWeekday(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    struct tm f;
    // Counted from 0 for Sunday to 6 for Saturday.
    if (BreakdownArg(args, &f)) VMValue_SetReal(result, f.tm_wday);
}

void F_DateGetDayOfYear(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    struct tm f;
    // The extra day raises the whole number of days by one compared with an offset of 0, which the
    // hour, minute and second counts below use.
    if (BreakdownArg(args, &f)) VMValue_SetReal(result, static_cast<double>(SecondsOfYear(f, 1) / 86400));
}

void F_DateGetHourOfYear(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    struct tm f;
    // Integer division drops the unfinished hour: 7199 seconds give 1 and 7200 give 2.
    if (BreakdownArg(args, &f)) VMValue_SetReal(result, static_cast<double>(SecondsOfYear(f, 0) / 3600));
}

void F_DateGetMinuteOfYear(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    struct tm f;
    if (BreakdownArg(args, &f)) VMValue_SetReal(result, static_cast<double>(SecondsOfYear(f, 0) / 60));
}

void F_DateGetSecondOfYear(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    struct tm f;
    if (BreakdownArg(args, &f)) VMValue_SetReal(result, static_cast<double>(SecondsOfYear(f, 0)));
}

void F_DateDaysInMonth(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    struct tm f;
    // The year is passed along because the length of February depends on it.
    if (BreakdownArg(args, &f))
        VMValue_SetReal(result, Date_DaysInMonth(static_cast<int64_t>(f.tm_year) + 1900, f.tm_mon + 1));
}

void F_DateDaysInYear(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    struct tm f;
    if (BreakdownArg(args, &f))
        VMValue_SetReal(result, Date_IsLeapYear(static_cast<int64_t>(f.tm_year) + 1900) ? 366 : 365);
}

void F_DateLeapYear(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    struct tm f;
    if (BreakdownArg(args, &f))
        VMValue_SetReal(result, Date_IsLeapYear(static_cast<int64_t>(f.tm_year) + 1900) ? 1 : 0);
}

void F_DateIsToday(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    struct tm f;
    // A date that cannot be broken down leaves 0, the same answer as another day.
    if (!BreakdownArg(args, &f)) return;
    struct tm now = Date_Now();
    // Calendar fields are compared, not the distance in hours, so one minute before midnight
    // yesterday does not count as today.
    VMValue_SetReal(result,
                    f.tm_year == now.tm_year && f.tm_mon == now.tm_mon && f.tm_yday == now.tm_yday ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// Spans, comparisons and splitting
// ---------------------------------------------------------------------------------------

void F_DateYearSpan(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // A fixed factor per day, so the actual lengths of the years between do not matter: 365 days
    // give about 0.9993 and 366 about 1.0021.
    VMValue_SetReal(result, Span(args) * 0.0027378507871321013);
}

void F_DateMonthSpan(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Also a fixed factor: 30 days give about 0.986 and 31 about 1.018, whichever months they
    // cover.
    VMValue_SetReal(result, Span(args) * 0.03285420944558522);
}

void F_DateWeekSpan(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Span(args) / 7.0);
}

void F_DateDaySpan(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, std::fabs(Arg_GetReal(args, 0) - Arg_GetReal(args, 1)));
}

void F_DateHourSpan(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Span(args) * 24.0);
}

void F_DateMinuteSpan(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Span(args) * 1440.0);
}

void F_DateSecondSpan(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Half a day, 0.5, gives 43200. The product is not rounded, so a script may see a small
    // fraction.
    VMValue_SetReal(result, Span(args) * 86400.0);
}

void F_DateCompareDatetime(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Compare(Arg_ReadReal(args, 0), Arg_ReadReal(args, 1)));
}

void F_DateCompareDate(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Dropping the fractions makes 45000.2 and 45000.9 equal. The day changes at whole numbers of
    // the real, whatever the zone setting.
    VMValue_SetReal(result, Compare(std::trunc(Arg_ReadReal(args, 0)), std::trunc(Arg_ReadReal(args, 1))));
}

void F_DateCompareTime(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // 45000.25 and 45001.25 are equal here. The comparison is exact, so times on far apart days
    // can differ by rounding in the last bits of the reals.
    VMValue_SetReal(result, Compare(FractionOf(Arg_ReadReal(args, 0)), FractionOf(Arg_ReadReal(args, 1))));
}

void F_DateDateOf(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, std::trunc(Arg_ReadReal(args, 0)));
}

void F_DateTimeOf(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Complements date_date_of: for a finite date the two results add up to the original real.
    VMValue_SetReal(result, FractionOf(Arg_ReadReal(args, 0)));
}

// ---------------------------------------------------------------------------------------
// Texts and the zone
// ---------------------------------------------------------------------------------------

void F_DateDatetimeString(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The formats %c here, and %x and %X in the two routines below, are the locale's own layouts
    // for date and time, date, and time, so scripts should not parse the text.
    SetDateText(result, args, "%c");
}

void F_DateDateString(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetDateText(result, args, "%x");
}

void F_DateTimeString(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetDateText(result, args, "%X");
}

void F_DateSetTimezone(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Zero selects local time and other numbers UTC. The setting is global and lasts until the
    // next call; existing date reals are not changed, only how they are read.
    DateTimeZoneLocal = Arg_ReadRoundInt64(args, 0) == 0;
}

void F_DateGetTimezone(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, DateTimeZoneLocal ? 0.0 : 1.0);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Registration. The order fixes every function's index: keep it.
// ---------------------------------------------------------------------------------------

namespace
{
// The last number of a row is its argument count and must agree with the indexes the routine
// reads. The validating routines also compare it with the count they receive.
const BuiltinRow DateRows[] = {
    {"date_current_datetime", F_DateCurrentDatetime, 0},
    {"date_current_date", F_DateCurrentDate, 0},
    {"date_current_time", F_DateCurrentTime, 0},
    {"date_create_datetime", F_DateCreateDatetime, 6},
    {"date_create_date", F_DateCreateDate, 3},
    {"date_create_time", F_DateCreateTime, 3},
    {"date_valid_datetime", F_DateValidDatetime, 6},
    {"date_valid_date", F_DateValidDate, 3},
    {"date_valid_time", F_DateValidTime, 3},
    {"date_inc_year", F_DateIncYear, 2},
    {"date_inc_month", F_DateIncMonth, 2},
    {"date_inc_week", F_DateIncWeek, 2},
    {"date_inc_day", F_DateIncDay, 2},
    {"date_inc_hour", F_DateIncHour, 2},
    {"date_inc_minute", F_DateIncMinute, 2},
    {"date_inc_second", F_DateIncSecond, 2},
    {"date_get_year", F_DateGetYear, 1},
    {"date_get_month", F_DateGetMonth, 1},
    {"date_get_week", F_DateGetWeek, 1},
    {"date_get_day", F_DateGetDay, 1},
    {"date_get_hour", F_DateGetHour, 1},
    {"date_get_minute", F_DateGetMinute, 1},
    {"date_get_second", F_DateGetSecond, 1},
    {"date_get_weekday", F_DateGetWeekday, 1},
    {"date_get_day_of_year", F_DateGetDayOfYear, 1},
    {"date_get_hour_of_year", F_DateGetHourOfYear, 1},
    {"date_get_minute_of_year", F_DateGetMinuteOfYear, 1},
    {"date_get_second_of_year", F_DateGetSecondOfYear, 1},
    {"date_days_in_month", F_DateDaysInMonth, 1},
    {"date_days_in_year", F_DateDaysInYear, 1},
    {"date_leap_year", F_DateLeapYear, 1},
    {"date_is_today", F_DateIsToday, 1},
    {"date_year_span", F_DateYearSpan, 2},
    {"date_month_span", F_DateMonthSpan, 2},
    {"date_week_span", F_DateWeekSpan, 2},
    {"date_day_span", F_DateDaySpan, 2},
    {"date_hour_span", F_DateHourSpan, 2},
    {"date_minute_span", F_DateMinuteSpan, 2},
    {"date_second_span", F_DateSecondSpan, 2},
    {"date_compare_datetime", F_DateCompareDatetime, 2},
    {"date_compare_date", F_DateCompareDate, 2},
    {"date_compare_time", F_DateCompareTime, 2},
    {"date_date_of", F_DateDateOf, 1},
    {"date_time_of", F_DateTimeOf, 1},
    {"date_datetime_string", F_DateDatetimeString, 1},
    {"date_date_string", F_DateDateString, 1},
    {"date_time_string", F_DateTimeString, 1},
    {"date_set_timezone", F_DateSetTimezone, 1},
    {"date_get_timezone", F_DateGetTimezone, 0},
};
// Catches a row that was added or lost by accident, which would shift the indexes after it. It
// does not notice two rows that changed places.
static_assert(std::size(DateRows) == 49);
} // namespace

void InitDateFunctions()
{
    BuiltinFunction_RegisterRows(DateRows);
}
