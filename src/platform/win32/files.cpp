// Files service on Win32: CreateFileA with the share modes, file times converted between the
// library's local time and FILETIME, moves with MoveFileExA and searches with FindFirstFileA.
#include "platform/files.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/file_faults.h"

namespace platform {
namespace {

// Implements file handles, path queries, moves, copies and searches over the ANSI Win32 calls.
// Opening, writing and copying first ask the file_faults hooks, which can refuse them, and opened
// and closed handles are reported there. New files and copies take their creation time from the
// library clock; where the file system does not keep it, a map by file identity under one lock
// does, and reading, deleting and replacing consult that map. Failures come back as false, -1, an
// empty result or kInvalidFile.
HANDLE ToHandle(FileHandle h) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h)); }

FileHandle FromHandle(HANDLE h) {
  // Null is folded into kInvalidFile too, so a handle given out is never 0 and Valid can refuse 0.
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return kInvalidFile;
  return static_cast<FileHandle>(reinterpret_cast<intptr_t>(h));
}

bool Valid(FileHandle h) { return h != kInvalidFile && h != 0; }

DWORD CreationRule(FileDisposition disposition) {
  switch (disposition) {
    case FileDisposition::OpenExisting: return OPEN_EXISTING;
    case FileDisposition::CreateAlways: return CREATE_ALWAYS;
    case FileDisposition::CreateNew: return CREATE_NEW;
    case FileDisposition::OpenAlways: return OPEN_ALWAYS;
    case FileDisposition::TruncateExisting: return TRUNCATE_EXISTING;
  }
  return OPEN_EXISTING;
}

bool ToFileTime(const LocalTime& t, FILETIME* out) {
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(t.year);
  st.wMonth = static_cast<WORD>(t.month);
  st.wDay = static_cast<WORD>(t.day);
  st.wHour = static_cast<WORD>(t.hour);
  st.wMinute = static_cast<WORD>(t.minute);
  st.wSecond = static_cast<WORD>(t.second);
  // A millisecond count outside 0 to 999 becomes 0, because SystemTimeToFileTime would reject the
  // whole time for it. The other fields get no such care: month 13 makes the conversion return
  // false.
  st.wMilliseconds = static_cast<WORD>(t.millisecond >= 0 && t.millisecond < 1000 ? t.millisecond : 0);
  FILETIME local;
  // The fields are local time and files store UTC. Both directions use the system's current
  // offset, so a time set and read back agrees as long as that offset does not change.
  return SystemTimeToFileTime(&st, &local) && LocalFileTimeToFileTime(&local, out);
}

bool FromFileTime(const FILETIME& utc, LocalTime* out) {
  FILETIME local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return false;
  out->year = st.wYear;
  out->month = st.wMonth;
  out->day = st.wDay;
  out->hour = st.wHour;
  out->minute = st.wMinute;
  out->second = st.wSecond;
  out->millisecond = st.wMilliseconds;
  out->weekday = st.wDayOfWeek;
  return true;
}

// Creation times that the file system did not keep. Wine on a Linux file system accepts
// SetFileTime but reports the time of the last change as the creation time; the times this
// process set are then remembered here, by file identity, for as long as the process runs.
struct FileIdentity {
  // Volume serial number and file index together name a file whatever path or handle it was
  // reached by, which a path as map key could not do.
  DWORD volume;
  DWORD indexHigh;
  DWORD indexLow;
  bool operator<(const FileIdentity& o) const {
    if (volume != o.volume) return volume < o.volume;
    if (indexHigh != o.indexHigh) return indexHigh < o.indexHigh;
    return indexLow < o.indexLow;
  }
};

// Each access to g_keptCreationTimes takes this lock, since files may be handled on several
// threads.
std::mutex g_keptTimesLock;
std::map<FileIdentity, FILETIME> g_keptCreationTimes;

bool IdentityOf(HANDLE h, FileIdentity* out) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  *out = FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

bool SetCreationFileTime(HANDLE h, const FILETIME& ft) {
  if (!SetFileTime(h, &ft, nullptr, nullptr)) return false;
  FILETIME kept;
  FileIdentity id;
  // Without an identity there is nothing to file the time under, but SetFileTime itself succeeded,
  // so the answer is still true.
  if (!IdentityOf(h, &id)) return true;
  std::lock_guard<std::mutex> guard(g_keptTimesLock);
  // Reads the time back to learn whether the file system kept it. If it did, an older entry must
  // go, or FileGetCreationTime would go on preferring it to the file's own time.
  if (GetFileTime(h, &kept, nullptr, nullptr) && CompareFileTime(&kept, &ft) == 0)
    g_keptCreationTimes.erase(id);
  else
    g_keptCreationTimes[id] = ft;
  return true;
}

// Forgets the kept time of a file that is about to go (its identity may be given to another).
void ForgetCreationTime(const char* path) {
  // Access 0 is enough to read the identity, and sharing everything avoids a clash with handles
  // that are already open. FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileA open a directory.
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  FileIdentity id;
  if (IdentityOf(h, &id)) {
    std::lock_guard<std::mutex> guard(g_keptTimesLock);
    g_keptCreationTimes.erase(id);
  }
  CloseHandle(h);
}

std::string FullPath(const char* path) {
  char buffer[MAX_PATH + 1];
  // The buffer holds 260 characters and the NUL. For a longer path the call returns the size it
  // needs, which is above MAX_PATH, and the result is empty instead of an unfilled buffer.
  DWORD n = GetFullPathNameA(path, sizeof buffer, buffer, nullptr);
  return (n == 0 || n > MAX_PATH) ? std::string() : std::string(buffer);
}

std::string WithoutTrailingSeparator(const char* text) {
  std::string s = text;
  // "C:\" stays "C:" so that callers append "\name".
  while (!s.empty() && (s.back() == '\\' || s.back() == '/')) s.pop_back();
  return s;
}

}  // namespace

FileHandle FileOpen(const char* path, uint32_t access, uint32_t share, FileDisposition disposition) {
  if (path == nullptr || *path == '\0') return kInvalidFile;
  if (!file_faults::AllowOpen(path)) return kInvalidFile;
  DWORD desired = 0;
  if (access & kAccessRead) desired |= GENERIC_READ;
  if (access & kAccessWrite) desired |= GENERIC_WRITE;
  DWORD sharing = 0;
  if (share & kShareRead) sharing |= FILE_SHARE_READ;
  if (share & kShareWrite) sharing |= FILE_SHARE_WRITE;
  if (share & kShareDelete) sharing |= FILE_SHARE_DELETE;
  DWORD rule = CreationRule(disposition);
  HANDLE h = CreateFileA(path, desired, sharing, nullptr, rule, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return kInvalidFile;
  // Must stay ahead of any other system call, as it reads the last error of a successful
  // CreateFileA: ERROR_ALREADY_EXISTS means that CREATE_ALWAYS or OPEN_ALWAYS found the file
  // there. CREATE_NEW succeeds only for a new file, and the remaining rules never create one.
  bool created = rule == CREATE_NEW ||
                 ((rule == CREATE_ALWAYS || rule == OPEN_ALWAYS) && GetLastError() != ERROR_ALREADY_EXISTS);
  // Setting a file time needs write access to the attributes, which a handle opened for reading
  // alone does not have.
  if (created && (access & kAccessWrite)) {
    // The library clock's time, so that a fixed test clock applies here as on POSIX (and a
    // file re-created within seconds does not inherit the old one's creation time).
    FILETIME ft;
    if (ToFileTime(Now(), &ft)) SetCreationFileTime(h, ft);
  }
  file_faults::Opened(FromHandle(h), path);
  return FromHandle(h);
}

int32_t FileReadBytes(FileHandle h, void* buffer, uint32_t count) {
  if (!Valid(h) || (buffer == nullptr && count > 0)) return -1;
  DWORD done = 0;
  // The cap keeps the byte count within the int32_t result: a request for 0x80000000 bytes reads
  // at most 0x7FFFFFFF. At the end of the file the result is 0, not -1.
  if (!ReadFile(ToHandle(h), buffer, count > 0x7FFFFFFFu ? 0x7FFFFFFFu : count, &done, nullptr)) return -1;
  return static_cast<int32_t>(done);
}

int32_t FileWriteRaw(FileHandle h, const void* buffer, uint32_t count) {
  if (!Valid(h) || (buffer == nullptr && count > 0)) return -1;
  if (count == 0) return 0;
  // The hook answers how many bytes may go out. Fewer than count gives a short write, so callers
  // compare the result with what they asked for; 0 fails the write, which is why an empty write
  // has already returned.
  const uint32_t allowed = file_faults::AllowWrite(h, count);
  if (allowed == 0) return -1;
  DWORD done = 0;
  BOOL ok = WriteFile(ToHandle(h), buffer, allowed > 0x7FFFFFFFu ? 0x7FFFFFFFu : allowed, &done, nullptr);
  // A write that failed after some bytes went out reports those bytes, not -1.
  if (!ok && done == 0) return -1;
  return static_cast<int32_t>(done);
}

int64_t FileSetPosition(FileHandle h, int64_t offset, SeekOrigin origin) {
  if (!Valid(h)) return -1;
  LARGE_INTEGER distance, position;
  distance.QuadPart = offset;
  DWORD method = origin == SeekOrigin::Begin ? FILE_BEGIN : origin == SeekOrigin::Current ? FILE_CURRENT : FILE_END;
  // The result is the new position from the start of the file, whatever the origin; a move to
  // before the start fails with -1.
  if (!SetFilePointerEx(ToHandle(h), distance, &position, method)) return -1;
  return position.QuadPart;
}

int64_t FileSizeOfHandle(FileHandle h) {
  LARGE_INTEGER size;
  if (!Valid(h) || !GetFileSizeEx(ToHandle(h), &size)) return -1;
  return size.QuadPart;
}

bool FileFlushHandle(FileHandle h) { return Valid(h) && FlushFileBuffers(ToHandle(h)); }

int32_t FileAppendWithin(const char*, const void*, uint32_t, int64_t, bool) { return 0; }

int32_t FileRewriteInPlace(const char*, const void*, void*, uint32_t) { return 0; }

bool FileCloseRaw(FileHandle h) {
  if (!Valid(h)) return false;
  // Reported before CloseHandle, because the system may give the same handle value to another file
  // as soon as it is free.
  file_faults::Closed(h);
  return CloseHandle(ToHandle(h));
}

bool FileGetCreationTime(FileHandle h, LocalTime* out) {
  FILETIME created;
  if (!Valid(h) || out == nullptr || !GetFileTime(ToHandle(h), &created, nullptr, nullptr)) return false;
  FileIdentity id;
  if (IdentityOf(ToHandle(h), &id)) {
    std::lock_guard<std::mutex> guard(g_keptTimesLock);
    auto kept = g_keptCreationTimes.find(id);
    // A remembered time wins over the one just read, as an entry exists only where the file system
    // gave back something else.
    if (kept != g_keptCreationTimes.end()) created = kept->second;
  }
  return FromFileTime(created, out);
}

bool FileSetCreationTime(FileHandle h, const LocalTime& t) {
  FILETIME ft;
  return Valid(h) && ToFileTime(t, &ft) && SetCreationFileTime(ToHandle(h), ft);
}

bool FileGetWriteTime(const char* path, LocalTime* out) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (path == nullptr || out == nullptr || !GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
  return FromFileTime(data.ftLastWriteTime, out);
}

bool PathIsDirectory(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  DWORD a = GetFileAttributesA(path);
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so without the first
  // test a missing path would pass as a directory.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathIsFile(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  DWORD a = GetFileAttributesA(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

int64_t PathFileSize(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (path == nullptr || *path == '\0' || !GetFileAttributesExA(path, GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return -1;
  // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. High 1
  // and low 5 give 4294967301.
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool DirectoryCreate(const char* path) { return path != nullptr && *path != '\0' && CreateDirectoryA(path, nullptr); }

bool DirectoryRemove(const char* path) { return path != nullptr && *path != '\0' && RemoveDirectoryA(path); }

bool FileDelete(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  // Comes before the deletion because the identity is found by opening the path, which no longer
  // works afterwards.
  ForgetCreationTime(path);
  return DeleteFileA(path);
}

bool FileMoveTo(const char* from, const char* to, bool replaceExisting) {
  if (from == nullptr || to == nullptr || *from == '\0' || *to == '\0') return false;
  // MOVEFILE_COPY_ALLOWED lets a file move to another volume, where the system copies it and
  // deletes the source.
  DWORD flags = MOVEFILE_COPY_ALLOWED | (replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0);
  std::string source = FullPath(from);
  std::string target = FullPath(to);
  // Full paths are compared so that a relative and an absolute spelling of one file match.
  // "C:\a\log.txt" to "C:\a\LOG.TXT" enters this branch; two identical paths do not.
  if (!source.empty() && source != target && lstrcmpiA(source.c_str(), target.c_str()) == 0) {
    // Only the case changes: through a passing name, since Wine takes the target for the source.
    std::string passing = source + ".veltecf-move";
    if (!MoveFileExA(source.c_str(), passing.c_str(), 0)) return false;
    if (MoveFileExA(passing.c_str(), target.c_str(), 0)) return true;
    // The second step failed, so the file is moved back from the passing name to its old one
    // before the failure is reported.
    MoveFileExA(passing.c_str(), source.c_str(), 0);
    return false;
  }
  // The replaced target disappears along with its identity, so its kept time is dropped while the
  // path still leads to it.
  if (replaceExisting) ForgetCreationTime(to);
  return MoveFileExA(from, to, flags);
}

bool FileCopyTo(const char* from, const char* to, bool failIfExists) {
  if (from == nullptr || to == nullptr || *from == '\0' || *to == '\0') return false;
  WIN32_FILE_ATTRIBUTE_DATA source;
  // A source whose attributes cannot be read counts as 0 bytes for the hook; CopyFileA then
  // decides whether the copy fails.
  const int64_t size = GetFileAttributesExA(from, GetFileExInfoStandard, &source)
                           ? (static_cast<int64_t>(source.nFileSizeHigh) << 32) | source.nFileSizeLow
                           : 0;
  if (!file_faults::AllowCopy(to, size)) return false;
  if (!CopyFileA(from, to, failIfExists)) return false;
  // The copy is born now by the library clock, as a file created through FileOpen is.
  HANDLE h = CreateFileA(to, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  // Stamping the time is an extra: the copy is already complete, so a failure here does not change
  // the result.
  if (h != INVALID_HANDLE_VALUE) {
    FILETIME ft;
    if (ToFileTime(Now(), &ft)) SetCreationFileTime(h, ft);
    CloseHandle(h);
  }
  return true;
}

std::vector<FoundFile> FindFiles(const char* pattern) {
  std::vector<FoundFile> found;
  if (pattern == nullptr || *pattern == '\0') return found;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(pattern, &data);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    // In a do-while loop, continue goes on to the condition, so FindNextFileA still advances past
    // these two entries.
    if (lstrcmpA(data.cFileName, ".") == 0 || lstrcmpA(data.cFileName, "..") == 0) continue;
    FoundFile f;
    f.name = data.cFileName;
    f.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    f.size = f.isDirectory ? 0 : ((static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    found.push_back(f);
  } while (FindNextFileA(search, &data));
  FindClose(search);
  return found;
}

std::string WindowsDirectory() {
  char buffer[MAX_PATH + 1];
  UINT n = GetWindowsDirectoryA(buffer, sizeof buffer);
  if (n == 0 || n > MAX_PATH) return "C:\\WINDOWS";
  return WithoutTrailingSeparator(buffer);
}

std::string SystemDirectory() {
  char buffer[MAX_PATH + 1];
  UINT n = GetSystemDirectoryA(buffer, sizeof buffer);
  if (n == 0 || n > MAX_PATH) return WindowsDirectory() + "\\SYSTEM32";
  return WithoutTrailingSeparator(buffer);
}

std::string CurrentDirectory() {
  char buffer[MAX_PATH + 1];
  DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  // The fallback has the same form as a trimmed root, "C:" without a separator, so callers can
  // append "\name" to either.
  if (n == 0 || n > MAX_PATH) return "C:";
  return WithoutTrailingSeparator(buffer);
}

// Library paths are already host paths on Windows, so both directions return the text unchanged,
// with null as empty, and the file root stays empty whatever is set.
std::string HostPath(const char* path) { return path != nullptr ? std::string(path) : std::string(); }

std::string WindowsPathOfHost(const char* hostPath) { return HostPath(hostPath); }

std::string FileRoot() { return std::string(); }

void SetFileRoot(const char*) {}

}  // namespace platform
