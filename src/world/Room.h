// Rooms: a template read from the ROOM chunk (or made at run time), and the
// runtime room made from it when the room is entered, holding live instances in
// its active and deactivated lists and its tiles.
//
// Room templates read their instance and tile lists into plain records (`RoomRecord`), shared by
// a template and its runtime copies (`std::shared_ptr`); a copy that owns its record
// (room_duplicate, room_assign) takes a deep copy.
//
// Decisions: room_assign keeps the replaced template's creation code until the templates are
// freed (copies share it); an instance added with room_instance_add carries no creation-code
// slot; `Room_Assign` copies without making live instances.
#pragma once

#include "data/package/GameImage.h"
#include "world/Instance.h"

#include <cstdint>
#include <memory>
#include <vector>

class CCode;
class PhysicsWorld;

struct RoomBackground
{
    bool visible = false;
    bool foreground = false;
    int index = -1;
    float x = 0, y = 0;
    bool htiled = true, vtiled = true;
    float hspeed = 0, vspeed = 0;
    float xscale = 1, yscale = 1;
    unsigned blend = 0xFFFFFF;
    float alpha = 1;
};

struct RoomView
{
    bool visible = false;
    float xview = 0, yview = 0, wview = 640, hview = 480;
    int xport = 0, yport = 0, wport = 640, hport = 480;
    float angle = 0;
    int hborder = 32, vborder = 32;
    int hspeed = -1, vspeed = -1;
    int object = -1;
    int surfaceId = -1;
};

struct RoomTile
{
    float x, y;
    int background;
    int left, top, width, height;
    float depth;
    int id;
    float xscale, yscale;
    unsigned blend;
    float alpha;
    bool visible;
};

// An instance entry of a room record (the file layout, read into fields).
struct RoomInstanceEntry
{
    int x, y, object, id;
    int codeSlot; // creation-code table slot, -1 for none
    bool hasCode; // the entry names creation code
    float xscale, yscale;
    uint32_t colour;
    float angle;
};

// A tile entry of a room record.
struct RoomTileEntry
{
    int x, y, background, left, top, width, height, depth, id;
    float xscale, yscale;
    uint32_t colour;
};

// What a room reads from its record after loading: its instance and tile lists.
struct RoomRecord
{
    int speed = 30;
    bool hasInstanceList = false;
    std::vector<RoomInstanceEntry> instances;
    std::vector<RoomTileEntry> tiles;
};

class CRoom
{
  public:
    int cachedTile = -1;
    char* caption = nullptr;
    int speed = 30;
    int width = 640, height = 480;
    bool persistent = false;
    unsigned colour = 0xC0C0C0;
    bool showColour = true;
    RoomBackground backgrounds[8];
    bool viewsEnabled = false;
    bool clearBeforeViews = false;
    bool clearWindow = false;
    RoomView views[8];
    char* creationCodeText = nullptr;
    CCode* creationCode = nullptr; // shared with copies; owned by the template
    bool ownsCreationCode = false;
    bool physics = false;
    int gravityX = 0, gravityY = 0;
    float pixelsToMetres = 0.1f;
    RoomInstanceList active;
    RoomInstanceList deactivated;
    std::vector<int> creationIds;
    std::shared_ptr<RoomRecord> record;
    PhysicsWorld* physicsWorld = nullptr;
    int tileCount = 0;
    std::vector<RoomTile> tiles;
    char* name = nullptr;
    bool ownsRecord = false;

    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    void Reset();
    bool LoadFromChunk(const CImageView& image, uint32_t entryOffset);
    void CopyFrom(const CRoom* source, bool createFromRecord);
    void SetName(const char* text);
    void SetCaption(const char* text);
    void SetCreationCodeText(const char* text);
    void MakeEmptyRecord();
    int AddRecordInstance(float x, float y, int object);
    int AddRecordTile(int background, int left, int top, int width, int height, float x, float y, int depth,
                      float xscale, float yscale, uint32_t colour);
    void ClearRecordTiles();
    CInstance* CreateInstance(float x, float y, int object);
    void AddInstance(CInstance* instance);
    void DeleteInstance(CInstance* instance);
    void RemoveMarkedInstances();
    void ApplyActivation();
    void ScrollBackgrounds();

    void SortTiles();
    int AddTile(const RoomTile& tile);
    void DeleteTile(int index);
    RoomTile* GetTile(int index);
    int FindTile(int id);
    int FindTileAt(float depth, float x, float y) const;
    void HideTileLayer(float depth);
    void ShowTileLayer(float depth);
    void ShiftTileLayer(float depth, float dx, float dy);
    void SetTileLayerDepth(float depth, float newDepth);
    void DeleteTileLayer(float depth);
    void DeleteTileLayerAt(float depth, float x, float y);

  private:
    void DestroyInstances();
};

// The room templates by index with their names, the room order and the id counters.
void Room_Init();
bool Room_LoadChunk(const uint8_t* data, uint32_t size, const CImageView& image);
// The same on the chunk at offset of the loaded game file (the loader's chunk walk).
bool Room_LoadChunk(uint32_t offset, uint32_t size);
int Room_Count();
bool Room_Exists(int index);
CRoom* Room_GetTemplate(int index);
const char* Room_GetName(int index);
int Room_Find(const char* name);
int Room_First();
int Room_Last();
int Room_Previous(int room);
int Room_Next(int room);
int Room_GetLastInstanceId();
void Room_SetLastInstanceId(int id);
int Room_GetLastTileId();
void Room_SetLastTileId(int id);
int Room_Add();
int Room_Duplicate(int index);
bool Room_Assign(int dest, int src);
bool Room_Prepare();
// Destroys every template and empties the name table and the order (game end).
void Room_ClearTemplates();
