/*
 * Writes the game-visible input state to a file, one fixed-size frame per update, or reads such
 * frames back over it. InputRecord_Open picks the mode from the process settings; IO_Update then
 * plays a frame in place of gathering window input, or records one after gathering it.
 * InputRecord_Encode and InputRecord_Decode must go through the same fields in the same order, as
 * the file carries no field names. Playing stays true after the last frame, so window input stays
 * out until InputRecord_Close.
 */
#include "input/InputRecord.h"

#include "base/Console.h"
#include "host/ProcessSettings.h"
#include "input/InputState.h"

#include <cstdio>
#include <cstring>

namespace
{
// Null while a mode is on when no name was given or the file did not open; the frame functions
// then do nothing.
std::FILE* File = nullptr;
bool Recording = false;
bool Playing = false;
// Stops further reads without clearing Playing.
bool EndMet = false;
int FramesRead = 0;

// Little-endian field writers and readers over a frame buffer.
struct CFrameWriter
{
    // Moves past each field with no bounds check, so the buffer must hold a full frame and
    // INPUT_RECORD_FRAME_SIZE must follow any change to the fields.
    uint8_t* at;
    void U16(uint16_t v)
    {
        *at++ = static_cast<uint8_t>(v);
        *at++ = static_cast<uint8_t>(v >> 8);
    }
    void S32(int32_t v)
    {
        // Shifting the unsigned value gives the same bytes on any host: -2 goes out as FE FF FF
        // FF.
        auto u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            *at++ = static_cast<uint8_t>(u >> (8 * i));
    }
    void Bytes(const uint8_t* p, int n)
    {
        std::memcpy(at, p, static_cast<size_t>(n));
        at += n;
    }
};

struct CFrameReader
{
    const uint8_t* at;
    uint16_t U16()
    {
        uint16_t v = static_cast<uint16_t>(at[0] | (at[1] << 8));
        at += 2;
        return v;
    }
    int32_t S32()
    {
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i)
            u |= static_cast<uint32_t>(at[i]) << (8 * i);
        at += 4;
        return static_cast<int32_t>(u);
    }
    void Bytes(uint8_t* p, int n)
    {
        std::memcpy(p, at, static_cast<size_t>(n));
        at += n;
    }
};

bool FlagsValid(const uint8_t* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] > 1) return false;
    return true;
}

void StopPlayback(const char* why)
{
    EndMet = true;
    OutputConsole->Output("Input playback stopped after %d frames: %s\n", FramesRead, why);
}
} // namespace

void InputRecord_Encode(const InputStateRecord& s, uint8_t out[INPUT_RECORD_FRAME_SIZE])
{
    CFrameWriter w{out};
    w.U16(s.lastChar);
    for (uint16_t unit : s.text)
        w.U16(unit);
    w.S32(s.lastKey);
    w.S32(s.key);
    w.Bytes(s.keyDown, IO_KEY_COUNT);
    w.Bytes(s.keyReleased, IO_KEY_COUNT);
    w.Bytes(s.keyPressed, IO_KEY_COUNT);
    for (int32_t v : s.mouseLastButton)
        w.S32(v);
    for (int32_t v : s.mouseButton)
        w.S32(v);
    w.Bytes(&s.buttonDown[0][0], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
    w.Bytes(&s.buttonReleased[0][0], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
    w.Bytes(&s.buttonPressed[0][0], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
    w.Bytes(s.wheelUp, IO_MOUSE_DEVICES);
    w.Bytes(s.wheelDown, IO_MOUSE_DEVICES);
    w.S32(s.cursorX);
    w.S32(s.cursorY);
    w.S32(s.mouseX);
    w.S32(s.mouseY);
}

bool InputRecord_Decode(const uint8_t* bytes, int length, InputStateRecord* state)
{
    // The reader has no length check of its own, so a short buffer must be turned away here.
    if (length < INPUT_RECORD_FRAME_SIZE) return false;
    // Decoded into a local so that a bad value found late leaves *state alone.
    InputStateRecord s;
    CFrameReader r{bytes};
    s.lastChar = r.U16();
    for (uint16_t& unit : s.text)
        unit = r.U16();
    s.lastKey = r.S32();
    s.key = r.S32();
    r.Bytes(s.keyDown, IO_KEY_COUNT);
    r.Bytes(s.keyReleased, IO_KEY_COUNT);
    r.Bytes(s.keyPressed, IO_KEY_COUNT);
    for (int32_t& v : s.mouseLastButton)
        v = r.S32();
    for (int32_t& v : s.mouseButton)
        v = r.S32();
    r.Bytes(&s.buttonDown[0][0], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
    r.Bytes(&s.buttonReleased[0][0], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
    r.Bytes(&s.buttonPressed[0][0], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
    r.Bytes(s.wheelUp, IO_MOUSE_DEVICES);
    r.Bytes(s.wheelDown, IO_MOUSE_DEVICES);
    s.cursorX = r.S32();
    s.cursorY = r.S32();
    s.mouseX = r.S32();
    s.mouseY = r.S32();
    // What this runner writes: one-byte flags, buttons 0 to 3, a terminated text.
    bool textEnds = false;
    // One zero unit anywhere is enough, as readers of the text stop at the first.
    for (uint16_t unit : s.text)
        textEnds = textEnds || unit == 0;
    bool buttonsValid = true;
    for (int d = 0; d < IO_MOUSE_DEVICES; ++d)
        buttonsValid = buttonsValid && s.mouseButton[d] >= 0 && s.mouseButton[d] <= 3 &&
                       s.mouseLastButton[d] >= 0 && s.mouseLastButton[d] <= 3;
    const int buttonFlags = IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS;
    if (!textEnds || !buttonsValid || !FlagsValid(s.keyDown, 3 * IO_KEY_COUNT) ||
        !FlagsValid(&s.buttonDown[0][0], buttonFlags) || !FlagsValid(&s.buttonReleased[0][0], buttonFlags) ||
        !FlagsValid(&s.buttonPressed[0][0], buttonFlags) || !FlagsValid(s.wheelUp, IO_MOUSE_DEVICES) ||
        !FlagsValid(s.wheelDown, IO_MOUSE_DEVICES))
        return false;
    *state = s;
    return true;
}

void InputRecord_Open()
{
    // Closes a file left from an earlier call and resets both modes before they are set afresh.
    InputRecord_Close();
    Recording = InputRecordOn && !InputPlaybackOn;
    Playing = InputPlaybackOn;
    EndMet = false;
    FramesRead = 0;
    if ((!Recording && !Playing) || InputRecordFile.empty()) return;
    // The name comes from the player's command line, so it is taken as given.
    File = std::fopen(InputRecordFile.c_str(), Playing ? "rb" : "w+b");
    if (File == nullptr)
    {
        OutputConsole->Output("Unable to open the input record file %s\n", InputRecordFile.c_str());
        return;
    }
    // Has to come before the first read or write on the stream. With no buffer, a run that ends
    // abruptly still leaves the frames already written.
    std::setvbuf(File, nullptr, _IONBF, 0);
}

void InputRecord_Close()
{
    if (File != nullptr) std::fclose(File);
    File = nullptr;
    Recording = Playing = false;
}

bool InputRecord_Recording()
{
    return Recording;
}
bool InputRecord_Playing()
{
    return Playing;
}

void InputRecord_RecordFrame()
{
    if (File == nullptr) return;
    uint8_t frame[INPUT_RECORD_FRAME_SIZE];
    InputRecord_Encode(InputState, frame);
    std::fwrite(frame, 1, sizeof frame, File);
    std::fflush(File);
}

void InputRecord_PlaybackFrame()
{
    if (File == nullptr || EndMet) return;
    uint8_t frame[INPUT_RECORD_FRAME_SIZE];
    size_t got = std::fread(frame, 1, sizeof frame, File);
    // Nothing read means the file ended on a frame boundary. A file of 7585 bytes instead gives
    // two whole frames and then 1517 bytes, the cut-short case below.
    if (got == 0)
    {
        EndMet = true;
        DebugConsole->Output("Input playback reached the end of the record file after %d frames\n",
                             FramesRead);
        return;
    }
    // Never a part of a frame, nor one no runner wrote: the game keeps the state of the
    // last whole frame.
    if (got < sizeof frame)
    {
        StopPlayback("the record file ends inside a frame");
        return;
    }
    if (!InputRecord_Decode(frame, static_cast<int>(got), &InputState))
    {
        StopPlayback("the record file is damaged");
        return;
    }
    // Counted after a successful decode, so the messages give the number of frames that reached
    // the game.
    ++FramesRead;
}
