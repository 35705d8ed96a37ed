// The tunable limits of the runner, each once, with its unit. They stand in for the host
// running out (stack, memory) or bound what outside input can make the runner do; raising
// one is safe as long as the reason beside it still holds.
//
// Kept elsewhere: values the game format or the language fixes (the 300-byte call frame,
// the 255 breakpoint slots, the 32-deep event recursion, the 8191-character command line,
// the buffer size and alignment caps, the map's bucket cap), which are behaviour rather
// than tunables, and the base and host layers' own sizes, which cannot include runtime.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- script calls --------------------------------------------------------------------

// Arguments a call can pass (argument0 .. argument15), values; the VM and the tree
// interpreter keep this many slots.
constexpr int MAX_CALL_ARGUMENTS = 16;

// Runs of the VM nested through built-ins, runs; beyond it the run ends with
// "Stack overflow..." in place of the host stack running out.
constexpr int VM_MAX_NESTED_RUNS = 200;
// Open script calls within one VM run, calls; as above.
constexpr int VM_MAX_CALL_DEPTH = 65536;
// Tree-interpreter runs open at once (each script call nests one), runs; as above.
constexpr int TREE_MAX_NESTED_RUNS = 1000;

// ---- the VM stack --------------------------------------------------------------------

// Initial size and growth step of a run's value stack, bytes.
constexpr int VM_STACK_BLOCK = 16384;
// Free space kept below the stack pointer, bytes: every instruction fits in it, so only
// the loop checks for growth.
constexpr int VM_STACK_RESERVE = 1024;

// ---- compiling -----------------------------------------------------------------------

// How deep statements and expressions may nest in source, levels, and how tall the
// finished tree may be, levels (long operator chains nest in the tree without nesting in
// the parser). Both keep the recursive tree walkers well inside the host stack.
constexpr int PARSER_MAX_NESTING = 256;
constexpr int PARSER_MAX_TREE_HEIGHT = 1000;
// Longest text the post-pass folds number * text into, bytes. A longer one is left for the
// run to build (if it ever runs), so a short source cannot make the compiler, and the
// string table that keeps every folded text, hold gigabytes. One too long for any run is
// still folded, which refuses it at once.
constexpr double MAX_FOLDED_REPEAT_BYTES = 65536;

// ---- values --------------------------------------------------------------------------

// How deep arrays nest in the stored form, levels; a walk of a value's arrays never goes
// deeper.
constexpr int VALUE_NESTING_LIMIT = 256;
// Longest text number * text makes in the VM, bytes; longer is a run-time error.
constexpr size_t VM_MAX_REPEATED_STRING = size_t(1) << 30;
// Longest text number * text makes in the tree interpreter, bytes; longer is refused
// ("String too long.") rather than exhausting memory.
constexpr size_t TREE_MAX_REPEATED_TEXT = 0x7fffffff;

// ---- error reports -------------------------------------------------------------------

// Longest headline of a run-time error report, bytes.
constexpr size_t ERROR_HEADLINE_LIMIT = 32767;

// ---- data and world ------------------------------------------------------------------

// Highest position a ds_list accepts, entries: position + 1 and the growth cannot overflow.
constexpr int DS_LIST_MAX_POSITION = INT32_MAX / 2;
// Arrays inside arrays in a ds text form, levels: the reader recurses per level.
constexpr int DS_TEXT_MAX_ARRAY_DEPTH = 32;
// Largest zip entry unpacked, bytes (the size is the archive's claim).
constexpr uint64_t ZIP_ENTRY_LIMIT = uint64_t(1) << 30;
// How deep JSON containers nest, levels, in both directions: json-c's parser depth, and where
// encoding writes null; the converters recurse per level.
constexpr int JSON_NESTING_LIMIT = 256;
// Largest secure map file read, bytes: a saved map, not a blob.
constexpr int SECURE_MAP_FILE_LIMIT = 256 * 1024 * 1024;
// Largest motion-planning grid a script may make, cells (grids are H x V i32 cells).
constexpr int64_t MP_GRID_MAX_CELLS = int64_t(1) << 26;

// ---- services ------------------------------------------------------------------------

// Largest HTTP reply kept, bytes; a longer one ends the transfer with an error.
constexpr int HTTP_REPLY_LIMIT = 64 * 1024 * 1024;
// Largest request body sent, bytes; a longer one is cut there.
constexpr int HTTP_BODY_LIMIT = 64 * 1024 * 1024;

// Physics world sub-steps in one frame at the most, whatever the update speed asks.
constexpr float PHYSICS_MAX_SUBSTEPS = 1000;
