// The table of the ten best scores with the players' names, kept in "hiscore.dat" in the
// save area: read when the built-ins are registered, written at shutdown when an add changed
// it. Rows are numbered 1 (the best) to 10.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int HIGHSCORE_ROWS = 10;

// Every row = (placeholder name, 0).
void Highscore_Init();
// Reads "hiscore.dat" from the save area (the one the game header names until start-up has
// set it).
void Highscore_Load();
// Writes "hiscore.dat" when an add changed the table since it was last read or written.
void Highscore_SaveIfChanged();
// The file named in the save area; a missing, foreign or damaged file leaves the rows as
// they are (rows before damage are taken).
void Highscore_ReadFile(const char* name);
void Highscore_WriteFile(const char* name);
// The file's bytes, and reading them (what ReadFile does once the file is read).
std::vector<uint8_t> Highscore_Serialise();
void Highscore_ReadBytes(const uint8_t* data, size_t size);

void Highscore_Set(int row, const char* name, int32_t score);
// Placeholder rows; the table is not marked changed.
void Highscore_Clear();
// Puts the score on its row below equal scores; a null name leaves the row without one.
void Highscore_Add(const char* name, int32_t score);
// Rows outside 1 to 10 answer 0 and an empty name.
int32_t Highscore_Value(int row);
std::string Highscore_Name(int row);
bool Highscore_Changed();
void Highscore_SetPlaceholder(const char* name);

// The rows in the box: names at the left in the current font, colour and alignment, scores
// right-aligned at the right edge, ten rows from the top.
void Highscore_Draw(double x1, double y1, double x2, double y2);

// Display settings the table's built-ins keep; nothing shows the table itself.
struct HighscoreDisplay
{
    uint32_t background = 0;
    bool border = false;
    uint32_t colour1 = 0, colour2 = 0;
    std::string font = "Times New Roman";
    int size = 12;
    std::string caption = "Top Ten Players";
    std::string closeHint = "press <Escape> to close";
};
extern HighscoreDisplay HighscoreSettings;
