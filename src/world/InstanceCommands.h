// The engine side of the instance, room-request and utility built-ins:
// creating, destroying, changing, copying, counting, finding and activating
// instances, room and game requests, saving the screen and unpacking a zip.
#pragma once

// Selectors: -1 self, -2 other, -3 all, -4 noone, 0..99999 an object and its
// descendants, 100000 and up an instance id.
#include "runtime/vm/ByteCode.h"

class CInstance;

// prefix followed by n in decimal, in one buffer the next call overwrites.
const char* Command_NumberMessage(const char* prefix, long long n);

CInstance* Command_InstanceCreate(float x, float y, int objectIndex);
// The same with speed and then direction set before the create event runs.
CInstance* Command_InstanceCreateMoving(float x, float y, int objectIndex, float speed, float direction);
void Command_InstanceDestroy(CInstance* instance);
void Command_InstanceChange(CInstance* instance, int objectIndex, bool performEvents);
void Command_InstanceSetSprite(CInstance* instance, int spriteIndex);
int Command_InstanceCopy(CInstance* self, bool performEvents);
int Command_InstanceNumber(int selector);
int Command_InstanceFind(int selector, int n);
bool Command_InstanceExists(CInstance* self, CInstance* other, int selector);
CInstance* Command_InstanceNearest(float x, float y, int selector);
CInstance* Command_InstanceFurthest(float x, float y, int selector);
void Command_PositionDestroy(float x, float y);
void Command_PositionChange(float x, float y, int objectIndex, bool performEvents);

void Command_DeactivateAll(CInstance* self, bool notMe);
void Command_DeactivateObject(CInstance* self, CInstance* other, int selector);
void Command_DeactivateRegion(CInstance* self, float left, float top, float width, float height, bool inside,
                              bool notMe);
void Command_ActivateAll();
void Command_ActivateObject(CInstance* self, CInstance* other, int selector);
void Command_ActivateRegion(float left, float top, float width, float height, bool inside);

void Command_RoomGoto(int room);
void Command_RoomGotoPrevious();
void Command_RoomGotoNext();
void Command_RoomRestart();
void Command_GameEnd();
void Command_GameRestart();
void Game_End();

// False until the renderer can read the frame back.
bool Command_ScreenSave(const char* fileName);
// Unpacks every entry of the archive under folder; answers the entry count (0
// when the archive cannot be opened). Entries that would land outside the folder
// are refused. namesOut, when given, receives "folder/name" for the first
// nameCount entries, nameStride bytes apart.
int ZipUnzip(const char* archivePath, const char* folder, int nameCount, int nameStride, char* namesOut);
