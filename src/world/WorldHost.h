// Connects the script runtime to the world: the runtime host that answers the
// virtual machine's questions about instances, objects, scripts and events, the
// script lookup of the function table and the built-in variable lists.
#pragma once

// Installs the world's hooks; run once at pre-initialisation, before the
// built-in variable table is initialised.
void World_Install();
