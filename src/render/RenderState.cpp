/*
 * Collects the drawing states that the setters ask for and passes the changed ones to the device
 * in one go. A setter notes its argument in R and stores an engine value in the cache C, where a
 * dirty bit marks each value that differs from the last commit. Commit walks the dirty bits,
 * converts each value by its row in StateRows and calls the device only if the shadow arrays show
 * another value there. After a device reset, GR_State_Restore_All writes a base set of states,
 * replays R through the setters and forces a full commit.
 */
#include "render/RenderState.h"

#include "data/buffer/BufferBlock.h"
#include "render/Device.h"
#include "render/Graphics.h"

#include <cstring>
#include <iterator>

// GR_3D_Set_Hidden reads this flag when it is called, so a change of mode reaches z-enable only
// through another call.
bool GR_3D_Mode = false;
Graphics::AppliedFlags Graphics::LastApplied = {0, 0, 0, 0};

namespace
{
enum class Convert
{
    None, // no device state
    AsIs,
    Fill,      // 1 point, 2 wireframe, else solid
    Shade,     // 1 flat, else Gouraud
    Blend,     // 2..17, else zero
    Cull,      // 1 -> clockwise, 2 -> counter-clockwise, else none
    Compare,   // 1..7, else always
    FogMode,   // 0..2, else linear
    Mask4,     // low 4 bits
    StencilOp, // 2..8, else keep
};

// One engine id: the device state it drives, how its value is converted, and its value at start.
// Rows with Convert::None keep the numbering unbroken and never reach the device.
struct StateRow
{
    int deviceState;
    Convert convert;
    uint32_t initial;
};

// Device states are 32-bit words, so a float such as a fog distance travels as its bit pattern,
// not as a rounded integer.
constexpr uint32_t FloatBits(float f)
{
    return __builtin_bit_cast(uint32_t, f);
}

// ORDER ENGINE STATE: row n is engine id n.
const StateRow StateRows[RENDER_STATE_IDS] = {
    {0, Convert::None, 0},
    {DRS_ZENABLE, Convert::AsIs, 0},
    {DRS_FILLMODE, Convert::Fill, 3},
    {DRS_SHADEMODE, Convert::Shade, 1},
    {DRS_ZWRITEENABLE, Convert::AsIs, 1},
    {DRS_ALPHATESTENABLE, Convert::AsIs, 0},
    {DRS_SRCBLEND, Convert::Blend, 5},
    {DRS_DESTBLEND, Convert::Blend, 6},
    {DRS_CULLMODE, Convert::Cull, 0},
    {DRS_ZFUNC, Convert::Compare, 4},
    {DRS_ALPHAREF, Convert::AsIs, 1},
    {DRS_ALPHAFUNC, Convert::Compare, 5},
    {DRS_ALPHABLENDENABLE, Convert::AsIs, 1},
    {DRS_FOGENABLE, Convert::AsIs, 0},
    {0, Convert::None, 0},
    {DRS_FOGCOLOR, Convert::AsIs, 0},
    {DRS_FOGTABLEMODE, Convert::FogMode, 1},
    {DRS_FOGSTART, Convert::AsIs, FloatBits(0.0f)},
    {DRS_FOGEND, Convert::AsIs, FloatBits(1.0f)},
    {0, Convert::None, 0},
    {DRS_RANGEFOGENABLE, Convert::AsIs, 0},
    {DRS_LIGHTING, Convert::AsIs, 0},
    {0, Convert::None, 0},
    {DRS_FOGVERTEXMODE, Convert::FogMode, 3},
    {DRS_COLORWRITEENABLE, Convert::Mask4, 15},
    {DRS_STENCILENABLE, Convert::AsIs, 0},
    {DRS_STENCILFAIL, Convert::StencilOp, 1},
    {DRS_STENCILZFAIL, Convert::StencilOp, 1},
    {DRS_STENCILPASS, Convert::StencilOp, 1},
    {DRS_STENCILFUNC, Convert::Compare, 8},
    {DRS_STENCILREF, Convert::AsIs, 0},
    {DRS_STENCILMASK, Convert::AsIs, 0xFFFFFFFFu},
    {DRS_STENCILWRITEMASK, Convert::AsIs, 0xFFFFFFFFu},
};
static_assert(std::size(StateRows) == RENDER_STATE_IDS);

// Turns an engine value into one the device accepts; out-of-range input falls back instead of
// failing. Setters cast signed arguments to unsigned, so a blend factor of -1 arrives as
// 0xFFFFFFFF, lies outside 2..17 and becomes DBLEND_ZERO.
uint32_t ConvertValue(Convert c, uint32_t v)
{
    switch (c)
    {
    case Convert::Fill:
        return v == 1 ? DFILL_POINT : v == 2 ? DFILL_WIREFRAME : DFILL_SOLID;
    case Convert::Shade:
        return v == 1 ? DSHADE_FLAT : DSHADE_GOURAUD;
    case Convert::Blend:
        return v >= 2 && v <= 17 ? v : DBLEND_ZERO;
    case Convert::Cull:
        return v == 1 ? DCULL_CW : v == 2 ? DCULL_CCW : DCULL_NONE;
    case Convert::Compare:
        return v >= 1 && v <= 7 ? v : DCMP_ALWAYS;
    case Convert::FogMode:
        return v <= 2 ? v : 3;
    case Convert::Mask4:
        return v & 15;
    case Convert::StencilOp:
        return v >= 2 && v <= 8 ? v : 1;
    default:
        return v;
    }
}

// Wanted is what the setters asked for, applied is what the last commit sent. A dirty bit is set
// where the two differ; CommitAll also sets bits for equal values to force them out. Bit n belongs
// to engine id n, or to sampler slot stage * 4 + kind.
struct Cache
{
    uint64_t renderDirty = 0;
    uint32_t applied[RENDER_STATE_IDS];
    uint32_t wanted[RENDER_STATE_IDS];
    uint64_t samplerDirty = 0;
    uint32_t appliedSampler[RENDER_SAMPLER_SLOTS];
    uint32_t wantedSampler[RENDER_SAMPLER_SLOTS];
    uint32_t saved[RENDER_STATE_IDS];
    uint32_t savedSampler[RENDER_SAMPLER_SLOTS];
};
Cache C;

// What the device holds, by device state; all ones marks "not applied since filled".
uint32_t RenderShadow[DEVICE_RENDER_STATE_COUNT];
// Kept apart from the cache because values also reach the device around it, through
// ResetDeviceStates and SetRenderStateFloat.
uint32_t SamplerShadow[DEVICE_STAGE_COUNT][DEVICE_SAMPLER_STATE_COUNT];

// The setters' arguments in their own terms, from which GR_State_Restore_All rebuilds the states.
// It must be kept apart from the cache since some requests do not map one to one, such as hidden,
// which also depends on GR_3D_Mode.
struct Remembered
{
    int blendSource = 5, blendDestination = 6;
    uint32_t colourWrite = 15;
    bool alphaTest = false;
    int alphaRef = 0;
    int alphaFunc = 5;
    bool culling = false, hidden = false, lighting = false, smooth = false, zwrite = true;
    bool fog = false;
    uint32_t fogColour = 0;
    float fogStart = 0, fogEnd = 0;
    bool perspective = true;
    bool textureBlending = true;
    bool interpolation[DEVICE_STAGE_COUNT] = {};
    bool repeat[DEVICE_STAGE_COUNT] = {};
    bool defaultInterpolation = false;
};
Remembered R;

// The one path by which render states reach the device. The device test comes before the shadow is
// written, so a value that was never sent is not recorded as held.
void SetDeviceState(int state, uint32_t value)
{
    if (state < 0 || state >= DEVICE_RENDER_STATE_COUNT) return;
    CDevice* d = Graphics_Device();
    if (d == nullptr) return;
    if (RenderShadow[state] == value) return;
    RenderShadow[state] = value;
    d->SetRenderState(state, value);
}

// Fills the cache during static initialisation. InitOnce must stay below C, R and the shadows,
// because objects in one source file are constructed in the order of their definitions.
struct CacheInit
{
    CacheInit() { RenderStateCache::Init(); }
} InitOnce;
} // namespace

// Wanted, applied and saved start equal, so no dirty bit is needed and a Restore without a Save
// returns to the start values. The shadows are filled too, so the next value applied is compared
// with the marker and not with an old device value.
void RenderStateCache::Init()
{
    C = Cache();
    for (int i = 0; i < RENDER_STATE_IDS; ++i)
        C.applied[i] = C.wanted[i] = C.saved[i] = StateRows[i].initial;
    std::memset(C.appliedSampler, 0, sizeof C.appliedSampler);
    std::memset(C.wantedSampler, 0, sizeof C.wantedSampler);
    std::memset(C.savedSampler, 0, sizeof C.savedSampler);
    R = Remembered();
    Graphics::InvalidateDeviceShadows();
}

// Only records the value; the device sees it at the next commit. Going back to the applied value
// clears the dirty bit: with 5 applied, setting 6 and then 5 leaves nothing to commit, so the
// batch can go on growing.
void RenderStateCache::SetRenderState(int id, uint32_t value)
{
    if (id < 0 || id >= RENDER_STATE_IDS || C.wanted[id] == value) return;
    if (C.applied[id] == value)
        C.renderDirty &= ~(1ull << id);
    else
        C.renderDirty |= 1ull << id;
    C.wanted[id] = value;
}

// Works like SetRenderState for a slot e = stage * 4 + kind, so stage 1 with kind 2 is bit 6. A
// stage or kind out of range is ignored.
void RenderStateCache::SetSamplerState(int stage, int kind, uint32_t value)
{
    if (stage < 0 || stage >= DEVICE_STAGE_COUNT || kind < 0 || kind > 3) return;
    int e = stage * 4 + kind;
    if (C.wantedSampler[e] == value) return;
    if (C.appliedSampler[e] == value)
        C.samplerDirty &= ~(1ull << e);
    else
        C.samplerDirty |= 1ull << e;
    C.wantedSampler[e] = value;
}

// Returns the wanted value, which may not have reached the device yet; an unknown id gives 0.
uint32_t RenderStateCache::GetRenderState(int id)
{
    return id >= 0 && id < RENDER_STATE_IDS ? C.wanted[id] : 0;
}

uint32_t RenderStateCache::GetSamplerState(int stage, int kind)
{
    if (stage < 0 || stage >= DEVICE_STAGE_COUNT || kind < 0 || kind > 3) return 0;
    return C.wantedSampler[stage * 4 + kind];
}

// There is one saved copy, not a stack: a second Save before Restore replaces the first. Values
// not yet committed are saved too.
void RenderStateCache::Save()
{
    std::memcpy(C.saved, C.wanted, sizeof C.saved);
    std::memcpy(C.savedSampler, C.wantedSampler, sizeof C.savedSampler);
}

// Goes through the setters rather than copying the arrays, so the dirty bits stay right whether or
// not a commit happened since Save. The arguments remembered in R are left alone.
void RenderStateCache::Restore()
{
    for (int i = 0; i < RENDER_STATE_IDS; ++i)
        if (C.saved[i] != C.wanted[i]) SetRenderState(i, C.saved[i]);
    for (int e = 0; e < RENDER_SAMPLER_SLOTS; ++e)
        if (C.savedSampler[e] != C.wantedSampler[e]) SetSamplerState(e / 4, e % 4, C.savedSampler[e]);
}

// Applied is updated and the bits are cleared even if there is no device to take the values.
// States set before a device exists therefore need CommitAll once it does.
void RenderStateCache::Commit()
{
    if (C.renderDirty != 0)
    {
        for (int i = 0; i < RENDER_STATE_IDS; ++i)
            if (C.renderDirty & (1ull << i))
            {
                Graphics::ApplyRenderState(i, C.wanted[i]);
                C.applied[i] = C.wanted[i];
            }
        C.renderDirty = 0;
    }
    if (C.samplerDirty != 0)
    {
        for (int e = 0; e < RENDER_SAMPLER_SLOTS; ++e)
            if (C.samplerDirty & (1ull << e))
            {
                Graphics::ApplySamplerState(e / 4, e % 4, C.wantedSampler[e]);
                C.appliedSampler[e] = C.wantedSampler[e];
            }
        C.samplerDirty = 0;
    }
}

// SetRenderState drops a value equal to the wanted one, so after a device reset the cache alone
// would see nothing to send. Setting the bits by hand makes Commit apply every mapped id again.
void RenderStateCache::CommitAll()
{
    // Every id with a device state, the stencil ones included: a restore after a
    // reset must leave nothing of the device's defaults behind.
    for (int i = 1; i < RENDER_STATE_IDS; ++i)
        if (StateRows[i].convert != Convert::None) C.renderDirty |= 1ull << i;
    C.samplerDirty |= 0x3FFull; // stages 0 and 1, the filters of stage 2
    Commit();
}

bool RenderStateCache::Dirty()
{
    return (C.renderDirty | C.samplerDirty) != 0;
}

// Writes ids 1 to 32 in order, 4 bytes each, 128 bytes in all. Id 0 is left out, so a reader must
// start at id 1. The values are the wanted ones, in engine form before conversion.
void RenderStateCache::WriteToBuffer(IBuffer* buffer)
{
    if (buffer == nullptr) return;
    for (int i = 1; i < RENDER_STATE_IDS; ++i)
    {
        uint32_t v = C.wanted[i];
        buffer->WriteBytes(&v, 4, 1);
    }
}

void Graphics::InvalidateDeviceShadows()
{
    std::memset(RenderShadow, 0xFF, sizeof RenderShadow);
    std::memset(SamplerShadow, 0xFF, sizeof SamplerShadow);
}

// Converts and sends one value at once, without touching the cache. LastApplied receives the
// converted value even when the shadow makes the device call unnecessary.
void Graphics::ApplyRenderState(int id, uint32_t value)
{
    if (id < 0 || id >= RENDER_STATE_IDS) return;
    const StateRow& row = StateRows[id];
    if (row.convert == Convert::None) return;
    uint32_t v = ConvertValue(row.convert, value);
    switch (id)
    {
    case ERS_ZENABLE:
        LastApplied.zEnable = v;
        break;
    case ERS_CULL:
        LastApplied.cull = v;
        break;
    case ERS_FOG:
        LastApplied.fog = v;
        break;
    case ERS_LIGHTING:
        LastApplied.lighting = v;
        break;
    default:
        break;
    }
    SetDeviceState(row.deviceState, v);
}

// Value 0 means linear for the two filter kinds and wrap for the two address kinds; any other
// value means point or clamp. The sampler shadow then drops a value the stage already holds.
void Graphics::ApplySamplerState(int stage, int kind, uint32_t value)
{
    if (stage < 0 || stage >= DEVICE_STAGE_COUNT || kind < 0 || kind > 3) return;
    static const int States[4] = {DSS_MAGFILTER, DSS_MINFILTER, DSS_ADDRESSU, DSS_ADDRESSV};
    int state = States[kind];
    uint32_t v = kind < 2 ? (value == 0 ? DTEXF_LINEAR : DTEXF_POINT)
                          : (value == 0 ? DTADDRESS_WRAP : DTADDRESS_CLAMP);
    CDevice* d = Graphics_Device();
    if (d == nullptr || SamplerShadow[stage][state] == v) return;
    SamplerShadow[stage][state] = v;
    d->SetSamplerState(stage, state, v);
}

// Takes a device state number, not an engine id, and bypasses the cache, so the value counts at
// once and GetRenderState does not show it.
void Graphics::SetRenderStateFloat(int state, float value)
{
    if (state < 0 || state >= DEVICE_RENDER_STATE_COUNT) return;
    SetDeviceState(state, FloatBits(value));
}

// Puts the device in a known base state. Filling the shadow first makes SetDeviceState send the
// values below instead of trusting what it held before the reset. The cache learns nothing of
// them, so CommitAll has to follow, as it does in GR_State_Restore_All.
void Graphics::ResetDeviceStates()
{
    std::memset(RenderShadow, 0xFF, sizeof RenderShadow);
    static const struct
    {
        int state;
        uint32_t value;
    } Defaults[] = {
        {DRS_LIGHTING, 1},
        {DRS_ZENABLE, 1},
        {DRS_FILLMODE, 3},
        {DRS_SHADEMODE, 2},
        {DRS_ZWRITEENABLE, 1},
        {DRS_ALPHATESTENABLE, 0},
        {DRS_LASTPIXEL, 1},
        {DRS_SRCBLEND, 2},
        {DRS_DESTBLEND, 1},
        {DRS_CULLMODE, 1},
        {DRS_ZFUNC, 4},
        {DRS_ALPHAREF, 128},
        {DRS_ALPHAFUNC, 8},
        {DRS_DITHERENABLE, 1},
        {DRS_ALPHABLENDENABLE, 0},
        {DRS_FOGENABLE, 0},
        {DRS_SPECULARENABLE, 0},
        {DRS_FOGCOLOR, 0},
        {DRS_FOGTABLEMODE, 0},
        {DRS_FOGSTART, FloatBits(0.0f)},
        {DRS_FOGEND, FloatBits(1.0f)},
        {DRS_STENCILENABLE, 0},
        {DRS_STENCILZFAIL, 1},
        {DRS_COLORWRITEENABLE, 15},
        {DRS_BLENDOP, 1},
        {DRS_NORMALIZENORMALS, 1},
    };
    for (const auto& d : Defaults)
        SetDeviceState(d.state, d.value);
}

// On multiplies texture and vertex colour, for colour and alpha alike. Off selects the first
// argument and leaves the argument settings as they were. These stage states have neither cache
// nor shadow, so each call goes straight to the device.
void Graphics::SetTextureBlending(bool on)
{
    CDevice* d = Graphics_Device();
    if (d == nullptr) return;
    if (on)
    {
        d->SetTextureStageState(0, DTSS_COLOROP, DTOP_MODULATE);
        d->SetTextureStageState(0, DTSS_COLORARG1, DTA_TEXTURE);
        d->SetTextureStageState(0, DTSS_COLORARG2, DTA_DIFFUSE);
        d->SetTextureStageState(0, DTSS_ALPHAOP, DTOP_MODULATE);
        d->SetTextureStageState(0, DTSS_ALPHAARG1, DTA_TEXTURE);
        d->SetTextureStageState(0, DTSS_ALPHAARG2, DTA_DIFFUSE);
    }
    else
    {
        d->SetTextureStageState(0, DTSS_COLOROP, DTOP_SELECTARG1);
        d->SetTextureStageState(0, DTSS_ALPHAOP, DTOP_SELECTARG1);
    }
}

int Graphics::GetFogSupport()
{
    // The programs compute table fog themselves.
    return Graphics_Device() != nullptr ? 1 : 0;
}

// Shorthand for four factor pairs; an unknown mode gets the pair 5, 6. In mode 3 the source factor
// 1 lies outside 2..17, so ConvertValue turns it into DBLEND_ZERO.
void GR_Draw_Set_Blend_Mode(int mode)
{
    switch (mode)
    {
    case 1:
        GR_Draw_Set_Blend_Mode_Ext(5, 2);
        break;
    case 2:
        GR_Draw_Set_Blend_Mode_Ext(5, 4);
        break;
    case 3:
        GR_Draw_Set_Blend_Mode_Ext(1, 4);
        break;
    default:
        GR_Draw_Set_Blend_Mode_Ext(5, 6);
        break;
    }
}

void GR_Draw_Set_Blend_Mode_Ext(int source, int destination)
{
    R.blendSource = source;
    R.blendDestination = destination;
    RenderStateCache::SetRenderState(ERS_SRCBLEND, static_cast<uint32_t>(source));
    RenderStateCache::SetRenderState(ERS_DESTBLEND, static_cast<uint32_t>(destination));
}

// Packs the channels into bits 0 to 3: red and blue alone give 1 + 4 = 5.
void GR_Draw_Set_Colour_Write_Enable(bool red, bool green, bool blue, bool alpha)
{
    R.colourWrite = (red ? 1u : 0u) | (green ? 2u : 0u) | (blue ? 4u : 0u) | (alpha ? 8u : 0u);
    RenderStateCache::SetRenderState(ERS_COLOURWRITE, R.colourWrite);
}

// Ignored while there is no device, and then not remembered either, unlike the reference and
// function setters below.
void GR_Draw_Set_Alpha_Test(bool on)
{
    if (!Graphics_HasDevice()) return;
    R.alphaTest = on;
    RenderStateCache::SetRenderState(ERS_ALPHATEST, on ? 1 : 0);
}
bool GR_Draw_Get_Alpha_Test()
{
    return R.alphaTest;
}
void GR_Draw_Set_Alpha_Test_Ref(int value)
{
    R.alphaRef = value;
    RenderStateCache::SetRenderState(ERS_ALPHAREF, static_cast<uint32_t>(value));
}
int GR_Draw_Get_Alpha_Test_Ref()
{
    return R.alphaRef;
}
void GR_Draw_Set_Alpha_Test_Func(int comparison)
{
    R.alphaFunc = comparison;
    RenderStateCache::SetRenderState(ERS_ALPHAFUNC, static_cast<uint32_t>(comparison));
}

// Engine value 2 becomes counter-clockwise culling in ConvertValue, 0 becomes none.
void GR_3D_Set_Culling(bool on)
{
    R.culling = on;
    RenderStateCache::SetRenderState(ERS_CULL, on ? 2 : 0);
}
// The request is remembered as given, but z-enable becomes 1 only in 3-D mode. A request made in
// 2-D thus survives in R and takes effect when this is called again in 3-D mode.
void GR_3D_Set_Hidden(bool on)
{
    R.hidden = on;
    RenderStateCache::SetRenderState(ERS_ZENABLE, on && GR_3D_Mode ? 1 : 0);
}
void GR_3D_Set_ZWrite(bool on)
{
    R.zwrite = on;
    RenderStateCache::SetRenderState(ERS_ZWRITE, on ? 1 : 0);
}
void GR_3D_Set_Lighting(bool on)
{
    R.lighting = on;
    RenderStateCache::SetRenderState(ERS_LIGHTING, on ? 1 : 0);
}
void GR_3D_Set_Shading(bool smooth)
{
    R.smooth = smooth;
    RenderStateCache::SetRenderState(ERS_SHADEMODE, smooth ? 2 : 1);
}
// Only remembered for the getter; no device state changes.
void GR_3D_Set_Perspective(bool on)
{
    R.perspective = on;
}
bool GR_3D_Get_Perspective()
{
    return R.perspective;
}

// Start and end are narrowed to 16 bits, so they keep their value within -32768..32767. The colour
// comes as 0xBBGGRR and is turned into 0xAARRGGBB: 0x0000FF becomes 0xFFFF0000. If fog is off or
// unsupported, R.fog becomes false and only the fog switch is cleared.
void GR_3D_Set_Fog(bool on, uint32_t colour, int start, int end)
{
    R.fog = on;
    R.fogColour = colour;
    R.fogStart = static_cast<float>(static_cast<int16_t>(start));
    R.fogEnd = static_cast<float>(static_cast<int16_t>(end));
    int support = Graphics::GetFogSupport();
    if (on && support != 0)
    {
        RenderStateCache::SetRenderState(ERS_FOG, 1);
        if (support == 1)
            RenderStateCache::SetRenderState(ERS_FOGTABLEMODE, 3);
        else
        {
            RenderStateCache::SetRenderState(ERS_FOGVERTEXMODE, 3);
            RenderStateCache::SetRenderState(ERS_RANGEFOG, 1);
        }
        uint32_t argb = 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
        RenderStateCache::SetRenderState(ERS_FOGCOLOUR, argb);
        GR_3D_Apply_Fog_Range();
        return;
    }
    R.fog = false;
    RenderStateCache::SetRenderState(ERS_FOG, 0);
}

// With an orthographic projection the distances are scaled to the depth range, so near gives 0 and
// far gives 1: start 100 with near 0 and far 1000 is sent as 0.1. A perspective projection takes
// the distances unscaled, through the cache.
void GR_3D_Apply_Fog_Range()
{
    if (!Graphics::PerspectiveProjection)
    {
        float n = Graphics::ProjectionNear, f = Graphics::ProjectionFar;
        Graphics::SetRenderStateFloat(DRS_FOGSTART, (R.fogStart - n) / (f - n));
        Graphics::SetRenderStateFloat(DRS_FOGEND, (R.fogEnd - n) / (f - n));
        return;
    }
    RenderStateCache::SetRenderState(ERS_FOGSTART, FloatBits(R.fogStart));
    RenderStateCache::SetRenderState(ERS_FOGEND, FloatBits(R.fogEnd));
}

void GR_Texture_Set_Interpolation(bool on)
{
    for (int s = 0; s < DEVICE_STAGE_COUNT; ++s)
        GR_Texture_Set_Interpolation_Ext(s, on);
}
// The flag is inverted on the way down: on stores 0, which ApplySamplerState reads as linear, and
// off stores 1 for point. Both filters change together.
void GR_Texture_Set_Interpolation_Ext(int stage, bool on)
{
    if (stage < 0 || stage >= DEVICE_STAGE_COUNT) return;
    R.interpolation[stage] = on;
    RenderStateCache::SetSamplerState(stage, SAMPLER_MAGFILTER, on ? 0 : 1);
    RenderStateCache::SetSamplerState(stage, SAMPLER_MINFILTER, on ? 0 : 1);
}
// Stage 0 answers for all stages, though they can be set one by one.
bool GR_Texture_Get_Interpolation()
{
    return R.interpolation[0];
}
void GR_Texture_Set_Repeat(bool on)
{
    for (int s = 0; s < DEVICE_STAGE_COUNT; ++s)
        GR_Texture_Set_Repeat_Ext(s, on);
}
// Inverted like the interpolation: on stores 0 for wrap, off stores 1 for clamp, in both
// directions.
void GR_Texture_Set_Repeat_Ext(int stage, bool on)
{
    if (stage < 0 || stage >= DEVICE_STAGE_COUNT) return;
    R.repeat[stage] = on;
    RenderStateCache::SetSamplerState(stage, SAMPLER_ADDRESSU, on ? 0 : 1);
    RenderStateCache::SetSamplerState(stage, SAMPLER_ADDRESSV, on ? 0 : 1);
}
bool GR_Texture_Get_Repeat()
{
    return R.repeat[0];
}
// The stage states change at once, so what is queued has to be drawn first under the old setting.
void GR_Texture_Set_Blending(bool on)
{
    Graphics::FlushBatch();
    R.textureBlending = on;
    Graphics::SetTextureBlending(on);
}

// Changes only the remembered flags. The samplers follow when GR_State_Restore_All passes the
// default to GR_Texture_Set_Interpolation.
void GR_State_SetDefaultInterpolation(bool on)
{
    R.defaultInterpolation = on;
    for (bool& f : R.interpolation)
        f = on;
}

// The order matters: the base states go first because they overwrite what the device holds, then
// the setters replay R into the cache, and CommitAll at the end sends everything. States not named
// here, z-write for one, go out with their cached value.
void GR_State_Restore_All()
{
    if (!Graphics_HasDevice()) return;
    Graphics::BatchTextureStage = 0;
    Graphics::ResetDeviceStates();
    RenderStateCache::SetRenderState(ERS_ALPHABLEND, 1);
    RenderStateCache::SetRenderState(ERS_CULL, R.culling ? 2 : 0);
    GR_Draw_Set_Blend_Mode_Ext(R.blendSource, R.blendDestination);
    GR_3D_Set_Lighting(R.lighting);
    RenderStateCache::SetRenderState(ERS_SHADEMODE, R.smooth ? 2 : 1);
    GR_3D_Set_Hidden(R.hidden);
    GR_3D_Set_Fog(R.fog, R.fogColour, static_cast<int>(R.fogStart), static_cast<int>(R.fogEnd));
    Graphics::SetTexture(0, nullptr);
    // Uses the game's default, so settings made for single stages are lost here. The repeat flag
    // of stage 0 is likewise given to every stage further down.
    GR_Texture_Set_Interpolation(R.defaultInterpolation);
    Graphics::FlushBatch();
    Graphics::SetTextureBlending(R.textureBlending);
    GR_Texture_Set_Repeat(R.repeat[0]);
    GR_Draw_Set_Colour_Write_Enable(R.colourWrite & 1, R.colourWrite & 2, R.colourWrite & 4,
                                    R.colourWrite & 8);
    RenderStateCache::SetRenderState(ERS_ALPHATEST, R.alphaTest ? 1 : 0);
    GR_Draw_Set_Alpha_Test_Ref(R.alphaRef);
    GR_Draw_Set_Alpha_Test_Func(R.alphaFunc);
    RenderStateCache::CommitAll();
}
