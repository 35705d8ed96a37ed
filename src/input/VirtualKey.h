// Virtual keys: rectangles in GUI coordinates that act as keyboard keys or mouse
// buttons when the pointer presses them, for touch-style games. Their presses arrive
// in the same key and button arrays as real input.
//
// Mouse positions go to room space through `IO_SetWindowToRoom` (identity until views and the
// letterbox install their mapping); virtual keys take the GUI matrix through
// `VirtualKey_SetGuiMatrix`. Only keys in slots 0 to 31 react; later slots can be added,
// shown and drawn but never register.
//
// The options file's buttons are read before "IO Init": `VirtualKey_LoadIni` makes the table
// when there is none yet and `IO_Init` keeps a table it finds, so those buttons are there when
// the game starts (until the first room ends, as every key).
//
// A saved-game block is outside input. It is read whole and checked before anything changes:
// another tag, a count beyond the 128 slots or a block cut short refuses it all. Loaded keys take
// slots 0 to count - 1 and the slots after them are freed; the table keeps its 128 slots, and a
// slot's index stays its place in the table (a key's handle), whatever the block says.
#pragma once

#include <cstdint>

class CIniFile;
class IBuffer;

constexpr int VIRTUAL_KEY_SLOTS = 128;
constexpr uint16_t VIRTUAL_KEY_IN_USE = 1;
constexpr uint16_t VIRTUAL_KEY_VISIBLE = 2;

struct VirtualKey
{
    uint16_t flags;
    uint16_t slot;
    int32_t x1, y1, x2, y2; // right and bottom edges excluded
    int32_t w, h;
    int32_t u, v;   // kept, saved and loaded; not drawn
    int32_t key;    // key code produced (0 none)
    int32_t button; // mouse button 1..3 produced when there is no key code
};

void VirtualKey_CreateTable();
void VirtualKey_FreeTable();
// The table's slot n, null outside it or without a table.
VirtualKey* VirtualKey_Slot(int index);
// The first free slot, or null.
VirtualKey* VirtualKey_Alloc();
void VirtualKey_Free(int index);
void VirtualKey_ClearAll();
// The "IO_VIRTUAL_BUTTONS" and "IO_BUTTON_%d" sections of the options file.
void VirtualKey_LoadIni(const CIniFile& ini);
void VirtualKey_HitTest();
// Visible keys over the frame as plain white rectangles, placed from GUI coordinates into
// the letterboxed window; the render states and transforms it changes are put back.
void VirtualKey_Draw();
void VirtualKey_Save(IBuffer* buffer);
// Read and Apply together; false (nothing changed) when the block is refused.
bool VirtualKey_Load(IBuffer* buffer);

// A saved block read but not yet applied, for a reader that must check more before it
// replaces anything.
struct VirtualKeyBlock
{
    int count = 0;
    VirtualKey keys[VIRTUAL_KEY_SLOTS] = {};
};
// Reads a block at the buffer's position; false when it is refused (the position is then
// wherever reading stopped).
bool VirtualKey_ReadBlock(IBuffer* buffer, VirtualKeyBlock* block);
// Replaces the table's keys with the block's; without a table nothing.
void VirtualKey_ApplyBlock(const VirtualKeyBlock& block);

// The GUI transform pointers go through (GUI drawing's world matrix, row-major 4x4);
// the drawing layer installs it, the default is the identity.
using GuiMatrixFn = void (*)(float m[16]);
void VirtualKey_SetGuiMatrix(GuiMatrixFn matrix);
