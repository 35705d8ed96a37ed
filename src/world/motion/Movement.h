// Commands that place or steer one instance by testing free places: contact and
// outside moves, bounces, snapping, wrapping, heading for a point, a random free
// place, and box distances. The instance moved is always the one running the
// code. "Free" means no solid instance meets it (all false) or no instance at
// all (all true).
//
// Decisions: contact and outside moves stop when a step no longer changes the position;
// move_random with a box as wide as the room uses the one place left.
#pragma once

class CInstance;

void Command_MoveContact(CInstance* self, double direction, double maxDistance, bool all);
bool Command_MoveOutside(CInstance* self, double direction, double maxDistance, bool all);
// move_contact: into contact when free of solid instances, else out of them.
void Movement_MoveContact(CInstance* self, double direction);
void Command_MoveBounce(CInstance* self, bool advanced, bool all);
void Command_MoveSnap(CInstance* self, double hsnap, double vsnap);
void Command_MoveWrapSprite(CInstance* self, bool horizontal, bool vertical);
void Command_MoveTowardsPoint(CInstance* self, double x, double y, double speed);
// Tries at most `tries` random places (move_random 100, its action 99).
void Movement_MoveRandom(CInstance* self, int hsnap, int vsnap, int tries = 100);
bool Movement_PlaceSnapped(const CInstance* self, double hsnap, double vsnap);
void Movement_MoveWrap(CInstance* self, bool horizontal, bool vertical, double margin);
double Movement_DistanceToPoint(CInstance* self, double x, double y);
// 1000000 when nothing of the selector counts.
double Movement_DistanceToObject(CInstance* self, CInstance* other, int selector);
