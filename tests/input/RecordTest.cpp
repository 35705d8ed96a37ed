// Recording a run of injected input and playing it back, and record files that are
// damaged or cut short.
#include "InputHarness.h"

#include "support/ScratchFolder.h"

#include "host/ProcessSettings.h"
#include "input/InputRecord.h"
#include "input/InputState.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
using Lines = std::vector<std::string>;

// Each step prints held and pressed flags for the left key, the typed text and the mouse press.
// With no text yet the two separators meet, as in "k11  0". The press event prints its own line
// ahead of the step line.
CPackageWriter EchoPackage()
{
    const std::string state =
        R"("k" + string(keyboard_check(vk_left)) + string(keyboard_check_pressed(vk_left)) +)"
        R"( " " + keyboard_string + " " + string(mouse_check_button_pressed(mb_left)))";
    return Input_Package({Game_Event(9, 37, Say("\"press left\"")), Game_Event(3, 0, Say(state))});
}

// Spreads one change over each of steps 1 to 4 so every recorded frame differs in a known way.
// Step 0 is idle, and the mouse button is never released, so step 5 shows its pressed flag falling
// back to 0.
void Inject(int step)
{
    if (step == 1) Push_Key(SDLK_LEFT, true);
    if (step == 2) Push_Text("hi");
    if (step == 3) Push_Key(SDLK_LEFT, false);
    if (step == 4) Push_Button(SDL_BUTTON_LEFT, true, 3, 4);
}

// These switches are globals that outlive a run, so they must be set before Input_Play is called.
void SetMode(bool record, bool playback, const std::string& file)
{
    InputRecordOn = record;
    InputPlaybackOn = playback;
    InputRecordFile = file;
}

// A file that cannot be opened gives an empty vector, which the size checks then report.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The folder is declared before the path because the path's initialiser uses it. TearDown turns
// both switches off so that later tests neither record nor play back.
struct Record : ::testing::Test
{
    ScratchFolder dir;
    std::string file = dir / "run.rec";
    void TearDown() override { SetMode(false, false, ""); }
};

TEST_F(Record, APlaybackPrintsWhatTheRecordedRunPrinted)
{
    SetMode(true, false, file);
    InputPlayResult recorded = Input_Play(EchoPackage(), 6, Inject);
    ASSERT_TRUE(recorded.prepared);
    EXPECT_EQ(ReadAll(file).size(), 6u * INPUT_RECORD_FRAME_SIZE);
    EXPECT_EQ(recorded.lines,
              (Lines{"k00  0", "press left", "k11  0", "k10 hi 0", "k00 hi 0", "k00 hi 1", "k00 hi 0"}));

    // Live input during playback never reaches the game; both switches mean playback.
    SetMode(true, true, file);
    // The live "x" is pushed in every step, so if any of it leaked through, the text would differ
    // from the recorded lines.
    InputPlayResult played = Input_Play(EchoPackage(), 6,
                                        [](int step)
                                        {
                                            if (step == 2) Push_Key(SDLK_RIGHT, true);
                                            Push_Text("x");
                                        });
    EXPECT_EQ(played.lines, recorded.lines);
    EXPECT_EQ(ReadAll(file).size(), 6u * INPUT_RECORD_FRAME_SIZE) << "playback records nothing";
}

TEST_F(Record, FramesAreWrittenFieldByFieldLittleEndian)
{
    // Every field gets a value whose bytes can be told apart. The last character takes bytes 0 and
    // 1, then 1025 text units of two bytes run from 2 to 2051, which puts the last key at 2052 and
    // the current key at 2056.
    InputStateRecord s{};
    s.lastChar = 0x1234;
    s.text[0] = 'h';
    s.lastKey = 0x01020304;
    s.key = -2;
    s.keyDown[37] = 1;
    s.buttonPressed[1][2] = 1;
    s.wheelDown[9] = 1;
    s.mouseY = 0x0A0B0C0D;
    uint8_t frame[INPUT_RECORD_FRAME_SIZE];
    InputRecord_Encode(s, frame);
    EXPECT_EQ(frame[0], 0x34);
    EXPECT_EQ(frame[1], 0x12);
    EXPECT_EQ(frame[2], 'h');
    EXPECT_EQ(frame[2052], 0x04);
    EXPECT_EQ(frame[2055], 0x01);
    // -2 is stored as FE FF FF FF, so the first and last bytes show both the order and the sign.
    EXPECT_EQ(frame[2056], 0xFE);
    EXPECT_EQ(frame[2059], 0xFF);
    EXPECT_EQ(frame[2060 + 37], 1);
    // Buttons are laid out three per device: device 1, button 2 lands 5 bytes into the block.
    EXPECT_EQ(frame[2968 + 1 * 3 + 2], 1);
    EXPECT_EQ(frame[3008 + 9], 1);
    EXPECT_EQ(frame[3030], 0x0D);
    EXPECT_EQ(frame[3033], 0x0A);
    InputStateRecord back{};
    ASSERT_TRUE(InputRecord_Decode(frame, INPUT_RECORD_FRAME_SIZE, &back));
    EXPECT_EQ(back.mouseY, s.mouseY);
    EXPECT_EQ(back.key, -2);
    // A buffer even one byte short of a frame is refused.
    EXPECT_FALSE(InputRecord_Decode(frame, INPUT_RECORD_FRAME_SIZE - 1, &back));
}

// Three good frames are recorded, then the second is spoiled in three ways, so each playback
// should stop after exactly one frame.
TEST_F(Record, ADamagedOrShortFileEndsPlaybackWithAMessage)
{
    SetMode(true, false, file);
    InputPlayResult recorded = Input_Play(EchoPackage(), 3, Inject);
    std::vector<uint8_t> bytes = ReadAll(file);
    ASSERT_EQ(bytes.size(), 3u * INPUT_RECORD_FRAME_SIZE);

    struct Case
    {
        const char* name;
        size_t keep;
        // -2 overwrites the whole text of the second frame instead of a single byte.
        int damageAt; // -1 none
        const char* message;
    } cases[] = {
        {"cut inside the second frame", INPUT_RECORD_FRAME_SIZE + 100, -1,
         "Input playback stopped after 1 frames: the record file ends inside a frame"},
        {"a key flag that is no flag", bytes.size(), INPUT_RECORD_FRAME_SIZE + 2060 + 5,
         "Input playback stopped after 1 frames: the record file is damaged"},
        {"a text without its end", bytes.size(), -2,
         "Input playback stopped after 1 frames: the record file is damaged"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + static_cast<long>(c.keep));
        // The offset is the sixth key flag of the second frame, and 7 is neither 0 nor 1.
        if (c.damageAt >= 0) damaged[static_cast<size_t>(c.damageAt)] = 7;
        // Filling all 1025 units leaves no zero to end the text, while the neighbouring fields
        // stay as recorded.
        if (c.damageAt == -2)
            for (int i = 0; i < 1025; ++i)
            {
                damaged[INPUT_RECORD_FRAME_SIZE + 2 + 2 * i] = 'z';
                damaged[INPUT_RECORD_FRAME_SIZE + 3 + 2 * i] = 0;
            }
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before playback opens it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(damaged.data()),
                   static_cast<std::streamsize>(damaged.size()));
        SetMode(false, true, file);
        InputPlayResult played = Input_Play(EchoPackage(), 4, [](int) {});
        ASSERT_TRUE(played.prepared);
        // Stops here if too little was printed, as the next line indexes the first entry. That
        // entry comes from the undamaged first frame, so it must match the recording.
        ASSERT_GE(played.lines.size(), 3u);
        EXPECT_EQ(played.lines[0], recorded.lines[0]);
        EXPECT_NE(std::find(played.lines.begin(), played.lines.end(), c.message), played.lines.end());
        // The message comes once; the held state of the last whole frame stays.
        EXPECT_EQ(std::count(played.lines.begin(), played.lines.end(), c.message), 1);
    }
}

// The injected key and text would make the third step print "k10 hi 0"; "k00  0" shows that live
// input does not step in for the absent file.
TEST_F(Record, AFileThatCannotBeOpenedLeavesTheGameWithoutInput)
{
    SetMode(false, true, dir / "missing.rec");
    InputPlayResult played = Input_Play(EchoPackage(), 3, Inject);
    ASSERT_TRUE(played.prepared);
    EXPECT_EQ(played.lines.front(), "Unable to open the input record file " + (dir / "missing.rec"));
    EXPECT_EQ(played.lines.back(), "k00  0");
}
} // namespace
