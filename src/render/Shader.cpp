/*
 * Translates each shader's vertex and pixel text, keeps the result by shader index and binds one
 * program at a time. Shader_Compile only translates and lists the uniforms; the device program is
 * made when Shader_Apply first needs it. A choice goes into Pending and becomes Current at
 * Shader_Apply, with Changed telling that the two differ. Uniform setters write to the bound
 * program only, so they have to follow the apply. The matrices and lights are uploaded on each
 * bind, and the matrices also when Shader_MatricesChanged is called.
 */
#include "render/Shader.h"

#include "base/Console.h"
#include "base/VectorMath.h"
#include "render/Device.h"
#include "render/Graphics.h"
#include "render/ShaderCompile.h"
#include "render/ShaderTable.h"
#include "render/3d/Lights3D.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A constant with the stage it belongs to. Its position in the shader's list is the uniform number
// that callers hold.
struct ShaderUniform
{
    ShaderConstant constant;
    bool vertex = true;
};

// The integer members from matrices on are indices into uniforms, while baseTexture is a sampler
// unit; -1 means the shader has no such name. A non-empty error keeps MakeProgram from trying.
struct CompiledShader
{
    bool translated = false;
    std::string error; // empty when compiled
    ShaderStageCode stages[2];
    std::vector<ShaderUniform> uniforms; // vertex constants first
    DeviceProgramHandle program = 0;
    CDevice* device = nullptr; // the device the program was made on
    bool linkFailed = false;
    int baseTexture = -1;
    int matrices = -1;
    int lightsDirection = -1, lightsPosRange = -1, lightsColour = -1, ambientColour = -1,
        lightingEnabled = -1;
};

std::vector<CompiledShader> Compiled;
int Pending = -1, Current = -1;
bool Changed = false;

// The pointer is good only until Shader_Compile enlarges the table or Shader_ReleaseAll clears it.
CompiledShader* Entry(int index)
{
    return index >= 0 && index < static_cast<int>(Compiled.size()) ? &Compiled[static_cast<size_t>(index)]
                                                                   : nullptr;
}

int Find(const std::vector<ShaderUniform>& uniforms, const char* name)
{
    // The translator may list a name with a leading underscore: that form wins.
    std::string prefixed = std::string("_") + name;
    // The whole list is searched for the prefixed name before the plain one is tried. As vertex
    // constants come first, they win when both stages have the same name.
    for (size_t i = 0; i < uniforms.size(); ++i)
        if (uniforms[i].constant.name == prefixed) return static_cast<int>(i);
    for (size_t i = 0; i < uniforms.size(); ++i)
        if (uniforms[i].constant.name == name) return static_cast<int>(i);
    return -1;
}

// Makes the device program on first use; false when it cannot be made (the message is then
// the shader's error).
bool MakeProgram(int index, CompiledShader& c)
{
    CDevice* d = Graphics_Device();
    if (d == nullptr || !c.error.empty()) return false;
    // A program belongs to the device that made it, so on another device it is made anew from the
    // kept stage code.
    if (c.program != 0 && c.device == d) return true;
    if (c.linkFailed) return false;
    std::string error;
    c.program = d->CreateProgram(c.stages[0].glsl.c_str(), c.stages[1].glsl.c_str(), c.stages[0].blockBytes,
                                 c.stages[1].blockBytes, error);
    c.device = d;
    if (c.program != 0) return true;
    // The failure is stored along with its message, so later binds return early and do not link or
    // report the link error again.
    c.linkFailed = true;
    c.error = error.empty() ? "Invalid shader" : error;
    CShader* s = Shader_Get(index);
    DebugConsole->Output("Error in shader \"%s\":\n\n %s\n", s != nullptr ? s->name : "", c.error.c_str());
    return false;
}

// Null unless a shader is current and has a program; the uniform setters rely on this to refuse
// work when nothing is bound.
CompiledShader* Bound()
{
    CompiledShader* c = Entry(Current);
    return c != nullptr && c->program != 0 ? c : nullptr;
}

const ShaderUniform* BoundUniform(int uniform, CompiledShader** owner)
{
    CompiledShader* c = Bound();
    if (c == nullptr || uniform < 0 || uniform >= static_cast<int>(c->uniforms.size())) return nullptr;
    *owner = c;
    return &c->uniforms[static_cast<size_t>(uniform)];
}

// Writes 32-bit words from the uniform's start, never past its size.
void Write(CompiledShader* c, const ShaderUniform* u, uint32_t relative, const void* data, uint32_t bytes)
{
    // Must come before the subtraction below, which is unsigned and would wrap to a huge size.
    if (relative >= u->constant.bytes) return;
    bytes = std::min(bytes, u->constant.bytes - relative);
    Graphics_Device()->SetProgramConstants(c->program, !u->vertex, u->constant.offset + relative, data,
                                           bytes);
}

// One word of the component kind the uniform holds.
uint32_t Word(const ShaderUniform* u, double value)
{
    uint32_t w = 0;
    // Kind 0 is stored as a float; the others are clamped, so the cast stays in range, and cut
    // toward zero. 2.9 becomes 2 and 3000000000 becomes 2147483647. Kind 2 then becomes 0 or 1, so
    // 0.5 gives 0.
    if (u->constant.kind == 0)
    {
        float f = static_cast<float>(value);
        std::memcpy(&w, &f, 4);
    }
    else
    {
        double clamped = std::clamp(value, -2147483648.0, 2147483647.0);
        int32_t i = static_cast<int32_t>(clamped);
        if (u->constant.kind == 2) i = i != 0 ? 1 : 0;
        std::memcpy(&w, &i, 4);
    }
    return w;
}

// Fills one register of four words, with zeros after the first n values. Write cuts this to the
// uniform's size, so a uniform of 4 bytes receives only the first word.
bool SetRegister(int uniform, int n, const double values[4])
{
    CompiledShader* c = nullptr;
    const ShaderUniform* u = BoundUniform(uniform, &c);
    if (u == nullptr) return false;
    uint32_t words[4] = {};
    for (int i = 0; i < 4; ++i)
        words[i] = Word(u, i < n ? values[i] : 0.0);
    Write(c, u, 0, words, sizeof words);
    return true;
}

// Four-column data in whole groups is already laid out by register and is converted straight
// through. Otherwise each group is padded to four words: with 3 columns and 6 values, value 3 goes
// to word 4 and words 3 and 7 stay 0.
template <typename T> bool SetArray(int uniform, int count, const T* values)
{
    CompiledShader* c = nullptr;
    const ShaderUniform* u = BoundUniform(uniform, &c);
    if (u == nullptr || count <= 0 || values == nullptr) return false;
    const ShaderConstant& k = u->constant;
    uint32_t registers = (k.bytes + 15) / 16;
    std::vector<uint32_t> words;
    if (k.columns == 4 && count % 4 == 0)
    {
        words.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            words[static_cast<size_t>(i)] = Word(u, static_cast<double>(values[i]));
    }
    else
    {
        // Each group of a row's components starts a register of its own.
        uint32_t columns = std::max(1u, std::min(k.columns, 4u));
        uint32_t groups = (static_cast<uint32_t>(count) + columns - 1) / columns;
        // The cap by the uniform's own register count keeps an oversized count from allocating
        // more than can be written.
        words.assign(static_cast<size_t>(std::min(groups, registers + 1)) * 4, 0);
        for (uint32_t i = 0; i < static_cast<uint32_t>(count) && i / columns < words.size() / 4; ++i)
            words[(i / columns) * 4 + i % columns] = Word(u, static_cast<double>(values[i]));
    }
    uint32_t bytes = std::min(static_cast<uint32_t>(words.size() * 4), registers * 16);
    Write(c, u, 0, words.data(), bytes);
    return true;
}

// The order is fixed by what the shader indexes: view, projection, world, world with view, and
// those two with projection. Write drops the tail if the uniform is shorter.
void UploadMatrices(CompiledShader* c)
{
    if (c == nullptr || c->matrices < 0) return;
    Matrix m[5];
    Graphics::GetMatrix(MATRIX_VIEW, m[0].m);
    Graphics::GetMatrix(MATRIX_PROJECTION, m[1].m);
    Graphics::GetMatrix(MATRIX_WORLD, m[2].m);
    Matrix_Multiply(&m[3], &m[2], &m[0]);
    Matrix_Multiply(&m[4], &m[3], &m[1]);
    Write(c, &c->uniforms[static_cast<size_t>(c->matrices)], 0, m, sizeof m);
}

// The light table as it stands when the shader is bound; a light change while it stays bound
// reaches it at the next bind.
void UploadLights(const CompiledShader* c)
{
    if (c->ambientColour >= 0)
    {
        double ambient[4];
        // The lowest byte goes to the first component, so an ambient value of 0x0000FF gives 1, 0,
        // 0, 0.
        for (int i = 0; i < 4; ++i)
            ambient[i] = static_cast<double>((Lights.ambient >> (8 * i)) & 0xFF) / 255.0;
        SetRegister(c->ambientColour, 4, ambient);
    }
    if (c->lightsDirection >= 0) SetArray(c->lightsDirection, 32, &Lights.direction[0][0]);
    if (c->lightsColour >= 0)
    {
        float colour[8][4];
        // Colours are multiplied by the enabled value, so a light with 0 there adds nothing and
        // the shader needs no separate flag for it.
        for (int l = 0; l < 8; ++l)
            for (int i = 0; i < 4; ++i)
                colour[l][i] = Lights.colour[l][i] * Lights.enabled[l];
        SetArray(c->lightsColour, 32, &colour[0][0]);
    }
    if (c->lightsPosRange >= 0) SetArray(c->lightsPosRange, 32, &Lights.positionRange[0][0]);
    if (c->lightingEnabled >= 0)
    {
        const double on[1] = {Lights.lightingEnabled != 0 ? 1.0 : 0.0};
        SetRegister(c->lightingEnabled, 1, on);
    }
}
} // namespace

// Starts the entry afresh, so uniform numbers from an earlier compile no longer count. If either
// text is missing or fails, the entry keeps just the error and its stage code is emptied. Success
// here does not mean the program links; that shows at the first Shader_Apply.
bool Shader_Compile(CShader* shader)
{
    if (shader == nullptr || shader->index < 0) return false;
    // The table grows before the reference is taken, because growing may move the entries.
    if (static_cast<int>(Compiled.size()) <= shader->index)
        Compiled.resize(static_cast<size_t>(shader->index) + 1);
    CompiledShader& c = Compiled[static_cast<size_t>(shader->index)];
    c = CompiledShader();
    const char* vertex = shader->texts[SHADER_VERTEX_TEXT];
    const char* pixel = shader->texts[SHADER_PIXEL_TEXT];
    if (vertex == nullptr || vertex[0] == 0 || pixel == nullptr || pixel[0] == 0)
    {
        DebugConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                             shader->name);
        c.error = "Invalid shader";
        return false;
    }
    std::string error;
    for (int stage = 0; stage < 2; ++stage)
    {
        if (ShaderCompile_Translate(stage == 0 ? vertex : pixel, stage == 1, c.stages[stage], error))
            continue;
        DebugConsole->Output(stage == 0 ? "Error in vertex shader \"%s\":\n\n %s\n"
                                        : "Error in fragment shader \"%s\"\n\n %s\n",
                             shader->name, error.c_str());
        c.error = error.empty() ? "Invalid shader" : error;
        c.stages[0] = c.stages[1] = ShaderStageCode();
        return false;
    }
    for (int stage = 0; stage < 2; ++stage)
        for (const ShaderConstant& k : c.stages[stage].constants)
            c.uniforms.push_back({k, stage == 0});
    c.translated = true;
    c.matrices = Find(c.uniforms, "kw_Matrices");
    c.lightsDirection = Find(c.uniforms, "kw_Lights_Direction");
    c.lightsPosRange = Find(c.uniforms, "kw_Lights_PosRange");
    c.lightsColour = Find(c.uniforms, "kw_Lights_Colour");
    c.ambientColour = Find(c.uniforms, "kw_AmbientColour");
    c.lightingEnabled = Find(c.uniforms, "kw_LightingEnabled");
    for (const ShaderSamplerSlot& s : c.stages[1].samplers)
        if (s.name == "kw_BaseTexture" || s.name == "_kw_BaseTexture") c.baseTexture = s.unit;
    return true;
}

// Null means no error is recorded, or the index is not a shader at all. The text belongs to the
// entry and goes with it.
const char* Shader_ErrorText(int index)
{
    CompiledShader* c = Entry(index);
    if (c == nullptr) return index >= 0 && index < Shader_Count() ? "Invalid shader" : nullptr;
    return c->error.empty() ? nullptr : c->error.c_str();
}

int Shader_FindUniform(int index, const char* name)
{
    CompiledShader* c = Entry(index);
    if (c == nullptr || !c->translated || name == nullptr) return -1;
    return Find(c->uniforms, name);
}

// Returns the texture unit, not a list position. The prefixed name is tried in the pixel and then
// the vertex stage before the plain name is.
int Shader_FindSampler(int index, const char* name)
{
    CompiledShader* c = Entry(index);
    if (c == nullptr || !c->translated || name == nullptr) return -1;
    std::string prefixed = std::string("_") + name;
    for (const std::string& wanted : {prefixed, std::string(name)})
        for (int stage = 1; stage >= 0; --stage)
            for (const ShaderSamplerSlot& s : c->stages[stage].samplers)
                if (s.name == wanted) return s.unit;
    return -1;
}

// Choosing the current shader again before an apply cancels the change: with 2 current, setting 5
// and then 2 leaves Changed false.
void Shader_SetPending(int index)
{
    if (index == Pending) return;
    Pending = index;
    Changed = Pending != Current;
}

bool Shader_Changed()
{
    return Changed;
}

// The flush comes first because queued vertices belong to the shader bound until now. If the new
// one cannot be used, Current becomes -1 and the device gets program 0, while Pending keeps the
// choice.
void Shader_Apply()
{
    Graphics::FlushBatch();
    Changed = false;
    Current = Pending;
    CDevice* d = Graphics_Device();
    CompiledShader* c = Entry(Current);
    if (Current >= 0 && (c == nullptr || !MakeProgram(Current, *c)))
    {
        // A shader that failed is reported each time it is chosen; drawing goes on without it.
        CShader* s = Shader_Get(Current);
        const char* error = Shader_ErrorText(Current);
        DebugConsole->Output("Shader \"%s\" is not compiled, drawing without it: %s\n",
                             s != nullptr ? s->name : "", error != nullptr ? error : "Invalid shader");
        Current = -1;
        c = nullptr;
    }
    if (d != nullptr) d->SetProgram(c != nullptr ? c->program : 0);
    if (c == nullptr)
    {
        Graphics::BatchTextureStage = 0;
        return;
    }
    UploadMatrices(c);
    Graphics::BatchTextureStage = c->baseTexture;
    // Must run after Current is set and the program exists, since it writes through the setters
    // that look up the bound shader.
    UploadLights(c);
}

namespace
{
// Shader_Apply takes its shader from Pending, so the index is lent to it and the real choice is
// put back. Changed is then worked out again from the two.
void BindKeepingPending(int index)
{
    int pending = Pending;
    Pending = index;
    Shader_Apply();
    Pending = pending;
    Changed = Pending != Current;
}
} // namespace

// Returns the index to hand to Shader_Resume, -1 if none was bound. A shader chosen but not yet
// applied stays pending.
int Shader_Suspend()
{
    int was = Current;
    BindKeepingPending(-1);
    return was;
}

void Shader_Resume(int index)
{
    BindKeepingPending(index);
}

// Reaches only the bound shader; others get the matrices at their next bind.
void Shader_MatricesChanged()
{
    UploadMatrices(Bound());
}

// Same work as the F form: the uniform's own kind decides how values are stored, not the function
// called.
bool Shader_SetUniformI(int uniform, int n, const double values[4])
{
    return SetRegister(uniform, n, values);
}

bool Shader_SetUniformF(int uniform, int n, const double values[4])
{
    return SetRegister(uniform, n, values);
}

bool Shader_SetUniformIArray(int uniform, int count, const int32_t* values)
{
    return SetArray(uniform, count, values);
}

bool Shader_SetUniformFArray(int uniform, int count, const float* values)
{
    return SetArray(uniform, count, values);
}

bool Shader_SetUniformMatrix(int uniform, int count, const float* values)
{
    CompiledShader* c = nullptr;
    const ShaderUniform* u = BoundUniform(uniform, &c);
    if (u == nullptr || count <= 0 || values == nullptr) return false;
    // Copies floats as they are, 64 bytes for each matrix, without Word's conversion. The limit of
    // 1 << 20 matrices keeps the byte count within 32 bits before Write cuts it to the uniform's
    // size.
    Write(c, u, 0, values, static_cast<uint32_t>(std::min(count, 1 << 20)) * 64u);
    return true;
}

// Unbinds before freeing, so the device does not hold a freed program. Programs made on another
// device are only forgotten. The stage code goes as well, so shaders need Shader_Compile again
// before use.
void Shader_ReleaseAll()
{
    CDevice* d = Graphics_Device();
    if (d != nullptr) d->SetProgram(0);
    for (CompiledShader& c : Compiled)
        if (c.program != 0 && c.device == d && d != nullptr) d->FreeProgram(c.program);
    Compiled.clear();
    Pending = Current = -1;
    Changed = false;
    Graphics::BatchTextureStage = 0;
}
