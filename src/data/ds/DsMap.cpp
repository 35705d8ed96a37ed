/*
 * Implements a hash map whose bucket array heads doubly linked chains of nodes, with the key and
 * value held in a separately allocated entry per node. The keyed operations hash the key, search
 * one chain through FindNode, then append, rewrite or unlink. Walks go through FirstNode and
 * NextNode, so the text form, copying and find_next share one order. The bucket array also tells
 * whether the map is usable: after Destroy it is null, lookups find nothing and additions are
 * refused. The free functions at the end reach maps by id through DsMapTable.
 */
#include "data/ds/DsMap.h"

#include "base/CRC32.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"

#include <atomic>
#include <cstring>

DsIndexTable<CDS_Map> DsMapTable;

// The kind is not mixed in, and a null string hashes as the empty text. FindNode requires equal
// hashes before it compares keys, so the reals 0 and -0, which differ in the sign bit, are
// separate keys here.
int32_t DsMap_KeyHash(const VMValue* key)
{
    if (DsKindWord(*key) == VALUE_STRING) return int32_t(CRC32_String(key->str ? key->str : ""));
    uint8_t payload[8];
    memcpy(payload, key, 8);
    return int32_t(CRC32_Bytes(payload, 8));
}

namespace
{

// The match of find_next/find_previous: same kind, then byte-equal texts for strings and
// exactly equal reals (no epsilon, so 0 and -0 match); other kinds match as VMValue_Equal.
bool ExactKeyMatch(const VMValue* given, const VMValue* stored)
{
    // The stored kind is masked but the given one is not, so a given key with bits outside the
    // mask matches nothing.
    if (DsKindWord(*given) != (DsKindWord(*stored) & VALUE_KIND_MASK)) return false;
    switch (DsKindWord(*given))
    {
    case VALUE_STRING:
        return strcmp(given->str ? given->str : "", stored->str ? stored->str : "") == 0;
    case VALUE_REAL:
        return given->real == stored->real;
    default:
        return VMValue_Equal(given, stored);
    }
}

DsMapEntry* NewEntry(const VMValue* key, const VMValue* value)
{
    DsMapEntry* entry = new DsMapEntry{};
    VMValue_Copy(&entry->key, key);
    VMValue_Copy(&entry->value, value);
    return entry;
}

// Releases the entry's own payloads. Containers that the value references are left alone;
// ReleaseEntries destroys those beforehand when asked to.
void FreeEntry(DsMapEntry* entry)
{
    VMValue_Free(&entry->key);
    VMValue_Free(&entry->value);
    delete entry;
}

} // namespace

CDS_Map::CDS_Map() : CDS_Map(DEFAULT_BUCKETS) {}

CDS_Map::CDS_Map(int bucketCount)
{
    // Header maps are made on worker threads.
    static std::atomic<uint64_t> serials{0};
    // The increment comes first, so serials start at 1 and 0 belongs to no map.
    m_serial = ++serials;
    if (bucketCount < 1) bucketCount = DEFAULT_BUCKETS;
    m_buckets = new Bucket[size_t(bucketCount)]();
    // With 4096 buckets the mask is 4095 and each bucket can be reached. A count of 10 gives mask
    // 9 (binary 1001), so keys land in buckets 0, 1, 8 and 9.
    m_mask = bucketCount - 1;
}

// Nested containers survive a plain delete. After Destroy there is no table left and nothing is
// done.
CDS_Map::~CDS_Map()
{
    if (m_buckets)
    {
        ReleaseEntries(false);
        delete[] m_buckets;
    }
}

// Takes ownership of the entry and does not look for an equal key: Add has searched already, while
// Copy and ReadText append in the order they read. Adding at the tail is what keeps insertion
// order within a bucket.
void CDS_Map::AppendEntry(int32_t hash, DsMapEntry* entry)
{
    Bucket& bucket = m_buckets[uint32_t(hash) & uint32_t(m_mask)];
    DsMapNode* node = new DsMapNode{bucket.last, nullptr, hash, entry};
    if (bucket.last)
        bucket.last->next = node;
    else
        bucket.first = node;
    bucket.last = node;
    ++m_count;
}

// Frees the node but not its entry, so the caller must have fetched the entry pointer before.
void CDS_Map::Unlink(DsMapNode* node)
{
    Bucket& bucket = m_buckets[uint32_t(node->hash) & uint32_t(m_mask)];
    if (node->prev)
        node->prev->next = node->next;
    else
        bucket.first = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        bucket.last = node->prev;
    --m_count;
    delete node;
}

// Keys with different hashes can share a bucket, so the cheap hash comparison comes first and the
// full one settles it. The earliest match in the chain is answered.
DsMapNode* CDS_Map::FindNode(const VMValue* key, int32_t hash) const
{
    if (!m_buckets) return nullptr;
    for (DsMapNode* node = m_buckets[uint32_t(hash) & uint32_t(m_mask)].first; node; node = node->next)
        if (node->hash == hash && VMValue_Equal(&node->entry->key, key)) return node;
    return nullptr;
}

DsMapEntry* CDS_Map::Find(const VMValue* key) const
{
    DsMapNode* node = FindNode(key, DsMap_KeyHash(key));
    return node ? node->entry : nullptr;
}

// An existing key keeps its value and the answer is false; use Set or Replace to overwrite.
bool CDS_Map::Add(const VMValue* key, const VMValue* value)
{
    const int32_t hash = DsMap_KeyHash(key);
    if (!m_buckets || FindNode(key, hash)) return false;
    AppendEntry(hash, NewEntry(key, value));
    return true;
}

void CDS_Map::Set(const VMValue* key, const VMValue* value, VMValue* oldOut)
{
    DsMapNode* node = FindNode(key, DsMap_KeyHash(key));
    if (node)
    {
        // Taken before the stored value is released below.
        if (oldOut) VMValue_Copy(oldOut, &node->entry->value);
        // Copy before releasing: key or value may be the stored ones themselves.
        VMValue newKey{}, newValue{};
        VMValue_Copy(&newKey, key);
        VMValue_Copy(&newValue, value);
        VMValue_Free(&node->entry->key);
        VMValue_Free(&node->entry->value);
        // Plain assignment hands the payloads to the entry. The two locals are not freed
        // afterwards, so each payload keeps a single owner.
        node->entry->key = newKey;
        node->entry->value = newValue;
        return;
    }
    // With no earlier value to report, oldOut receives the new one.
    if (oldOut) VMValue_Copy(oldOut, value);
    Add(key, value);
}

// Unlike Set, this keeps the stored key and renews the value alone. False means the key was not
// found and an addition was tried.
bool CDS_Map::Replace(const VMValue* key, const VMValue* value)
{
    DsMapNode* node = FindNode(key, DsMap_KeyHash(key));
    if (!node)
    {
        Add(key, value);
        return false;
    }
    DsStore(&node->entry->value, value);
    return true;
}

bool CDS_Map::Delete(const VMValue* key)
{
    DsMapNode* node = FindNode(key, DsMap_KeyHash(key));
    if (!node) return false;
    DsMapEntry* entry = node->entry;
    Unlink(node);
    FreeEntry(entry);
    return true;
}

// Works in two passes: nested containers are destroyed while the chains are still whole, then
// entries and nodes are freed. The busy flag is up throughout, so a nested container that refers
// back to this map does not start clearing it again.
void CDS_Map::ReleaseEntries(bool destroyNested)
{
    if (!m_buckets) return;
    // Destroy raises the flag before calling, and restoring the earlier state keeps it raised.
    const bool wasBusy = m_busy;
    m_busy = true;
    if (destroyNested)
        for (const DsMapNode* node = FirstNode(); node; node = NextNode(node))
            DsFreeNested(&node->entry->value);
    for (int32_t b = 0; b <= m_mask; ++b)
    {
        DsMapNode* node = m_buckets[b].first;
        while (node)
        {
            DsMapNode* next = node->next;
            FreeEntry(node->entry);
            delete node;
            node = next;
        }
        m_buckets[b].first = m_buckets[b].last = nullptr;
    }
    m_count = 0;
    m_busy = wasBusy;
}

void CDS_Map::Clear()
{
    ReleaseEntries(true);
}

void CDS_Map::Destroy()
{
    if (!m_buckets) return;
    m_busy = true;
    ReleaseEntries(true);
    delete[] m_buckets;
    m_buckets = nullptr;
    m_mask = 0;
}

// Copying a map onto itself would release the entries about to be read, hence the early return.
// Entries are placed by this map's own mask, so a source with another bucket count can come out in
// a different order.
void CDS_Map::Copy(const CDS_Map* source)
{
    if (source == this || !m_buckets) return;
    ReleaseEntries(false);
    for (const DsMapNode* node = source->FirstNode(); node; node = source->NextNode(node))
        AppendEntry(DsMap_KeyHash(&node->entry->key), NewEntry(&node->entry->key, &node->entry->value));
}

const DsMapNode* CDS_Map::FirstNode() const
{
    if (!m_buckets) return nullptr;
    for (int32_t b = 0; b <= m_mask; ++b)
        if (m_buckets[b].first) return m_buckets[b].first;
    return nullptr;
}

// The node's hash tells which bucket to resume from: hash 0x12345 with mask 4095 is bucket 837, so
// the search goes on at 838. The node must still be linked in this map.
const DsMapNode* CDS_Map::NextNode(const DsMapNode* node) const
{
    if (node->next) return node->next;
    for (uint32_t b = (uint32_t(node->hash) & uint32_t(m_mask)) + 1; b <= uint32_t(m_mask); ++b)
        if (m_buckets[b].first) return m_buckets[b].first;
    return nullptr;
}

DsMapEntry* CDS_Map::FindFirst() const
{
    const DsMapNode* node = FirstNode();
    return node ? node->entry : nullptr;
}

DsMapEntry* CDS_Map::FindLast() const
{
    if (!m_buckets) return nullptr;
    for (int32_t b = m_mask; b >= 0; --b)
        if (m_buckets[b].last) return m_buckets[b].last->entry;
    return nullptr;
}

// Walks from the start instead of hashing, because ExactKeyMatch has other rules than FindNode. An
// unknown key and the last key both answer null.
DsMapEntry* CDS_Map::FindNext(const VMValue* key) const
{
    for (const DsMapNode* node = FirstNode(); node; node = NextNode(node))
        if (ExactKeyMatch(key, &node->entry->key))
        {
            const DsMapNode* next = NextNode(node);
            return next ? next->entry : nullptr;
        }
    return nullptr;
}

DsMapEntry* CDS_Map::FindPrevious(const VMValue* key) const
{
    const DsMapNode* previous = nullptr;
    for (const DsMapNode* node = FirstNode(); node; node = NextNode(node))
    {
        if (ExactKeyMatch(key, &node->entry->key)) return previous ? previous->entry : nullptr;
        previous = node;
    }
    return nullptr;
}

// A non-null text makes a string value and real is ignored. The map stores its own copies, so the
// temporaries are released whether or not the key was added.
bool CDS_Map::AddKeyValue(const char* key, double real, const char* text)
{
    VMValue k{}, v{};
    DsValue_SetString(&k, key);
    if (text)
        DsValue_SetString(&v, text);
    else
        DsValue_SetReal(&v, real);
    const bool added = Add(&k, &v);
    VMValue_Free(&k);
    VMValue_Free(&v);
    return added;
}

int DsMap_AllocIndex()
{
    return DsMapTable.AllocIndex();
}

int DsMap_Create(int bucketCount)
{
    return DsMapTable.Add(new CDS_Map(bucketCount));
}

CDS_Map* DsMap_Get(int id)
{
    return DsMapTable.Get(id);
}

bool DsMap_DestroySerial(int id, uint64_t serial)
{
    const CDS_Map* map = id >= 0 ? DsMap_Get(id) : nullptr;
    return map && map->Serial() == serial && DsMap_DestroyId(id);
}

bool DsMap_DestroyId(int id)
{
    if (id < 0 || id >= DsMapTable.count) return false;
    // The slot is emptied first so that values referencing this map see no map.
    CDS_Map* map = DsMapTable.Take(id);
    if (map)
    {
        // Destroy comes before delete because the destructor would leave the nested containers
        // alive.
        map->Destroy();
        delete map;
    }
    return true;
}

void DsMap_AddReal(int id, const char* key, double real)
{
    if (CDS_Map* map = DsMap_Get(id)) map->AddKeyValue(key, real, nullptr);
}

void DsMap_AddString(int id, const char* key, const char* text)
{
    // A null text becomes "", since AddKeyValue would take null to mean a real value.
    if (CDS_Map* map = DsMap_Get(id)) map->AddKeyValue(key, 0, text ? text : "");
}

void DestroyDsMap(int id)
{
    // Reported as ds_map_destroy reports it: the map ids an event hands out are the script's.
    if (!DsMap_DestroyId(id)) ReportRuntimeError("Data structure with index does not exist.");
}
