// The physics tests play whole games in the test process with the world tests' harness.
#include "world/GameHarness.cpp" // NOLINT(bugprone-suspicious-include)
