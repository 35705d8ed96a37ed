// The window's input handlers: the only way window events reach the input state.
// Each writes the pending state and returns; the next IO_Update hands it over.
#pragma once

// vk is the system's virtual-key code; modifiers (1 Shift, 2 Alt, 4 Ctrl) are passed
// along but not used; repeat is set for an auto-repeat of a key already down.
void IO_OnKeyDown(int vk, int modifiers, bool repeat);
void IO_OnKeyUp(int vk, int modifiers);
// One UTF-16 code unit; a character outside the basic plane comes as two calls.
void IO_OnChar(unsigned unit);
// button 1 left, 2 right, 3 middle; position in window client coordinates.
void IO_OnMouseDown(int button, int x, int y);
void IO_OnMouseUp(int button, int x, int y);
// Pointer moves store the position only.
void IO_OnMouseMove(int x, int y);
// handled is set to 1.
void IO_OnWheelUp(int keys, int x, int y, int* handled);
void IO_OnWheelDown(int keys, int x, int y, int* handled);
