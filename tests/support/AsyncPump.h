#pragma once

// The step's own asynchronous-event pump, with the events handed to a callback that
// sees async_load in place of the instances.

#include "world/StepStages.h"

#include <functional>

inline void AsyncPump_Run(const std::function<void(int subtype)>& fire)
{
    Run_AsyncEventsThrough([](int subtype, void* context)
                           { (*static_cast<const std::function<void(int)>*>(context))(subtype); },
                           const_cast<std::function<void(int)>*>(&fire));
}
