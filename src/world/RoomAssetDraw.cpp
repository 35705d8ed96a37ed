/*
 * Draws the parts of a room that come from assets: background slots, tiles and instance sprites.
 * Each function looks its asset up by index at the moment of drawing and draws nothing when the
 * lookup gives null. RoomAssets_Install hands the functions to the room drawing code, which
 * reaches them through that table.
 */
#include "world/RoomAssetDraw.h"
#include "world/RoomDraw.h"

#include "assets/Background.h"
#include "assets/Sprite.h"
#include "world/Instance.h"
#include "world/Room.h"
#include "world/SkeletonHooks.h"

#include <cmath>

void RoomAssets_DrawBackground(const RoomBackground& slot, const ViewBounds& view)
{
    if (!slot.visible) return;
    const CBackground* b = Background_Get(slot.index);
    if (b == nullptr) return;
    // The view is passed as a corner and a size: left 100 and right 740 give a width of 640.
    b->DrawTiled(slot.x, slot.y, slot.xscale, slot.yscale, slot.htiled, slot.vtiled,
                 static_cast<float>(view.left), static_cast<float>(view.top),
                 static_cast<float>(view.right - view.left), static_cast<float>(view.bottom - view.top),
                 slot.blend, slot.alpha);
}

// Draws the tile's rectangle of its background at the tile's position, with its own scale, blend
// and alpha.
void RoomAssets_DrawTile(const RoomTile& tile)
{
    if (!tile.visible) return;
    // A tile may name a background deleted since: it draws nothing.
    if (const CBackground* b = Background_Get(tile.background))
        b->DrawPart(static_cast<float>(tile.left), static_cast<float>(tile.top),
                    static_cast<float>(tile.width), static_cast<float>(tile.height), tile.x, tile.y,
                    tile.xscale, tile.yscale, tile.blend, tile.alpha);
}

void RoomAssets_DrawInstanceSprite(CInstance* inst)
{
    const CSprite* s = Sprite_Get(inst->i_spriteindex);
    if (s == nullptr) return;
    // floor rounds down for negative values too: 2.7 gives frame 2 and -0.5 gives -1, where a
    // plain cast would give 0.
    const int frame = static_cast<int>(std::floor(inst->i_imageindex));
    // Only a skeleton sprite poses the instance's own state.
    if (s->kind == SPRITE_SKELETON)
        WorldSkeleton_DrawOwn(inst, s, frame);
    else
        s->Draw(frame, inst->i_x, inst->i_y, inst->i_imagescalex, inst->i_imagescaley, inst->i_imageangle,
                static_cast<uint32_t>(inst->i_imageblend), inst->i_imagealpha);
}

void RoomAssets_Install()
{
    RoomAssetDrawers drawers;
    drawers.background = RoomAssets_DrawBackground;
    drawers.tile = RoomAssets_DrawTile;
    drawers.instanceSprite = RoomAssets_DrawInstanceSprite;
    RoomDraw_SetAssetDrawers(drawers);
}
