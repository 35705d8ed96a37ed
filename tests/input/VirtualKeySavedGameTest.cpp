// Virtual keys in saved games: the keys a game had when it was saved come back with it, and a
// damaged virtual-key block refuses the whole load, the keys and the rest of the game staying
// as they were.
#include "InputHarness.h"

#include "base/MemoryManager.h"
#include "data/buffer/BufferTable.h"
#include "data/buffer/BufferBlock.h"
#include "input/InputState.h"
#include "input/VirtualKey.h"
#include "world/SavedGame.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
using Lines = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// Plays a four-step game once per case: it saves in step 1, changes the keys and queues a load of
// a possibly damaged copy in step 2, and looks at the result in step 3. The damage is aimed from
// the end of the buffer, which works only while the virtual-key block is the last thing saved.
// That block is a 4-byte tag and a 4-byte count, then 44 bytes a slot: two 16-bit and ten 32-bit
// fields.
constexpr size_t BLOCK_BYTES = 8 + VIRTUAL_KEY_SLOTS * (2 * 2 + 10 * 4);

// The texture position 3, 4 is not zero, so losing it in the save would show.
void Add(int slot, int x, int y, int w, int h, int key)
{
    *VirtualKey_Slot(slot) =
        VirtualKey{VIRTUAL_KEY_IN_USE, static_cast<uint16_t>(slot), x, y, x + w, y + h, w, h, 3, 4, key, 0};
}

void PutS32(Bytes& b, size_t at, int32_t v)
{
    std::memcpy(&b[at], &v, 4);
}

TEST(VirtualKeySavedGame, KeysComeBackWithTheGameAndADamagedBlockRefusesTheLoad)
{
    struct Case
    {
        const char* what;
        std::function<void(Bytes&)> damage; // null: the saved game as written
    };
    // The tag sits at the start of the block and the count 4 bytes later. The first cut leaves the
    // last 32-bit field one byte long; the second keeps the header, whose count still promises
    // every slot.
    const Case cases[] = {
        {"sound", nullptr},
        {"another tag", [](Bytes& b) { PutS32(b, b.size() - BLOCK_BYTES, 852); }},
        {"count past the table",
         [](Bytes& b) { PutS32(b, b.size() - BLOCK_BYTES + 4, VIRTUAL_KEY_SLOTS + 1); }},
        {"negative count", [](Bytes& b) { PutS32(b, b.size() - BLOCK_BYTES + 4, -1); }},
        {"cut in the last key", [](Bytes& b) { b.resize(b.size() - 3); }},
        {"cut after the count", [](Bytes& b) { b.resize(b.size() - BLOCK_BYTES + 8); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The pointer the last case left pressed; the main loop zeroes these at start.
        std::memset(WindowPointerSlots, 0, sizeof WindowPointerSlots);
        const bool sound = !c.damage;
        CPackageWriter w = Input_Package({Game_Event(
            3, 0, "x += 1; " + Say("string(x) + \" \" + string(keyboard_check_pressed(vk_left))"))});
        int saved = -1, loaded = -1, blockCount = -1;
        bool keysAsSaved = false, keysAsChanged = false;
        InputPlayResult r =
            Input_Play(w, 4,
                       [&](int step)
                       {
                           if (step == 0) Add(0, 0, 0, 50, 50, 37);
                           if (step == 1)
                           {
                               saved = Buffer_Create(64, eBuffer_Grow, 1);
                               // A failed ASSERT in here leaves only this callback, not the test,
                               // so the game plays on.
                               ASSERT_TRUE(SavedGame_SaveBuffer(saved));
                           }
                           if (step == 2)
                           {
                               // After the save: other keys, and x has moved on.
                               VirtualKey_Free(0);
                               Add(1, 0, 0, 50, 50, 'Q');
                               IBuffer* b = Buffer_Get(saved);
                               // Only the bytes up to the write position are saved data; a growing
                               // buffer can be larger than that, and the block is found from the
                               // end.
                               Bytes bytes(b->m_pData, b->m_pData + b->m_Position);
                               std::memcpy(&blockCount, &bytes[bytes.size() - BLOCK_BYTES + 4], 4);
                               if (c.damage) c.damage(bytes);
                               void* copy = MEM_ALLOC(bytes.size());
                               std::memcpy(copy, bytes.data(), bytes.size());
                               loaded = Buffer_CreateFromMemory(copy, static_cast<int>(bytes.size()), true);
                               // Queuing succeeds for damaged copies too; the refusal comes when
                               // the load is carried out, so it shows in the next step.
                               ASSERT_TRUE(SavedGame_QueueLoad(loaded));
                           }
                           if (step == 3)
                           {
                               const VirtualKey* k0 = VirtualKey_Slot(0);
                               const VirtualKey* k1 = VirtualKey_Slot(1);
                               // Slot 1 must be free again: a load replaces the whole table and
                               // does not merge into it.
                               keysAsSaved = k0->flags == VIRTUAL_KEY_IN_USE && k0->key == 37 &&
                                             k0->x2 == 50 && k0->u == 3 && k1->flags == 0 &&
                                             VirtualKey_Slot(VIRTUAL_KEY_SLOTS - 1) != nullptr;
                               keysAsChanged =
                                   k0->flags == 0 && k1->flags == VIRTUAL_KEY_IN_USE && k1->key == 'Q';
                               Push_Button(SDL_BUTTON_LEFT, true, 10, 10);
                           }
                       });
        Buffer_Free(saved);
        Buffer_Free(loaded);
        ASSERT_TRUE(r.prepared);
        EXPECT_EQ(blockCount, VIRTUAL_KEY_SLOTS) << "the block holds every slot";
        if (sound)
        {
            EXPECT_TRUE(keysAsSaved);
            // The callback runs before the step's event, so the save holds x = 1 and step 2 prints
            // 2 again. In step 3 the press at 10, 10 hits the restored left-arrow key, hence the
            // final 1.
            EXPECT_EQ(r.lines, (Lines{"1 0", "2 0", "2 0", "3 1"}));
        }
        else
        {
            EXPECT_TRUE(keysAsChanged);
            // With the load refused, x counts on, and the same press hits the 'Q' key instead, so
            // left never reads as pressed.
            EXPECT_EQ(r.lines, (Lines{"1 0", "2 0", "3 0", "4 0"}));
        }
    }
}
} // namespace
