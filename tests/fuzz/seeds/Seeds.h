// The seed maker's pieces: each writes one family of seeds as (name, bytes) pairs that the
// main program files under a target's folder.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using SeedBytes = std::vector<uint8_t>;
using SeedList = std::vector<std::pair<std::string, SeedBytes>>;

// PNGs of every colour type and bit depth (one interlaced, one with a transparent colour),
// baseline and progressive JPEGs in colour and grey, still and two-frame GIFs.
SeedList Seeds_Images();

// Stored values and variable lists in the saved form, and saved games of a small world.
SeedList Seeds_StoredValues();
SeedList Seeds_VariableLists();
SeedList Seeds_SavedGames();

// Texts the ds containers and the map write, and JSON texts.
SeedList Seeds_DsTexts();
SeedList Seeds_JsonTexts();
