// Push notifications: the push_* built-ins and the push event list a platform's notification
// service fills; the Windows 8 feature names, registered as stubs.
#pragma once

constexpr int PUSH_FUNCTION_COUNT = 4;
constexpr int WIN8_FUNCTION_COUNT = 33;

// Last of the "Shaders.." module step.
void InitPushFunctions();
// After InitQuibFunctions in the "Quib.." step.
void InitWin8Functions();

// A platform notification service's entry point (any thread): links the event at the head
// of the list under its lock. Nothing calls it on this platform.
void Push_QueueEvent(bool flag, int type, const char* text);
// The asynchronous-event pump, right after the purchase events; nothing to raise here.
void Push_ProcessEvents();
// The events in the list (tests), and freeing them (shutdown, tests).
int Push_QueuedCount();
void Push_FreeAll();
