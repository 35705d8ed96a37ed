// The stages of one game step: which instances get which event, in which order.
//
// `Run_WorldStep` is the world's part of a game step (the per-instance update, the stages with
// the pending changes applied after each, the removal of destroyed instances, draw events and
// the background scroll); the frame loop calls it after input and services. `World_ApplyPending`
// applies the pending lists.
#pragma once

#include <cstdint>

class CInstance;

// The mouse position in room coordinates of this and of the previous mouse stage.
extern float MousePositionX, MousePositionY;
extern float PreviousMousePositionX, PreviousMousePositionY;

using DispatchTest = bool (*)(CInstance* instance);

// The list dispatch most stages share: one pass over the objects listed for
// (type, subtype), each object's own instances in list order.
void Run_DispatchByList(int type, int subtype, DispatchTest test);
void Run_StepEvents(int subtype);
void Run_Alarms();
void Run_Keyboard();
void Run_Joystick();
void Run_Mouse();
// True when the room's physics world stepped (then collisions are skipped).
bool Run_Motion(bool anyPath);
void Run_OutsideAndBoundary();
void Run_Collisions();
void Run_AsyncEvents();
// Other-event 66 on every instance that handles it (a purchase event, iap_data set).
void Run_IapEvent();
// Other-event 68 of the network poll: the data form runs on every listed instance, the
// connection form through the pending-room rule of PerformEventInstance.
void Run_NetworkEvent(bool dataEvent);
void Run_AsyncEvent(int subtype);
// The walk of Run_AsyncEvents with each event's subtype handed to dispatch, in place of
// the instances, while async_load holds the event's map: the seam through which the
// asynchronous records are tested against the step's own pump. Only subtypes that
// reach instances are handed on.
using AsyncEventDispatch = void (*)(int subtype, void* context);
void Run_AsyncEventsThrough(AsyncEventDispatch dispatch, void* context);

// Applies the pending instance changes the stage queued.
void World_ApplyPending();

// The world's part of a game step, after input and services: the per-instance
// update, the stages (each followed by the pending changes and a stop when a
// room change is pending), removal of destroyed instances, drawing and the
// background scroll. False when a room change stopped the step.
bool Run_WorldStep();
