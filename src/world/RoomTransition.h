// Entering and leaving rooms, starting and ending the game: which events run on
// the way, how persistent instances are carried and persistent rooms kept.
//
// The end events' pending changes are applied before a room is left, and the pending lists are
// emptied then.
#pragma once

#include "world/WorldRunState.h"

#include <vector>

class CRoom;
class CInstance;

// Runtime rooms by room index: filled on a room's first visit, emptied when a
// room that is not persistent is left.
extern std::vector<CRoom*> RuntimeRooms;
extern CRoom* CurrentRoom;
extern int CurrentRoomIndex;
// Copies of the persistent instances between leaving one room and entering the next.
extern std::vector<CInstance*> CarriedInstances;

// Deletes every runtime room with its instances (the current one too, which is then none) and
// the carried instances, and empties the table. No events run: a caller that ends the game runs
// them first (EndGame). Instances that no room holds but the id table still knows are the
// caller's to destroy (InstanceIdHash_DestroyAll).
void Room_DestroyRuntimeRooms();

void StartGame();
void EndGame();
void Run_StartRoom(int roomIndex, bool gameStart);
void Run_EndRoom(bool gameEnd);
void Run_GotoRoom(int roomIndex);
