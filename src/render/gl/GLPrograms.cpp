/*
 * Builds one GLSL program per combination of fixed-function states and keeps it for later
 * requests. GLPrograms_Get turns the key into a slot number; for an untried slot it writes a
 * header of #defines from the key, puts it before the two shared source texts, and stores the
 * linked program with its uniform locations. Programs and Failed share one numbering, so a slot is
 * untried, ready or failed. Apart from the sampler, setting uniforms is left to the caller.
 * GLPrograms_FreeAll returns every slot to untried.
 */
#include "render/gl/GLPrograms.h"

#include "base/Console.h"

#include <cstdio>
#include <string>

namespace
{
// Indexed by GLProgramKey::Index(). GLPrograms_Get hands out references into this fixed array, so
// they never dangle, but GLPrograms_FreeAll resets the records behind them.
GLProgram Programs[GL_PROGRAM_COUNT];
// Remembers a combination that did not compile or link, so that it is not rebuilt and logged again
// on each request.
bool Failed[GL_PROGRAM_COUNT];

// Has no #version line because the header from GLPrograms_Get goes in front. The normal is
// rescaled to unit length after u_world, which may scale it; a zero normal stays zero and so gets
// no diffuse light. The fog factor is 1 for no fog and 0 for full fog: with a range of 100 to 300,
// depth 150 gives (300 - 150) / 200 = 0.75. u_pixel is multiplied by w so that the perspective
// divide leaves the same screen offset at any depth.
const char* const VertexSource = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_colour;
layout(location = 2) in vec3 a_normal;
layout(location = 3) in vec2 a_uv;
uniform mat4 u_wvp;
uniform vec2 u_pixel;
uniform vec2 u_fogRange;
SHADE out vec4 v_colour;
#if TEXTURED
out vec2 v_uv;
#endif
// Only a fogged program carries the fog factor (and only a textured one the texture
// coordinates): every varying costs the rasteriser its set-up on each triangle.
#if FOG
out float v_fog;
#endif
#if LIT
uniform mat4 u_world;
uniform vec4 u_lightColour[8];    // diffuse, zero while the light is off
uniform vec4 u_lightPosition[8];  // xyz, range
uniform vec4 u_lightDirection[8]; // where a directional light travels
uniform vec4 u_lightAttenuation[8]; // a0, a1, a2, kind (1 point, 3 directional)
uniform vec4 u_ambient;             // ambient state x material ambient + emissive
vec4 Lit(vec4 colour)
{
    vec3 position = (u_world * vec4(a_position, 1.0)).xyz;
    vec3 n = mat3(u_world) * a_normal;
    float length2 = dot(n, n);
    n = length2 > 0.0 ? n * inversesqrt(length2) : n;
    vec3 diffuse = vec3(0.0);
    for (int i = 0; i < 8; ++i)
    {
        vec4 a = u_lightAttenuation[i];
        if (a.w == 3.0)
            diffuse += u_lightColour[i].rgb * max(dot(n, -u_lightDirection[i].xyz), 0.0);
        else if (a.w == 1.0)
        {
            vec3 d = u_lightPosition[i].xyz - position;
            float distance = length(d);
            if (distance <= u_lightPosition[i].w && distance > 0.0)
            {
                float f = a.x + a.y * distance + a.z * distance * distance;
                float k = f > 0.0 ? 1.0 / f : 1.0;
                diffuse += u_lightColour[i].rgb * max(dot(n, d / distance), 0.0) * k;
            }
        }
    }
    return vec4(clamp(u_ambient.rgb + colour.rgb * diffuse, 0.0, 1.0), colour.a);
}
#endif
void main()
{
    vec4 p = u_wvp * vec4(a_position, 1.0);
#if FOG
    // Fog depth: the eye distance under a perspective projection, the depth under an
    // orthographic one (whose w stays 1).
    float depth = abs(p.w - 1.0) > 1e-6 ? p.w : p.z;
    float span = u_fogRange.y - u_fogRange.x;
    v_fog = span != 0.0 ? clamp((u_fogRange.y - depth) / span, 0.0, 1.0) : 1.0;
#endif
    p.xy += u_pixel * p.w;
    gl_Position = p;
#if LIT
    v_colour = Lit(a_colour);
#else
    v_colour = a_colour;
#endif
#if TEXTURED
    v_uv = a_uv;
#endif
}
)";

// The alpha test works in whole steps of 0..255, so u_alphaRef must be given on that scale: alpha
// 0.5 becomes floor(127.5 + 0.5) = 128. Rounding first is what makes the == and != comparisons
// usable. Fog comes after the test and changes only rgb, so it affects neither the test nor the
// alpha written.
const char* const FragmentSource = R"(
uniform sampler2D u_texture;
uniform float u_alphaRef;
uniform vec4 u_fogColour;
SHADE in vec4 v_colour;
#if TEXTURED
in vec2 v_uv;
#endif
#if FOG
in float v_fog;
#endif
out vec4 o_colour;
void main()
{
#if TEXTURED
    vec4 t = texture(u_texture, v_uv);
#else
    vec4 t = vec4(1.0);
#endif
#if MODULATE
    vec4 c = t * v_colour;
#else
    vec4 c = t;
#endif
#if ALPHA_FUNC
    float a = floor(c.a * 255.0 + 0.5);
    if (!(ALPHA_PASS)) discard;
#endif
#if FOG
    c.rgb = mix(u_fogColour.rgb, c.rgb, v_fog);
#endif
    o_colour = c;
}
)";

// The alpha test's comparisons 1..8, of the pixel's alpha a with the reference.
const char* const AlphaPass[9] = {"true",
                                  "false",
                                  "a < u_alphaRef",
                                  "a == u_alphaRef",
                                  "a <= u_alphaRef",
                                  "a > u_alphaRef",
                                  "a != u_alphaRef",
                                  "a >= u_alphaRef",
                                  "true"};

// Returns a shader the caller must delete, or 0 after logging the compiler's message and deleting
// the failed object.
GLuint Compile(GLenum kind, const std::string& source)
{
    GLuint shader = GL.glCreateShader(kind);
    const char* text = source.c_str();
    GL.glShaderSource(shader, 1, &text, nullptr);
    GL.glCompileShader(shader);
    GLint ok = 0;
    GL.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[1024] = {};
        GL.glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        DebugConsole->Output("GL shader compile failed: %s\n", log);
        GL.glDeleteShader(shader);
        return 0;
    }
    return shader;
}
} // namespace

const GLProgram& GLPrograms_Get(const GLProgramKey& key)
{
    // Textured, modulate, alphaFunc 5 and fog give 1 + 2 + (5 << 2) + 64 = 87. The highest index
    // the key can form is 511, so the modulo only guards the array bounds should the key gain bits
    // without the count following.
    uint32_t index = key.Index() % GL_PROGRAM_COUNT;
    GLProgram& p = Programs[index];
    if (p.program != 0 || Failed[index]) return p;
    char header[512];
    // Keeps the AlphaPass lookup inside its nine entries. Both 0 and 8 let every pixel pass, so
    // ALPHA_FUNC is 0 for them and the test is not compiled in.
    uint32_t func = key.alphaFunc <= 8 ? key.alphaFunc : 8;
    std::snprintf(header, sizeof header,
                  "#version 330 core\n#define SHADE %s\n#define TEXTURED %d\n#define MODULATE %d\n"
                  "#define ALPHA_FUNC %d\n#define ALPHA_PASS %s\n#define FOG %d\n#define LIT %d\n",
                  key.flat ? "flat" : "", key.textured ? 1 : 0, key.modulate ? 1 : 0,
                  func != 0 && func != 8 ? 1 : 0, AlphaPass[func], key.fog ? 1 : 0, key.lit ? 1 : 0);
    // The header must come first, as #version has to precede all other code. Both stages get the
    // same one, so the outputs of the vertex stage match the inputs of the fragment stage.
    GLuint vs = Compile(GL_VERTEX_SHADER, std::string(header) + VertexSource);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, std::string(header) + FragmentSource);
    // Both stages are compiled before this check, so each one's errors are logged, and the stage
    // that did succeed has to be deleted here.
    if (vs == 0 || fs == 0)
    {
        if (vs != 0) GL.glDeleteShader(vs);
        if (fs != 0) GL.glDeleteShader(fs);
        Failed[index] = true;
        return p;
    }
    GLuint program = GL.glCreateProgram();
    GL.glAttachShader(program, vs);
    GL.glAttachShader(program, fs);
    GL.glLinkProgram(program);
    // The shaders are still attached, so GL only marks them now and frees them together with the
    // program.
    GL.glDeleteShader(vs);
    GL.glDeleteShader(fs);
    GLint ok = 0;
    GL.glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        char log[1024] = {};
        GL.glGetProgramInfoLog(program, sizeof log, nullptr, log);
        DebugConsole->Output("GL program link failed: %s\n", log);
        GL.glDeleteProgram(program);
        Failed[index] = true;
        return p;
    }
    // Stored only after a successful link: a non-zero program means the locations below are filled
    // in too.
    p.program = program;
    // A uniform that this variant does not use gets location -1, which the glUniform calls
    // silently ignore, so a caller may set them all without asking which variant it has.
    p.wvp = GL.glGetUniformLocation(program, "u_wvp");
    p.pixel = GL.glGetUniformLocation(program, "u_pixel");
    p.alphaRef = GL.glGetUniformLocation(program, "u_alphaRef");
    p.fogColour = GL.glGetUniformLocation(program, "u_fogColour");
    p.fogRange = GL.glGetUniformLocation(program, "u_fogRange");
    p.texture = GL.glGetUniformLocation(program, "u_texture");
    p.world = GL.glGetUniformLocation(program, "u_world");
    p.lightColour = GL.glGetUniformLocation(program, "u_lightColour");
    p.lightPosition = GL.glGetUniformLocation(program, "u_lightPosition");
    p.lightDirection = GL.glGetUniformLocation(program, "u_lightDirection");
    p.lightAttenuation = GL.glGetUniformLocation(program, "u_lightAttenuation");
    p.ambient = GL.glGetUniformLocation(program, "u_ambient");
    // glUniform1i acts on the current program, hence the bind. The new program stays current
    // afterwards, whereas a request answered from the table binds nothing, so callers must bind
    // the program themselves.
    GL.glUseProgram(program);
    if (p.texture >= 0) GL.glUniform1i(p.texture, 0);
    return p;
}

void GLPrograms_FreeAll()
{
    for (uint32_t i = 0; i < GL_PROGRAM_COUNT; ++i)
    {
        // The function pointer is tested too, so this can run when the GL functions were not
        // loaded. The records are reset either way, and failed combinations get a new try.
        if (Programs[i].program != 0 && GL.glDeleteProgram != nullptr)
            GL.glDeleteProgram(Programs[i].program);
        Programs[i] = GLProgram();
        Failed[i] = false;
    }
}
