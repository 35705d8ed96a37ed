// What sprite culling needs to know of the drawing state: the view bounds describe what is
// visible only in 2-D without the game's own projection. The default reads the 3-D mode and
// the projection flag of the renderer; tests may point it elsewhere.
#pragma once

struct SpriteDrawContext
{
    bool mode3D = false;              // d3d_start
    bool gameOrthoProjection = false; // a projection set by d3d_set_projection_ortho
};
extern SpriteDrawContext (*SpriteDraw_Context)();
