// The shaders of the game data: for each, its name and the source texts and precompiled
// programs of several targets, as the SHDR chunk holds them. Texts and blobs point into the
// loaded game data and are not owned. A shader handle is the index into the table; entries
// stay until the table is cleared.
#pragma once

#include <cstdint>
#include <vector>

constexpr int SHADER_TEXT_COUNT = 8;
// Texts 5 and 6 (from 1) are the vertex and pixel sources this runner compiles.
constexpr int SHADER_VERTEX_TEXT = 4, SHADER_PIXEL_TEXT = 5;

struct ShaderBlob
{
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

struct CShader
{
    int index = -1;
    const char* name = "";
    uint32_t kind = 0; // the record's kind word without its extension bit
    const char* texts[SHADER_TEXT_COUNT] = {};
    ShaderBlob blobs[4];
    const char* extraTexts[2] = {};
    std::vector<const char*> attributes;
};

// Reads the chunk at offset of the loaded game data; a record that does not fit the data is
// damage of the file (reported) and false.
bool Shader_Load(uint32_t offset, uint32_t size);
int Shader_Count();
CShader* Shader_Get(int index);
void Shader_FreeAll();
