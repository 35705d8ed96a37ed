// The text rows of the graphic module: the font and alignment setters, the measures and the
// draw_text family. Numbers are checked reals; the font, the alignments, sep, w and the
// colours are rounded, coordinates, scales, angles and alpha passed on in single precision.
// The text may be any value: anything but a string is drawn as its text form.
#include "assets/TextLayout.h"
#include "base/MemoryManager.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"

#include <iterator>

namespace
{
// The text argument for the length of one call.
class TextArg
{
  public:
    // Arg_ReadTextForm gets the address of m_Owned so that it can leave a buffer there when the
    // argument has to be turned into text. Reading the argument in the initialiser means Get has
    // its text as soon as the object exists.
    TextArg(VMValue* args, int i) : m_Text(Arg_ReadTextForm(args, i, &m_Owned)) {}
    // The buffer goes when the calling row returns, so the pointer from Get must not be kept
    // beyond that row.
    ~TextArg() { MEM_FREE(m_Owned); }
    // A copy would hold the same m_Owned and free it a second time.
    TextArg(const TextArg&) = delete;
    TextArg& operator=(const TextArg&) = delete;
    const char* Get() const { return m_Text; }

  private:
    // Has to stay declared before m_Text. Members are initialised in the order of declaration, so
    // with the two swapped this null would overwrite the buffer pointer that the reader has just
    // stored, and the buffer would never be freed.
    char* m_Owned = nullptr;
    const char* m_Text;
};

// The three setters write no result; they only change the state that the text layout keeps for
// later measures and draws.
void F_DrawSetFont(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    GR_Text_Set_Font(Arg_GetRoundInt32(args, 0));
}
void F_DrawSetHalign(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    GR_Text_Set_Halign(Arg_GetRoundInt32(args, 0));
}
void F_DrawSetValign(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    GR_Text_Set_Valign(Arg_GetRoundInt32(args, 0));
}
void F_StringWidth(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    TextArg text(args, 0);
    // -1 stands in for w here, as this row takes no such argument.
    VMValue_SetReal(result, GR_Text_Width(text.Get(), -1));
}
void F_StringHeight(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    TextArg text(args, 0);
    // The first -1 is sep and the second is w, the same order as in F_StringHeightExt.
    VMValue_SetReal(result, GR_Text_Height(text.Get(), -1, -1));
}
void F_StringWidthExt(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    TextArg text(args, 0);
    // The value is dropped, but the read stays so that the argument is still checked as a number
    // like the others.
    Arg_GetRoundInt32(args, 1); // sep takes no part in a width
    VMValue_SetReal(result, GR_Text_Width(text.Get(), Arg_GetRoundInt32(args, 2)));
}
void F_StringHeightExt(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    TextArg text(args, 0);
    VMValue_SetReal(result,
                    GR_Text_Height(text.Get(), Arg_GetRoundInt32(args, 1), Arg_GetRoundInt32(args, 2)));
}
void F_DrawText(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // The text is argument 2, behind x and y, in the whole draw family. As it is a separate
    // statement, it is read before any of the numbers in the call below.
    TextArg text(args, 2);
    GR_Text_Draw(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), text.Get(), -1, -1);
}
void F_DrawTextExt(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    TextArg text(args, 2);
    GR_Text_Draw(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), text.Get(), Arg_GetRoundInt32(args, 3),
                 Arg_GetRoundInt32(args, 4));
}
void F_DrawTextTransformed(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    TextArg text(args, 2);
    // Without sep and w the scales follow the text directly: 3 and 4 are the scales, 5 is the
    // angle.
    GR_Text_Draw_Transformed(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), text.Get(), -1, -1,
                             Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5));
}
void F_DrawTextExtTransformed(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    TextArg text(args, 2);
    // Sep and w take places 3 and 4, which moves the scales and the angle two places on, to 5, 6
    // and 7.
    GR_Text_Draw_Transformed(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), text.Get(),
                             Arg_GetRoundInt32(args, 3), Arg_GetRoundInt32(args, 4), Arg_GetFloat(args, 5),
                             Arg_GetFloat(args, 6), Arg_GetFloat(args, 7));
}
void F_DrawTextColour(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    TextArg text(args, 2);
    // Four colours at 3 to 6, then alpha at 7.
    GR_Text_Draw_Colour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), text.Get(), -1, -1,
                        Arg_GetColour(args, 3), Arg_GetColour(args, 4), Arg_GetColour(args, 5),
                        Arg_GetColour(args, 6), Arg_GetFloat(args, 7));
}
void F_DrawTextTransformedColour(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    TextArg text(args, 2);
    // The scales and the angle come before the colours in the argument list, so the colours start
    // at 6 and alpha is 10.
    GR_Text_Draw_Colour_Transformed(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), text.Get(), -1, -1,
                                    Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                                    Arg_GetColour(args, 6), Arg_GetColour(args, 7), Arg_GetColour(args, 8),
                                    Arg_GetColour(args, 9), Arg_GetFloat(args, 10));
}
void F_DrawTextExtColour(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    TextArg text(args, 2);
    GR_Text_Draw_Colour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), text.Get(), Arg_GetRoundInt32(args, 3),
                        Arg_GetRoundInt32(args, 4), Arg_GetColour(args, 5), Arg_GetColour(args, 6),
                        Arg_GetColour(args, 7), Arg_GetColour(args, 8), Arg_GetFloat(args, 9));
}
void F_DrawTextExtTransformedColour(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    TextArg text(args, 2);
    // The longest list: x, y and text, then sep and w, three transform values, four colours and
    // alpha make 3 + 2 + 3 + 4 + 1 = 13 arguments, the count in its row.
    GR_Text_Draw_Colour_Transformed(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), text.Get(),
                                    Arg_GetRoundInt32(args, 3), Arg_GetRoundInt32(args, 4),
                                    Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7),
                                    Arg_GetColour(args, 8), Arg_GetColour(args, 9), Arg_GetColour(args, 10),
                                    Arg_GetColour(args, 11), Arg_GetFloat(args, 12));
}

// Each row gives the script name, the routine and the argument count. The routines ignore the
// count they are passed and read fixed places, so the number here must cover the highest index
// read: F_DrawTextExtTransformed reads up to args[7] and needs 8. The colour and color spellings
// share one routine, so both rows of a pair must change together.
const BuiltinRow TextRows[] = {
    {"draw_set_font", F_DrawSetFont, 1},
    {"draw_set_halign", F_DrawSetHalign, 1},
    {"draw_set_valign", F_DrawSetValign, 1},
    {"string_width", F_StringWidth, 1},
    {"string_height", F_StringHeight, 1},
    {"string_width_ext", F_StringWidthExt, 3},
    {"string_height_ext", F_StringHeightExt, 3},
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_colour", F_DrawTextColour, 8},
    {"draw_text_color", F_DrawTextColour, 8},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11},
    {"draw_text_transformed_color", F_DrawTextTransformedColour, 11},
    {"draw_text_ext_colour", F_DrawTextExtColour, 10},
    {"draw_text_ext_color", F_DrawTextExtColour, 10},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13},
};
// Stops the build when a row is added or lost without this number being changed on purpose.
static_assert(std::size(TextRows) == 19);
} // namespace

void InitTextFunctions()
{
    // TextRows has static storage, so the rows and their names stay valid after this call returns.
    BuiltinFunction_RegisterRows(TextRows);
}
