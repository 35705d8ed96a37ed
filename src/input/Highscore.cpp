/*
 * Keeps ten name-and-score rows in memory and converts them to and from a small binary file.
 * Highscore_Add inserts a score in order and sets Changed, which Highscore_SaveIfChanged tests
 * before it writes; loading, writing and Highscore_Init reset that flag. Both ways of loading end
 * in Highscore_ReadBytes, the mirror of Highscore_Serialise, so the two must change together.
 * Highscore_Set does no sorting, so its callers must keep the scores descending for Highscore_Add
 * to find the right place.
 */
#include "input/Highscore.h"

#include "assets/TextLayout.h"
#include "base/MemoryManager.h"
#include "data/file/GameFolders.h"
#include "data/file/LoadSave.h"
#include "host/HostFiles.h"
#include "runtime/Value.h"

#include <cmath>
#include <cstdio>
#include <cstring>

HighscoreDisplay HighscoreSettings;

namespace
{
struct HighscoreEntry
{
    // False after an add with a null name. The file stores such a row with name length 0, just
    // like an empty name, so the two read back alike.
    bool hasName = false;
    std::string name;
    int32_t score = 0;
};

constexpr uint32_t MAGIC = 0x43534948; // "HISC"
constexpr uint32_t NAME_LIMIT = 256;

HighscoreEntry Rows[HIGHSCORE_ROWS];
// Highscore_Add alone sets this; Highscore_Set and Highscore_Clear leave it as it was.
bool Changed = false;
std::string Placeholder = "<nobody>";

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Reads a little-endian word at *at when four bytes are left.
bool GetU32(const uint8_t* data, size_t size, size_t* at, uint32_t* v)
{
    // Testing size < 4 first keeps size - 4 from wrapping round.
    if (size < 4 || *at > size - 4) return false;
    *v = uint32_t(data[*at]) | uint32_t(data[*at + 1]) << 8 | uint32_t(data[*at + 2]) << 16 |
         uint32_t(data[*at + 3]) << 24;
    *at += 4;
    return true;
}
} // namespace

void Highscore_Init()
{
    for (int row = 1; row <= HIGHSCORE_ROWS; ++row)
        Highscore_Set(row, Placeholder.c_str(), 0);
    Changed = false;
}

void Highscore_Load()
{
    // The table is read while the built-ins are registered, before start-up has handed the
    // save area to the file layer; the folder the header names is the same one.
    std::string folder = LoadSave_SaveDirectory();
    if (folder.empty())
        if (const char* named = GetSaveDirectory()) folder = named;
    Changed = false;
    if (folder.empty()) return;
    int size = 0;
    uint8_t* data = LoadSave_ReadFile(HostPath_Join(folder, "hiscore.dat").c_str(), &size);
    Highscore_ReadBytes(data, data ? size_t(size) : 0);
    MEM_FREE(data);
}

void Highscore_SaveIfChanged()
{
    if (Changed) Highscore_WriteFile("hiscore.dat");
}

std::vector<uint8_t> Highscore_Serialise()
{
    std::vector<uint8_t> out;
    PutU32(out, MAGIC);
    // Holds the place of the total length, which is patched into bytes 4 to 7 once the rows are
    // out.
    PutU32(out, 0);
    for (const HighscoreEntry& e : Rows)
    {
        if (!e.hasName || e.name.empty())
            PutU32(out, 0);
        else
        {
            PutU32(out, uint32_t(e.name.size()));
            out.insert(out.end(), e.name.begin(), e.name.end());
            // Pads the name to a multiple of four: 3 bytes get 1 more, 5 get 3, 8 get none. The
            // stored name length leaves the padding out.
            out.insert(out.end(), (4 - e.name.size() % 4) % 4, 0xF0);
        }
        PutU32(out, uint32_t(e.score));
    }
    const uint32_t length = uint32_t(out.size());
    for (int i = 0; i < 4; ++i)
        out[4 + size_t(i)] = uint8_t(length >> (8 * i));
    return out;
}

void Highscore_WriteFile(const char* name)
{
    // The whole file goes in one replacement, so a failed write leaves the old table intact.
    std::vector<uint8_t> bytes = Highscore_Serialise();
    LoadSave_WriteSaveFile(name, bytes.data(), int(bytes.size()));
    Changed = false;
}

void Highscore_ReadBytes(const uint8_t* data, size_t size)
{
    Changed = false;
    size_t at = 0;
    uint32_t magic = 0, length = 0;
    // length counts the whole file, its 8 header bytes included, so it may be below size but not
    // above it.
    if (!data || !GetU32(data, size, &at, &magic) || magic != MAGIC || !GetU32(data, size, &at, &length) ||
        length > size)
        return;
    // Reading stops at the first row that is not whole inside the stored length; the rows
    // before it are taken, that one and the rest keep what they held.
    const size_t end = length;
    for (HighscoreEntry& e : Rows)
    {
        uint32_t n = 0, score = 0;
        size_t next = at;
        if (!GetU32(data, end, &next, &n) || n > NAME_LIMIT) return;
        const size_t padded = n == 0 ? 0 : size_t(n) + (4 - n % 4) % 4;
        // GetU32 has left next no greater than end, so the subtraction cannot wrap.
        if (padded > end - next) return;
        const size_t nameAt = next;
        next += padded;
        if (!GetU32(data, end, &next, &score)) return;
        e.hasName = n > 0;
        // Names are texts: a zero byte inside one ends it.
        const char* name = reinterpret_cast<const char*>(data + nameAt);
        e.name.assign(name, strnlen(name, n));
        e.score = int32_t(score);
        at = next;
    }
}

void Highscore_ReadFile(const char* name)
{
    int size = 0;
    uint8_t* data = LoadSave_ReadSaveFile(name, &size);
    Highscore_ReadBytes(data, data ? size_t(size) : 0);
    MEM_FREE(data);
    Changed = false;
}

void Highscore_Set(int row, const char* name, int32_t score)
{
    if (row < 1 || row > HIGHSCORE_ROWS) return;
    Rows[row - 1].hasName = true;
    Rows[row - 1].name = name ? name : "";
    Rows[row - 1].score = score;
}

void Highscore_Clear()
{
    for (int row = 1; row <= HIGHSCORE_ROWS; ++row)
        Highscore_Set(row, Placeholder.c_str(), 0);
}

void Highscore_Add(const char* name, int32_t score)
{
    int i = 0;
    // Equal scores are passed over: 40 added to 50, 40, 30 stops at i = 2 and goes third. A score
    // that beats no row, such as 0 in a fresh table, is dropped and Changed stays as it was.
    while (i < HIGHSCORE_ROWS && Rows[i].score >= score)
        ++i;
    if (i == HIGHSCORE_ROWS) return;
    // Runs from the bottom up so that each row is copied before it is overwritten; the last row
    // falls out.
    for (int r = HIGHSCORE_ROWS - 1; r > i; --r)
        Rows[r] = Rows[r - 1];
    Rows[i].hasName = name != nullptr;
    Rows[i].name = name ? name : "";
    Rows[i].score = score;
    Changed = true;
}

int32_t Highscore_Value(int row)
{
    return row >= 1 && row <= HIGHSCORE_ROWS ? Rows[row - 1].score : 0;
}

std::string Highscore_Name(int row)
{
    return row >= 1 && row <= HIGHSCORE_ROWS ? Rows[row - 1].name : std::string();
}

bool Highscore_Changed()
{
    return Changed;
}

void Highscore_SetPlaceholder(const char* name)
{
    // Rows already filled keep their own copy of the old text until the next Highscore_Init or
    // Highscore_Clear.
    Placeholder = name ? name : "";
}

void Highscore_Draw(double x1, double y1, double x2, double y2)
{
    const int x = Real_RoundInt32(x1);
    int y = Real_RoundInt32(y1);
    const int w = Real_RoundInt32(x2 - x1);
    // Rounded once, then added per row: a box 204 high gives a step of 20, so the last row starts
    // 180 below the first.
    const int step = Real_RoundInt32((y2 - y1) / 10);
    for (const HighscoreEntry& e : Rows)
    {
        GR_Text_Draw(float(x), float(y), e.name.c_str(), -1, -1);
        char score[256];
        std::snprintf(score, sizeof score, "%d", e.score);
        GR_Text_Draw(float(x + w - GR_Text_Width(score, -1)), float(y), score, -1, -1);
        y += step;
    }
}
