// Registration of the date and time built-ins; called by the miscellaneous module's
// registration at its place for them.
#pragma once

void InitDateFunctions();
