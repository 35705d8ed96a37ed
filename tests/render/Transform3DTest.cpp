// The 3-D mode switch, the projection set-ups, the world transforms and their stack, checked
// against matrices worked out by hand (recording device), and a 2-D drawing under a world
// transform read back from the GL device.
#include "render/Transform3D.h"

#include "host/Window.h"
#include "render/DrawState.h"
#include "render/Graphics.h"
#include "render/RenderState.h"
#include "render/TextureTable.h"
#include "RenderTestSupport.h"
#include "support/RecordingDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace
{
using M = std::array<float, 16>;

// Elements 12 to 14 hold the translation, as the expected values below show. Points are therefore
// rows multiplied from the left, and the matrices are written out here row by row.
M Get(int slot)
{
    M m;
    Graphics::GetMatrix(slot, m.data());
    return m;
}

void ExpectMatrix(const M& got, const M& want, const char* what)
{
    // The tolerance grows with the expected value: 1e-5 for a zero, but about 0.16 for the 16000
    // in the ortho view, where a float cannot hold a fixed small error after several operations.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5f * (1 + std::fabs(want[i]))) << what << ": element " << i;
}

std::array<float, 3> Vertex(float x, float y, float z)
{
    // The engine transforms the three values in place. They are copies here, so the caller's point
    // is not changed.
    GR_3D_Transform_Vertex(&x, &y, &z);
    return {x, y, z};
}

void ExpectPoint(std::array<float, 3> got, std::array<float, 3> want, const std::string& what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5f * (1 + std::fabs(want[i]))) << what << " [" << i << "]";
}

class Transforms : public ::testing::Test
{
  protected:
    CRecordingDevice device;
    CDevice* previous = nullptr;
    // The flag is global, so its value is kept here and put back in TearDown.
    bool halfPixel = false;
    void SetUp() override
    {
        RenderStateCache::Init();
        previous = Graphics_SetDevice(&device);
        GR_D3D_Init(64, 64, 0);
        GR_D3D_Start_Frame();
        // The half-pixel shift would move the projection's fourth row.
        halfPixel = Graphics::HalfPixel;
        Graphics::HalfPixel = false;
        // The world matrix and its stack are global too. Both are cleared before and after each
        // test, so none starts with what another one left.
        GR_3D_Transform_Set(WorldTransform::Identity, 0, 0, 0, 0);
        GR_3D_Transform_Stack_Clear();
        device.Forget();
    }
    void TearDown() override
    {
        GR_3D_Set_Enabled(false);
        GR_3D_Transform_Set(WorldTransform::Identity, 0, 0, 0, 0);
        GR_3D_Transform_Stack_Clear();
        Graphics::HalfPixel = halfPixel;
        GR_D3D_Finish_Frame(false);
        GR_Texture_Free_All();
        GR_D3D_Finish();
        Graphics_SetDevice(previous);
    }
    size_t Draws() const
    {
        size_t n = 0;
        for (const std::string& c : device.calls)
            if (c.rfind("DrawPrimitive", 0) == 0) ++n;
        return n;
    }
};

TEST_F(Transforms, ProjectionSetUpsGiveTheirMatrices)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*setUp)();
        M view, projection;
        bool gameOrtho, perspectiveKind;
        float nearPlane, farPlane;
    };
    // The depth scale 1 / (far - near) for the default planes 1 and 32000. The last case has
    // planes 1 and 101 instead, which gives 101 / 100 = 1.01; its 90 degree view gives 1 / tan(45)
    // = 1 down and, at aspect 2, 0.5 across.
    const float n1 = 1.0f / 31999.0f;
    const Case cases[] = {
        {"ortho 640 x 480",
         [] { GR_3D_Set_Projection_Ortho(0, 0, 640, 480, 0); },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -320, -240, 16000, 1},
         {2.0f / 640, 0, 0, 0, 0, -2.0f / 480, 0, 0, 0, 0, n1, 0, 0, 0, -n1, 1},
         true,
         false,
         1,
         32000},
        {"ortho turned 90",
         [] { GR_3D_Set_Projection_Ortho(0, 0, 640, 480, 90); },
         // up (-1, 0, 0): the camera's x axis is room y, its y axis room -x.
         {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -240, 320, 16000, 1},
         {2.0f / 640, 0, 0, 0, 0, -2.0f / 480, 0, 0, 0, 0, n1, 0, 0, 0, -n1, 1},
         true,
         false,
         1,
         32000},
        {"perspective 640 x 480",
         [] { GR_3D_Set_Projection_Perspective(0, 0, 640, 480, 0); },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -320, -240, 640, 1},
         {2, 0, 0, 0, 0, 2 / 0.75f, 0, 0, 0, 0, 32000 * n1, 1, 0, 0, -32000 * n1, 0},
         false,
         true,
         1,
         32000},
        {"perspective with a field of view",
         [] { GR_3D_Set_Projection_Ext(0, 0, -10, 0, 0, 0, 0, 1, 0, 90, 2, 1, 101); },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1},
         {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0},
         false,
         true,
         1,
         101},
    };
    for (const Case& c : cases)
    {
        // Set to the opposite of what is expected, so the check below passes only if the set-up
        // writes the flag itself.
        GameOrthoProjection = !c.gameOrtho;
        c.setUp();
        ExpectMatrix(Get(MATRIX_VIEW), c.view, c.what);
        ExpectMatrix(Get(MATRIX_PROJECTION), c.projection, c.what);
        EXPECT_EQ(GameOrthoProjection, c.gameOrtho) << c.what;
        EXPECT_EQ(Graphics::PerspectiveProjection, c.perspectiveKind) << c.what;
        EXPECT_FLOAT_EQ(Graphics::ProjectionNear, c.nearPlane) << c.what;
        EXPECT_FLOAT_EQ(Graphics::ProjectionFar, c.farPlane) << c.what;
    }

    // The room's top-left corner lands on the viewport's top-left under the 2-D ortho set-up.
    GR_3D_Set_Projection_Ortho(0, 0, 640, 480, 0);
    M v = Get(MATRIX_VIEW), p = Get(MATRIX_PROJECTION);
    // The room point (0, 0, 0) multiplied by the view matrix is just its translation row, here
    // (-320, -240, 16000).
    const float vx = v[12], vy = v[13], vz = v[14];
    // The projection then gives -320 * 2 / 640 = -1 across and -240 * -2 / 480 = 1 down. In clip
    // space that is the left edge and the top one.
    EXPECT_NEAR(vx * p[0] + p[12], -1, 1e-6);
    EXPECT_NEAR(vy * p[5] + p[13], 1, 1e-6);
    EXPECT_NEAR(vz * p[10] + p[14], 15999.0f / 31999.0f, 1e-6);

    // The look-at form alone changes only the view.
    GR_3D_Set_Projection(5, 0, 0, 5, 0, 10, 0, 1, 0);
    ExpectMatrix(Get(MATRIX_VIEW), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -5, 0, 0, 1}, "look-at");
    ExpectMatrix(Get(MATRIX_PROJECTION), p, "look-at keeps the projection");
    EXPECT_TRUE(GameOrthoProjection);
}

TEST_F(Transforms, WorldTransformsMovePointsAsWorkedOut)
{
    struct Case
    {
        const char* what;
        WorldTransform kind;
        float a, b, c, angle;
        std::array<float, 3> in, out;
    };
    // With y pointing down, a positive turn about z looks counter-clockwise and takes x to -y. The
    // axis of length 2 has to give the same result, so its length must not count, and 120 degrees
    // about the diagonal moves each axis onto another.
    const Case cases[] = {
        {"translation", WorldTransform::Translation, 1, 2, 3, 0, {1, 1, 1}, {2, 3, 4}},
        {"scaling", WorldTransform::Scaling, 2, 3, 4, 0, {1, 1, 1}, {2, 3, 4}},
        {"rotation about x", WorldTransform::RotationX, 0, 0, 0, 90, {0, 1, 0}, {0, 0, -1}},
        {"rotation about y", WorldTransform::RotationY, 0, 0, 0, 90, {1, 0, 0}, {0, 0, 1}},
        {"rotation about z", WorldTransform::RotationZ, 0, 0, 0, 90, {1, 0, 0}, {0, -1, 0}},
        {"rotation about a long z axis", WorldTransform::RotationAxis, 0, 0, 2, 90, {1, 0, 0}, {0, -1, 0}},
        {"rotation about a diagonal", WorldTransform::RotationAxis, 1, 1, 1, 120, {1, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        GR_3D_Transform_Set(c.kind, c.a, c.b, c.c, c.angle);
        ExpectPoint(Vertex(c.in[0], c.in[1], c.in[2]), c.out, c.what);
    }

    // About the x axis, the axis form is the single-axis rotation.
    GR_3D_Transform_Set(WorldTransform::RotationX, 0, 0, 0, 30);
    const M rx = Get(MATRIX_WORLD);
    GR_3D_Transform_Set(WorldTransform::RotationAxis, 1, 0, 0, 30);
    ExpectMatrix(Get(MATRIX_WORLD), rx, "axis (1, 0, 0)");
    const float c30 = std::cos(30 * 0.01745329238474369f), s30 = std::sin(30 * 0.01745329238474369f);
    ExpectMatrix(rx, {1, 0, 0, 0, 0, c30, -s30, 0, 0, s30, c30, 0, 0, 0, 0, 1}, "rotation_x rows");

    // An added transform acts after the ones already there.
    GR_3D_Transform_Set(WorldTransform::RotationZ, 0, 0, 0, 90);
    GR_3D_Transform_Add(WorldTransform::Translation, 10, 0, 0, 0);
    // The turn takes (1, 0, 0) to (0, -1, 0) and the move adds 10 to x. In the other order, just
    // below, the point goes to (11, 0, 0) first and then to (0, -11, 0).
    ExpectPoint(Vertex(1, 0, 0), {10, -1, 0}, "rotate, then move");
    GR_3D_Transform_Set(WorldTransform::Translation, 10, 0, 0, 0);
    GR_3D_Transform_Add(WorldTransform::RotationZ, 0, 0, 0, 90);
    ExpectPoint(Vertex(1, 0, 0), {0, -11, 0}, "move, then rotate");
    GR_3D_Transform_Add(WorldTransform::Scaling, 2, 1, 1, 0);
    // After the turn x is 0, so doubling it changes nothing. Had the scaling been put in front, x
    // would be 2 before the move and the result would be -12.
    ExpectPoint(Vertex(1, 0, 0), {0, -11, 0}, "scaling x after the turn leaves y alone");

    // A zero axis keeps the matrix; the point transform ignores view and projection.
    const M before = Get(MATRIX_WORLD);
    // Set normally replaces the world matrix, but with an axis that has no direction it is
    // expected to leave it alone, just as Add does.
    GR_3D_Transform_Set(WorldTransform::RotationAxis, 0, 0, 0, 45);
    GR_3D_Transform_Add(WorldTransform::RotationAxis, 0, 0, 0, 45);
    ExpectMatrix(Get(MATRIX_WORLD), before, "zero axis");
    // Gives the view and projection matrices values other than identity, so that they would show
    // in the point below if the transform used them.
    GR_3D_Set_Projection_Perspective(0, 0, 100, 50, 30);
    GR_3D_Transform_Set(WorldTransform::Translation, 1, 2, 3, 0);
    ExpectPoint(Vertex(0, 0, 0), {1, 2, 3}, "world only");
}

TEST_F(Transforms, StackKeepsFiftyOneMatrices)
{
    EXPECT_TRUE(GR_3D_Transform_Stack_Empty());
    EXPECT_FALSE(GR_3D_Transform_Stack_Top());
    EXPECT_FALSE(GR_3D_Transform_Stack_Pop());
    EXPECT_FALSE(GR_3D_Transform_Stack_Discard());
    GR_3D_Transform_Set(WorldTransform::Translation, 7, 0, 0, 0);
    EXPECT_FALSE(GR_3D_Transform_Stack_Top());
    ExpectPoint(Vertex(0, 0, 0), {7, 0, 0}, "top on an empty stack leaves the world");

    for (int i = 0; i < 51; ++i)
    {
        // Each pushed matrix carries its own index as the x shift, so a point moved by the world
        // matrix tells which slot it came from.
        GR_3D_Transform_Set(WorldTransform::Translation, static_cast<float>(i), 0, 0, 0);
        EXPECT_TRUE(GR_3D_Transform_Stack_Push()) << "push " << i;
    }
    // A value that is not pushed successfully: if the refused push had overwritten the last slot,
    // the top would bring back 99 instead of 50.
    GR_3D_Transform_Set(WorldTransform::Translation, 99, 0, 0, 0);
    EXPECT_FALSE(GR_3D_Transform_Stack_Push()) << "the 52nd push";
    EXPECT_TRUE(GR_3D_Transform_Stack_Top());
    ExpectPoint(Vertex(0, 0, 0), {50, 0, 0}, "top restores the last push");
    EXPECT_TRUE(GR_3D_Transform_Stack_Discard());
    EXPECT_TRUE(GR_3D_Transform_Stack_Top());
    ExpectPoint(Vertex(0, 0, 0), {49, 0, 0}, "after a discard");
    EXPECT_TRUE(GR_3D_Transform_Stack_Push()); // 49 again in slot 50
    // The loop takes out all 51 matrices. Slot 50 was refilled with 49, so the first two pops both
    // give 49, and from there the value equals the index down to 0.
    for (int i = 50; i >= 0; --i)
    {
        ASSERT_TRUE(GR_3D_Transform_Stack_Pop()) << "pop " << i;
        ExpectPoint(Vertex(0, 0, 0), {static_cast<float>(i == 50 ? 49 : i), 0, 0},
                    "pop " + std::to_string(i));
    }
    GR_3D_Transform_Set(WorldTransform::Translation, 5, 0, 0, 0);
    EXPECT_FALSE(GR_3D_Transform_Stack_Pop()) << "the 52nd pop";
    ExpectPoint(Vertex(0, 0, 0), {5, 0, 0}, "a failed pop leaves the world");
    EXPECT_TRUE(GR_3D_Transform_Stack_Empty());
    // Clearing is checked with a matrix on the stack, since the pops above have already emptied
    // it.
    EXPECT_TRUE(GR_3D_Transform_Stack_Push());
    GR_3D_Transform_Stack_Clear();
    EXPECT_TRUE(GR_3D_Transform_Stack_Empty());
}

TEST_F(Transforms, ModeSwitchFlushesOnceAndOwnsPerspectiveAndDepth)
{
    GR_3D_Set_Depth(100);
    EXPECT_EQ(GR_3D_Get_Depth(), 0.0f) << "2-D drawing has depth 0";
    // The rectangle only enters the batch. The switch to 3-D has to send it out first, so that it
    // is not drawn with the new mode's state.
    DrawRect(0, 0, 4, 4, 0xFFFFFFFFu);
    EXPECT_TRUE(GR_3D_Set_Enabled(true));
    EXPECT_EQ(Draws(), 1u);
    DrawRect(0, 0, 4, 4, 0xFFFFFFFFu);
    EXPECT_TRUE(GR_3D_Set_Enabled(true));
    EXPECT_EQ(Draws(), 1u) << "no change, no flush";
    // The second rectangle was still waiting, since setting the mode it already had did not flush
    // it.
    Graphics::FlushBatch();
    EXPECT_EQ(Draws(), 2u);

    // Depths are limited to 16000 either way, and a value within the limits comes back unchanged.
    const std::pair<float, float> depths[] = {{20000, 16000}, {-20000, -16000}, {123.5f, 123.5f}};
    for (auto [in, out] : depths)
    {
        GR_3D_Set_Depth(in);
        EXPECT_EQ(GR_3D_Get_Depth(), out) << in;
    }

    EXPECT_TRUE(GR_3D_Get_Perspective());
    EXPECT_EQ(RenderStateCache::GetRenderState(ERS_ZENABLE), 1u);
    // Both settings are turned off while the mode is on, to see what switching the mode off and on
    // again does with them.
    GR_3D_Set_Perspective(false);
    GR_3D_Set_Hidden(false);
    GR_3D_Set_Enabled(false);
    EXPECT_FALSE(GR_3D_Get_Perspective());
    EXPECT_EQ(RenderStateCache::GetRenderState(ERS_ZENABLE), 0u);
    EXPECT_EQ(GR_3D_Get_Depth(), 0.0f);
    GR_3D_Set_Perspective(true);
    // Hidden was last set to false, yet the depth test is expected to be on after this: entering
    // 3-D turns it on whatever was chosen before.
    GR_3D_Set_Enabled(true);
    EXPECT_TRUE(GR_3D_Get_Perspective());
    EXPECT_EQ(RenderStateCache::GetRenderState(ERS_ZENABLE), 1u);
    GR_3D_Set_Enabled(false);
    EXPECT_FALSE(GR_3D_Get_Perspective());
}

TEST(TransformedDrawing, RectangleLandsWhereTheWorldMatrixPutsIt)
{
    constexpr int SIZE = 32;
    ASSERT_TRUE(MainWindow_Create(SIZE, SIZE, "transform test", 0));
    ASSERT_TRUE(GR_D3D_Init(SIZE, SIZE, 0));
    GR_State_Restore_All();
    GR_DrawState_Reset();
    GR_D3D_Start_Frame();
    GR_D3D_Set_Viewport(0, 0, SIZE, SIZE);
    GR_D3D_Set_View_Area(0, 0, SIZE, SIZE, 0);
    GR_Draw_Clear(0x000000);
    // Doubled, then moved by (8, 4): the square (0, 0)-(4, 4) covers (8, 4)-(16, 12).
    GR_3D_Transform_Set(WorldTransform::Scaling, 2, 2, 1, 0);
    // The order matters: moving first and doubling afterwards would put the square at (16, 8)-(24,
    // 16).
    GR_3D_Transform_Add(WorldTransform::Translation, 8, 4, 0, 0);
    DrawRect(0, 0, 4, 4, 0xFFFF0000u);
    // The pixels are read directly below, so the waiting rectangle has to be drawn first.
    Graphics::FlushBatch();
    struct Probe
    {
        int x, y;
        uint32_t colour;
    };
    // The first two probes are opposite corner pixels of the square and the third lies inside it.
    // The next four are one pixel beyond each side, and (1, 1) lies where the square would be
    // without the transform.
    const Probe probes[] = {{8, 4, 0xFFFF0000u},   {15, 11, 0xFFFF0000u}, {12, 8, 0xFFFF0000u},
                            {7, 8, 0xFF000000u},   {16, 8, 0xFF000000u},  {12, 3, 0xFF000000u},
                            {12, 12, 0xFF000000u}, {1, 1, 0xFF000000u}};
    for (const Probe& p : probes)
    {
        std::vector<uint32_t> px = ReadBack(p.x, p.y, 1, 1);
        ASSERT_EQ(px.size(), 1u);
        EXPECT_EQ(px[0], p.colour) << p.x << "," << p.y;
    }
    // The world matrix is global, so it goes back to identity before other tests draw.
    GR_3D_Transform_Set(WorldTransform::Identity, 0, 0, 0, 0);
    GR_D3D_Finish_Frame(false);
    GR_Texture_Free_All();
    GR_D3D_Finish();
    MainWindow_Destroy();
}
} // namespace
