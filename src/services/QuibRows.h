// The online-service rows of the service module, in the module's order within each group;
// `InitQuibFunctions` registers each group at its place around the URL and device rows.
#pragma once

#include "runtime/BuiltinFunction.h"

// Achievements, leaderboards and cloud saves: before the URL rows.
extern const BuiltinRow QuibAchievementCloudRows[47];
// Advertising, ratings, the social-network client, analytics, live tiles and the other
// stubs: after the URL rows.
extern const BuiltinRow QuibServiceStubRows[84];
