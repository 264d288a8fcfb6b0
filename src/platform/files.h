// Files service: handles with the Windows access, sharing and creation rules, positions, sizes,
// directory operations, file times and the mapping of Windows paths onto this system.
//
// Paths are Windows paths of 8-bit characters ("C:\DUVRA\RFD\X.BIN", "\DVCOMANDO.TXT",
// "sub\file.txt"). On POSIX they are mapped under a root directory as Wine does: $VELTECF_ROOT
// (default $HOME/.veltecf), drive X: is $ROOT/drive_x/, a path without a drive is on drive C,
// '\' becomes '/', and existing components are matched without regard to case. A rooted path
// without a drive ("\X") is on drive C; a relative one is taken from the current directory, which
// is drive C's root unless the process's own directory lies under the root.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace platform {

using FileHandle = int32_t;
constexpr FileHandle kInvalidFile = -1;

enum FileAccess : uint32_t { kAccessNone = 0, kAccessRead = 1, kAccessWrite = 2, kAccessReadWrite = 3 };
enum FileShare : uint32_t { kShareNone = 0, kShareRead = 1, kShareWrite = 2, kShareDelete = 4 };

enum class FileDisposition {
  OpenExisting,      // the file must exist
  CreateAlways,      // created, or truncated when it exists
  CreateNew,         // fails when it exists
  OpenAlways,        // opened, created when missing
  TruncateExisting,  // must exist; truncated
};

enum class SeekOrigin { Begin = 0, Current = 1, End = 2 };

// Opens or creates a file; kInvalidFile on failure (also when the sharing rules of another open
// handle forbid it). Windows rule: the new handle's access must be allowed by the sharing of
// every open handle of the file, and its sharing must allow their access. On POSIX that rule
// holds exactly among the handles of this process; towards other processes it is approximated
// with flock (a handle that shares nothing takes an exclusive lock, any other a shared one).
// A file that the call creates gets the library clock's local time as its creation time.
FileHandle FileOpen(const char* path, uint32_t access, uint32_t share, FileDisposition disposition);
// Bytes read (0 at the end), -1 on failure.
int32_t FileReadBytes(FileHandle h, void* buffer, uint32_t count);
// Bytes written, -1 on failure.
int32_t FileWriteRaw(FileHandle h, const void* buffer, uint32_t count);
// New position from the start, or -1 on failure.
int64_t FileSetPosition(FileHandle h, int64_t offset, SeekOrigin origin);
// Size in bytes, -1 on failure.
int64_t FileSizeOfHandle(FileHandle h);
bool FileFlushHandle(FileHandle h);
bool FileCloseRaw(FileHandle h);
// Appends the bytes to an existing file of at most `limit` bytes as opening it for reading and
// writing (shared for reading and writing), moving to its end, one write and closing would.
// With restartPastLimit, a file larger than the limit is first emptied as creating it afresh
// over the existing one would (an open for reading and writing that shares nothing).
// 1 when the bytes were appended, 2 when they were written to the emptied file, -1 when the
// write failed, 0 when nothing was tried (the file is missing, or larger than the limit without
// restartPastLimit, faults are installed, or that open would not be allowed): the caller then
// goes the ordinary way. POSIX keeps the descriptor of the last file appended to while the path
// still names that file; Win32 always answers 0.
int32_t FileAppendWithin(const char* path, const void* bytes, uint32_t count, int64_t limit,
                         bool restartPastLimit = false);
// Brings an existing file of exactly `count` bytes that holds `before` to `now` by writing, in
// place, only the bytes that differ. 1 when the file now holds `now`; -1 when a write failed (the
// file may then hold a mix of both: the caller writes it whole); 0 when nothing was tried: the
// file is missing, of another size, read-only, or does not hold `before` (another writer changed
// it since this process last brought it up to date), faults are installed, or an open for writing
// would not be allowed. On 1 `before` holds `now` too (the runs written are copied into it).
// POSIX keeps the descriptor of the last file brought up to date while the
// path still names that file and its modification time is the one left by the last write;
// Win32 always answers 0.
int32_t FileRewriteInPlace(const char* path, const void* now, void* before, uint32_t count);

// File times as local time (the library's clock, so that a fixed test clock applies). POSIX
// keeps the creation time in the extended attribute "user.veltecf.ctime" and falls back to the
// birth time, then the modification time, for files that lack it.
bool FileGetCreationTime(FileHandle h, LocalTime* out);
bool FileSetCreationTime(FileHandle h, const LocalTime& t);
bool FileGetWriteTime(const char* path, LocalTime* out);

bool PathIsDirectory(const char* path);
bool PathIsFile(const char* path);
// Size of a file, -1 when it does not exist or is a directory.
int64_t PathFileSize(const char* path);
bool DirectoryCreate(const char* path);  // one level; false when it exists or fails
bool DirectoryRemove(const char* path);
// Fails for a directory and, as on Windows, while a handle that does not share deletion is open.
bool FileDelete(const char* path);
// Moves or renames (also to another drive, by copying a file); replaceExisting replaces a file
// already under the new name. Fails while the file is open without shared deletion.
bool FileMoveTo(const char* from, const char* to, bool replaceExisting);
bool FileCopyTo(const char* from, const char* to, bool failIfExists);

struct FoundFile {
  std::string name;  // the name only, as stored
  bool isDirectory;
  int64_t size;
};
// Entries of a directory matching a pattern with '*' and '?' in its last component (case
// blind; "*.*" matches every name, and a pattern ending in ".*" also matches the name without
// it), in the order the system gives them (POSIX: sorted by name without regard to case, as
// NTFS gives them). "." and ".." are never listed. An empty vector when nothing matches.
std::vector<FoundFile> FindFiles(const char* pattern);

// The Windows folder and its system folder ("C:\WINDOWS", "C:\WINDOWS\SYSTEM32" on POSIX
// unless VELTECF_WINDOWS_DIR names another), without a trailing '\'.
std::string WindowsDirectory();
std::string SystemDirectory();
// The current directory as a Windows path, without a trailing '\'.
std::string CurrentDirectory();

// The system path that a Windows path stands for (POSIX: the mapped path; Win32: unchanged).
// For tests and for the few calls that hand a path to another library.
std::string HostPath(const char* path);
// The Windows path of a system path: on POSIX "X:\..." when it lies under $ROOT/drive_x, else
// the system path as it stands; Win32: unchanged.
std::string WindowsPathOfHost(const char* hostPath);
// The root of the mapping (POSIX); an empty text on Win32. SetFileRoot is for tests (null or an
// empty text returns to $VELTECF_ROOT or its default).
std::string FileRoot();
void SetFileRoot(const char* hostDirectory);

}  // namespace platform
