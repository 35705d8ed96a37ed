// Built-ins of the vertex formats: one format is built at a time, element by element, and
// finished into the table.
#include "render/VertexFormat.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"

#include <iterator>
#include <memory>

namespace
{
// Owned until it is finished into the table.
std::unique_ptr<CVertexFormat> Building;
// The bit the next element will get. Begin sets it to 1 and each added element shifts it left, so
// after 32 elements the bit falls off the top and 0 means the format is full.
uint32_t NextBit = 0;

void F_VertexFormatBegin(VMValue* result, CInstance*, CInstance*, int argc, VMValue*)
{
    VMValue_SetReal(result, -1);
    if (argc != 0)
    {
        ReportRuntimeError("vertex_format_begin(): Illegal argument count");
        return;
    }
    // A second begin is refused and the format under construction stays as it was, with its
    // elements and next bit.
    if (Building != nullptr)
    {
        ReportRuntimeError("vertex_format_begin(): Can't start a new format, still creating another one.");
        return;
    }
    Building = std::make_unique<CVertexFormat>();
    NextBit = 1;
}

void F_VertexFormatEnd(VMValue* result, CInstance*, CInstance*, int argc, VMValue*)
{
    VMValue_SetReal(result, -1);
    if (argc != 0)
    {
        ReportRuntimeError("vertex_format_end(): Illegal argument count");
        return;
    }
    if (Building == nullptr)
    {
        ReportRuntimeError("vertex_format_end(): Can't end format, you haven't started one yet.");
        return;
    }
    // Ownership passes to VertexFormat_Add, and release() leaves Building null, which is what lets
    // the next begin succeed. The id is read from the pointer the table returns, not from the one
    // given up.
    CVertexFormat* f = VertexFormat_Add(Building.release());
    VMValue_SetReal(result, f->m_Id);
}

// The checks every add call shares, in their order; answers whether the element may go in.
bool CanAdd(const char* name, int argc, int wantArgs, VMValue* args)
{
    // The count comes first so the loop below reads only the arguments expected. Building is
    // tested before NextBit because the bit keeps its old value after a format ends and means
    // nothing without one.
    if (argc != wantArgs)
    {
        ReportRuntimeError("%s(): Illegal argument count", name);
        return false;
    }
    for (int i = 0; i < argc; ++i)
        if (!VMValue_IsNumber(&args[i]))
        {
            ReportRuntimeError("%s(): incorrect formats.", name);
            return false;
        }
    if (Building == nullptr)
    {
        ReportRuntimeError("%s(): haven't started a new format.", name);
        return false;
    }
    // Reached by the 33rd element, when the 32 bits are used up.
    if (NextBit == 0)
    {
        ReportRuntimeError("%s(): Too many elements", name);
        return false;
    }
    return true;
}

// Call only after CanAdd answered true: Building is dereferenced without a test. The element takes
// the current bit before the shift, so the first three get 1, 2 and 4.
void Add(int type, int usage)
{
    Building->AddElement(type, usage, NextBit);
    NextBit <<= 1;
}

// Produces a built-in without script arguments for a fixed type and usage. Its result is -1
// whether or not the element was added.
#define VERTEX_FORMAT_ADD(routine, name, type, usage)                                                        \
    void routine(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)                           \
    {                                                                                                        \
        VMValue_SetReal(result, -1);                                                                         \
        if (CanAdd(name, argc, 0, args)) Add(type, usage);                                                   \
    }
VERTEX_FORMAT_ADD(F_VertexFormatAddPosition, "vertex_format_add_position", VET_FLOAT2, VEU_POSITION)
VERTEX_FORMAT_ADD(F_VertexFormatAddPosition3d, "vertex_format_add_position_3d", VET_FLOAT3, VEU_POSITION)
VERTEX_FORMAT_ADD(F_VertexFormatAddNormal, "vertex_format_add_normal", VET_FLOAT3, VEU_NORMAL)
VERTEX_FORMAT_ADD(F_VertexFormatAddColour, "vertex_format_add_colour", VET_COLOUR, VEU_COLOUR)
VERTEX_FORMAT_ADD(F_VertexFormatAddTextcoord, "vertex_format_add_textcoord", VET_FLOAT2, VEU_TEXCOORD)
#undef VERTEX_FORMAT_ADD

void F_VertexFormatAddCustom(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    VMValue_SetReal(result, -1);
    if (!CanAdd("vertex_format_add_custom", argc, 2, args)) return;
    int type = Arg_ReadInt32(args, 0), usage = Arg_ReadInt32(args, 1);
    // The script's number is used directly as a type, so it must lie from VET_FLOAT1 to
    // VET_UBYTE4, both included. A refusal here or below adds nothing and uses up no bit.
    if (type < VET_FLOAT1 || type > VET_UBYTE4)
    {
        ReportRuntimeError("vertex_format_add_custom(): illegal types");
        return;
    }
    // VEU_POSITION is the lowest usage accepted, which keeps out 0, the value the vertex writers
    // treat as a wildcard.
    if (usage < VEU_POSITION || usage > VEU_LAST)
    {
        ReportRuntimeError("vertex_format_add_custom(): illegal usage");
        return;
    }
    Add(type, usage);
}

// Only the custom add takes arguments, its type and usage; the other rows have a count of 0,
// matching the checks in the bodies.
const BuiltinRow VertexFormatRows[] = {
    {"vertex_format_begin", F_VertexFormatBegin, 0},
    {"vertex_format_end", F_VertexFormatEnd, 0},
    {"vertex_format_add_position", F_VertexFormatAddPosition, 0},
    {"vertex_format_add_position_3d", F_VertexFormatAddPosition3d, 0},
    {"vertex_format_add_normal", F_VertexFormatAddNormal, 0},
    {"vertex_format_add_colour", F_VertexFormatAddColour, 0},
    {"vertex_format_add_textcoord", F_VertexFormatAddTextcoord, 0},
    {"vertex_format_add_custom", F_VertexFormatAddCustom, 2},
};
// A row added or removed without updating this count fails the build.
static_assert(std::size(VertexFormatRows) == 8);
} // namespace

// Registers the rows only; no format is open until a script calls vertex_format_begin.
void Function_VertexFormat_Init()
{
    BuiltinFunction_RegisterRows(VertexFormatRows);
}
