// draw_path, the graphics module's row that draws a world path.
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "world/motion/Path.h"

#include <iterator>

namespace
{
// Looks up a path by index and draws it either at a given position or from 0, 0; an index without
// a path reports an error and draws nothing.
void F_DrawPath(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    (void)result;
    const int index = Arg_GetRoundInt32(args, 0);
    const CPath* path = Path_Exists(index) ? Path_Get(index) : nullptr;
    if (path == nullptr)
    {
        ReportRuntimeError("Trying to drawn non-existing path.");
        return;
    }
    // From 0.5 upwards the position arguments are ignored and the true flag is passed instead.
    if (Arg_GetFloat(args, 3) >= 0.5f)
        path->Draw(0, 0, true);
    else
        path->Draw(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), false);
}

const BuiltinRow DrawPathRows[] = {
    {"draw_path", F_DrawPath, 4},
};
static_assert(std::size(DrawPathRows) == 1);
} // namespace

void InitDrawPathFunctions()
{
    BuiltinFunction_RegisterRows(DrawPathRows);
}
