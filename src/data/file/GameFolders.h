// The folders of the running game: the runner's own path, the game's program folder
// and its save folder, each worked out once and cached until the pass ends.
#pragma once

#include <string>

extern std::string ExecutablePathCache;
extern std::string ProgramDirectoryCache;
extern bool ProgramDirectoryCached;
extern std::string SaveDirectoryCache;
extern bool SaveDirectoryCached;

// The runner's own file path.
const std::string& GetExecutablePath();
// The folder of the game file with a trailing '/'.
const std::string& GetProgramDirectory();
// The game's save folder with a trailing '/', or null when there is no base folder.
const char* GetSaveDirectory();
