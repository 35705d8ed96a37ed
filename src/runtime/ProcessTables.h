// The process-wide tables that exist before the process entry and are released after
// it returns: their initial state, and the order of set-up and release. Each
// subsystem adds the rows of its tables to the list in ProcessTables.cpp.
#pragma once

// Sets every table to its initial state, in list order. Runs from a static
// initialiser right after the memory manager's; a second call does nothing until
// the tables have been released.
void ProcessTables_Init();
// Releases the tables, last row first. Runs at process exit.
void ProcessTables_Teardown();
