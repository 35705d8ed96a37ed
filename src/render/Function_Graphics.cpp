// The graphics module's built-ins: screen saves and pixels, the drawing state, colour
// arithmetic, 2-D shapes, the user primitive, texture handles and sampler switches, surfaces,
// and the window and display rows. Each reads its arguments, calls the renderer and sets the
// result.
#include "render/Colour.h"
#include "render/DrawState.h"
#include "render/GameWindow.h"
#include "render/Graphics.h"
#include "render/ImageCodec.h"
#include "render/Primitives.h"
#include "render/RenderState.h"
#include "render/Surface.h"
#include "render/TextureTable.h"
#include "base/MemoryManager.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/CheckArguments.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"

#include <cmath>
#include <cstdint>
#include <iterator>

namespace
{
// Gives each built-in the one signature that the row tables store as a function pointer. The two
// CInstance parameters are unnamed, so a body cannot use them, and the void casts in the bodies
// only quiet warnings about parameters that a built-in does not need.
#define BUILTIN(name) void name(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)

// The built-ins that only put what one engine routine answers (a flag as 1 or 0): asked of
// nothing, of the id in argument 0 (rounded), or of the texture handle in argument 0. A row
// names the script name and the routine: {"window_get_x", ResultOf<GR_Window_Get_X>, 0}.
template <auto answer> void ResultOf(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // The cast widens integers and turns a bool into 1 or 0, so one template serves routines with
    // different return types.
    VMValue_SetReal(result, static_cast<double>(answer()));
}
template <auto answer> void ResultOfId(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, static_cast<double>(answer(Arg_GetRoundInt32(args, 0))));
}
// Declared ahead because ResultOfTexture calls it; the body sits with the texture built-ins.
int TextureIdOf(const VMValue* args, int i);
// A handle that does not resolve to a texture id reaches the routine as -1, so a routine used here
// needs an answer for that id.
template <auto answer> void ResultOfTexture(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, static_cast<double>(answer(TextureIdOf(args, 0))));
}
// The built-ins that only hand their first argument, or their first two, read by one reader
// of runtime/BuiltinArgs.h, to one engine routine: {"draw_set_alpha", CallWith<GR_Draw_Set_Alpha,
// Arg_GetReal>, 1}.
template <auto routine, auto read> void CallWith(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // The result stays as the caller supplied it, since these rows return nothing. A new row must
    // name the reader whose type suits the routine's parameter, because only the implicit
    // conversion of the call happens here.
    routine(read(args, 0));
}
template <auto routine, auto read> void CallWithTwo(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Read in order, so the first bad argument is the one reported.
    const auto first = read(args, 0);
    const auto second = read(args, 1);
    routine(first, second);
}

// Returns a handle to the script as a pointer value, not a real. The step through intptr_t gives
// the integer the pointer's width before the cast. The texture built-ins read handles with
// Arg_GetPtrOrInt, which accepts this form.
inline void SetPointer(VMValue* result, int64_t handle)
{
    result->kind = VALUE_PTR;
    result->ptr = reinterpret_cast<void*>(static_cast<intptr_t>(handle));
}
// Radians in one degree, at single precision. The script gives angles in degrees and the surface
// drawers get radians, so 90 becomes about 1.5708.
constexpr double DEGREES = 0.01745329238474369;

// ---- screen and pixels

BUILTIN(F_ScreenSave)
{
    (void)argc, (void)result;
    // A null and an empty name are refused alike, before the renderer is asked for anything.
    const char* name = Arg_GetString(args, 0);
    if (name == nullptr || *name == '\0')
    {
        ReportRuntimeError("Trying to save screen to empty image file name.");
        return;
    }
    GR_Screen_Save(name);
}

BUILTIN(F_ScreenSavePart)
{
    (void)argc, (void)result;
    const char* name = Arg_GetString(args, 0);
    if (name == nullptr || *name == '\0')
    {
        ReportRuntimeError("Trying to save screen to empty image file name.");
        return;
    }
    int x = Arg_GetRoundInt32(args, 1), y = Arg_GetRoundInt32(args, 2), w = Arg_GetRoundInt32(args, 3),
        h = Arg_GetRoundInt32(args, 4);
    const int bw = Display.backBufferWidth, bh = Display.backBufferHeight;
    // Cutting the left or top edge must shorten the size too, or the opposite edge would move.
    // With x = -10 and w = 50, w becomes 40 and x becomes 0, so the area still ends at column 40.
    // These two steps come before the far edges are cut, which need the corrected x and y.
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    // On a back buffer 640 wide, x = 600 with w = 100 leaves 40 columns.
    if (x + w > bw) w = bw - x;
    if (y + h > bh) h = bh - y;
    // An area wholly outside ends up here with no size or a negative one, such as w = -60 for x =
    // 700 on 640 columns, and is dropped without an error.
    if (w < 1 || h < 1) return;
    GR_Screen_Save_Part(name, x, y, w, h);
}

// Takes room coordinates, maps them through the current view to a position on the screen and reads
// the pixel there. View 0 is used when no world has installed the view query. Both getpixel
// built-ins share this and differ only in what they keep of the answer.
uint32_t PixelAt(const VMValue* args)
{
    int wx = 0, wy = 0;
    GR_Window_Room_To_Screen(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1),
                             WorldQueries.currentView ? WorldQueries.currentView() : 0, &wx, &wy);
    return GR_D3D_Get_Pixel(wx, wy);
}

BUILTIN(F_DrawGetpixelExt)
{
    (void)argc;
    // The value is unsigned, so a high alpha byte gives a large positive number: 0xFF000000
    // becomes 4278190080.
    VMValue_SetReal(result, static_cast<double>(PixelAt(args)));
}

BUILTIN(F_DrawGetpixel)
{
    (void)argc;
    // Dropping the top byte lets a script compare the answer with a plain colour.
    VMValue_SetReal(result, static_cast<double>(PixelAt(args) & 0xFFFFFFu));
}

// ---- drawing state

BUILTIN(F_DrawGetColour)
{
    (void)argc, (void)args;
    // Without the mask the alpha byte would be part of the answer, and opaque red 0x0000FF would
    // come back as 0xFF0000FF.
    VMValue_SetReal(result, GR_Draw_Get_Colour() & 0xFFFFFFu);
}
BUILTIN(F_DrawSetColourWriteEnable)
{
    (void)argc, (void)result;
    GR_Draw_Set_Colour_Write_Enable(Arg_GetFloatFlagAbove(args, 0), Arg_GetFloatFlagAbove(args, 1),
                                    Arg_GetFloatFlagAbove(args, 2), Arg_GetFloatFlagAbove(args, 3));
}
BUILTIN(F_DrawClear)
{
    (void)argc, (void)result;
    // The top byte is replaced by 255, so neither the script's top byte nor the current draw alpha
    // has a say in this clear.
    Graphics::Clear((Arg_GetColour(args, 0) & 0xFFFFFFu) | 0xFF000000u, 1.0f, 0, 7);
}
// Here the alpha comes from the script as a separate real, where draw_clear fixes it at opaque.
BUILTIN(F_DrawClearAlpha)
{
    (void)argc, (void)result;
    GR_Draw_Clear_Alpha(Arg_GetColour(args, 0), Arg_GetReal(args, 1));
}
BUILTIN(F_ShaderEnableCornerId)
{
    // Set before any check and not changed later, so the script gets -1 on success as well as on
    // an error.
    VMValue_SetReal(result, -1);
    if (argc != 1)
    {
        ReportRuntimeError("draw_enable_corner_id: Illegal argument count");
        return;
    }
    double on;
    // The number read here only proves that the argument has a numeric kind. The switch takes its
    // value from the flag reader below, and a failed test leaves the switch as it was.
    if (!Value_GetNumber(&args[0], &on))
    {
        ReportRuntimeError("draw_enable_corner_id: Illegal argument type");
        return;
    }
    CornerIdSwitch = Arg_GetFloatFlagAbove(args, 0);
}

// ---- colour arithmetic

BUILTIN(F_MakeColourRgb)
{
    (void)argc;
    int32_t r = Arg_GetInt32(args, 0), g = Arg_GetInt32(args, 1), b = Arg_GetInt32(args, 2);
    // Red takes the lowest byte and blue the highest of the three: 10, 20, 30 gives (30 * 256 +
    // 20) * 256 + 10 = 1971210, which is 0x1E140A. The components are not masked, so a red of 300
    // leaves 44 in red and adds 1 to green. Unsigned arithmetic makes large or negative components
    // wrap instead of overflowing a signed int.
    VMValue_SetReal(result,
                    static_cast<int32_t>((static_cast<uint32_t>(b) * 256u + static_cast<uint32_t>(g)) * 256u +
                                         static_cast<uint32_t>(r)));
}
BUILTIN(F_MakeColourHsv)
{
    (void)argc;
    ColourTriple hsv;
    // Masking keeps the low byte, so a component wraps and does not saturate: 255 stays, 256
    // becomes 0 and 300 becomes 44.
    HSVTriple_Set(&hsv, Arg_GetRoundInt32(args, 0) & 0xFF, Arg_GetRoundInt32(args, 1) & 0xFF,
                  Arg_GetRoundInt32(args, 2) & 0xFF);
    VMValue_SetReal(result, Colour_FromHSVTriple(hsv));
}
BUILTIN(F_ColourGetRed)
{
    (void)argc;
    // The lowest byte is red: 1971210 gives 10.
    VMValue_SetReal(result, Arg_GetRoundInt32(args, 0) % 256);
}
BUILTIN(F_ColourGetGreen)
{
    (void)argc;
    // Dividing by 256 drops red, and the remainder drops blue: 1971210 / 256 is 7700, and 7700 %
    // 256 is 20.
    VMValue_SetReal(result, (Arg_GetRoundInt32(args, 0) / 256) % 256);
}
BUILTIN(F_ColourGetBlue)
{
    (void)argc;
    // Dividing by 65536 drops red and green, so 1971210 gives 30; the remainder then removes a top
    // byte if the colour has one.
    VMValue_SetReal(result, (Arg_GetRoundInt32(args, 0) / 65536) % 256);
}
BUILTIN(F_ColourGetHue)
{
    (void)argc;
    // The triple holds hue, saturation and value in that order, as HSVTriple_Set fills it. This
    // and the next two built-ins each convert the whole colour and pick one entry.
    VMValue_SetReal(result, Colour_ToHSVTriple(Arg_GetColour(args, 0)).b[0]);
}
BUILTIN(F_ColourGetSaturation)
{
    (void)argc;
    VMValue_SetReal(result, Colour_ToHSVTriple(Arg_GetColour(args, 0)).b[1]);
}
BUILTIN(F_ColourGetValue)
{
    (void)argc;
    VMValue_SetReal(result, Colour_ToHSVTriple(Arg_GetColour(args, 0)).b[2]);
}
BUILTIN(F_MergeColour)
{
    (void)argc;
    // The amount is read as a float because it is a fraction; a rounding reader would reduce 0.3
    // to 0.
    VMValue_SetReal(result,
                    Colour_Merge(Arg_GetColour(args, 0), Arg_GetColour(args, 1), Arg_GetFloat(args, 2)));
}

// ---- shapes

BUILTIN(F_DrawLine)
{
    (void)argc, (void)result;
    GR_Draw_Line(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}
BUILTIN(F_DrawLineWidth)
{
    (void)argc, (void)result;
    GR_Draw_Line_Width(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                       Arg_GetFloat(args, 3), Arg_GetFloat(args, 4));
}
BUILTIN(F_DrawRectangle)
{
    (void)argc, (void)result;
    GR_Draw_Rectangle(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                      Arg_GetFloat(args, 3), Arg_GetFloatFlag(args, 4));
}
BUILTIN(F_DrawRoundrect)
{
    (void)argc, (void)result;
    // The corner size is fixed at 10 by 10. The ext form reads it from arguments 4 and 5, which
    // moves the closing flag from index 4 to 6.
    GR_Draw_Roundrect(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                      Arg_GetFloat(args, 3), 10, 10, Arg_GetFloatFlag(args, 4));
}
BUILTIN(F_DrawRoundrectExt)
{
    (void)argc, (void)result;
    GR_Draw_Roundrect(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                      Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                      Arg_GetFloatFlag(args, 6));
}
BUILTIN(F_DrawTriangle)
{
    (void)argc, (void)result;
    GR_Draw_Triangle(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                     Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                     Arg_GetFloatFlag(args, 6));
}
BUILTIN(F_DrawCircle)
{
    (void)argc, (void)result;
    GR_Draw_Circle(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                   Arg_GetFloatFlag(args, 3));
}
BUILTIN(F_DrawEllipse)
{
    (void)argc, (void)result;
    GR_Draw_Ellipse(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                    Arg_GetFloat(args, 3), Arg_GetFloatFlag(args, 4));
}
BUILTIN(F_DrawArrow)
{
    (void)argc, (void)result;
    GR_Draw_Arrow(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                  Arg_GetFloat(args, 4));
}
BUILTIN(F_DrawButton)
{
    (void)argc, (void)result;
    GR_Draw_Button(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                   Arg_GetFloatFlag(args, 4));
}
BUILTIN(F_DrawHealthbar)
{
    (void)argc, (void)result;
    // The script gives two ramp colours but the drawer takes three, so the middle one is mixed
    // from both at 0.5. They are held in locals because each is used twice, once alone and once in
    // the mix.
    uint32_t minColour = Arg_GetColour(args, 6), maxColour = Arg_GetColour(args, 7);
    GR_Draw_Healthbar(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                      Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetColour(args, 5), minColour,
                      Colour_Merge(minColour, maxColour, 0.5f), maxColour, Arg_GetRoundInt32(args, 8),
                      Arg_GetFloatFlag(args, 9), Arg_GetFloatFlag(args, 10));
}
BUILTIN(F_DrawPointColour)
{
    (void)argc, (void)result;
    GR_Draw_Point_Colour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetColour(args, 2));
}
BUILTIN(F_DrawLineColour)
{
    (void)argc, (void)result;
    GR_Draw_Line_Colour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                        Arg_GetFloat(args, 3), Arg_GetColour(args, 4), Arg_GetColour(args, 5));
}
BUILTIN(F_DrawLineWidthColour)
{
    (void)argc, (void)result;
    GR_Draw_Line_Width_Colour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                              Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetColour(args, 5),
                              Arg_GetColour(args, 6));
}
BUILTIN(F_DrawRectangleColour)
{
    (void)argc, (void)result;
    GR_Draw_Rectangle_Colour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                             Arg_GetFloat(args, 3), Arg_GetColour(args, 4), Arg_GetColour(args, 5),
                             Arg_GetColour(args, 6), Arg_GetColour(args, 7), Arg_GetFloatFlag(args, 8));
}
BUILTIN(F_DrawRoundrectColour)
{
    (void)argc, (void)result;
    // As in the plain rounded rectangle, the corner size is 10 by 10, so the colours start at
    // index 4; in the ext form they start at 6.
    GR_Draw_Roundrect_Colour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                             Arg_GetFloat(args, 3), 10, 10, Arg_GetColour(args, 4), Arg_GetColour(args, 5),
                             Arg_GetFloatFlag(args, 6));
}
BUILTIN(F_DrawRoundrectColourExt)
{
    (void)argc, (void)result;
    GR_Draw_Roundrect_Colour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                             Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                             Arg_GetColour(args, 6), Arg_GetColour(args, 7), Arg_GetFloatFlag(args, 8));
}
BUILTIN(F_DrawTriangleColour)
{
    (void)argc, (void)result;
    GR_Draw_Triangle_Colour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                            Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                            Arg_GetColour(args, 6), Arg_GetColour(args, 7), Arg_GetColour(args, 8),
                            Arg_GetFloatFlag(args, 9));
}
BUILTIN(F_DrawCircleColour)
{
    (void)argc, (void)result;
    GR_Draw_Circle_Colour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                          Arg_GetColour(args, 3), Arg_GetColour(args, 4), Arg_GetFloatFlag(args, 5));
}
BUILTIN(F_DrawEllipseColour)
{
    (void)argc, (void)result;
    GR_Draw_Ellipse_Colour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                           Arg_GetFloat(args, 3), Arg_GetColour(args, 4), Arg_GetColour(args, 5),
                           Arg_GetFloatFlag(args, 6));
}

// ---- the user primitive

BUILTIN(F_DrawPrimitiveBegin)
{
    (void)argc, (void)result;
    // The -1 stands where the textured form passes a handle, so this primitive has no texture.
    GR_Draw_Primitive_Begin(Arg_GetRoundInt32(args, 0), -1);
}
BUILTIN(F_DrawPrimitiveBeginTexture)
{
    (void)argc, (void)result;
    // The handle may be a number or a pointer such as surface_get_texture returns, so the reader
    // has to take both.
    GR_Draw_Primitive_Begin(Arg_GetRoundInt32(args, 0), Arg_GetPtrOrInt(args, 1));
}
// The begin, vertex and end built-ins keep nothing themselves. They only forward to the renderer,
// which has to remember the open primitive between the calls.
BUILTIN(F_DrawPrimitiveEnd)
{
    (void)argc, (void)result, (void)args;
    GR_Draw_Primitive_End();
}
BUILTIN(F_DrawVertexColour)
{
    (void)argc, (void)result;
    // The alpha travels with the vertex as a separate real. The forms without a colour argument
    // pass neither colour nor alpha.
    GR_Draw_Vertex_Colour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetColour(args, 2),
                          Arg_GetReal(args, 3));
}
BUILTIN(F_DrawVertexTexture)
{
    (void)argc, (void)result;
    GR_Draw_Vertex_Texture(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                           Arg_GetFloat(args, 3));
}
BUILTIN(F_DrawVertexTextureColour)
{
    (void)argc, (void)result;
    GR_Draw_Vertex_Texture_Colour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                  Arg_GetFloat(args, 3), Arg_GetColour(args, 4), Arg_GetReal(args, 5));
}

// ---- textures

int TextureIdOf(const VMValue* args, int i)
{
    ResolvedTextureHandle r = TextureHandle_Resolve(Arg_GetPtrOrInt(args, i));
    // Only these two kinds of handle yield an id. Any other outcome becomes -1, so callers have
    // one value to test and do not need to know the kinds.
    return r.kind == TextureHandleKind::Id || r.kind == TextureHandleKind::Page ? r.id : -1;
}
// Textures are always resident here: preloading and priorities have nothing to do.
BUILTIN(F_TexturePreload)
{
    (void)argc, (void)result;
    (void)TextureIdOf(args, 0);
}
// The arguments are still read although their values are dropped, so an argument the readers
// reject is reported here as in other built-ins.
BUILTIN(F_TextureSetPriority)
{
    (void)argc, (void)result;
    (void)TextureIdOf(args, 0);
    (void)Arg_GetRoundInt32(args, 1);
}
BUILTIN(F_TextureSetInterpolationExt)
{
    (void)argc, (void)result;
    // A rounded number comes ahead of the flag. The two arguments need different readers, which is
    // why this cannot be a CallWithTwo row.
    GR_Texture_Set_Interpolation_Ext(Arg_GetRoundInt32(args, 0), Arg_GetFloatFlag(args, 1));
}
BUILTIN(F_TextureSetRepeatExt)
{
    (void)argc, (void)result;
    GR_Texture_Set_Repeat_Ext(Arg_GetRoundInt32(args, 0), Arg_GetFloatFlag(args, 1));
}

// ---- surfaces

bool SurfaceOrReport(int id)
{
    // Reporting does not end the built-in by itself, so a caller has to test the answer and leave
    // before it touches the surface.
    if (GR_Surface_Exists(id)) return true;
    ReportRuntimeError("Trying to use non-existing surface.");
    return false;
}
BUILTIN(F_SurfaceCreate)
{
    (void)argc;
    double w = Arg_GetReal(args, 0), h = Arg_GetReal(args, 1);
    // Written as a negated comparison so that NaN is refused too; a test for w <= 0 would let it
    // through. On this path the result is not set.
    if (!(w > 0) || !(h > 0))
    {
        ReportRuntimeError("Invalid surface dimensions");
        return;
    }
    VMValue_SetReal(result, GR_Surface_Create(Real_RoundInt32(w), Real_RoundInt32(h), -1));
}
BUILTIN(F_SurfaceCreateExt)
{
    (void)argc, (void)args;
    // Set before the report, so a script that carries on afterwards finds -1 as the surface id.
    VMValue_SetReal(result, -1);
    ReportRuntimeError("surface_create_ext() not supported");
}
BUILTIN(F_SurfaceResize)
{
    // This report does not return by itself. With too few arguments the next test ends the call;
    // with more than three the first three are used if the report comes back.
    if (argc != 3) ReportRuntimeError("Invalid argument count");
    double id, w, h;
    // The count is tested first because the tests after it read args[0] to args[2]. The numbers
    // they deliver serve only to check the kinds; the integers used later are read afresh.
    if (argc < 3 || !Value_GetNumber(&args[0], &id) || !Value_GetNumber(&args[1], &w) ||
        !Value_GetNumber(&args[2], &h))
    {
        ReportRuntimeError("Invalid arguments");
        return;
    }
    int sid = Arg_GetInt32(args, 0), sw = Arg_GetInt32(args, 1), sh = Arg_GetInt32(args, 2);
    // Both limits are inclusive: 1 and 8192 are accepted, 0 and 8193 are not. The check comes
    // before either way of resizing, so it holds for the application surface as well.
    if (sw <= 0 || sh <= 0 || sw > 8192 || sh > 8192)
    {
        ReportRuntimeError("Invalid surface dimensions");
        return;
    }
    // The application surface is not resized here. The wanted size is recorded with a pending
    // mark, and the script gets 1 at once, before the change has happened. Of several requests
    // made before it is carried out, the last size wins. This test stands ahead of the existence
    // check, so the request is taken even while no surface has that id.
    if (sid == AppSurface.id)
    {
        AppSurface.resizePending = true;
        AppSurface.resizeWidth = sw;
        AppSurface.resizeHeight = sh;
        VMValue_SetReal(result, 1);
        return;
    }
    if (!GR_Surface_Exists(sid))
    {
        ReportRuntimeError("Surface does not exist");
        return;
    }
    // For other surfaces the resize happens during the call, and the answer tells whether it
    // succeeded.
    VMValue_SetReal(result, GR_Surface_Resize(sid, sw, sh) ? 1 : 0);
}
BUILTIN(F_SurfaceFree)
{
    (void)argc, (void)result;
    GR_Surface_Free(Arg_GetRoundInt32(args, 0), false);
}
BUILTIN(F_SurfaceGetTexture)
{
    (void)argc;
    // Handed out as a pointer value, so the script can pass it straight on to
    // draw_primitive_begin_texture.
    SetPointer(result, GR_Surface_Get_Texture(Arg_GetRoundInt32(args, 0)));
}
// Needs two ids, so it cannot be a ResultOfId row like surface_set_target; the success flag is
// turned into 1 or 0 by hand.
BUILTIN(F_SurfaceSetTargetExt)
{
    (void)argc;
    VMValue_SetReal(
        result, GR_Surface_Set_Target_Ext(Arg_GetRoundInt32(args, 0), Arg_GetRoundInt32(args, 1)) ? 1 : 0);
}
BUILTIN(F_DrawSurface)
{
    (void)argc, (void)result;
    int id = Arg_GetRoundInt32(args, 0);
    // The position is read only once the surface is known to exist, so a missing surface gives one
    // error and no drawing. The other surface drawers follow the same order.
    if (SurfaceOrReport(id)) GR_Draw_Surface(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
BUILTIN(F_DrawSurfaceExt)
{
    (void)argc, (void)result;
    int id = Arg_GetRoundInt32(args, 0);
    // The angle in argument 5 is converted in double and narrowed to float last. Colour and alpha
    // come from arguments 6 and 7, so the current draw alpha is not read.
    if (SurfaceOrReport(id))
        GR_Draw_Surface_Ext(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                            Arg_GetFloat(args, 4), static_cast<float>(Arg_GetReal(args, 5) * DEGREES),
                            Arg_GetColour(args, 6), Arg_GetFloat(args, 7));
}
BUILTIN(F_DrawSurfaceStretched)
{
    (void)argc, (void)result;
    int id = Arg_GetRoundInt32(args, 0);
    // The script gives no tint here, so white and the current draw alpha are passed; the draw
    // colour itself is not used. The ext form takes both from its own arguments.
    if (SurfaceOrReport(id))
        GR_Draw_Surface_Stretched(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                                  Arg_GetFloat(args, 4), 0xFFFFFF, static_cast<float>(GR_Draw_Get_Alpha()));
}
BUILTIN(F_DrawSurfaceStretchedExt)
{
    (void)argc, (void)result;
    int id = Arg_GetRoundInt32(args, 0);
    if (SurfaceOrReport(id))
        GR_Draw_Surface_Stretched(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                                  Arg_GetFloat(args, 4), Arg_GetColour(args, 5), Arg_GetFloat(args, 6));
}
BUILTIN(F_DrawSurfacePart)
{
    (void)argc, (void)result;
    int id = Arg_GetRoundInt32(args, 0);
    // Arguments 1 to 6 are passed on in script order, and both scales are fixed at 1. The ext form
    // reads the scales from 7 and 8, followed by colour and alpha.
    if (SurfaceOrReport(id))
        GR_Draw_Surface_Part(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                             Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), 1, 1,
                             0xFFFFFF, static_cast<float>(GR_Draw_Get_Alpha()));
}
BUILTIN(F_DrawSurfacePartExt)
{
    (void)argc, (void)result;
    int id = Arg_GetRoundInt32(args, 0);
    if (SurfaceOrReport(id))
        GR_Draw_Surface_Part(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                             Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6),
                             Arg_GetFloat(args, 7), Arg_GetFloat(args, 8), Arg_GetColour(args, 9),
                             Arg_GetFloat(args, 10));
}
BUILTIN(F_DrawSurfaceGeneral)
{
    (void)argc, (void)result;
    int id = Arg_GetRoundInt32(args, 0);
    // The angle sits at index 9, after the two scales, and is converted to radians. Four separate
    // colours follow at 10 to 13, then one alpha that serves them all.
    if (SurfaceOrReport(id))
        GR_Draw_Surface_General(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                                Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6),
                                Arg_GetFloat(args, 7), Arg_GetFloat(args, 8),
                                static_cast<float>(Arg_GetReal(args, 9) * DEGREES), Arg_GetColour(args, 10),
                                Arg_GetColour(args, 11), Arg_GetColour(args, 12), Arg_GetColour(args, 13),
                                Arg_GetFloat(args, 14));
}
// The world layer supplies the room size through an optional query. Without one, the client size
// of the window stands in, so tiling also works when no room exists.
float RoomWidth()
{
    return static_cast<float>(WorldQueries.roomWidth ? WorldQueries.roomWidth() : Display.clientWidth);
}
float RoomHeight()
{
    return static_cast<float>(WorldQueries.roomHeight ? WorldQueries.roomHeight() : Display.clientHeight);
}
BUILTIN(F_DrawSurfaceTiled)
{
    (void)argc, (void)result;
    int id = Arg_GetRoundInt32(args, 0);
    // The room size goes along as the extent of the tiling, with both scales at 1. White and the
    // current draw alpha are used, as in the stretched form without ext.
    if (SurfaceOrReport(id))
        GR_Draw_Surface_Tiled(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), 1, 1, RoomWidth(),
                              RoomHeight(), 0xFFFFFF, static_cast<float>(GR_Draw_Get_Alpha()));
}
BUILTIN(F_DrawSurfaceTiledExt)
{
    (void)argc, (void)result;
    int id = Arg_GetRoundInt32(args, 0);
    if (SurfaceOrReport(id))
        GR_Draw_Surface_Tiled(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                              Arg_GetFloat(args, 4), RoomWidth(), RoomHeight(), Arg_GetColour(args, 5),
                              Arg_GetFloat(args, 6));
}
// Reads a rectangle of a surface back from its texture and writes it as a PNG file. When the
// surface or its pixels cannot be had it returns without writing or reporting, so the callers
// check the surface and the name first.
void SaveSurface(int id, const char* name, int x, int y, int w, int h)
{
    CSurface* s = GR_Surface_Get(id);
    if (s == nullptr) return;
    // Queued drawing must reach the texture before it is read, or the file would lack the latest
    // shapes.
    Graphics::FlushBatch();
    uint32_t* p = Graphics::ReadTexturePixels(GR_Texture_Get(s->texture), x, y, w, h);
    if (p == nullptr) return;
    // Device pixels hold blue in the lowest byte while PNG stores red first. The swap is done in
    // place, in the buffer owned here.
    Bitmap_SwapRedBlue(p, w, h);
    write_png_file(name, reinterpret_cast<const uint8_t*>(p), w, h);
    // The pixel buffer belongs to this function once it is returned, and must go back to the same
    // memory manager.
    MemoryManager::Free(p);
}
BUILTIN(F_SurfaceSave)
{
    (void)argc, (void)result;
    int id = Arg_GetRoundInt32(args, 0);
    if (!SurfaceOrReport(id)) return;
    const char* name = Arg_GetString(args, 1);
    if (name == nullptr || *name == '\0')
    {
        ReportRuntimeError("Trying to save surface to empty image file name.");
        return;
    }
    // The whole surface is saved, from its top left corner. The lookups use their pointers
    // directly and so depend on the existence check at the start.
    SaveSurface(id, name, 0, 0, GR_Surface_Get(id)->width, GR_Surface_Get(id)->height);
}
BUILTIN(F_SurfaceSavePart)
{
    (void)argc, (void)result;
    int id = Arg_GetRoundInt32(args, 0);
    if (!SurfaceOrReport(id)) return;
    const char* name = Arg_GetString(args, 1);
    if (name == nullptr || *name == '\0')
    {
        ReportRuntimeError("Trying to save surface to empty image file name.");
        return;
    }
    SaveSurface(id, name, Arg_GetRoundInt32(args, 2), Arg_GetRoundInt32(args, 3), Arg_GetRoundInt32(args, 4),
                Arg_GetRoundInt32(args, 5));
}
// Reads one pixel of a surface in script byte order, alpha on top. A missing surface and a failed
// read both give 0, though only the first is reported, so 0 can also mean a real transparent black
// pixel.
int32_t SurfacePixel(const VMValue* args)
{
    int id = Arg_GetRoundInt32(args, 0);
    if (!SurfaceOrReport(id)) return 0;
    // As when saving, pending drawing has to be carried out first for the pixel to be current.
    Graphics::FlushBatch();
    uint32_t* p = Graphics::ReadTexturePixels(GR_Texture_Get(GR_Surface_Get(id)->texture),
                                              Arg_GetRoundInt32(args, 1), Arg_GetRoundInt32(args, 2), 1, 1);
    if (p == nullptr) return 0;
    // The value is copied out because the one-pixel buffer is freed on the next line.
    uint32_t c = *p;
    MemoryManager::Free(p);
    // Red and blue trade places, so a stored 0xFF112233 is returned as 0xFF332211.
    return static_cast<int32_t>((c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF));
}
BUILTIN(F_SurfaceGetpixelExt)
{
    (void)argc;
    // The pixel is signed here, so an alpha byte of 128 or more makes the number negative: opaque
    // black 0xFF000000 becomes -16777216. The screen version returns an unsigned value instead.
    VMValue_SetReal(result, SurfacePixel(args));
}
BUILTIN(F_SurfaceGetpixel)
{
    (void)argc;
    // The mask removes the alpha byte and with it the sign, which leaves 0 to 0xFFFFFF.
    VMValue_SetReal(result, SurfacePixel(args) & 0xFFFFFF);
}
BUILTIN(F_SurfaceCopy)
{
    (void)argc, (void)result;
    // The destination comes first in the script's list and the source fourth, after the
    // destination's x and y.
    int d = Arg_GetRoundInt32(args, 0), s = Arg_GetRoundInt32(args, 3);
    // The second check runs only if the first passes, so two missing surfaces give one error.
    if (!SurfaceOrReport(d) || !SurfaceOrReport(s)) return;
    CSurface* src = GR_Surface_Get(s);
    // The source rectangle starts at 0, 0 and has the source's full size, which is why this form
    // needs no size arguments.
    Graphics::CopyTextureRect(GR_Texture_Get(GR_Surface_Get(d)->texture), Arg_GetRoundInt32(args, 1),
                              Arg_GetRoundInt32(args, 2), GR_Texture_Get(src->texture), 0, 0, src->width,
                              src->height);
}
BUILTIN(F_SurfaceCopyPart)
{
    (void)argc, (void)result;
    int d = Arg_GetRoundInt32(args, 0), s = Arg_GetRoundInt32(args, 3);
    if (!SurfaceOrReport(d) || !SurfaceOrReport(s)) return;
    // Arguments 4 to 7 give the source rectangle as left, top, width and height; the destination
    // needs only its corner in 1 and 2.
    Graphics::CopyTextureRect(GR_Texture_Get(GR_Surface_Get(d)->texture), Arg_GetRoundInt32(args, 1),
                              Arg_GetRoundInt32(args, 2), GR_Texture_Get(GR_Surface_Get(s)->texture),
                              Arg_GetRoundInt32(args, 4), Arg_GetRoundInt32(args, 5),
                              Arg_GetRoundInt32(args, 6), Arg_GetRoundInt32(args, 7));
}

// ---- display, window and drawing switches

BUILTIN(F_DisplayGetOrientation)
{
    (void)argc, (void)args;
    VMValue_SetReal(result, 0); // landscape: the only orientation of a desktop window
}
// Every mode change resets the device at once, whether or not the mode was found.
void ModeChanged(VMValue* result, bool ok)
{
    // The caller's mode change is an argument of this call and so has already been tried when the
    // reset runs. The reset comes before the result is stored, and a failed change still returns 0
    // after it.
    GR_D3D_Reset();
    VMValue_SetReal(result, ok ? 1 : 0);
}
BUILTIN(F_DisplaySetSize)
{
    (void)argc;
    ModeChanged(result, Graphics::SetDisplaySize(Arg_GetRoundInt32(args, 0), Arg_GetRoundInt32(args, 1)));
}
BUILTIN(F_DisplaySetColourDepth)
{
    (void)argc;
    ModeChanged(result, Graphics::SetDisplayColourDepth(Arg_GetRoundInt32(args, 0)));
}
BUILTIN(F_DisplaySetFrequency)
{
    (void)argc;
    ModeChanged(result, Graphics::SetDisplayFrequency(Arg_GetRoundInt32(args, 0)));
}
BUILTIN(F_DisplaySetAll)
{
    (void)argc;
    ModeChanged(result, Graphics::SetDisplayMode(Arg_GetRoundInt32(args, 0), Arg_GetRoundInt32(args, 1),
                                                 Arg_GetRoundInt32(args, 2), Arg_GetRoundInt32(args, 3)));
}
BUILTIN(F_DisplayTestAll)
{
    (void)argc;
    // Only asks whether the mode is possible, so no device reset follows as it does in the set
    // rows.
    VMValue_SetReal(result, Graphics::TestDisplayMode(Arg_GetRoundInt32(args, 0), Arg_GetRoundInt32(args, 1),
                                                      Arg_GetRoundInt32(args, 2), Arg_GetRoundInt32(args, 3))
                                ? 1
                                : 0);
}
BUILTIN(F_DisplayReset)
{
    (void)argc, (void)result;
    // The low byte alone is used for the sample setting, so 256 counts as 0. For the vertical sync
    // any positive number means on.
    Graphics::SetMultisample(Arg_GetInt32(args, 0) & 0xFF);
    Graphics::SetVSync(Arg_GetInt32(args, 1) > 0);
    // The reset is only requested here, unlike in the mode changes above, so the script goes on
    // running with the present device after the call.
    Display.resetRequested = true;
}

BUILTIN(F_WindowSetCaption)
{
    (void)argc, (void)result;
    // The kind is not checked: any other value shows as its text form.
    char* owned = nullptr;
    // The text may live in a temporary buffer, which owned then points to. It is freed only after
    // the caption has been set, and owned stays null when there is nothing to free.
    GR_Window_Set_Caption(Arg_ReadTextForm(args, 0, &owned));
    if (owned != nullptr) MEM_FREE(owned);
}
BUILTIN(F_WindowGetCaption)
{
    (void)argc, (void)args;
    VMValue_SetString(result, GR_Window_Get_Caption());
}
BUILTIN(F_WindowSetCursor)
{
    (void)argc, (void)result;
    int c = Arg_GetRoundInt32(args, 0);
    GR_Window_Set_Cursor(c);
    // Cursor -1 means no cursor, so the flag follows the number: -1 clears it and any other value
    // sets it again.
    ShowCursor = c != -1;
}
BUILTIN(F_WindowSetRectangle)
{
    (void)argc, (void)result;
    GR_Window_Set_Rectangle(Arg_GetRoundInt32(args, 0), Arg_GetRoundInt32(args, 1),
                            Arg_GetRoundInt32(args, 2), Arg_GetRoundInt32(args, 3));
}
BUILTIN(F_WindowCenter)
{
    (void)argc, (void)args, (void)result;
    GR_Window_Center();
}
// Gives the mouse position in the room through an optional query of the world layer. Both
// coordinates are zeroed first, so without a query the answer is 0, 0 and not an unset value.
void RoomMouse(int* x, int* y)
{
    *x = *y = 0;
    if (WorldQueries.roomMouse != nullptr) WorldQueries.roomMouse(x, y);
}
BUILTIN(F_WindowViewsMouseGetX)
{
    (void)argc, (void)args;
    int x, y;
    // The query delivers both coordinates together; each of the two built-ins keeps one and drops
    // the other.
    RoomMouse(&x, &y);
    VMValue_SetReal(result, x);
}
BUILTIN(F_WindowViewsMouseGetY)
{
    (void)argc, (void)args;
    int x, y;
    RoomMouse(&x, &y);
    VMValue_SetReal(result, y);
}
// The window's visibility, frame and stacking belong to the window manager here.
BUILTIN(F_ReturnOne)
{
    (void)argc, (void)args;
    // A fixed answer: window_get_visible returns 1 whatever a script passed to window_set_visible.
    VMValue_SetReal(result, 1);
}
BUILTIN(F_ReturnZero)
{
    (void)argc, (void)args;
    // The fixed answer for the frame, icon, stacking and sizing questions, whose set rows change
    // nothing.
    VMValue_SetReal(result, 0);
}
// Lets scripts call rows that have no effect here without failing on an unknown name. The result
// is left alone.
BUILTIN(F_Nothing)
{
    (void)argc, (void)args, (void)result;
}

// The drawing switches check their arguments: a wrong one changes nothing.
bool OneReal(int argc, const VMValue* args)
{
    // Shared by the switches below, which change their variable only when this returns true.
    return CheckArguments(argc, args, 1, VALUE_REAL);
}
BUILTIN(F_DrawEnableDrawevent)
{
    (void)result;
    // The flag is only stored; whoever runs the game step and presents the frame reads it later,
    // so the call itself draws nothing.
    if (OneReal(argc, args)) DrawEnabled = Arg_GetFloatFlag(args, 0);
}
BUILTIN(F_DrawEnableSwfAa)
{
    (void)result;
    if (OneReal(argc, args)) VectorSpriteAA = Arg_GetFloatFlag(args, 0);
}
BUILTIN(F_DrawSetSwfAaLevel)
{
    (void)result;
    if (!OneReal(argc, args)) return;
    float level = Arg_GetFloat(args, 0);
    // Clamped to 0..1 on storing, so readers need no check: 1.5 is kept as 1 and -0.2 as 0.
    VectorSpriteAALevel = level < 0 ? 0.0f : (level > 1 ? 1.0f : level);
}
BUILTIN(F_DrawGetSwfAaLevel)
{
    // If an argument is given although none is expected, the result is not set.
    if (CheckArguments(argc, args, 0)) VMValue_SetReal(result, VectorSpriteAALevel);
}

// Each row holds the script name, the function and the argument count. Most functions ignore argc,
// so the count must cover the highest index they read: screen_save_part reads up to args[4] and
// has 5. Both spellings of colour point to the same function and have to be kept in step.
const BuiltinRow ScreenAndStateRows[] = {
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
    {"draw_getpixel_ext", F_DrawGetpixelExt, 2},
    {"draw_getpixel", F_DrawGetpixel, 2},
    {"draw_set_colour", CallWith<GR_Draw_Set_Colour, Arg_GetColour>, 1},
    {"draw_set_color", CallWith<GR_Draw_Set_Colour, Arg_GetColour>, 1},
    {"draw_set_alpha", CallWith<GR_Draw_Set_Alpha, Arg_GetReal>, 1},
    {"draw_get_colour", F_DrawGetColour, 0},
    {"draw_get_color", F_DrawGetColour, 0},
    {"draw_get_alpha", ResultOf<GR_Draw_Get_Alpha>, 0},
    {"draw_set_blend_mode", CallWith<GR_Draw_Set_Blend_Mode, Arg_GetRoundInt32>, 1},
    {"draw_set_blend_mode_ext", CallWithTwo<GR_Draw_Set_Blend_Mode_Ext, Arg_GetRoundInt32>, 2},
    {"draw_set_colour_write_enable", F_DrawSetColourWriteEnable, 4},
    {"draw_set_color_write_enable", F_DrawSetColourWriteEnable, 4},
    {"draw_set_alpha_test", CallWith<GR_Draw_Set_Alpha_Test, Arg_GetFloatFlagAbove>, 1},
    {"draw_get_alpha_test", ResultOf<GR_Draw_Get_Alpha_Test>, 0},
    {"draw_set_alpha_test_ref_value", CallWith<GR_Draw_Set_Alpha_Test_Ref, Arg_GetRoundInt32>, 1},
    {"draw_get_alpha_test_ref_value", ResultOf<GR_Draw_Get_Alpha_Test_Ref>, 0},
    {"draw_clear", F_DrawClear, 1},
    {"draw_clear_alpha", F_DrawClearAlpha, 2},
    {"draw_set_circle_precision", CallWith<GR_Draw_Set_Circle_Precision, Arg_GetRoundInt32>, 1},
    {"shader_enable_corner_id", F_ShaderEnableCornerId, 1},
};
// Stops the build when a row is added or lost without this number being changed too.
static_assert(std::size(ScreenAndStateRows) == 22);

// make_colour is a further name for make_colour_rgb, so with the two spellings one function has
// four rows.
const BuiltinRow ColourRows[] = {
    {"make_colour_rgb", F_MakeColourRgb, 3},
    {"make_color_rgb", F_MakeColourRgb, 3},
    {"make_colour", F_MakeColourRgb, 3},
    {"make_color", F_MakeColourRgb, 3},
    {"make_colour_hsv", F_MakeColourHsv, 3},
    {"make_color_hsv", F_MakeColourHsv, 3},
    {"colour_get_red", F_ColourGetRed, 1},
    {"color_get_red", F_ColourGetRed, 1},
    {"colour_get_green", F_ColourGetGreen, 1},
    {"color_get_green", F_ColourGetGreen, 1},
    {"colour_get_blue", F_ColourGetBlue, 1},
    {"color_get_blue", F_ColourGetBlue, 1},
    {"colour_get_hue", F_ColourGetHue, 1},
    {"color_get_hue", F_ColourGetHue, 1},
    {"colour_get_saturation", F_ColourGetSaturation, 1},
    {"color_get_saturation", F_ColourGetSaturation, 1},
    {"colour_get_value", F_ColourGetValue, 1},
    {"color_get_value", F_ColourGetValue, 1},
    {"merge_colour", F_MergeColour, 3},
    {"merge_color", F_MergeColour, 3},
};
static_assert(std::size(ColourRows) == 20);

// The shapes here use the current draw colour, apart from the health bar, which brings its own.
// Only draw_point is simple enough for a shared template.
const BuiltinRow ShapeRows[] = {
    {"draw_point", CallWithTwo<GR_Draw_Point, Arg_GetFloat>, 2},
    {"draw_line", F_DrawLine, 4},
    {"draw_line_width", F_DrawLineWidth, 5},
    {"draw_rectangle", F_DrawRectangle, 5},
    {"draw_roundrect", F_DrawRoundrect, 5},
    {"draw_roundrect_ext", F_DrawRoundrectExt, 7},
    {"draw_triangle", F_DrawTriangle, 7},
    {"draw_circle", F_DrawCircle, 4},
    {"draw_ellipse", F_DrawEllipse, 5},
    {"draw_arrow", F_DrawArrow, 5},
    {"draw_button", F_DrawButton, 5},
    {"draw_healthbar", F_DrawHealthbar, 11},
};
static_assert(std::size(ShapeRows) == 12);

// draw_path comes between these two tables, registered from the world's path rows.
const BuiltinRow ColourShapeRows[] = {
    {"draw_point_colour", F_DrawPointColour, 3},
    {"draw_point_color", F_DrawPointColour, 3},
    {"draw_line_colour", F_DrawLineColour, 6},
    {"draw_line_color", F_DrawLineColour, 6},
    {"draw_line_width_colour", F_DrawLineWidthColour, 7},
    {"draw_line_width_color", F_DrawLineWidthColour, 7},
    {"draw_rectangle_colour", F_DrawRectangleColour, 9},
    {"draw_rectangle_color", F_DrawRectangleColour, 9},
    {"draw_roundrect_colour", F_DrawRoundrectColour, 7},
    {"draw_roundrect_color", F_DrawRoundrectColour, 7},
    {"draw_roundrect_colour_ext", F_DrawRoundrectColourExt, 9},
    {"draw_roundrect_color_ext", F_DrawRoundrectColourExt, 9},
    {"draw_triangle_colour", F_DrawTriangleColour, 10},
    {"draw_triangle_color", F_DrawTriangleColour, 10},
    {"draw_circle_colour", F_DrawCircleColour, 6},
    {"draw_circle_color", F_DrawCircleColour, 6},
    {"draw_ellipse_colour", F_DrawEllipseColour, 7},
    {"draw_ellipse_color", F_DrawEllipseColour, 7},
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0},
    {"draw_vertex", CallWithTwo<GR_Draw_Vertex, Arg_GetFloat>, 2},
    {"draw_vertex_colour", F_DrawVertexColour, 4},
    {"draw_vertex_color", F_DrawVertexColour, 4},
    {"draw_vertex_texture", F_DrawVertexTexture, 4},
    {"draw_vertex_texture_colour", F_DrawVertexTextureColour, 6},
    {"draw_vertex_texture_color", F_DrawVertexTextureColour, 6},
};
static_assert(std::size(ColourShapeRows) == 27);

// The exists and size rows resolve a handle first, while the switches take plain flags that hold
// for no particular texture.
const BuiltinRow TextureRows[] = {
    {"texture_exists", ResultOfTexture<GR_Texture_Exists>, 1},
    {"texture_get_width", ResultOfTexture<GR_Texture_Get_Width>, 1},
    {"texture_get_height", ResultOfTexture<GR_Texture_Get_Height>, 1},
    {"texture_preload", F_TexturePreload, 1},
    {"texture_set_priority", F_TextureSetPriority, 2},
    {"texture_set_interpolation", CallWith<GR_Texture_Set_Interpolation, Arg_GetFloatFlag>, 1},
    {"texture_set_interpolation_ext", F_TextureSetInterpolationExt, 2},
    {"texture_set_blending", CallWith<GR_Texture_Set_Blending, Arg_GetFloatFlag>, 1},
    {"texture_set_repeat", CallWith<GR_Texture_Set_Repeat, Arg_GetFloatFlag>, 1},
    {"texture_set_repeat_ext", F_TextureSetRepeatExt, 2},
};
static_assert(std::size(TextureRows) == 10);

// The counts grow with the forms: draw_surface_part reads up to args[6] and has 7, its ext form
// reads up to args[10] and has 11.
const BuiltinRow SurfaceRows[] = {
    {"surface_create", F_SurfaceCreate, 2},
    {"surface_create_ext", F_SurfaceCreateExt, 3},
    {"surface_resize", F_SurfaceResize, 3},
    {"surface_free", F_SurfaceFree, 1},
    {"surface_exists", ResultOfId<GR_Surface_Exists>, 1},
    {"surface_get_width", ResultOfId<GR_Surface_Get_Width>, 1},
    {"surface_get_height", ResultOfId<GR_Surface_Get_Height>, 1},
    {"surface_get_texture", F_SurfaceGetTexture, 1},
    {"surface_set_target", ResultOfId<GR_Surface_Set_Target>, 1},
    {"surface_set_target_ext", F_SurfaceSetTargetExt, 2},
    {"surface_reset_target", ResultOf<GR_Surface_Reset_Target>, 0},
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
    {"surface_save", F_SurfaceSave, 2},
    {"surface_save_part", F_SurfaceSavePart, 6},
    {"surface_getpixel_ext", F_SurfaceGetpixelExt, 3},
    {"surface_getpixel", F_SurfaceGetpixel, 3},
    {"surface_copy", F_SurfaceCopy, 4},
    {"surface_copy_part", F_SurfaceCopyPart, 8},
};
static_assert(std::size(SurfaceRows) == 26);

// The rows that set a mode reset the device during the call, whereas display_reset leaves that for
// later.
const BuiltinRow DisplayRows[] = {
    {"display_get_width", ResultOf<Graphics::GetDisplayWidth>, 0},
    {"display_get_height", ResultOf<Graphics::GetDisplayHeight>, 0},
    {"display_get_colordepth", ResultOf<Graphics::GetDisplayColourDepth>, 0},
    {"display_get_frequency", ResultOf<Graphics::GetDisplayFrequency>, 0},
    {"display_get_orientation", F_DisplayGetOrientation, 0},
    {"display_set_size", F_DisplaySetSize, 2},
    {"display_set_colordepth", F_DisplaySetColourDepth, 1},
    {"display_set_frequency", F_DisplaySetFrequency, 1},
    {"display_set_all", F_DisplaySetAll, 4},
    {"display_test_all", F_DisplayTestAll, 4},
    {"display_reset", F_DisplayReset, 2},
    {"display_mouse_get_x", ResultOf<Graphics::GetDisplayMouseX>, 0},
    {"display_mouse_get_y", ResultOf<Graphics::GetDisplayMouseY>, 0},
    {"display_mouse_set", CallWithTwo<Graphics::SetDisplayMouse, Arg_GetRoundInt32>, 2},
};
static_assert(std::size(DisplayRows) == 14);

// The last rows answer with a constant or do nothing. A row given a real effect must have its get
// and set sides changed together, or scripts would read back a value they did not set.
const BuiltinRow WindowRows[] = {
    {"window_set_fullscreen", CallWith<GR_Window_Set_Fullscreen, Arg_GetFloatFlag>, 1},
    {"window_get_fullscreen", ResultOf<GR_Window_Get_Fullscreen>, 0},
    {"window_set_caption", F_WindowSetCaption, 1},
    {"window_get_caption", F_WindowGetCaption, 0},
    {"window_set_cursor", F_WindowSetCursor, 1},
    {"window_get_cursor", ResultOf<GR_Window_Get_Cursor>, 0},
    {"window_set_color", CallWith<GR_Window_Set_Colour, Arg_GetColour>, 1},
    {"window_set_colour", CallWith<GR_Window_Set_Colour, Arg_GetColour>, 1},
    {"window_get_color", ResultOf<GR_Window_Get_Colour>, 0},
    {"window_get_colour", ResultOf<GR_Window_Get_Colour>, 0},
    {"window_set_position", CallWithTwo<GR_Window_Set_Position, Arg_GetRoundInt32>, 2},
    {"window_set_size", CallWithTwo<GR_Window_Set_Size, Arg_GetRoundInt32>, 2},
    {"window_set_rectangle", F_WindowSetRectangle, 4},
    {"window_center", F_WindowCenter, 0},
    {"window_get_x", ResultOf<GR_Window_Get_X>, 0},
    {"window_get_y", ResultOf<GR_Window_Get_Y>, 0},
    {"window_get_width", ResultOf<GR_Window_Get_Width>, 0},
    {"window_get_height", ResultOf<GR_Window_Get_Height>, 0},
    {"window_mouse_get_x", ResultOf<GR_Window_Mouse_Get_X>, 0},
    {"window_mouse_get_y", ResultOf<GR_Window_Mouse_Get_Y>, 0},
    {"window_mouse_set", CallWithTwo<GR_Window_Mouse_Set, Arg_GetRoundInt32>, 2},
    {"window_view_mouse_get_x", ResultOfId<GR_Window_View_Mouse_Get_X>, 1},
    {"window_view_mouse_get_y", ResultOfId<GR_Window_View_Mouse_Get_Y>, 1},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0},
    {"window_get_visible", F_ReturnOne, 0},
    {"window_set_visible", F_Nothing, 1},
    {"window_set_showborder", F_Nothing, 1},
    {"window_set_showicons", F_Nothing, 1},
    {"window_set_stayontop", F_Nothing, 1},
    {"window_set_sizeable", F_Nothing, 1},
    {"window_get_showborder", F_ReturnZero, 0},
    {"window_get_showicons", F_ReturnZero, 0},
    {"window_get_stayontop", F_ReturnZero, 0},
    {"window_get_sizeable", F_ReturnZero, 0},
    {"window_default", F_Nothing, 0},
    {"window_view_mouse_set", F_Nothing, 3},
    {"window_views_mouse_set", F_Nothing, 2},
};
static_assert(std::size(WindowRows) == 38);

// These are the rows that check count and kind themselves, so their functions use argc where most
// others discard it.
const BuiltinRow DrawSwitchRows[] = {
    {"draw_enable_drawevent", F_DrawEnableDrawevent, 1},
    {"draw_enable_swf_aa", F_DrawEnableSwfAa, 1},
    {"draw_set_swf_aa_level", F_DrawSetSwfAaLevel, 1},
    {"draw_get_swf_aa_level", F_DrawGetSwfAaLevel, 0},
};
static_assert(std::size(DrawSwitchRows) == 4);
} // namespace

// The graphics module: the screen and drawing-state rows, colours, shapes and the user
// primitive, textures, surfaces, the display and the window, and the drawing switches. Rows
// that need the layers above (draw_path; the textures of sprites, backgrounds and fonts) are
// registered in their places through the two routines given, when not null. The sprite,
// background, text, skeleton and tile drawing rows follow from their own files
// (InitGraphicModule).
void InitGraphicFunctions(void (*pathRows)(), void (*assetTextureRows)())
{
    BuiltinFunction_RegisterRows(ScreenAndStateRows);
    BuiltinFunction_RegisterRows(ColourRows);
    BuiltinFunction_RegisterRows(ShapeRows);
    // Runs between the two shape tables because draw_path belongs at that place in the order; a
    // null routine just leaves those names out.
    if (pathRows != nullptr) pathRows();
    BuiltinFunction_RegisterRows(ColourShapeRows);
    // Placed ahead of the texture table for the same reason. This function calls both routines
    // during start-up registration and does not keep them.
    if (assetTextureRows != nullptr) assetTextureRows();
    BuiltinFunction_RegisterRows(TextureRows);
    BuiltinFunction_RegisterRows(SurfaceRows);
    BuiltinFunction_RegisterRows(DisplayRows);
    BuiltinFunction_RegisterRows(WindowRows);
    BuiltinFunction_RegisterRows(DrawSwitchRows);
}
