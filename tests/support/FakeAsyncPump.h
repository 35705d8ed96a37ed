#pragma once

// A stand-in for the world's per-step asynchronous-event pump: the same walk over
// AsyncList, with the event dispatch replaced by a callback that sees async_load.

#include "data/AsyncEvent.h"

#include <functional>

// Called for each event subtype that would be dispatched (60-64, 67, 69-75) while
// AsyncLoadMap holds the event's map.
using FakeAsyncFire = std::function<void(int subtype)>;

void FakeAsync_ProcessEvents(const FakeAsyncFire& fire);
