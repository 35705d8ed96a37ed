/*
 * Turns window events into writes on PendingInputState, where they wait for IO_Update. Held state
 * follows the latest event, while the key handlers' pressed and released marks stay until the
 * hand-over, so a key tapped between two updates is still seen. Left-button events also fill
 * WindowPointerSlots[0].
 */
#include "input/InputHandlers.h"

#include "input/InputState.h"

void IO_OnKeyDown(int vk, int, bool repeat)
{
    int key = IO_MapKey(vk);
    if (key < 0 || key >= IO_KEY_COUNT) return;
    PendingInputRecord& p = PendingInputState;
    p.lastKey = key;
    p.key = key;
    // A press counts on the change from up to down, and an auto-repeat is not one.
    if (p.keyDown[key] != 1 && !repeat) p.keyPressed[key] = 1;
    p.keyDown[key] = 1;
}

void IO_OnKeyUp(int vk, int)
{
    int key = IO_MapKey(vk);
    if (key < 0 || key >= IO_KEY_COUNT) return;
    PendingInputRecord& p = PendingInputState;
    // With A held and then B, letting A go leaves key at B.
    if (p.key == key) p.key = 0;
    p.keyDown[key] = 0;
    p.keyReleased[key] = 1;
}

void IO_OnChar(unsigned unit)
{
    PendingInputRecord& p = PendingInputState;
    p.lastChar = static_cast<uint16_t>(unit);
    // A full text restarts from its last character.
    if (p.textCount >= IO_TEXT_UNITS - 2)
    {
        p.text[0] = p.text[p.textCount - 1];
        p.text[1] = 0;
        p.textCount = 1;
    }
    // Backspace on an empty text drops to the test below, which keeps control characters out of
    // the text though lastChar has them.
    if (unit == 8 && p.text[0] != 0)
    {
        if (p.textCount > 0) --p.textCount;
        p.text[p.textCount] = 0;
        return;
    }
    if (unit < 32)
    {
        p.text[p.textCount] = 0;
        return;
    }
    p.text[p.textCount++] = static_cast<uint16_t>(unit);
    p.text[p.textCount] = 0;
}

void IO_OnMouseDown(int button, int x, int y)
{
    if (button < 1 || button > IO_MOUSE_BUTTONS) return;
    PendingInputRecord& p = PendingInputState;
    int b = button - 1;
    if (p.buttonDown[b] == 0) p.buttonPressed[b] = 1;
    p.lastButton = button;
    p.button = button;
    p.buttonDown[b] = 1;
    if (button == 1)
    {
        WindowPointerSlots[0].x = x;
        WindowPointerSlots[0].y = y;
        WindowPointerSlots[0].spare[1] = 0;
        WindowPointerSlots[0].state = 0x80000003u;
    }
}

void IO_OnMouseUp(int button, int x, int y)
{
    if (button < 1 || button > IO_MOUSE_BUTTONS) return;
    PendingInputRecord& p = PendingInputState;
    int b = button - 1;
    p.button = 0;
    p.buttonDown[b] = 0;
    // A press not yet handed over is dropped, so a click made wholly between two updates arrives
    // as a release alone.
    p.buttonPressed[b] = 0;
    p.buttonReleased[b] = 1;
    if (button == 1)
    {
        WindowPointerSlots[0].x = x;
        WindowPointerSlots[0].y = y;
        WindowPointerSlots[0].spare[1] = 0;
        WindowPointerSlots[0].state = 0;
    }
}

void IO_OnMouseMove(int x, int y)
{
    PendingInputState.pointerX = x;
    PendingInputState.pointerY = y;
}

void IO_OnWheelUp(int, int, int, int* handled)
{
    // A flag and not a count: three notches before the next update read as one.
    PendingInputState.wheelUp = 1;
    if (handled != nullptr) *handled = 1;
}

void IO_OnWheelDown(int, int, int, int* handled)
{
    PendingInputState.wheelDown = 1;
    if (handled != nullptr) *handled = 1;
}
