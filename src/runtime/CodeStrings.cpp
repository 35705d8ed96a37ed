/*
 * Turns an integer index into a text, with separate index ranges for the game's table and for
 * texts added at run time. Game texts are pointers into the loaded image, which must outlive their
 * use, while added texts are copied and kept once each. Reloading the game table leaves the added
 * texts and their indices intact; only CodeStrings_Clear drops both.
 */
#include "runtime/CodeStrings.h"

#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Texts entered at run time have indices of their own, above every game-table index,
// so they stay valid whenever the game's table is (re)loaded.
constexpr int ADDED_BASE = 1 << 30;

struct CodeStringTable
{
    std::vector<const char*> entries;
    std::deque<std::string> added; // stable storage for texts entered at run time
    std::unordered_map<std::string, int> addedIndex;
};

CodeStringTable& Table()
{
    static CodeStringTable table;
    return table;
}
} // namespace

void CodeStrings_Clear()
{
    CodeStringTable& table = Table();
    table.entries.clear();
    table.added.clear();
    table.addedIndex.clear();
}

void CodeStrings_SetGameTable(const uint8_t* image, size_t imageSize, const uint8_t* offsets, int count)
{
    CodeStringTable& table = Table();
    table.entries.clear();
    if (count <= 0 || !offsets || !image) return;
    table.entries.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        uint32_t offset;
        std::memcpy(&offset, offsets + size_t(i) * 4, 4);
        const char* text = nullptr;
        if (offset != 0 && uint64_t(offset) + 4 <= imageSize)
        {
            uint32_t length;
            std::memcpy(&length, image + offset, 4);
            // At offset 100 with length 5 the text fills bytes 104 to 108 and its NUL must be at
            // 109, so the image needs at least 110 bytes.
            uint64_t end = uint64_t(offset) + 4 + length;
            if (end < imageSize && image[end] == 0) text = reinterpret_cast<const char*>(image + offset + 4);
        }
        // A bad entry is stored as null, not skipped, so that later texts keep their index.
        table.entries.push_back(text);
    }
}

int CodeStrings_Add(const char* text)
{
    CodeStringTable& table = Table();
    // A null text shares the index of the empty text.
    std::string key = text ? text : "";
    auto found = table.addedIndex.find(key);
    if (found != table.addedIndex.end()) return found->second;
    // Adding at the end of a deque does not move the strings already there, so pointers handed out
    // by CodeStrings_Get stay valid; a vector could move them.
    table.added.push_back(key);
    int index = ADDED_BASE + int(table.added.size() - 1);
    table.addedIndex.emplace(std::move(key), index);
    return index;
}

const char* CodeStrings_Get(int index)
{
    const CodeStringTable& table = Table();
    if (index >= ADDED_BASE)
    {
        size_t slot = size_t(index - ADDED_BASE);
        return slot < table.added.size() ? table.added[slot].c_str() : nullptr;
    }
    if (index < 0 || size_t(index) >= table.entries.size()) return nullptr;
    return table.entries[size_t(index)];
}

int CodeStrings_Count()
{
    // Counts game-table entries only, null ones included, and leaves out texts added at run time.
    return int(Table().entries.size());
}
