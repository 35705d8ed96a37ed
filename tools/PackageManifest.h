// The package tool's input: a folder holding manifest.txt and the script files it
// names. Every piece of code goes into the package as source text.
//
// manifest.txt, one statement a line ('#' starts a comment):
//   game <name>                        project and display name
//   window <width> <height>            window size
//   colour <0xBBGGRR>                  window colour
//   speed <n>                          speed of rooms that give none
//   constant <name> <value text>
//   script <name> <file>
//   object <name> [sprite <sprite>] [depth <n>] [parent <object>] [persistent] [invisible] [solid]
//     event <kind> [<number>] <file>   kind: create destroy alarm step step_begin step_end
//                                      collision keyboard mouse other draw draw_gui
//                                      keypress keyrelease, or two numbers
//   timeline <name>
//     moment <step> <file>
//   audio                              sounds play through the audio system
//   sound <name> tone <hz> <ms>        a generated square tone
//   sound <name> tune <ms> <hz>...     square notes, each <ms> long, one after another (0 a rest)
//   sprite <name> rect|circle|ring <w> <h> <0xRRGGBB> [origin <x> <y>]
//                                      a one-frame sprite drawn from the shape, with a
//                                      precise mask; note the colour is written RRGGBB
//   vector_sprite <name> rect|circle|triangle <w> <h> <0xRRGGBB> [origin <x> <y>]
//                                      a one-frame vector sprite of the shape filling the box,
//                                      anti-aliased when drawn so, with a precise mask
//   sprite <name> skeleton <json> <atlas> [<png>]
//                                      a skeleton sprite from a skeleton text, its atlas text
//                                      and the atlas page's PNG (page size from the PNG, else
//                                      the atlas's "size:")
//   room <name> [<width> <height>] [speed <n>] [colour <0xBBGGRR>] [persistent]
//     creation <file>                  the room's creation code
//     instance <object> <x> <y> [<file>]
// Statements indented under object, timeline and room belong to the last one.
// A <file> is script text, named <something>.script by convention (the demo does so);
// the builder reads it whatever its name.
//
// `tools/runner_pack <folder> <package>` builds a source-text package from a manifest and script
// files (format in `tools/PackageManifest.h`), on the package writer of
// `tests/support/PackageWriter.h`; `make run` packs and plays `examples/demo`.
#pragma once

#include "support/PackageWriter.h"

#include <string>

// Reads folder/manifest.txt into the writer; false with the reason in error.
bool PackageManifest_Read(const std::string& folder, CPackageWriter& writer, std::string& error);
