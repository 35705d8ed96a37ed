// The OpenGL 3.3 core device. Every target is a framebuffer object, the back buffer
// too; clip space runs upper-left with depth from zero to one, so rows in memory are
// top first on every target, and Present copies the back buffer to the window flipped.
#pragma once

#include "render/Device.h"

// Makes the device in the game window's current context with a back buffer of that
// size; null (after a message on the debug console) when the context lacks what the
// device needs. The caller owns the result.
CDevice* GLDevice_Create(int width, int height);
