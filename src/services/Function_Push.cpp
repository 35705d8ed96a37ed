// Push notifications and the Windows 8 feature names. No notification service exists on
// this platform: the built-ins answer fixed values, and the push event list, the entry point
// of a platform service, is never filled here.

#include "base/Console.h"
#include "runtime/BuiltinFunction.h"
#include "services/Push.h"

#include <iterator>

namespace
{
// The one push built-in that writes to the console. Its four arguments are ignored and the answer
// is 0, where the others answer -1.
void F_PushLocalNotification(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    DebugConsole->Output("Push notification functionality not supported on this platform\n");
    VMValue_SetReal(result, 0);
}

// Shared by the get-first, get-next and cancel names. It answers -1 silently, so a script that
// walks the notifications finds none at its first step.
void F_PushMinusOne(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, -1);
}

// The argument counts matter although no routine reads an argument: they are what a script's call
// is held to. Keep them when editing.
const BuiltinRow PushRows[] = {
    {"push_local_notification", F_PushLocalNotification, 4},
    {"push_get_first_local_notification", F_PushMinusOne, 1},
    {"push_get_next_local_notification", F_PushMinusOne, 1},
    {"push_cancel_local_notification", F_PushMinusOne, 1},
};
// The count is declared outside this table, so a new row needs that constant raised too.
static_assert(std::size(PushRows) == PUSH_FUNCTION_COUNT);

// Serves every row of the table below. It touches no argument, which is why one routine can stand
// behind names taking from 0 to 8 of them, and it writes its message on each call.
void Win8_NotSupported(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    DebugConsole->Output("Windows8 functionality not supported\n");
    VMValue_SetReal(result, 0);
}

// Giving one of these names a real implementation means replacing its routine in the row; the name
// and the count can stay.
const BuiltinRow Win8Rows[] = {
    {"win8_livetile_tile_notification", Win8_NotSupported, 4},
    {"win8_livetile_tile_clear", Win8_NotSupported, 0},
    {"win8_livetile_badge_notification", Win8_NotSupported, 1},
    {"win8_livetile_badge_clear", Win8_NotSupported, 0},
    {"win8_livetile_queue_enable", Win8_NotSupported, 1},
    {"win8_appbar_enable", Win8_NotSupported, 1},
    {"win8_appbar_add_element", Win8_NotSupported, 6},
    {"win8_appbar_remove_element", Win8_NotSupported, 1},
    {"win8_share_image", Win8_NotSupported, 3},
    {"win8_share_screenshot", Win8_NotSupported, 2},
    {"win8_share_file", Win8_NotSupported, 3},
    {"win8_share_url", Win8_NotSupported, 3},
    {"win8_share_text", Win8_NotSupported, 3},
    {"win8_settingscharm_add_entry", Win8_NotSupported, 2},
    {"win8_settingscharm_add_html_entry", Win8_NotSupported, 3},
    {"win8_settingscharm_add_xaml_entry", Win8_NotSupported, 4},
    {"win8_settingscharm_set_xaml_property", Win8_NotSupported, 4},
    {"win8_settingscharm_get_xaml_property", Win8_NotSupported, 3},
    {"win8_settingscharm_remove_entry", Win8_NotSupported, 1},
    {"win8_search_enable", Win8_NotSupported, 1},
    {"win8_search_disable", Win8_NotSupported, 0},
    {"win8_search_add_suggestions", Win8_NotSupported, 1},
    {"win8_device_touchscreen_available", Win8_NotSupported, 0},
    {"win8_secondarytile_pin", Win8_NotSupported, 8},
    {"win8_secondarytile_delete", Win8_NotSupported, 1},
    {"win8_secondarytile_badge_notification", Win8_NotSupported, 2},
    {"win8_livetile_notification_begin", Win8_NotSupported, 1},
    {"win8_livetile_notification_secondary_begin", Win8_NotSupported, 2},
    {"win8_livetile_notification_expiry", Win8_NotSupported, 1},
    {"win8_livetile_notification_tag", Win8_NotSupported, 1},
    {"win8_livetile_notification_text_add", Win8_NotSupported, 1},
    {"win8_livetile_notification_image_add", Win8_NotSupported, 1},
    {"win8_livetile_notification_end", Win8_NotSupported, 0},
};
// Holds the table to its declared size, so a dropped name stops the build instead of turning up as
// an unknown function in a script.
static_assert(std::size(Win8Rows) == WIN8_FUNCTION_COUNT);
} // namespace

// Registers the push names only. The Windows 8 names have their own entry point below, so either
// group can be set up without the other.
void InitPushFunctions()
{
    DebugConsole->Output("InitPushFunctions...");
    BuiltinFunction_RegisterRows(PushRows);
}

void InitWin8Functions()
{
    BuiltinFunction_RegisterRows(Win8Rows);
}
