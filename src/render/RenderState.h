// The render-state cache: every drawing state the engine changes is kept here, in
// engine ids, and reaches the device only at a commit (each batch flush); the apply
// layer below it converts to device states and drops values the device already holds.
// Above it sit the engine-level setters that the drawing built-ins call.
//
// The render-state cache commits at every batch flush; restoring all states commits every id
// with a device state (stencil ones included). A frame end pops any render-target levels a game
// left pushed, so the next frame draws to the back buffer.
#pragma once

#include <cstdint>

class IBuffer;

constexpr int RENDER_STATE_IDS = 33;     // engine ids 0..32
constexpr int RENDER_SAMPLER_SLOTS = 32; // stage x 4 + kind

// Engine render-state ids.
enum EngineRenderState : int
{
    ERS_ZENABLE = 1,
    ERS_FILLMODE,
    ERS_SHADEMODE,
    ERS_ZWRITE,
    ERS_ALPHATEST,
    ERS_SRCBLEND,
    ERS_DESTBLEND,
    ERS_CULL,
    ERS_ZFUNC,
    ERS_ALPHAREF,
    ERS_ALPHAFUNC,
    ERS_ALPHABLEND,
    ERS_FOG,
    ERS_FOGCOLOUR = 15,
    ERS_FOGTABLEMODE,
    ERS_FOGSTART,
    ERS_FOGEND,
    ERS_RANGEFOG = 20,
    ERS_LIGHTING,
    ERS_FOGVERTEXMODE = 23,
    ERS_COLOURWRITE,
    ERS_STENCIL,
    ERS_STENCILFAIL,
    ERS_STENCILZFAIL,
    ERS_STENCILPASS,
    ERS_STENCILFUNC,
    ERS_STENCILREF,
    ERS_STENCILMASK,
    ERS_STENCILWRITEMASK,
};
// Sampler kinds.
enum : int
{
    SAMPLER_MAGFILTER = 0,
    SAMPLER_MINFILTER,
    SAMPLER_ADDRESSU,
    SAMPLER_ADDRESSV
};

namespace RenderStateCache
{
void SetRenderState(int id, uint32_t value);
void SetSamplerState(int stage, int kind, uint32_t value);
uint32_t GetRenderState(int id);
uint32_t GetSamplerState(int stage, int kind);
void Save();
void Restore();
void Commit();
void CommitAll();
// True while a state change waits for the next commit (a batch cannot grow then).
bool Dirty();
void WriteToBuffer(IBuffer* buffer);
// Back to the initial values (the process start).
void Init();
} // namespace RenderStateCache

namespace Graphics
{
void ApplyRenderState(int id, uint32_t value);
void ApplySamplerState(int stage, int kind, uint32_t value);
void SetRenderStateFloat(int state, float value);
void ResetDeviceStates();
void InvalidateDeviceShadows();
void SetTextureBlending(bool on);
// 1 table fog, 2 vertex fog, 0 none.
int GetFogSupport();
// The last applied z-enable, cull, fog and lighting values (for the debug overlay).
struct AppliedFlags
{
    uint32_t zEnable, cull, fog, lighting;
};
extern AppliedFlags LastApplied;
} // namespace Graphics

// Engine-level setters; each remembers its argument for GR_State_Restore_All.
void GR_Draw_Set_Blend_Mode(int mode);
void GR_Draw_Set_Blend_Mode_Ext(int source, int destination);
void GR_Draw_Set_Colour_Write_Enable(bool red, bool green, bool blue, bool alpha);
void GR_Draw_Set_Alpha_Test(bool on);
bool GR_Draw_Get_Alpha_Test();
void GR_Draw_Set_Alpha_Test_Ref(int value);
int GR_Draw_Get_Alpha_Test_Ref();
void GR_Draw_Set_Alpha_Test_Func(int comparison);
void GR_3D_Set_Culling(bool on);
void GR_3D_Set_Hidden(bool on);
void GR_3D_Set_ZWrite(bool on);
void GR_3D_Set_Lighting(bool on);
void GR_3D_Set_Shading(bool smooth);
void GR_3D_Set_Perspective(bool on);
bool GR_3D_Get_Perspective();
void GR_3D_Set_Fog(bool on, uint32_t colour, int start, int end);
void GR_3D_Apply_Fog_Range();
void GR_Texture_Set_Interpolation(bool on);
void GR_Texture_Set_Interpolation_Ext(int stage, bool on);
bool GR_Texture_Get_Interpolation();
void GR_Texture_Set_Repeat(bool on);
void GR_Texture_Set_Repeat_Ext(int stage, bool on);
bool GR_Texture_Get_Repeat();
void GR_Texture_Set_Blending(bool on);
void GR_State_Restore_All();
// The game's default interpolation (information flag bit 3), set at device creation.
void GR_State_SetDefaultInterpolation(bool on);
// 3-D mode as far as the state setters read it.
extern bool GR_3D_Mode;
