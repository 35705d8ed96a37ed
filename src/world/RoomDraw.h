// One frame's drawing of the current room: into the application surface when it is enabled,
// through each visible view (or over the whole room), with the draw events, backgrounds,
// instances and tiles by depth; then post-draw, the application surface into the window
// (letterboxed when the keep-aspect option is on) and the GUI events in GUI space. Views that
// follow an instance move first. Main thread only.
//
// Backgrounds, tiles, an instance's own sprite and the cursor sprite are drawn through hooks
// that the sprite and background module installs (RoomDraw_SetAssetDrawers); until then they
// draw nothing. Particle systems join the depth merge once they exist.
#pragma once

#include "render/Graphics.h"

class CInstance;
struct RoomBackground;
struct RoomTile;

struct RoomAssetDrawers
{
    // One background or foreground slot, tiled over the view rectangle.
    void (*background)(const RoomBackground& slot, const ViewBounds& rect) = nullptr;
    // One tile (already culled against the rectangle).
    void (*tile)(const RoomTile& tile) = nullptr;
    // The default draw of an instance without a Draw handler: its sprite.
    void (*instanceSprite)(CInstance* instance) = nullptr;
    // The cursor sprite at the mouse (the frame's last drawing); null leaves it out.
    void (*cursor)() = nullptr;
};
void RoomDraw_SetAssetDrawers(const RoomAssetDrawers& drawers);

// The application surface's settings (application_surface_enable and _draw_enable).
struct ApplicationSurfaceSettings
{
    bool enabled = true;
    bool wasEnabled = false;
    bool drawEnabled = true;
};
extern ApplicationSurfaceSettings AppSurfaceSettings;

void Room_DrawFrame();
void Room_DrawView(const ViewBounds& rect);
void Room_DrawByDepth(const ViewBounds& rect);
// A draw event other than Draw itself (64 and 72 to 77) on its handlers, deepest first.
void Room_PerformDrawEvent(const ViewBounds& rect, int subtype);
bool Room_PerformPreDrawEvent(const ViewBounds& rect, int subtype, bool clearFirst);
void Room_UpdateViews();
void Room_DrawApplicationSurface(int surface, float x, float y, float width, float height, bool keepAspect,
                                 bool restoreStates);
// GUI space: the viewport over the whole window with a y-down orthographic projection, and
// the view matrix that maps GUI points into the window. With a GUI size set, the GUI fills the
// application surface's letterbox (scale letterbox size / GUI size); in maximise mode the GUI
// keeps the window's pixels, times the given scales and moved by the given offsets. While the
// GUI pass runs the transform is active (GuiSize.transformActive), so the GUI-size built-ins
// take effect at once.
void GUI_SetProjection();
void GUI_UpdateMatrix();
// The scales and offsets of that mapping for a window of W x H.
struct GuiTransform
{
    float sx, sy, ox, oy;
};
GuiTransform GUI_ComputeMatrices(int W, int H);
// The GUI settings and the window-to-port scales back to their defaults (at room set-up).
void RoomDraw_ResetSettings();

// The view being drawn (0 outside the view drawing) and the application surface's id.
int GR_CurrentView();
int GR_ApplicationSurface();
