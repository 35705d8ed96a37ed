// Files and folders of the Linux layer: path texts, whole-file reads and writes, folder
// trees, searches and attribute bits, and a stdio stream that writes text files with CR LF.
//
// Paths here are plain '/' paths. Names coming from a game go through HostPath_FromGame
// first, which reads '\' as '/'.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// --- Path texts ---------------------------------------------------------------------------

// A game's file name as a path: every '\' becomes '/'. A null name gives the empty text.
std::string HostPath_FromGame(const char* name);

// The process's current folder, without a trailing '/' (just "/" at the root).
std::string HostPath_CurrentDirectory();

// An absolute path with "." and ".." folded and repeated '/' merged, taken relative to
// base when relative (base defaults to the current folder). No link is looked at, so the
// answer is purely textual, like the Windows full-path call. A trailing '/' is dropped.
std::string HostPath_Full(const std::string& path, const std::string& base = std::string());

// True when path names dir itself or lies below it, compared by whole components:
// "/tmpx/a" is not inside "/tmp". Both are taken as absolute normalised paths; a trailing
// '/' on dir is allowed.
bool HostPath_IsWithin(const std::string& path, const std::string& dir, bool ignoreCase = false);

// The part of path after dir and its separator ("" when path is dir); path must be within dir.
std::string HostPath_RestAfter(const std::string& path, const std::string& dir);

// dir and rest joined by exactly one '/'.
std::string HostPath_Join(const std::string& dir, const std::string& rest);

// The part before the last '/', "" when none; and the part after it.
std::string HostPath_Parent(const std::string& path);
std::string HostPath_Name(const std::string& path);

// --- Queries -------------------------------------------------------------------------------

bool HostFile_IsRegular(const std::string& path);   // exists and is neither folder nor device
bool HostFile_IsDirectory(const std::string& path); // exists and is a folder
int64_t HostFile_Size(const std::string& path);     // -1 when it does not open

// Attribute bits in the system's own numbering: 0x01 read-only, 0x02 hidden (a name
// beginning with '.'), 0x10 folder, 0x20 archive (any regular file); 0 when missing.
enum
{
    HOST_ATTR_READONLY = 0x01,
    HOST_ATTR_HIDDEN = 0x02,
    HOST_ATTR_SYSTEM = 0x04,
    HOST_ATTR_DIRECTORY = 0x10,
    HOST_ATTR_ARCHIVE = 0x20,
};
int HostFile_Attributes(const std::string& path);

// --- Whole files ---------------------------------------------------------------------------

// Reads the whole file. False when it does not open, a read fails or it holds more than
// maxSize bytes (a regular file that large is refused before anything is read).
bool HostFile_ReadAll(const std::string& path, std::vector<uint8_t>& out, size_t maxSize = SIZE_MAX);

// Writes size bytes to path so that the old file is replaced only by a whole new one:
// the bytes go to a fresh file beside it, which is renamed over path once it was written
// and closed without error. False (and path untouched) on any failure.
bool HostFile_WriteAtomic(const std::string& path, const void* data, size_t size);

// --- Folders -------------------------------------------------------------------------------

// Creates the folder and every missing parent; true when it is a folder afterwards.
bool HostFile_CreateDirectories(const std::string& path);

// Deletes the folder with everything in it, never following a link: a link met inside the
// tree is removed itself, and a path that is a link is not a folder to delete. Read-only
// entries are made writable first. Stops at the first entry that cannot go; true only when
// the folder itself was removed.
bool HostFile_DeleteTree(const std::string& path);

bool HostFile_Delete(const std::string& path); // a file (or link), not a folder
bool HostFile_Rename(const std::string& from, const std::string& to);

// Calls found(name, attributes) for every entry of dir whose name matches the wildcard
// pattern ('*' and '?', compared without regard to case; "*.*" matches every name).
// "." and ".." are never reported.
void HostFile_Find(const std::string& dir, const std::string& pattern,
                   const std::function<void(const std::string& name, int attributes)>& found);

// --- Streams -------------------------------------------------------------------------------

// A stdio file. In text mode LF is written as CR LF and CR LF reads back as LF, as the
// system's text streams do. Writes report short or failed writes.
class CHostFile
{
  public:
    CHostFile() = default;
    ~CHostFile();
    CHostFile(const CHostFile&) = delete;
    CHostFile& operator=(const CHostFile&) = delete;

    // mode: the stdio letters "r", "w", "a", with "+" ("b" and "t" are taken from text).
    // A mode with "w" replaces the file only at Close, and only when everything was written.
    bool Open(const std::string& path, const char* mode, bool text);
    bool Close(); // false when buffered data could not be written or put in place
    bool IsOpen() const { return m_file != nullptr; }

    bool Write(const void* data, size_t size); // false on a short write
    bool WriteText(const char* text);
    bool Flush();
    int ReadByte(); // next byte (text mode folds CR LF into LF), -1 at the end
    bool AtEnd();
    int64_t Tell();
    bool Seek(int64_t offset); // from the start
    int64_t Size();
    FILE* Handle() { return m_file; }

  private:
    FILE* m_file = nullptr;
    bool m_text = false;
    std::string m_path;     // while replacing: the file that the new one replaces at Close
    std::string m_tempPath; // while replacing: where the new content is written
};
