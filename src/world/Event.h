// Event handlers and their dispatch: the handler record CEvent, the lookup of a
// handler up an object's parent chain, the PerformEvent family with the
// current-event globals and the nesting limit, and the event names used in
// error headlines and code names.
#pragma once

#include "data/package/GameImage.h"

#include <string>
#include <vector>

class CCode;
class CInstance;

enum EventType
{
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
    EVENT_TYPE_COUNT = 12,   // rows of an object's event table
    EVENT_TIMELINE = 100000, // a timeline moment runs as this type
};

enum OtherEventSubtype
{
    EV_OUTSIDE = 0,
    EV_BOUNDARY = 1,
    EV_GAME_START = 2,
    EV_GAME_END = 3,
    EV_ROOM_START = 4,
    EV_ROOM_END = 5,
    EV_NO_MORE_LIVES = 6,
    EV_ANIMATION_END = 7,
    EV_END_OF_PATH = 8,
    EV_NO_MORE_HEALTH = 9,
    EV_USER0 = 10,
    EV_OUTSIDE_VIEW0 = 40,
    EV_BOUNDARY_VIEW0 = 50,
};

// Deepest nesting of PerformEvent before the recursion error.
constexpr int EVENT_MAX_DEPTH = 32;

// One handler of an object event or of a timeline moment. Owns its code.
class CEvent
{
  public:
    CCode* code = nullptr;
    // Empty text for byte-code games; the first action's source otherwise.
    // The handler counts as present only when this is set.
    const char* source = nullptr;
    bool fromByteCode = false; // built from a CODE entry: nothing to compile

    virtual ~CEvent();

    // Builds the handler from the action list at offset listOffset of the image
    // ({u32 count; u32 action offsets}); false when the list is malformed.
    bool Load(const CImageView& image, uint32_t listOffset);
    bool Compile();
    bool Run(CInstance* self, CInstance* other);
    bool IsPresent() const { return source != nullptr; }
};

// The innermost running event (saved and restored around every dispatch).
extern int CurrentEventType;
extern int CurrentEventNumber;
extern int CurrentEventObject;
extern int CurrentEventAction;
extern int EventDepth;
// The drag-and-drop "relative" flag; cleared before each handler.
extern bool RelativeFlag;

// Library initialisation code texts; the data file carries none.
extern std::vector<std::string> LibraryInitCode;

// The handler for (type, subtype) from object objectIndex up its parent chain,
// with the collision-ancestor rule; *found receives the object holding it.
CEvent* FindEvent(int objectIndex, int type, int subtype, int* found);
bool PerformEvent(CInstance* self, CInstance* other, int objectIndex, int type, int subtype);
void PerformEventObject(CInstance* self, CInstance* other, int objectIndex, int type, int subtype);
void PerformEventInstance(CInstance* self, CInstance* other, int type, int subtype);
void PerformEventAll(int type, int subtype);

bool Library_RunInitCode();
void Library_FreeInitCode();

// Names (the long form points at a 512-byte buffer the next call overwrites).
const char* GetEventName(int type, int subtype);
std::string GetEventShortName(int type, int subtype);
std::string GetKeyName(int key);
const char* GetMouseEventName(int subtype);
std::string GetOtherEventName(int subtype);
const char* GetAsyncEventName(int subtype);
const char* GetStepName(int subtype);
