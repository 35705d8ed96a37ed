// ds_map keeps its own bucket array (bucket = CRC-32 register of the key AND mask, any count >=
// 1) because its iteration order is game-visible: text form, find_next, JSON.
#pragma once

// ds_map: a hash table of VMValue keys to VMValue values. Its iteration order is
// part of the game-visible behaviour (find_first/find_next, the text form, JSON):
// buckets 0..mask ascending, and within a bucket the order of insertion. The bucket
// of a key is its CRC-32 register (see DsMap_KeyHash) AND mask.

#include "data/ds/DsCommon.h"

#include <string>

struct DsMapEntry
{
    VMValue key;
    VMValue value;
};

struct DsMapNode
{
    DsMapNode* prev;
    DsMapNode* next;
    int32_t hash;
    DsMapEntry* entry;
};

class CDS_Map
{
  public:
    static constexpr int DEFAULT_BUCKETS = 4096;
    // Bucket counts above this are refused by creation (a table this size is already
    // 128 MB of bucket heads).
    static constexpr int MAX_BUCKETS = 1 << 23;

    CDS_Map();
    explicit CDS_Map(int bucketCount); // bucketCount >= 1 (callers check)
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    DsMapEntry* Find(const VMValue* key) const;
    bool Add(const VMValue* key, const VMValue* value);
    void Set(const VMValue* key, const VMValue* value, VMValue* oldOut = nullptr);
    bool Replace(const VMValue* key, const VMValue* value);
    bool Delete(const VMValue* key);
    // Destroys the nested containers the values reference, then releases every entry.
    void Clear();
    // Clear, then the table is freed; the map must not be used again except to delete it.
    void Destroy();
    // Releases this map's entries (nested containers kept) and appends copies of source's.
    void Copy(const CDS_Map* source);
    int Size() const { return m_count; }

    DsMapEntry* FindFirst() const;
    DsMapEntry* FindLast() const;
    DsMapEntry* FindNext(const VMValue* key) const;
    DsMapEntry* FindPrevious(const VMValue* key) const;

    bool AddKeyValue(const char* key, double real, const char* text);

    // Text form (the map's own, not the shared hexadecimal stream).
    void WriteText(std::string* out) const;
    bool ReadText(const char* text);

    // Iteration in map order without a key search: first node and its successor.
    const DsMapNode* FirstNode() const;
    const DsMapNode* NextNode(const DsMapNode* node) const;

    int BucketCount() const { return m_mask + 1; }
    // Unique to this map for the life of the process: tells a map apart from a later one
    // that took the same id (and perhaps the same address).
    uint64_t Serial() const { return m_serial; }
    bool IsBusy() const { return m_busy; }

  private:
    struct Bucket
    {
        DsMapNode* first;
        DsMapNode* last;
    };

    void AppendEntry(int32_t hash, DsMapEntry* entry);
    DsMapNode* FindNode(const VMValue* key, int32_t hash) const;
    DsMapNode* FindNodeExact(const VMValue* key) const;
    void Unlink(DsMapNode* node);
    void ReleaseEntries(bool destroyNested);

    Bucket* m_buckets = nullptr;
    int32_t m_mask = 0;
    int32_t m_count = 0;
    bool m_busy = false; // clearing or destroying: nested references to it are passed over
    uint64_t m_serial;
};

// The hash of a key: CRC32_String of a string key's text, CRC32_Bytes of the
// 8 payload bytes of anything else.
int32_t DsMap_KeyHash(const VMValue* key);

extern DsIndexTable<CDS_Map> DsMapTable;

int DsMap_AllocIndex();
// Allocates an id and places a new map there.
int DsMap_Create(int bucketCount = CDS_Map::DEFAULT_BUCKETS);
CDS_Map* DsMap_Get(int id);
// Destroys and deletes the map of an id and empties its slot. An id in range whose slot
// is empty is passed over; answers false only for an id out of range.
bool DsMap_DestroyId(int id);
// Destroys the map at id only while it is the map of that serial (not a later one that
// took the id after the first was destroyed).
bool DsMap_DestroySerial(int id, uint64_t serial);

void DsMap_AddReal(int id, const char* key, double real);
void DsMap_AddString(int id, const char* key, const char* text);
// Destroys the map, reporting an id that names none as ds_map_destroy does.
void DestroyDsMap(int id);
