// The strings byte code pushes by index (push.s): the game's string table, followed
// by texts the compiler enters while compiling source text at run time.
#pragma once

#include <cstddef>
#include <cstdint>

// Takes (replaces) the game's string table: count offsets (little-endian u32, at any alignment)
// into image, each at a 32-bit length followed by the text and a NUL. Entries that do
// not lie wholly inside the image read as null. The image must outlive the table.
void CodeStrings_SetGameTable(const uint8_t* image, size_t imageSize, const uint8_t* offsets, int count);
// Index of text for push.s; the same text added twice gives the same index. These
// indices lie above the game table's and survive a new game table.
int CodeStrings_Add(const char* text);
// The text of an index, or null when the index names no string.
const char* CodeStrings_Get(int index);
// Entries of the game table.
int CodeStrings_Count();
// Forgets every string (game table and added texts).
void CodeStrings_Clear();
