// The high-score table: order of adds, the file's bytes, saving and reading it back in the
// save area, damaged files, the built-ins, and the drawn table read back from the offscreen
// window.
#include "InputHarness.h"

#include "assets/TextLayout.h"
#include "base/MemoryManager.h"
#include "data/file/LoadSave.h"
#include "host/Window.h"
#include "input/Highscore.h"
#include "render/DrawState.h"
#include "render/Graphics.h"
#include "render/RenderState.h"
#include "render/TextureTable.h"
#include "support/GameFolders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
// Rows are numbered from 1 in the high-score calls, so entry 0 of the returned list is row 1.
std::vector<std::string> Names()
{
    std::vector<std::string> out;
    for (int row = 1; row <= HIGHSCORE_ROWS; ++row)
        out.push_back(Highscore_Name(row));
    return out;
}
std::vector<int> Scores()
{
    std::vector<int> out;
    for (int row = 1; row <= HIGHSCORE_ROWS; ++row)
        out.push_back(Highscore_Value(row));
    return out;
}

// The table is global state shared by all tests, so each test holds one of these to start from a
// fresh table and leave one behind. The placeholder is put back before Highscore_Init because that
// call fills the rows with it, and the built-ins test changes it.
struct FreshTable
{
    FreshTable() { Highscore_Init(); }
    ~FreshTable()
    {
        Highscore_SetPlaceholder("<nobody>");
        Highscore_Init();
    }
};

TEST(Highscore, AddsKeepTheRowsInOrderBelowEqualScores)
{
    FreshTable table;
    EXPECT_EQ(Names(), std::vector<std::string>(10, "<nobody>"));
    for (int row = 1; row <= 10; ++row)
        Highscore_Set(row, "old", 100);
    // With ten rows of 100 already there, an equal score would belong in an eleventh row and is
    // dropped. The unchanged flag also shows that the Highscore_Set calls above do not mark the
    // table as changed.
    Highscore_Add("tie", 100);
    EXPECT_FALSE(Highscore_Changed()) << "an equal score stays below the rows already there";
    EXPECT_EQ(Names(), std::vector<std::string>(10, "old"));
    Highscore_Add("new", 101);
    EXPECT_TRUE(Highscore_Changed());
    EXPECT_EQ(Highscore_Name(1), "new");
    EXPECT_EQ(Highscore_Value(2), 100);

    Highscore_Init();
    // Each score beats the ones before it and enters at the top, pushing the rest down. After
    // twelve adds the two lowest, 10 and 20, have fallen off the end, which leaves p12 first and
    // p3 last.
    for (int i = 1; i <= 12; ++i)
        Highscore_Add(("p" + std::to_string(i)).c_str(), i * 10);
    EXPECT_EQ(Scores(), (std::vector<int>{120, 110, 100, 90, 80, 70, 60, 50, 40, 30}));
    EXPECT_EQ(Highscore_Name(1), "p12");
    EXPECT_EQ(Highscore_Name(10), "p3");
    // Goes in between 80 and 70, and the last row, 30, drops out.
    Highscore_Add("mid", 75);
    EXPECT_EQ(Scores(), (std::vector<int>{120, 110, 100, 90, 80, 75, 70, 60, 50, 40}));
    Highscore_Add(nullptr, 200); // a row without a name reads as an empty one
    EXPECT_EQ(Highscore_Name(1), "");
    // Row numbers outside 1 to 10 read as score 0 and an empty name.
    EXPECT_EQ(Highscore_Value(0), 0);
    EXPECT_EQ(Highscore_Name(11), "");
}

TEST(Highscore, FileRowsArePaddedToWordsAndTheLengthFieldIsTheSize)
{
    FreshTable table;
    Highscore_Add("abcde", 300);
    Highscore_Add("abcd", 200);
    Highscore_Add(nullptr, 100);
    const std::vector<uint8_t> bytes = Highscore_Serialise();
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::memcmp(bytes.data(), "HISC", 4), 0);
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + 4, 4);
    // The length field counts the whole file, including the eight bytes of magic and length in
    // front of the rows.
    EXPECT_EQ(length, bytes.size());
    // Each row is the name's length, the name padded with 0xF0 to a multiple of four, then the
    // score, with numbers stored low byte first. "abcde" needs three bytes of padding and "abcd"
    // none, and 300 is stored as 44, 1 because 44 + 1 * 256 = 300. A missing name has length 0 and
    // no bytes, and the unused fourth row is written with its placeholder.
    const uint8_t rows[] = {5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0xF0, 0xF0, 0xF0, 44, 1, 0, 0, // 300
                            4, 0, 0, 0, 'a', 'b', 'c', 'd', 200, 0,    0,    0,                 // 200
                            0, 0, 0, 0, 100, 0,   0,   0,                                       // no name
                            8, 0, 0, 0, '<', 'n', 'o', 'b', 'o', 'd',  'y',  '>',  0,  0, 0, 0};
    // Keeps the range built on the next line within the bytes that were written.
    ASSERT_GE(bytes.size(), 8 + sizeof rows);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 8 + long(sizeof rows)),
              std::vector<uint8_t>(std::begin(rows), std::end(rows)));
}

TEST(Highscore, TheTableIsSavedWhenChangedAndReadBack)
{
    CGameFolders folders;
    FreshTable table;
    Highscore_SaveIfChanged();
    EXPECT_FALSE(LoadSave_SaveFileExists("hiscore.dat")) << "an unchanged table is not written";
    Highscore_Add("ann", 50);
    Highscore_Add("bob", 70);
    Highscore_SaveIfChanged();
    ASSERT_TRUE(LoadSave_SaveFileExists("hiscore.dat"));
    // Saving clears the changed flag, so a further save with no new score writes nothing.
    EXPECT_FALSE(Highscore_Changed());
    const std::vector<uint8_t> saved = Highscore_Serialise();

    Highscore_Clear(); // clearing does not mark the table changed: the file stays
    // Expected to leave the file alone. If it wrote the cleared table, the load below would bring
    // back placeholders in place of bob and ann.
    Highscore_SaveIfChanged();
    Highscore_Init();
    Highscore_Load();
    EXPECT_EQ(Highscore_Name(1), "bob");
    EXPECT_EQ(Highscore_Value(2), 50);
    EXPECT_EQ(Highscore_Name(3), "<nobody>");
    EXPECT_EQ(Highscore_Serialise(), saved);
}

// Damaged files: the rows read before the damage are taken, the rest keep what they held,
// and nothing is read past the file's bytes.
TEST(Highscore, DamagedFilesLeaveTheRowsTheyCannotRead)
{
    FreshTable table;
    Highscore_Add("ann", 50);
    Highscore_Add("bob", 40);
    Highscore_Add("cy", 30);
    // The three names are each padded to four bytes, so every one of these rows takes 4 + 4 + 4 =
    // 12 bytes. The offsets used below depend on that, so changing a name's length here can move
    // them.
    const std::vector<uint8_t> good = Highscore_Serialise();
    // Cuts the file to keep bytes and rewrites the length field to match. The file then looks
    // whole from its header, and the damage is met only while the rows are read. At least eight
    // bytes must be kept, as the length is written at offset 4.
    auto withLength = [](std::vector<uint8_t> b, size_t keep)
    {
        b.resize(keep);
        const uint32_t n = uint32_t(keep);
        std::memcpy(b.data() + 4, &n, 4);
        return b;
    };
    std::vector<uint8_t> foreign = good;
    foreign[0] = 'X';
    std::vector<uint8_t> overlong = good;
    const uint32_t big = 257;
    std::memcpy(overlong.data() + 8 + 12 + 12, &big, 4); // row 3's name length (rows of 12 bytes before)
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int rowsTaken;
    };
    // Damage to the header, or a length that does not fit the data, rejects the file with no rows
    // taken. Damage inside the rows keeps those read before it. In the cut case 8 + 12 + 12 + 6
    // bytes leave only six for row 3, enough for its length and half of its name, so two rows are
    // taken.
    const Case cases[] = {
        {"empty", {}, 0},
        {"only the magic", {'H', 'I', 'S', 'C'}, 0},
        {"foreign magic", foreign, 0},
        {"length past the end", std::vector<uint8_t>(good.begin(), good.end() - 4), 0},
        {"overlong name in row 3", overlong, 2},
        {"rows run past the data", withLength(good, 8 + 12 + 12 + 6), 2},
        {"whole", good, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Highscore_Init();
        std::vector<uint8_t> exact = c.bytes; // no slack past the data for a stray read
        // An empty file is passed as a null pointer with size 0, which the reader has to accept.
        Highscore_ReadBytes(exact.empty() ? nullptr : exact.data(), exact.size());
        const std::vector<std::string> names = Names();
        const std::vector<std::string> fromFile = {"ann", "bob", "cy"};
        for (int row = 1; row <= 3; ++row)
            EXPECT_EQ(names[size_t(row - 1)], row <= c.rowsTaken ? fromFile[size_t(row - 1)] : "<nobody>")
                << "row " << row;
        // Reading never marks the table as changed, whether the file was whole or damaged;
        // otherwise a save would follow and overwrite the file.
        EXPECT_FALSE(Highscore_Changed());
    }
}

TEST(Highscore, BuiltinsAddNameAndClear)
{
    CGameFolders folders;
    FreshTable table;
    InputPlayResult r = Input_Play(
        Input_Package({Game_Event(
            0, 0,
            "highscore_clear(); score = 42; highscore_add_current(); highscore_add(\"ann\", 49.6);" +
                Say("highscore_name(1) + \" \" + string(highscore_value(1))") +
                Say("highscore_name(2) + \" \" + string(highscore_value(2))") +
                Say("\"[\" + highscore_name(11) + \"]\"") +
                "highscore_set_strings(\"Best\", \"-\", \"bye\"); highscore_clear();" +
                Say("highscore_name(3)") +
                "highscore_show(1); highscore_show_ext(1, 0, 1, 255, 0, \"Arial\", 10); game_end();")}),
        3, [](int) {});
    // The score 49.6 is rounded to 50 and so ranks above 42. The current score is entered under
    // the name DEFAULT, since the script gives none. Row 11 reads as empty, and the last line
    // shows that clearing fills the rows with the new placeholder.
    EXPECT_EQ(r.lines, (std::vector<std::string>{"ann 50", "DEFAULT 42", "[]", "-"}));
    // The caption comes from highscore_set_strings, the font and the first colour from the
    // arguments of highscore_show_ext. Both show calls have to return at once for the script to
    // reach game_end.
    EXPECT_EQ(HighscoreSettings.caption, "Best");
    EXPECT_EQ(HighscoreSettings.font, "Arial");
    EXPECT_EQ(HighscoreSettings.colour1, 255u);
}

constexpr int SIZE = 256;
constexpr uint32_t BLACK = 0xFF000000u;

// The window and the device are made once for the suite, while each test gets its own frame: SetUp
// starts it and TearDown finishes it. Drawing and reading back therefore happen inside one open
// frame.
class HighscoreDraw : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(MainWindow_Create(SIZE, SIZE, "high scores", 0));
        ASSERT_TRUE(GR_D3D_Init(SIZE, SIZE, 0));
    }
    static void TearDownTestSuite()
    {
        // Taken down in the reverse order of use: textures while the device still exists, then the
        // device, then its window.
        GR_Texture_Free_All();
        GR_D3D_Finish();
        MainWindow_Destroy();
    }
    void SetUp() override
    {
        GR_Text_Set_Font(-1);
        GR_State_Restore_All();
        GR_DrawState_Reset();
        // White text on a frame cleared to black, so any pixel that is not black was drawn by the
        // table.
        GR_Draw_Set_Colour(0xFFFFFF);
        GR_D3D_Start_Frame();
        GR_D3D_Set_Viewport(0, 0, SIZE, SIZE);
        GR_D3D_Set_View_Area(0, 0, SIZE, SIZE, 0);
        GR_Draw_Clear(0x000000);
    }
    void TearDown() override
    {
        GR_D3D_Finish_Frame(false);
        GR_Text_Reset();
    }
    // How many pixels of the box are not black.
    static int Lit(int x, int y, int w, int h)
    {
        // Drawing is collected in batches, so what is still waiting must be sent before the pixels
        // are read.
        Graphics::FlushBatch();
        // The sizes are passed by address and may come back changed, so the loop below counts by
        // the returned values.
        int rw = w, rh = h;
        uint32_t* p =
            Graphics::ReadScreenPixels(Display.backBufferWidth, Display.backBufferHeight, x, y, &rw, &rh);
        int lit = 0;
        for (int i = 0; p && i < rw * rh; ++i)
            lit += p[i] != BLACK;
        MemoryManager::Free(p);
        return lit;
    }
    // Built anew for each test along with the fixture, so every test starts with a fresh table.
    FreshTable table;
};

// Names at the left edge, scores ending at the right edge, one row every tenth of the height.
TEST_F(HighscoreDraw, RowsAreDrawnDownTheBoxWithScoresRightAligned)
{
    // Blank names and zero scores replace the placeholders. A row then shows nothing at the left
    // unless it is given a name below, but it still has a 0 at the right.
    for (int row = 1; row <= HIGHSCORE_ROWS; ++row)
        Highscore_Set(row, "", 0);
    Highscore_Set(1, "WW", 5);
    Highscore_Set(3, "WW", 5);
    // The box runs from 8 to 208 down the frame, so ten rows get 20 pixels each: row 2 starts at
    // 28, row 3 at 48 and row 10 at 188. The areas checked below are 18 pixels high, to stay
    // inside their own row.
    Highscore_Draw(8, 8, 200, 208); // rows every 20 pixels
    EXPECT_GT(Lit(8, 8, 40, 18), 0) << "row 1's name";
    EXPECT_EQ(Lit(8, 28, 60, 18), 0) << "row 2 has no name";
    EXPECT_GT(Lit(8, 48, 40, 18), 0) << "row 3's name";
    EXPECT_GT(Lit(170, 28, 30, 18), 0) << "row 2's score at the right";
    EXPECT_GT(Lit(170, 188, 30, 18), 0) << "row 10's score at the right";
    // The scores end at the right edge, x = 200, so everything from 201 on must stay black.
    EXPECT_EQ(Lit(201, 0, SIZE - 201, SIZE), 0) << "nothing past the right edge";
    EXPECT_EQ(Lit(60, 0, 100, SIZE), 0) << "nothing between names and scores";
    EXPECT_EQ(Lit(0, 209, SIZE, SIZE - 209), 0) << "nothing below the tenth row";
}
} // namespace
