// Plays a package in-process on a real game window (the offscreen driver), with the
// runner's own pump and step: before each step the test pushes SDL events onto SDL's
// queue, the pump hands them to the input layer, and IO_Update takes them into the
// step. What the game printed comes back as lines.
#pragma once

#include "support/PackageWriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct InputPlayResult
{
    bool prepared = false;
    int steps = 0;
    std::vector<std::string> lines;
};

// before(step) runs before the pump of step 0, 1, ...
InputPlayResult Input_Play(const CPackageWriter& package, int steps, const std::function<void(int)>& before);

// SDL events as the window system would deliver them.
void Push_Key(int32_t sdlKey, bool down, bool repeat = false, uint16_t mod = 0);
void Push_Text(const char* utf8);
void Push_Motion(int x, int y);
void Push_Button(int sdlButton, bool down, int x, int y);
void Push_Wheel(int dy);

// A one-object, one-room package whose object has these events.
CPackageWriter Input_Package(std::vector<PackageEvent> events);
std::string Say(const std::string& expression);
PackageEvent Game_Event(int type, int subtype, const std::string& source);
