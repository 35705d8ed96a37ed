// The fixed-function pipeline as a small set of GLSL programs, one per combination of
// the states that change what a pixel becomes, made when first needed.
#pragma once

#include "render/gl/GLFunctions.h"

#include <cstdint>

// What selects a program.
struct GLProgramKey
{
    bool textured;      // a texture is bound on stage 0
    bool modulate;      // stage 0 multiplies texture and vertex colour (else the texture alone)
    uint32_t alphaFunc; // 0 no alpha test, else the comparison 1..8
    bool fog;
    bool flat; // flat shading: the first vertex's colour for the whole primitive
    bool lit;  // fixed-function lighting of vertices that carry normals

    uint32_t Index() const
    {
        return (textured ? 1u : 0u) | (modulate ? 2u : 0u) | ((alphaFunc & 15u) << 2) | (fog ? 64u : 0u) |
               (flat ? 128u : 0u) | (lit ? 256u : 0u);
    }
};
constexpr uint32_t GL_PROGRAM_COUNT = 512;

struct GLProgram
{
    GLuint program = 0;
    GLint wvp = -1, pixel = -1, alphaRef = -1, fogColour = -1, fogRange = -1, texture = -1;
    // Lighting: the world matrix, eight lights as arrays of vec4, and the ambient part.
    GLint world = -1, lightColour = -1, lightPosition = -1, lightDirection = -1, lightAttenuation = -1,
          ambient = -1;
};

// The program of the key, compiled and linked on first use; program 0 on failure.
const GLProgram& GLPrograms_Get(const GLProgramKey& key);
void GLPrograms_FreeAll();
