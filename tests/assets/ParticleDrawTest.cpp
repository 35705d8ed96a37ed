// Particles drawn on the OpenGL device and read back: the shape quad's placement, rotation
// and colour, additive blending and the normal blending a pass leaves, the two drawing
// orders, a sprite particle's stretched animation and an effect.
#include "assets/Sprite.h"
#include "assets/particles/Effect.h"
#include "assets/particles/Particle.h"
#include "base/MemoryManager.h"
#include "data/file/LoadSave.h"
#include "host/Window.h"
#include "render/DrawState.h"
#include "render/EmbeddedImage.h"
#include "render/Graphics.h"
#include "render/ImageCodec.h"
#include "render/RenderState.h"
#include "render/TextureTable.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr int SIZE = 128;
constexpr uint32_t BLACK = 0xFF000000u, RED = 0xFFFF0000u, GREEN = 0xFF00FF00u;

class ParticlePixels : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(MainWindow_Create(SIZE, SIZE, "particle test", 0));
        ASSERT_TRUE(GR_D3D_Init(SIZE, SIZE, 0));
        EmbeddedImage_SetTable(EmbeddedImageData, EmbeddedImageDataSize);
        Particle_CreateShapeTextures();
    }
    static void TearDownTestSuite()
    {
        Particle_Shutdown();
        GR_Texture_Free_All();
        GR_D3D_Finish();
        MainWindow_Destroy();
    }
    void SetUp() override
    {
        Particle_Reset();
        GR_State_Restore_All();
        GR_DrawState_Reset();
        GR_D3D_Start_Frame();
        GR_D3D_Set_Viewport(0, 0, SIZE, SIZE);
        GR_D3D_Set_View_Area(0, 0, SIZE, SIZE, 0);
        GR_Draw_Clear(0x000000);
        system = ParticleSystem_Create();
        type = ParticleType_Create();
        ParticleType_Shape(type, 2); // a square 56 pixels across
    }
    void TearDown() override
    {
        GR_D3D_Finish_Frame(false);
        Particle_Reset();
        Sprite_Clear();
    }
    static uint32_t At(int x, int y)
    {
        Graphics::FlushBatch();
        int rw = 1, rh = 1;
        uint32_t* p =
            Graphics::ReadScreenPixels(Display.backBufferWidth, Display.backBufferHeight, x, y, &rw, &rh);
        uint32_t v = p != nullptr ? *p : 0xDEADBEEFu;
        MemoryManager::Free(p);
        return v;
    }
    void Create(float x, float y, int colour)
    {
        ParticleSystem_CreateParticlesColour(system, x, y, type, colour, 1);
    }
    int system = -1, type = -1;
};
} // namespace

TEST_F(ParticlePixels, AShapeQuadSitsOnItsTruncatedCentre)
{
    // 60.9 is truncated to 60: the square's 56 columns run from 32 to 87.
    Create(60.9f, 60.2f, 0x0000FF);
    ParticleSystem_Draw(system);
    EXPECT_EQ(At(60, 60), RED);
    EXPECT_EQ(At(32, 60), RED);
    EXPECT_EQ(At(86, 60), RED);
    EXPECT_EQ(At(30, 60), BLACK);
    EXPECT_EQ(At(89, 60), BLACK);
    EXPECT_EQ(At(60, 89), BLACK);
    // Turned by 45 degrees the corner reaches 39 pixels out along the axis; the system's offset
    // moves it.
    ParticleSystem_ClearParticles(system);
    GR_Draw_Clear(0x000000);
    ParticleType_Orientation(type, 45, 45, 0, 0, false);
    ParticleSystem_Position(system, 4, 0);
    Create(56, 60, 0x00FF00);
    ParticleSystem_Draw(system);
    EXPECT_EQ(At(60 + 36, 60), GREEN);
    EXPECT_EQ(At(60 - 36, 60), GREEN);
    EXPECT_EQ(At(60 + 30, 60 + 30), BLACK);
    // An angle below 0.01 is not turned.
    ParticleSystem_ClearParticles(system);
    GR_Draw_Clear(0x000000);
    ParticleType_Orientation(type, 0.005f, 0.005f, 0, 0, false);
    Create(56, 60, 0x00FF00);
    ParticleSystem_Draw(system);
    EXPECT_EQ(At(60 + 36, 60), BLACK);
    EXPECT_EQ(At(60 + 26, 60 + 26), GREEN);
}

TEST_F(ParticlePixels, AdditiveParticlesSumAndThePassEndsNormal)
{
    GR_Draw_Set_Blend_Mode(0);
    const uint32_t normalDest = RenderStateCache::GetRenderState(ERS_DESTBLEND);
    ParticleType_Blend(type, true);
    Create(40, 40, 0x000080);
    Create(40, 40, 0x000080);
    GR_Draw_Set_Blend_Mode(1); // a game's own setting does not survive the pass
    ParticleSystem_Draw(system);
    EXPECT_GE((At(40, 40) >> 16) & 0xFF, 0xFEu);
    EXPECT_EQ(RenderStateCache::GetRenderState(ERS_DESTBLEND), normalDest);
    // Without the flag the second covers the first.
    ParticleSystem_ClearParticles(system);
    ParticleType_Blend(type, false);
    Create(90, 90, 0x000080);
    Create(90, 90, 0x000080);
    ParticleSystem_Draw(system);
    EXPECT_EQ((At(90, 90) >> 16) & 0xFF, 0x80u);
    // A system without particles still leaves normal blending.
    ParticleSystem_ClearParticles(system);
    GR_Draw_Set_Blend_Mode(1);
    ParticleSystem_Draw(system);
    EXPECT_EQ(RenderStateCache::GetRenderState(ERS_DESTBLEND), normalDest);
}

TEST_F(ParticlePixels, DrawingOrderPutsTheNewestOrTheOldestOnTop)
{
    Create(60, 60, 0x0000FF);
    Create(60, 60, 0x00FF00);
    ParticleSystem_Draw(system);
    EXPECT_EQ(At(60, 60), GREEN);
    ParticleSystem_DrawOrder(system, false);
    ParticleSystem_Draw(system);
    EXPECT_EQ(At(60, 60), RED);
    // By depth: only systems drawn automatically.
    ParticleSystem_AutomaticDraw(system, false);
    GR_Draw_Clear(0x000000);
    ParticleSystem_DrawAtDepth(0);
    EXPECT_EQ(At(60, 60), BLACK);
    ParticleSystem_AutomaticDraw(system, true);
    ParticleSystem_DrawAtDepth(0.005);
    EXPECT_EQ(At(60, 60), RED);
}

// A strip of 8 frames, frame k of red 30 k: a stretched animation over a life of 40 shows
// frame 3 at age 15, plain animation frame age + start (taken modulo 8), and no animation the
// start frame.
TEST_F(ParticlePixels, SpriteParticlesAnimateOverTheirLife)
{
    ScratchFolder dir;
    std::vector<uint8_t> rgba(8 * 8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x)
        {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * 64 + x) * 4];
            p[0] = static_cast<uint8_t>(30 * (x / 8));
            p[3] = 255;
        }
    ASSERT_TRUE(PNG_WriteFile((dir / "strip.png").c_str(), rgba.data(), 64, 8));
    LoadSave_SetProgramDirectory(dir.Path().c_str());
    const int sprite = Sprite_Add("strip.png", 8, false, false, false, true, 0, 0);
    ASSERT_GE(sprite, 0);
    ParticleType_Life(type, 40, 40);
    struct Case
    {
        bool animate, stretch;
        int frame;
    };
    const Case cases[] = {{true, true, 3}, {true, false, 15 % 8}, {false, false, 0}};
    int x = 10;
    for (const Case& k : cases)
    {
        ParticleSystem_ClearParticles(system);
        ParticleType_Sprite(type, sprite, k.animate, k.stretch, false);
        ParticleSystem_CreateParticles(system, static_cast<float>(x), 10, type, 1);
        for (int i = 0; i < 15; ++i)
            ParticleSystem_Update(system);
        ParticleSystem_Draw(system);
        EXPECT_EQ((At(x + 4, 14) >> 16) & 0xFF, static_cast<uint32_t>(30 * k.frame))
            << k.animate << k.stretch;
        x += 20;
    }
}

TEST_F(ParticlePixels, AnEffectIsDrawnByItsSystem)
{
    Effect_Create(false, 6, 64, 64, 1, 0xFFFFFF); // a medium star
    ParticleSystem_Draw(Effect_SystemBelow());
    EXPECT_EQ(At(64, 64), BLACK);
    ParticleSystem_Draw(Effect_SystemAbove());
    EXPECT_GT((At(64, 64) >> 8) & 0xFF, 0x80u);
}

// Consecutive particles of one shape run together in one batch; a change of blending starts
// another.
TEST_F(ParticlePixels, OneShapeIsOneBatch)
{
    for (int i = 0; i < 500; ++i)
        Create(static_cast<float>(i % 100), 60, 0xFFFFFF);
    Graphics::FlushBatch();
    const int before = Graphics::DrawCallCount;
    ParticleSystem_Draw(system);
    Graphics::FlushBatch();
    EXPECT_EQ(Graphics::DrawCallCount - before, 1);
    const int additive = ParticleType_Create();
    ParticleType_Shape(additive, 2);
    ParticleType_Blend(additive, true);
    ParticleSystem_CreateParticles(system, 10, 10, additive, 1);
    Create(10, 10, 0xFFFFFF);
    const int again = Graphics::DrawCallCount;
    ParticleSystem_Draw(system);
    Graphics::FlushBatch();
    EXPECT_EQ(Graphics::DrawCallCount - again, 3);
}
