// Name and version the runner reports about itself.
#pragma once

const char* BuildInfo_ProgramName();
const char* BuildInfo_Version();
