/*
 * Unpacks zip archives by decompressing one entry at a time in memory and handing it to a writer.
 * The public functions differ in how they open the archive: by path, by a game's file name, or
 * from bytes in memory. Each path ends in Unpack, which checks an entry's name and claimed size,
 * reads it to its end and passes it on; a bad entry is skipped and the loop goes on. The functions
 * that open an archive also discard it once Unpack returns.
 */
#include "data/file/ZipArchive.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/file/LoadSave.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// An entry name stays inside the destination: not absolute, no drive, no ".."
// component.
bool SafeEntryName(const char* name)
{
    if (!name || !*name || name[0] == '/' || name[0] == '\\') return false;
    if (std::strlen(name) >= 2 && name[1] == ':') return false;
    const char* part = name;
    // A separator or the final zero closes the component that runs from part to p. In "a/../b" the
    // second component has length 2 and is "..", so the name is refused; "a..b" and "..." pass.
    for (const char* p = name;; ++p)
        if (*p == '/' || *p == '\\' || *p == '\0')
        {
            if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
            if (*p == '\0') return true;
            part = p + 1;
        }
}

// Adapts the void pointer parameter of LoadSave_WriteSaveFile to the ZipEntryWriter signature.
bool WriteToSaveArea(const char* target, const uint8_t* bytes, int size)
{
    return LoadSave_WriteSaveFile(target, bytes, size);
}

int Unpack(zip_t* archive, const char* folder, int nameCount, int nameStride, char* namesOut,
           ZipEntryWriter writer)
{
    if (!writer) writer = WriteToSaveArea;
    const zip_int64_t n = zip_get_num_entries(archive, 0);
    char target[1024];
    for (zip_int64_t i = 0; i < n; ++i)
    {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        if (!name) continue;
        std::snprintf(target, sizeof target, "%s/%s", folder ? folder : "", name);
        // Slots follow the entry index and are filled before the checks, so skipped entries are
        // listed too; an entry without a name leaves its slot untouched.
        if (i < nameCount && namesOut && nameStride > 0)
            std::snprintf(namesOut + i * nameStride, static_cast<size_t>(nameStride), "%s", target);
        if (!SafeEntryName(name))
        {
            DebugConsole->Output("UNZIP: entry %s would leave the destination folder; skipped\n", name);
            continue;
        }
        zip_stat_t st;
        // Entries of unknown or zero size, such as plain folder entries, produce no file.
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_SIZE) || st.size == 0)
            continue;
        if (st.size > ZIP_ENTRY_LIMIT)
        {
            DebugConsole->Output("UNZIP: entry %s is larger than the runner unpacks; skipped\n", name);
            continue;
        }
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (!file) continue;
        // The size is the archive's claim: the block grows with the bytes that really arrive,
        // so a small archive claiming a huge entry costs no more than it holds.
        size_t capacity = size_t(std::min<zip_uint64_t>(st.size, 1u << 20));
        auto* block = static_cast<uint8_t*>(MEM_ALLOC(capacity));
        zip_uint64_t got = 0;
        while (got < st.size)
        {
            if (got == capacity)
            {
                // Doubling stops at the claimed size: a 3 MiB entry goes through blocks of 1, 2
                // and 3 MiB.
                capacity = size_t(std::min<zip_uint64_t>(st.size, zip_uint64_t(capacity) * 2));
                block = static_cast<uint8_t*>(MEM_REALLOC(block, capacity));
            }
            zip_int64_t r = zip_fread(file, block + got, capacity - got);
            if (r <= 0) break;
            got += static_cast<zip_uint64_t>(r);
        }
        // The entry's end is read too: that is where the checksum is tested, and an entry
        // holding more than it claims would otherwise be written cut short.
        uint8_t past = 0;
        // zip_fread gives 0 at a clean end, 1 when more data follows than was claimed, and -1 on
        // an error such as a bad checksum.
        const bool whole = got == st.size && zip_fread(file, &past, 1) == 0;
        zip_fclose(file);
        // An entry that does not read whole and sound (damaged data) is not written in part.
        if (!whole || !writer(target, block, static_cast<int>(st.size)))
            DebugConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
        // The block goes away here, so a writer must copy bytes it wants to keep.
        MEM_FREE(block);
    }
    return static_cast<int>(n);
}
} // namespace

int ZipArchive_UnpackFile(const char* path, const char* shownName, const char* folder, int nameCount,
                          int nameStride, char* namesOut, ZipEntryWriter writer)
{
    int error = 0;
    zip_t* archive = path && *path ? zip_open(path, ZIP_RDONLY, &error) : nullptr;
    if (!archive)
    {
        DebugConsole->Output("Unable to open %s for decompression\n", shownName ? shownName : "");
        return 0;
    }
    const int n = Unpack(archive, folder, nameCount, nameStride, namesOut, writer);
    zip_discard(archive);
    return n;
}

int ZipArchive_Unzip(const char* archiveName, const char* folder, int nameCount, int nameStride,
                     char* namesOut)
{
    std::string path;
    if (archiveName)
    {
        path = LoadSave_SavePath(archiveName);
        // The program folder wins only when the file is there; otherwise path keeps the save-area
        // result, and an empty one fails in ZipArchive_UnpackFile with its usual message.
        if (path.empty() || !LoadSave_SaveFileExists(archiveName))
        {
            std::string bundled = LoadSave_BundlePath(archiveName);
            if (!bundled.empty() && LoadSave_BundleFileExists(archiveName)) path = bundled;
        }
    }
    return ZipArchive_UnpackFile(path.c_str(), archiveName, folder, nameCount, nameStride, namesOut);
}

int ZipArchive_UnpackMemory(const void* bytes, size_t size, const char* folder, ZipEntryWriter writer)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves ownership of the bytes with the caller, so they must stay valid until
    // zip_discard.
    zip_source_t* source = zip_source_buffer_create(bytes, size, 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive)
    {
        // A successful open takes over the source; after a failed one it still has to be freed
        // here.
        if (source) zip_source_free(source);
        DebugConsole->Output("Unable to open %s for decompression\n", "memory");
        return 0;
    }
    const int n = Unpack(archive, folder, 0, 0, nullptr, writer);
    zip_discard(archive);
    return n;
}
