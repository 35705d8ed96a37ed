// Vertex formats and vertex buffers: layouts, the checked builder, drawing read back from the
// OpenGL device, and the byte-for-byte copies to and from binary buffers.
#include "base/Console.h"
#include "data/buffer/BufferTable.h"
#include "host/Window.h"
#include "render/DrawState.h"
#include "render/GameWindow.h"
#include "render/Graphics.h"
#include "render/RenderState.h"
#include "render/Surface.h"
#include "render/TextureTable.h"
#include "render/VertexBuffer.h"
#include "render/VertexFormat.h"
#include "RenderTestSupport.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "support/BuiltinCall.h"
#include "support/ErrorReportText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <utility>

namespace
{
constexpr int SIZE = 32;
constexpr uint32_t BLACK = 0xFF000000u;

// The window and the device are made once for the suite, while each test gets a frame of its own,
// cleared to black. Tests call the script functions by name, then look at the objects, pixels or
// error texts those calls left. Vertex buffers and binary buffers are dropped after each test, but
// formats live until the suite ends, so a test must not count on a fixed format id.
class VertexBuffers : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(MainWindow_Create(SIZE, SIZE, "vertex buffer test", 0));
        ASSERT_TRUE(GR_D3D_Init(SIZE, SIZE, 0));
        int index;
        // The function table belongs to the whole process and accepts a name twice, so registering
        // again would append a second set of rows. Finding vertex_begin means an earlier setup has
        // done it.
        if (!Code_FindFunction("vertex_begin", &index))
        {
            InitBufferFunctions();
            Function_VertexBuffer_Init();
            Function_VertexFormat_Init();
        }
    }
    static void TearDownTestSuite()
    {
        // What may live on the device is released first, then the device, then the window it draws
        // in. Textures and frozen vertex buffers need the device to still be there.
        VertexBuffer_DeleteAll();
        VertexFormat_FreeAll();
        Buffer_FreeAll();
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
        GR_D3D_Finish_Frame(false);
        VertexBuffer_DeleteAll();
        Buffer_FreeAll();
        RuntimeError_Reset();
    }
    // Misuse here ends the game; the game is started again so that every report shows.
    static double Call(const char* name, const std::vector<CArg>& args = {})
    {
        // The result is read before the error state is cleared, so a refused call still hands back
        // its value, such as -1 for a buffer that could not be made.
        double r = CallBuiltin(name, args).Real();
        RuntimeError_Reset();
        return r;
    }
    // A finished format of the add calls named.
    static int Format(const std::vector<const char*>& adds)
    {
        // Suits only add functions without arguments, since each is called by name alone. An empty
        // list gives a format of stride 0. A format still open makes the begin fail.
        Call("vertex_format_begin");
        for (const char* add : adds)
            Call(add);
        return static_cast<int>(Call("vertex_format_end"));
    }
    uint32_t At(int x, int y)
    {
        // Draws may still wait in the batch; without the flush the pixel would be read as it was
        // before them.
        Graphics::FlushBatch();
        std::vector<uint32_t> p = ReadBack(x, y, 1, 1);
        // A failed read gives a colour that no test expects, so the comparison fails instead of
        // passing by chance.
        return p.empty() ? 0xDEADBEEFu : p[0];
    }
    // Two triangles of (x1, y1)-(x2, y2): position, colour, texture coordinate.
    static void Quad(int vb, int format, float x1, float y1, float x2, float y2, uint32_t argb)
    {
        Call("vertex_begin", {vb, format});
        const float corner[6][4] = {{x1, y1, 0, 0}, {x2, y1, 1, 0}, {x1, y2, 0, 1},
                                    {x2, y1, 1, 0}, {x2, y2, 1, 1}, {x1, y2, 0, 1}};
        for (const auto& c : corner)
        {
            Call("vertex_position", {vb, c[0], c[1]});
            Call("vertex_argb", {vb, static_cast<double>(argb)});
            Call("vertex_texcoord", {vb, c[2], c[3]});
        }
        Call("vertex_end", {vb});
    }
};

TEST_F(VertexBuffers, FormatsLayOutTheirElementsAndRefuseMisuse)
{
    int first =
        Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_textcoord"});
    int second = Format({});
    EXPECT_EQ(second, first + 1);
    EXPECT_NE(first & VERTEX_FORMAT_ID_BIT, 0);
    const CVertexFormat* f = VertexFormat_Get(first);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_ElementCount, 3);
    // Position takes two floats, 8 bytes, so colour starts at 8. Its 4 bytes put the texture
    // coordinate at 12, whose own 8 bytes end the vertex at 20.
    EXPECT_EQ(f->m_Elements[1].offset, 8);
    EXPECT_EQ(f->m_Elements[2].offset, 12);
    EXPECT_EQ(f->m_Stride, 20);
    EXPECT_EQ(VertexFormat_Get(second)->m_Stride, 0);
    EXPECT_EQ(VertexFormat_Get(first & ~VERTEX_FORMAT_ID_BIT), nullptr);
    EXPECT_EQ(VertexFormat_Get(second + 1), nullptr);

    CConsoleCapture out(OutputConsole);
    // The misuse runs in the order of the expected texts: an add with no format open, a begin
    // while one is open, then custom adds with a text as type, with type 7 and with usage 15.
    // Those three take up no element, or more than one of the 33 adds below would be refused.
    Call("vertex_format_add_normal");
    Call("vertex_format_begin");
    Call("vertex_format_begin");
    Call("vertex_format_add_custom", {"1", 1});
    Call("vertex_format_add_custom", {7, 1});
    Call("vertex_format_add_custom", {1, 15});
    // A format holds at most 32 elements, so only the last of these adds is refused. The format
    // stays open, and the next vertex_format_end still finishes it.
    for (int i = 0; i < 33; ++i)
        Call("vertex_format_add_custom", {4, 5});
    int big = static_cast<int>(Call("vertex_format_end"));
    Call("vertex_format_end");
    EXPECT_EQ(ErrorReport_Messages(out.Text()),
              "ERROR!!! :: vertex_format_add_normal(): haven't started a new format.\n"
              "ERROR!!! :: vertex_format_begin(): Can't start a new format, still creating another one.\n"
              "ERROR!!! :: vertex_format_add_custom(): incorrect formats.\n"
              "ERROR!!! :: vertex_format_add_custom(): illegal types\n"
              "ERROR!!! :: vertex_format_add_custom(): illegal usage\n"
              "ERROR!!! :: vertex_format_add_custom(): Too many elements\n"
              "ERROR!!! :: vertex_format_end(): Can't end format, you haven't started one yet.\n");
    ASSERT_NE(VertexFormat_Get(big), nullptr);
    EXPECT_EQ(VertexFormat_Get(big)->m_ElementCount, 32);
    // An element of type 4 takes 16 bytes, which makes 512.
    EXPECT_EQ(VertexFormat_Get(big)->m_Stride, 32 * 16);
}

TEST_F(VertexBuffers, TheBuilderChecksEveryElement)
{
    int pc = Format({"vertex_format_add_position", "vertex_format_add_colour"});
    int vb = static_cast<int>(Call("vertex_create_buffer"));
    CConsoleCapture out(OutputConsole);
    Call("vertex_position", {vb, 1, 2});
    Call("vertex_begin", {vb, pc});
    // Any order within a vertex; an element twice is refused and writes nothing.
    Call("vertex_colour", {vb, 0x0000FF, 1});
    // Completes vertex 0, which began with its colour: a vertex is done once each element of the
    // format has been written.
    Call("vertex_position", {vb, 1, 2});
    Call("vertex_position", {vb, 3, 4});
    Call("vertex_texcoord", {vb, 0, 0});
    // The first pass finds vertex 1 half written with position (3, 4), so (5, 6) is refused and
    // the colour completes it. The second pass writes all of vertex 2.
    for (int i = 0; i < 2; ++i)
    {
        Call("vertex_position", {vb, 5, 6});
        Call("vertex_argb", {vb, 2148606515.0});
    }
    Call("vertex_position", {vb, 7, 8});
    EXPECT_EQ(Call("vertex_get_number", {vb}), 3);
    // Refused, because vertex 3 has a position but no colour. The buffer stays open, so the next
    // call can supply the colour and the second end succeeds with 4 vertices.
    Call("vertex_end", {vb});
    Call("vertex_argb", {vb, 0});
    Call("vertex_end", {vb});
    // The buffer is finished, so only primitive type 6 is at fault here. The id vb + 1 names no
    // buffer yet, and the one created for the last submit has never been through vertex_begin and
    // vertex_end.
    Call("vertex_submit", {vb, 6, -1});
    Call("vertex_submit", {vb + 1, 4, -1});
    Call("vertex_get_number", {vb + 1});
    Call("vertex_submit", {Call("vertex_create_buffer"), 4, -1});
    EXPECT_EQ(ErrorReport_Messages(out.Text()),
              "ERROR!!! :: VERTEX BUILDER: Must use vertex_begin() before writing to buffer\n"
              "ERROR!!! :: VERTEX BUILDER: Vertex format does not contain selected type.\n\n\n"
              "ERROR!!! :: VERTEX BUILDER: element already written, must write the whole vertex first\n\n\n"
              "ERROR!!! :: vertex_end: Must finish writing vertex before end.\n"
              "ERROR!!! :: vertex_submit: Primitive type error.\n"
              "ERROR!!! :: vertex_submit: Illegal vertex buffer specified.\n"
              "ERROR!!! :: vertex_get_number: specified vertex buffer doesn't exists\n"
              "ERROR!!! :: vertex_submit: Must finish with vertex_end() before submitting.\n");
    CVertexBuffer* b = VertexBuffer_Get(vb);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_VertexCount, 4);
    float xy[2];
    uint32_t argb;
    std::memcpy(xy, b->m_pData, 8);
    std::memcpy(&argb, b->m_pData + 8, 4);
    EXPECT_EQ(xy[0], 1);
    EXPECT_EQ(xy[1], 2);
    EXPECT_EQ(argb, 0xFFFF0000u); // the script's blue-green-red turned around
    // Vertex 1 starts at byte 12, so its colour is at 20. The 2148606515 written above is
    // 0x80112233, which vertex_argb stores unchanged, unlike vertex_colour.
    std::memcpy(&argb, b->m_pData + 12 + 8, 4);
    EXPECT_EQ(argb, 0x80112233u);
}

TEST_F(VertexBuffers, TheBlockGrowsByHalfAndAVertex)
{
    int f = Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_textcoord"});
    int vb = static_cast<int>(Call("vertex_create_buffer_ext", {10}));
    CVertexBuffer* b = VertexBuffer_Get(vb);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_Capacity, 256u);
    Call("vertex_begin", {vb, f});
    for (int i = 0; i < 40; ++i)
    {
        Call("vertex_position", {vb, i, i});
        Call("vertex_argb", {vb, 0});
        Call("vertex_texcoord", {vb, 0, 0});
        if (i == 11)
        {
            EXPECT_EQ(b->m_Capacity, 256u);
        }
        if (i == 12)
        {
            // Twelve vertices of 20 bytes take 240 and fit. The 13th would end at 260, so the
            // block grows by half its size plus one vertex: 256 + 128 + 20 = 404.
            EXPECT_EQ(b->m_Capacity, 404u);
        }
    }
    Call("vertex_end", {vb});
    EXPECT_EQ(Call("vertex_get_number", {vb}), 40);
    // By the same rule 404 becomes 626 and then 959, enough for the 800 bytes of 40 vertices.
    EXPECT_GE(b->m_Capacity, 800u);
}

TEST_F(VertexBuffers, TwoTrianglesDrawWithAndWithoutATexture)
{
    int f = Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_textcoord"});
    int plain = static_cast<int>(Call("vertex_create_buffer"));
    Quad(plain, f, 2, 2, 14, 14, 0xFF00FF00u);
    Call("vertex_submit", {plain, 4, -1});
    // A texture of one red pixel, tinted by nothing (white vertices).
    uint32_t red = 0xFFFF0000u;
    int texture = GR_Texture_Create(1, 1, &red, 4);
    ASSERT_GE(texture, 0);
    int textured = static_cast<int>(Call("vertex_create_buffer"));
    Quad(textured, f, 18, 18, 30, 30, 0xFFFFFFFFu);
    Call("vertex_submit", {textured, 4, texture});
    // The first two points are the centres of the quads. (16, 16) lies in the gap between them and
    // (1, 1) outside both, so a quad drawn too large would show.
    EXPECT_EQ(At(8, 8), 0xFF00FF00u);
    EXPECT_EQ(At(24, 24), 0xFFFF0000u);
    EXPECT_EQ(At(16, 16), BLACK);
    EXPECT_EQ(At(1, 1), BLACK);

    // Frozen, it draws the same from its device buffer and can no longer be written.
    GR_Draw_Clear(0x000000);
    // The picture has just been cleared, so green at (8, 8) can only come from the submit after
    // the freeze. Freezing gives up the block in memory but keeps the vertex count.
    Call("vertex_freeze", {plain});
    EXPECT_EQ(VertexBuffer_Get(plain)->m_pData, nullptr);
    Call("vertex_submit", {plain, 4, -1});
    EXPECT_EQ(At(8, 8), 0xFF00FF00u);
    EXPECT_EQ(Call("vertex_get_number", {plain}), 6);
    CConsoleCapture out(OutputConsole);
    Call("vertex_position", {plain, 0, 0});
    Call("vertex_begin", {plain, f});
    Call("vertex_freeze", {plain});
    EXPECT_EQ(ErrorReport_Messages(out.Text()),
              "ERROR!!! :: VERTEX BUILDER: Illegal vertex buffer specified.\n"
              "ERROR!!! :: vertex_begin: Illegal vertex buffer specified.\n"
              "ERROR!!! :: vertex_freeze: Illegal vertex buffer specified.\n");
    GR_Texture_Free(texture);
}

TEST_F(VertexBuffers, ABufferMadeFromBytesGivesTheSameBytesBack)
{
    int f = Format({"vertex_format_add_position_3d", "vertex_format_add_normal", "vertex_format_add_colour"});
    const int stride = 28, count = 5;
    int buffer = static_cast<int>(Call("buffer_create", {stride * count, 1, 1}));
    // 37 is odd, so the pattern 11, 48, 85 and on repeats no value within these 140 bytes, and a
    // copy that is shifted or drops a byte is noticed.
    for (int i = 0; i < stride * count; ++i)
        Call("buffer_write", {buffer, 1, (i * 37 + 11) & 0xFF});
    int vb = static_cast<int>(Call("vertex_create_buffer_from_buffer", {buffer, f}));
    ASSERT_GE(vb, 0);
    EXPECT_EQ(Call("vertex_get_number", {vb}), count);

    int back = static_cast<int>(Call("buffer_create_from_vertex_buffer", {vb, 1, 1}));
    ASSERT_GE(back, 0);
    ASSERT_EQ(Buffer_Get(back)->m_Size, stride * count);
    EXPECT_EQ(std::memcmp(Buffer_Get(back)->m_pData, Buffer_Get(buffer)->m_pData, stride * count), 0);

    // A range: vertices 1..3 from offset 28 of the source, and copied into a buffer at 4.
    int part = static_cast<int>(Call("vertex_create_buffer_from_buffer_ext", {buffer, f, stride, 3}));
    ASSERT_GE(part, 0);
    // Asks for 9 vertices from vertex 1 of a buffer of 3, so the count is cut to the 2 that
    // remain. They are source vertices 2 and 3, which begin at byte 56.
    int ext = static_cast<int>(Call("buffer_create_from_vertex_buffer_ext", {part, 1, 1, 1, 9}));
    ASSERT_GE(ext, 0);
    ASSERT_EQ(Buffer_Get(ext)->m_Size, stride * 2);
    EXPECT_EQ(std::memcmp(Buffer_Get(ext)->m_pData, Buffer_Get(buffer)->m_pData + 2 * stride, 2 * stride), 0);
    int dest = static_cast<int>(Call("buffer_create", {4, 1, 1}));
    Call("buffer_copy_from_vertex_buffer", {vb, 0, count, dest, 4});
    // The destination was made with 4 bytes, so the copy has to grow it to at least 144.
    ASSERT_GE(Buffer_Get(dest)->m_Size, 4 + stride * count);
    EXPECT_EQ(std::memcmp(Buffer_Get(dest)->m_pData + 4, Buffer_Get(buffer)->m_pData, stride * count), 0);

    // Too few bytes for a vertex; bad ids and ranges are refused with their texts.
    int small = static_cast<int>(Call("buffer_create", {10, 1, 1}));
    for (int i = 0; i < 10; ++i)
        Call("buffer_write", {small, 1, i});
    int empty = static_cast<int>(
        Call("vertex_create_buffer_from_buffer", {small, Format({"vertex_format_add_position_3d"})}));
    EXPECT_EQ(Call("vertex_get_number", {empty}), 0);
    CConsoleCapture out(OutputConsole);
    EXPECT_EQ(Call("buffer_create_from_vertex_buffer", {empty, 1, 1}), -1);
    EXPECT_EQ(Call("buffer_create_from_vertex_buffer", {99, 1, 1}), -1);
    EXPECT_EQ(Call("buffer_create_from_vertex_buffer", {vb, 1, 2000}), -1);
    // The vertices are numbered 0 to 4, so a start of 5 is one past the last. A count of 0 is
    // refused as well, although one that is too large is cut.
    EXPECT_EQ(Call("buffer_create_from_vertex_buffer_ext", {vb, 1, 1, count, 1}), -1);
    EXPECT_EQ(Call("buffer_create_from_vertex_buffer_ext", {vb, 1, 1, 0, 0}), -1);
    Call("buffer_copy_from_vertex_buffer", {vb, 0, 1, 99, 0});
    EXPECT_EQ(Call("vertex_create_buffer_from_buffer", {99, f}), -1);
    EXPECT_EQ(Call("vertex_create_buffer_from_buffer", {buffer, 5}), -1);
    // In this direction the count is not cut: a million vertices from a source of 140 bytes are
    // refused.
    EXPECT_EQ(Call("vertex_create_buffer_from_buffer_ext", {buffer, f, 0, 1000000}), -1);
    Call("vertex_freeze", {vb});
    EXPECT_EQ(Call("buffer_create_from_vertex_buffer", {vb, 1, 1}), -1);
    EXPECT_EQ(
        ErrorReport_Messages(out.Text()),
        "ERROR!!! :: buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer.\n"
        "ERROR!!! :: buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.\n"
        "ERROR!!! :: buffer_create_from_vertex_buffer: Illegal alignment size\n"
        "ERROR!!! :: buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.\n"
        "ERROR!!! :: buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.\n"
        "ERROR!!! :: buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index\n"
        "ERROR!!! :: vertex_create_buffer_from_buffer: specified buffer doesn't exists\n"
        "ERROR!!! :: vertex_create_buffer_from_buffer: specified vertex format doesn't exist\n"
        "ERROR!!! :: vertex_create_buffer_from_buffer_ext: could not create vertex buffer\n"
        "ERROR!!! :: buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.\n");
}

TEST(VertexModules, RegisterTheirRowsInOrderWithTheirCounts)
{
    // A row's place in the table is the function's index, so the order matters as much as the
    // names. The counts include the buffer id: vertex_float4 takes the id and four numbers, so 5.
    const std::pair<const char*, int> expected[] = {
        {"vertex_create_buffer", 0},
        {"vertex_create_buffer_ext", 1},
        {"vertex_delete_buffer", 1},
        {"vertex_begin", 2},
        {"vertex_end", 1},
        {"vertex_position", 3},
        {"vertex_position_3d", 4},
        {"vertex_colour", 3},
        {"vertex_argb", 2},
        {"vertex_texcoord", 3},
        {"vertex_normal", 4},
        {"vertex_float1", 2},
        {"vertex_float2", 3},
        {"vertex_float3", 4},
        {"vertex_float4", 5},
        {"vertex_ubyte4", 5},
        {"vertex_submit", 3},
        {"vertex_freeze", 1},
        {"vertex_get_number", 1},
        {"vertex_create_buffer_from_buffer", 2},
        {"vertex_create_buffer_from_buffer_ext", 4},
        {"vertex_format_begin", 0},
        {"vertex_format_end", 0},
        {"vertex_format_add_position", 0},
        {"vertex_format_add_position_3d", 0},
        {"vertex_format_add_normal", 0},
        {"vertex_format_add_colour", 0},
        {"vertex_format_add_textcoord", 0},
        {"vertex_format_add_custom", 2},
    };
    // The process table is set aside and an empty one takes its place, so the rows start at 0 and
    // hold only what the two calls add.
    BuiltinFunctionTable saved = BuiltinTable;
    BuiltinTable = {nullptr, 0, 0};
    Function_VertexBuffer_Init();
    Function_VertexFormat_Init();
    ASSERT_EQ(BuiltinTable.count, static_cast<int>(std::size(expected)));
    for (int i = 0; i < BuiltinTable.count; ++i)
    {
        EXPECT_STREQ(BuiltinTable.items[i].name, expected[i].first) << "row " << i;
        EXPECT_EQ(BuiltinTable.items[i].argc, expected[i].second) << expected[i].first;
    }
    // Frees the rows made here; after the saved table is back, the same call would free the
    // process's own.
    BuiltinFunction_FreeAll();
    BuiltinTable = saved;
}
} // namespace
