// Calendar dates as script reals: the whole part counts days since 1899-12-30 00:00 and the
// fraction is the time of day (25569 is 1970-01-01 00:00).
//
// Dates are day numbers (`src/world/Date.h`); converting one to seconds rounds down, so a date
// before 1970 reads back on the second it was made for.
#pragma once

#include <cstdint>
#include <ctime>

// True: dates are read and made in the user's local time zone; false: in UTC.
extern bool DateTimeZoneLocal;

// The date of t seconds since 1970-01-01 00:00 UTC (with the half-second offset that keeps a
// round trip through Date_ToTime on the same second).
double Date_FromTime(int64_t t);
// The second that holds the date; defined for every real (NaN gives the epoch, values beyond
// the 64-bit range the nearest end).
int64_t Date_ToTime(double date);
// The broken-down time of t in the zone DateTimeZoneLocal selects; false when the run time
// cannot break it down (years beyond its range).
bool Date_Breakdown(int64_t t, struct tm* out);
// The same, always in UTC.
bool Date_BreakdownUTC(int64_t t, struct tm* out);
// The broken-down current time in the zone DateTimeZoneLocal selects.
struct tm Date_Now();
// Seconds of the broken-down fields (normalised as the run time does), by the local-time
// conversion when local is true, else the UTC one; false when the run time cannot convert.
bool Date_Make(struct tm* fields, bool local, int64_t* out);

bool Date_IsLeapYear(int64_t year);
// Days of month 1..12 of the year (29 for February of a leap year).
int Date_DaysInMonth(int64_t year, int month);
// A real calendar day from 1970 on.
bool Date_IsValidDate(int64_t day, int64_t month, int64_t year);
// Seconds from the start of the year to the given moment (month 1..12, day 1..31).
int64_t Date_SecondsOfYear(int64_t year, int month, int day, int hour, int minute, int second);
