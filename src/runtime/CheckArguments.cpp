/*
 * Compares an argument list with the count and kinds its caller expects, and reports the first
 * mismatch.
 */
#include "runtime/CheckArguments.h"

#include "runtime/RuntimeError.h"

#include <cstdarg>

bool CheckArguments(int argc, const VMValue* args, int count, ...)
{
    if (argc != count)
    {
        ReportRuntimeError("Illegal argument count");
        return false;
    }
    va_list kinds;
    va_start(kinds, count);
    bool good = true;
    for (int i = 0; i < count; ++i)
    {
        // The kinds travel as int and have to be read back as int, then made unsigned to match the
        // kind word.
        uint32_t expected = static_cast<uint32_t>(va_arg(kinds, int));
        if (args[i].kind != expected)
        {
            ReportRuntimeError("Illegal argument type");
            good = false;
            // Leaving the loop instead of returning lets va_end run on the failure path too.
            break;
        }
    }
    va_end(kinds);
    return good;
}
