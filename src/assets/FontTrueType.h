// The FreeType library handle shared by every TrueType font.
#pragma once

// Starts the library once; false (with the console message) when it cannot start.
bool Font_InitFreeType();
// Ends the library; every TrueType font must be gone first.
void Font_DoneFreeType();
