// Built-ins of the vertex buffers. Misuse is a report that ends the game; the buffer is left
// as it was. Every write is checked against the buffer's format and block, in both release
// modes: a script's ids and values never reach memory unchecked.
#include "data/buffer/BufferTable.h"
#include "render/Colour.h"
#include "render/TextureTable.h"
#include "render/VertexBuffer.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"

#include <cstring>
#include <iterator>

namespace
{
// Leaves the two instance parameters unnamed since no built-in here uses them; a body works with
// result, argc and args alone.
#define BUILTIN(name) void name(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)

// Answers true when argc is 0, because the loop never runs. It reads args[0] to args[argc - 1], so
// argc must be the real length of args.
bool AllReal(int argc, const VMValue* args)
{
    for (int i = 0; i < argc; ++i)
        if (!VMValue_IsNumber(&args[i])) return false;
    return true;
}

// Count and kinds with the prefix's texts.
bool CheckArgs(const char* prefix, int argc, int want, const VMValue* args)
{
    // The count is settled before the kinds are looked at, so once this answers true the caller
    // may read args[0] to args[want - 1] as numbers without further tests.
    if (argc != want)
    {
        ReportRuntimeErrorAbort("%s: Illegal argument count", prefix);
        return false;
    }
    if (!AllReal(argc, args))
    {
        ReportRuntimeErrorAbort("%s: Illegal argument type", prefix);
        return false;
    }
    return true;
}

// A buffer that exists and is not frozen, or null after the prefix's report.
CVertexBuffer* Writable(const char* prefix, const VMValue* args)
{
    // Reads args[0] straight away, so callers must have checked count and kinds first. A missing
    // buffer and a frozen one get the same report, and a caller that receives null only has to
    // return.
    CVertexBuffer* b = VertexBuffer_Get(Arg_ReadInt32(args, 0));
    if (b == nullptr || b->m_Frozen)
    {
        ReportRuntimeErrorAbort("%s: Illegal vertex buffer specified.", prefix);
        return nullptr;
    }
    return b;
}

BUILTIN(F_VertexCreateBuffer)
{
    (void)args;
    // The failure value goes in first, so an early return needs no result of its own.
    VMValue_SetReal(result, -1);
    if (argc != 0)
    {
        ReportRuntimeErrorAbort("vertex_create_buffer: Illegal argument count");
        return;
    }
    VMValue_SetReal(result, VertexBuffer_Create(32768));
}

BUILTIN(F_VertexCreateBufferExt)
{
    VMValue_SetReal(result, -1);
    if (!CheckArgs("vertex_create_buffer_ext", argc, 1, args)) return;
    int size = Arg_ReadInt32(args, 0);
    // The floor is applied while the size is still signed. A script's -1 becomes 256 here; cast
    // directly it would ask for 4294967295. A size of 1000 passes unchanged.
    VMValue_SetReal(result, VertexBuffer_Create(static_cast<uint32_t>(size < 256 ? 256 : size)));
}

BUILTIN(F_VertexDeleteBuffer)
{
    VMValue_SetReal(result, -1);
    if (!CheckArgs("vertex_delete_buffer", argc, 1, args)) return;
    // Success leaves the result at -1 as well, so a script cannot tell the outcome from the return
    // value, only from the report.
    if (!VertexBuffer_Delete(Arg_ReadInt32(args, 0)))
        ReportRuntimeErrorAbort("vertex_delete_buffer: Invalid vertex buffer specified");
}

BUILTIN(F_VertexBegin)
{
    VMValue_SetReal(result, 0);
    if (!CheckArgs("vertex_begin", argc, 2, args)) return;
    // The buffer is resolved before the format, so a call with both ids wrong reports the buffer.
    // VertexBuffer_Begin is reached only with both pointers valid.
    CVertexBuffer* b = Writable("vertex_begin", args);
    if (b == nullptr) return;
    const CVertexFormat* f = VertexFormat_Get(Arg_ReadInt32(args, 1));
    if (f == nullptr)
    {
        ReportRuntimeErrorAbort("vertex_begin: Illegal vertex format specified.");
        return;
    }
    VertexBuffer_Begin(b, f);
}

BUILTIN(F_VertexEnd)
{
    VMValue_SetReal(result, 0);
    if (!CheckArgs("vertex_end", argc, 1, args)) return;
    CVertexBuffer* b = Writable("vertex_end", args);
    // A null b was already reported by Writable, so this message is kept for a buffer that refuses
    // to end because a vertex is still incomplete.
    if (b != nullptr && !VertexBuffer_End(b))
        ReportRuntimeErrorAbort("vertex_end: Must finish writing vertex before end.");
}

// One element of the vertex being written: usage 0 matches any usage.
void WriteElement(VMValue* result, int argc, const VMValue* args, int want, int usage, int type,
                  const void* bytes)
{
    // The common last step of the element built-ins. It repeats the argument checks its callers
    // made quietly, because this is where a bad call gets its report; bytes is not looked at until
    // those checks pass.
    VMValue_SetReal(result, 0);
    if (argc != want)
    {
        ReportRuntimeErrorAbort("VERTEX BUILDER: Illegal argument count");
        return;
    }
    if (!AllReal(argc, args))
    {
        ReportRuntimeErrorAbort("VERTEX BUILDER: Illegal argument type");
        return;
    }
    CVertexBuffer* b = Writable("VERTEX BUILDER", args);
    if (b == nullptr) return;
    // A null m_pBuilding means no vertex_begin() is open on this buffer, so there is no layout to
    // place the element in.
    if (b->m_pBuilding == nullptr)
    {
        ReportRuntimeErrorAbort("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return;
    }
    // The type tells how many bytes are read from the pointer, so a caller must pass storage that
    // fits it, such as two floats for VET_FLOAT2. The outcomes other than Done each end in a
    // report.
    switch (VertexBuffer_WriteElement(b, usage, type, bytes))
    {
    case VertexWrite::Done:
        break;
    case VertexWrite::NotInFormat:
        ReportRuntimeErrorAbort("VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
        break;
    case VertexWrite::AlreadyWritten:
        ReportRuntimeErrorAbort(
            "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
        break;
    case VertexWrite::NoRoom:
        ReportRuntimeErrorAbort("VERTEX BUILDER: Out of memory for vertex buffer");
        break;
    }
}

// Writes the arguments from 1 on as floats (argc counts the buffer too).
template <int count> void WriteFloats(VMValue* result, int argc, const VMValue* args, int usage, int type)
{
    // Zeroed so the array has defined contents even when the arguments are bad and nothing is read
    // into it.
    float v[count] = {};
    // The same test WriteElement makes, needed earlier because the values are read here. With
    // count 2, argc must be 3, and args[1] and args[2] become v[0] and v[1]. A failing call stays
    // silent here and is reported by WriteElement.
    if (argc == count + 1 && AllReal(argc, args))
        for (int i = 0; i < count; ++i)
            v[i] = Arg_ReadFloat(args, i + 1);
    WriteElement(result, argc, args, count + 1, usage, type, v);
}

BUILTIN(F_VertexPosition)
{
    WriteFloats<2>(result, argc, args, VEU_POSITION, VET_FLOAT2);
}
BUILTIN(F_VertexPosition3d)
{
    WriteFloats<3>(result, argc, args, VEU_POSITION, VET_FLOAT3);
}
BUILTIN(F_VertexTexcoord)
{
    WriteFloats<2>(result, argc, args, VEU_TEXCOORD, VET_FLOAT2);
}
BUILTIN(F_VertexNormal)
{
    WriteFloats<3>(result, argc, args, VEU_NORMAL, VET_FLOAT3);
}
BUILTIN(F_VertexFloat1)
{
    // With usage 0 only the type narrows the choice, so this can fill a one-float element whatever
    // usage the format gave it. The other float and ubyte built-ins work the same way.
    WriteFloats<1>(result, argc, args, 0, VET_FLOAT1);
}
BUILTIN(F_VertexFloat2)
{
    WriteFloats<2>(result, argc, args, 0, VET_FLOAT2);
}
BUILTIN(F_VertexFloat3)
{
    WriteFloats<3>(result, argc, args, 0, VET_FLOAT3);
}
BUILTIN(F_VertexFloat4)
{
    WriteFloats<4>(result, argc, args, 0, VET_FLOAT4);
}

BUILTIN(F_VertexColour)
{
    uint32_t argb = 0;
    // Argument 1 is the colour and argument 2 a float that Colour_ToARGB packs with it into one
    // 32-bit value. On bad arguments the zero remains and WriteElement refuses the call.
    if (argc == 3 && AllReal(argc, args))
        argb = Colour_ToARGB(static_cast<uint32_t>(Arg_ReadInt32(args, 1)), Arg_ReadFloat(args, 2));
    WriteElement(result, argc, args, 3, VEU_COLOUR, VET_COLOUR, &argb);
}

BUILTIN(F_VertexArgb)
{
    uint32_t argb = 0;
    // Read as 64 bits because an opaque colour does not fit a signed 32-bit integer: 0xFF000000 is
    // 4278190080, above 2147483647. The cast then keeps the low 32 bits.
    if (argc == 2 && AllReal(argc, args)) argb = static_cast<uint32_t>(Arg_ReadInt64(args, 1));
    WriteElement(result, argc, args, 2, VEU_COLOUR, VET_COLOUR, &argb);
}

BUILTIN(F_VertexUbyte4)
{
    uint8_t bytes[4] = {};
    // Each value keeps its low eight bits rather than being clamped, so 256 is stored as 0 and -1
    // as 255. Arguments 1 to 4 land in bytes 0 to 3.
    if (argc == 5 && AllReal(argc, args))
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<uint8_t>(Arg_ReadInt64(args, i + 1));
    WriteElement(result, argc, args, 5, 0, VET_UBYTE4, bytes);
}

BUILTIN(F_VertexSubmit)
{
    VMValue_SetReal(result, -1);
    // The checks are spelled out instead of using CheckArgs because the third argument, the
    // texture, may be a pointer as well as a number.
    if (argc != 3)
    {
        ReportRuntimeErrorAbort("vertex_submit: Illegal argument count");
        return;
    }
    if (!VMValue_IsNumber(&args[0]) || !VMValue_IsNumber(&args[1]) ||
        (!VMValue_IsNumber(&args[2]) && (args[2].kind & VALUE_KIND_MASK) != VALUE_PTR))
    {
        ReportRuntimeErrorAbort("vertex_submit: Illegal argument type");
        return;
    }
    // Looked up directly rather than through Writable, since drawing does not modify the buffer
    // and a frozen one must be accepted.
    CVertexBuffer* b = VertexBuffer_Get(Arg_ReadInt32(args, 0));
    if (b == nullptr)
    {
        ReportRuntimeErrorAbort("vertex_submit: Illegal vertex buffer specified.");
        return;
    }
    // Without a format there is no vertex layout to draw with, so this is refused before the
    // primitive kind and texture are examined.
    if (b->m_pFormat == nullptr)
    {
        ReportRuntimeErrorAbort("vertex_submit: Must finish with vertex_end() before submitting.");
        return;
    }
    int kind = Arg_ReadInt32(args, 1);
    if (kind < 1 || kind > 5)
    {
        ReportRuntimeErrorAbort("vertex_submit: Primitive type error.");
        return;
    }
    // The texture is fetched only if the handle resolves to an id or page and that texture exists.
    // Otherwise the pointer stays null and the submit still goes ahead, without a report.
    ResolvedTextureHandle r = TextureHandle_Resolve(Arg_GetPtrOrInt(args, 2));
    TextureRecord* texture = nullptr;
    if ((r.kind == TextureHandleKind::Id || r.kind == TextureHandleKind::Page) && GR_Texture_Exists(r.id))
        texture = GR_Texture_Get(r.id);
    VertexBuffer_Submit(b, kind, texture);
}

BUILTIN(F_VertexFreeze)
{
    VMValue_SetReal(result, -1);
    if (!CheckArgs("vertex_freeze", argc, 1, args)) return;
    CVertexBuffer* b = VertexBuffer_Get(Arg_ReadInt32(args, 0));
    // Tested before the general refusal so that a buffer still being written gets the more precise
    // message. The result stays -1 on success too.
    if (b != nullptr && b->m_pBuilding != nullptr)
    {
        ReportRuntimeErrorAbort("vertex_freeze: must end the vertex builder first");
        return;
    }
    // A buffer never finished has nothing to size a device buffer with: refused as no buffer.
    if (b == nullptr || b->m_Frozen || b->m_pFormat == nullptr)
    {
        ReportRuntimeErrorAbort("vertex_freeze: Illegal vertex buffer specified.");
        return;
    }
    VertexBuffer_Freeze(b);
}

BUILTIN(F_VertexGetNumber)
{
    VMValue_SetReal(result, 0);
    if (!CheckArgs("vertex_get_number", argc, 1, args)) return;
    // Frozen buffers are accepted, as the count is only read.
    CVertexBuffer* b = VertexBuffer_Get(Arg_ReadInt32(args, 0));
    if (b == nullptr)
    {
        ReportRuntimeErrorAbort("vertex_get_number: specified vertex buffer doesn't exists");
        return;
    }
    VMValue_SetReal(result, b->m_VertexCount);
}

// The checks both creations from a buffer share; the format, or null after the report.
const CVertexFormat* FromBufferArgs(const char* prefix, int argc, int want, const VMValue* args)
{
    // Must come first, as the lines below read arguments 0 and 1. A null return has always been
    // reported already, so callers leave without a second message.
    if (!CheckArgs(prefix, argc, want, args)) return nullptr;
    if (Buffer_Get(Arg_ReadInt32(args, 0)) == nullptr)
    {
        ReportRuntimeErrorAbort("%s: specified buffer doesn't exists", prefix);
        return nullptr;
    }
    const CVertexFormat* f = VertexFormat_Get(Arg_ReadInt32(args, 1));
    if (f == nullptr) ReportRuntimeErrorAbort("%s: specified vertex format doesn't exist", prefix);
    return f;
}

BUILTIN(F_VertexCreateBufferFromBuffer)
{
    VMValue_SetReal(result, -1);
    const char* prefix = "vertex_create_buffer_from_buffer";
    const CVertexFormat* f = FromBufferArgs(prefix, argc, 2, args);
    if (f == nullptr) return;
    int id = VertexBuffer_CreateFromBuffer(Arg_ReadInt32(args, 0), f);
    // A negative id means the creation failed. It is not copied to the result, which keeps the -1
    // set at the top.
    if (id < 0)
        ReportRuntimeErrorAbort("%s: could not create vertex buffer", prefix);
    else
        VMValue_SetReal(result, id);
}

BUILTIN(F_VertexCreateBufferFromBufferExt)
{
    VMValue_SetReal(result, -1);
    const char* prefix = "vertex_create_buffer_from_buffer_ext";
    const CVertexFormat* f = FromBufferArgs(prefix, argc, 4, args);
    if (f == nullptr) return;
    // Arguments 2 and 3 are handed on as read; the creation signals a refusal through a negative
    // id.
    int id = VertexBuffer_CreateFromBufferExt(Arg_ReadInt32(args, 0), f, Arg_ReadInt32(args, 2),
                                              Arg_ReadInt32(args, 3));
    if (id < 0)
        ReportRuntimeErrorAbort("%s: could not create vertex buffer", prefix);
    else
        VMValue_SetReal(result, id);
}

// The last column is the argument count and has to agree with what each body checks. It includes
// the buffer id, so vertex_ubyte4 has 5: the buffer and four bytes.
const BuiltinRow VertexBufferRows[] = {
    {"vertex_create_buffer", F_VertexCreateBuffer, 0},
    {"vertex_create_buffer_ext", F_VertexCreateBufferExt, 1},
    {"vertex_delete_buffer", F_VertexDeleteBuffer, 1},
    {"vertex_begin", F_VertexBegin, 2},
    {"vertex_end", F_VertexEnd, 1},
    {"vertex_position", F_VertexPosition, 3},
    {"vertex_position_3d", F_VertexPosition3d, 4},
    {"vertex_colour", F_VertexColour, 3},
    {"vertex_argb", F_VertexArgb, 2},
    {"vertex_texcoord", F_VertexTexcoord, 3},
    {"vertex_normal", F_VertexNormal, 4},
    {"vertex_float1", F_VertexFloat1, 2},
    {"vertex_float2", F_VertexFloat2, 3},
    {"vertex_float3", F_VertexFloat3, 4},
    {"vertex_float4", F_VertexFloat4, 5},
    {"vertex_ubyte4", F_VertexUbyte4, 5},
    {"vertex_submit", F_VertexSubmit, 3},
    {"vertex_freeze", F_VertexFreeze, 1},
    {"vertex_get_number", F_VertexGetNumber, 1},
    {"vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2},
    {"vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4},
};
// Stops the build when a row is added or dropped without this number being changed as well.
static_assert(std::size(VertexBufferRows) == 21);
} // namespace

// The built-ins have internal linkage, so scripts reach them only through the rows registered
// here.
void Function_VertexBuffer_Init()
{
    BuiltinFunction_RegisterRows(VertexBufferRows);
    VertexBuffer_InstallBufferHooks();
}
