// Saved games played in whole games: save, change, load and the state comes back; a damaged
// saved game is refused and the game goes on as it was.
#include "support/GameHarness.h"

#include "support/ScratchFolder.h"

#include "data/buffer/BufferTable.h"
#include "data/ds/DsCommon.h"
#include "data/file/LoadSave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (its interface header is not always installed).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace
{
using Lines = std::vector<std::string>;

// The largest single allocation made while watching: a damaged count must be refused before
// anything is sized by it. Seen through the address sanitizer's allocation hook, so only the
// sanitizer build watches.
class CLargestAllocation
{
  public:
    CLargestAllocation()
    {
#if defined(__SANITIZE_ADDRESS__)
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
        m_watching = installed;
#endif
        Largest() = 0;
        Active() = m_watching;
    }
    ~CLargestAllocation()
    {
        Active() = false;
    }
    CLargestAllocation(const CLargestAllocation&) = delete;
    CLargestAllocation& operator=(const CLargestAllocation&) = delete;
    bool Watching() const
    {
        return m_watching;
    }
    size_t Bytes() const
    {
        return Largest().load();
    }

  private:
    static std::atomic<bool>& Active()
    {
        static std::atomic<bool> active{false};
        return active;
    }
    static std::atomic<size_t>& Largest()
    {
        static std::atomic<size_t> largest{0};
        return largest;
    }
    static void OnMalloc(const volatile void*, size_t size)
    {
        if (!Active().load(std::memory_order_relaxed)) return;
        size_t seen = Largest().load(std::memory_order_relaxed);
        while (size > seen && !Largest().compare_exchange_weak(seen, size))
        {
        }
    }
    static void OnFree(const volatile void*) {}
    bool m_watching = false;
};

PackageObject Obj(const std::string& name, std::vector<PackageEvent> events, bool persistent = false)
{
    PackageObject o;
    o.name = name;
    o.persistent = persistent;
    o.events = std::move(events);
    return o;
}

// The game keeps its phase in a ds_list, which a saved game does not carry: a load brings
// everything else back, so whatever the phase says next shows what the load restored.
const char* const PhaseOf = "var p; p = ds_list_size(global.log); ";

// Phase 0 saves, phase 1 changes everything (a new instance, other values, another room),
// the room's loader loads in phase 2, and phase 3 prints what came back.
CPackageWriter SaveChangeLoadGame(const std::string& saveCall, const std::string& loadCall)
{
    CPackageWriter w;
    PackageTimeline t;
    t.name = "tl_slow";
    t.moments = {{1000, Game_Code("show_debug_message(\"never\");")}};
    w.timelines = {t};
    const std::string control =
        std::string(PhaseOf) +
        "if (p == 0) { ds_list_add(global.log, 0); global.g = \"kept\"; global.arr[2] = 7; x = 10; hp = 5;"
        " alarm[0] = 50; timeline_index = tl_slow; timeline_speed = 2; timeline_running = true;"
        " score = 3; lives = 2; health = 50; caption_score = \"Points: \";" +
        saveCall +
        " show_debug_message(\"saved\"); }"
        "else if (p == 1) { ds_list_add(global.log, 1); x = 99; hp = 6; global.g = \"changed\";"
        " global.extra = 1; instance_create(0, 0, obj_other); score = 7; lives = 9; health = 1;"
        " caption_score = \"\"; alarm[0] = 3; timeline_running = false; room_goto(rm_other); }"
        "else if (p == 3) { ds_list_add(global.log, 3);"
        " show_debug_message(room); show_debug_message(x); show_debug_message(hp);"
        " show_debug_message(global.g); show_debug_message(global.arr[2]);"
        " show_debug_message(instance_number(obj_other)); show_debug_message(instance_number(obj_control));"
        " show_debug_message(score); show_debug_message(lives); show_debug_message(health);"
        " show_debug_message(caption_score);"
        " show_debug_message(alarm[0]); show_debug_message(timeline_position);"
        " show_debug_message(timeline_running); game_end(); }";
    w.objects = {
        Obj("obj_control", {Game_Event(7, 2, "global.log = ds_list_create();"), Game_Event(3, 0, control)}),
        Obj("obj_other", {}),
        Obj("obj_loader", {Game_Event(3, 0,
                                      std::string(PhaseOf) + "if (p == 2) { ds_list_add(global.log, 2); " +
                                          loadCall + " show_debug_message(\"load queued\"); }")}),
    };
    w.rooms = {Game_Room("rm_main", {Game_Instance(0, 100001)}),
               Game_Room("rm_other", {Game_Instance(2, 100002)})};
    return w;
}

const Lines RestoredLines = {"saved", "load queued", "0", "10", "5", "kept", "7", "0", "1", "3", "2", "50",
                             "Points: ",
                             // the timeline ran once more in the step of the load
                             "50", "2", "1"};

class SavedGame : public ::testing::Test
{
  protected:
    void SetUp() override { LoadSave_SetSaveDirectory((save.Path() + "/").c_str()); }
    void TearDown() override
    {
        LoadSave_SetSaveDirectory("");
        Ds_FreeAll(); // the games keep their phase in a list
        Buffer_FreeAll();
    }

    std::vector<uint8_t> ReadSaved(const std::string& name)
    {
        std::ifstream in(save / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void WriteSaved(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(save / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // A sound saved game to damage: the one the save-change-load game writes in its phase 0.
    std::vector<uint8_t> MakeGoodSave()
    {
        CPackageWriter maker = SaveChangeLoadGame("game_save(\"good.sav\"); game_end();", "");
        EXPECT_TRUE(Game_Play(maker, 5).prepared);
        return ReadSaved("good.sav");
    }

    struct Damage
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    static std::vector<uint8_t> WithS32(const std::vector<uint8_t>& good, size_t at, int32_t v)
    {
        std::vector<uint8_t> b = good;
        std::memcpy(&b[at], &v, 4);
        return b;
    }

    // A game loads the damaged file in its first step: the load is refused and the game goes
    // on with nothing of the file restored.
    void ExpectRefused(const Damage& c)
    {
        SCOPED_TRACE(c.what);
        WriteSaved("bad.sav", c.bytes);
        CPackageWriter w;
        w.objects = {
            Obj("obj_player",
                {Game_Event(3, 0,
                            "if (step == 0) { global.g = \"running\"; x = 5; game_load(\"bad.sav\"); }"
                            " else { show_debug_message(global.g); show_debug_message(x);"
                            " show_debug_message(room); show_debug_message(instance_count);"
                            " game_end(); } step += 1;"),
                 Game_Event(0, 0, "step = 0;")})};
        w.rooms = {Game_Room("rm_only", {Game_Instance(0, 100001)})};
        GameRunResult r = Game_Play(w, 5);
        ASSERT_TRUE(r.prepared);
        EXPECT_EQ(r.lines, (Lines{"running", "5", "0", "1"}));
    }

    ScratchFolder save;
};
} // namespace

TEST_F(SavedGame, FileSaveChangeAndLoadBringTheGameBack)
{
    GameRunResult r =
        Game_Play(SaveChangeLoadGame("game_save(\"slot.sav\");", "game_load(\"slot.sav\");"), 20);
    ASSERT_TRUE(r.prepared);
    EXPECT_EQ(r.lines, RestoredLines);
    EXPECT_EQ(ReadSaved("slot.sav").size() > 100, true);
}

TEST_F(SavedGame, BufferSaveAndLoadBringTheGameBack)
{
    GameRunResult r =
        Game_Play(SaveChangeLoadGame("global.buf = buffer_create(16, 1, 1); game_save_buffer(global.buf);",
                                     "buffer_seek(global.buf, 0, 0); game_load_buffer(global.buf);"),
                  20);
    ASSERT_TRUE(r.prepared);
    EXPECT_EQ(r.lines, RestoredLines);
}

// A persistent room left before the save comes back with its instances, which join their
// object again when the room is entered.
TEST_F(SavedGame, PersistentRoomVisitedBeforeTheSaveComesBack)
{
    const std::string add = "ds_list_add(global.log, p); ";
    CPackageWriter w;
    w.objects = {
        Obj("obj_walker",
            {Game_Event(7, 2, "global.log = ds_list_create();"),
             Game_Event(3, 0,
                        std::string(PhaseOf) + "if (room == rm_start) {" + "  if (p == 0) { " + add +
                            "room_goto(rm_kept); }" + "  else if (p == 2) { " + add +
                            "game_save(\"p.sav\"); }" + "  else if (p == 3) { " + add +
                            "game_load(\"p.sav\"); }" + "  else if (p == 4) { " + add +
                            "room_goto(rm_kept); }" + "} else {" + "  if (p == 1) { " + add +
                            "obj_stay.counter = 41; room_goto(rm_start); }" +
                            "  else { show_debug_message(instance_number(obj_stay));" +
                            "    show_debug_message(obj_stay.counter); game_end(); }" + "}")},
            true),
        Obj("obj_stay", {Game_Event(0, 0, "counter = 1;")}),
    };
    w.rooms = {Game_Room("rm_start", {Game_Instance(0, 100001)}),
               Game_Room("rm_kept", {Game_Instance(1, 100002)}, true)};
    GameRunResult r = Game_Play(w, 30);
    ASSERT_TRUE(r.prepared);
    EXPECT_EQ(r.lines, (Lines{"1", "41"}));
}

// Damaged saved games: each is refused, and the game goes on with nothing of it restored.
TEST_F(SavedGame, DamagedSavedGamesAreRefusedAndTheGameGoesOn)
{
    const std::vector<uint8_t> good = MakeGoodSave();
    ASSERT_GT(good.size(), 200u);
    const std::vector<Damage> cases = {
        {"empty file", {}},
        {"cut in the run state", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
        {"cut in the middle", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"cut before the last byte", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"wrong marker", WithS32(good, 0, 852)},
        {"current room that was never saved", WithS32(good, 8, 1)},
        {"current room past every slot", WithS32(good, 8, 99)},
        {"pending room code naming no room", WithS32(good, 12, 42)},
    };
    for (const Damage& c : cases)
        ExpectRefused(c);
}

// Counts inside the sections that promise more than the file holds: each is refused before
// anything is sized by it (no allocation anywhere near what the count asks for).
TEST_F(SavedGame, DamagedCountsInsideTheSectionsAreRefusedBeforeAnythingIsSized)
{
    const std::vector<uint8_t> good = MakeGoodSave();
    auto s32At = [&](size_t at)
    {
        int32_t v = 0;
        std::memcpy(&v, &good[at], 4);
        return v;
    };
    auto find = [&](const std::string& text)
    {
        auto it = std::search(good.begin(), good.end(), text.begin(), text.end());
        return it == good.end() ? std::string::npos : static_cast<size_t>(it - good.begin());
    };

    // The rooms: slot count, last instance id, last tile id, then per slot a present flag and
    // the room's record, which starts with its caption (rm_main, slot 0).
    const size_t caption = find(std::string("rm_main") + '\0');
    ASSERT_NE(caption, std::string::npos);
    ASSERT_GE(caption, 16u);
    const size_t slots = caption - 16;
    ASSERT_EQ(s32At(slots), 2);
    ASSERT_EQ(s32At(caption - 4), 1);
    // Width, height, speed, persistent, colour and shown colour; the creation code's text;
    // 8 backgrounds of 13 words, the views flag and 8 views of 16 words; then the tiles.
    const size_t code = caption + 8 + 6 * 4;
    const size_t codeEnd = static_cast<size_t>(std::find(good.begin() + code, good.end(), 0) - good.begin());
    const size_t tiles = codeEnd + 1 + 8 * 13 * 4 + 4 + 8 * 16 * 4;
    ASSERT_EQ(s32At(tiles), 0);
    const size_t instances = tiles + 4;
    ASSERT_EQ(s32At(instances), 1);
    ASSERT_EQ(s32At(instances + 4), 100001);

    // The global flags come just before the rooms: their count, then one word per flag.
    size_t flags = std::string::npos;
    for (size_t n = 2; 4 + 4 * n <= slots; ++n)
    {
        const size_t at = slots - 4 - 4 * n;
        bool flagsOnly = s32At(at) == static_cast<int32_t>(n);
        for (size_t i = 0; flagsOnly && i < n; ++i)
            flagsOnly = s32At(at + 4 + 4 * i) == 0 || s32At(at + 4 + 4 * i) == 1;
        if (flagsOnly)
        {
            flags = at;
            break;
        }
    }
    ASSERT_NE(flags, std::string::npos);

    // global.arr: its name, the array's kind word, the row count (1) and the row's length (3).
    const size_t arr = find(std::string("arr") + '\0');
    ASSERT_NE(arr, std::string::npos);
    const size_t rows = arr + 4 + 4;
    ASSERT_EQ(s32At(rows), 1);
    ASSERT_EQ(s32At(rows + 4), 3);

    const std::vector<Damage> cases = {
        {"room slots far past the file", WithS32(good, slots, 40000000)},
        {"negative room slots", WithS32(good, slots, -1)},
        {"tiles far past the file", WithS32(good, tiles, 5000000)},
        {"negative tile count", WithS32(good, tiles, -1)},
        {"instances far past the file", WithS32(good, instances, 0x7FFFFFFF)},
        {"negative instance count", WithS32(good, instances, -1)},
        {"global flags far past the file", WithS32(good, flags, 300000000)},
        {"negative global flag count", WithS32(good, flags, -1)},
        {"array rows far past the file", WithS32(good, rows, 20000000)},
        {"array row longer than the file", WithS32(good, rows + 4, 20000000)},
        {"negative array row length", WithS32(good, rows + 4, -1)},
    };
    for (const Damage& c : cases)
    {
        CLargestAllocation largest;
        ExpectRefused(c);
        if (largest.Watching())
        {
            EXPECT_LT(largest.Bytes(), 16u << 20) << c.what;
        }
    }
}

// The load waits for the next step: the rest of the step that asked for it sees the game as
// it was.
TEST_F(SavedGame, LoadTakesEffectAtTheNextStep)
{
    CPackageWriter w;
    w.objects = {Obj(
        "obj_a", {Game_Event(7, 2, "global.log = ds_list_create();"),
                  Game_Event(3, 0,
                             std::string(PhaseOf) + "ds_list_add(global.log, p);"
                                                    " if (p == 0) { v = \"saved\"; game_save(\"s.sav\"); }"
                                                    " else if (p == 1) { v = \"after\"; game_load(\"s.sav\");"
                                                    " show_debug_message(v); }"
                                                    " else { show_debug_message(v); game_end(); }")})};
    w.rooms = {Game_Room("rm", {Game_Instance(0, 100001)})};
    GameRunResult r = Game_Play(w, 10);
    ASSERT_TRUE(r.prepared);
    EXPECT_EQ(r.lines, (Lines{"after", "saved"}));
}
