/*
 * Loads, compiles and runs event handlers, and finds which object's handler answers an event. A
 * dispatch looks up the handler along the object's parent chain, publishes the event in the
 * CurrentEvent globals, runs the handler's code and then puts the globals back, so events can
 * nest. The guarded entry points add a check on NewRoomCode, while PerformEvent skips it. Library
 * start-up texts are compiled and run here too, outside event dispatch. The name functions at the
 * end turn event numbers into text for messages and for the names given to compiled code.
 */
#include "world/Event.h"

#include "runtime/Code.h"
#include "runtime/CodeExecute.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"
#include "world/Instance.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"

#include <cstdio>

int CurrentEventType = 0;
int CurrentEventNumber = 0;
int CurrentEventObject = 0;
int CurrentEventAction = 0;
// Number of dispatches in progress: raised before a handler runs and lowered after it, so it is
// back at 0 when no event is running.
int EventDepth = 0;
bool RelativeFlag = false;
std::vector<std::string> LibraryInitCode;

// ---- CEvent ---------------------------------------------------------------

CEvent::~CEvent()
{
    delete code;
}

// Only the first action of the list is used. An empty list or a zero action offset is not an
// error: the result is true with source left null, so IsPresent reports no handler.
bool CEvent::Load(const CImageView& img, uint32_t listOffset)
{
    uint32_t count, action = 0;
    if (!img.U32(listOffset, count)) return false;
    // The offset is widened to 64 bits before the addition, so one near the top of the 32-bit
    // range cannot wrap round to the start of the image.
    if (count > 0 && !img.U32(static_cast<uint64_t>(listOffset) + 4, action)) return false;
    // The old handler is dropped only once the list itself has been read; a failure above leaves
    // it untouched, while a failure below leaves no code.
    delete code;
    code = nullptr;
    source = nullptr;
    if (action == 0) return true;
    if (img.codePresent)
    {
        int32_t codeIndex;
        if (!img.I32(static_cast<uint64_t>(action) + 32, codeIndex)) return false;
        // Byte code has no text, yet source must not be null, because IsPresent tests it.
        source = "";
        fromByteCode = true;
        code = new CCode(codeIndex, false);
        return true;
    }
    uint32_t textAt;
    if (!img.U32(static_cast<uint64_t>(action) + 60, textAt)) return false;
    if (textAt == 0) return true;
    source = img.Text(textAt);
    if (!source) return false;
    code = new CCode(source, false);
    return true;
}

// True also when there is nothing to compile. The code name is built from the CurrentEvent
// globals, so they must describe this handler before the call: alarm 2, action 0 of an object
// named obj gives "Object.obj.Alarm 2.0".
bool CEvent::Compile()
{
    if (fromByteCode || !code) return true;
    char name[1024];
    std::snprintf(name, sizeof name, "Object.%s.%s.%d", Object_GetName(CurrentEventObject),
                  GetEventShortName(CurrentEventType, CurrentEventNumber).c_str(), CurrentEventAction);
    if (code->Compile(name)) return true;
    char message[1100];
    // The precision cuts the error text to 1023 characters, which with the 33-character heading
    // and the terminator fits the 1100-byte buffer.
    std::snprintf(message, sizeof message, "COMPILATION ERROR in code action\n%.1023s",
                  (CodeErrorText ? CodeErrorText : ""));
    // The message goes through "%s" because it can quote script text, where a percent sign would
    // otherwise be read as a format.
    ReportRuntimeErrorAbort("%s", message);
    return false;
}

bool CEvent::Run(CInstance* self, CInstance* other)
{
    // Kept in a local so that an event performed from inside another handler hands the outer one
    // its own flag back.
    bool savedRelative = RelativeFlag;
    RelativeFlag = false;
    bool ok = true;
    // A handler without code counts as having run, so the result stays true.
    if (code)
    {
        VMValue result{};
        ok = Code_ExecuteAndReport(self, other, code, &result);
        VMValue_Free(&result);
    }
    RelativeFlag = savedRelative;
    return ok;
}

// ---- lookup and dispatch --------------------------------------------------

namespace
{
// The walk up the chain for what the objects do not keep resolved: collisions (with the
// collision-ancestor rule) and subtypes past the kept range. Kept out of line so the common
// lookup stays small enough to inline where events are dispatched.
[[gnu::noinline]] CEvent* FindEventInChain(CObject* start, int type, int subtype, int* found)
{
    // Bounds every walk below. A proper chain cannot hold more objects than exist, so passing the
    // limit means the parents form a loop, and the walk ends instead of spinning.
    size_t limit = static_cast<size_t>(Object_Count()) + 1;
    size_t steps = 0;
    for (CObject* o = start; o && steps <= limit; ++steps)
    {
        if (CEvent* e = o->GetEvent(type, subtype))
        {
            *found = o->index;
            return e;
        }
        // A negative parent index ends the chain.
        o = o->parent >= 0 ? Object_Lookup(o->parent) : nullptr;
    }
    if (type != EVENT_COLLISION) return nullptr;
    // For a collision the subtype is the index of the object collided with, so its parents can be
    // tried in turn.
    CObject* other = Object_Lookup(subtype);
    if (!other) return nullptr;
    steps = 0;
    // Starts at the other object's parent, as its own index was tried by the first walk. Each
    // ancestor is tested against the whole chain of start before the next one. With start A
    // (parent B) and other C (parent D) the order is A-C, B-C, A-D, B-D.
    for (CObject* a = other->parent >= 0 ? Object_Lookup(other->parent) : nullptr; a && steps <= limit;
         ++steps, a = a->parent >= 0 ? Object_Lookup(a->parent) : nullptr)
    {
        size_t inner = 0;
        for (CObject* o = start; o && inner <= limit; ++inner)
        {
            if (CEvent* e = o->GetEvent(EVENT_COLLISION, a->index))
            {
                *found = o->index;
                return e;
            }
            o = o->parent >= 0 ? Object_Lookup(o->parent) : nullptr;
        }
    }
    return nullptr;
}

CEvent* FindEventFrom(CObject* start, int type, int subtype, int* found)
{
    if (!start) return nullptr;
    // Pairs within these bounds are answered by the object's resolved table. Collisions need the
    // ancestor rule, and a timeline type (100000) lies outside the table, so they take the walk;
    // the bounds also keep bad numbers out of Resolve.
    if (type >= 0 && type < EVENT_TYPE_COUNT && type != EVENT_COLLISION && subtype >= 0 &&
        subtype < EVENT_LIST_SUBTYPES)
    {
        const CObject::ResolvedEvent& r = start->Resolve(type, subtype);
        // found is written only on a hit, so callers set it beforehand to the value they want
        // after a miss.
        if (r.event) *found = r.holder;
        return r.event;
    }
    return FindEventInChain(start, type, subtype, found);
}

// False means one of three things: no handler was found, the nesting limit was hit, or the
// handler's code reported failure. Without a handler neither the depth nor the globals are
// touched.
bool PerformEventFrom(CInstance* self, CInstance* other, CObject* start, int objectIndex, int type,
                      int subtype)
{
    int found = objectIndex;
    CEvent* handler = FindEventFrom(start, type, subtype, &found);
    if (!handler) return false;
    // Counted before the test: with a limit of 32, the 32nd nested dispatch still runs and the
    // 33rd is refused.
    if (++EventDepth > EVENT_MAX_DEPTH)
    {
        ReportRuntimeErrorAbort(
            "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        // The refused dispatch takes its own count back, or every later event would start one
        // level too deep.
        --EventDepth;
        return false;
    }
    int savedObject = CurrentEventObject, savedType = CurrentEventType, savedNumber = CurrentEventNumber;
    // This is the object that holds the handler, not always the instance's own: for an inherited
    // event it is the parent.
    CurrentEventObject = found;
    CurrentEventType = type;
    CurrentEventNumber = subtype;
    bool ok = handler->Run(self, other);
    --EventDepth;
    // Restored whether or not the handler succeeded, so the outer event goes on seeing its own
    // object, type and number.
    CurrentEventObject = savedObject;
    CurrentEventType = savedType;
    CurrentEventNumber = savedNumber;
    return ok;
}

bool GuardPasses(const CInstance* self, int type)
{
    // Any value but -1 in NewRoomCode holds events back, except the Create event of a persistent
    // instance.
    return NewRoomCode == -1 || (type == EVENT_CREATE && self && self->i_persistent);
}
} // namespace

CEvent* FindEvent(int objectIndex, int type, int subtype, int* found)
{
    *found = objectIndex;
    // found already holds objectIndex, so after a miss it names the object asked for; the pointer
    // must not be null.
    return FindEventFrom(Object_Lookup(objectIndex), type, subtype, found);
}

bool PerformEvent(CInstance* self, CInstance* other, int objectIndex, int type, int subtype)
{
    // No room-code check here: this runs the handler even when NewRoomCode is set.
    // PerformEventObject is the guarded form and drops the result.
    return PerformEventFrom(self, other, Object_Lookup(objectIndex), objectIndex, type, subtype);
}

void PerformEventObject(CInstance* self, CInstance* other, int objectIndex, int type, int subtype)
{
    if (GuardPasses(self, type)) PerformEvent(self, other, objectIndex, type, subtype);
}

void PerformEventInstance(CInstance* self, CInstance* other, int type, int subtype)
{
    // The null test must come first, since the lines below read the object and its index through
    // self.
    if (!self || !GuardPasses(self, type)) return;
    // The instance's object is at hand; the table is asked only when the two disagree (an
    // object deleted, or none set).
    CObject* start = self->i_object;
    if (!start || start->index != self->i_objindex) start = Object_Lookup(self->i_objindex);
    PerformEventFrom(self, other, start, self->i_objindex, type, subtype);
}

void PerformEventAll(int type, int subtype)
{
    // Stricter than GuardPasses: with NewRoomCode already set the sweep does not start, not even
    // for Create on persistent instances.
    if (NewRoomCode != -1 || !CurrentRoom) return;
    for (CInstance* inst = CurrentRoom->active.first; inst;)
    {
        // Read before the handler runs, because a handler can change the list and with it this
        // instance's link.
        CInstance* next = inst->i_next;
        // The guard is asked again for each instance, as an earlier handler in the same sweep may
        // have set NewRoomCode.
        if (!inst->i_marked && !inst->i_deactivated && GuardPasses(inst, type))
            PerformEvent(inst, inst, inst->i_objindex, type, subtype);
        inst = next;
    }
}

// A text that fails to compile is shown as an error and the loop goes on to the next, so the
// result is true either way.
bool Library_RunInitCode()
{
    for (size_t i = 0; i < LibraryInitCode.size(); ++i)
    {
        // Skipped texts still use up their index, so "Library.2" is the third entry even when the
        // first two are empty.
        if (LibraryInitCode[i].empty()) continue;
        // The code object is built on the string's own buffer and deleted at the end of the pass,
        // while the vector still holds the text.
        CCode* code = new CCode(LibraryInitCode[i].c_str(), false);
        char name[32];
        std::snprintf(name, sizeof name, "Library.%d", static_cast<int>(i));
        if (!code->Compile(name))
        {
            char message[1100];
            std::snprintf(message, sizeof message,
                          "COMPILATION ERROR in library initialization code\n%.1023s",
                          (CodeErrorText ? CodeErrorText : ""));
            ShowError(message, true);
        }
        else
        {
            // A throwaway instance stands in as both self and other. It is made anew for each text
            // and destroyed after it.
            CInstance temp(0, 0, 0, 0, false);
            VMValue result{};
            Code_ExecuteAndReport(&temp, &temp, code, &result);
            VMValue_Free(&result);
        }
        delete code;
    }
    return true;
}

void Library_FreeInitCode()
{
    LibraryInitCode.clear();
}

// ---- names ----------------------------------------------------------------

const char* GetStepName(int subtype)
{
    // The plain step gives an empty string, so that GetEventShortName can put "Step" after it:
    // "BeginStep", "EndStep" or just "Step".
    return subtype == 1 ? "Begin" : subtype == 2 ? "End" : "";
}

std::string GetKeyName(int key)
{
    switch (key)
    {
    case 0:
        return "<no key>";
    case 1:
        return "<any key>";
    case 8:
        return "<Backspace>";
    case 9:
        return "<Tab>";
    case 13:
        return "<Enter>";
    case 16:
        return "<Shift>";
    case 17:
        return "<Ctrl>";
    case 18:
        return "<Alt>";
    case 27:
        return "<Escape>";
    case 32:
        return "<Space>";
    case 33:
        return "<Page Up>";
    case 34:
        return "<Page Down>";
    case 35:
        return "<End>";
    case 36:
        return "<Home>";
    case 37:
        return "<Left>";
    case 38:
        return "<Up>";
    case 39:
        return "<Right>";
    case 40:
        return "<Down>";
    case 45:
        return "<Insert>";
    case 46:
        return "<Delete>";
    case 106:
        return "Keypad *";
    case 107:
        return "Keypad +";
    case 109:
        return "Keypad -";
    case 110:
        return "Keypad .";
    case 111:
        return "Keypad /";
    default:
        break;
    }
    char buf[32];
    // Digit and capital letter codes equal their ASCII characters, so %c prints them directly: 65
    // gives "A-key". The other two ranges are offsets: 96 gives "Keypad-0" and 112 gives "F1".
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90))
        std::snprintf(buf, sizeof buf, "%c-key", key);
    else if (key >= 96 && key <= 105)
        std::snprintf(buf, sizeof buf, "Keypad-%d", key - 96);
    else if (key >= 112 && key <= 123)
        std::snprintf(buf, sizeof buf, "F%d", key - 111);
    else
        return "<unknown>";
    return buf;
}

const char* GetMouseEventName(int s)
{
    static const char* const base[] = {"Left Button",    "Right Button",    "Middle Button",  "No Button",
                                       "Left Pressed",   "Right Pressed",   "Middle Pressed", "Left Released",
                                       "Right Released", "Middle Released", "Mouse Enter",    "Mouse Leave"};
    static const char* const joy1[] = {"Joystick 1 Left", "Joystick 1 Right", "Joystick 1 Up",
                                       "Joystick 1 Down"};
    static const char* const joy2[] = {"Joystick 2 Left", "Joystick 2 Right", "Joystick 2 Up",
                                       "Joystick 2 Down"};
    static const char* const btn1[] = {"Joystick 1 Button 1", "Joystick 1 Button 2", "Joystick 1 Button 3",
                                       "Joystick 1 Button 4", "Joystick 1 Button 5", "Joystick 1 Button 6",
                                       "Joystick 1 Button 7", "Joystick 1 Button 8"};
    static const char* const btn2[] = {"Joystick 2 Button 1", "Joystick 2 Button 2", "Joystick 2 Button 3",
                                       "Joystick 2 Button 4", "Joystick 2 Button 5", "Joystick 2 Button 6",
                                       "Joystick 2 Button 7", "Joystick 2 Button 8"};
    static const char* const glob[] = {"Glob Left Button",   "Glob Right Button",   "Glob Middle Button",
                                       "Glob Left Pressed",  "Glob Right Pressed",  "Glob Middle Pressed",
                                       "Glob Left Released", "Glob Right Released", "Glob Middle Released"};
    // Each range is shifted to its table's start: 23 gives btn1[2], "Joystick 1 Button 3". Numbers
    // in the gaps, such as 12 to 15 or 20, fall through to "<unknown>", so a range must match its
    // table's length.
    if (s >= 0 && s <= 11) return base[s];
    if (s >= 16 && s <= 19) return joy1[s - 16];
    if (s >= 21 && s <= 28) return btn1[s - 21];
    if (s >= 31 && s <= 34) return joy2[s - 31];
    if (s >= 36 && s <= 43) return btn2[s - 36];
    if (s >= 50 && s <= 58) return glob[s - 50];
    if (s == 60) return "Mouse Wheel Up";
    if (s == 61) return "Mouse Wheel Down";
    return "<unknown>";
}

// Returns a string by value because the numbered names are built in a local buffer. User events
// count from 0: subtype 10 is "User Defined 0" and 25 is "User Defined 15".
std::string GetOtherEventName(int s)
{
    static const char* const names[] = {
        "Outside Room", "Intersect Boundary", "Game Start",    "Game End",    "Room Start",
        "Room End",     "No More Lives",      "Animation End", "End Of Path", "No More Health"};
    char buf[32];
    if (s >= 0 && s <= 9) return names[s];
    if (s >= 10 && s <= 25)
    {
        std::snprintf(buf, sizeof buf, "User Defined %d", s - 10);
        return buf;
    }
    if (s == 30) return "Close Button";
    if (s >= 40 && s <= 47)
    {
        std::snprintf(buf, sizeof buf, "Outside View %d", s - 40);
        return buf;
    }
    if (s >= 50 && s <= 57)
    {
        std::snprintf(buf, sizeof buf, "Boundary View %d", s - 50);
        return buf;
    }
    if (s == 58) return "Animation Update";
    return "<unknown>";
}

const char* GetAsyncEventName(int s)
{
    switch (s)
    {
    case 60:
        return "Image Loaded";
    case 61:
        return "Sound Loaded";
    case 62:
        return "HTTP";
    case 63:
        return "Dialog";
    case 66:
        return "IAP";
    case 67:
        return "Cloud";
    case 68:
        return "Networking";
    case 69:
        return "Steam";
    case 70:
        return "Social";
    case 71:
        return "Push";
    case 72:
        return "Save-Load";
    case 73:
        return "Audio Recording";
    case 74:
        return "Audio Playback";
    case 75:
        return "System Event";
    default:
        return "<unknown>";
    }
}

const char* GetEventName(int type, int subtype)
{
    // Static so that the returned pointer stays valid after the call; a caller that needs two
    // names at once must copy the first.
    static char buffer[512];
    switch (type)
    {
    case EVENT_CREATE:
        std::snprintf(buffer, sizeof buffer, "Create Event");
        break;
    case EVENT_DESTROY:
        std::snprintf(buffer, sizeof buffer, "Destroy Event");
        break;
    case EVENT_ALARM:
        std::snprintf(buffer, sizeof buffer, "Alarm Event for alarm %d", subtype);
        break;
    case EVENT_STEP:
        std::snprintf(buffer, sizeof buffer, " Step Event%d", subtype);
        break;
    case EVENT_COLLISION:
        std::snprintf(buffer, sizeof buffer, " Step Event%s", Object_GetName(subtype));
        break;
    case EVENT_KEYBOARD:
        // The temporary string from GetKeyName lives until the whole call ends, so its c_str() is
        // good while snprintf reads it.
        std::snprintf(buffer, sizeof buffer, "Keyboard Event for %s Key", GetKeyName(subtype).c_str());
        break;
    case EVENT_MOUSE:
        std::snprintf(buffer, sizeof buffer, "Mouse Event for %s", GetMouseEventName(subtype));
        break;
    case EVENT_OTHER:
        // Subtypes from 60 up are asynchronous events and have their own name table;
        // GetEventShortName splits at the same number.
        if (subtype < 60)
            std::snprintf(buffer, sizeof buffer, "Other Event: %s", GetOtherEventName(subtype).c_str());
        else
            std::snprintf(buffer, sizeof buffer, "Async Event: %s", GetAsyncEventName(subtype));
        break;
    case EVENT_DRAW:
        std::snprintf(buffer, sizeof buffer, "Draw Event");
        break;
    case EVENT_KEYPRESS:
        std::snprintf(buffer, sizeof buffer, "Key Press Event for %s Key", GetKeyName(subtype).c_str());
        break;
    case EVENT_KEYRELEASE:
        std::snprintf(buffer, sizeof buffer, "Key Release Event for %s Key", GetKeyName(subtype).c_str());
        break;
    default:
        std::snprintf(buffer, sizeof buffer, "<Unknown Event>");
        break;
    }
    return buffer;
}

// Returns its own string, so unlike GetEventName a later call cannot overwrite it. Types without a
// case, timeline moments among them, give "<Unknown Event>".
std::string GetEventShortName(int type, int subtype)
{
    switch (type)
    {
    case EVENT_CREATE:
        return "Create";
    case EVENT_DESTROY:
        return "Destroy";
    case EVENT_ALARM:
        return "Alarm " + std::to_string(subtype);
    case EVENT_STEP:
        return std::string(GetStepName(subtype)) + "Step";
    case EVENT_COLLISION:
        // The index is checked first, so a collision with an object that does not exist is named
        // "<unknown>".
        return Object_Exists(subtype) ? Object_GetName(subtype) : "<unknown>";
    case EVENT_KEYBOARD:
        return GetKeyName(subtype);
    case EVENT_MOUSE:
        return GetMouseEventName(subtype);
    case EVENT_OTHER:
        return subtype >= 60 ? GetAsyncEventName(subtype) : GetOtherEventName(subtype);
    case EVENT_DRAW:
        return "Draw";
    case EVENT_KEYPRESS:
        // The prefix keeps the three key events apart: for key 32 they are "<Space>", "press
        // <Space>" and "release <Space>".
        return "press " + GetKeyName(subtype);
    case EVENT_KEYRELEASE:
        return "release " + GetKeyName(subtype);
    default:
        return "<Unknown Event>";
    }
}
