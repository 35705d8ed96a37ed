// Fonts for the font and text tests: a package font on a raw texture page, loaded through
// the loader's chunk walk, and the TrueType face the tests ship (copied from the installed
// DejaVu package into a scratch program folder).
#pragma once

#include "support/PackageWriter.h"

#include <cstdint>
#include <string>
#include <vector>

// A 64 x 16 page: glyph 'A' a white 4 x 8 block at (24, 0), 'B' one at (8, 0) with a hole in
// its middle row, '#' (a literal hash) at (16, 0); space has no pixels. Each advances by 6.
CPackageWriter FontTestPackage();
// Loads the package's image and runs its chunks; false with the damage when it fails.
bool FontTest_Load(const CPackageWriter& package, std::string* error = nullptr);
// The loaded image goes, with the fonts.
void FontTest_Unload();

// The raw page blob of w x h pixels.
std::vector<uint8_t> RawPage(int w, int h, const std::vector<uint32_t>& pixels);

// The DejaVu Sans face the tests use.
constexpr const char* TEST_FACE_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::vector<uint8_t> FontTest_FaceBytes();
