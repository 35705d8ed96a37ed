/*
 * Returns string literals, which callers must neither change nor free.
 */
#include "base/BuildInfo.h"

const char* BuildInfo_ProgramName()
{
    return "runner";
}
const char* BuildInfo_Version()
{
    return "0.1.0";
}
