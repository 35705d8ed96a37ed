/*
 * Works on paths as plain text and on files through POSIX calls and stdio. The path functions
 * never touch the disk, except that a relative path without a base asks for the current folder.
 * Whole-file writes and streams opened with "w" share one scheme: content goes to a fresh file
 * beside the target, and a rename puts it in place at the end. Deleting a tree works through open
 * folder descriptors, so links are removed and not entered. Failures come back as false, -1, 0 or
 * an empty result, not as exceptions of this code's own.
 */
#include "host/HostFiles.h"

#include <cstdio>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// --- Path texts ---------------------------------------------------------------------------

std::string HostPath_FromGame(const char* name)
{
    std::string s = name ? name : "";
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string HostPath_CurrentDirectory()
{
    std::vector<char> buf(PATH_MAX);
    while (getcwd(buf.data(), buf.size()) == nullptr)
    {
        // ERANGE means the buffer was too small, so it doubles until it has passed 1 MiB. Any
        // other error, such as a current folder that was deleted, gives the root.
        if (errno != ERANGE || buf.size() > (1u << 20)) return "/";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

std::string HostPath_Full(const std::string& path, const std::string& base)
{
    std::string whole;
    if (!path.empty() && path[0] == '/')
        whole = path;
    else
        whole = (base.empty() ? HostPath_CurrentDirectory() : base) + "/" + path;

    // Components are kept as a stack: "/a/./b//../c" pushes a and b, skips "." and the empty part,
    // pops b at ".." and pushes c, giving "/a/c".
    std::vector<std::string> parts;
    size_t i = 0;
    // The bound includes whole.size() so that the last component goes through the same code; after
    // a trailing '/' it is merely an empty part.
    while (i <= whole.size())
    {
        size_t j = whole.find('/', i);
        if (j == std::string::npos) j = whole.size();
        std::string part = whole.substr(i, j - i);
        if (part.empty() || part == ".")
        {
        }
        else if (part == "..")
        {
            // At the root ".." has nothing to pop and stays at the root.
            if (!parts.empty()) parts.pop_back();
        }
        else
            parts.push_back(part);
        i = j + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

static std::string StripTrailingSlash(const std::string& dir)
{
    std::string d = dir;
    // Stops at one character so that "/" itself survives.
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    return d;
}

bool HostPath_IsWithin(const std::string& path, const std::string& dir, bool ignoreCase)
{
    std::string d = StripTrailingSlash(dir);
    if (d.empty()) return false;
    // The root needs its own case: the separator test at the end would look for a second '/' after
    // it.
    if (d == "/") return !path.empty() && path[0] == '/';
    if (path.size() < d.size()) return false;
    int cmp = ignoreCase ? strncasecmp(path.c_str(), d.c_str(), d.size())
                         : strncmp(path.c_str(), d.c_str(), d.size());
    if (cmp != 0) return false;
    // The character after the prefix must be a separator, otherwise "/saves2" would count as
    // inside "/saves".
    return path.size() == d.size() || path[d.size()] == '/';
}

std::string HostPath_RestAfter(const std::string& path, const std::string& dir)
{
    // Uses the same stripping as HostPath_IsWithin so the lengths agree: "/a/b/c" after "/a/b/"
    // drops 4 + 1 characters and leaves "c".
    std::string d = StripTrailingSlash(dir);
    if (d == "/") return path.size() > 1 ? path.substr(1) : std::string();
    if (path.size() <= d.size() + 1) return std::string();
    return path.substr(d.size() + 1);
}

std::string HostPath_Join(const std::string& dir, const std::string& rest)
{
    // An empty dir returns rest untouched, so a relative rest does not turn into an absolute path.
    if (dir.empty()) return rest;
    size_t start = 0;
    while (start < rest.size() && rest[start] == '/')
        start++;
    std::string d = dir;
    if (d.back() != '/') d += '/';
    return d + rest.substr(start);
}

std::string HostPath_Parent(const std::string& path)
{
    // The parent of "/a" is "", not "/"; HostFile_Find takes an empty folder as the root to match.
    size_t p = path.rfind('/');
    return p == std::string::npos ? std::string() : path.substr(0, p);
}

std::string HostPath_Name(const std::string& path)
{
    // A path ending in '/' has an empty name.
    size_t p = path.rfind('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

// --- Queries -------------------------------------------------------------------------------

bool HostFile_IsRegular(const std::string& path)
{
    struct stat st;
    // stat follows links, so a link to a regular file passes as well.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HostFile_IsDirectory(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t HostFile_Size(const std::string& path)
{
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return (int64_t)st.st_size;
}

static int AttributesOf(const struct stat& st, const std::string& name)
{
    int a = 0;
    if (S_ISDIR(st.st_mode))
        a |= HOST_ATTR_DIRECTORY;
    else if (S_ISREG(st.st_mode))
        a |= HOST_ATTR_ARCHIVE;
    else
        a |= HOST_ATTR_SYSTEM;
    // Read-only means that nobody has a write bit, not that this process may not write. A folder
    // ".x" with mode 0555 gives 0x10 + 0x01 + 0x02 = 0x13.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) a |= HOST_ATTR_READONLY;
    if (!name.empty() && name[0] == '.') a |= HOST_ATTR_HIDDEN;
    return a;
}

int HostFile_Attributes(const std::string& path)
{
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return 0;
    return AttributesOf(st, HostPath_Name(path));
}

// --- Whole files ---------------------------------------------------------------------------

static bool ReadFd(int fd, std::vector<uint8_t>& out, size_t maxSize)
{
    // After a failure out holds whatever was read up to then.
    out.clear();
    uint8_t chunk[32768];
    for (;;)
    {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0)
        {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        // out never exceeds maxSize, so the subtraction cannot wrap. With a limit of 10 and 8
        // bytes held, a chunk of 3 is refused because 3 > 2.
        if ((size_t)n > maxSize - out.size()) return false;
        out.insert(out.end(), chunk, chunk + n);
    }
}

bool HostFile_ReadAll(const std::string& path, std::vector<uint8_t>& out, size_t maxSize)
{
    if (path.empty()) return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    // Only a regular file has a size worth checking beforehand; for pipes and devices the limit in
    // ReadFd does the work.
    if (ok && S_ISREG(st.st_mode)) ok = (uint64_t)st.st_size <= maxSize;
    ok = ok && ReadFd(fd, out, maxSize);
    close(fd);
    return ok;
}

static bool WriteFd(int fd, const uint8_t* p, size_t size)
{
    // write may take fewer bytes than asked, so it goes on from where the last call stopped.
    while (size > 0)
    {
        ssize_t n = write(fd, p, size);
        if (n < 0)
        {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        p += n;
        size -= (size_t)n;
    }
    return true;
}

// A new file beside path that nobody else holds; -1 when none can be made.
static int CreateFreshBeside(const std::string& path, std::string* temp, int access)
{
    // Process id and counter together keep names apart between processes and threads; O_EXCL
    // catches leftovers of an earlier process with the same id.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; attempt++)
    {
        *temp = path + ".part" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        // 0666 so the process umask decides, as for any newly created file.
        int fd = open(temp->c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another attempt. Other errors, such as a missing
        // folder, would repeat.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool HostFile_WriteAtomic(const std::string& path, const void* data, size_t size)
{
    if (path.empty() || (size > 0 && data == nullptr) || HostFile_IsDirectory(path)) return false;
    std::string temp;
    // The fresh file must be in the same folder, since rename cannot move between file systems.
    int fd = CreateFreshBeside(path, &temp, O_WRONLY);
    if (fd < 0) return false;
    bool ok = WriteFd(fd, (const uint8_t*)data, size);
    // close stands first so that the descriptor is released even when the write failed; it can
    // also report a late write error.
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

// --- Folders -------------------------------------------------------------------------------

bool HostFile_CreateDirectories(const std::string& path)
{
    if (path.empty()) return false;
    std::string p = StripTrailingSlash(path);
    if (HostFile_IsDirectory(p)) return true;
    // Starts at 1 to skip a leading '/'. For "/a/b" it makes "/a" at i = 2 and "/a/b" at i = 4.
    for (size_t i = 1; i <= p.size(); i++)
    {
        if (i == p.size() || p[i] == '/')
        {
            std::string part = p.substr(0, i);
            // EEXIST is also what a plain file in the way gives, so the check after the loop
            // decides whether the result is a folder.
            if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        }
    }
    return HostFile_IsDirectory(p);
}

// Empties the folder open as dirFd; closes dirFd.
static bool EmptyDirectoryFd(int dirFd)
{
    // On success the stream owns dirFd and closedir closes it; only the failure path closes it by
    // hand.
    DIR* dir = fdopendir(dirFd);
    if (!dir)
    {
        close(dirFd);
        return false;
    }
    struct stat self;
    // Removing an entry needs write permission on its folder, not on the entry, so only folders
    // have their mode changed. A failed fchmod shows up later as a failed unlinkat.
    if (fstat(dirFd, &self) == 0 && (self.st_mode & S_IWUSR) == 0)
        fchmod(dirFd, self.st_mode | S_IWUSR | S_IXUSR);
    bool ok = true;
    while (ok)
    {
        // readdir returns null both at the end and on error; only errno, cleared beforehand, tells
        // them apart.
        errno = 0;
        dirent* e = readdir(dir);
        if (!e)
        {
            ok = errno == 0;
            break;
        }
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        // Without following links, a link to a folder is seen as a link and goes through the plain
        // unlinkat below.
        if (fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        {
            ok = false;
            break;
        }
        if (S_ISDIR(st.st_mode))
        {
            // Opened relative to dirFd and again without following, so an entry that has become a
            // link since the check fails to open.
            int sub = openat(dirFd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // The recursive call closes sub whatever its outcome.
            if (sub < 0 || !EmptyDirectoryFd(sub))
                ok = false;
            else if (unlinkat(dirFd, e->d_name, AT_REMOVEDIR) != 0)
                ok = false;
        }
        else if (unlinkat(dirFd, e->d_name, 0) != 0)
            ok = false;
        if (ok) rewinddir(dir); // the listing changed under us; start again from the top
    }
    closedir(dir);
    return ok;
}

bool HostFile_DeleteTree(const std::string& path)
{
    if (path.empty()) return false;
    // The slash has to go: "link/" would make open resolve the link in spite of O_NOFOLLOW.
    std::string p = StripTrailingSlash(path);
    int fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // fd is closed by this call on success and failure alike.
    if (!EmptyDirectoryFd(fd)) return false;
    return rmdir(p.c_str()) == 0;
}

bool HostFile_Delete(const std::string& path)
{
    struct stat st;
    // lstat looks at the link itself, so a link to a folder can be deleted here while a real
    // folder is refused.
    if (path.empty() || lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return unlink(path.c_str()) == 0;
}

bool HostFile_Rename(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty()) return false;
    // Games expect a rename onto an existing file to fail, not to replace (and lose) it.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two errors mean the no-replace form is not supported. Any other, such as an existing
    // target, is the final answer.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace form: a hard link also refuses an existing name.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    return unlink(from.c_str()) == 0;
}

void HostFile_Find(const std::string& dir, const std::string& pattern,
                   const std::function<void(const std::string&, int)>& found)
{
    // Only '*' and '?' are wildcards, so every other character fnmatch gives a meaning to
    // stands for itself.
    std::string pat;
    // "*.*" becomes "*" because fnmatch would otherwise demand a dot in the name. Brackets are
    // escaped, so "a[1]*" is matched as "a\[1\]*".
    for (char c : pattern == "*.*" ? std::string("*") : pattern)
    {
        if (c == '[' || c == ']' || c == '\\') pat += '\\';
        pat += c;
    }
    DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d))
    {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        if (fnmatch(pat.c_str(), e->d_name, FNM_CASEFOLD) != 0) continue;
        struct stat st;
        // Links are followed here, so a link reports its target's attributes and a dangling one is
        // left out.
        if (fstatat(dirfd(d), e->d_name, &st, 0) != 0) continue;
        // Called while the folder is still being read, in the order readdir gives, which is not
        // sorted.
        found(e->d_name, AttributesOf(st, e->d_name));
    }
    closedir(d);
}

// --- Streams -------------------------------------------------------------------------------

CHostFile::~CHostFile()
{
    // Also puts a replaced file in place, but the result is lost; call Close first where failure
    // matters.
    Close();
}

bool CHostFile::Open(const std::string& path, const char* mode, bool text)
{
    // Whatever was open is finished first, even if the new open then fails.
    Close();
    if (path.empty() || HostFile_IsDirectory(path)) return false;
    std::string m;
    // mode must not be null. Letters such as 'b' and 't' are dropped, because line ends are
    // translated by this class and stdio must stay binary.
    for (const char* c = mode; *c; c++)
        if (*c == 'r' || *c == 'w' || *c == 'a' || *c == '+') m += *c;
    m += 'b';
    m_text = text;
    if (m.find('w') != std::string::npos)
    {
        // Replacing a file: the new content goes to a fresh file that takes the old one's
        // place only when it was closed without error.
        int fd = CreateFreshBeside(path, &m_tempPath, m.find('+') != std::string::npos ? O_RDWR : O_WRONLY);
        if (fd < 0) return false;
        m_file = fdopen(fd, m.c_str());
        if (!m_file)
        {
            close(fd);
            // m_tempPath must be cleared together with the file, as Close reads a non-empty one as
            // a replacement still to be finished.
            unlink(m_tempPath.c_str());
            m_tempPath.clear();
            return false;
        }
        // The target is remembered for Close; until then readers of path see the old file.
        m_path = path;
        return true;
    }
    m += 'e'; // close on exec: programs we start must not inherit game files
    m_file = fopen(path.c_str(), m.c_str());
    return m_file != nullptr;
}

bool CHostFile::Close()
{
    // Closing twice, or without an open file, counts as success.
    if (!m_file) return true;
    // fclose writes out the buffer, so it must come before the rename; if it fails the old file
    // stays and the new one is removed.
    bool ok = fclose(m_file) == 0;
    m_file = nullptr;
    if (!m_tempPath.empty())
    {
        ok = ok && rename(m_tempPath.c_str(), m_path.c_str()) == 0;
        if (!ok) unlink(m_tempPath.c_str());
        m_tempPath.clear();
        m_path.clear();
    }
    return ok;
}

bool CHostFile::Write(const void* data, size_t size)
{
    if (!m_file) return false;
    const char* p = (const char*)data;
    if (!m_text) return fwrite(p, 1, size, m_file) == size;
    // start marks the first byte not yet written: "ab\ncd" goes out as "ab", CR LF, "cd". A CR
    // already in the data is kept, so "\r\n" becomes "\r\r\n".
    size_t start = 0;
    for (size_t i = 0; i < size; i++)
    {
        if (p[i] != '\n') continue;
        if (fwrite(p + start, 1, i - start, m_file) != i - start || fwrite("\r\n", 1, 2, m_file) != 2)
            return false;
        start = i + 1;
    }
    return fwrite(p + start, 1, size - start, m_file) == size - start;
}

bool CHostFile::WriteText(const char* text)
{
    // Null text succeeds even when no file is open.
    return text ? Write(text, strlen(text)) : true;
}

bool CHostFile::Flush()
{
    return m_file && fflush(m_file) == 0;
}

int CHostFile::ReadByte()
{
    if (!m_file) return -1;
    int c = fgetc(m_file);
    if (m_text && c == '\r')
    {
        int next = fgetc(m_file);
        if (next == '\n') return '\n';
        // A lone CR is returned as it is, and the byte read ahead goes back for the next call.
        if (next != EOF) ungetc(next, m_file);
    }
    return c == EOF ? -1 : c;
}

bool CHostFile::AtEnd()
{
    if (!m_file) return true;
    // Peeks one byte, since stdio reports the end only after a read has failed.
    int c = fgetc(m_file);
    if (c == EOF) return true;
    ungetc(c, m_file);
    return false;
}

int64_t CHostFile::Tell()
{
    // Offsets count bytes in the file, so in text mode a folded CR LF moves the position by two.
    return m_file ? (int64_t)ftello(m_file) : -1;
}

bool CHostFile::Seek(int64_t offset)
{
    return m_file && offset >= 0 && fseeko(m_file, (off_t)offset, SEEK_SET) == 0;
}

int64_t CHostFile::Size()
{
    if (!m_file) return -1;
    // fstat sees only bytes already handed to the system, so buffered writes must go out first.
    fflush(m_file);
    struct stat st;
    if (fstat(fileno(m_file), &st) != 0) return -1;
    return (int64_t)st.st_size;
}
