/*
 * Calls the buffer built-ins by name and checks their results, the errors they print, the files
 * they leave and the async events they raise. Ids returned by one call feed the next, so the order
 * of calls within a test matters. Async work shows its result only once the fixture's Pump has run
 * and collected the event records. Buffers, the async group, the allow lists and the error state
 * outlive a single test, so the fixture clears them before and after each one.
 */
#include "data/AsyncEvent.h"
#include "data/buffer/BufferAsync.h"
#include "data/buffer/BufferTable.h"
#include "data/ds/DsMap.h"
#include "data/file/FilePaths.h"
#include "data/file/LoadSave.h"

#include "base/Console.h"
#include "runtime/RuntimeError.h"
#include "support/BuiltinCall.h"
#include "support/ErrorReportText.h"
#include "support/AsyncPump.h"
#include "support/FatalErrorCapture.h"
#include "support/GameFolders.h"

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

class BufferFunctionsTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { InitBufferFunctions(); }
    void SetUp() override
    {
        RuntimeError_Reset();
        LoadSave_ClearAllowLists();
        Buffer_FreeAll();
        BufferAsync_Reset();
        AsyncList_FreeAll();
    }
    void TearDown() override
    {
        RuntimeError_Reset();
        AsyncList_FreeAll();
        BufferAsync_Reset();
        Buffer_FreeAll();
        LoadSave_ClearAllowLists();
    }

    struct Event
    {
        int subtype;
        double id;
        double status;
        double error;
    };
    // What the step's event pump does with the records: update, then process and delete the
    // finished ones.
    std::vector<Event> Pump()
    {
        std::vector<Event> events;
        AsyncPump_Run(
            [&](int subtype)
            {
                events.push_back({subtype, Get(AsyncLoadMap, "id"), Get(AsyncLoadMap, "status"),
                                  Get(AsyncLoadMap, "error")});
            });
        return events;
    }
    // Looks up one number in a map by text key. A missing key gives -999, which no test expects,
    // so it cannot pass for a status of 0.
    static double Get(int map, const char* key)
    {
        VMValue k{};
        VMValue_SetString(&k, key);
        DsMapEntry* e = DsMap_Get(map)->Find(&k);
        VMValue_Free(&k);
        return e ? e->value.real : -999;
    }
    // Has to stand before root: members are built in order of declaration, and root refers into
    // this one.
    CGameFolders folders;
    ScratchFolder& root = folders.root;
};

TEST_F(BufferFunctionsTest, IdsAndArgumentChecks)
{
    EXPECT_EQ(CallBuiltin("buffer_create", {8, 1, 1}).Real(), 0);
    EXPECT_EQ(CallBuiltin("buffer_create", {8, 1, 1}).Real(), 1);
    EXPECT_EQ(CallBuiltin("buffer_create", {8, 1, 1}).Real(), 2);
    CallBuiltin("buffer_delete", {1});
    EXPECT_EQ(CallBuiltin("buffer_create", {8, 1, 1}).Real(), 1);

    CConsoleCapture out(OutputConsole);
    struct Case
    {
        const char* builtin;
        std::vector<CArg> args;
        double result;
    } cases[] = {
        {"buffer_create", {0, 1, 1}, -1},
        {"buffer_create", {8, 1, 2000}, -1},
        {"buffer_create", {8, 1}, -1},
        {"buffer_create", {"8", 1, 1}, -1},
        {"buffer_write", {0, 11, 5}, -1},
        {"buffer_write", {9, 1, 5}, -1},
        {"buffer_tell", {9}, -1},
        {"buffer_copy", {0, 0, 4, 0, 0}, 0},
        {"buffer_copy", {0, 0, 4, 9, 0}, 0},
        {"buffer_set_surface", {0, 0, 0, 0, 0}, -1},
        {"buffer_get_surface", {0, 5, 0, 0, 0}, -1},
        {"buffer_load", {"missing.bin"}, -1},
        {"buffer_delete", {42}, 0},
        {"buffer_delete", {"0"}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallBuiltin(c.builtin, c.args).Real(), c.result) << c.builtin;
    // The messages are compared as one text, so rows and lines must keep the same order. Fourteen
    // rows give thirteen lines because deleting the unused id 42 prints nothing.
    EXPECT_EQ(ErrorReport_Messages(out.Text()),
              "ERROR!!! :: buffer_create: Illegal size\n"
              "ERROR!!! :: buffer_create: Illegal alignment size\n"
              "ERROR!!! :: buffer_create: Illegal argument count\n"
              "ERROR!!! :: buffer_create: Illegal argument type\n"
              "ERROR!!! :: Wrong kwl type for buffer type\n"
              "ERROR!!! :: Illegal Buffer Index\n"
              "ERROR!!! :: Illegal Buffer Index\n"
              "ERROR!!! :: Source and Destination buffers can't be the same\n"
              "ERROR!!! :: Illegal Source Buffer Index\n"
              "ERROR!!! :: Error in buffer_set_surface(): Not yet implemented.\n"
              "ERROR!!! :: Error in buffer_get_surface(): surface does not exist\n"
              "ERROR!!! :: Cannot load buffer file\n"
              "ERROR!!! :: Illegal argument type\n");
    EXPECT_NE(Buffer_Get(0), nullptr);
}

TEST_F(BufferFunctionsTest, TypedAccessThroughIds)
{
    double b = CallBuiltin("buffer_create", {4, 1, 4}).Real();
    EXPECT_EQ(CallBuiltin("buffer_write", {b, 1, 7}).Real(), 0);
    EXPECT_EQ(CallBuiltin("buffer_write", {b, 11, "hi"}).Real(), 0);
    // With alignment 4 the byte takes offset 0, the text and its zero take 4 to 6, and this
    // eight-byte value runs from 8 to 16. The block doubles on the way, 4 to 8 to 16, so size and
    // position end up equal.
    EXPECT_EQ(CallBuiltin("buffer_write", {b, 12, CArg::Int64(-2)}).Real(), 0);
    EXPECT_EQ(CallBuiltin("buffer_tell", {b}).Real(), 16);
    EXPECT_EQ(CallBuiltin("buffer_get_size", {b}).Real(), 16);
    CallBuiltin("buffer_seek", {b, 0, 0});
    EXPECT_EQ(CallBuiltin("buffer_read", {b, 1}).Real(), 7);
    EXPECT_EQ(CallBuiltin("buffer_read", {b, 11}).Text(), "hi");
    // The offset comes before the type. Offset 1 lies in the alignment gap before the text, so the
    // poke overwrites no earlier value; read back as type 1, the stored -1 is 255.
    CallBuiltin("buffer_poke", {b, 1, 2, -1});
    EXPECT_EQ(CallBuiltin("buffer_peek", {b, 1, 1}).Real(), 255);
    EXPECT_EQ(CallBuiltin("buffer_sizeof", {9}).Real(), 8);
    EXPECT_EQ(CallBuiltin("buffer_md5", {b, 0, 0}).Text(), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(CallBuiltin("buffer_get_address", {b}).KindWord(), (uint32_t)VALUE_PTR);

    double n = CallBuiltin("buffer_create", {1, 5, 1}).Real();
    CallBuiltin("buffer_write", {n, 12, CArg::Int64(5)});
    EXPECT_EQ(CallBuiltin("buffer_peek", {n, 0, 12}).Real(), 5);

    double d = CallBuiltin("buffer_base64_decode", {"YWJj"}).Real();
    // The three decoded bytes are followed by four more in the block, so the encode below must
    // give the length 3 to get the same text back.
    EXPECT_EQ(CallBuiltin("buffer_get_size", {d}).Real(), 7);
    EXPECT_EQ(CallBuiltin("buffer_base64_encode", {d, 0, 3}).Text(), "YWJj");
    CallBuiltin("buffer_fill", {d, 0, 1, 5, -1});
    EXPECT_EQ(CallBuiltin("buffer_peek", {d, 6, 1}).Real(), 5);
    CallBuiltin("buffer_resize", {d, 2});
    EXPECT_EQ(CallBuiltin("buffer_get_size", {d}).Real(), 2);

    CallBuiltin("buffer_save", {d, "b.bin"});
    EXPECT_EQ(ScratchFolder::Read(root / "save/b.bin"), "\x05\x05");
    double l = CallBuiltin("buffer_load", {"b.bin"}).Real();
    EXPECT_EQ(CallBuiltin("buffer_get_size", {l}).Real(), 2);
    // Takes one byte from file offset 1 and puts it at buffer offset 3, so the loaded buffer grows
    // from 2 bytes to 3 + 1 = 4.
    CallBuiltin("buffer_load_partial", {l, "b.bin", 1, 1, 3});
    EXPECT_EQ(CallBuiltin("buffer_get_size", {l}).Real(), 4);
}

TEST_F(BufferFunctionsTest, AsyncSaveOutsideAGroup)
{
    double b = CallBuiltin("buffer_create", {4, 0, 1}).Real();
    // Stored low byte first, this number is the text abcd. The save starts at offset 1, and its
    // size of 100 is cut at the end of the block, which leaves bcd.
    CallBuiltin("buffer_write", {b, 5, 0x64636261});
    double id = CallBuiltin("buffer_save_async", {b, "slot.sav", 1, 100}).Real();
    EXPECT_GE(id, 0);
    std::vector<Event> events = Pump();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].subtype, 72);
    EXPECT_EQ(events[0].id, id);
    EXPECT_EQ(events[0].status, 1);
    EXPECT_EQ(events[0].error, 0);
    EXPECT_EQ(ScratchFolder::Read(root / "save/default/slot.sav"), "bcd");
}

TEST_F(BufferFunctionsTest, AsyncLoadGroupReportsOnce)
{
    root.Write("save/grp/a.bin", "AAAA");
    root.Write("prog/grp/b.bin", "BB");
    double a = CallBuiltin("buffer_create", {1, 0, 1}).Real();
    double b = CallBuiltin("buffer_create", {1, 2, 1}).Real();
    CallBuiltin("buffer_async_group_begin", {"grp"});
    EXPECT_EQ(CallBuiltin("buffer_load_async", {a, "a.bin", 0, -1}).Real(), -1);
    // The 1 after the name is an offset in the buffer, so one byte lands there and the size
    // becomes 2.
    EXPECT_EQ(CallBuiltin("buffer_load_async", {b, "b.bin", 1, 1}).Real(), -1);
    CConsoleCapture out(OutputConsole);
    // A pending load holds its destination, so this delete is refused. The same call succeeds
    // after the pump has finished the group.
    CallBuiltin("buffer_delete", {a});
    EXPECT_EQ(ErrorReport_Messages(out.Text()), "ERROR!!! :: Cannot delete buffer, it's in use\n");
    double id = CallBuiltin("buffer_async_group_end", {}).Real();
    EXPECT_GE(id, 0);
    std::vector<Event> events = Pump();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, id);
    EXPECT_EQ(events[0].status, 1);
    // Destinations grow whatever their kind.
    EXPECT_EQ(CallBuiltin("buffer_get_size", {a}).Real(), 4);
    EXPECT_EQ(CallBuiltin("buffer_peek", {a, 3, 1}).Real(), 'A');
    EXPECT_EQ(CallBuiltin("buffer_get_size", {b}).Real(), 2);
    EXPECT_EQ(CallBuiltin("buffer_peek", {b, 1, 1}).Real(), 'B');
    CallBuiltin("buffer_delete", {a});
    EXPECT_EQ(Buffer_Get((int)a), nullptr);

    CallBuiltin("buffer_load_async", {b, "none.bin", 0, -1});
    // A load that finds no file still raises its event, with status 0.
    events = Pump();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, 0);
}

TEST_F(BufferFunctionsTest, AsyncGroupMisuseEndsTheGame)
{
    double b = CallBuiltin("buffer_create", {4, 1, 1}).Real();
    struct Case
    {
        std::vector<std::pair<const char*, std::vector<CArg>>> calls;
        const char* message;
    } cases[] = {
        {{{"buffer_async_group_begin", {"g"}},
          {"buffer_load_async", {b, "x", 0, 1}},
          {"buffer_save_async", {b, "y", 0, 1}}},
         "mixing async save and loads in the same group"},
        {{{"buffer_async_group_end", {}}}, "no matching buffer_group_begin"},
        {{{"buffer_async_group_begin", {"g"}}, {"buffer_async_group_end", {}}},
         "no content in group to save"},
        {{{"buffer_async_group_begin", {"g"}}, {"buffer_async_group_begin", {"h"}}},
         "only one buffer group at a time"},
    };
    for (const Case& c : cases)
    {
        // A row can leave a group open or a load queued. Without this reset, the row that ends a
        // group it never began would not get its message.
        BufferAsync_Reset();
        CFatalErrorCapture fatal;
        for (const auto& call : c.calls)
            CallBuiltin(call.first, call.second);
        EXPECT_TRUE(fatal.ExitCode().has_value()) << c.message;
        EXPECT_EQ(ErrorReport_Messages(fatal.Output()), std::string("ERROR!!! :: ") + c.message + "\n");
    }
}

TEST_F(BufferFunctionsTest, GroupOptions)
{
    ScratchFolder tmp;
    // Kept as a copy, since the pointer from getenv may not survive the setenv below.
    std::string oldTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    setenv("TMPDIR", tmp.Path().c_str(), 1);
    FileM_StartUp();
    std::string temp = FileM_GetTempDirectory();

    EXPECT_EQ(CallBuiltin("buffer_async_group_option", {"showdialog", 1}).Real(), 1);
    EXPECT_EQ(CallBuiltin("buffer_async_group_option", {"subtitle", "s"}).Real(), 1);
    // The option is stored, with 9.7 cut to 9, although the call answers 0. An unknown option
    // answers 0 too, so the result does not tell whether an option was accepted.
    EXPECT_EQ(CallBuiltin("buffer_async_group_option", {"saveslotsize", 9.7}).Real(), 0);
    EXPECT_EQ(BufferAsyncGroup.saveSlotSize, 9);
    CConsoleCapture log(DebugConsole);
    EXPECT_EQ(CallBuiltin("buffer_async_group_option", {"bogus", 1}).Real(), 0);
    EXPECT_EQ(log.Text(), "unknown option bogus passed to F_BUFFER_Async_Group_Option\n");

    std::string target = temp + "/out/f.bin";
    // A full path outside the allowed folders resolves to an empty text. Once temprloc has named
    // its folder, the same path comes back unchanged.
    EXPECT_EQ(LoadSave_SavePath(target.c_str()), "");
    EXPECT_EQ(CallBuiltin("buffer_async_group_option", {"temprloc", (temp + "/out").c_str()}).Real(), 0);
    EXPECT_EQ(LoadSave_SavePath(target.c_str()), target);
    // This folder is not under the temp directory, so temprloc does not open it up and its files
    // stay refused.
    CallBuiltin("buffer_async_group_option", {"temprloc", (root / "elsewhere").c_str()});
    EXPECT_EQ(LoadSave_SavePath((root / "elsewhere/f.bin").c_str()), "");

    // The checks above are EXPECT ones, which carry on after a failure, so this clean-up is still
    // reached and TMPDIR does not stay changed for later tests.
    FileM_ShutDown();
    if (oldTmp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", oldTmp.c_str(), 1);
}
