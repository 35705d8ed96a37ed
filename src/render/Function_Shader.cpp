// Built-ins of the shaders: choosing the shader that draws, finding and writing its uniforms,
// and textures on sampler stages.
#include "render/Graphics.h"
#include "render/Shader.h"
#include "render/ShaderTable.h"
#include "render/TextureTable.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"

#include <iterator>
#include <vector>

namespace
{
// Script built-ins that select a shader, look up and write its uniforms, and bind textures to
// stages, with a table at the end that registers them by name. Handlers write -1 into the result
// before checking arguments, so a rejected call still returns a number; the texel queries instead
// always return a size. Selecting a shader only records it as pending, and Shader_Apply makes it
// current when Shader_Changed reports a difference. The uniform writers validate first, then flush
// the batch and apply any pending shader, and only then write, so values go to the shader the
// script chose last.
#define BUILTIN(name) void name(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)

bool IsReal(const VMValue* args, int i)
{
    return Arg_IsKind(args, i, VALUE_REAL);
}

// The shader handle of argument i, or -1 with the error reported.
int ShaderArg(const VMValue* args, int i)
{
    // Valid handles run from 0 to Shader_Count() - 1, so with three shaders 0, 1 and 2 pass while
    // 3 and -1 are reported. Callers test for a negative return and leave without reporting again.
    int handle = Arg_ReadInt32(args, i);
    if (handle < 0 || handle >= Shader_Count())
    {
        ReportRuntimeError("Illegal shader handle");
        return -1;
    }
    return handle;
}

// Shared first step of the uniform writers. The flush comes first so that geometry already batched
// is submitted before the shader or its uniforms change; reversing the two would draw it with the
// new state.
void ApplyPending()
{
    Graphics::FlushBatch();
    if (Shader_Changed()) Shader_Apply();
}

// The first row of an array argument; null (reported) when it has none.
const ArrayRow* FirstRow(const VMValue* args, int i)
{
    // The returned row points into the script array's own storage, so callers copy from it at once
    // and must not free or keep it. A non-null result guarantees a length of at least 1.
    ValueArray* a = Arg_ReadArray(args, i);
    if (a == nullptr)
    {
        ReportRuntimeError("Illegal argument type");
        return nullptr;
    }
    if (a->rowCount <= 0 || a->rows == nullptr || a->rows[0].length <= 0)
    {
        ReportRuntimeError("Illegal array count");
        return nullptr;
    }
    return &a->rows[0];
}

BUILTIN(F_ShaderSet)
{
    VMValue_SetReal(result, -1);
    if (argc != 1) return ReportRuntimeError("shader_set: Illegal argument count");
    if (!IsReal(args, 0)) return ReportRuntimeError("Illegal argument type");
    int handle = Arg_ReadInt32(args, 0);
    // Here -1 is a legal value meaning no shader, which is why ShaderArg, which rejects it, is not
    // used. Other negative handles are still errors.
    if (handle != -1 && (handle < 0 || handle >= Shader_Count()))
        return ReportRuntimeError("Illegal shader handle");
    Shader_SetPending(handle);
    if (Shader_Changed()) Shader_Apply();
}

BUILTIN(F_ShaderReset)
{
    (void)args;
    VMValue_SetReal(result, -1);
    if (argc != 0) return ReportRuntimeError("shader_reset: Illegal argument count");
    // Flushing before the pending shader becomes -1 lets batched geometry draw with the shader it
    // was queued under.
    Graphics::FlushBatch();
    Shader_SetPending(-1);
    if (Shader_Changed()) Shader_Apply();
}

// Common body of the two name lookups; the sampler flag picks which search runs and name only
// serves the argument count message. The result stays -1 unless both arguments pass, after which
// it is whatever the search returns.
void Lookup(VMValue* result, int argc, VMValue* args, const char* name, bool sampler)
{
    VMValue_SetReal(result, -1);
    if (argc != 2) return ReportRuntimeError("%s: Illegal argument count", name);
    if (!IsReal(args, 0) || !VMValue_IsString(&args[1])) return ReportRuntimeError("Illegal argument type");
    int handle = ShaderArg(args, 0);
    if (handle < 0) return;
    const char* text = Arg_ReadText(args, 1);
    VMValue_SetReal(result, sampler ? Shader_FindSampler(handle, text) : Shader_FindUniform(handle, text));
}

BUILTIN(F_ShaderGetUniform)
{
    Lookup(result, argc, args, "shader_get_uniform", false);
}

BUILTIN(F_ShaderGetSamplerIndex)
{
    Lookup(result, argc, args, "shader_get_sampler_index", true);
}

// Common body of the scalar uniform writers. The first argument is the uniform and the other one
// to four are its components, so a call with four arguments writes a three-component value.
void SetValues(VMValue* result, int argc, VMValue* args, const char* name, bool integers)
{
    VMValue_SetReal(result, -1);
    if (argc < 2 || argc > 5) return ReportRuntimeError("%s: Illegal argument count", name);
    for (int i = 0; i < argc; ++i)
        if (!IsReal(args, i)) return ReportRuntimeError("Illegal argument type");
    // All arguments are checked by now, so a rejected call neither flushes the batch nor switches
    // the shader.
    ApplyPending();
    // One double buffer serves both variants, since a double holds each 32-bit integer exactly.
    // Argument i lands in slot i - 1 because argument 0 is the uniform.
    double values[4] = {};
    for (int i = 1; i < argc; ++i)
        values[i - 1] = integers ? static_cast<double>(Arg_ReadInt32(args, i)) : Arg_ReadReal(args, i);
    int uniform = Arg_ReadInt32(args, 0);
    if (integers)
        Shader_SetUniformI(uniform, argc - 1, values);
    else
        Shader_SetUniformF(uniform, argc - 1, values);
}

BUILTIN(F_ShaderSetUniformI)
{
    SetValues(result, argc, args, "shader_set_uniform_i", true);
}

BUILTIN(F_ShaderSetUniformF)
{
    SetValues(result, argc, args, "shader_set_uniform_f", false);
}

BUILTIN(F_ShaderSetUniformIArray)
{
    VMValue_SetReal(result, -1);
    if (argc != 2) return ReportRuntimeError("shader_set_uniform_i_array: Illegal argument count");
    if (!IsReal(args, 0)) return ReportRuntimeError("Illegal argument type");
    const ArrayRow* row = FirstRow(args, 1);
    if (row == nullptr) return;
    ApplyPending();
    // The elements are converted into a contiguous buffer because script arrays hold tagged
    // values, not plain integers. FirstRow has ruled out an empty row, so the size is positive.
    std::vector<int32_t> values(static_cast<size_t>(row->length));
    for (int32_t i = 0; i < row->length; ++i)
        values[static_cast<size_t>(i)] = Real_ToInt32(VMValue_Number(&row->elements[i]));
    Shader_SetUniformIArray(Arg_ReadInt32(args, 0), row->length, values.data());
}

BUILTIN(F_ShaderSetUniformFArray)
{
    VMValue_SetReal(result, -1);
    if (argc != 2) return ReportRuntimeError("shader_set_uniform_f_array: Illegal argument count");
    if (!IsReal(args, 0)) return ReportRuntimeError("Illegal argument type");
    const ArrayRow* row = FirstRow(args, 1);
    if (row == nullptr) return;
    ApplyPending();
    // Same copy as in the integer variant, but narrowing each number to float, so precision beyond
    // a float is lost.
    std::vector<float> values(static_cast<size_t>(row->length));
    for (int32_t i = 0; i < row->length; ++i)
        values[static_cast<size_t>(i)] = static_cast<float>(VMValue_Number(&row->elements[i]));
    Shader_SetUniformFArray(Arg_ReadInt32(args, 0), row->length, values.data());
}

BUILTIN(F_ShaderSetUniformMatrix)
{
    VMValue_SetReal(result, -1);
    if (argc != 1) return ReportRuntimeError("shader_set_uniform_matrix: Illegal argument count");
    if (!IsReal(args, 0)) return ReportRuntimeError("Illegal argument type");
    ApplyPending();
    float world[16];
    // The script passes only the uniform; the matrix is the world matrix Graphics holds at the
    // time of the call. Later changes to it need another call.
    Graphics::GetMatrix(MATRIX_WORLD, world);
    Shader_SetUniformMatrix(Arg_ReadInt32(args, 0), 1, world);
}

BUILTIN(F_ShaderSetUniformMatrixArray)
{
    VMValue_SetReal(result, -1);
    if (argc != 2) return ReportRuntimeError("shader_set_uniform_matrix_array: Illegal argument count");
    if (!IsReal(args, 0)) return ReportRuntimeError("Illegal argument type");
    ValueArray* a = Arg_ReadArray(args, 1);
    if (a == nullptr) return ReportRuntimeError("Illegal argument type");
    // A missing first row counts as length 0, so it falls into the same error as a row too short
    // for one matrix of 16 numbers.
    int32_t length = a->rowCount > 0 && a->rows != nullptr ? a->rows[0].length : 0;
    if (length < 16) return ReportRuntimeError("Illegal array count");
    ApplyPending();
    // Rounds down to whole matrices: a row of 35 numbers gives 35 / 16 * 16 = 32, so two matrices
    // are sent and the last three numbers are ignored.
    int32_t count = length / 16 * 16;
    std::vector<float> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        values[static_cast<size_t>(i)] = static_cast<float>(VMValue_Number(&a->rows[0].elements[i]));
    Shader_SetUniformMatrix(Arg_ReadInt32(args, 0), count / 16, values.data());
}

BUILTIN(F_ShaderIsCompiled)
{
    VMValue_SetReal(result, -1);
    if (argc != 1) return ReportRuntimeError("shader_is_compiled: Illegal argument count");
    if (!IsReal(args, 0)) return ReportRuntimeError("Illegal argument type");
    int handle = ShaderArg(args, 0);
    if (handle < 0) return;
    // A shader counts as compiled when it has no error text. A bad handle leaves -1, which scripts
    // can tell apart from 0 for a failed compile.
    VMValue_SetReal(result, Shader_ErrorText(handle) == nullptr ? 1 : 0);
}

BUILTIN(F_ShadersAreSupported)
{
    (void)args;
    VMValue_SetReal(result, -1);
    if (argc != 0) return ReportRuntimeError("shaders_are_supported: Illegal argument count");
    VMValue_SetReal(result, Graphics::ShadersSupported() ? 1 : 0);
}

// The device texture a script texture value names; null unbinds.
TextureRecord* TextureOf(int64_t value)
{
    // Only Id and Page handles can yield a texture, and the existence check comes before the
    // fetch, so stale ids also end as null.
    ResolvedTextureHandle r = TextureHandle_Resolve(value);
    if ((r.kind == TextureHandleKind::Id || r.kind == TextureHandleKind::Page) && GR_Texture_Exists(r.id))
        return GR_Texture_Get(r.id);
    return nullptr;
}

BUILTIN(F_TextureSetStage)
{
    VMValue_SetReal(result, -1);
    if (argc != 2) return ReportRuntimeError("texture_set_stage: Illegal argument count");
    // The stage must be a real, but the texture value may also be an integer or a pointer, as
    // Arg_GetPtrOrInt reads it below.
    if (!IsReal(args, 0) || !(IsReal(args, 1) || Arg_IsKind(args, 1, VALUE_INT64) ||
                              Arg_IsKind(args, 1, VALUE_INT32) || Arg_IsKind(args, 1, VALUE_PTR)))
        return ReportRuntimeError("Illegal argument type");
    Graphics::FlushBatch();
    int stage = Arg_ReadInt32(args, 0);
    if (stage < 0 || stage > 8) return;
    ResolvedTextureHandle r = TextureHandle_Resolve(Arg_GetPtrOrInt(args, 1));
    // A page entry whose page is no texture leaves the stage as it is.
    if (r.kind == TextureHandleKind::Page && !GR_Texture_Exists(r.id)) return;
    // An Id handle whose texture no longer exists gets this far, unlike a Page one, and TextureOf
    // turns it into null, which clears the stage.
    Graphics::SetTexture(stage, TextureOf(Arg_GetPtrOrInt(args, 1)));
}

// Gives the size of one texel in texture coordinates, the reciprocal of the chosen side: a width
// of 256 gives 1.0 / 256 = 0.00390625. An unresolved texture or a side of zero gives 1.0, which
// also avoids dividing by zero.
void Texel(VMValue* result, VMValue* args, bool width)
{
    ResolvedTextureHandle r = TextureHandle_Resolve(Arg_GetPtrOrInt(args, 0));
    TextureEntry* e =
        (r.kind == TextureHandleKind::Id || r.kind == TextureHandleKind::Page) && GR_Texture_Exists(r.id)
            ? GR_Texture_Entry(r.id)
            : nullptr;
    int side = e == nullptr ? 0 : width ? e->width : e->height;
    VMValue_SetReal(result, side > 0 ? 1.0 / side : 1.0);
}

BUILTIN(F_TextureGetTexelWidth)
{
    (void)argc;
    Texel(result, args, true);
}

BUILTIN(F_TextureGetTexelHeight)
{
    (void)argc;
    Texel(result, args, false);
}

// Each row holds the script name, the handler and its argument count. The two scalar uniform
// writers take a varying number, so they are listed as any count and SetValues enforces the range
// of 2 to 5.
const BuiltinRow ShaderRows[] = {
    {"shader_set", F_ShaderSet, 1},
    {"shader_reset", F_ShaderReset, 0},
    {"shader_get_uniform", F_ShaderGetUniform, 2},
    {"shader_get_sampler_index", F_ShaderGetSamplerIndex, 2},
    {"shader_set_uniform_i", F_ShaderSetUniformI, BUILTIN_ARGC_ANY},
    {"shader_set_uniform_f", F_ShaderSetUniformF, BUILTIN_ARGC_ANY},
    {"shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2},
    {"shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2},
    {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1},
    {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2},
    {"shader_is_compiled", F_ShaderIsCompiled, 1},
    {"shaders_are_supported", F_ShadersAreSupported, 0},
    {"texture_set_stage", F_TextureSetStage, 2},
    {"texture_get_texel_width", F_TextureGetTexelWidth, 1},
    {"texture_get_texel_height", F_TextureGetTexelHeight, 1},
};
// Adding or removing a row stops the build until this count is updated too.
static_assert(std::size(ShaderRows) == 15);
} // namespace

void Function_Shader_Init()
{
    BuiltinFunction_RegisterRows(ShaderRows);
}
