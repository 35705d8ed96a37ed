// The media-command layer: command strings as the legacy sound path and the cd_* built-ins
// send them ("open \"file\" type mpegvideo alias MediaFile1", "play MediaFile1 repeat",
// "status cdaudio media present", ...). MP3 files play through mpg123 into OpenAL; there is
// no CD drive, so cdaudio answers that no disc is present.
#pragma once

#include <string>

// Runs one command; 0 on success with the answer in answer (may be null), else an error
// code whose text Mci_ErrorText gives.
int Mci_SendString(const char* command, std::string* answer);
std::string Mci_ErrorText(int error);
// Quotes a file name for a command so that nothing in it can change the command; empty
// when the name cannot be quoted (it holds a quote or a control character).
std::string Mci_QuotePath(const std::string& path);
// Keeps the players fed; the legacy tick calls it each frame.
void Mci_Tick();
// Closes every device (shutdown).
void Mci_CloseAll();
