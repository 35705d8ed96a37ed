/*
 * Saves a ds_map as a file tied to the machine and loads it back. Saving turns the map into JSON,
 * encodes that with its terminating zero as Base64 and puts a header derived from the machine
 * identifier in front. Loading recomputes the header, compares it and only then decodes and parses
 * the rest into a new map. The identifier comes from a callback that must be set before either
 * direction can work.
 */
#include "data/codec/SecureMap.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/codec/Base64.h"
#include "data/file/LoadSave.h"
#include "data/codec/SHA1.h"
#include "data/codec/Json.h"
#include "runtime/Limits.h"

#include <cstring>

namespace
{
// While this is null no header can be made, so saving gives false and loading gives -1.
SecureMapIdSource IdSource = nullptr;

void Digest(const std::string& text, char out[41])
{
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    SHA1_Input(&ctx, text.data(), text.size());
    SHA1_Result(&ctx);
    SHA1_DigestText(&ctx, out);
}
} // namespace

void SecureMap_SetMachineIdSource(SecureMapIdSource source)
{
    IdSource = source;
}

bool ComputeSecureMapHeader(std::string* out)
{
    out->clear();
    std::string id;
    // An empty identifier counts as a failure, so no header is ever made from the labels alone.
    if (!IdSource || !IdSource(&id) || id.empty()) return false;
    // Two digests under their own labels make the 80 digits; the labels keep the header
    // from being the plain digest of the machine identifier.
    char first[41], second[41];
    Digest("runner secure map header 1\n" + id, first);
    Digest("runner secure map header 2\n" + id, second);
    out->assign(first, 40);
    out->append(second, 40);
    return true;
}

bool CheckSecureMapHeader(const char* first80)
{
    std::string header;
    return ComputeSecureMapHeader(&header) &&
           std::memcmp(first80, header.data(), SECURE_MAP_HEADER_SIZE) == 0;
}

bool SecureMap_Save(int mapId, const char* name)
{
    std::string header, json;
    if (!ComputeSecureMapHeader(&header) || !DsMapToJson(mapId, &json)) return false;
    const size_t count = json.size() + 1; // the terminating zero is part of the data
    std::string file(header);
    // Sized for Base64Encode's worst case, then cut to what was written: 11 bytes reserve 18
    // characters, of which 16 are text and one the terminator.
    file.resize(SECURE_MAP_HEADER_SIZE + (count * 4) / 3 + 4, '\0');
    const size_t written = Base64Encode(json.c_str(), count, &file[SECURE_MAP_HEADER_SIZE]);
    file.resize(SECURE_MAP_HEADER_SIZE + written);
    // Tested while still a size_t, before the size is narrowed to int for the write.
    if (file.size() > size_t(SECURE_MAP_FILE_LIMIT)) return false;
    return LoadSave_WriteSaveFile(name, file.data(), int(file.size()));
}

int SecureMap_Load(const char* name)
{
    char path[1024];
    if (!name || !LoadSave_GetSavePath(path, sizeof path, name)) return -1;
    int size = 0;
    uint8_t* bytes = LoadSave_ReadFile(path, &size);
    if (!bytes) return -1;
    int id = -1;
    // The size comes first because the comparison reads a full header from the block.
    if (size < SECURE_MAP_HEADER_SIZE || !CheckSecureMapHeader(reinterpret_cast<const char*>(bytes)))
        DebugConsole->Output("ds_map_secure_load: %s was not saved on this machine\n", name);
    else
    {
        // The rest ends at the block's zero byte (LoadSave_ReadFile adds one).
        const size_t n = size_t(size - SECURE_MAP_HEADER_SIZE) + 1;
        // Three bytes for every four characters, plus room for a partial group, the terminator and
        // the last byte Base64Decode leaves unused. For 16 characters n is 17 and the capacity 16.
        const size_t capacity = n * 3 / 4 + 4;
        auto* text = static_cast<char*>(MEM_ALLOC(capacity));
        std::memset(text, 0, capacity);
        Base64Decode(reinterpret_cast<const char*>(bytes) + SECURE_MAP_HEADER_SIZE, capacity, text, true);
        // The zero saved with the JSON ends the text here, and -1 asks for a new map.
        id = JsonToDsMap(text, -1);
        if (id < 0) DebugConsole->Output("ds_map_secure_load: %s does not hold a saved map\n", name);
        MEM_FREE(text);
    }
    MEM_FREE(bytes);
    return id;
}
