// The rest of the action module: messages and game control, resources replaced from files,
// score, lives and health, drawing, the action particle system, CD audio, the cursor and the
// web page, and the old names that do nothing; and the registration of the whole module.
#include "audio/CdAudio.h"
#include "audio/SoundLegacy.h"
#include "assets/Background.h"
#include "assets/Sprite.h"
#include "assets/TextLayout.h"
#include "assets/particles/Effect.h"
#include "assets/particles/Particle.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/StringUtil.h"
#include "data/file/FilePaths.h"
#include "host/HostProcess.h"
#include "input/Highscore.h"
#include "input/InputState.h"
#include "render/DrawState.h"
#include "render/GameWindow.h"
#include "render/Graphics.h"
#include "render/Primitives.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "world/Event.h"
#include "world/actions/Function_Actions.h"
#include "world/Instance.h"
#include "world/InstanceCommands.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/SavedGame.h"
#include "world/WorldRunState.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

namespace
{
// ---- the relative flag --------------------------------------------------------------------

float PositionX(const CInstance* self, double x)
{
    // With the flag set and an instance present, the argument is an offset: 10 with the instance
    // at x 100 gives 110. With no instance, or with the flag clear, the same 10 stays 10. The sum
    // is complete in double before the cast narrows it, so there is only one rounding.
    return static_cast<float>(RelativeFlag && self ? x + self->i_x : x);
}

// The vertical twin of PositionX. Both read the same global flag when they are called, so the two
// halves of a position are always treated alike within one action.
float PositionY(const CInstance* self, double y)
{
    return static_cast<float>(RelativeFlag && self ? y + self->i_y : y);
}

void Answer(VMValue* result, bool yes)
{
    // Stores a real 1 or 0 as the result, so a question action answers with a number.
    VMValue_SetReal(result, yes ? 1 : 0);
}

// Operation 1 less, 2 greater, anything else equal.
template <class T> bool Compare(T value, T against, int operation)
{
    // An operation outside 1 and 2 is not an error: 0, 3 or -1 all test for equality. The equality
    // is exact, with no tolerance, and a NaN on either side makes all three tests false.
    return operation == 1 ? value < against : operation == 2 ? value > against : value == against;
}

// A colour argument as the renderer takes it.
uint32_t ColourArg(const VMValue* args, int i)
{
    // The argument is rounded to a signed integer first and then reinterpreted, so a negative
    // colour wraps: -1 becomes 0xFFFFFFFF. No bits are masked off here.
    return static_cast<uint32_t>(Arg_ReadRoundInt32(args, i));
}

// A caption argument: its text, or the empty text when it holds none.
const char* CaptionText(const VMValue* args, int i)
{
    // Callers can pass the result straight to "%s" or to the text drawing without a null test of
    // their own.
    const char* text = Arg_ReadText(args, i);
    return text ? text : "";
}

// ---- messages and game --------------------------------------------------------------------

void F_ActionMessage(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The result is stored before anything is shown and does not depend on what the message box
    // does.
    VMValue_SetReal(result, 1);
    if (VMValue_IsString(&args[0]))
    {
        const char* text = Arg_ReadText(args, 0);
        // The conversion is handed a writable buffer and its outcome is read from that same
        // buffer, so it works on a copy. The argument's own text stays as it was, and the copy is
        // freed once the box call returns.
        char* shown = MEM_STRDUP(text);
        ConvertMessageText(shown);
        ShowMessageBox(shown);
        MEM_FREE(shown);
    }
    else
    {
        // Anything that is not a string is read as a real and shown in exponent form: 12.5 appears
        // as "1.250000e+01". The longest finite value needs far fewer than 63 bytes.
        char number[63];
        std::snprintf(number, sizeof number, "%e", Arg_ReadReal(args, 0));
        ShowMessageBox(number);
    }
    // Both branches meet here, so the input is cleared after the message box whichever kind of
    // value was shown.
    IO_Clear();
}

void F_ActionShowInfo(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    IO_Clear();
}

// Videos play nothing in this runner and the platform call reports success.
void F_ActionShowVideo(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    IO_Clear();
}

void F_ActionEndGame(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Command_GameEnd();
}

void F_ActionRestartGame(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Command_GameRestart();
}

void F_ActionSaveGame(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // A missing name ends the action silently, with no error. An empty name is not null, so it is
    // still passed on to the save.
    if (const char* file = Arg_ReadText(args, 0)) SavedGame_SaveFile(file);
}

void F_ActionLoadGame(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // The same test as for saving: only a null name is stopped here, and a failed load is not
    // reported by this action.
    if (const char* file = Arg_ReadText(args, 0)) SavedGame_LoadFile(file);
}

// ---- resources replaced from files --------------------------------------------------------

// The two tests every replacement makes first; the file name when both pass.
const char* ReplacementFile(bool exists, const VMValue* args)
{
    // The resource test comes first, so a call that fails both tests reports only the missing
    // resource. The file name is argument 1 in all three replacement actions, which is why one
    // helper can read it. A null return means that the message has already been given, so callers
    // just stop.
    if (!exists)
    {
        ReportRuntimeError("Trying to replace non-existing resource.");
        return nullptr;
    }
    const char* file = Arg_ReadText(args, 1);
    if (!FileM_FileExists(file))
    {
        ReportRuntimeError("File does not exist.");
        return nullptr;
    }
    return file;
}

void F_ActionReplaceSprite(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // The existence test is evaluated before ReplacementFile runs, so the helper needs to know
    // nothing about the kind of resource. Only argument 2 comes from the action; the remaining
    // settings are read back from the sprite being replaced.
    const int sprite = Arg_ReadRoundInt32(args, 0);
    const char* file = ReplacementFile(Sprite_Exists(sprite), args);
    if (file == nullptr) return;
    // The sprite keeps its own settings.
    if (const CSprite* s = Sprite_Get(sprite))
        Sprite_Replace(sprite, file, Arg_ReadRoundInt32(args, 2), s->precise, s->transparent, s->smooth,
                       s->preload, s->xOrigin, s->yOrigin);
}

// The legacy sound table, whatever audio system the game uses.
void F_ActionReplaceSound(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int sound = Arg_ReadRoundInt32(args, 0);
    if (const char* file = ReplacementFile(Sound_Exists(sound), args))
    {
        // The record is used without a null test of its own: it relies on Sound_Exists having
        // passed for the same index inside ReplacementFile. Its kind and preload setting carry
        // over to the new sound.
        const CSound* record = Sound_Data(sound);
        Sound_Replace(sound, file, record->kind, record->preload);
    }
}

void F_ActionReplaceBackground(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int background = Arg_ReadRoundInt32(args, 0);
    const char* file = ReplacementFile(Background_Exists(background), args);
    if (file == nullptr) return;
    // The transparency, smoothing and preload settings are handed back unchanged, so only the
    // image source differs after the replacement.
    if (const CBackground* b = Background_Get(background))
        Background_Replace(background, file, b->transparent, b->smooth, b->preload);
}

// ---- score, lives and health --------------------------------------------------------------

void F_ActionSetScore(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int value = Arg_ReadRoundInt32(args, 0);
    // The argument is rounded before it is added: 2.6 relative to a score of 10 gives 13. Unlike
    // lives and health, the score raises no event, whatever value it reaches.
    Score = RelativeFlag ? Score + value : value;
}

void F_ActionIfScore(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The score is widened to double and the argument is not rounded, so a score of 10 is less
    // than 10.5 and does not equal it. The relative flag plays no part in the question.
    Answer(result, Compare<double>(Score, Arg_ReadReal(args, 0), Arg_ReadRoundInt32(args, 1)));
}

// The caption and the number in one text, "%s%d", cut at 1023 bytes.
void DrawCaptionNumber(CInstance* self, const VMValue* args, int number)
{
    char text[1024];
    // The number follows the caption, so an overlong caption costs digits first: with 1023 bytes
    // of caption or more, no digit is left. snprintf still ends the text with a null byte. The
    // caption is argument 2 here, after the position.
    std::snprintf(text, sizeof text, "%s%d", CaptionText(args, 2), number);
    GR_Text_Draw(PositionX(self, Arg_ReadReal(args, 0)), PositionY(self, Arg_ReadReal(args, 1)), text, -1,
                 -1);
}

void F_ActionDrawScore(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    DrawCaptionNumber(self, args, Score);
}

void F_ActionHighscoreShow(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    // The table is drawn in a box of 200 by 200 around the middle of the room: a 640 by 480 room
    // gives 220, 140 to 420, 340. With no current room the centre is 0, 0. The action's own
    // arguments are not read.
    const int cx = CurrentRoom ? CurrentRoom->width / 2 : 0, cy = CurrentRoom ? CurrentRoom->height / 2 : 0;
    Highscore_Draw(cx - 100, cy - 100, cx + 100, cy + 100);
}

void F_ActionHighscoreClear(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Highscore_Clear();
}

void F_ActionSetLife(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int value = Arg_ReadRoundInt32(args, 0);
    const int before = Lives;
    Lives = RelativeFlag ? Lives + value : value;
    // The event fires only when the count crosses from above zero to zero or below. Going from 3
    // by -3 fires it; a further -1, from 0 to -1, does not. The new value is stored first, so code
    // run by the event already sees it. Nothing clamps the count at zero.
    if (before > 0 && Lives <= 0) PerformEventAll(EVENT_OTHER, EV_NO_MORE_LIVES);
}

void F_ActionIfLife(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Answer(result, Compare<double>(Lives, Arg_ReadReal(args, 0), Arg_ReadRoundInt32(args, 1)));
}

void F_ActionDrawLife(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    DrawCaptionNumber(self, args, Lives);
}

void F_ActionDrawLifeImages(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    const int sprite = Arg_ReadRoundInt32(args, 2);
    const CSprite* shape = Sprite_Get(sprite);
    // An unknown sprite ends the action without a message, unlike action_draw_sprite.
    if (shape == nullptr) return;
    // The relative offset is applied once, before the loop, and each further image moves right by
    // the sprite's width. With x at 10, a width of 32 and 3 lives, the images go to 10, 42 and 74.
    // With zero or negative lives nothing is drawn.
    const float x = PositionX(self, Arg_ReadReal(args, 0)), y = PositionY(self, Arg_ReadReal(args, 1));
    for (int i = 0; i < Lives; ++i)
        shape->Draw(0, static_cast<float>(x + double(i) * shape->width), y, 1, 1, 0, 0xFFFFFF, 1);
}

void F_ActionSetHealth(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const double value = Arg_ReadReal(args, 0);
    const double before = Health;
    // Health is kept as a real, so fractions survive, and it is not clamped: 20 with a relative
    // -25 is stored as -5. As with lives, the event needs a value above zero before and one at or
    // below zero after, so it does not repeat while health stays down.
    Health = RelativeFlag ? Health + value : value;
    if (before > 0 && Health <= 0) PerformEventAll(EVENT_OTHER, EV_NO_MORE_HEALTH);
}

void F_ActionIfHealth(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Health can hold fractions, so an equality question needs exactly the same double: 33.5 does
    // not equal 33.
    Answer(result, Compare<double>(Health, Arg_ReadReal(args, 0), Arg_ReadRoundInt32(args, 1)));
}

// The sixteen colours of the menus, 0xBBGGRR.
const uint32_t MenuColours[16] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x008000,
                                  0x008080, 0x800000, 0x800080, 0x808000, 0x0000FF, 0x00FF00,
                                  0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};

// Menu colour n (0..15), black for any other.
uint32_t MenuColour(int n)
{
    // The range test keeps the index inside the table, so callers may pass a menu choice with its
    // offset already subtracted, even when that makes it negative.
    return n >= 0 && n < 16 ? MenuColours[n] : 0x000000;
}

void F_ActionDrawHealth(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    // The two choices are numbered differently. For the back, 4 becomes menu colour 3, which is
    // white. For the bar, 0 and 1 are the built-in blends, so menu colours start at 2: choice 12
    // becomes menu colour 10, which is red.
    const int back = Arg_ReadRoundInt32(args, 4), bar = Arg_ReadRoundInt32(args, 5);
    // Choice 0 is no back; 1..16 the menu colours.
    const uint32_t backColour = back >= 1 ? MenuColour(back - 1) : 0x000000;
    // In 0xBBGGRR order, choice 0 runs red, yellow, green and choice 1 runs black, grey, white.
    // Any other choice sets all three to one colour, so the bar does not change hue with health.
    // Choices below 0 or above 17 come out black.
    uint32_t empty, half, full;
    if (bar == 0)
        empty = 0x0000FF, half = 0x00FFFF, full = 0x00FF00;
    else if (bar == 1)
        empty = 0x000000, half = 0x808080, full = 0xFFFFFF;
    else
        empty = half = full = MenuColour(bar - 2);
    // Health is passed as it stands, without scaling or clamping. The test "back >= 1" is repeated
    // as a flag because black is also a real back colour, so the colour alone could not say that
    // no back is wanted.
    GR_Draw_Healthbar(PositionX(self, Arg_ReadReal(args, 0)), PositionY(self, Arg_ReadReal(args, 1)),
                      PositionX(self, Arg_ReadReal(args, 2)), PositionY(self, Arg_ReadReal(args, 3)),
                      static_cast<float>(Health), backColour, empty, half, full, 0, back >= 1, true);
}

void F_ActionSetCaption(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // The arguments come in pairs of a switch and a caption, for score, lives and health in turn.
    // Only a switch that rounds to exactly 1 shows its item; 2 hides it just as 0 does. The
    // captions are stored even for hidden items.
    ShowScore = Arg_ReadRoundInt32(args, 0) == 1;
    CaptionScore = CaptionText(args, 1);
    ShowLives = Arg_ReadRoundInt32(args, 2) == 1;
    CaptionLives = CaptionText(args, 3);
    ShowHealth = Arg_ReadRoundInt32(args, 4) == 1;
    CaptionHealth = CaptionText(args, 5);
    // Set whatever the arguments were, so hiding the score counts as an explicit choice just as
    // showing it does.
    ShowScoreAssigned = true;
}

// ---- drawing ------------------------------------------------------------------------------

void F_ActionDrawVariable(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    // Any kind of value can be drawn, because it is turned into text first. That text belongs to
    // this action and must be freed after the draw call, not before.
    char* text = VMValue_ToString(&args[0]);
    GR_Text_Draw(PositionX(self, Arg_ReadReal(args, 1)), PositionY(self, Arg_ReadReal(args, 2)), text, -1,
                 -1);
    MEM_FREE(text);
}

void F_ActionDrawSprite(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    const int sprite = Arg_ReadRoundInt32(args, 0);
    if (!Sprite_Exists(sprite))
    {
        ReportRuntimeError("Trying to draw a non-existing sprite.");
        return;
    }
    // A negative subimage means the instance's current frame, or frame 0 without an instance. With
    // -1 and an image index of 2.7, frame 2 is drawn. The value is floored rather than truncated,
    // so an image index of -0.5 gives -1 and not 0.
    double subimage = Arg_ReadReal(args, 3);
    if (subimage < 0) subimage = self ? self->i_imageindex : 0;
    if (const CSprite* s = Sprite_Get(sprite))
        s->Draw(static_cast<int>(std::floor(subimage)), PositionX(self, Arg_ReadReal(args, 1)),
                PositionY(self, Arg_ReadReal(args, 2)), 1, 1, 0, 0xFFFFFF, 1);
}

void F_ActionDrawBackground(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    const int background = Arg_ReadRoundInt32(args, 0);
    if (!Background_Exists(background))
    {
        ReportRuntimeError("Trying to draw a non-existing background.");
        return;
    }
    const CBackground* b = Background_Get(background);
    // The existence test above has already reported a bad index, so a null here ends the action
    // without a second message.
    if (b == nullptr) return;
    // The position is worked out before the tiling choice, so the relative flag shifts a tiled
    // background as well. Without a current room the tiled area is 0 by 0.
    const float x = PositionX(self, Arg_ReadReal(args, 1)), y = PositionY(self, Arg_ReadReal(args, 2));
    // Tiled, it covers the room in both directions; either way at scale 1, white, alpha 1.
    if (Arg_ReadFlag(args, 3))
        b->DrawTiled(x, y, 1, 1, true, true, 0, 0, static_cast<float>(CurrentRoom ? CurrentRoom->width : 0),
                     static_cast<float>(CurrentRoom ? CurrentRoom->height : 0), 0xFFFFFF, 1);
    else
        b->DrawExt(x, y, 1, 1, 0, 0xFFFFFF, 1);
}

void F_ActionDrawText(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    // The text is argument 0 and the position follows it, the reverse of the captions with a
    // number. It goes to the renderer directly, so the 1023 byte limit does not apply.
    GR_Text_Draw(PositionX(self, Arg_ReadReal(args, 1)), PositionY(self, Arg_ReadReal(args, 2)),
                 CaptionText(args, 0), -1, -1);
}

void F_ActionDrawTextTransformed(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    // Only the position follows the relative flag; arguments 3 to 5 are passed on as given.
    GR_Text_Draw_Transformed(PositionX(self, Arg_ReadReal(args, 1)), PositionY(self, Arg_ReadReal(args, 2)),
                             CaptionText(args, 0), -1, -1, Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4),
                             Arg_ReadFloat(args, 5));
}

// The two corners of a shape's first four arguments, made relative.
struct Corners
{
    // The corners are kept in argument order and are not sorted, so x1 may be larger than x2.
    float x1, y1, x2, y2;
};

Corners CornersOf(const CInstance* self, const VMValue* args)
{
    // Both corners get the instance's position, so a relative shape keeps its size: 0, 0, 32, 16
    // on an instance at 100, 50 becomes 100, 50, 132, 66. The second pair is a corner, not a width
    // and height.
    return {PositionX(self, Arg_ReadReal(args, 0)), PositionY(self, Arg_ReadReal(args, 1)),
            PositionX(self, Arg_ReadReal(args, 2)), PositionY(self, Arg_ReadReal(args, 3))};
}

void F_ActionDrawRectangle(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    const Corners c = CornersOf(self, args);
    GR_Draw_Rectangle(c.x1, c.y1, c.x2, c.y2, Arg_ReadFlag(args, 4));
}

void F_ActionDrawGradientHor(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    const Corners c = CornersOf(self, args);
    const uint32_t a = ColourArg(args, 4), b = ColourArg(args, 5);
    // The four colours go round the rectangle from its first corner, so a, b, b, a gives the left
    // edge the first colour and the right edge the second.
    GR_Draw_Rectangle_Colour(c.x1, c.y1, c.x2, c.y2, a, b, b, a, false);
}

void F_ActionDrawGradientVert(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    const Corners c = CornersOf(self, args);
    const uint32_t a = ColourArg(args, 4), b = ColourArg(args, 5);
    // Compared with the horizontal form only the colour order changes: a, a, b, b puts the first
    // colour along the top edge and the second along the bottom.
    GR_Draw_Rectangle_Colour(c.x1, c.y1, c.x2, c.y2, a, a, b, b, false);
}

void F_ActionDrawEllipse(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    const Corners c = CornersOf(self, args);
    GR_Draw_Ellipse(c.x1, c.y1, c.x2, c.y2, Arg_ReadFlag(args, 4));
}

void F_ActionDrawEllipseGradient(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    const Corners c = CornersOf(self, args);
    GR_Draw_Ellipse_Colour(c.x1, c.y1, c.x2, c.y2, ColourArg(args, 4), ColourArg(args, 5), false);
}

void F_ActionDrawLine(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    const Corners c = CornersOf(self, args);
    GR_Draw_Line(c.x1, c.y1, c.x2, c.y2);
}

void F_ActionDrawArrow(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    const Corners c = CornersOf(self, args);
    GR_Draw_Arrow(c.x1, c.y1, c.x2, c.y2, Arg_ReadFloat(args, 4));
}

void F_ActionColor(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Serves both spellings of the action's name. The colour is set in the drawing state, so it is
    // not limited to this one call.
    GR_Draw_Set_Colour(ColourArg(args, 0));
}

void F_ActionFont(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Font and horizontal alignment are always set together, so a game that wants to change only
    // one must repeat the other. The vertical alignment is not touched.
    GR_Text_Set_Font(Arg_ReadRoundInt32(args, 0));
    GR_Text_Set_Halign(Arg_ReadRoundInt32(args, 1));
}

void F_ActionFullscreen(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int kind = Arg_ReadRoundInt32(args, 0);
    // 1 asks for a window and 2 for full screen. Any other number, 0 included, switches to the
    // opposite of the current state.
    GR_Window_Set_Fullscreen(kind == 1 ? false : kind == 2 ? true : !GR_Window_Get_Fullscreen());
}

void F_ActionSnapshot(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const char* file = Arg_ReadText(args, 0);
    // The null test must come first, because the second test reads the first character. Either
    // case is reported and nothing is saved.
    if (file == nullptr || *file == '\0')
    {
        ReportRuntimeError("Trying to save screen to empty image file name.");
        return;
    }
    // The pixels' alpha is kept as read.
    GR_Screen_Save_Keep_Alpha(file);
}

void F_ActionEffect(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    // Argument 5 is compared as a real and not rounded: 0 makes the first parameter true and 1
    // makes it false. The position comes from arguments 1 and 2 and is the only part that follows
    // the relative flag.
    Effect_Create(Arg_ReadReal(args, 5) < 0.5, Arg_ReadRoundInt32(args, 0),
                  PositionX(self, Arg_ReadReal(args, 1)), PositionY(self, Arg_ReadReal(args, 2)),
                  Arg_ReadRoundInt32(args, 3), Arg_ReadRoundInt32(args, 4));
}

// ---- particles: one system of the actions' own, created when first needed ----------------

constexpr int ACTION_PARTICLE_SLOTS = 16;

// The id of the actions' single particle system, where a negative value means there is none. Code
// that must not create a system reads this directly; the rest goes through ParticleSystem().
int ActionParticleSystem = -1;
// Games name particle types and emitters by slot number, and these two tables turn a slot into the
// real id. A negative entry marks an empty slot.
int ActionParticleTypes[ACTION_PARTICLE_SLOTS];
int ActionParticleEmitters[ACTION_PARTICLE_SLOTS];

int ParticleSystem()
{
    // Creation happens on first use, so actions may come in any order, and every later call
    // returns the same id until the system is destroyed.
    if (ActionParticleSystem < 0) ActionParticleSystem = ParticleSystem_Create();
    return ActionParticleSystem;
}

// The slot number of argument i, or -1 outside 0..15.
int Slot(const VMValue* args, int i)
{
    // The number is rounded before the range test, so 15.4 is slot 15 while 15.6 becomes 16 and
    // gives -1. Callers must test for the negative result before using it as an index.
    const int slot = Arg_ReadRoundInt32(args, i);
    return slot >= 0 && slot < ACTION_PARTICLE_SLOTS ? slot : -1;
}

// The type in the slot of the first argument, made when the slot holds none; -1 for a slot
// number out of range.
int TypeOfSlot(const VMValue* args)
{
    const int slot = Slot(args, 0);
    if (slot < 0) return -1;
    // Called for its effect alone: a valid slot makes sure that the system exists, though the type
    // itself is created without reference to it. The function returns the slot number and not the
    // type's id, so callers look the id up in ActionParticleTypes.
    ParticleSystem();
    if (ActionParticleTypes[slot] < 0) ActionParticleTypes[slot] = ParticleType_Create();
    return slot;
}

void F_ActionPartsystCreate(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // An existing system is reused and cleared, so there is no second one. The depth is set after
    // the clear so that the requested value is the one that stands. Emptying all slots then makes
    // the next action on a slot create a new type or emitter.
    const int system = ParticleSystem();
    ParticleSystem_Clear(system);
    ParticleSystem_Depth(system, static_cast<float>(Arg_ReadRoundInt32(args, 0)));
    for (int i = 0; i < ACTION_PARTICLE_SLOTS; ++i)
        ActionParticleTypes[i] = ActionParticleEmitters[i] = -1;
}

void F_ActionPartsystDestroy(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    // Destroying when there is no system does nothing. Resetting the id to -1 is what lets
    // ParticleSystem() create a new one later; without it the destroyed id would be handed out
    // again.
    if (ActionParticleSystem >= 0) ParticleSystem_Destroy(ActionParticleSystem);
    ActionParticleSystem = -1;
}

void F_ActionPartsystClear(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    // Tests the id directly instead of calling ParticleSystem(), so clearing does not bring a
    // system into being.
    if (ActionParticleSystem >= 0) ParticleSystem_ClearParticles(ActionParticleSystem);
}

void F_ActionParttypeCreateOld(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int slot = TypeOfSlot(args);
    if (slot < 0) return;
    const int type = ActionParticleTypes[slot];
    ParticleType_Shape(type, Arg_ReadRoundInt32(args, 1));
    // This older form passes 0 for both of the size's last two numbers, where
    // action_parttype_create takes the first of them from argument 5.
    ParticleType_Size(type, Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3), 0, 0);
    ParticleType_Colour2(type, Arg_ReadRoundInt32(args, 4), Arg_ReadRoundInt32(args, 5));
}

void F_ActionParttypeCreate(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int slot = TypeOfSlot(args);
    if (slot < 0) return;
    const int type = ActionParticleTypes[slot];
    ParticleType_Shape(type, Arg_ReadRoundInt32(args, 1));
    ParticleType_Sprite(type, Arg_ReadRoundInt32(args, 2), true, false, false);
    ParticleType_Size(type, Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4), Arg_ReadFloat(args, 5), 0);
}

void F_ActionParttypeColor(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int slot = TypeOfSlot(args);
    if (slot < 0) return;
    const int type = ActionParticleTypes[slot];
    const int a = Arg_ReadRoundInt32(args, 2), b = Arg_ReadRoundInt32(args, 3);
    // Argument 1 chooses how the two colours are used: 0 takes the mix form and any other value
    // the two-colour form. The alpha pair is set in both cases.
    if (Arg_ReadRoundInt32(args, 1) != 0)
        ParticleType_Colour2(type, a, b);
    else
        ParticleType_ColourMix(type, a, b);
    ParticleType_Alpha2(type, Arg_ReadFloat(args, 4), Arg_ReadFloat(args, 5));
}

void F_ActionParttypeLife(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int slot = TypeOfSlot(args);
    if (slot >= 0)
        ParticleType_Life(ActionParticleTypes[slot], Arg_ReadRoundInt32(args, 1),
                          Arg_ReadRoundInt32(args, 2));
}

void F_ActionParttypeSpeed(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int slot = TypeOfSlot(args);
    if (slot < 0) return;
    const int type = ActionParticleTypes[slot];
    // Argument 5 acts as friction: it is passed with its sign turned as the change in speed, so
    // 0.5 becomes -0.5 and slows the particles. The speed range comes from arguments 1 and 2, the
    // direction range from 3 and 4.
    ParticleType_Speed(type, Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2), -Arg_ReadFloat(args, 5), 0);
    ParticleType_Direction(type, Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4), 0, 0);
}

void F_ActionParttypeGravity(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int slot = TypeOfSlot(args);
    if (slot >= 0)
        ParticleType_Gravity(ActionParticleTypes[slot], Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2));
}

void F_ActionParttypeSecondary(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int slot = TypeOfSlot(args);
    // These two slots are only looked up, and no type is made for them, so their types should be
    // set up before this action. With arguments 0, 1, 2, 3, 4, the type in slot 0 gets a step
    // number of 2 with slot 1's type and a death number of 4 with slot 3's.
    const int stepSlot = Slot(args, 1), deathSlot = Slot(args, 3);
    if (slot < 0 || stepSlot < 0 || deathSlot < 0) return;
    const int type = ActionParticleTypes[slot];
    ParticleType_Step(type, Arg_ReadRoundInt32(args, 2), ActionParticleTypes[stepSlot]);
    ParticleType_Death(type, Arg_ReadRoundInt32(args, 4), ActionParticleTypes[deathSlot]);
}

void F_ActionPartemitCreate(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int slot = Slot(args, 0);
    if (slot < 0) return;
    const int system = ParticleSystem();
    // A slot that already holds an emitter keeps it and only gets the new region, so repeating the
    // action moves the emitter. The region's shape is argument 1 but is passed after the four
    // bounds, which do not follow the relative flag.
    if (ActionParticleEmitters[slot] < 0) ActionParticleEmitters[slot] = ParticleEmitter_Create(system);
    ParticleEmitter_Region(system, ActionParticleEmitters[slot], Arg_ReadFloat(args, 2),
                           Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4), Arg_ReadFloat(args, 5),
                           Arg_ReadRoundInt32(args, 1), 0);
}

void F_ActionPartemitDestroy(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int slot = Slot(args, 0);
    if (slot < 0) return;
    const int system = ParticleSystem();
    // The slot keeps the old id.
    if (ActionParticleEmitters[slot] >= 0) ParticleEmitter_Destroy(system, ActionParticleEmitters[slot]);
}

// Burst and stream: the emitter must have been made first.
template <void (*Emit)(int, int, int, int)>
void F_ActionPartemitEmit(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Both slot numbers are checked before the system is fetched, so a bad one leaves everything
    // untouched and gives no message. The template parameter is the only difference between burst
    // and stream, which share one parameter list.
    const int slot = Slot(args, 0), typeSlot = Slot(args, 1);
    if (slot < 0 || typeSlot < 0) return;
    const int system = ParticleSystem();
    if (ActionParticleEmitters[slot] < 0)
    {
        ReportRuntimeError("The particle emitter must first be created.");
        return;
    }
    Emit(system, ActionParticleEmitters[slot], ActionParticleTypes[typeSlot], Arg_ReadRoundInt32(args, 2));
}

// ---- CD audio, cursor and web page --------------------------------------------------------

void F_ActionCdPlay(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Cd_Play(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1));
}

void F_ActionCdStop(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Cd_Stop();
}

void F_ActionCdPause(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Cd_Pause();
}

void F_ActionCdResume(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Cd_Resume();
}

void F_ActionCdPresent(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    Answer(result, Cd_Present());
}

void F_ActionCdPlaying(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    Answer(result, Cd_Playing());
}

void F_ActionSetCursor(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // The sprite number is stored without checking that such a sprite exists. It is separate from
    // the system cursor chosen below, so showing one does not hide the other.
    CursorSprite = Arg_ReadRoundInt32(args, 0);
    // The show-cursor option is set too, so a later display reset shows the same; the system
    // cursor is the arrow when shown, none otherwise.
    const bool show = Arg_ReadFlag(args, 1);
    ShowCursor = show;
    GR_Window_Set_Cursor(show ? 0 : -1);
}

void F_ActionWebpage(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // The directory text is a temporary that lives until the condition has been evaluated, so its
    // pointer is valid for this call only and must not be kept.
    if (!ExecuteShell(Arg_ReadText(args, 0), "", FileM_GetCurrentDirectory().c_str()))
        ReportRuntimeError("Failed to open the webpage.");
}

// The old names that do nothing.
void F_ActionNothing(VMValue*, CInstance*, CInstance*, int, VMValue*) {}

// The rows after the first 64, in the module's order: the order fixes the function indexes.
const BuiltinRow ActionGameRows[] = {
    {"action_message", F_ActionMessage, 1},
    {"action_show_info", F_ActionShowInfo, 0},
    {"action_show_video", F_ActionShowVideo, 3},
    {"action_end_game", F_ActionEndGame, 0},
    {"action_restart_game", F_ActionRestartGame, 0},
    {"action_save_game", F_ActionSaveGame, 1},
    {"action_load_game", F_ActionLoadGame, 1},
    {"action_replace_sprite", F_ActionReplaceSprite, 3},
    {"action_replace_sound", F_ActionReplaceSound, 2},
    {"action_replace_background", F_ActionReplaceBackground, 2},
    {"action_set_score", F_ActionSetScore, 1},
    {"action_if_score", F_ActionIfScore, 2},
    {"action_draw_score", F_ActionDrawScore, 3},
    {"action_highscore_show", F_ActionHighscoreShow, 11},
    {"action_highscore_clear", F_ActionHighscoreClear, 0},
    {"action_set_life", F_ActionSetLife, 1},
    {"action_if_life", F_ActionIfLife, 2},
    {"action_draw_life", F_ActionDrawLife, 3},
    {"action_draw_life_images", F_ActionDrawLifeImages, 3},
    {"action_set_health", F_ActionSetHealth, 1},
    {"action_if_health", F_ActionIfHealth, 2},
    {"action_draw_health", F_ActionDrawHealth, 6},
    {"action_set_caption", F_ActionSetCaption, 6},
    {"action_draw_variable", F_ActionDrawVariable, 3},
    {"action_draw_sprite", F_ActionDrawSprite, 4},
    {"action_draw_background", F_ActionDrawBackground, 4},
    {"action_draw_text", F_ActionDrawText, 3},
    {"action_draw_text_transformed", F_ActionDrawTextTransformed, 6},
    {"action_draw_rectangle", F_ActionDrawRectangle, 5},
    {"action_draw_gradient_hor", F_ActionDrawGradientHor, 6},
    {"action_draw_gradient_vert", F_ActionDrawGradientVert, 6},
    {"action_draw_ellipse", F_ActionDrawEllipse, 5},
    {"action_draw_ellipse_gradient", F_ActionDrawEllipseGradient, 6},
    {"action_draw_line", F_ActionDrawLine, 4},
    {"action_draw_arrow", F_ActionDrawArrow, 5},
    {"action_color", F_ActionColor, 1},
    {"action_colour", F_ActionColor, 1},
    {"action_font", F_ActionFont, 2},
    {"action_fullscreen", F_ActionFullscreen, 1},
    {"action_snapshot", F_ActionSnapshot, 1},
    {"action_effect", F_ActionEffect, 6},
    {"action_partsyst_create", F_ActionPartsystCreate, 1},
    {"action_partsyst_destroy", F_ActionPartsystDestroy, 0},
    {"action_partsyst_clear", F_ActionPartsystClear, 0},
    {"action_parttype_create_old", F_ActionParttypeCreateOld, 6},
    {"action_parttype_create", F_ActionParttypeCreate, 6},
    {"action_parttype_color", F_ActionParttypeColor, 6},
    {"action_parttype_colour", F_ActionParttypeColor, 6},
    {"action_parttype_life", F_ActionParttypeLife, 3},
    {"action_parttype_speed", F_ActionParttypeSpeed, 6},
    {"action_parttype_gravity", F_ActionParttypeGravity, 3},
    {"action_parttype_secondary", F_ActionParttypeSecondary, 5},
    {"action_partemit_create", F_ActionPartemitCreate, 6},
    {"action_partemit_destroy", F_ActionPartemitDestroy, 1},
    {"action_partemit_burst", F_ActionPartemitEmit<ParticleEmitter_Burst>, 3},
    {"action_partemit_stream", F_ActionPartemitEmit<ParticleEmitter_Stream>, 3},
    {"action_cd_play", F_ActionCdPlay, 2},
    {"action_cd_stop", F_ActionCdStop, 0},
    {"action_cd_pause", F_ActionCdPause, 0},
    {"action_cd_resume", F_ActionCdResume, 0},
    {"action_cd_present", F_ActionCdPresent, 0},
    {"action_cd_playing", F_ActionCdPlaying, 0},
    {"action_set_cursor", F_ActionSetCursor, 2},
    {"action_webpage", F_ActionWebpage, 1},
    {"action_path_old", F_ActionNothing, 3},
    {"action_draw_font", F_ActionNothing, 1},
    {"action_draw_font_old", F_ActionNothing, 6},
    {"action_fill_color", F_ActionNothing, 1},
    {"action_fill_colour", F_ActionNothing, 1},
    {"action_line_color", F_ActionNothing, 1},
    {"action_line_colour", F_ActionNothing, 1},
    {"action_highscore", F_ActionNothing, 0},
};
// Together with the 64 rows of the first file this makes the module's 136. The old names and the
// second spellings count too, since removing or inserting a row would shift the index of every
// later one.
static_assert(std::size(ActionGameRows) == 72);
} // namespace

// The whole module: the particle state first, then the first file's rows, then these.
void InitActionFunctions()
{
    // The id is simply overwritten and no system is destroyed, so this belongs to start-up, before
    // any action has run.
    ActionParticleSystem = -1;
    for (int i = 0; i < ACTION_PARTICLE_SLOTS; ++i)
        ActionParticleTypes[i] = ActionParticleEmitters[i] = 0;
    // Must stay ahead of the registration below: the first file's 64 rows take the lower indexes,
    // and action_message follows as the module's 65th.
    InitActionControlRows();
    BuiltinFunction_RegisterRows(ActionGameRows);
}
