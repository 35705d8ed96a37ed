// Translation of a shader's high-level sources (the Direct3D 9 dialect) to GLSL 3.30 for the
// GL back end: glslang's HLSL front end to SPIR-V, then SPIRV-Cross to GLSL. The translated
// stages are renamed so that they link with each other and with the device's attribute slots:
// vertex inputs by semantic (a_position 0, a_colour 1, a_normal 2, a_uv 3), varyings by
// semantic (v_<SEMANTIC>), samplers by unit (s_<unit>), the global constants of each stage in
// one std140 block (_GlobalV, _GlobalP) that the uniform setters write by offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One constant of a stage's global block.
struct ShaderConstant
{
    std::string name;
    uint32_t offset = 0;   // in the stage's block
    uint32_t bytes = 0;    // the whole constant, arrays included
    uint32_t columns = 1;  // components of one row (vector size)
    uint32_t rows = 1;     // rows of one element (matrix columns in SPIR-V's terms)
    uint32_t elements = 1; // array length, 1 for no array
    uint32_t stride = 16;  // bytes from one array element to the next
    int kind = 0;          // what a component holds: 0 float, 1 signed integer, 2 unsigned or boolean
};

struct ShaderSamplerSlot
{
    std::string name;
    int unit = 0;
};

struct ShaderStageCode
{
    std::string glsl;
    uint32_t blockBytes = 0; // 0 when the stage has no global constants
    std::vector<ShaderConstant> constants;
    std::vector<ShaderSamplerSlot> samplers;
};

// False with the compiler's message in error when the source does not translate.
bool ShaderCompile_Translate(const char* source, bool pixel, ShaderStageCode& out, std::string& error);
