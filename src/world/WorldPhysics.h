// The game world's side of the physics world: the hooks the physics layer calls (the current
// room and its world, instance bodies and poses, parents, collision pairs, collision events
// and the path stage of a physics step).
#pragma once

class CRoom;

void WorldPhysics_Install();
// The physics world a room loaded with its physics flag set starts with, or that its runtime
// copy takes from the template; the room owns it.
void WorldPhysics_CreateRoomWorld(CRoom* room);
void WorldPhysics_CopyRoomWorld(CRoom* room, const CRoom* templateRoom);
// Deletes the room's world; the bodies of its instances are detached first.
void WorldPhysics_DestroyRoomWorld(CRoom* room);
