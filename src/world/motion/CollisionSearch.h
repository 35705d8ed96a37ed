// Collision searches over the current room: the first instance of a selector
// that meets a point, rectangle, ellipse, line or an instance placed somewhere.
// Every search skips marked and deactivated instances and allocates nothing.
//
// Selectors: -3 every instance of the room's active list (first to last);
// 100000 and up an instance id; any other value an object index (the object and
// its descendants, in the order they joined). -1 and -2 name nothing here: the
// callers that accept them turn them into ids first.
//
// CollisionSearch.cpp walks the room's active list, an id or an object's all-instances list
// without allocating; Movement.cpp and MotionPlanningStep.cpp build on those searches.
#pragma once

class CInstance;

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int selector, bool precise, bool notMe);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int selector,
                                      bool precise, bool notMe);
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int selector,
                                    bool precise, bool notMe);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int selector,
                                 bool precise, bool notMe);
// The precise point test with no self rule.
CInstance* Command_InstancePosition(float x, float y, int selector);
// self placed at (x, y) for the test and put back after it.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int selector);
bool Command_PlaceMeeting(CInstance* self, int selector, float x, float y);
// No instance (PlaceEmpty) or no solid instance (PlaceFree) meets self at (x, y).
bool Command_PlaceEmpty(CInstance* self, float x, float y);
bool Command_PlaceFree(CInstance* self, float x, float y);
bool Command_PositionMeeting(float x, float y, int selector);
