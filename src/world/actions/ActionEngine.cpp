/*
 * Connects the actions' drawing, window and asset function pointers to the renderer and the asset
 * tables. The small functions adapt what the actions pass: colours change from int to the unsigned
 * type, the healthbar amount narrows to float, and sprite and background indexes are resolved to
 * their records. ActionEngine_Install stores the functions in the pointers, and from then on a
 * call through a pointer arrives here. For an index without a record nothing is drawn, and a
 * replacement answers false.
 */
#include "world/actions/ActionEngine.h"

#include "assets/Background.h"
#include "assets/Sprite.h"
#include "assets/TextLayout.h"
#include "render/DrawState.h"
#include "render/GameWindow.h"
#include "render/Graphics.h"
#include "render/Primitives.h"
#include "world/actions/ActionSeams.h"

#include <cstdint>

namespace
{
uint32_t Script(int colour)
{
    // The low bits stay as they are: 0x0000FF remains 0x0000FF, while -1 becomes 0xFFFFFFFF.
    return static_cast<uint32_t>(colour);
}

void Text(float x, float y, const char* text)
{
    GR_Text_Draw(x, y, text, -1, -1);
}

void TextTransformed(float x, float y, const char* text, float xscale, float yscale, float angle)
{
    GR_Text_Draw_Transformed(x, y, text, -1, -1, xscale, yscale, angle);
}

void Rectangle(float x1, float y1, float x2, float y2, bool outline)
{
    GR_Draw_Rectangle(x1, y1, x2, y2, outline);
}

void RectangleColour(float x1, float y1, float x2, float y2, int c1, int c2, int c3, int c4, bool outline)
{
    GR_Draw_Rectangle_Colour(x1, y1, x2, y2, Script(c1), Script(c2), Script(c3), Script(c4), outline);
}

void Ellipse(float x1, float y1, float x2, float y2, bool outline)
{
    GR_Draw_Ellipse(x1, y1, x2, y2, outline);
}

void EllipseColour(float x1, float y1, float x2, float y2, int centre, int edge, bool outline)
{
    GR_Draw_Ellipse_Colour(x1, y1, x2, y2, Script(centre), Script(edge), outline);
}

void Line(float x1, float y1, float x2, float y2)
{
    GR_Draw_Line(x1, y1, x2, y2);
}

void Arrow(float x1, float y1, float x2, float y2, float tipSize)
{
    GR_Draw_Arrow(x1, y1, x2, y2, tipSize);
}

void SetColour(int colour)
{
    GR_Draw_Set_Colour(Script(colour));
}

void SetFont(int font)
{
    GR_Text_Set_Font(font);
}

void SetHalign(int halign)
{
    GR_Text_Set_Halign(halign);
}

void Sprite(int sprite, int frame, float x, float y, float xscale, float yscale, float angle, int colour,
            float alpha)
{
    if (const CSprite* s = Sprite_Get(sprite)) s->Draw(frame, x, y, xscale, yscale, angle, Script(colour), alpha);
}

void Background(int background, float x, float y, bool tiled, int areaWidth, int areaHeight)
{
    const CBackground* b = Background_Get(background);
    if (b == nullptr) return;
    // The area size matters to the tiled form alone; a single background is drawn at its position
    // and ignores it.
    if (tiled)
        b->DrawTiled(x, y, 1, 1, true, true, 0, 0, static_cast<float>(areaWidth), static_cast<float>(areaHeight),
                     0xFFFFFF, 1);
    else
        b->DrawExt(x, y, 1, 1, 0, 0xFFFFFF, 1);
}

void Healthbar(float x1, float y1, float x2, float y2, double amount, int back, int empty, int half, int full,
               int direction, bool showBack, bool showBorder)
{
    GR_Draw_Healthbar(x1, y1, x2, y2, static_cast<float>(amount), Script(back), Script(empty), Script(half),
                      Script(full), direction, showBack, showBorder);
}

void Snapshot(const char* file)
{
    GR_Screen_Save_Keep_Alpha(file);
}

bool ReplaceSprite(int sprite, const char* file, int frames)
{
    const CSprite* s = Sprite_Get(sprite);
    if (s == nullptr) return false;
    // The sprite's present flags and origin are handed back in, so the caller changes the image
    // and the frame count without having to know the other settings.
    return Sprite_Replace(sprite, file, frames, s->precise, s->transparent, s->smooth, s->preload, s->xOrigin,
                          s->yOrigin);
}

bool ReplaceBackground(int background, const char* file)
{
    const CBackground* b = Background_Get(background);
    if (b == nullptr) return false;
    // As with sprites, the present flags are carried over to the new image.
    return Background_Replace(background, file, b->transparent, b->smooth, b->preload);
}
} // namespace

void ActionEngine_Install()
{
    // An assignment compiles when the signatures agree, so changing a parameter of a function
    // above means changing the pointer's declaration and its callers too.
    ActionDraw_Text = Text;
    ActionDraw_TextTransformed = TextTransformed;
    ActionDraw_Rectangle = Rectangle;
    ActionDraw_RectangleColour = RectangleColour;
    ActionDraw_Ellipse = Ellipse;
    ActionDraw_EllipseColour = EllipseColour;
    ActionDraw_Line = Line;
    ActionDraw_Arrow = Arrow;
    ActionDraw_SetColour = SetColour;
    ActionDraw_SetFont = SetFont;
    ActionDraw_SetHalign = SetHalign;
    ActionDraw_Sprite = Sprite;
    ActionDraw_Background = Background;
    ActionDraw_Healthbar = Healthbar;
    ActionDraw_Snapshot = Snapshot;
    // The two fullscreen functions fit their pointers as they are and need no adapter.
    ActionWindow_GetFullscreen = GR_Window_Get_Fullscreen;
    ActionWindow_SetFullscreen = GR_Window_Set_Fullscreen;
    ActionAsset_ReplaceSprite = ReplaceSprite;
    ActionAsset_ReplaceBackground = ReplaceBackground;
}
