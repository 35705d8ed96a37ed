// Hands the service module what its device, display and player built-ins reach above its
// layer (virtual keys, the per-device pointer, the GUI transform, the application surface,
// the release mode and the relaunch request).
#pragma once

// Installs the seams; run once at pre-initialisation.
void ServiceHost_Install();
