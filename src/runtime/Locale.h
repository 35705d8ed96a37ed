// The user's default locale as a locale object.
//
// Case mapping and date texts follow the user's locale, but worker threads run beside the
// main thread, so nothing may switch the process-wide locale: callers pass this object to the
// _l functions instead.
//
// Locale-dependent work (string_lower/upper, the date texts) uses the locale objects of
// `src/runtime/Locale.h` with the `_l` functions; nothing calls `setlocale`, since worker
// threads run beside the main thread. Number formatting and parsing use the "C" object.
#pragma once

#include <clocale>

// The locale named by the environment (LC_ALL, LC_*, LANG), made once and kept for the run;
// the "C" locale when the environment names none that is installed. Never null.
locale_t Locale_User();
// The "C" locale as an object, for conversions that must not follow the user's locale.
locale_t Locale_C();
