/*
 * Defines the single shared instance of the GUI-size settings, starting from its defaults.
 */
#include "render/GuiSize.h"

GuiSizeSettings GuiSize;
