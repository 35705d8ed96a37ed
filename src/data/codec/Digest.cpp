/*
 * Turns text bytes or a file's content into hexadecimal digest text. The text functions run a
 * local context through start, input, finish and digits in one go. The file functions take the
 * same steps but let ReadFileBytes supply the input, in pieces from the save folder or as one
 * block from the bundle. Each call has its own context, so calls share no state here.
 */
#include "data/codec/Digest.h"

#include "base/MemoryManager.h"
#include "data/codec/MD5.h"
#include "data/codec/SHA1.h"
#include "data/file/LoadSave.h"
#include "host/HostFiles.h"

#include <cstdint>
#include <cstdio>

namespace
{

constexpr int SAVE_PATH_CAPACITY = 1024;
constexpr size_t FILE_PIECE = 2048;

// Feeds the file's bytes to consume; false when the file is in neither folder.
template <typename F> bool ReadFileBytes(const char* name, F&& consume)
{
    char path[SAVE_PATH_CAPACITY];
    // Only a regular file is read: a folder opens with the C library too, but reads nothing.
    if (name && LoadSave_GetSavePath(path, SAVE_PATH_CAPACITY, name) && HostFile_IsRegular(path))
    {
        if (FILE* file = fopen(path, "rb"))
        {
            // The size is taken as a 32-bit count; a read that returns nothing ends early.
            fseek(file, 0, SEEK_END);
            uint32_t left = uint32_t(ftell(file));
            fseek(file, 0, SEEK_SET);
            uint8_t piece[FILE_PIECE];
            while (left > 0)
            {
                // The last piece asks only for what is left: 5000 bytes arrive as 2048, 2048 and
                // 904.
                const size_t got = fread(piece, 1, left < FILE_PIECE ? left : FILE_PIECE, file);
                if (got == 0) break;
                consume(piece, got);
                left -= uint32_t(got);
            }
            fclose(file);
            // An empty file succeeds too, without a call to consume, so its digest is that of no
            // bytes.
            return true;
        }
    }
    // Reached when there is no save path, no regular file at it, or the file does not open.
    int size = 0;
    uint8_t* whole = name ? LoadSave_ReadBundleFile(name, &size) : nullptr;
    if (!whole) return false;
    consume(whole, size_t(size));
    MEM_FREE(whole);
    return true;
}

} // namespace

void Digest_MD5Text(const void* bytes, size_t length, char out[33])
{
    MD5Context ctx;
    MD5_Init(&ctx);
    MD5_Update(&ctx, bytes, length);
    MD5_Final(&ctx);
    MD5_DigestText(&ctx, out);
}

void Digest_SHA1Text(const void* bytes, size_t length, char out[41])
{
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    SHA1_Input(&ctx, bytes, length);
    SHA1_Result(&ctx);
    SHA1_DigestText(&ctx, out);
}

std::string Digest_UnicodeUnits(const char* utf8)
{
    std::string units;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
    while (*p)
    {
        uint32_t c = *p++;
        // The lead byte tells how many bytes follow and which of its own bits count. E2 82 AC has
        // two to follow and starts as 2, then becomes 0x82 and 0x20AC, stored as AC 20.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
        // A sequence cut short ends at the terminator instead of stepping over it.
        for (; more > 0 && *p; --more)
            c = c << 6 | (*p++ & 0x3F);
        units.push_back(char(c & 0xFF));
        units.push_back(char((c >> 8) & 0xFF));
    }
    return units;
}

bool Digest_MD5File(const char* name, char out[33])
{
    MD5Context ctx;
    MD5_Init(&ctx);
    out[0] = 0;
    if (!ReadFileBytes(name, [&](const uint8_t* p, size_t n) { MD5_Update(&ctx, p, n); })) return false;
    MD5_Final(&ctx);
    MD5_DigestText(&ctx, out);
    return true;
}

bool Digest_SHA1File(const char* name, char out[41])
{
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    out[0] = 0;
    if (!ReadFileBytes(name, [&](const uint8_t* p, size_t n) { SHA1_Input(&ctx, p, n); })) return false;
    SHA1_Result(&ctx);
    SHA1_DigestText(&ctx, out);
    return true;
}
