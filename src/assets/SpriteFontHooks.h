// The sprite table's routines in the form a sprite font asks for them; the font module takes
// these as its default hooks.
#pragma once

#include "assets/Font.h"

FontSpriteHooks SpriteFont_TableHooks();
