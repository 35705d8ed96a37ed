/*
 * Runs the service module's step and shutdown work and keeps the pause flags and the host's
 * callbacks. A pause request waits until the next Services_Step makes it visible, and the step
 * after that clears it.
 */
#include "services/Services.h"

#include "base/Console.h"
#include "services/Push.h"
#include "services/ServicePlatform.h"
#include "services/steam/AchievementCache.h"

namespace
{
bool PausePending = false;
bool PausedThisStep = false;
ServiceHostSeams Host;

void UpdatePauseEvent()
{
    // A new request is looked at first, so one made during a paused step keeps the pause for
    // another step.
    if (PausePending)
    {
        DebugConsole->Output("Pause event has been registered for this frame\n");
        PausedThisStep = true;
        PausePending = false;
    }
    else if (PausedThisStep)
    {
        DebugConsole->Output("Pause event has been unregistered\n");
        PausedThisStep = false;
    }
}
} // namespace

void Services_Step()
{
    ServicePlatform_Step();
    AchievementCache_Step();
    UpdatePauseEvent();
}

void Services_End()
{
    AchievementCache_Save();
    ServicePlatform_End();
    Push_FreeAll();
}

void Services_SetHostSeams(const ServiceHostSeams& seams)
{
    Host = seams;
}

void RegisterPauseEvent()
{
    PausePending = true;
}

int GetPlatformType()
{
    return 0;
}

const ServiceHostSeams& Services_Host()
{
    return Host;
}

bool Services_PausedThisStep()
{
    return PausedThisStep;
}
