/*
 * Keeps linked programs for pairs of GLSL texts in a table addressed by handles.
 * GLShaderPrograms_Create compiles, links, fixes the samplers to their units and makes the zeroed
 * constant buffers; GLShaderPrograms_SetConstants then writes into those buffers by handle. A
 * record whose program is 0 marks a free entry, which the lookup refuses and the next creation
 * fills. The other calls go through GLShaderPrograms_Get, so a handle of 0 or of a freed entry
 * does nothing in them.
 */
#include "render/gl/GLShaderPrograms.h"

#include <vector>

namespace
{
// Entry i is handle i + 1; a freed entry is reused.
std::vector<GLShaderProgram> Programs;

// Writes error only on failure, where it also deletes the shader and returns 0.
GLuint CompileStage(GLenum kind, const char* source, std::string& error)
{
    GLuint shader = GL.glCreateShader(kind);
    GL.glShaderSource(shader, 1, &source, nullptr);
    GL.glCompileShader(shader);
    GLint ok = 0;
    GL.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char log[2048] = {};
    GL.glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = log;
    GL.glDeleteShader(shader);
    return 0;
}

// Returns 0 when the stage has no constants to hold. The block is tied to the binding point here,
// but the buffer is not, so it must be bound to that point before drawing.
GLuint MakeBlock(GLuint program, const char* name, GLuint binding, uint32_t bytes)
{
    if (bytes == 0) return 0;
    GLuint index = GL.glGetUniformBlockIndex(program, name);
    if (index == GL_INVALID_INDEX) return 0; // the linker dropped an unused block
    GL.glUniformBlockBinding(program, index, binding);
    GLuint buffer = 0;
    GL.glGenBuffers(1, &buffer);
    GL.glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    // Zero-filled so that constants not yet written read as 0 in the shader.
    std::vector<uint8_t> zero(bytes, 0);
    GL.glBufferData(GL_UNIFORM_BUFFER, bytes, zero.data(), GL_DYNAMIC_DRAW);
    GL.glBindBuffer(GL_UNIFORM_BUFFER, 0);
    return buffer;
}
} // namespace

uint32_t GLShaderPrograms_Create(const char* vertexGlsl, const char* pixelGlsl, uint32_t vertexBytes,
                                 uint32_t pixelBytes, std::string& error)
{
    error.clear();
    GLuint vs = CompileStage(GL_VERTEX_SHADER, vertexGlsl, error);
    if (vs == 0) return 0;
    GLuint fs = CompileStage(GL_FRAGMENT_SHADER, pixelGlsl, error);
    if (fs == 0)
    {
        GL.glDeleteShader(vs);
        return 0;
    }
    GLuint program = GL.glCreateProgram();
    GL.glAttachShader(program, vs);
    GL.glAttachShader(program, fs);
    GL.glLinkProgram(program);
    GL.glDeleteShader(vs);
    GL.glDeleteShader(fs);
    GLint ok = 0;
    GL.glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        char log[2048] = {};
        GL.glGetProgramInfoLog(program, sizeof log, nullptr, log);
        error = log;
        GL.glDeleteProgram(program);
        return 0;
    }
    GLShaderProgram p;
    p.program = program;
    // Setting the samplers needs the program to be current, so the caller's program is remembered
    // and put back afterwards.
    GLint previous = 0;
    GL.glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    GL.glUseProgram(program);
    for (int unit = 0; unit < 8; ++unit)
    {
        // Builds "s_0" to "s_7"; a sampler the shader does not use has no location and is skipped.
        char name[8] = {'s', '_', static_cast<char>('0' + unit), 0};
        GLint at = GL.glGetUniformLocation(program, name);
        if (at >= 0) GL.glUniform1i(at, unit);
    }
    GL.glUseProgram(static_cast<GLuint>(previous));
    p.pixel = GL.glGetUniformLocation(program, "u_pixel");
    p.alphaFunc = GL.glGetUniformLocation(program, "u_alphaFunc");
    p.alphaRef = GL.glGetUniformLocation(program, "u_alphaRef");
    p.blocks[0] = MakeBlock(program, "_GlobalV", 0, vertexBytes);
    p.blocks[1] = MakeBlock(program, "_GlobalP", 1, pixelBytes);
    // A size is kept only where a buffer exists, so writes to a dropped block are ignored later.
    p.blockBytes[0] = p.blocks[0] != 0 ? vertexBytes : 0;
    p.blockBytes[1] = p.blocks[1] != 0 ? pixelBytes : 0;
    // The lowest free entry is taken first: after handle 1 is freed, the next program gets handle
    // 1 again, so an old handle must not be kept after its release.
    for (size_t i = 0; i < Programs.size(); ++i)
        if (Programs[i].program == 0)
        {
            Programs[i] = p;
            return static_cast<uint32_t>(i + 1);
        }
    Programs.push_back(p);
    return static_cast<uint32_t>(Programs.size());
}

// The pointer goes into the vector, so it must not be held across a creation, which can move the
// records, or across GLShaderPrograms_FreeAll.
GLShaderProgram* GLShaderPrograms_Get(uint32_t handle)
{
    if (handle == 0 || handle > Programs.size() || Programs[handle - 1].program == 0) return nullptr;
    return &Programs[handle - 1];
}

void GLShaderPrograms_Free(uint32_t handle)
{
    GLShaderProgram* p = GLShaderPrograms_Get(handle);
    if (p == nullptr) return;
    for (GLuint& b : p->blocks)
        if (b != 0) GL.glDeleteBuffers(1, &b);
    // Resetting the record afterwards puts program back to 0, which frees the entry for reuse and
    // makes a second release harmless.
    GL.glDeleteProgram(p->program);
    *p = GLShaderProgram();
}

void GLShaderPrograms_SetConstants(uint32_t handle, bool pixel, uint32_t offset, const void* data,
                                   uint32_t bytes)
{
    GLShaderProgram* p = GLShaderPrograms_Get(handle);
    if (p == nullptr || data == nullptr) return;
    int stage = pixel ? 1 : 0;
    uint32_t size = p->blockBytes[stage];
    if (p->blocks[stage] == 0 || offset >= size) return;
    // With a 64-byte block, offset 48 and 32 bytes, only 16 are written. The check above
    // guarantees offset < size, so the unsigned subtraction cannot wrap.
    if (bytes > size - offset) bytes = size - offset;
    GL.glBindBuffer(GL_UNIFORM_BUFFER, p->blocks[stage]);
    GL.glBufferSubData(GL_UNIFORM_BUFFER, offset, bytes, data);
    GL.glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

void GLShaderPrograms_FreeAll()
{
    for (size_t i = 0; i < Programs.size(); ++i)
        GLShaderPrograms_Free(static_cast<uint32_t>(i + 1));
    // Handles start again from 1 after this.
    Programs.clear();
}
