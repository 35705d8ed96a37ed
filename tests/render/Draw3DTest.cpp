// The 3-D module: the matrix and frustum built-ins against numbers worked out by hand, the
// pieces a long primitive is sent in, and shapes read back from the OpenGL device (depth
// ordering, culling).
#include "host/Window.h"
#include "render/3d/Draw3D.h"
#include "render/3d/Lights3D.h"
#include "render/3d/Model3D.h"
#include "host/HostFiles.h"
#include "support/GameFolders.h"
#include "support/RecordingDevice.h"
#include "render/DrawState.h"
#include "render/Graphics.h"
#include "render/RenderState.h"
#include "render/Surface.h"
#include "render/TextureTable.h"
#include "render/Transform3D.h"
#include "RenderTestSupport.h"
#include "runtime/ArrayResult.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "support/BuiltinCall.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

// Appends the 3-D built-ins to BuiltinTable. Register3D calls it for the drawing tests, and the
// registration test calls it again on an emptied table.
void Function_3D_Init();

namespace
{
// Window, viewport and view area all use this side, so one room unit covers one pixel and a test
// can name a pixel by its room position.
constexpr int SIZE = 32;
// Colours read back are ARGB with alpha in the top byte, while draw colours are written blue,
// green, red: 0x0000FF is drawn as red and reads back as 0xFFFF0000.
constexpr uint32_t BLACK = 0xFF000000u;

// Both fixtures call this, one of them before each of its tests, so a lookup of d3d_start decides
// whether the whole set is already in the table.
void Register3D()
{
    int index;
    if (!Code_FindFunction("d3d_start", &index)) Function_3D_Init();
}

// The text pointer can be null. An empty string stands in for it, so callers can search the result
// without a check.
std::string LastError()
{
    return ErrorLastText != nullptr ? ErrorLastText : "";
}
// Clears the last report so that the next one, fatal or not, is recorded.
void ForgetErrors()
{
    // The flags and the text are cleared together. A text left behind could satisfy the next
    // search for a message, even if the call under test reported nothing.
    ErrorAborting = false;
    ErrorOccurred = false;
    if (ErrorLastText != nullptr) ErrorLastText[0] = '\0';
}

// Builds a script array argument from plain numbers. The local value is released only after the
// CArg has been made from it.
CArg Array(const std::vector<double>& values)
{
    VMValue v = {};
    MakeRealArrayResult(&v, static_cast<int>(values.size()), values.data());
    CArg arg(v);
    VMValue_Free(&v);
    return arg;
}

// Reads row 0 of an array result. Anything else, such as the result of a refused call, gives an
// empty vector, which the length check in ExpectValues then reports.
std::vector<double> Values(const CResult& r)
{
    std::vector<double> out;
    const VMValue& v = r.Value();
    if ((v.kind & VALUE_KIND_MASK) != VALUE_ARRAY || v.arr == nullptr || v.arr->rowCount < 1) return out;
    for (int i = 0; i < v.arr->rows[0].length; ++i)
        out.push_back(v.arr->rows[0].elements[i].real);
    return out;
}

// The tolerance grows with the expected number: 0.00001 around 0 and about 0.0058 around 576,
// which leaves room for single-precision matrix products. The size assertion leaves only this
// helper, so the calling test carries on with its next check.
void ExpectValues(const std::vector<double>& got, const std::vector<double>& want, const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5 * (1 + std::fabs(want[i]))) << what << ": element " << i;
}

// Matrices are flat lists of sixteen, row after row. Points multiply from the left as rows, so a
// translation sits in elements 12, 13 and 14.
const std::vector<double> IDENTITY = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Draws on a real window and device that are made once for the suite. The render settings are
// global, so SetUp puts them back for each test and a test may leave its own changes behind.
class Scene3D : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // The window comes before the device that draws into it, and the teardown runs the other
        // way round. A failed step stops the setup.
        ASSERT_TRUE(MainWindow_Create(SIZE, SIZE, "3-D test", 0));
        ASSERT_TRUE(GR_D3D_Init(SIZE, SIZE, 0));
        Register3D();
    }
    static void TearDownTestSuite()
    {
        // Surfaces and textures belong to the device, so they are released while it still exists.
        GR_Surface_Reset_Table();
        GR_Texture_Free_All();
        GR_D3D_Finish();
        MainWindow_Destroy();
    }
    void SetUp() override
    {
        ForgetErrors();
        // Render states, draw state, the transform stack and the world matrix outlast a test. They
        // are reset before the frame starts, so that the view and the clear below work from known
        // values.
        GR_State_Restore_All();
        GR_DrawState_Reset();
        GR_3D_Transform_Stack_Clear();
        GR_3D_Transform_Set(WorldTransform::Identity, 0, 0, 0, 0);
        GR_D3D_Start_Frame();
        GR_D3D_Set_Viewport(0, 0, SIZE, SIZE);
        GR_D3D_Set_View_Area(0, 0, SIZE, SIZE, 0);
        GR_Draw_Clear(0x000000);
        GR_Draw_Set_Colour(0xFFFFFF);
    }
    void TearDown() override
    {
        // Leaves 3-D mode even for tests that never entered it. Errors are forgotten last, which
        // also covers a report made by the calls above.
        CallBuiltin("d3d_end", {});
        GR_D3D_Finish_Frame(false);
        ForgetErrors();
    }
    uint32_t At(int x, int y)
    {
        // Primitives may still wait in the batch, so they are flushed before the pixel is read. A
        // failed read gives a marker that equals none of the colours the tests expect.
        Graphics::FlushBatch();
        std::vector<uint32_t> p = ReadBack(x, y, 1, 1);
        return p.empty() ? 0xDEADBEEFu : p[0];
    }
    // 3-D mode with the room seen straight on: room (x, y) is pixel (x, y), nearer is smaller z.
    void StartOrtho()
    {
        CallBuiltin("d3d_start", {});
        CallBuiltin("d3d_set_projection_ortho", {0, 0, SIZE, SIZE, 0});
    }
};

// Checks each matrix built-in against hand-worked numbers or against the transform calls that
// should give the same matrix, and then checks that bad arguments leave the world matrix alone.
TEST_F(Scene3D, MatrixBuiltinsGiveTheirNumbers)
{
    // matrix_build's rotation about z is the one the world transform sets.
    CallBuiltin("d3d_transform_set_rotation_z", {90});
    // The index is cut to a whole number, so 2.9 reads matrix 2, the world matrix that the
    // d3d_transform calls change.
    const std::vector<double> rz = Values(CallBuiltin("matrix_get", {2.9}));
    ExpectValues(rz, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "rotation_z(90)");
    // The arguments of matrix_build are position, angles about x, y and z in degrees, then scale,
    // three numbers each.
    ExpectValues(Values(CallBuiltin("matrix_build", {0, 0, 0, 0, 0, 90, 1, 1, 1})), rz, "matrix_build z");

    struct Case
    {
        const char* what;
        std::vector<CArg> args;
        std::vector<double> want;
    };
    // The factor is pi / 180 rounded to single precision. For 30 degrees c is about 0.866 and s is
    // 0.5.
    const float c = std::cos(30 * 0.01745329238474369f), s = std::sin(30 * 0.01745329238474369f);
    // In the moved and scaled case the offset itself is not scaled: the point (1, 1, 1) becomes (2
    // + 5, 3 + 6, 4 + 7) = (7, 9, 11).
    const Case builds[] = {
        {"identity", {0, 0, 0, 0, 0, 0, 1, 1, 1}, IDENTITY},
        {"moved and scaled", {5, 6, 7, 0, 0, 0, 2, 3, 4}, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1}},
        {"about x", {0, 0, 0, 30, 0, 0, 1, 1, 1}, {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1}},
        {"about y", {0, 0, 0, 0, 30, 0, 1, 1, 1}, {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1}},
    };
    for (const Case& b : builds)
        ExpectValues(Values(CallBuiltin("matrix_build", b.args)), b.want, b.what);

    // A point is turned about y first, then x: the product of the world transforms.
    CallBuiltin("d3d_transform_set_rotation_y", {40});
    // Each add call applies after what is already there. The order here is y, x, z, scale, move,
    // while matrix_build takes its angles in the order x, y, z, hence 25, 40, 10 below.
    CallBuiltin("d3d_transform_add_rotation_x", {25});
    CallBuiltin("d3d_transform_add_rotation_z", {10});
    CallBuiltin("d3d_transform_add_scaling", {2, 3, 4});
    CallBuiltin("d3d_transform_add_translation", {1, 2, 3});
    ExpectValues(Values(CallBuiltin("matrix_build", {1, 2, 3, 25, 40, 10, 2, 3, 4})),
                 Values(CallBuiltin("matrix_get", {2})), "matrix_build in full");

    // Sixteen different numbers, so that a transposed matrix or swapped operands cannot give the
    // same product by chance.
    const std::vector<double> m = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ExpectValues(Values(CallBuiltin("matrix_multiply", {Array(IDENTITY), Array(m)})), m, "identity x M");
    ExpectValues(Values(CallBuiltin("matrix_multiply", {Array(m), Array(IDENTITY)})), m, "M x identity");
    // The left matrix applies first. Only the last row of the product differs from m; its first
    // element is 10 x 1 + 20 x 5 + 30 x 9 + 13 = 393.
    const std::vector<double> t = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    ExpectValues(Values(CallBuiltin("matrix_multiply", {Array(t), Array(m)})),
                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 393, 454, 515, 576}, "translation x M");

    // Sets the world matrix directly. The vertex (1, 0, 0) then moves by (10, 20, 30) to (11, 20,
    // 30), and this matrix is also what the refusals below must leave in place.
    CallBuiltin("matrix_set", {2, Array(t)});
    ExpectValues(Values(CallBuiltin("matrix_get", {2})), t, "matrix_set");
    ExpectValues(Values(CallBuiltin("d3d_transform_vertex", {1, 0, 0})), {11, 20, 30}, "transform_vertex");

    // Refusals, each with its message, change nothing.
    struct Refusal
    {
        // The message is looked for anywhere in the error text, so the wording around it may vary.
        const char* name;
        std::vector<CArg> args;
        const char* message;
    };
    // One element short of a full matrix.
    std::vector<double> fifteen(15, 0.0);
    // Covers indexes on both sides of 0 to 2, missing arguments, strings where numbers are wanted
    // and arrays of the wrong length. A string such as "2" is refused and not converted to a
    // number.
    const Refusal refusals[] = {
        {"matrix_get", {3}, "Illegal matrix type"},
        {"matrix_get", {-1}, "Illegal matrix type"},
        {"matrix_get", {"2"}, "Illegal argument type"},
        {"matrix_get", {}, "Illegal argument count"},
        {"matrix_set", {2, Array(fifteen)}, "Illegal matrix"},
        {"matrix_set", {2, 5}, "Illegal argument type"},
        {"matrix_build", {0, 0, 0, 0, 0, 0, 1, 1}, "Illegal argument count or type"},
        {"matrix_build", {0, 0, 0, 0, 0, 0, 1, 1, "1"}, "Illegal argument type"},
        {"matrix_multiply", {Array(m), Array(fifteen)}, "Illegal matrix"},
        {"matrix_multiply", {Array(m), 1}, "Illegal argument type"},
        {"d3d_transform_vertex", {1, "0", 0}, "Illegal argument type"},
        {"frustum_build", {1}, "Illegal argument count or type"},
        {"frustum_test_sphere", {"1", 0, 0, 0}, "Illegal argument type"},
        {"draw_enable_alphablend", {"x"}, "Illegal argument type: true/false expected"},
    };
    for (const Refusal& r : refusals)
    {
        // Several cases share a message, so the previous text has to go, or a call that reports
        // nothing would still pass.
        ForgetErrors();
        CallBuiltin(r.name, r.args);
        EXPECT_EQ(LastError().find(r.message) != std::string::npos, true) << r.name << ": " << LastError();
    }
    ForgetErrors();
    ExpectValues(Values(CallBuiltin("matrix_get", {2})), t, "after the refusals");
}

// Every pushed matrix carries its own number as its x translation, so element 12 of the world
// matrix tells which entry came back.
TEST_F(Scene3D, TransformStackHoldsFiftyOneMatrices)
{
    EXPECT_EQ(CallBuiltin("d3d_transform_stack_empty", {}).Real(), 1);
    EXPECT_EQ(CallBuiltin("d3d_transform_stack_top", {}).Real(), 0);
    for (int i = 0; i < 51; ++i)
    {
        CallBuiltin("d3d_transform_set_translation", {i, 0, 0});
        ASSERT_EQ(CallBuiltin("d3d_transform_stack_push", {}).Real(), 1) << i;
    }
    // The 52nd push answers 0 and must not overwrite anything: the top is still entry 50, as the
    // next lines show.
    EXPECT_EQ(CallBuiltin("d3d_transform_stack_push", {}).Real(), 0);
    CallBuiltin("d3d_transform_set_identity", {});
    // Top copies entry 50 into the world matrix but leaves it on the stack.
    EXPECT_EQ(CallBuiltin("d3d_transform_stack_top", {}).Real(), 1);
    EXPECT_EQ(Values(CallBuiltin("matrix_get", {2}))[12], 50);
    // Discard removes entry 50 without loading it, so the pops below begin at 49.
    EXPECT_EQ(CallBuiltin("d3d_transform_stack_discard", {}).Real(), 1);
    for (int i = 49; i >= 0; --i)
    {
        ASSERT_EQ(CallBuiltin("d3d_transform_stack_pop", {}).Real(), 1) << i;
        EXPECT_EQ(Values(CallBuiltin("matrix_get", {2}))[12], i);
    }
    // A pop from the empty stack answers 0 and leaves the world matrix as the last good pop set
    // it.
    EXPECT_EQ(CallBuiltin("d3d_transform_stack_pop", {}).Real(), 0);
    EXPECT_EQ(Values(CallBuiltin("matrix_get", {2}))[12], 0);
}

TEST_F(Scene3D, FrustumOfTheOrthographicRoomView)
{
    // Before any build every plane is zero: everything passes.
    CallBuiltin("d3d_set_projection_ortho", {0, 0, 640, 480, 0});
    // The sphere lies far left of the room and still passes, because setting a projection does not
    // touch the planes. Only frustum_build derives them, so this check has to come before the
    // build.
    EXPECT_EQ(CallBuiltin("frustum_test_sphere", {-1000, 0, 0, 1}).Real(), 1);
    EXPECT_EQ(CallBuiltin("frustum_build", {}).Real(), 0);
    EXPECT_EQ(CallBuiltin("frustum_test_sphere", {320, 240, 0, 1}).Real(), 1);
    // The centre is 100 units left of the room and the radius is 10, so the whole sphere is
    // outside.
    EXPECT_EQ(CallBuiltin("frustum_test_sphere", {-100, 240, 0, 10}).Real(), 0);
    // The projection carries the half-pixel shift: half of a 20-unit pixel on this 32-pixel view.
    EXPECT_EQ(CallBuiltin("frustum_test_sphere", {-5, 240, 0, 20}).Real(), 1);
    // The view shows 640 units on 32 pixels, 20 units each, and the shift puts the left plane at x
    // = 10. A centre at -5 is then 15 units outside: radius 20 reaches in and radius 10 does not.
    // Without the shift both would pass.
    EXPECT_EQ(CallBuiltin("frustum_test_sphere", {-5, 240, 0, 10}).Real(), 0);
    // Here the centre is 20 units below the bottom edge at 480, twice the radius.
    EXPECT_EQ(CallBuiltin("frustum_test_sphere", {320, 500, 0, 10}).Real(), 0);
    // Centred in x and y, so only the far plane can reject this one.
    EXPECT_EQ(CallBuiltin("frustum_test_sphere", {320, 240, 17000, 10}).Real(), 0);
}

// Collects what ended primitives hand over instead of drawing them.
class CCollector : public CPrimitiveSink
{
  public:
    // Takes a copy of the vertices, because the array belongs to the caller and the checks run
    // after the primitive has ended. One call adds one entry to both lists.
    void Record(int kind, int count, const Vertex3D* v) override
    {
        kinds.push_back(kind);
        pieces.emplace_back(v, v + count);
    }
    std::vector<int> kinds;
    std::vector<std::vector<Vertex3D>> pieces;
};

TEST_F(Scene3D, LongPrimitivesGoInSeamlessPieces)
{
    // The counts are the sizes of the pieces in the order they are sent.
    struct Case
    {
        int kind, vertices;
        std::vector<size_t> counts;
    };
    // A piece holds at most 1000 vertices. Triangles (4) are cut at 999, a multiple of 3. A
    // triangle strip (5) of 1500 sends 1000, then 2 repeated and 500 new ones. A line strip (3)
    // repeats one: 1000, 1 + 999, 1 + 501. A fan (6) repeats its centre and last vertex. Exactly
    // 1000 points (1) leave no empty second piece, and 7 sends nothing.
    const Case cases[] = {
        {4, 1002, {999, 3}},  {5, 1500, {1000, 502}}, {3, 2500, {1000, 1000, 502}},
        {6, 1001, {1000, 3}}, {1, 1000, {1000}},      {7, 10, {}},
    };
    for (const Case& c : cases)
    {
        CCollector sink;
        GR_3D_Set_Recording_Target(&sink);
        GR_3D_Primitive_Begin(c.kind, -1);
        // The x coordinate is the vertex's index, which lets the checks below name the vertices
        // that were repeated.
        for (int i = 0; i < c.vertices; ++i)
            GR_3D_Vertex(static_cast<float>(i), 0, 0);
        GR_3D_Primitive_End();
        // The sink is local to this loop, so the global target must let go of it before it is
        // destroyed.
        GR_3D_Set_Recording_Target(nullptr);
        ASSERT_EQ(sink.pieces.size(), c.counts.size()) << "kind " << c.kind;
        for (size_t p = 0; p < c.counts.size(); ++p)
            EXPECT_EQ(sink.pieces[p].size(), c.counts[p]) << "kind " << c.kind << " piece " << p;
        if (c.kind == 5) // the strip goes on from the last two vertices
        {
            EXPECT_EQ(sink.pieces[1][0].x, 998);
            EXPECT_EQ(sink.pieces[1][1].x, 999);
        }
        if (c.kind == 3)
        {
            // The line strip goes on from its last vertex. Without the repeat the segment from 999
            // to 1000 would be missing.
            EXPECT_EQ(sink.pieces[1][0].x, 999);
        }
        if (c.kind == 6) // the fan keeps its centre
        {
            // The second fan piece starts with centre 0 and then 999, the last rim vertex sent, so
            // the triangle between 999 and 1000 is not lost.
            EXPECT_EQ(sink.pieces[1][0].x, 0);
            EXPECT_EQ(sink.pieces[1][1].x, 999);
        }
    }

    // A second end sends the same vertices again; colours follow their rules.
    CCollector sink;
    GR_3D_Set_Recording_Target(&sink);
    GR_Draw_Set_Colour(0x00FF00);
    GR_3D_Primitive_Begin(2, -1);
    GR_3D_Vertex(0, 0, 0);
    GR_3D_Vertex_Colour(1, 0, 0, 0x0000FF, 1);
    GR_3D_Vertex_Colour(1, 0, 0, 0x0000FE, 2);
    GR_3D_Vertex_Normal_Colour(1, 0, 0, 0, 0, 1, 0xFF0000, -1);
    GR_3D_Primitive_End();
    GR_3D_Primitive_End();
    GR_3D_Set_Recording_Target(nullptr);
    ASSERT_EQ(sink.pieces.size(), 2u);
    ASSERT_EQ(sink.pieces[1].size(), 4u);
    // A vertex without a colour of its own takes the draw colour with its lowest bit cleared. For
    // pure green that bit is already 0.
    EXPECT_EQ(sink.pieces[1][0].colour, 0xFF00FF00u & ~1u);
    EXPECT_EQ(sink.pieces[1][1].colour, 0xFFFF0000u);
    // The alpha of 2 is limited to 1. Red 0xFE becomes 0xFF because an explicit colour has bit 16,
    // the lowest bit of red, set.
    EXPECT_EQ(sink.pieces[1][2].colour, 0xFFFF0000u);
    // An alpha of -1 is limited to 0. Blue stays 0xFF, and the set bit 16 shows up as a red of 1.
    EXPECT_EQ(sink.pieces[1][3].colour, 0x000000FFu | 0x10000u);
}

TEST_F(Scene3D, ShapesHaveTheirVertexCounts)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough, since none of the lambdas captures anything.
        void (*draw)();
        std::vector<size_t> counts;
    };
    // A block is 6 faces of 2 triangles, 36 vertices. Steps are kept between 3 and 128: the
    // cylinder of 2 steps gets a side strip of 2 x (3 + 1) = 8 and caps of 1 + 3 + 1 = 5, the one
    // of 1000 gets 2 x 129 = 258. An ellipsoid sends one strip per ring, with half the steps
    // rounded up as rings: 5 steps give 3 strips of 2 x 6 = 12. A wall without length sends
    // nothing.
    const Case cases[] = {
        {"block", [] { GR_3D_Draw_Block(0, 0, 0, 1, 1, 1, -1, 1, 1); }, {36}},
        {"closed cylinder of 2 steps",
         [] { GR_3D_Draw_Cylinder(0, 0, 0, 1, 1, 1, -1, 1, 1, true, 2); },
         {5, 8, 5}},
        {"open cylinder of 1000 steps",
         [] { GR_3D_Draw_Cylinder(0, 0, 0, 1, 1, 1, -1, 1, 1, false, 1000); },
         {258}},
        {"closed cone", [] { GR_3D_Draw_Cone(0, 0, 0, 1, 1, 1, -1, 1, 1, true, 4); }, {10, 6}},
        {"ellipsoid of 3 steps", [] { GR_3D_Draw_Ellipsoid(0, 0, 0, 1, 1, 1, -1, 1, 1, 3); }, {8, 8}},
        {"ellipsoid of 4 steps", [] { GR_3D_Draw_Ellipsoid(0, 0, 0, 1, 1, 1, -1, 1, 1, 4); }, {10, 10}},
        {"ellipsoid of 5 steps", [] { GR_3D_Draw_Ellipsoid(0, 0, 0, 1, 1, 1, -1, 1, 1, 5); }, {12, 12, 12}},
        {"wall", [] { GR_3D_Draw_Wall(0, 0, 0, 3, 4, 1, -1, 1, 1); }, {4}},
        {"wall without length", [] { GR_3D_Draw_Wall(1, 1, 0, 1, 1, 1, -1, 1, 1); }, {}},
        {"floor", [] { GR_3D_Draw_Floor(0, 0, 0, 1, 1, 1, -1, 1, 1); }, {4}},
    };
    // Starts with repeat off, so the check in the loop notices a shape that leaves the setting
    // switched on.
    GR_Texture_Set_Repeat(false);
    for (const Case& c : cases)
    {
        CCollector sink;
        GR_3D_Set_Recording_Target(&sink);
        c.draw();
        GR_3D_Set_Recording_Target(nullptr);
        ASSERT_EQ(sink.pieces.size(), c.counts.size()) << c.what;
        for (size_t p = 0; p < c.counts.size(); ++p)
            EXPECT_EQ(sink.pieces[p].size(), c.counts[p]) << c.what << " piece " << p;
        EXPECT_FALSE(GR_Texture_Get_Repeat()) << c.what;
    }

    // The wall's normal lies in the ground plane, at right angles to the wall.
    CCollector sink;
    // The pieces arrive as wall (0), top cap (1), cylinder side (2) and bottom cap (3), and the
    // indexes below rely on that order.
    GR_3D_Set_Recording_Target(&sink);
    GR_3D_Draw_Wall(0, 0, 0, 3, 4, 1, -1, 2, 1);
    GR_3D_Draw_Cylinder(0, 0, 0, 2, 2, 1, -1, 1, 1, true, 4);
    GR_3D_Set_Recording_Target(nullptr);
    const Vertex3D& w = sink.pieces[0][2];
    // The wall runs from (0, 0) to (3, 4) and is 5 long, so its normal is (4 / 5, -3 / 5).
    EXPECT_FLOAT_EQ(w.nx, 0.8f);
    EXPECT_FLOAT_EQ(w.ny, -0.6f);
    // The third vertex carries the full horizontal repeat of 2.
    EXPECT_EQ(w.u, 2);
    // The bottom cap runs its rim backwards.
    const std::vector<Vertex3D>& top = sink.pieces[1];
    const std::vector<Vertex3D>& bottom = sink.pieces[3];
    // Index 0 of a cap is its centre and 1 to 5 are the rim, closed on itself. Rim vertex 2 of the
    // top therefore lies over 6 - 2 = 4 of the bottom. Running backwards turns the bottom's
    // triangles round, to go with its normal of -1.
    EXPECT_NEAR(top[2].y, bottom[4].y, 1e-6);
    EXPECT_NEAR(top[2].x, bottom[4].x, 1e-6);
    EXPECT_EQ(bottom[0].nz, -1);
}

TEST_F(Scene3D, NearerShapeHidesTheFartherInEitherOrder)
{
    StartOrtho();
    for (int order = 0; order < 2; ++order)
    {
        GR_Draw_Clear(0x000000);
        for (int k = 0; k < 2; ++k)
        {
            // Order 0 draws the near block first and order 1 draws it second. The expected picture
            // is the same for both, so it cannot come from drawing order.
            const bool nearOne = (k == 0) == (order == 0);
            GR_Draw_Set_Colour(nearOne ? 0x0000FF : 0xFF0000);
            // The blocks span depths 10 to 15 and 20 to 25. They do not overlap, so the depth test
            // has a clear answer at every shared pixel.
            const float z = nearOne ? 10.0f : 20.0f;
            GR_3D_Draw_Block(4, 4, z, 20, 20, z + 5, -1, 1, 1);
        }
        EXPECT_EQ(At(10, 10), 0xFFFF0000u) << "order " << order; // red: the nearer block
        EXPECT_EQ(At(26, 26), BLACK);
    }
    // Without hidden-surface removal the last one drawn wins.
    CallBuiltin("d3d_set_hidden", {0});
    GR_Draw_Set_Colour(0x0000FF);
    GR_3D_Draw_Block(4, 4, 10, 20, 20, 15, -1, 1, 1);
    GR_Draw_Set_Colour(0xFF0000);
    GR_3D_Draw_Block(4, 4, 20, 20, 20, 25, -1, 1, 1);
    EXPECT_EQ(At(10, 10), 0xFF0000FEu); // shapes clear the lowest bit of their colour
}

TEST_F(Scene3D, FlatShadingTakesTheFirstVertex)
{
    StartOrtho();
    // Red sits at the top left, green at the top right and blue at the bottom left, each corner in
    // a colour of its own.
    auto triangle = []
    {
        GR_Draw_Clear(0x000000);
        GR_3D_Primitive_Begin(4, -1);
        GR_3D_Vertex_Colour(0, 0, 0, 0x0000FF, 1);
        GR_3D_Vertex_Colour(32, 0, 0, 0x00FF00, 1);
        GR_3D_Vertex_Colour(0, 32, 0, 0xFF0000, 1);
        GR_3D_Primitive_End();
    };
    CallBuiltin("d3d_set_shading", {0});
    triangle();
    // The two probes lie near the blue and the green corner, yet flat shading shows the first
    // vertex's red at both. OpenGL by default takes the last vertex of a triangle, which would
    // give blue here.
    EXPECT_EQ(At(2, 26), 0xFFFF0000u);
    EXPECT_EQ(At(26, 2), 0xFFFF0000u);
    CallBuiltin("d3d_set_shading", {1});
    triangle();
    // Near the third vertex blue weighs about 26 / 32, some 207 of 255, which is above the bound
    // of 192.
    EXPECT_GT(At(2, 26) & 0xFF, 0xC0u) << "smooth: blue near the third vertex";
}

TEST_F(Scene3D, CullingDropsBackFaces)
{
    StartOrtho();
    // Unreversed, the corners go right and then down, which is clockwise on the screen. Swapping
    // the last two turns the triangle round without changing the pixels it covers.
    auto triangle = [](bool reversed)
    {
        GR_3D_Primitive_Begin(4, -1);
        GR_3D_Vertex(2, 2, 0);
        if (reversed)
        {
            GR_3D_Vertex(2, 30, 0);
            GR_3D_Vertex(30, 2, 0);
        }
        else
        {
            GR_3D_Vertex(30, 2, 0);
            GR_3D_Vertex(2, 30, 0);
        }
        GR_3D_Primitive_End();
        Graphics::FlushBatch();
    };
    for (int culling = 0; culling < 2; ++culling)
    {
        CallBuiltin("d3d_set_culling", {culling});
        // Culling drops what the screen shows counter-clockwise (room y grows downwards).
        GR_Draw_Clear(0x000000);
        triangle(false);
        EXPECT_NE(At(6, 6), BLACK) << "clockwise, culling " << culling;
        GR_Draw_Clear(0x000000);
        triangle(true);
        // The reversed triangle may show only while culling is off.
        EXPECT_EQ(At(6, 6) != BLACK, culling == 0) << "counter-clockwise, culling " << culling;
    }
    // Of the two faces of a block over a pixel one faces the eye: culling keeps it visible.
    GR_Draw_Clear(0x000000);
    // Culling is still on from the last pass of the loop. With hidden-surface removal off, depth
    // plays no part in what stays visible.
    CallBuiltin("d3d_set_hidden", {0});
    GR_3D_Draw_Block(4, 4, 10, 20, 20, 15, -1, 1, 1);
    EXPECT_NE(At(10, 10), BLACK);
}
} // namespace

namespace
{
// A square facing the eye (normal towards -z) over the whole view at depth z.
void FacingSquare(float z)
{
    // Two triangles, both clockwise on the screen. The vertices bring no colour of their own, so
    // they take the draw colour, and the flush draws them under the states set at this moment.
    GR_3D_Primitive_Begin(4, -1);
    const float corners[6][2] = {{0, 0}, {SIZE, 0}, {0, SIZE}, {SIZE, 0}, {SIZE, SIZE}, {0, SIZE}};
    for (const auto& c : corners)
        GR_3D_Vertex_Normal(c[0], c[1], z, 0, 0, -1);
    GR_3D_Primitive_End();
    Graphics::FlushBatch();
}

// Red is in bits 16 to 23 of a colour that was read back.
int Red(uint32_t argb)
{
    return static_cast<int>((argb >> 16) & 0xFF);
}

TEST_F(Scene3D, LightsColourLitTriangles)
{
    StartOrtho();
    // Lights and the ambient colour are global, so all eight lights go off and the ambient goes to
    // black before anything is measured.
    CallBuiltin("d3d_set_lighting", {1});
    CallBuiltin("d3d_light_define_ambient", {0});
    for (int i = 0; i < 8; ++i)
        CallBuiltin("d3d_light_enable", {i, 0});

    // Only lights that are on count; a light's colour scales the vertex colour by the cosine.
    FacingSquare(10);
    EXPECT_EQ(At(16, 16), BLACK);
    // The light travels along (0, 1, 1) and the square's normal is (0, 0, -1), so the cosine is 1
    // / sqrt(2), about 0.707.
    CallBuiltin("d3d_light_define_direction", {0, 1, 0, 1, 0xFFFFFF});
    CallBuiltin("d3d_light_enable", {0, 1});
    GR_Draw_Clear(0);
    FacingSquare(10);
    EXPECT_NEAR(Red(At(16, 16)), 180, 2); // cos 45 degrees x 255
    // Now the light travels towards -z, the way the normal points. The cosine is negative and
    // counts as 0.
    CallBuiltin("d3d_light_define_direction", {0, 0, 0, -1, 0xFFFFFF});
    GR_Draw_Clear(0);
    FacingSquare(10);
    EXPECT_EQ(At(16, 16), BLACK) << "a light from behind";

    // A point light: the cosine to the light times 1 / (1 + d / range), nothing out of range.
    CallBuiltin("d3d_light_define_point", {0, 16, 16, 0, 100, 0xFFFFFF});
    GR_Draw_Clear(0);
    FacingSquare(10);
    // Vertices are lit, not pixels: every corner lies (16, 16, 10) from the light, at a
    // cosine of 10 / 24.8 and an attenuation of 1 / 1.248.
    EXPECT_NEAR(Red(At(16, 16)), 82, 3);
    EXPECT_NEAR(Red(At(4, 28)), 82, 3);
    // The same corners at range 30: the attenuation falls to 1 / 1.825 and the red to about 56.
    CallBuiltin("d3d_light_define_point", {0, 16, 16, 0, 30, 0xFFFFFF});
    GR_Draw_Clear(0);
    FacingSquare(10);
    EXPECT_NEAR(Red(At(16, 16)), 56, 3);
    // The corners, 24.7 away, are now out of range. The middle of the square is only 10 from the
    // light and goes dark with them, because light is worked out at the vertices.
    CallBuiltin("d3d_light_define_point", {0, 16, 16, 0, 20, 0xFFFFFF});
    GR_Draw_Clear(0);
    FacingSquare(10);
    EXPECT_EQ(At(16, 16), BLACK) << "past the range";

    // The ambient colour lights every vertex alike; lighting off shows the vertex colour.
    CallBuiltin("d3d_light_enable", {0, 0});
    CallBuiltin("d3d_light_define_ambient", {0x000040});
    GR_Draw_Clear(0);
    FacingSquare(10);
    EXPECT_EQ(At(16, 16), 0xFF400000u);
    CallBuiltin("d3d_set_lighting", {0});
    GR_Draw_Clear(0);
    FacingSquare(10);
    // The white draw colour comes through unlit, with its lowest bit cleared.
    EXPECT_EQ(At(16, 16), 0xFFFFFFFEu);
    // The ambient colour outlasts the test, so it goes back to black.
    CallBuiltin("d3d_light_define_ambient", {0});
}

TEST_F(Scene3D, LightBuiltinsFillTheTableAndCheckTheIndex)
{
    // The direction is brought to length 1 and stored reversed, so (0, 0, 2) becomes -1 in z: the
    // table's vector points towards the light. The fourth element of 1 marks a light that has a
    // direction.
    EXPECT_EQ(CallBuiltin("d3d_light_define_direction", {0, 0, 0, 2, 0xFFFFFF}).Real(), -1);
    EXPECT_EQ(Lights.direction[0][2], -1);
    EXPECT_EQ(Lights.direction[0][3], 1);
    // A point light fills positionRange, with the range as fourth element, and clears the
    // direction, so one slot holds one kind of light at a time. Colour parts are stored from 0 to
    // 1, red first.
    CallBuiltin("d3d_light_define_point", {0, 10, 20, 30, 100, 0x0000FF});
    EXPECT_EQ(Lights.direction[0][2], 0) << "a point light clears the direction";
    EXPECT_EQ(Lights.positionRange[0][3], 100);
    EXPECT_EQ(Lights.colour[0][0], 1);
    EXPECT_EQ(Lights.colour[0][2], 0);
    EXPECT_EQ(Lights.colour[0][3], 1);
    // The index is cut to a whole number before the range check, so 7.9 is light 7.
    EXPECT_EQ(CallBuiltin("d3d_light_enable", {7.9, 1}).Real(), -1);
    EXPECT_EQ(Lights.enabled[7], 1);
    // These are the first indexes past either end. The call answers -1 for them just as it does on
    // success, so only the error text tells the two apart.
    for (double index : {8.0, -1.0})
    {
        ForgetErrors();
        EXPECT_EQ(CallBuiltin("d3d_light_enable", {index, 1}).Real(), -1);
        EXPECT_NE(LastError().find("Light index out of range - must be between 0 and 7 (inclusive)"),
                  std::string::npos);
    }
    // Switches light 7 off again, because the table is shared by the tests that follow.
    CallBuiltin("d3d_light_enable", {7, 0});
}

TEST_F(Scene3D, FogGrowsWithDepth)
{
    StartOrtho();
    CallBuiltin("d3d_set_hidden", {0});
    // The room view's eye stands 16000 in front of z = 0: fog from 100 to 200 past z = 0.
    CallBuiltin("d3d_set_fog", {1, 0x0000FF, 16100, 16200});
    struct Case
    {
        float z;
        int red;
    };
    // At z = 50 the distance is 16050, before the fog starts. At 150 it is 16150, half way in,
    // which gives 128. At 250 it is past the end and gives the full 255.
    for (const Case& c : {Case{50, 0}, Case{150, 128}, Case{250, 255}})
    {
        GR_Draw_Clear(0);
        // The square is black, so any red in the picture is fog.
        GR_Draw_Set_Colour(0x000000);
        FacingSquare(c.z);
        EXPECT_NEAR(Red(At(16, 16)), c.red, 3) << "z " << c.z;
    }
    // Only the low 16 bits of the range travel: 70000 is 4464, which every depth here passes.
    CallBuiltin("d3d_set_fog", {1, 0x0000FF, 70000, 70001});
    GR_Draw_Clear(0);
    FacingSquare(50);
    // The distance of 16050 is well past 4465, the shortened end, so the fog is full. If the range
    // travelled whole, the fog would not have begun and the black square would show.
    EXPECT_EQ(Red(At(16, 16)), 255);
    CallBuiltin("d3d_set_fog", {0, 0, 0, 0});
}
} // namespace

namespace
{
// A file that cannot be read gives an empty text, so a save that wrote nothing fails the
// comparison below.
std::string ReadText(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!HostFile_ReadAll(path, bytes)) return "";
    return std::string(bytes.begin(), bytes.end());
}

// Saves a model, compares the file text, loads it into a second model and then feeds the loader
// damaged files.
TEST_F(Scene3D, ModelFilesSaveAndLoadTheirCommands)
{
    CGameFolders folders;
    const int id = static_cast<int>(CallBuiltin("d3d_model_create", {}).Real());
    CallBuiltin("d3d_model_vertex", {id, 1, 2, 3});
    CallBuiltin("d3d_model_cylinder", {id, 0, 0, 0, 1, 1, 1, 1, 1, 1, 24});
    CallBuiltin("d3d_model_vertex_colour", {id, 0, 0, 0, 255, 0.5});
    EXPECT_EQ(CallBuiltin("d3d_model_save", {id, "models/one.txt"}).Real(), -1);
    // The file is a version line, a count line and one line per command: its kind, then ten
    // numbers in columns of 11 with four decimals. Unused parameters are written as 0. The
    // relative name lands in the save folder.
    EXPECT_EQ(
        ReadText(folders.root / "save/models/one.txt"),
        "100\r\n3\r\n"
        "2     1.0000     2.0000     3.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000"
        "     0.0000\r\n"
        "11     0.0000     0.0000     0.0000     1.0000     1.0000     1.0000     1.0000     1.0000     "
        "1.0000"
        "    24.0000\r\n"
        "3     0.0000     0.0000     0.0000   255.0000     0.5000     0.0000     0.0000     0.0000     0.0000"
        "     0.0000\r\n");

    const int other = static_cast<int>(CallBuiltin("d3d_model_create", {}).Real());
    EXPECT_EQ(CallBuiltin("d3d_model_load", {other, "models/one.txt"}).Real(), 1);
    // The pointer is kept across the loads below, which refill this same model.
    const CD3DModel* m = GR_3D_Model_Get(other);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->Commands().size(), 3u);
    EXPECT_EQ(m->Commands()[1].kind, 11);
    // The file stores every parameter as a decimal, but flags, step counts and colours come back
    // as integers: 24.0000 is read into the integer member as 24. Which member is used depends on
    // the command's kind.
    EXPECT_EQ(m->Commands()[1].p[8].i, 1);
    EXPECT_EQ(m->Commands()[1].p[9].i, 24);
    EXPECT_EQ(m->Commands()[2].p[3].i, 255);
    EXPECT_EQ(m->Commands()[0].p[2].f, 3);

    // A missing file answers 0 and names itself; the program folder is read too.
    EXPECT_EQ(CallBuiltin("d3d_model_load", {other, "none.txt"}).Real(), 0);
    // Bare line feeds and numbers without decimals are accepted, so a file need not have the exact
    // layout that saving produces.
    folders.root.Write("prog/shipped.txt", "100\n1\n2 4 5 6 0 0 0 0 0 0 0\n");
    EXPECT_EQ(CallBuiltin("d3d_model_load", {other, "shipped.txt"}).Real(), 1);
    // A load replaces the commands: the three from before are gone and one remains.
    ASSERT_EQ(m->Commands().size(), 1u);
    EXPECT_EQ(m->Commands()[0].p[0].f, 4);
    // A file name that is not a string answers -1, which sets it apart from the 0 of a missing
    // file.
    EXPECT_EQ(CallBuiltin("d3d_model_load", {other, 5}).Real(), -1);

    // Damaged files load nothing.
    struct Case
    {
        const char* what;
        std::string text;
        bool result;
    };
    // One bad line discards the commands read before it, as the cut-short case shows. A file that
    // holds only the version is accepted and gives an empty model.
    const Case damaged[] = {
        {"wrong version", "101\n1\n2 1 2 3 0 0 0 0 0 0 0\n", false},
        {"cut short", "100\n3\n2 1 2 3 0 0 0 0 0 0 0\n2 1 2 3 0 0 0\n", false},
        {"a number that does not parse", "100\n1\n2 1 x 3 0 0 0 0 0 0 0\n", false},
        {"a count larger than the file", "100\n2000000000\n2 1 2 3 0 0 0 0 0 0 0\n", false},
        {"empty", "", false},
        {"no count", "100\n", true},
    };
    for (const Case& c : damaged)
    {
        folders.root.Write("save/bad.txt", c.text);
        // A vertex is added before each load, so an empty list afterwards proves that the load
        // cleared the model and did not merely add nothing.
        CallBuiltin("d3d_model_vertex", {other, 1, 1, 1});
        CD3DModel* model = GR_3D_Model_Get(other);
        EXPECT_EQ(model->Load((folders.root / "save/bad.txt").c_str()), c.result) << c.what;
        EXPECT_TRUE(model->Commands().empty()) << c.what;
    }
    // Empty lines and CR alone are line ends like any other.
    EXPECT_TRUE(
        GR_3D_Model_Get(other)->LoadFrom("100\r\r\n2\n\n2 1 2 3 0 0 0 0 0 0 0\r1 0 0 0 0 0 0 0 0 0 0", 58));
    EXPECT_EQ(GR_3D_Model_Get(other)->Commands().size(), 2u);

    CallBuiltin("d3d_model_destroy", {id});
    EXPECT_EQ(GR_3D_Model_Get(id), nullptr);
    EXPECT_EQ(CallBuiltin("d3d_model_create", {}).Real(), id) << "the lowest free slot";
    GR_3D_Model_Free_All();
}

TEST_F(Scene3D, ModelsRecordOnceAndDrawLikeTheirCommands)
{
    // Five strip vertices make three triangles. Recording turns the strip into a plain list of 3 x
    // 3 = 9 vertices.
    const int id = GR_3D_Model_Create();
    CallBuiltin("d3d_model_primitive_begin", {id, 5});
    for (int i = 0; i < 5; ++i)
        CallBuiltin("d3d_model_vertex", {id, i, i % 2, 0});
    CallBuiltin("d3d_model_primitive_end", {id});
    CD3DModel* m = GR_3D_Model_Get(id);
    GR_3D_Model_Draw(m, 0, 0, 0, -1);
    GR_3D_Model_Draw(m, 0, 0, 0, -1);
    // Two draws with the same texture share one recording. The white texture further down is a
    // different one and gets its own.
    ASSERT_EQ(m->RecorderCount(), 1);
    const std::vector<Vertex3D>& t = m->Recorder(0)->Triangles();
    ASSERT_EQ(t.size(), 9u);
    // The second triangle uses strip vertices 1, 2 and 3, listed as 3, 2, 1. Every other triangle
    // of a strip winds the opposite way, so turning it round lets the list keep one winding.
    EXPECT_EQ(t[3].x, 3); // the second triangle turned round
    EXPECT_EQ(t[5].x, 1);
    GR_3D_Model_Draw(m, 0, 0, 0, GR_White_Texture());
    EXPECT_EQ(m->RecorderCount(), 2);
    GR_3D_Model_Free_All();

    // The same shapes drawn directly and as a model give the same pixels, moved by the
    // model's position; draw-colour vertices take the colour of each draw.
    StartOrtho();
    // Holds the same block and triangle as the direct calls below. The block has no colour of its
    // own, while the triangle's green is explicit.
    auto commands = [](int model)
    {
        CallBuiltin("d3d_model_block", {model, 2, 2, 10, 12, 12, 20, 1, 1});
        CallBuiltin("d3d_model_primitive_begin", {model, 4});
        CallBuiltin("d3d_model_vertex_colour", {model, 14, 2, 10, 0x00FF00, 1});
        CallBuiltin("d3d_model_vertex_colour", {model, 30, 2, 10, 0x00FF00, 1});
        CallBuiltin("d3d_model_vertex_colour", {model, 14, 14, 10, 0x00FF00, 1});
        CallBuiltin("d3d_model_primitive_end", {model});
    };
    GR_Draw_Clear(0);
    GR_Draw_Set_Colour(0xFF0000);
    GR_3D_Draw_Block(2, 2, 10, 12, 12, 20, -1, 1, 1);
    GR_3D_Primitive_Begin(4, -1);
    GR_3D_Vertex_Colour(14, 2, 10, 0x00FF00, 1);
    GR_3D_Vertex_Colour(30, 2, 10, 0x00FF00, 1);
    GR_3D_Vertex_Colour(14, 14, 10, 0x00FF00, 1);
    GR_3D_Primitive_End();
    Graphics::FlushBatch();
    // Sixteen rows are enough, since both shapes end by y = 14.
    const std::vector<uint32_t> direct = ReadBack(0, 0, SIZE, 16);
    GR_Draw_Clear(0);
    const int model = GR_3D_Model_Create();
    commands(model);
    GR_3D_Model_Draw(GR_3D_Model_Get(model), 0, 0, 0, -1);
    EXPECT_EQ(ReadBack(0, 0, SIZE, 16), direct);
    EXPECT_EQ(At(5, 5), 0xFF0000FEu);

    GR_Draw_Clear(0);
    // This draw colour is yellow, 0xFFFF00 in the order read back, and differs from the blue under
    // which the model was recorded.
    GR_Draw_Set_Colour(0x00FFFF);
    CallBuiltin("d3d_model_draw", {model, 0, 16, 0, -1});
    EXPECT_EQ(At(5, 5), BLACK);
    EXPECT_EQ(At(5, 21), 0xFFFFFF00u & ~1u) << "recoloured in the new draw colour, moved down";
    // Pixel (16, 20) is (16, 4) before the move, inside the triangle. Its red of 1 is the bit that
    // explicit colours carry.
    EXPECT_EQ(At(16, 20), 0xFF00FF00u | 0x10000u) << "explicit colours stay";
    // Neither the new colour nor the new position led to a second recording.
    EXPECT_EQ(GR_3D_Model_Get(model)->RecorderCount(), 1);
    GR_3D_Model_Free_All();
}
} // namespace

namespace
{
// Pins the name, order and argument count of every 3-D built-in. A d3d_model call puts the model
// where the matching draw call has its texture, so d3d_draw_block and d3d_model_block both take 9.
TEST(Function3D, RegistersInOrder)
{
    // The real table is set aside and an empty one takes its place, so the indexes start at 0 and
    // hold just this module's entries.
    BuiltinFunctionTable saved = BuiltinTable;
    BuiltinTable = {nullptr, 0, 0};
    Function_3D_Init();
    static const std::pair<const char*, int> expected[] = {
        {"d3d_start", 0},
        {"d3d_end", 0},
        {"d3d_set_perspective", 1},
        {"d3d_set_hidden", 1},
        {"d3d_set_depth", 1},
        {"d3d_set_lighting", 1},
        {"d3d_set_shading", 1},
        {"d3d_set_fog", 4},
        {"d3d_set_culling", 1},
        {"d3d_set_zwriteenable", 1},
        {"d3d_primitive_begin", 1},
        {"d3d_primitive_begin_texture", 2},
        {"d3d_primitive_end", 0},
        {"d3d_vertex", 3},
        {"d3d_vertex_color", 5},
        {"d3d_vertex_colour", 5},
        {"d3d_vertex_texture", 5},
        {"d3d_vertex_texture_color", 7},
        {"d3d_vertex_texture_colour", 7},
        {"d3d_vertex_normal", 6},
        {"d3d_vertex_normal_color", 8},
        {"d3d_vertex_normal_colour", 8},
        {"d3d_vertex_normal_texture", 8},
        {"d3d_vertex_normal_texture_color", 10},
        {"d3d_vertex_normal_texture_colour", 10},
        {"d3d_draw_block", 9},
        {"d3d_draw_cylinder", 11},
        {"d3d_draw_cone", 11},
        {"d3d_draw_ellipsoid", 10},
        {"d3d_draw_wall", 9},
        {"d3d_draw_floor", 9},
        {"d3d_set_projection", 9},
        {"d3d_set_projection_ext", 13},
        {"d3d_set_projection_ortho", 5},
        {"d3d_set_projection_perspective", 5},
        {"d3d_transform_set_identity", 0},
        {"d3d_transform_set_translation", 3},
        {"d3d_transform_set_scaling", 3},
        {"d3d_transform_set_rotation_x", 1},
        {"d3d_transform_set_rotation_y", 1},
        {"d3d_transform_set_rotation_z", 1},
        {"d3d_transform_set_rotation_axis", 4},
        {"d3d_transform_add_translation", 3},
        {"d3d_transform_add_scaling", 3},
        {"d3d_transform_add_rotation_x", 1},
        {"d3d_transform_add_rotation_y", 1},
        {"d3d_transform_add_rotation_z", 1},
        {"d3d_transform_add_rotation_axis", 4},
        {"d3d_transform_stack_clear", 0},
        {"d3d_transform_stack_empty", 0},
        {"d3d_transform_stack_push", 0},
        {"d3d_transform_stack_pop", 0},
        {"d3d_transform_stack_top", 0},
        {"d3d_transform_stack_discard", 0},
        {"d3d_transform_vertex", 3},
        {"matrix_get", 1},
        {"matrix_set", 2},
        {"matrix_build", 9},
        {"matrix_multiply", 2},
        {"frustum_build", 0},
        {"frustum_test_sphere", 4},
        {"d3d_light_define_ambient", 1},
        {"d3d_light_define_direction", 5},
        {"d3d_light_define_point", 6},
        {"d3d_light_enable", 2},
        {"d3d_model_create", 0},
        {"d3d_model_destroy", 1},
        {"d3d_model_clear", 1},
        {"d3d_model_load", 2},
        {"d3d_model_save", 2},
        {"d3d_model_draw", 5},
        {"d3d_model_primitive_begin", 2},
        {"d3d_model_primitive_end", 1},
        {"d3d_model_vertex", 4},
        {"d3d_model_vertex_color", 6},
        {"d3d_model_vertex_colour", 6},
        {"d3d_model_vertex_texture", 6},
        {"d3d_model_vertex_texture_color", 8},
        {"d3d_model_vertex_texture_colour", 8},
        {"d3d_model_vertex_normal", 7},
        {"d3d_model_vertex_normal_color", 9},
        {"d3d_model_vertex_normal_texture", 9},
        {"d3d_model_vertex_normal_texture_color", 11},
        {"d3d_model_vertex_normal_texture_colour", 11},
        {"d3d_model_block", 9},
        {"d3d_model_cylinder", 11},
        {"d3d_model_cone", 11},
        {"d3d_model_ellipsoid", 10},
        {"d3d_model_wall", 9},
        {"d3d_model_floor", 9},
        {"Quib_EnableAlphaBlend", 1},
        {"draw_enable_alphablend", 1},
        {"draw_texture_flush", 0},
    };
    ASSERT_EQ(BuiltinTable.count, int(std::size(expected)));
    for (int i = 0; i < BuiltinTable.count; ++i)
    {
        EXPECT_STREQ(BuiltinTable.items[i].name, expected[i].first) << i;
        EXPECT_EQ(BuiltinTable.items[i].argc, expected[i].second) << i;
    }
    // Frees the temporary table while it is still the current one. Putting the saved table back
    // first would free the real entries instead.
    BuiltinFunction_FreeAll();
    BuiltinTable = saved;
}
} // namespace

namespace
{
// The light and model calls as the device receives them.
class Recorded3D : public ::testing::Test
{
  protected:
    CRecordingDevice device;
    CDevice* previous = nullptr;
    void SetUp() override
    {
        Register3D();
        RenderStateCache::Init();
        // The recording device goes in before the module starts, so that everything from here on
        // is sent to it.
        previous = Graphics_SetDevice(&device);
        GR_D3D_Init(64, 64, 0);
        GR_D3D_Start_Frame();
        // Drops the calls made by the start-up, so that Find and the counts see just what the test
        // causes.
        device.Forget();
    }
    void TearDown() override
    {
        // Models and textures are released while the recording device is still current. The
        // previous device is put back last, because the recorder is a member and ends with the
        // fixture.
        GR_3D_Model_Free_All();
        GR_D3D_Finish_Frame(false);
        GR_Texture_Free_All();
        GR_D3D_Finish();
        Graphics_SetDevice(previous);
    }
    // Returns the first recorded call that begins with the given text, or an empty string if there
    // is none. Tests call Forget between steps so that an older call is not found again.
    std::string Find(const std::string& start) const
    {
        for (const std::string& line : device.calls)
            if (line.rfind(start, 0) == 0) return line;
        return "";
    }
};

TEST_F(Recorded3D, LightsReachTheDeviceAsDefined)
{
    CallBuiltin("d3d_light_define_direction", {0, 0, 0, 2, 0xFFFFFF});
    // The device gets the direction as given, at length 1, while the Lights table keeps it
    // reversed.
    EXPECT_EQ(Find("SetLight 0"), "SetLight 0 type 3 diffuse 1 1 1 0 position 0 0 0 direction 0 0 1 range 0 "
                                  "attenuation 0 0 0");
    device.Forget();
    CallBuiltin("d3d_light_define_point", {3, 10, 20, 30, 100, 0x0000FF});
    // The attenuation factors are 1, 1 / range and 0, which is the 1 / (1 + d / range) seen in the
    // drawing tests: for range 100 the second is 0.01.
    EXPECT_EQ(Find("SetLight 3"),
              "SetLight 3 type 1 diffuse 1 0 0 0 position 10 20 30 direction 0 0 0 range 100 "
              "attenuation 1 0.01 0");
    device.Forget();
    CallBuiltin("d3d_light_define_point", {3, 10, 20, 30, 0, 0x0000FF});
    // A range of 0 has no reciprocal, so the second factor is 0.
    EXPECT_NE(Find("SetLight 3").find("attenuation 1 0 0"), std::string::npos);
    CallBuiltin("d3d_light_enable", {3, 1});
    EXPECT_EQ(Find("LightEnable"), "LightEnable 3 1");
    device.Forget();
    // The ambient colour swaps red and blue for the device and sets the white material.
    CallBuiltin("d3d_light_define_ambient", {0x102030});
    EXPECT_EQ(Find("SetRenderState 139"), "SetRenderState 139 " + std::to_string(0x302010));
    EXPECT_EQ(Find("SetMaterial"), "SetMaterial diffuse 1 1 1 1 ambient 1 1 1 1 emissive 0 0 0 0 power 1");
    // The table keeps the colour in its original order; only the value sent to the device is
    // swapped.
    EXPECT_EQ(Lights.ambient, 0x102030u);
    // Ambient colour and light 3 are global and would otherwise stay set for later tests.
    CallBuiltin("d3d_light_define_ambient", {0});
    CallBuiltin("d3d_light_enable", {3, 0});
}

TEST_F(Recorded3D, AModelUploadsOnceAndDrawsThreeLists)
{
    const int id = GR_3D_Model_Create();
    // The block gives triangles, kind 2 a line and kind 1 a point. Each sort goes into a vertex
    // buffer of its own, which makes three buffers and three draws.
    CallBuiltin("d3d_model_block", {id, 0, 0, 0, 1, 1, 1, 1, 1});
    CallBuiltin("d3d_model_primitive_begin", {id, 2});
    CallBuiltin("d3d_model_vertex", {id, 0, 0, 0});
    CallBuiltin("d3d_model_vertex", {id, 1, 0, 0});
    CallBuiltin("d3d_model_primitive_end", {id});
    CallBuiltin("d3d_model_primitive_begin", {id, 1});
    CallBuiltin("d3d_model_vertex", {id, 0, 0, 0});
    CallBuiltin("d3d_model_primitive_end", {id});
    CallBuiltin("d3d_model_draw", {id, 5, 6, 7, -1});
    auto count = [this](const std::string& start)
    {
        int n = 0;
        for (const std::string& line : device.calls)
            n += line.rfind(start, 0) == 0;
        return n;
    };
    EXPECT_EQ(count("CreateVertexBuffer"), 3);
    EXPECT_EQ(count("DrawPrimitive"), 3);
    // The block is 6 faces of 2 triangles, hence 12.
    EXPECT_NE(Find("DrawPrimitive 4").find(" 12"), std::string::npos) << Find("DrawPrimitive 4");
    device.Forget();
    CallBuiltin("d3d_model_draw", {id, 5, 6, 7, -1});
    EXPECT_EQ(count("CreateVertexBuffer"), 0) << "the second draw only draws";
    EXPECT_EQ(count("DrawPrimitive"), 3);
    // The world matrix is back as it was.
    float world[16];
    // The model is placed at (5, 6, 7) by way of the world matrix. Element 12 is the x translation
    // and would still read 5 if the draw did not restore it.
    Graphics::GetMatrix(MATRIX_WORLD, world);
    EXPECT_EQ(world[12], 0);
}
} // namespace
