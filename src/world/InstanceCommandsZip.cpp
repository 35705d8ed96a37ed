// zip_unzip: unpacks an archive into a folder of the save area.
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/file/LoadSave.h"
#include "runtime/Limits.h"
#include "world/InstanceCommands.h"

#include <zip.h>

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
    // The terminator counts as a separator too, so the last component is checked before the name
    // passes. In "a/../b" the part starts at 2 and the next separator is at 4: two characters,
    // both dots, refused. "a..b" and "..." pass.
    for (const char* p = name;; ++p)
        if (*p == '/' || *p == '\\' || *p == '\0')
        {
            if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
            if (*p == '\0') return true;
            part = p + 1;
        }
}

// The save area wins over the bundle when it has the file. If the bundle gives no path either, the
// save path is returned although no file was found there.
std::string ArchivePath(const char* path)
{
    std::string saved = LoadSave_SavePath(path);
    if (!saved.empty() && LoadSave_SaveFileExists(path)) return saved;
    std::string bundled = LoadSave_BundlePath(path);
    return bundled.empty() ? saved : bundled;
}
} // namespace

int ZipUnzip(const char* archivePath, const char* folder, int nameCount, int nameStride, char* namesOut)
{
    std::string path = archivePath ? ArchivePath(archivePath) : std::string();
    int error = 0;
    zip_t* archive = path.empty() ? nullptr : zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
    {
        DebugConsole->Output("Unable to open %s for decompression\n", archivePath ? archivePath : "");
        return 0;
    }
    const zip_int64_t n = zip_get_num_entries(archive, 0);
    char target[1024];
    for (zip_int64_t i = 0; i < n; ++i)
    {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        if (!name) continue;
        std::snprintf(target, sizeof target, "%s/%s", folder ? folder : "", name);
        // Slots go by archive index and are filled before the checks below, so skipped entries
        // take theirs too: with a stride of 64, entry 2 goes to byte 128.
        if (i < nameCount && namesOut && nameStride > 0)
            std::snprintf(namesOut + i * nameStride, static_cast<size_t>(nameStride), "%s", target);
        if (!SafeEntryName(name))
        {
            DebugConsole->Output("UNZIP: entry %s would leave the destination folder; skipped\n", name);
            continue;
        }
        zip_stat_t st;
        // Folder entries normally have size 0 and are passed over here, as are empty files.
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_SIZE) || st.size == 0)
            continue;
        if (st.size > ZIP_ENTRY_LIMIT) continue;
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (!file) continue;
        // Zeroed because the write below takes all st.size bytes, even when the read stops early.
        auto* block = static_cast<uint8_t*>(MEM_ALLOC(st.size));
        std::memset(block, 0, st.size);
        zip_uint64_t got = 0;
        while (got < st.size)
        {
            // zip_fread may give fewer bytes than asked for; 0 is the end and -1 an error.
            zip_int64_t r = zip_fread(file, block + got, st.size - got);
            if (r <= 0) break;
            if (static_cast<zip_uint64_t>(r) < st.size - got) std::printf("read underflow detected\n");
            got += static_cast<zip_uint64_t>(r);
        }
        zip_fclose(file);
        if (!LoadSave_WriteSaveFile(target, block, static_cast<int>(st.size)))
            DebugConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
        MEM_FREE(block);
    }
    zip_close(archive);
    // Skipped and failed entries are counted as well.
    return static_cast<int>(n);
}
