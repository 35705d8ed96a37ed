/*
 * Connects the service module to the input, drawing, script and relaunch code of the layers above
 * it. ServiceHost_Install fills one table of callbacks with the small adapters here and hands it
 * over, then sets the network and purchase event runners. The adapters keep no state of their own;
 * they act on the virtual key slots, the pointer state, AppSurfaceSettings and PlayerRunRequest.
 */
#include "app/ServiceHost.h"

#include "app/ProcessEntry.h"
#include "app/Runner.h"
#include "input/InputState.h"
#include "input/VirtualKey.h"
#include "runtime/Value.h"
#include "services/Services.h"
#include "services/iap/IAP.h"
#include "services/net/Network.h"
#include "world/Script.h"
#include "world/StepStages.h"
#include "world/RoomDraw.h"

namespace
{

// Handles are the slot number plus one, so slot 0 becomes handle 1 and 0 is left to mean that no
// slot was free. The new key is in use but not yet visible; VirtualKeyShow sets that flag
// separately.
int VirtualKeyAdd(int x, int y, int w, int h, int key)
{
    VirtualKey* k = VirtualKey_Alloc();
    if (k == nullptr) return 0;
    k->x1 = x;
    k->y1 = y;
    k->w = w;
    k->h = h;
    k->x2 = x + w;
    k->y2 = y + h;
    k->key = key;
    k->u = k->v = 0;
    k->button = 0;
    k->flags = VIRTUAL_KEY_IN_USE;
    return k->slot + 1;
}

bool VirtualKeyDelete(int handle)
{
    // Handle 0 turns into slot -1, so this relies on VirtualKey_Slot answering null for slots out
    // of range.
    if (VirtualKey_Slot(handle - 1) == nullptr) return false;
    VirtualKey_Free(handle - 1);
    return true;
}

// A free slot is no key: making it visible would also take it out of the free slots.
bool VirtualKeyShow(int handle, bool visible)
{
    VirtualKey* k = VirtualKey_Slot(handle - 1);
    if (k == nullptr || (k->flags & VIRTUAL_KEY_IN_USE) == 0) return false;
    if (visible)
        k->flags |= VIRTUAL_KEY_VISIBLE;
    else
        k->flags &= static_cast<uint16_t>(~VIRTUAL_KEY_VISIBLE);
    return true;
}

// Kind 1 asks for a press, 2 for a release, and other values for the current state.
bool MouseButton(int kind, int button, int device)
{
    switch (kind)
    {
    case 1:
        return IO_MouseButtonPressedState(button, device);
    case 2:
        return IO_MouseButtonReleasedState(button, device);
    default:
        return IO_MouseButtonState(button, device);
    }
}

int MouseRoom(int axis, int device)
{
    // Zeroed first, so the result is 0 if the call below writes no position.
    float x = 0, y = 0;
    IO_MousePositionInRoom(&x, &y, device);
    return Real_RoundInt32(axis == 0 ? x : y);
}

int MouseWindow(int axis, int device)
{
    // The device indexes the arrays directly, so it must be checked first.
    if (device < 0 || device >= IO_MOUSE_DEVICES) return 0;
    return axis == 0 ? DeviceMouseX[device] : DeviceMouseY[device];
}

// Only records the request; the running game continues, and Runner_Relaunch acts on it after the
// shutdown.
void PlayerRun(const char* game, const char* exitGame, const char* folder)
{
    PlayerRunRequest.pending = true;
    PlayerRunRequest.game = game;
    PlayerRunRequest.hasExit = true;
    PlayerRunRequest.exitGame = exitGame;
    PlayerRunRequest.saveFolder = folder;
}

} // namespace

void ServiceHost_Install()
{
    ServiceHostSeams seams;
    seams.virtualKeyAdd = VirtualKeyAdd;
    seams.virtualKeyDelete = VirtualKeyDelete;
    seams.virtualKeyShow = VirtualKeyShow;
    seams.mouseButton = MouseButton;
    seams.mouseRoom = MouseRoom;
    seams.mouseWindow = MouseWindow;
    seams.guiUpdateMatrix = GUI_UpdateMatrix;
    // The seam's flag has the opposite sense: true calls SetReleaseMode(false), which selects the
    // argument-checking grid accessors.
    seams.setReleaseMode = [](bool checked) { SetReleaseMode(!checked); };
    seams.applicationSurfaceDrawEnable = [](bool on) { AppSurfaceSettings.drawEnabled = on; };
    // The room drawing keeps the size of a surface that is on now for its next frame.
    seams.applicationSurfaceEnable = [](bool on) { AppSurfaceSettings.enabled = on; };
    seams.applicationSurfaceIsEnabled = [] { return AppSurfaceSettings.enabled; };
    seams.playerRun = PlayerRun;
    // Script_Execute takes the result before the arguments, the reverse of the seam's order.
    seams.runScript = [](int script, int argc, VMValue* args, VMValue* result)
    { return Script_Execute(script, nullptr, nullptr, argc, result, args); };
    Services_SetHostSeams(seams);
    Network_SetEventRunner(Run_NetworkEvent);
    IAP_SetEventRunner(Run_IapEvent);
}
