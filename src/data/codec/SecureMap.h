// Secure map files (`data/codec/SecureMap.h`): 80 hexadecimal digits (two SHA-1 digests of
// labelled copies of the machine identifier) and the Base64 of the JSON text and its zero byte.
// The identifier comes through `SecureMap_SetMachineIdSource`, which the service module installs
// at start-up; without it nothing is saved and nothing loads. ## Services (src/services/)
#pragma once

// Secure map files: a ds_map's JSON text in Base64 behind an 80-character header that only
// the machine that wrote the file computes again. The header binds the file to the machine;
// it does not encrypt it.

#include <string>

constexpr int SECURE_MAP_HEADER_SIZE = 80;

// The machine identifier the header is made from; installed by the platform layer at
// start-up. False when there is none.
using SecureMapIdSource = bool (*)(std::string* out);
void SecureMap_SetMachineIdSource(SecureMapIdSource source);

// The 80 lowercase hexadecimal digits of this machine's header; false (out empty) while
// no identifier source is installed or it has no identifier.
bool ComputeSecureMapHeader(std::string* out);
// True when the 80 characters equal this machine's header.
bool CheckSecureMapHeader(const char* first80);

// ds_map_secure_save: false when nothing was written (no map, no identifier, write failed).
bool SecureMap_Save(int mapId, const char* name);
// ds_map_secure_load: a new map's id, or -1 (missing, short or foreign file, bad content).
int SecureMap_Load(const char* name);
