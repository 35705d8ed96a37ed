// The shaders' compiled programs, their uniform tables and the binding state. A shader is
// translated when the game data is read (its error text kept for shader_is_compiled) and
// made on the device when it is first bound. A shader that failed stays in the table and is
// never bound: drawing then goes on with the fixed-function pipeline. Main thread only.
#pragma once

#include <cstdint>

struct CShader;

// Translates the shader's vertex and pixel texts; false (the message on the console and
// kept) when they do not translate.
bool Shader_Compile(CShader* shader);
// Null when the shader compiled, else its error text. An index outside the table gives null.
const char* Shader_ErrorText(int index);
// The uniform's index in the shader's table, or -1; the sampler's unit, or -1.
int Shader_FindUniform(int index, const char* name);
int Shader_FindSampler(int index, const char* name);

// The shader the script selected (-1 none) and whether it differs from the bound one.
void Shader_SetPending(int index);
bool Shader_Changed();
// Binds the pending shader (a failed one reports its error and stays unbound) and feeds it
// the engine's matrices.
void Shader_Apply();
// Unbinds the bound shader for the engine's own drawing and returns it (-1 none); the
// script's pending choice is kept. Resume binds it again.
int Shader_Suspend();
void Shader_Resume(int index);
// After a matrix change: the bound shader's "kw_Matrices" follow.
void Shader_MatricesChanged();

// Writes to the bound shader's uniform; false when no shader is bound or the index names
// no uniform of it. Values past the uniform's size are dropped.
bool Shader_SetUniformI(int uniform, int n, const double values[4]);
bool Shader_SetUniformF(int uniform, int n, const double values[4]);
bool Shader_SetUniformIArray(int uniform, int count, const int32_t* values);
bool Shader_SetUniformFArray(int uniform, int count, const float* values);
bool Shader_SetUniformMatrix(int uniform, int count, const float* values);

// Frees the compiled state and device programs; no shader is bound afterwards.
void Shader_ReleaseAll();

// Registers the shader built-ins.
void Function_Shader_Init();
