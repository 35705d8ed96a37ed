// The texture rows of the graphics module: the texture handles of sprites, backgrounds and
// fonts, and the rectangles (left, top, right, bottom) their pictures take in those textures.
//
// Decision: a page entry whose page has no texture (a damaged package) has no size to divide
// by, so its rectangle is the whole texture (0, 0, 1, 1), as for a plain texture id.
#include "assets/Background.h"
#include "assets/Font.h"
#include "assets/FontTable.h"
#include "assets/Sprite.h"
#include "render/TextureTable.h"
#include "runtime/ArrayResult.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "world/Instance.h"

#include <cmath>
#include <iterator>

namespace
{
constexpr const char* NO_SPRITE = "Trying to get texture from non-existing sprite.";
constexpr const char* NO_BACKGROUND = "Trying to get texture from non-existing background.";
constexpr const char* NO_FONT = "trying to get texture from non-existing font";

void SetPointer(VMValue* result, int64_t handle)
{
    VMValue_Free(result);
    *result = {};
    result->kind = VALUE_PTR;
    result->ptr = reinterpret_cast<void*>(static_cast<intptr_t>(handle));
}

// The frame argument: rounded, a negative one replaced by self's image rounded down.
int FrameArg(const CInstance* self, const VMValue* args)
{
    const int frame = Arg_GetRoundInt32(args, 1);
    if (frame >= 0) return frame;
    return self != nullptr ? Real_ToInt32(std::floor(self->i_imageindex)) : 0;
}

// The sprite of the first argument, or null with the message.
const CSprite* SpriteArg(const VMValue* args)
{
    const CSprite* sprite = Sprite_Get(Arg_GetRoundInt32(args, 0));
    if (sprite == nullptr) ReportRuntimeError(NO_SPRITE);
    return sprite;
}

const CBackground* BackgroundArg(const VMValue* args)
{
    const CBackground* background = Background_Get(Arg_GetRoundInt32(args, 0));
    if (background == nullptr) ReportRuntimeError(NO_BACKGROUND);
    return background;
}

const CFontKW* FontArg(const VMValue* args)
{
    const int index = Arg_GetRoundInt32(args, 0);
    const CFontKW* font = Font_Exists(index) ? Font_Get(index) : nullptr;
    if (font == nullptr) ReportRuntimeError(NO_FONT);
    return font;
}

// The rectangle of handle in its texture, as a one-row array of four reals.
void SetTextureRectangle(VMValue* result, int64_t handle)
{
    double uvs[4] = {0, 0, 1, 1};
    const ResolvedTextureHandle resolved = TextureHandle_Resolve(handle);
    const TextureEntry* page =
        resolved.kind == TextureHandleKind::Page ? GR_Texture_Entry(resolved.id) : nullptr;
    if (page != nullptr)
    {
        const TexturePageEntry& e = *resolved.page;
        uvs[0] = e.sourceX * page->inverseWidth;
        uvs[1] = e.sourceY * page->inverseHeight;
        uvs[2] = (e.sourceX + e.targetWidth) * page->inverseWidth;
        uvs[3] = (e.sourceY + e.targetHeight) * page->inverseHeight;
    }
    MakeRealArrayResult(result, 4, uvs);
}

void F_SpriteGetTexture(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    const int frame = FrameArg(self, args);
    const CSprite* sprite = SpriteArg(args);
    if (sprite == nullptr) return;
    if (sprite->kind == SPRITE_VECTOR || sprite->kind == SPRITE_SKELETON)
    {
        VMValue_SetReal(result, -1);
        ReportRuntimeError(sprite->kind == SPRITE_VECTOR
                               ? "sprite_get_texture: not supported for vector sprites"
                               : "sprite_get_texture: not supported for skeleton based sprites");
        return;
    }
    SetPointer(result, sprite->GetTexture(frame));
}

void F_BackgroundGetTexture(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (const CBackground* background = BackgroundArg(args)) SetPointer(result, background->GetTexture());
}

void F_FontGetTexture(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (const CFontKW* font = FontArg(args)) SetPointer(result, font->GetTexture());
}

void F_SpriteGetUvs(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    const int frame = FrameArg(self, args);
    const CSprite* sprite = SpriteArg(args);
    if (sprite == nullptr) return;
    if (sprite->kind == SPRITE_VECTOR || sprite->kind == SPRITE_SKELETON)
    {
        ReportRuntimeError("sprite_get_uvs: not supported for vector sprites");
        return;
    }
    SetTextureRectangle(result, sprite->GetTexture(frame));
}

void F_BackgroundGetUvs(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (const CBackground* background = BackgroundArg(args))
        SetTextureRectangle(result, background->GetTexture());
}

void F_FontGetUvs(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (const CFontKW* font = FontArg(args)) SetTextureRectangle(result, font->GetTexture());
}

const BuiltinRow AssetTextureRows[] = {
    {"sprite_get_texture", F_SpriteGetTexture, 2}, {"background_get_texture", F_BackgroundGetTexture, 1},
    {"font_get_texture", F_FontGetTexture, 1},     {"sprite_get_uvs", F_SpriteGetUvs, 2},
    {"background_get_uvs", F_BackgroundGetUvs, 1}, {"font_get_uvs", F_FontGetUvs, 1},
};
static_assert(std::size(AssetTextureRows) == 6);
} // namespace

void InitAssetTextureFunctions()
{
    BuiltinFunction_RegisterRows(AssetTextureRows);
}
