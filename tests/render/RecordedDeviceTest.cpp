// The renderer's calls as the recording device lists them.
#include "render/Device.h"
#include "render/Graphics.h"
#include "render/RenderState.h"
#include "render/Texture.h"
#include "render/TextureTable.h"
#include "RenderTestSupport.h"
#include "support/RecordingDevice.h"

#include <gtest/gtest.h>

namespace
{
class Recorded : public ::testing::Test
{
  protected:
    CRecordingDevice device;
    CDevice* previous = nullptr;
    void SetUp() override
    {
        RenderStateCache::Init();
        previous = Graphics_SetDevice(&device);
        GR_D3D_Init(64, 64, 0);
        GR_D3D_Start_Frame();
        device.Forget();
    }
    void TearDown() override
    {
        GR_D3D_Finish_Frame(false);
        GR_Texture_Free_All();
        GR_D3D_Finish();
        Graphics_SetDevice(previous);
    }
    size_t Count(const std::string& prefix) const
    {
        size_t n = 0;
        for (const std::string& c : device.calls)
            if (c.rfind(prefix, 0) == 0) ++n;
        return n;
    }
};

TEST_F(Recorded, EachChangedStateReachesTheDeviceOnceAtTheNextDraw)
{
    GR_Draw_Set_Blend_Mode_Ext(2, 2);
    GR_Draw_Set_Blend_Mode_Ext(2, 2);
    EXPECT_TRUE(device.calls.empty()); // nothing before a draw
    DrawRect(0, 0, 1, 1, 0xFFFFFFFFu);
    DrawRect(0, 0, 1, 1, 0xFFFFFFFFu);
    Graphics::FlushBatch();
    EXPECT_EQ(Count("SetRenderState 19 2"), 1u);
    EXPECT_EQ(Count("SetRenderState 20 2"), 1u);
    // Changed and changed back before a draw: nothing reaches the device.
    device.Forget();
    GR_Draw_Set_Blend_Mode_Ext(5, 2);
    GR_Draw_Set_Blend_Mode_Ext(2, 2);
    EXPECT_FALSE(RenderStateCache::Dirty());
    DrawRect(0, 0, 1, 1, 0xFFFFFFFFu);
    Graphics::FlushBatch();
    EXPECT_EQ(Count("SetRenderState"), 0u) << device.Listing();
    // A blend value outside 2..17 reaches the device as zero (1).
    GR_Draw_Set_Blend_Mode_Ext(18, 0);
    Graphics::FlushBatch();
    EXPECT_EQ(Count("SetRenderState 19 1"), 1u);
    EXPECT_EQ(Count("SetRenderState 20 1"), 1u);
}

TEST_F(Recorded, RestoringAllStatesCommitsTheStencilStatesToo)
{
    GR_State_Restore_All();
    // (The masks start at all ones, the device's own value, so they need no call.)
    for (int state : {DRS_STENCILFAIL, DRS_STENCILPASS, DRS_STENCILFUNC, DRS_STENCILREF})
        EXPECT_EQ(Count("SetRenderState " + std::to_string(state) + " "), 1u) << state;
}

TEST_F(Recorded, BatchesMergeRunsOfOneTextureKindAndLayout)
{
    DrawRect(0, 0, 1, 1, 0xFFFFFFFFu);
    DrawRect(0, 0, 1, 1, 0xFFFFFFFFu);
    Graphics::FlushBatch();
    EXPECT_EQ(Count("DrawPrimitive 4 "), 1u);
    EXPECT_NE(device.Listing().find("DrawPrimitive 4 1 0 0x42 16 4\n"), std::string::npos)
        << device.Listing();
    // A state change between two requests ends the run: two draws.
    device.Forget();
    DrawRect(0, 0, 1, 1, 0xFFFFFFFFu);
    GR_Draw_Set_Blend_Mode(1);
    DrawRect(0, 0, 1, 1, 0xFFFFFFFFu);
    Graphics::FlushBatch();
    EXPECT_EQ(Count("DrawPrimitive 4 "), 2u);
    // Strips never join.
    device.Forget();
    for (int i = 0; i < 2; ++i)
        Graphics::AllocVerts(5, nullptr, 16, 4);
    Graphics::FlushBatch();
    EXPECT_EQ(Count("DrawPrimitive 5 "), 2u);
    GR_Draw_Set_Blend_Mode(0);
}

TEST_F(Recorded, FrameEndWithLevelsLeftPushedDrawsTheNextFrameToTheBackBuffer)
{
    int a = GR_Texture_Create_Blank(8, 8, true), b = GR_Texture_Create_Blank(8, 8, true);
    Graphics::PushRenderTargets();
    Graphics::SetRenderTarget(0, GR_Texture_Get(a));
    Graphics::PushRenderTargets();
    Graphics::SetRenderTarget(0, GR_Texture_Get(b));
    GR_D3D_Finish_Frame(false);
    EXPECT_EQ(Graphics::RenderTargetDepth(), 0);
    EXPECT_EQ(Graphics::CurrentRenderTarget(0), nullptr);
    EXPECT_NE(device.Listing().find("SetRenderTarget 0 0\n"), std::string::npos);
    GR_D3D_Start_Frame();
}

TEST_F(Recorded, TexturesAreCheckedAndCutToTheLargestSize)
{
    // Wider than the largest texture: the upload is cut, never written past its copy.
    std::vector<uint32_t> wide(5000 * 2, 0xFF00FF00u);
    int id = GR_Texture_Create(5000, 2, wide.data(), 5000 * 2 * 4);
    ASSERT_NE(GR_Texture_Get(id), nullptr);
    EXPECT_EQ(GR_Texture_Get(id)->Width(), 4096);
    EXPECT_EQ(GR_Texture_Get(id)->Height(), 2);
    // Raw blobs: a 16-bit blob has its fields reversed; a short or unknown one makes no texture.
    uint8_t raw16[] = {'R', 'A', 'W', ' ', 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x34, 0x12};
    int r16 = GR_Texture_Create(1, 1, raw16, sizeof raw16);
    ASSERT_NE(GR_Texture_Get(r16), nullptr);
    uint16_t first;
    std::memcpy(&first, GR_Texture_Get(r16)->cpuCopy, 2);
    EXPECT_EQ(first, 0x4321);
    uint8_t truncated[] = {'R', 'A', 'W', ' ', 200, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(GR_Texture_Get(GR_Texture_Create(1, 1, truncated, sizeof truncated)), nullptr);
    uint8_t kind2[] = {'R', 'A', 'W', ' ', 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(GR_Texture_Get(GR_Texture_Create(1, 1, kind2, sizeof kind2)), nullptr);
}

TEST_F(Recorded, TextureIdsAreReusedLowestFirstAndHandlesAreChecked)
{
    uint32_t px = 0;
    int ids[6];
    for (int& id : ids)
        id = GR_Texture_Create(1, 1, &px, 4);
    int base = ids[0];
    GR_Texture_Free(ids[3]);
    EXPECT_EQ(GR_Texture_Create(1, 1, &px, 4), ids[3]);
    EXPECT_EQ(GR_Texture_Create(1, 1, &px, 4), ids[5] + 1);
    EXPECT_EQ(TextureHandle_Resolve(base).kind, TextureHandleKind::Id);
    EXPECT_EQ(TextureHandle_Resolve(-1).kind, TextureHandleKind::None);
    TexturePageEntry page = {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(base)};
    TextureHandle_SetPages(&page, 1);
    ResolvedTextureHandle r = TextureHandle_Resolve(TextureHandle_ForPage(0));
    EXPECT_EQ(r.kind, TextureHandleKind::Page);
    EXPECT_EQ(r.id, base);
    // A number that is neither a live id nor a page handle is no texture, never an address.
    EXPECT_EQ(TextureHandle_Resolve(TextureHandle_ForPage(0) + 1).kind, TextureHandleKind::Invalid);
    EXPECT_EQ(TextureHandle_Resolve(0x7FFF12345678).kind, TextureHandleKind::Invalid);
}
} // namespace
