// The font rows of the resource module: registered by the resource module's routine at the
// fonts' place in its order (InitFontResourceFunctions). Numbers are read without a kind test
// and indices rounded, as everywhere in the resource module.
#include "assets/Font.h"
#include "assets/FontTable.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"

#include <iterator>

namespace
{
void F_FontExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // An index outside the table and the index of a deleted font both answer 0.
    VMValue_SetReal(result, Font_Exists(Arg_ReadRoundInt32(args, 0)) ? 1 : 0);
}
void F_FontGetName(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // No error is raised for a missing font; the script receives the text "<undefined>".
    VMValue_SetString(result, Font_GetName(Arg_ReadRoundInt32(args, 0)));
}
void F_FontGetFontname(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    CFontKW* font = Font_Get(Arg_ReadRoundInt32(args, 0));
    // Unlike font_get_name, this gives an empty string for a missing font, and the same for a font
    // that has no face name, so a script cannot tell the two apart by it.
    VMValue_SetString(result, font != nullptr && font->GetFaceName() != nullptr ? font->GetFaceName() : "");
}

// A font property getter's result: the value, or -1 when the index holds no font.
void SetProperty(VMValue* result, const CFontKW* font, int value)
{
    // The value is worked out before this call, so callers must test for null themselves; what
    // they pass for a missing font does not matter, since -1 takes its place.
    VMValue_SetReal(result, font != nullptr ? value : -1);
}
void F_FontGetSize(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const CFontKW* font = Font_Get(Arg_ReadRoundInt32(args, 0));
    SetProperty(result, font, font != nullptr ? font->GetSize() : 0);
}
void F_FontGetBold(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const CFontKW* font = Font_Get(Arg_ReadRoundInt32(args, 0));
    // A missing font passes 0 here and still comes out as -1, which keeps "not bold" and "no such
    // font" distinct.
    SetProperty(result, font, font != nullptr && font->GetBold() ? 1 : 0);
}
void F_FontGetItalic(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const CFontKW* font = Font_Get(Arg_ReadRoundInt32(args, 0));
    SetProperty(result, font, font != nullptr && font->GetItalic() ? 1 : 0);
}
void F_FontGetFirst(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const CFontKW* font = Font_Get(Arg_ReadRoundInt32(args, 0));
    // For a TrueType font this is the range after clamping: one added with first -5 reports 0.
    SetProperty(result, font, font != nullptr ? font->GetFirst() : 0);
}
void F_FontGetLast(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const CFontKW* font = Font_Get(Arg_ReadRoundInt32(args, 0));
    SetProperty(result, font, font != nullptr ? font->GetLast() : 0);
}

const char* TextArg(VMValue* args, int i)
{
    const char* text = Arg_ReadText(args, i);
    // Null becomes an empty string, so the font builders can take the text without a test of their
    // own.
    return text != nullptr ? text : "";
}

void F_FontAdd(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The result is the new index even if the file could not be read; the failure shows up as a
    // console message and a font without glyphs.
    VMValue_SetReal(result, Font_Add(TextArg(args, 0), Arg_ReadRoundInt32(args, 1), Arg_ReadFlag(args, 2),
                                     Arg_ReadFlag(args, 3), Arg_ReadRoundInt32(args, 4),
                                     Arg_ReadRoundInt32(args, 5)));
}
void F_FontReplace(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const int index = Arg_ReadRoundInt32(args, 0);
    // Stricter than Font_Replace, which tests just the range: a deleted font's index is still in
    // range there but is refused here, so scripts cannot refill a deleted slot.
    if (!Font_Exists(index))
    {
        ReportRuntimeError("Trying to replace non-existing font.");
        return;
    }
    VMValue_SetReal(result, Font_Replace(index, TextArg(args, 1), Arg_ReadRoundInt32(args, 2),
                                         Arg_ReadFlag(args, 3), Arg_ReadFlag(args, 4),
                                         Arg_ReadRoundInt32(args, 5), Arg_ReadRoundInt32(args, 6))
                                ? 1
                                : 0);
}
void F_FontAddSprite(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const int sprite = Arg_ReadRoundInt32(args, 0);
    // Checked before anything is built, so a refused call appends no font and uses up no index.
    if (!Font_SpriteExists(sprite))
    {
        ReportRuntimeError("Trying to create font from non-existing sprite.");
        return;
    }
    // Argument 1 selects the first code table entry. Without a code table in the package the map
    // is empty, yet a font is still added and its index returned.
    VMValue_SetReal(result, Font_AddSprite(sprite, Arg_ReadRoundInt32(args, 1), Arg_ReadFlag(args, 2),
                                           Arg_ReadRoundInt32(args, 3)));
}
void F_FontAddSpriteExt(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const int sprite = Arg_ReadRoundInt32(args, 0);
    if (!Font_SpriteExists(sprite))
    {
        ReportRuntimeError("Trying to create font from non-existing sprite.");
        return;
    }
    // The characters come from the script's own string, so this form works without the package's
    // code table.
    VMValue_SetReal(result, Font_AddSpriteExt(sprite, TextArg(args, 1), Arg_ReadFlag(args, 2),
                                              Arg_ReadRoundInt32(args, 3)));
}
// The checks of the sprite replacements: the font first, then the sprite.
bool CanReplaceFromSprite(int index, int sprite)
{
    // When both are missing, the script sees the error about the font. On false the caller returns
    // at once and leaves its result untouched.
    if (!Font_Exists(index))
    {
        ReportRuntimeError("Trying to replace non-existing font.");
        return false;
    }
    if (!Font_SpriteExists(sprite))
    {
        ReportRuntimeError("Trying to replace font from non-existing sprite.");
        return false;
    }
    return true;
}
void F_FontReplaceSprite(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const int index = Arg_ReadRoundInt32(args, 0), sprite = Arg_ReadRoundInt32(args, 1);
    if (!CanReplaceFromSprite(index, sprite)) return;
    // Argument 2 is a character code here, not a code table position as in font_add_sprite: with
    // 65, frame 0 stands for "A" and frame 1 for "B".
    VMValue_SetReal(result, Font_ReplaceSprite(index, sprite, Arg_ReadRoundInt32(args, 2),
                                               Arg_ReadFlag(args, 3), Arg_ReadRoundInt32(args, 4))
                                ? 1
                                : 0);
}
void F_FontReplaceSpriteExt(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const int index = Arg_ReadRoundInt32(args, 0), sprite = Arg_ReadRoundInt32(args, 1);
    if (!CanReplaceFromSprite(index, sprite)) return;
    // The index keeps its place in the table, so values scripts have stored for it now reach the
    // new font.
    VMValue_SetReal(result, Font_ReplaceSpriteExt(index, sprite, TextArg(args, 2), Arg_ReadFlag(args, 3),
                                                  Arg_ReadRoundInt32(args, 4))
                                ? 1
                                : 0);
}
void F_FontDelete(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const int index = Arg_ReadRoundInt32(args, 0);
    // Deleting the same font twice therefore raises the error on the second call.
    if (!Font_Exists(index))
    {
        ReportRuntimeError("Trying to delete non-existing font.");
        return;
    }
    VMValue_SetReal(result, Font_Delete(index) ? 1 : 0);
}

// The number is the argument count, and it must cover the highest index its handler reads:
// font_replace reads arguments 0 to 6, hence 7. The handlers ignore the count they are passed, so
// a number set too low would let them read beyond the arguments. The name font_name is a second
// name for font_get_name and shares its handler.
const BuiltinRow FontResourceRows[] = {
    {"font_name", F_FontGetName, 1},
    {"font_exists", F_FontExists, 1},
    {"font_get_name", F_FontGetName, 1},
    {"font_get_fontname", F_FontGetFontname, 1},
    {"font_get_size", F_FontGetSize, 1},
    {"font_get_bold", F_FontGetBold, 1},
    {"font_get_italic", F_FontGetItalic, 1},
    {"font_get_first", F_FontGetFirst, 1},
    {"font_get_last", F_FontGetLast, 1},
    {"font_add", F_FontAdd, 6},
    {"font_replace", F_FontReplace, 7},
    {"font_add_sprite", F_FontAddSprite, 4},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4},
    {"font_replace_sprite", F_FontReplaceSprite, 5},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5},
    {"font_delete", F_FontDelete, 1},
};
// Adding or removing a row stops the build until this number is changed with it.
static_assert(std::size(FontResourceRows) == 16);
} // namespace

void InitFontResourceFunctions()
{
    // Until this has run, scripts cannot reach the handlers above, which have no linkage outside
    // this source.
    BuiltinFunction_RegisterRows(FontResourceRows);
}
