// The GUI-size settings that display_set_gui_size and display_set_gui_maximise write and
// the GUI transform reads. Main thread only.
#pragma once

#include <cstdint>

// An offset that was not set.
constexpr float GUI_OFFSET_UNSET = 2147483648.0f;

struct GuiSizeSettings
{
    int32_t width = -1, height = -1; // -1: the window's own size
    float offsetX = GUI_OFFSET_UNSET, offsetY = GUI_OFFSET_UNSET;
    float scaleX = 1, scaleY = 1;
    bool maximise = false;
    bool transformActive = false;
};
extern GuiSizeSettings GuiSize;
