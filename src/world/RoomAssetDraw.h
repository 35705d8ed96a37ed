// The room's drawing of assets: a background slot tiled over the view, a tile, and the
// default draw of an instance without a Draw handler (its sprite, as draw_self draws it).
// Room drawing calls these for its background layers, its tiles by depth and its instances.
#pragma once

#include "render/Graphics.h"

class CInstance;
struct RoomBackground;
struct RoomTile;

void RoomAssets_DrawBackground(const RoomBackground& slot, const ViewBounds& view);
void RoomAssets_DrawTile(const RoomTile& tile);
void RoomAssets_DrawInstanceSprite(CInstance* instance);

// Hands the three drawers to room drawing (start-up, once the renderer is up).
void RoomAssets_Install();
