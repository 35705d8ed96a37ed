// The process-wide tables that exist before the process entry and are released after
// it returns: their initial state, and the order of set-up and release. Each
// subsystem adds the rows of its tables to the list in ProcessTables.cpp.
//
// Process-wide tables (`src/runtime/ProcessTables.cpp`) are set up by a static initialiser right
// after the memory manager's and released at exit in reverse order; each subsystem adds its rows
// there. The consoles, the random state and the CRC table are constant-initialised, so they work
// even in earlier static initialisers.
#pragma once

// Sets every table to its initial state, in list order. Runs from a static
// initialiser right after the memory manager's; a second call does nothing until
// the tables have been released.
void ProcessTables_Init();
// Releases the tables, last row first. Runs at process exit.
void ProcessTables_Teardown();
