// CD audio through the media-command layer; every operation is a fixed sequence of commands.
#pragma once

void Cd_Init();
bool Cd_Present();
int Cd_Number();
bool Cd_Playing();
bool Cd_Paused();
int Cd_Track();
int Cd_Length();
int Cd_TrackLength(int track);
int Cd_Position();
int Cd_TrackPosition();
void Cd_Play(int first, int last);
void Cd_Stop();
void Cd_Pause();
void Cd_Resume();
void Cd_SetPosition(int ms);
void Cd_SetTrackPosition(int ms);
void Cd_OpenDoor();
void Cd_CloseDoor();
