// The programs of the script's shaders on the GL device: each with a uniform buffer per
// stage for its constant block (vertex on binding 0, pixel on binding 1) and its samplers
// s_0 .. s_7 fixed to the texture units of the same number.
#pragma once

#include "render/gl/GLFunctions.h"

#include <cstdint>
#include <string>

struct GLShaderProgram
{
    GLuint program = 0;
    GLuint blocks[2] = {};       // vertex, pixel; 0 for a stage without constants
    uint32_t blockBytes[2] = {}; // sizes of the blocks
    GLint pixel = -1, alphaFunc = -1, alphaRef = -1;
};

// A handle above 0, or 0 with the compiler's or linker's message in error.
uint32_t GLShaderPrograms_Create(const char* vertexGlsl, const char* pixelGlsl, uint32_t vertexBytes,
                                 uint32_t pixelBytes, std::string& error);
// Null for a handle that names no program.
GLShaderProgram* GLShaderPrograms_Get(uint32_t handle);
void GLShaderPrograms_Free(uint32_t handle);
void GLShaderPrograms_SetConstants(uint32_t handle, bool pixel, uint32_t offset, const void* data,
                                   uint32_t bytes);
void GLShaderPrograms_FreeAll();
