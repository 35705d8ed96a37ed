// The platform rows of the miscellaneous module, in the module's order within each
// group; the module registers each group at its place.
#pragma once

#include "runtime/BuiltinFunction.h"

extern const BuiltinRow PlatformWindowRows[2];  // window_handle, window_device
extern const BuiltinRow PlatformProgramRows[2]; // set_program_priority, set_application_title
extern const BuiltinRow
    PlatformClipboardRows[3]; // clipboard_has_text, clipboard_set_text, clipboard_get_text
