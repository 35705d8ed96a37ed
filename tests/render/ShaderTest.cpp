// Script shaders on the OpenGL device: translation of the high-level texts, uniforms and
// samplers read back in pixels, a shader that does not compile, and the built-ins' rows.
#include "app/GameData.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "host/Window.h"
#include "render/DrawState.h"
#include "render/Graphics.h"
#include "render/3d/Lights3D.h"
#include "render/RenderState.h"
#include "render/Shader.h"
#include "render/ShaderTable.h"
#include "render/Surface.h"
#include "render/TextureTable.h"
#include "RenderTestSupport.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "support/BuiltinCall.h"
#include "support/ErrorReportText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The window, the device, the viewport and the view area are all this size, so one drawing unit is
// one pixel and a rectangle's corners can be compared directly with the points that At() reads.
constexpr int SIZE = 32;
} // namespace

// Declared by hand at global scope. Inside the unnamed namespace the same line would declare a
// different function with internal linkage, and the call in SetUpTestSuite would not link to the
// engine's one.
void Function_3D_Init();

namespace
{

// The engine's vertex: position, colour, texture coordinate through the matrices.
const char* const PassVertex = R"(
float4x4 kw_Matrices[5];
float2 offset;
struct VIn { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VOut { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VOut main(VIn i)
{
    VOut o;
    o.pos = mul(kw_Matrices[4], float4(i.pos.xy + offset, i.pos.z, 1.0));
    o.col = i.col;
    o.uv = i.uv;
    return o;
}
)";

// Inverts the three colour channels and passes alpha through, so a shaded 0xFF3080C0 comes out as
// 0xFFCF7F3F: 0xFF - 0x30 = 0xCF, 0xFF - 0x80 = 0x7F, 0xFF - 0xC0 = 0x3F. No channel maps to
// itself, so shaded and unshaded pixels cannot be confused.
const char* const InvertPixel = R"(
struct PIn { float4 col : COLOR0; float2 uv : TEXCOORD0; };
float4 main(PIn i) : COLOR0 { return float4(1.0 - i.col.rgb, i.col.a); }
)";

// The second of two float3 values picks the colour.
const char* const ArrayPixel = R"(
float3 colours[2];
struct PIn { float4 col : COLOR0; };
float4 main(PIn i) : COLOR0 { return float4(colours[1], 1.0); }
)";

// A matrix uniform turns the vertex colour: here it swaps red and blue.
const char* const MatrixPixel = R"(
float4x4 swap;
struct PIn { float4 col : COLOR0; };
float4 main(PIn i) : COLOR0 { return mul(swap, i.col); }
)";

// The vertex colour is left out of the result on purpose: what reaches the pixel is the texel
// alone, which tells this shader apart from fixed drawing that multiplies the two.
const char* const SamplerPixel = R"(
sampler2D pattern;
struct PIn { float4 col : COLOR0; float2 uv : TEXCOORD0; };
float4 main(PIn i) : COLOR0 { return tex2D(pattern, i.uv); }
)";

// Each shows one of the light uniforms; the others are absent from its table.
const char* const AmbientPixel = R"(
float4 kw_AmbientColour;
struct PIn { float4 col : COLOR0; };
float4 main(PIn i) : COLOR0 { return float4(kw_AmbientColour.rgb, 1.0); }
)";
// Reads element 3, the same index under which the test defines its point light. A table uploaded
// from the wrong start or with a wrong stride would show another colour.
const char* const LightColourPixel = R"(
float4 kw_Lights_Colour[8];
struct PIn { float4 col : COLOR0; };
float4 main(PIn i) : COLOR0 { return float4(kw_Lights_Colour[3].rgb, 1.0); }
)";
// Packs three numbers into one pixel: the light's x and its range, each divided by 255 so that a
// whole number comes back as the same byte, and the direction's z negated because the expected
// value is -1 and a colour channel cannot hold a negative.
const char* const LightPlacePixel = R"(
float4 kw_Lights_Direction[8];
float4 kw_Lights_PosRange[8];
struct PIn { float4 col : COLOR0; };
float4 main(PIn i) : COLOR0
{
    return float4(kw_Lights_PosRange[3].x / 255.0, kw_Lights_PosRange[3].w / 255.0, -kw_Lights_Direction[0].z, 1.0);
}
)";
// Turns the flag into green for true and red for false, so either state gives a definite colour
// and neither looks like the cleared background.
const char* const LightingPixel = R"(
bool kw_LightingEnabled;
struct PIn { float4 col : COLOR0; };
float4 main(PIn i) : COLOR0 { return kw_LightingEnabled ? float4(0, 1, 0, 1) : float4(1, 0, 0, 1); }
)";

// Wrong in two ways, an unfinished parameter list and an undeclared name, so it cannot compile as
// a pixel shader. The vertex text paired with it in the test is valid, which puts the failure on
// the fragment side.
const char* const BrokenPixel = "float4 main( : COLOR0 { return undefined_thing; }";

// Packs shaders (name, vertex text, pixel text) into a game file of one SHDR chunk and reads it.
bool LoadShaders(const std::vector<std::vector<std::string>>& shaders)
{
    std::vector<std::string> texts;
    // Must equal the number of words in the initialiser of r below, because the record offsets and
    // the start of the texts are computed from it before any record is built.
    const uint32_t recordWords = 11;
    uint32_t count = static_cast<uint32_t>(shaders.size());
    uint32_t listBytes = 4 + 4 * count;
    // Offsets count from the start of the file, so the 16 header bytes are included. With one
    // shader the list takes 8 bytes and the record 44, which puts the first text at 16 + 8 + 44 =
    // 68.
    uint32_t textsAt = 16 + listBytes + count * recordWords * 4;
    std::vector<uint32_t> words = {count};
    std::vector<uint32_t> records;
    uint32_t at = textsAt;
    for (uint32_t i = 0; i < count; ++i)
    {
        // The list holds one file offset per record. For one shader it is 16 + 8 = 24, just past
        // the count and the single list entry.
        words.push_back(16 + listBytes + i * recordWords * 4);
        uint32_t name = at;
        // The extra byte is the terminating zero, which is written with each text further down. A
        // name of nine letters at 68 therefore puts the vertex text at 78.
        at += static_cast<uint32_t>(shaders[i][0].size() + 1);
        uint32_t vertex = at;
        at += static_cast<uint32_t>(shaders[i][1].size() + 1);
        uint32_t pixel = at;
        at += static_cast<uint32_t>(shaders[i][2].size() + 1);
        // Words 0, 6 and 7 carry the offsets of the name, the vertex text and the pixel text. The
        // other eight stay zero.
        std::vector<uint32_t> r = {name, 0, 0, 0, 0, 0, vertex, pixel, 0, 0, 0};
        records.insert(records.end(), r.begin(), r.end());
        // The texts are collected in the order in which their offsets were handed out. Each shader
        // must have exactly three strings: a fourth would be written without being counted and
        // would shift the texts of the shaders after it.
        for (const std::string& t : shaders[i])
            texts.push_back(t);
    }
    words.insert(words.end(), records.begin(), records.end());
    // The header is reserved first and its two lengths are filled in at the end, once the size of
    // the image is known.
    std::vector<uint8_t> img(16);
    std::memcpy(img.data(), "FORM", 4);
    std::memcpy(img.data() + 8, "SHDR", 4);
    const uint8_t* wordBytes = reinterpret_cast<const uint8_t*>(words.data());
    img.insert(img.end(), wordBytes, wordBytes + words.size() * 4);
    for (const std::string& t : texts)
        img.insert(img.end(), t.c_str(), t.c_str() + t.size() + 1);
    // The outer length leaves out the 8 bytes of its own tag and length. The chunk length leaves
    // out both headers, 16 bytes.
    const uint32_t body = static_cast<uint32_t>(img.size() - 8),
                   size = static_cast<uint32_t>(img.size() - 16);
    std::memcpy(img.data() + 4, &body, 4);
    std::memcpy(img.data() + 12, &size, 4);
    // The image is copied into a block from the engine's allocator because it is handed to
    // GameData and outlives this function. It is not released here; TearDown calls GameData_Free.
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(img.size()));
    std::memcpy(block, img.data(), img.size());
    std::string error;
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot be
    // used in a function that returns bool.
    EXPECT_TRUE(GameData_SetImage(block, static_cast<uint32_t>(img.size()), error)) << error;
    // Reading starts at 16, the count word just after the chunk header, and the length passed is
    // that of the chunk's content.
    return Shader_Load(16, size);
}

// A script array of one row holding the values.
CArg ArrayOf(const std::vector<double>& values)
{
    // Cleared first, then given its kind and its array. With no values the loop does not run and
    // the result is an array without elements, which the refusal test uses.
    VMValue v{};
    v.kind = VALUE_ARRAY;
    v.arr = ValueArray_Create(&v);
    for (size_t i = 0; i < values.size(); ++i)
    {
        VMValue e;
        VMValue_SetReal(&e, values[i]);
        ValueArray_SetElement(&v, &e, static_cast<int32_t>(i));
    }
    // The argument is built before v is released, since v no longer holds the array after
    // VMValue_Free.
    CArg a(v);
    VMValue_Free(&v);
    return a;
}

// The window and the device are made once for the suite, while each test gets its own frame, black
// background and shader table. Tests load their shaders themselves, so handle 0 is the first
// shader of the test's own list.
class Shaders : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(MainWindow_Create(SIZE, SIZE, "shader test", 0));
        ASSERT_TRUE(GR_D3D_Init(SIZE, SIZE, 0));
        int index;
        // The built-in table is global to the program and may already hold these rows. Looking up
        // one name of each module first keeps them from being registered twice.
        if (!Code_FindFunction("shader_set", &index)) Function_Shader_Init();
        if (!Code_FindFunction("d3d_set_lighting", &index)) Function_3D_Init();
    }
    static void TearDownTestSuite()
    {
        // Taken down in the reverse order of creation: textures while their device still exists,
        // then the device, then the window it draws to.
        GR_Texture_Free_All();
        GR_D3D_Finish();
        MainWindow_Destroy();
    }
    void SetUp() override
    {
        RuntimeError_Reset();
        GR_State_Restore_All();
        GR_DrawState_Reset();
        GR_D3D_Start_Frame();
        GR_D3D_Set_Viewport(0, 0, SIZE, SIZE);
        GR_D3D_Set_View_Area(0, 0, SIZE, SIZE, 0);
        GR_Draw_Clear(0x000000);
    }
    void TearDown() override
    {
        // The shader is unbound while it still exists, and the frame is finished before the
        // shaders and then the game file are freed. Lights are reset too, since a light enabled by
        // one test would otherwise still be on in the next.
        Call("shader_reset");
        GR_3D_Lights_Reset();
        GR_D3D_Finish_Frame(false);
        Shader_FreeAll();
        GameData_Free();
        RuntimeError_Reset();
    }
    // Returns the result as a number and clears the error state, so one failing call does not
    // affect the next. Tests that look at the error state itself use CallBuiltin directly.
    static double Call(const char* name, const std::vector<CArg>& args = {})
    {
        double r = CallBuiltin(name, args).Real();
        RuntimeError_Reset();
        return r;
    }
    static uint32_t At(int x, int y)
    {
        // Quads wait in a batch, so without this flush the read-back would miss whatever was drawn
        // last. When nothing could be read the result is 0xDEADBEEF, whose alpha differs from the
        // opaque colours the tests expect.
        Graphics::FlushBatch();
        std::vector<uint32_t> p = ReadBack(x, y, 1, 1);
        return p.empty() ? 0xDEADBEEFu : p[0];
    }
};

TEST_F(Shaders, APixelShaderInvertsColoursAndResetGoesBackToTheFixedPipeline)
{
    ASSERT_TRUE(LoadShaders({{"sh_invert", PassVertex, InvertPixel}}));
    EXPECT_EQ(Call("shader_is_compiled", {0}), 1);
    Call("shader_set", {0});
    DrawRect(0, 0, 16, 32, 0xFF3080C0u);
    EXPECT_EQ(At(8, 8), 0xFFCF7F3Fu);
    // The reset may affect later drawing only: the right half must keep its own colour while the
    // left half, already drawn, stays inverted.
    Call("shader_reset");
    DrawRect(16, 0, 32, 32, 0xFF3080C0u);
    EXPECT_EQ(At(24, 8), 0xFF3080C0u);
    EXPECT_EQ(At(8, 8), 0xFFCF7F3Fu);
}

TEST_F(Shaders, AClearThroughAQuadIsNotShadedAndTheShaderStaysBound)
{
    ASSERT_TRUE(LoadShaders({{"sh_invert", PassVertex, InvertPixel}}));
    GR_Draw_Clear(0x3080C0);
    // The colour of an ordinary clear is the reference, so the comparison does not depend on the
    // channel order of the clear's argument.
    uint32_t cleared = At(8, 8);
    // Back to black, so that the later match has to come from the second clear and not from pixels
    // left by the first.
    GR_Draw_Clear(0x000000);
    Call("shader_set", {0});
    // Switched on around a single clear because Display is global: left on, it would also change
    // how the clears in later tests are done.
    Display.manualClear = true;
    GR_Draw_Clear(0x3080C0);
    Display.manualClear = false;
    EXPECT_EQ(At(8, 8), cleared);
    // The clear has to put the shader back without leaving a pending change. The rectangle drawn
    // next then shows that the shader is still in effect.
    EXPECT_EQ(Shader_Changed(), false);
    DrawRect(16, 0, 32, 32, 0xFF3080C0u);
    EXPECT_EQ(At(24, 8), 0xFFCF7F3Fu);
}

TEST_F(Shaders, AVertexShaderMovesAQuadByAUniform)
{
    ASSERT_TRUE(LoadShaders({{"sh_move", PassVertex, InvertPixel}}));
    int offset = static_cast<int>(Call("shader_get_uniform", {0, "offset"}));
    ASSERT_GE(offset, 0);
    EXPECT_EQ(Call("shader_get_uniform", {0, "nothing_here"}), -1);
    Call("shader_set", {0});
    Call("shader_set_uniform_f", {offset, 16, 8});
    // Black inverts to white, visible on the black background wherever it lands. Moved by (16, 8)
    // the quad covers (16, 8)-(24, 16), so (20, 12) is white and (4, 4), where it would be without
    // the uniform, stays black.
    DrawRect(0, 0, 8, 8, 0xFF000000u);
    EXPECT_EQ(At(20, 12), 0xFFFFFFFFu);
    EXPECT_EQ(At(4, 4), 0xFF000000u);
    // A handle that names no uniform writes nothing.
    Call("shader_set_uniform_f", {offset + 100, 0, 0});
    // The offset is still (16, 8), which takes this quad to (16, 24)-(24, 32). Had the call above
    // written its zeros, it would have stayed at the left edge.
    DrawRect(0, 16, 8, 24, 0xFF000000u);
    EXPECT_EQ(At(20, 28), 0xFFFFFFFFu);
}

TEST_F(Shaders, AnArrayAndAMatrixUniformReachThePixels)
{
    ASSERT_TRUE(LoadShaders({{"sh_array", PassVertex, ArrayPixel}, {"sh_matrix", PassVertex, MatrixPixel}}));
    int colours = static_cast<int>(Call("shader_get_uniform", {0, "colours"}));
    ASSERT_GE(colours, 0);
    Call("shader_set", {0});
    // Six values into a float3 array fill two registers; the second colour is green.
    const float six[6] = {1, 0, 0, 0, 1, 0};
    EXPECT_TRUE(Shader_SetUniformFArray(colours, 6, six));
    DrawRect(0, 0, 16, 16, 0xFFFFFFFFu);
    EXPECT_EQ(At(8, 8), 0xFF00FF00u);
    // A count shorter than the array leaves the rest as it was: only the first colour changes.
    const float three[3] = {0, 0, 1};
    // These three values make the first colour blue. The shader shows the second one, so a setter
    // that cleared the rest of the array would turn the pixel black instead of leaving it green.
    EXPECT_TRUE(Shader_SetUniformFArray(colours, 3, three));
    DrawRect(16, 0, 32, 16, 0xFFFFFFFFu);
    EXPECT_EQ(At(24, 8), 0xFF00FF00u);

    // The lookup takes the shader's index, so it works while shader 0 is still bound. Setting the
    // value comes after shader 1 has been bound.
    int swap = static_cast<int>(Call("shader_get_uniform", {1, "swap"}));
    ASSERT_GE(swap, 0);
    Call("shader_set", {1});
    // The first row picks blue and the third picks red, so (1, 0, 0, 1) becomes (0, 0, 1, 1). The
    // matrix equals its own transpose, so this test says nothing about row or column order.
    const float m[16] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_TRUE(Shader_SetUniformMatrix(swap, 1, m));
    DrawRect(0, 16, 16, 32, 0xFFFF0000u);
    EXPECT_EQ(At(8, 24), 0xFF0000FFu);
    // Uniforms of another shader's table are refused once that shader is not bound.
    EXPECT_FALSE(Shader_SetUniformFArray(colours + 5, 6, six));
}

TEST_F(Shaders, ATextureIsSampledThroughANamedSampler)
{
    ASSERT_TRUE(LoadShaders({{"sh_sample", PassVertex, SamplerPixel}}));
    int stage = static_cast<int>(Call("shader_get_sampler_index", {0, "pattern"}));
    ASSERT_GE(stage, 0);
    EXPECT_EQ(Call("shader_get_sampler_index", {0, "missing"}), -1);
    const uint32_t pixels[2] = {0xFFFF0000u, 0xFF0000FFu};
    // Two pixels of four bytes each make the 8 bytes. A texel is the inverse of the size: 1 / 2 =
    // 0.5 across and 1 / 1 = 1 down.
    int texture = GR_Texture_Create(2, 1, pixels, 8);
    ASSERT_GE(texture, 0);
    EXPECT_DOUBLE_EQ(Call("texture_get_texel_width", {texture}), 0.5);
    EXPECT_DOUBLE_EQ(Call("texture_get_texel_height", {texture}), 1.0);
    Call("shader_set", {0});
    Call("texture_set_stage", {stage, texture});
    struct V
    {
        float x, y, z;
        uint32_t c;
        float u, v;
    };
    // Room for 6 vertices of 24 bytes, which is the size of V: three floats, a colour word and two
    // floats. The layout has to agree with what the vertex shader reads.
    V* v = static_cast<V*>(Graphics::AllocVerts(4, nullptr, 24, 6));
    // Green vertices: the fixed pipeline would multiply them into black.
    const uint32_t w = 0xFF00FF00u;
    const V q[6] = {{0, 0, 0, w, 0, 0},  {32, 0, 0, w, 1, 0},  {0, 32, 0, w, 0, 1},
                    {32, 0, 0, w, 1, 0}, {32, 32, 0, w, 1, 1}, {0, 32, 0, w, 0, 1}};
    std::memcpy(v, q, sizeof q);
    // Both probes lie far from the seam at x = 16, so each falls clearly within one of the two
    // texels. At() also flushes the quad, which has to happen before the texture is freed.
    EXPECT_EQ(At(4, 16), 0xFFFF0000u);
    EXPECT_EQ(At(28, 16), 0xFF0000FFu);
    GR_Texture_Free(texture);
}

TEST_F(Shaders, AShaderThatFailsIsReportedAndDrawingGoesOn)
{
    // The capture starts before loading because the compile messages are written then. Loading as
    // a whole still succeeds: a bad shader keeps its place in the table and is reported as not
    // compiled.
    CConsoleCapture console(DebugConsole);
    ASSERT_TRUE(LoadShaders({{"sh_broken", PassVertex, BrokenPixel}, {"sh_empty", "", ""}}));
    EXPECT_NE(console.Text().find("Error in fragment shader \"sh_broken\""), std::string::npos)
        << console.Text();
    EXPECT_NE(console.Text().find(
                  "Invalid shader (is it marked as incompatible type for this target?) \"sh_empty\""),
              std::string::npos);
    EXPECT_EQ(Call("shader_is_compiled", {0}), 0);
    EXPECT_EQ(Call("shader_is_compiled", {1}), 0);
    // The valid vertex text does declare this uniform, but a shader that failed as a whole gives
    // no handles.
    EXPECT_EQ(Call("shader_get_uniform", {0, "offset"}), -1);
    {
        CConsoleCapture again(DebugConsole);
        // Called without the wrapper, which would reset the error state before ErrorAborting is
        // checked. Binding a failed shader is expected to print a message and not to stop the
        // script.
        CallBuiltin("shader_set", {0});
        EXPECT_NE(again.Text().find("Shader \"sh_broken\" is not compiled"), std::string::npos)
            << again.Text();
        EXPECT_FALSE(ErrorAborting);
    }
    // The fixed pipeline draws in its place.
    DrawRect(0, 0, 16, 16, 0xFF3080C0u);
    EXPECT_EQ(At(8, 8), 0xFF3080C0u);
    // Handles are checked against the table.
    CConsoleCapture out(OutputConsole);
    // Two shaders are loaded, so 0 and 1 are valid: 2 is the first handle past the end and -2 lies
    // below the table.
    CallBuiltin("shader_is_compiled", {2});
    CallBuiltin("shader_set", {-2});
    EXPECT_EQ(ErrorReport_Messages(out.Text()),
              "ERROR!!! :: Illegal shader handle\nERROR!!! :: Illegal shader handle\n");
}

TEST_F(Shaders, ArraySettersTakeTheScriptsRowAndRefuseShortOnes)
{
    ASSERT_TRUE(LoadShaders({{"sh_array", PassVertex, ArrayPixel}, {"sh_matrix", PassVertex, MatrixPixel}}));
    int colours = static_cast<int>(Call("shader_get_uniform", {0, "colours"}));
    Call("shader_set", {0});
    // The second triple is (1, 0, 1), so the pixel is magenta. The first triple is black and would
    // show if the elements were taken from the wrong end.
    Call("shader_set_uniform_f_array", {colours, ArrayOf({0, 0, 0, 1, 0, 1})});
    DrawRect(0, 0, 16, 16, 0xFFFFFFFFu);
    EXPECT_EQ(At(8, 8), 0xFFFF00FFu);

    int swap = static_cast<int>(Call("shader_get_uniform", {1, "swap"}));
    Call("shader_set", {1});
    // Twenty values upload one matrix: the first sixteen.
    Call("shader_set_uniform_matrix_array",
         {swap, ArrayOf({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 9, 9, 9, 9})});
    DrawRect(16, 0, 32, 16, 0xFFFF0000u);
    EXPECT_EQ(At(24, 8), 0xFF0000FFu);

    CConsoleCapture out(OutputConsole);
    // Fifteen values are one short of a matrix. Together with the empty array they give the two
    // count errors; the plain number in place of an array and the string in place of a number give
    // the two type errors.
    CallBuiltin("shader_set_uniform_matrix_array", {swap, ArrayOf(std::vector<double>(15, 1.0))});
    RuntimeError_Reset();
    CallBuiltin("shader_set_uniform_f_array", {colours, ArrayOf({})});
    RuntimeError_Reset();
    CallBuiltin("shader_set_uniform_i_array", {colours, 3});
    RuntimeError_Reset();
    CallBuiltin("shader_set_uniform_f", {swap, "one"});
    RuntimeError_Reset();
    EXPECT_EQ(ErrorReport_Messages(out.Text()),
              "ERROR!!! :: Illegal array count\nERROR!!! :: Illegal array count\n"
              "ERROR!!! :: Illegal argument type\nERROR!!! :: Illegal argument type\n");
    // The refused matrix left the one before in place.
    DrawRect(16, 16, 32, 32, 0xFFFF0000u);
    EXPECT_EQ(At(24, 24), 0xFF0000FFu);
}

TEST_F(Shaders, TheLightTableReachesTheLightUniformsWhenTheShaderIsBound)
{
    ASSERT_TRUE(LoadShaders({{"sh_ambient", PassVertex, AmbientPixel},
                             {"sh_colour", PassVertex, LightColourPixel},
                             {"sh_place", PassVertex, LightPlacePixel},
                             {"sh_lighting", PassVertex, LightingPixel}}));
    // Script colours keep red in the lowest byte, so 0xCC6633 is read back as 0xFF3366CC.
    Call("d3d_light_define_ambient", {0xCC6633});
    Call("d3d_light_define_point", {3, 51, 102, 30, 204, 0x0000FF});
    Call("d3d_light_define_direction", {0, 0, 0, 1, 0xFFFFFF});
    Call("shader_set", {0});
    DrawRect(0, 0, 8, 8, 0xFF000000u);
    EXPECT_EQ(At(4, 4), 0xFF3366CCu);

    // A light that is not enabled gives no colour.
    Call("shader_set", {1});
    DrawRect(8, 0, 16, 8, 0xFFFFFFFFu);
    EXPECT_EQ(At(12, 4), 0xFF000000u);
    Call("d3d_light_enable", {3, 1});
    // The test expects light values to arrive when a shader is bound, so after the light is
    // enabled the shader is unbound and bound again before the red of light 3 is looked for.
    Call("shader_reset");
    Call("shader_set", {1});
    DrawRect(16, 0, 24, 8, 0xFFFFFFFFu);
    EXPECT_EQ(At(20, 4), 0xFFFF0000u);

    // Position with range of light 3 and the direction towards light 0.
    Call("shader_set", {2});
    DrawRect(0, 8, 8, 16, 0xFF000000u);
    // x = 51 gives 0x33 and the range 204 gives 0xCC. Light 0 was defined with direction (0, 0, 1)
    // and its uniform holds the opposite, so the negated z is 1, or 0xFF. Light 0 is not enabled
    // in this test, yet its direction is expected.
    EXPECT_EQ(At(4, 12), 0xFF33CCFFu);

    Call("shader_set", {3});
    DrawRect(0, 16, 8, 24, 0xFF000000u);
    EXPECT_EQ(At(4, 20), 0xFFFF0000u);
    Call("d3d_set_lighting", {1});
    Call("shader_reset");
    Call("shader_set", {3});
    DrawRect(8, 16, 16, 24, 0xFF000000u);
    EXPECT_EQ(At(12, 20), 0xFF00FF00u);
}

TEST(ShaderModule, RegistersItsRowsInOrderWithTheirCounts)
{
    // The order counts as well as the names, because the loop below compares row i with row i.
    const std::pair<const char*, int> expected[] = {
        {"shader_set", 1},
        {"shader_reset", 0},
        {"shader_get_uniform", 2},
        {"shader_get_sampler_index", 2},
        {"shader_set_uniform_i", BUILTIN_ARGC_ANY},
        {"shader_set_uniform_f", BUILTIN_ARGC_ANY},
        {"shader_set_uniform_i_array", 2},
        {"shader_set_uniform_f_array", 2},
        {"shader_set_uniform_matrix", 1},
        {"shader_set_uniform_matrix_array", 2},
        {"shader_is_compiled", 1},
        {"shaders_are_supported", 0},
        {"texture_set_stage", 2},
        {"texture_get_texel_width", 1},
        {"texture_get_texel_height", 1},
    };
    // The live table is set aside and an empty one put in its place, so the count covers this
    // module's rows alone.
    BuiltinFunctionTable saved = BuiltinTable;
    BuiltinTable = {nullptr, 0, 0};
    Function_Shader_Init();
    // Fatal, because the loop indexes expected with the table's count and would run past its end
    // if there were more rows.
    ASSERT_EQ(BuiltinTable.count, static_cast<int>(std::size(expected)));
    for (int i = 0; i < BuiltinTable.count; ++i)
    {
        EXPECT_STREQ(BuiltinTable.items[i].name, expected[i].first) << "row " << i;
        EXPECT_EQ(BuiltinTable.items[i].argc, expected[i].second) << expected[i].first;
    }
    // Frees the rows made here while they are still the current table. Restoring the saved table
    // first would free the program's own rows instead.
    BuiltinFunction_FreeAll();
    BuiltinTable = saved;
}
} // namespace
