// Connects the script runtime to the world: the runtime host that answers the
// virtual machine's questions about instances, objects, scripts and events, the
// script lookup of the function table and the built-in variable lists.
#pragma once

// Installs the world's hooks; run once at pre-initialisation, before the
// built-in variable table is initialised.
void World_Install();

// Empties the script, timeline, object and room tables before the load walk
// (the room order read from the header is kept).
void World_ResetTables();

// Frees the world's tables at shutdown, in order: the runtime rooms and every
// instance, the carried instances, the room templates, the event lists and the
// objects, the scripts, the library code and the timelines.
void World_Shutdown();
