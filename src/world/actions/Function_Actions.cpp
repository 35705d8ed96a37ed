// The first rows of the action module: motion, paths and motion planning, instances, sprites,
// sounds, rooms, alarms and timelines, questions, and code.
#include "world/actions/Function_Actions.h"

#include "audio/AudioSystem.h"
#include "audio/AudioVoice.h"
#include "audio/SoundLegacy.h"
#include "assets/Background.h"
#include "assets/Sprite.h"
#include "base/MemoryManager.h"
#include "base/Random.h"
#include "base/StringUtil.h"
#include "data/file/FilePaths.h"
#include "host/Clock.h"
#include "input/InputState.h"
#include "input/dialog/ModalDialog.h"
#include "render/Graphics.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Math.h"
#include "runtime/RuntimeError.h"
#include "world/Event.h"
#include "world/Instance.h"
#include "world/InstanceCommands.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomDraw.h"
#include "world/RoomTransition.h"
#include "world/Script.h"
#include "world/motion/CollisionSearch.h"
#include "world/motion/Motion.h"
#include "world/motion/MotionPlanningStep.h"
#include "world/motion/Movement.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
// ---- the relative flag --------------------------------------------------------------------

// A value the action sets: with the flag, added to the current value.
double ByValue(double argument, double current)
{
    // With the flag, an argument of 3 on a current value of 5 gives 8; without it, the result is
    // 3.
    return RelativeFlag ? current + argument : argument;
}

// A relative coordinate is measured from the instance's own position: x = 10 with i_x at 100 gives
// 110. self is read when the flag is set, so the callers rule out null first.
float PositionX(const CInstance* self, double x)
{
    return static_cast<float>(RelativeFlag ? x + self->i_x : x);
}

float PositionY(const CInstance* self, double y)
{
    return static_cast<float>(RelativeFlag ? y + self->i_y : y);
}

// Stores the answer as the real 1 or 0. A question that returns without calling this leaves result
// as it was on entry.
void Answer(VMValue* result, bool yes)
{
    VMValue_SetReal(result, yes ? 1 : 0);
}

// ---- motion -------------------------------------------------------------------------------

// The keypad position of each direction character; 4 is the centre, which stops.
const float MoveDirections[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};

// Sets off in one of the allowed directions, picked at random. The text has nine characters, one
// for each place in MoveDirections, and '1' marks an allowed one: "000001000" leaves index 5, so
// the direction becomes 0.
void F_ActionMove(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    const char* directions = Arg_ReadText(args, 0);
    if (directions == nullptr || std::strlen(directions) != 9)
    {
        ReportRuntimeError("Wrong argument to action_move().");
        return;
    }
    // Without a single '1' the loop below would not end.
    if (self == nullptr || std::strchr(directions, '1') == nullptr) return;
    // With the flag this adds to the present speed. If the centre is picked below, the speed set
    // here is replaced by 0.
    self->SetSpeed(static_cast<float>(ByValue(Arg_ReadReal(args, 1), self->i_speed)));
    int at;
    // Drawing again until a marked place comes up gives the marked places equal chances. The
    // number of draws therefore varies, and with it how far the random sequence advances.
    do
        at = Random_Int(9);
    while (directions[at] != '1');
    if (at == 4)
    {
        self->SetDirection(0);
        self->SetSpeed(0);
        return;
    }
    self->SetDirection(MoveDirections[at]);
}

void F_ActionSetMotion(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self == nullptr) return;
    const float direction = Arg_ReadFloat(args, 0), speed = Arg_ReadFloat(args, 1);
    // Relative motion hands both numbers to Motion_AddMotion, instead of adding direction to
    // direction and speed to speed as ByValue would.
    if (RelativeFlag)
    {
        Motion_AddMotion(*self, direction, speed);
        return;
    }
    self->SetDirection(direction);
    self->SetSpeed(speed);
}

void F_ActionSetHspeed(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self) self->SetHspeed(static_cast<float>(ByValue(Arg_ReadReal(args, 0), self->i_hspeed)));
}

void F_ActionSetVspeed(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self) self->SetVspeed(static_cast<float>(ByValue(Arg_ReadReal(args, 0), self->i_vspeed)));
}

void F_ActionSetGravity(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self == nullptr) return;
    self->i_gravitydir = static_cast<float>(ByValue(Arg_ReadReal(args, 0), self->i_gravitydir));
    self->i_gravity = static_cast<float>(ByValue(Arg_ReadReal(args, 1), self->i_gravity));
    // Gravity is written straight to the fields, without a setter, so the change is announced
    // here; F_ActionSetFriction does the same.
    MotionStateChanged = true;
}

void F_ActionSetFriction(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (!self) return;
    self->i_friction = static_cast<float>(ByValue(Arg_ReadReal(args, 0), self->i_friction));
    MotionStateChanged = true;
}

void F_ActionMovePoint(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    // The target point follows the relative flag, but the speed is taken as given.
    if (self)
        Command_MoveTowardsPoint(self, PositionX(self, Arg_ReadReal(args, 0)),
                                 PositionY(self, Arg_ReadReal(args, 1)), Arg_ReadFloat(args, 2));
}

void F_ActionMoveTo(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self)
        self->SetPosition(PositionX(self, Arg_ReadReal(args, 0)), PositionY(self, Arg_ReadReal(args, 1)));
}

void F_ActionMoveStart(VMValue*, CInstance* self, CInstance*, int, VMValue*)
{
    if (self) self->SetPosition(self->i_xstart, self->i_ystart);
}

void F_ActionMoveRandom(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self) Movement_MoveRandom(self, Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1), 99);
}

void F_ActionSnap(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self) Command_MoveSnap(self, Arg_ReadReal(args, 0), Arg_ReadReal(args, 1));
}

void F_ActionWrap(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    const double direction = Arg_ReadReal(args, 0);
    // Exactly 0, 1 and 2 are accepted; other values, fractions included, do nothing.
    if (self == nullptr || (direction != 0 && direction != 1 && direction != 2)) return;
    // The first flag is on for 0 and 2, the second for 1 and 2, so 2 wraps both ways.
    Command_MoveWrapSprite(self, direction != 1, direction != 0);
}

void F_ActionReverseXdir(VMValue*, CInstance* self, CInstance*, int, VMValue*)
{
    if (self) self->SetHspeed(-self->i_hspeed);
}

void F_ActionReverseYdir(VMValue*, CInstance* self, CInstance*, int, VMValue*)
{
    if (self) self->SetVspeed(-self->i_vspeed);
}

void F_ActionMoveContact(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self) Command_MoveContact(self, Arg_ReadReal(args, 0), Arg_ReadReal(args, 1), Arg_ReadFlag(args, 2));
}

void F_ActionBounce(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    // The last flag is on for exactly 1, so 0.9 and 2 both count as off.
    if (self) Command_MoveBounce(self, Arg_ReadFlag(args, 0), Arg_ReadReal(args, 1) == 1);
}

// ---- paths and motion planning ------------------------------------------------------------

void F_ActionPath(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    // The order differs from the script's: argument 3 is negated and goes in before argument 2.
    // The relative choice is that argument, and RelativeFlag plays no part.
    if (self)
        Motion_StartPath(*self, Arg_ReadRoundInt32(args, 0), Arg_ReadFloat(args, 1), 1, 0,
                         !Arg_ReadFlag(args, 3), Arg_ReadRoundInt32(args, 2));
}

void F_ActionPathEnd(VMValue*, CInstance* self, CInstance*, int, VMValue*)
{
    // Ending a path uses the starting routine with index -1; path stepping passes over instances
    // whose i_pathindex is negative.
    if (self) Motion_StartPath(*self, -1, 0, 1, 0, true, 0);
}

void F_ActionPathPosition(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    // With the flag, 0.25 on a position of 0.5 asks for 0.75. The sum is not limited here before
    // it goes to the setter.
    if (self) self->SetPathPosition(static_cast<float>(ByValue(Arg_ReadReal(args, 0), self->i_pathposition)));
}

void F_ActionPathSpeed(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self) self->SetPathSpeed(static_cast<float>(ByValue(Arg_ReadReal(args, 0), self->i_pathspeed)));
}

void F_ActionLinearStep(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    // The goal follows the relative flag, while the step size in argument 2 does not.
    // F_ActionPotentialStep reads its arguments in the same way.
    if (self)
        Mp_LinearStep(self, PositionX(self, Arg_ReadReal(args, 0)), PositionY(self, Arg_ReadReal(args, 1)),
                      Arg_ReadFloat(args, 2), SELECTOR_ALL, Arg_ReadFlag(args, 3));
}

void F_ActionPotentialStep(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self)
        Mp_PotentialStep(self, PositionX(self, Arg_ReadReal(args, 0)), PositionY(self, Arg_ReadReal(args, 1)),
                         Arg_ReadFloat(args, 2), SELECTOR_ALL, Arg_ReadFlag(args, 3));
}

// ---- instances ----------------------------------------------------------------------------

void F_ActionCreateObject(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    // self serves as the origin for relative positions, yet it is required for absolute ones too:
    // without it nothing is created.
    if (self)
        Command_InstanceCreate(PositionX(self, Arg_ReadReal(args, 1)), PositionY(self, Arg_ReadReal(args, 2)),
                               Arg_ReadRoundInt32(args, 0));
}

void F_ActionCreateObjectMotion(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    // The flag shifts the position alone; arguments 3 and 4 are passed on unchanged.
    if (self)
        Command_InstanceCreateMoving(PositionX(self, Arg_ReadReal(args, 1)),
                                     PositionY(self, Arg_ReadReal(args, 2)), Arg_ReadRoundInt32(args, 0),
                                     Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4));
}

// Creates one instance of an object picked at random from four candidates, of which some may not
// exist. If the first and last exist, draws of 1 and 2 are repeated until 0 or 3 comes up. An
// object listed twice has twice the chance.
void F_ActionCreateObjectRandom(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self == nullptr) return;
    int objects[4];
    bool any = false;
    for (int i = 0; i < 4; ++i)
    {
        objects[i] = Arg_ReadRoundInt32(args, i);
        any = any || Object_Exists(objects[i]);
    }
    // As in F_ActionMove, the loop needs at least one valid choice to end.
    if (!any) return;
    int pick;
    do
        pick = Random_Int(4);
    while (!Object_Exists(objects[pick]));
    Command_InstanceCreate(PositionX(self, Arg_ReadReal(args, 4)), PositionY(self, Arg_ReadReal(args, 5)),
                           objects[pick]);
}

void F_ActionChangeObject(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    Command_InstanceChange(self, Arg_ReadRoundInt32(args, 0), Arg_ReadFlag(args, 1));
}

void F_ActionKillObject(VMValue*, CInstance* self, CInstance*, int, VMValue*)
{
    Command_InstanceDestroy(self);
}

void F_ActionKillPosition(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self)
        Command_PositionDestroy(PositionX(self, Arg_ReadReal(args, 0)),
                                PositionY(self, Arg_ReadReal(args, 1)));
}

// ---- sprite and appearance ----------------------------------------------------------------

// instance_sprite; false when the sprite does not exist (after its message).
bool SetSprite(CInstance* self, int sprite)
{
    // Callers stop on false, so for a missing sprite they leave scale, frame and animation speed
    // untouched.
    Command_InstanceSetSprite(self, sprite);
    return Sprite_Exists(sprite);
}

void F_ActionSetSprite(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self == nullptr || !SetSprite(self, Arg_ReadRoundInt32(args, 0))) return;
    const double scale = Arg_ReadReal(args, 1);
    // Zero or a negative scale keeps the present scaling; a positive one is applied to both axes.
    if (scale > 0)
    {
        self->SetImageXScale(static_cast<float>(scale));
        self->SetImageYScale(static_cast<float>(scale));
    }
}

void F_ActionSpriteSet(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self == nullptr || !SetSprite(self, Arg_ReadRoundInt32(args, 0))) return;
    const double subimage = Arg_ReadReal(args, 1);
    // A negative subimage keeps the present frame, so -1 changes the sprite and the animation
    // speed without jumping to another picture.
    if (subimage >= 0) self->i_imageindex = static_cast<float>(subimage);
    self->i_imagespeed = Arg_ReadFloat(args, 2);
}

void F_ActionSpriteTransform(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self == nullptr) return;
    self->SetImageXScale(Arg_ReadFloat(args, 0));
    self->SetImageYScale(Arg_ReadFloat(args, 1));
    self->SetImageAngle(Arg_ReadFloat(args, 2));
    const double mirror = Arg_ReadReal(args, 3);
    // Mirroring negates the scale that was just set: an x scale of 2 with mirror 1 ends as -2.
    // Mirror 3 passes both tests and flips both axes.
    if (mirror == 1 || mirror == 3) self->SetImageXScale(-self->i_imagescalex);
    if (mirror == 2 || mirror == 3) self->SetImageYScale(-self->i_imagescaley);
}

void F_ActionSpriteColor(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self == nullptr) return;
    self->i_imageblend = Arg_ReadRoundInt32(args, 0);
    self->i_imagealpha = Arg_ReadFloat(args, 1);
}

// ---- sounds -------------------------------------------------------------------------------

void F_ActionSound(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int sound = Arg_ReadRoundInt32(args, 0);
    const bool loop = Arg_ReadFlag(args, 1);
    // With this flag on, the index goes straight to the audio system. The legacy path below needs
    // the sound's record first, for its file name and slot.
    if (AudioNewAudio)
    {
        Audio_PlaySound(sound, 1, loop ? 1 : 0);
        return;
    }
    CSound* record = Sound_Data(sound);
    if (record == nullptr)
    {
        ReportRuntimeError("Trying to play non-existing sound.");
        return;
    }
    // Starting a sound gets its slot through CSound_GetSlot, while stopping it and asking about it
    // read record->slot as it stands.
    Sound_Play(record->fileName.c_str(), CSound_GetSlot(record), loop);
}

void F_ActionEndSound(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int sound = Arg_ReadRoundInt32(args, 0);
    if (AudioNewAudio)
    {
        Audio_StopSound(sound);
        return;
    }
    CSound* record = Sound_Data(sound);
    if (record == nullptr)
    {
        ReportRuntimeError("Trying to stop non-existing sound.");
        return;
    }
    Sound_Stop(record->fileName.c_str(), record->slot);
}

void F_ActionIfSound(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const int sound = Arg_ReadRoundInt32(args, 0);
    if (AudioNewAudio)
    {
        Answer(result, Audio_IsPlaying(sound));
        return;
    }
    CSound* record = Sound_Data(sound);
    // Unlike playing and stopping, asking about a sound that does not exist is no error: the
    // answer is no.
    Answer(result, record != nullptr && Sound_IsPlaying(record->fileName.c_str(), record->slot));
}

// ---- rooms: the transition argument is accepted and not used ------------------------------

void F_ActionAnotherRoom(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Command_RoomGoto(Arg_ReadRoundInt32(args, 0));
}

void F_ActionCurrentRoom(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Command_RoomRestart();
}

void F_ActionPreviousRoom(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Command_RoomGotoPrevious();
}

void F_ActionNextRoom(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Command_RoomGotoNext();
}

void F_ActionIfPreviousRoom(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // The first room in the order answers no. In a game with a single room that room is first and
    // last at once, so this question and F_ActionIfNextRoom both answer no.
    Answer(result, CurrentRoomIndex != Room_First());
}

void F_ActionIfNextRoom(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    Answer(result, CurrentRoomIndex != Room_Last());
}

// ---- alarms, sleeping and timelines -------------------------------------------------------

void F_ActionSetAlarm(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self == nullptr) return;
    // The alarm's number is argument 1 and the steps are argument 0. With the flag, 30 steps on an
    // alarm standing at 12 set it to 42; on one standing at -1 they set it to 30.
    const int alarm = Arg_ReadRoundInt32(args, 1);
    const int steps = Arg_ReadRoundInt32(args, 0);
    const int current = self->GetAlarm(alarm);
    // An alarm that is off counts from nothing, not from -1.
    self->SetAlarm(alarm, RelativeFlag && current >= 0 ? steps + current : steps);
}

void F_ActionSleep(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (Arg_ReadFlag(args, 1))
    {
        // Draws the room as it is now and finishes the frame before the wait, so that changes made
        // earlier in the step are not held back until after the pause.
        Room_DrawFrame();
        GR_D3D_Finish_Frame(true);
        // The frame was closed above, so a new one is opened for whatever is drawn after the
        // sleep.
        GR_D3D_Start_Frame();
    }
    // Milliseconds become microseconds: 250 turns into 250000. The step does not go on until the
    // sleep is over.
    PreciseSleep(Math_RoundInt64(Arg_ReadReal(args, 0) * 1000));
}

void F_ActionSetTimeline(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self == nullptr) return;
    self->i_timelineindex = Arg_ReadRoundInt32(args, 0);
    // The position is rounded to a whole number, although the field is a float. RelativeFlag is
    // not consulted for it.
    self->i_timelineposition = static_cast<float>(Arg_ReadRoundInt32(args, 1));
    self->i_timelinerunning = true;
}

void F_ActionSetTimelinePosition(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    // The argument is rounded before the flag adds it: 2.6 on a position of 10.5 gives 13.5.
    // F_ActionSetTimelineSpeed keeps the fraction of its argument.
    if (self)
        self->i_timelineposition =
            static_cast<float>(ByValue(Arg_ReadRoundInt32(args, 0), self->i_timelineposition));
}

void F_ActionSetTimelineSpeed(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self)
        self->i_timelinespeed = static_cast<float>(ByValue(Arg_ReadReal(args, 0), self->i_timelinespeed));
}

void F_ActionTimelineSet(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self == nullptr) return;
    self->i_timelineindex = Arg_ReadRoundInt32(args, 0);
    self->i_timelineposition = static_cast<float>(Arg_ReadRoundInt32(args, 1));
    self->i_timelinerunning = Arg_ReadRoundInt32(args, 2) == 0;
    self->i_timelineloop = Arg_ReadRoundInt32(args, 3) == 1;
}

void F_ActionTimelineStart(VMValue*, CInstance* self, CInstance*, int, VMValue*)
{
    // Neither index nor position changes, so a paused timeline goes on from where it stood.
    if (self) self->i_timelinerunning = true;
}

void F_ActionTimelinePause(VMValue*, CInstance* self, CInstance*, int, VMValue*)
{
    if (self) self->i_timelinerunning = false;
}

void F_ActionTimelineStop(VMValue*, CInstance* self, CInstance*, int, VMValue*)
{
    if (self == nullptr) return;
    // Stopping rewinds, whereas pausing keeps the position. The index stays, so a later start runs
    // the same timeline from 0.
    self->i_timelineposition = 0;
    self->i_timelinerunning = false;
}

// ---- questions ----------------------------------------------------------------------------

bool PlaceTest(CInstance* self, const VMValue* args)
{
    // Shared by the two questions below, which rule out a null self before they call it, since
    // self is the origin for relative positions.
    const float x = PositionX(self, Arg_ReadReal(args, 0)), y = PositionY(self, Arg_ReadReal(args, 1));
    // Mode 0 asks Command_PlaceFree; other values ask Command_PlaceEmpty.
    return Arg_ReadRoundInt32(args, 2) == 0 ? Command_PlaceFree(self, x, y) : Command_PlaceEmpty(self, x, y);
}

void F_ActionIfEmpty(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self) Answer(result, PlaceTest(self, args));
}

void F_ActionIfCollision(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    // The opposite of F_ActionIfEmpty for the same arguments, except that without self neither of
    // them writes an answer.
    if (self) Answer(result, !PlaceTest(self, args));
}

void F_ActionIfObject(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self)
        Answer(result,
               Command_PlaceMeeting(self, Arg_ReadRoundInt32(args, 0), PositionX(self, Arg_ReadReal(args, 1)),
                                    PositionY(self, Arg_ReadReal(args, 2))));
}

// Operation 1 less, 2 greater, anything else equal.
template <class T> bool Compare(T value, T against, int operation)
{
    // For 3 against 5, operation 1 gives true, 2 gives false and 0 gives false.
    return operation == 1 ? value < against : operation == 2 ? value > against : value == against;
}

void F_ActionIfNumber(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The count is compared with a rounded number, so a limit of 2.4 is taken as 2.
    Answer(result, Compare(Command_InstanceNumber(Arg_ReadRoundInt32(args, 0)), Arg_ReadRoundInt32(args, 1),
                           Arg_ReadRoundInt32(args, 2)));
}

void F_ActionIf(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The old content of result is released first, because the copy overwrites it. The argument
    // itself is the answer; it is not reduced to 1 or 0 as Answer would do.
    VMValue_Free(result);
    VMValue_Copy(result, &args[0]);
}

void F_ActionIfQuestion(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* text = Arg_ReadText(args, 0);
    // ConvertMessageText works on the text in place, so it gets a copy and the script's own string
    // stays unchanged. A null text becomes an empty question.
    char* shown = MEM_STRDUP(text ? text : "");
    ConvertMessageText(shown);
    Answer(result, Question_Modal("", shown) == 1);
    MEM_FREE(shown);
    // Keys and buttons used to answer the dialog must not count as input to the game afterwards.
    IO_Clear();
}

void F_ActionIfDice(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const double sides = Arg_ReadReal(args, 0);
    // The draw is made in thousandths so that a fraction of a side counts: 2.5 sides draw from
    // 2500 values, of which 0 to 1000 mean yes, a chance of about 0.4. One side or fewer answers
    // yes without a draw, which also keeps zero and negative ranges away from Random_Int.
    Answer(result, sides <= 1 || Random_Int(Real_RoundInt32(sides * 1000)) < 1001);
}

void F_ActionIfMouse(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const int button = Arg_ReadRoundInt32(args, 0);
    // Buttons 1 to 3 count while held and also when just released. Another number asks the
    // reverse: whether no button is reported.
    if (button >= 1 && button <= 3)
        Answer(result, IO_MouseDown(button, 0) || IO_MouseReleased(button, 0));
    else
        Answer(result, IO_GetMouseButton(0) == 0);
}

void F_ActionIfAligned(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self) Answer(result, Movement_PlaceSnapped(self, Arg_ReadReal(args, 0), Arg_ReadReal(args, 1)));
}

void F_ActionIfVariable(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const VMValue* a = &args[0];
    const VMValue* b = &args[1];
    // The kinds must be the same before anything is compared. A string against a number ends in an
    // error, and result is not written.
    if (VMValue_Kind(a) != VMValue_Kind(b))
    {
        ReportRuntimeError("Cannot compare arguments.");
        return;
    }
    double d;
    if (VMValue_IsString(a))
    {
        const int c = std::strcmp(Arg_ReadText(args, 0), Arg_ReadText(args, 1));
        // Cut down to -1, 0 or 1 so that strings and numbers can share the switch below: "abc"
        // against "abd" gives -1, which operations 1 and 3 answer with yes.
        d = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    else
        d = Arg_ReadReal(args, 0) - Arg_ReadReal(args, 1);
    // Operations 3 and 4 include equality, which Compare above does not offer. Equality is tested
    // without tolerance, so a tiny difference between two reals answers no.
    switch (Arg_ReadRoundInt32(args, 2))
    {
    case 1:
        Answer(result, d < 0);
        break;
    case 2:
        Answer(result, d > 0);
        break;
    case 3:
        Answer(result, d <= 0);
        break;
    case 4:
        Answer(result, d >= 0);
        break;
    default:
        Answer(result, d == 0);
        break;
    }
}

// ---- code and control ---------------------------------------------------------------------

void F_ActionSetRelative(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Shared state for the actions that use ByValue, PositionX or PositionY, or test the flag
    // themselves. None of the actions here resets it, so it holds until this one is called again.
    RelativeFlag = Arg_ReadFlag(args, 0);
}

// Together with the script index in front, these make up the 6 arguments of the action's table
// row.
constexpr int ACTION_SCRIPT_ARGUMENTS = 5;

void F_ActionExecuteScript(VMValue* result, CInstance* self, CInstance* other, int, VMValue* args)
{
    VMValue values[ACTION_SCRIPT_ARGUMENTS] = {};
    // Argument 0 is the script, so arguments 1 to 5 move down to values 0 to 4. The copies belong
    // to this function and are freed at its end.
    for (int i = 0; i < ACTION_SCRIPT_ARGUMENTS; ++i)
        VMValue_Copy(&values[i], &args[i + 1]);
    VMValue out{};
    Script_ExecuteKeepingArgumentCount(Arg_ReadRoundInt32(args, 0), self, other, ACTION_SCRIPT_ARGUMENTS,
                                       &out, values);
    // An error left behind by the script is reported from here. Its text goes through "%s" so that
    // a percent sign in it is not read as a format.
    if (CodeErrorFlag && CodeErrorText) ReportRuntimeError("%s", CodeErrorText);
    // The old result is released before it is overwritten; out is freed once its value has been
    // copied over.
    VMValue_Free(result);
    VMValue_Copy(result, &out);
    VMValue_Free(&out);
    for (VMValue& v : values)
        VMValue_Free(&v);
}

void F_ActionInherited(VMValue*, CInstance* self, CInstance* other, int, VMValue*)
{
    // Starts from the object whose event is running, not from self's own object. An inherited
    // event that inherits again can then climb further: from C to its parent B, and from B to A.
    // Starting from self's object would lead to B each time.
    CObject* o = Object_Lookup(CurrentEventObject);
    if (!o || !Object_Exists(o->parent)) return;
    // The parent's event runs for the same two instances, with the type and number of the present
    // event.
    PerformEventObject(self, other, o->parent, CurrentEventType, CurrentEventNumber);
}

// The module's first rows, in the module's order: the order fixes the function indexes.
const BuiltinRow ActionControlRows[] = {
    {"action_move", F_ActionMove, 2},
    {"action_set_motion", F_ActionSetMotion, 2},
    {"action_set_hspeed", F_ActionSetHspeed, 1},
    {"action_set_vspeed", F_ActionSetVspeed, 1},
    {"action_set_gravity", F_ActionSetGravity, 2},
    {"action_set_friction", F_ActionSetFriction, 1},
    {"action_move_point", F_ActionMovePoint, 3},
    {"action_move_to", F_ActionMoveTo, 2},
    {"action_move_start", F_ActionMoveStart, 0},
    {"action_move_random", F_ActionMoveRandom, 2},
    {"action_snap", F_ActionSnap, 2},
    {"action_wrap", F_ActionWrap, 1},
    {"action_reverse_xdir", F_ActionReverseXdir, 0},
    {"action_reverse_ydir", F_ActionReverseYdir, 0},
    {"action_move_contact", F_ActionMoveContact, 3},
    {"action_bounce", F_ActionBounce, 2},
    {"action_path", F_ActionPath, 4},
    {"action_path_end", F_ActionPathEnd, 0},
    {"action_path_position", F_ActionPathPosition, 1},
    {"action_path_speed", F_ActionPathSpeed, 1},
    {"action_linear_step", F_ActionLinearStep, 4},
    {"action_potential_step", F_ActionPotentialStep, 4},
    {"action_create_object", F_ActionCreateObject, 3},
    {"action_create_object_motion", F_ActionCreateObjectMotion, 5},
    {"action_create_object_random", F_ActionCreateObjectRandom, 6},
    {"action_change_object", F_ActionChangeObject, 2},
    {"action_kill_object", F_ActionKillObject, 0},
    {"action_kill_position", F_ActionKillPosition, 2},
    {"action_set_sprite", F_ActionSetSprite, 2},
    {"action_sprite_set", F_ActionSpriteSet, 3},
    {"action_sprite_transform", F_ActionSpriteTransform, 4},
    {"action_sprite_color", F_ActionSpriteColor, 2},
    {"action_sprite_colour", F_ActionSpriteColor, 2},
    {"action_sound", F_ActionSound, 2},
    {"action_end_sound", F_ActionEndSound, 1},
    {"action_if_sound", F_ActionIfSound, 1},
    {"action_another_room", F_ActionAnotherRoom, 2},
    {"action_current_room", F_ActionCurrentRoom, 1},
    {"action_previous_room", F_ActionPreviousRoom, 1},
    {"action_next_room", F_ActionNextRoom, 1},
    {"action_if_previous_room", F_ActionIfPreviousRoom, 0},
    {"action_if_next_room", F_ActionIfNextRoom, 0},
    {"action_set_alarm", F_ActionSetAlarm, 2},
    {"action_sleep", F_ActionSleep, 2},
    {"action_set_timeline", F_ActionSetTimeline, 2},
    {"action_set_timeline_position", F_ActionSetTimelinePosition, 1},
    {"action_set_timeline_speed", F_ActionSetTimelineSpeed, 1},
    {"action_timeline_set", F_ActionTimelineSet, 4},
    {"action_timeline_start", F_ActionTimelineStart, 0},
    {"action_timeline_pause", F_ActionTimelinePause, 0},
    {"action_timeline_stop", F_ActionTimelineStop, 0},
    {"action_if_empty", F_ActionIfEmpty, 3},
    {"action_if_collision", F_ActionIfCollision, 3},
    {"action_if_object", F_ActionIfObject, 3},
    {"action_if_number", F_ActionIfNumber, 3},
    {"action_if", F_ActionIf, 1},
    {"action_if_question", F_ActionIfQuestion, 1},
    {"action_if_dice", F_ActionIfDice, 1},
    {"action_if_mouse", F_ActionIfMouse, 1},
    {"action_if_aligned", F_ActionIfAligned, 2},
    {"action_if_variable", F_ActionIfVariable, 3},
    {"action_set_relative", F_ActionSetRelative, 1},
    {"action_execute_script", F_ActionExecuteScript, 6},
    {"action_inherited", F_ActionInherited, 0},
};
// Adding or dropping a row would shift the indexes of the rows after it, so a changed count stops
// the build. Two rows that swapped places would still pass.
static_assert(std::size(ActionControlRows) == 64);
} // namespace

void InitActionControlRows()
{
    // Since order fixes the indexes, the place of this call among other registrations counts as
    // well as the order inside the table.
    BuiltinFunction_RegisterRows(ActionControlRows);
}
