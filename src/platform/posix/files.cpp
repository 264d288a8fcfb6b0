// Files service on POSIX: Windows paths mapped under the file root, handles from a table of
// descriptors, the Windows sharing rules (exact within the process, flock towards others), and
// creation times kept in an extended attribute.
#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/file_faults.h"

namespace platform {
namespace {

constexpr const char* kCreationTimeAttribute = "user.veltecf.ctime";
constexpr uint32_t kShareReadWrite = kShareRead | kShareWrite;

// ---- root and path mapping ----

std::mutex g_rootLock;
std::string g_root;  // empty: not chosen yet

std::string DefaultRoot() {
  if (const char* root = std::getenv("VELTECF_ROOT")) {
    if (*root != '\0') return root;
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && *home != '\0' ? home : "/tmp") + "/.veltecf";
}

std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsDriveLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Case folding of Windows-1252: ASCII letters, the Latin-1 letters and the four extra pairs.
unsigned char FoldCase(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  switch (c) {
    case 0x8A:
      return 0x9A;
    case 0x8C:
      return 0x9C;
    case 0x8E:
      return 0x9E;
    case 0x9F:
      return 0xFF;
    default:
      return c;
  }
}

bool SameNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (FoldCase(static_cast<unsigned char>(*a)) != FoldCase(static_cast<unsigned char>(*b))) return false;
    if (*a == '\0') return true;
  }
}

bool LessNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = FoldCase(static_cast<unsigned char>(a[i]));
    unsigned char y = FoldCase(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

bool Exists(const std::string& host) {
  struct stat st;
  return lstat(host.c_str(), &st) == 0;
}

// mkdir -p of a host directory; failures show up later as failed opens.
void MakeHostDirectories(const std::string& host) {
  std::string prefix;
  size_t i = 0;
  while (i <= host.size()) {
    size_t next = host.find('/', i);
    if (next == std::string::npos) next = host.size();
    prefix = host.substr(0, next);
    if (!prefix.empty() && !Exists(prefix)) mkdir(prefix.c_str(), 0777);
    i = next + 1;
  }
}

// The host directory of a drive; drive C always exists (it is made when missing), the others
// only when their folder has been made.
std::string DriveDirectory(const std::string& root, char drive) {
  std::string dir = root + "/drive_" + drive;
  if (drive == 'c' && !Exists(dir)) MakeHostDirectories(dir);
  return dir;
}

// The actual name of an entry of a directory that matches the name without regard to case.
bool FindEntryNoCase(const std::string& directory, const std::string& name, std::string* actual) {
  DIR* d = opendir(directory.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (SameNoCase(e->d_name, name.c_str())) {
      *actual = e->d_name;
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

// Directories found for a Windows directory path (its components folded to one case), so that
// a path in a directory already found costs one look at that directory instead of a look at
// each component and a listing of each directory whose entry differs in case. An entry is used
// only while its directory is still there, and found again when it is not.
constexpr size_t kDirectoryCacheLimit = 256;
std::mutex g_directoryCacheLock;
std::unordered_map<std::string, std::string> g_directoryCache;

std::string DirectoryKey(const std::string& root, char drive, const std::vector<std::string>& parts,
                         size_t count) {
  std::string key = root;
  key += '|';
  key += drive;
  for (size_t i = 0; i < count; ++i) {
    key += '\\';
    for (char c : parts[i]) key += static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
  }
  return key;
}

bool IsHostDirectory(const std::string& host) {
  struct stat st;
  return lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The directory remembered for the key; the caller checks that it is still there.
bool CachedDirectory(const std::string& key, std::string* host) {
  std::lock_guard<std::mutex> guard(g_directoryCacheLock);
  auto found = g_directoryCache.find(key);
  if (found == g_directoryCache.end()) return false;
  *host = found->second;
  return true;
}

void ForgetDirectory(const std::string& key) {
  std::lock_guard<std::mutex> guard(g_directoryCacheLock);
  g_directoryCache.erase(key);
}

void RememberDirectory(const std::string& key, const std::string& host) {
  if (!IsHostDirectory(host)) return;
  std::lock_guard<std::mutex> guard(g_directoryCacheLock);
  if (g_directoryCache.size() >= kDirectoryCacheLimit) g_directoryCache.clear();
  g_directoryCache[key] = host;
}

// Splits the components of a Windows path text into parts, resolving "." and "..".
void AppendComponents(const std::string& text, std::vector<std::string>* parts) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    size_t end = i;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    if (end > i) {
      std::string part = text.substr(i, end - i);
      if (part == "..") {
        if (!parts->empty()) parts->pop_back();
      } else if (part != ".") {
        parts->push_back(part);
      }
    }
    i = end;
  }
}

struct WindowsPath {
  char drive = 'c';  // lower case
  std::vector<std::string> parts;
  bool trailingSeparator = false;
};

WindowsPath ParseWindowsPath(const std::string& path) {
  WindowsPath result;
  size_t i = 0;
  char drive = 0;
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
    drive = LowerAscii(path[0]);
    i = 2;
  }
  bool rooted = i < path.size() && IsSeparator(path[i]);
  if (rooted) {
    result.drive = drive != 0 ? drive : 'c';
  } else {
    // Relative: from the current directory when it is on the same drive, else the drive's root.
    std::string currentDirectory = CurrentDirectory();
    char currentDrive = LowerAscii(currentDirectory[0]);
    result.drive = drive != 0 ? drive : currentDrive;
    if (result.drive == currentDrive) AppendComponents(currentDirectory.substr(2), &result.parts);
  }
  AppendComponents(path.substr(i), &result.parts);
  result.trailingSeparator = !path.empty() && IsSeparator(path.back());
  return result;
}

std::string RootNow() {
  std::lock_guard<std::mutex> guard(g_rootLock);
  if (g_root.empty()) g_root = StripTrailingSlashes(DefaultRoot());
  return g_root;
}

std::string CanonicalHost(const std::string& host) {
  char buffer[PATH_MAX];
  if (realpath(host.c_str(), buffer) == nullptr) return std::string();
  return buffer;
}

// "X:\a\b" for a host path under $ROOT/drive_x, or an empty text.
std::string WindowsPathUnderRoot(const std::string& host) {
  std::string root = CanonicalHost(RootNow());
  std::string path = CanonicalHost(host);
  if (root.empty() || path.empty()) return std::string();
  std::string prefix = root == "/" ? std::string("/drive_") : root + "/drive_";
  if (path.compare(0, prefix.size(), prefix) != 0 || path.size() < prefix.size() + 1) return std::string();
  char drive = path[prefix.size()];
  if (!IsDriveLetter(drive)) return std::string();
  std::string rest = path.substr(prefix.size() + 1);
  if (!rest.empty() && rest[0] != '/') return std::string();
  std::string result(1, static_cast<char>(drive >= 'a' ? drive - 32 : drive));
  result += ':';
  for (char c : rest) result += c == '/' ? '\\' : c;
  return result;
}

// ---- handle table ----

struct OpenFile {
  bool used = false;
  int fd = -1;
  uint32_t access = 0;
  uint32_t share = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

std::mutex g_tableLock;
std::vector<OpenFile> g_table;

// Handles are table positions counted from 1, so that 0 is never a handle either.
OpenFile* Lookup(FileHandle h) {
  if (h < 1 || static_cast<size_t>(h) > g_table.size()) return nullptr;
  OpenFile* f = &g_table[static_cast<size_t>(h) - 1];
  return f->used ? f : nullptr;
}

bool Descriptor(FileHandle h, uint32_t neededAccess, int* fd) {
  std::lock_guard<std::mutex> guard(g_tableLock);
  OpenFile* f = Lookup(h);
  if (f == nullptr || (f->access & neededAccess) != neededAccess) return false;
  *fd = f->fd;
  return true;
}

// The Windows sharing rule among this process's handles of one file.
bool SharingAllows(uint32_t access, uint32_t share, dev_t device, ino_t inode) {
  if (access == kAccessNone) return true;
  for (const OpenFile& f : g_table) {
    if (!f.used || f.device != device || f.inode != inode || f.access == kAccessNone) continue;
    if ((access & kAccessRead) && !(f.share & kShareRead)) return false;
    if ((access & kAccessWrite) && !(f.share & kShareWrite)) return false;
    if ((f.access & kAccessRead) && !(share & kShareRead)) return false;
    if ((f.access & kAccessWrite) && !(share & kShareWrite)) return false;
  }
  return true;
}

// True while a handle of this process holds the file without sharing its deletion.
// `known`, when not null, is the lstat of host made a moment ago; it stands for the stat unless
// host is a link.
bool OpenWithoutDeleteSharing(const std::string& host, const struct stat* known = nullptr) {
  struct stat st;
  if (known != nullptr && !S_ISLNK(known->st_mode))
    st = *known;
  else if (stat(host.c_str(), &st) != 0)
    return false;
  std::lock_guard<std::mutex> guard(g_tableLock);
  for (const OpenFile& f : g_table) {
    if (f.used && f.device == st.st_dev && f.inode == st.st_ino && !(f.share & kShareDelete)) return true;
  }
  return false;
}

FileHandle AddToTable(const OpenFile& entry) {
  for (size_t i = 0; i < g_table.size(); ++i) {
    if (!g_table[i].used) {
      g_table[i] = entry;
      return static_cast<FileHandle>(i + 1);
    }
  }
  if (g_table.size() >= static_cast<size_t>(INT32_MAX - 1)) return kInvalidFile;
  g_table.push_back(entry);
  return static_cast<FileHandle>(g_table.size());
}

bool WriteCreationTime(int fd, const LocalTime& t) {
  char value[40];
  int ms = (t.millisecond >= 0 && t.millisecond < 1000) ? t.millisecond : 0;
  int n = snprintf(value, sizeof value, "%lld.%03d", static_cast<long long>(LocalTimeToEpochSeconds(t)), ms);
  if (n <= 0 || n >= static_cast<int>(sizeof value)) return false;
  return fsetxattr(fd, kCreationTimeAttribute, value, static_cast<size_t>(n), 0) == 0;
}

bool ReadCreationTime(int fd, LocalTime* out) {
  char value[40];
  ssize_t n = fgetxattr(fd, kCreationTimeAttribute, value, sizeof value - 1);
  if (n <= 0) return false;
  value[n] = '\0';
  long long seconds = 0;
  int ms = 0;
  char tail = 0;
  if (sscanf(value, "%lld.%3d%c", &seconds, &ms, &tail) != 2 || ms < 0 || ms > 999) return false;
  *out = EpochSecondsToLocalTime(seconds, ms);
  return true;
}

LocalTime FromSystemTime(time_t seconds, long nanoseconds) {
  tm parts;
  std::memset(&parts, 0, sizeof parts);
  localtime_r(&seconds, &parts);
  LocalTime t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec;
  t.millisecond = static_cast<int>(nanoseconds / 1000000);
  t.weekday = parts.tm_wday;
  return t;
}

int ReadAll(int fd, char* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = read(fd, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done > 0 ? static_cast<int>(done) : -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done);
}

int WriteAll(int fd, const char* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = write(fd, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done > 0 ? static_cast<int>(done) : -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done);
}

// Opens a host file, telling whether this call created it.
int OpenHost(const std::string& host, int flags, FileDisposition disposition, bool* created) {
  *created = false;
  switch (disposition) {
    case FileDisposition::OpenExisting:
    case FileDisposition::TruncateExisting:
      return open(host.c_str(), flags);
    case FileDisposition::CreateNew: {
      int fd = open(host.c_str(), flags | O_CREAT | O_EXCL, 0666);
      *created = fd >= 0;
      return fd;
    }
    case FileDisposition::CreateAlways:
    case FileDisposition::OpenAlways:
      for (int attempt = 0; attempt < 4; ++attempt) {
        int fd = open(host.c_str(), flags);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = open(host.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
          *created = true;
          return fd;
        }
        if (errno != EEXIST) return -1;
      }
      return -1;
  }
  return -1;
}

bool MatchPattern(const char* pattern, const char* name) {
  // Iterative '*' matching with one back-tracking point.
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?' || FoldCase(static_cast<unsigned char>(*pattern)) ==
                                      FoldCase(static_cast<unsigned char>(*name))) {
      ++pattern;
      ++name;
    } else if (starPattern != nullptr) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

bool MatchWindowsPattern(const std::string& pattern, const char* name) {
  if (pattern == "*.*" || pattern == "*") return true;
  if (MatchPattern(pattern.c_str(), name)) return true;
  // "NAME.*" also matches "NAME", as on Windows.
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0)
    return MatchPattern(pattern.substr(0, pattern.size() - 2).c_str(), name);
  return false;
}

bool HasWildcard(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

bool CopyHostFile(const std::string& from, const std::string& to, bool failIfExists);

}  // namespace

// ---- mapping ----

std::string FileRoot() {
  return RootNow();
}

void SetFileRoot(const char* hostDirectory) {
  std::lock_guard<std::mutex> guard(g_rootLock);
  g_root = (hostDirectory != nullptr && *hostDirectory != '\0') ? StripTrailingSlashes(hostDirectory)
                                                                : StripTrailingSlashes(DefaultRoot());
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) != nullptr) {
    std::string mapped = WindowsPathUnderRoot(buffer);
    if (!mapped.empty()) return mapped;
  }
  return "C:";
}

namespace {

// HostPath; `last` gets the lstat of the path's last component when it was found existing
// (*found set), which the caller may use instead of looking again.
std::string ResolveHost(const char* path, struct stat* last, bool* found);

}  // namespace

std::string HostPath(const char* path) {
  struct stat last;
  bool found = false;
  return ResolveHost(path, &last, &found);
}

namespace {

bool ExistsStat(const std::string& host, struct stat* st, bool* found) {
  *found = lstat(host.c_str(), st) == 0;
  return *found;
}

std::string ResolveHost(const char* path, struct stat* last, bool* found) {
  *found = false;
  if (path == nullptr || *path == '\0') return std::string();
  WindowsPath parsed = ParseWindowsPath(path);
  const std::string root = RootNow();
  // The directory part is taken from the cache while the directory found for it is still there;
  // the last component is looked up each time.
  const size_t directoryParts = parsed.parts.empty() ? 0 : parsed.parts.size() - 1;
  std::string key;
  std::string host;
  size_t first = 0;
  if (directoryParts > 0) {
    key = DirectoryKey(root, parsed.drive, parsed.parts, directoryParts);
    if (CachedDirectory(key, &host)) {
      // An entry found in it shows that the directory is there.
      std::string candidate = host + "/" + parsed.parts.back();
      if (ExistsStat(candidate, last, found)) {
        if (parsed.trailingSeparator) candidate += '/';
        return candidate;
      }
      if (IsHostDirectory(host)) {
        first = directoryParts;
      } else {
        ForgetDirectory(key);
      }
    }
  }
  if (first == 0) host = DriveDirectory(root, parsed.drive);
  bool existing = true;
  for (size_t i = first; i < parsed.parts.size(); ++i) {
    const std::string& part = parsed.parts[i];
    std::string candidate = host + "/" + part;
    const bool isLast = i + 1 == parsed.parts.size();
    if (existing && !(isLast ? ExistsStat(candidate, last, found) : Exists(candidate))) {
      std::string actual;
      if (FindEntryNoCase(host, part, &actual)) {
        candidate = host + "/" + actual;
        if (isLast) ExistsStat(candidate, last, found);
      } else {
        existing = false;  // missing components are kept as written
      }
    }
    host = candidate;
    if (i + 1 == directoryParts && first == 0 && existing) RememberDirectory(key, host);
  }
  if (parsed.trailingSeparator && !parsed.parts.empty()) host += '/';
  return host;
}

}  // namespace

std::string WindowsPathOfHost(const char* hostPath) {
  if (hostPath == nullptr) return std::string();
  std::string mapped = WindowsPathUnderRoot(hostPath);
  return mapped.empty() ? std::string(hostPath) : mapped;
}

std::string WindowsDirectory() {
  std::string dir = "C:\\WINDOWS";
  if (const char* configured = std::getenv("VELTECF_WINDOWS_DIR")) {
    if (*configured != '\0') dir = configured;
  }
  while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  return dir;
}

std::string SystemDirectory() {
  return WindowsDirectory() + "\\SYSTEM32";
}

// ---- handles ----

FileHandle FileOpen(const char* path, uint32_t access, uint32_t share, FileDisposition disposition) {
  if (path == nullptr || *path == '\0') return kInvalidFile;
  if (!file_faults::AllowOpen(path)) return kInvalidFile;
  access &= kAccessReadWrite;
  std::string host = HostPath(path);
  bool truncates =
      disposition == FileDisposition::CreateAlways || disposition == FileDisposition::TruncateExisting;
  // Non-blocking so that a FIFO in the way cannot hang the open; only regular files are taken.
  int flags = O_CLOEXEC | O_NONBLOCK;
  if ((access & kAccessWrite) || truncates)
    flags |= (access & kAccessRead) ? O_RDWR : O_WRONLY;
  else
    flags |= O_RDONLY;
  bool created = false;
  int fd = OpenHost(host, flags, disposition, &created);
  if (fd < 0) return kInvalidFile;
  struct stat st;
  // F_SETFL changes only the status flags among those given (O_NONBLOCK here).
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return kInvalidFile;
  }
  OpenFile entry;
  entry.used = true;
  entry.fd = fd;
  entry.access = access;
  entry.share = share;
  entry.device = st.st_dev;
  entry.inode = st.st_ino;
  FileHandle h;
  {
    std::lock_guard<std::mutex> guard(g_tableLock);
    bool allowed = SharingAllows(access, share, st.st_dev, st.st_ino);
    if (allowed && access != kAccessNone) {
      int lock = ((share & kShareReadWrite) == 0) ? LOCK_EX : LOCK_SH;
      allowed = flock(fd, lock | LOCK_NB) == 0;
    }
    if (!allowed) {
      close(fd);
      return kInvalidFile;
    }
    h = AddToTable(entry);
  }
  if (h == kInvalidFile) {
    close(fd);
    return kInvalidFile;
  }
  if (truncates && !created && st.st_size != 0 && ftruncate(fd, 0) != 0) {
    FileCloseRaw(h);
    return kInvalidFile;
  }
  if (created) WriteCreationTime(fd, Now());
  file_faults::Opened(h, path);
  return h;
}

int32_t FileReadBytes(FileHandle h, void* buffer, uint32_t count) {
  int fd;
  if (!Descriptor(h, kAccessRead, &fd) || (buffer == nullptr && count > 0)) return -1;
  return ReadAll(fd, static_cast<char*>(buffer), std::min<uint32_t>(count, INT32_MAX));
}

int32_t FileWriteRaw(FileHandle h, const void* buffer, uint32_t count) {
  int fd;
  if (!Descriptor(h, kAccessWrite, &fd) || (buffer == nullptr && count > 0)) return -1;
  if (count == 0) return 0;
  const uint32_t allowed = file_faults::AllowWrite(h, count);
  if (allowed == 0) return -1;
  return WriteAll(fd, static_cast<const char*>(buffer), std::min<uint32_t>(allowed, INT32_MAX));
}

int64_t FileSetPosition(FileHandle h, int64_t offset, SeekOrigin origin) {
  int fd;
  if (!Descriptor(h, kAccessNone, &fd)) return -1;
  int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  off_t position = lseek(fd, static_cast<off_t>(offset), whence);
  return position < 0 ? -1 : static_cast<int64_t>(position);
}

int64_t FileSizeOfHandle(FileHandle h) {
  int fd;
  struct stat st;
  if (!Descriptor(h, kAccessNone, &fd) || fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool FileFlushHandle(FileHandle h) {
  int fd;
  return Descriptor(h, kAccessNone, &fd) && fsync(fd) == 0;
}

namespace {

// A descriptor kept open on a file between calls while its path still names that file.
struct KeptFile {
  std::string host;
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;

  bool Names(const std::string& path, const struct stat& st) const {
    return fd >= 0 && device == st.st_dev && inode == st.st_ino && host == path;
  }
  void Forget() {
    if (fd >= 0) close(fd);
    *this = KeptFile();
  }
  // Opens the file the path named when it was looked at (st); false when it cannot be opened
  // or the path names another file by now.
  bool Open(const std::string& path, int flags, const struct stat& st) {
    Forget();
    const int opened = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (opened < 0) return false;
    struct stat now;
    if (fstat(opened, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      close(opened);
      return false;
    }
    host = path;
    fd = opened;
    device = st.st_dev;
    inode = st.st_ino;
    return true;
  }
  // Takes, towards this process's handles and other processes, what an open for reading and
  // writing with this sharing would: false when it would not be allowed. Release() after use.
  bool LockAsOpenWith(uint32_t share, int lock = LOCK_SH) const {
    {
      std::lock_guard<std::mutex> table(g_tableLock);
      if (!SharingAllows(kAccessReadWrite, share, device, inode)) return false;
    }
    return flock(fd, lock | LOCK_NB) == 0;
  }
  void Release() const { flock(fd, LOCK_UN); }
};

// The host path that a path text asked for again last resolved to.
struct ResolvedPath {
  std::string root;
  std::string text;
  std::string host;
};

// Whether the text names its file the same whatever the current directory: "X:\..." or "\...".
bool IsAbsoluteWindowsPath(const char* path) {
  if (IsSeparator(path[0])) return true;
  return IsDriveLetter(path[0]) && path[1] == ':' && IsSeparator(path[2]);
}

// ResolveHost for a file written again and again: the path text asked for last is looked up at
// the host path it resolved to, and resolved anew only when nothing is there (as ResolveHost
// itself looks at the directory it found for the path before anything else).
std::string ResolveAgain(ResolvedPath* memo, const char* path, struct stat* last, bool* found) {
  const bool absolute = IsAbsoluteWindowsPath(path);
  if (absolute) {
    const std::string root = RootNow();
    if (memo->root == root && memo->text == path && !memo->host.empty() &&
        lstat(memo->host.c_str(), last) == 0) {
      *found = true;
      return memo->host;
    }
    memo->root = root;
  }
  std::string host = ResolveHost(path, last, found);
  memo->text = absolute && *found ? path : "";
  memo->host = absolute && *found ? host : "";
  return host;
}

// The descriptor of the last file appended to through FileAppendWithin, and its path.
std::mutex g_appendLock;
KeptFile g_append;
ResolvedPath g_appendPath;

}  // namespace

int32_t FileAppendWithin(const char* path, const void* bytes, uint32_t count, int64_t limit,
                         bool restartPastLimit) {
  if (path == nullptr || *path == '\0' || (bytes == nullptr && count > 0) || file_faults::Installed())
    return 0;
  std::lock_guard<std::mutex> guard(g_appendLock);
  struct stat st;
  bool found = false;
  const std::string host = ResolveAgain(&g_appendPath, path, &st, &found);
  if (!found || !S_ISREG(st.st_mode) || host.empty() || host.back() == '/') return 0;
  const bool restart = st.st_size > limit;
  if (restart && !restartPastLimit) return 0;
  KeptFile& kept = g_append;
  if (!kept.Names(host, st) && !kept.Open(host, O_WRONLY | O_APPEND, st)) return 0;
  if (restart) {
    // As creating it afresh: an open for reading and writing that shares nothing, which
    // empties the file.
    if (!kept.LockAsOpenWith(kShareNone, LOCK_EX)) return 0;
    if (ftruncate(kept.fd, 0) != 0) {
      kept.Release();
      return 0;
    }
  } else if (!kept.LockAsOpenWith(kShareReadWrite)) {
    // As an open shared for reading and writing.
    return 0;
  }
  const int n =
      count == 0 ? 0
                 : WriteAll(kept.fd, static_cast<const char*>(bytes), std::min<uint32_t>(count, INT32_MAX));
  kept.Release();
  return n == static_cast<int>(count) ? (restart ? 2 : 1) : -1;
}

namespace {

// The descriptor of the last file brought up to date through FileRewriteInPlace, its path, and
// the modification time its last write left.
std::mutex g_rewriteLock;
KeptFile g_rewrite;
ResolvedPath g_rewritePath;
struct timespec g_rewriteWritten = {0, 0};

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the open file holds exactly `bytes`.
bool Holds(int fd, const char* bytes, uint32_t count) {
  char chunk[8192];
  uint32_t at = 0;
  while (at < count) {
    const size_t want = std::min<size_t>(sizeof chunk, count - at);
    const ssize_t n = pread(fd, chunk, want, static_cast<off_t>(at));
    if (n <= 0 || std::memcmp(chunk, bytes + at, static_cast<size_t>(n)) != 0) return false;
    at += static_cast<uint32_t>(n);
  }
  return true;
}

// Runs of differing bytes less than this apart are written as one (the equal bytes between
// them cost less to write again than a write of their own).
constexpr uint32_t kJoinGap = 16384;

// The first position at or after `at` where a and b differ, or count.
uint32_t FirstDifference(const char* a, const char* b, uint32_t at, uint32_t count) {
  constexpr uint32_t kBlock = 4096;
  while (at < count) {
    const uint32_t block = std::min(kBlock, count - at);
    if (std::memcmp(a + at, b + at, block) == 0) {
      at += block;
      continue;
    }
    const uint32_t end = at + block;
    while (end - at >= 64 && std::memcmp(a + at, b + at, 64) == 0) at += 64;
    while (a[at] == b[at]) ++at;
    return at;
  }
  return count;
}

// The end of the run of differing bytes that begins at `at` (where a and b differ): the
// position after its last differing byte that kJoinGap equal bytes (or the end) follow.
uint32_t RunEnd(const char* a, const char* b, uint32_t at, uint32_t count) {
  uint32_t lastDifference = at;
  for (;;) {
    const uint32_t from = lastDifference + 1;
    const uint32_t limit = count - from > kJoinGap ? from + kJoinGap : count;
    if (from >= limit) break;
    const uint32_t next = FirstDifference(a, b, from, limit);
    if (next >= limit) break;
    lastDifference = next;
  }
  return lastDifference + 1;
}

bool WriteAt(int fd, const char* bytes, size_t count, off_t offset) {
  while (count > 0) {
    const ssize_t n = pwrite(fd, bytes, count, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

}  // namespace

int32_t FileRewriteInPlace(const char* path, const void* now, void* before, uint32_t count) {
  if (path == nullptr || *path == '\0' || now == nullptr || before == nullptr || count == 0 ||
      file_faults::Installed())
    return 0;
  std::lock_guard<std::mutex> guard(g_rewriteLock);
  struct stat st;
  bool found = false;
  const std::string host = ResolveAgain(&g_rewritePath, path, &st, &found);
  if (!found || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(count) ||
      (st.st_mode & S_IWUSR) == 0)
    return 0;
  const char* next = static_cast<const char*>(now);
  char* last = static_cast<char*>(before);
  KeptFile& kept = g_rewrite;
  if (!kept.Names(host, st) || !SameTime(g_rewriteWritten, st.st_mtim)) {
    // A file this process did not bring up to date last: taken only when it holds `before`.
    if (!kept.Open(host, O_RDWR, st)) return 0;
    if (!Holds(kept.fd, last, count)) {
      kept.Forget();
      return 0;
    }
  }
  // As an open for writing shared for reading.
  if (!kept.LockAsOpenWith(kShareRead)) return 0;
  // The runs of differing bytes, runs less than kJoinGap apart written as one.
  bool ok = true;
  bool wrote = false;
  uint32_t at = FirstDifference(next, last, 0, count);
  while (ok && at < count) {
    const uint32_t end = RunEnd(next, last, at, count);
    ok = WriteAt(kept.fd, next + at, end - at, static_cast<off_t>(at));
    if (ok) std::memcpy(last + at, next + at, end - at);
    wrote = true;
    at = FirstDifference(next, last, end, count);
  }
  kept.Release();
  if (!wrote) {
    g_rewriteWritten = st.st_mtim;
    return 1;
  }
  struct stat after;
  if (!ok || fstat(kept.fd, &after) != 0) {
    kept.Forget();
    return -1;
  }
  g_rewriteWritten = after.st_mtim;
  return 1;
}

bool FileCloseRaw(FileHandle h) {
  int fd;
  {
    std::lock_guard<std::mutex> guard(g_tableLock);
    OpenFile* f = Lookup(h);
    if (f == nullptr) return false;
    fd = f->fd;
    *f = OpenFile();
  }
  file_faults::Closed(h);
  return close(fd) == 0;
}

bool FileGetCreationTime(FileHandle h, LocalTime* out) {
  int fd;
  if (out == nullptr || !Descriptor(h, kAccessNone, &fd)) return false;
  if (ReadCreationTime(fd, out)) return true;
  struct statx sx;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    *out = FromSystemTime(static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec));
    return true;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  *out = FromSystemTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return true;
}

bool FileSetCreationTime(FileHandle h, const LocalTime& t) {
  int fd;
  return Descriptor(h, kAccessNone, &fd) && WriteCreationTime(fd, t);
}

bool FileGetWriteTime(const char* path, LocalTime* out) {
  struct stat st;
  if (path == nullptr || out == nullptr || stat(HostPath(path).c_str(), &st) != 0) return false;
  *out = FromSystemTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return true;
}

// ---- paths ----

bool PathIsDirectory(const char* path) {
  struct stat st;
  return path != nullptr && *path != '\0' && stat(HostPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathIsFile(const char* path) {
  struct stat st;
  return path != nullptr && *path != '\0' && stat(HostPath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int64_t PathFileSize(const char* path) {
  struct stat st;
  if (path == nullptr || *path == '\0' || stat(HostPath(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    return -1;
  return static_cast<int64_t>(st.st_size);
}

bool DirectoryCreate(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  struct stat st;
  bool found = false;
  const std::string host = ResolveHost(path, &st, &found);
  // An entry of that name is there: mkdir would refuse it.
  return !found && mkdir(host.c_str(), 0777) == 0;
}

bool DirectoryRemove(const char* path) {
  return path != nullptr && *path != '\0' && rmdir(HostPath(path).c_str()) == 0;
}

bool FileDelete(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  std::string host = HostPath(path);
  if (OpenWithoutDeleteSharing(host)) return false;
  return unlink(host.c_str()) == 0;
}

bool FileMoveTo(const char* from, const char* to, bool replaceExisting) {
  if (from == nullptr || to == nullptr || *from == '\0' || *to == '\0') return false;
  // The looks of the path lookup stand for the lstat of each path (but of a directory path
  // written with its separator).
  struct stat sourceStat, targetStat;
  bool sourceFound = false;
  bool targetFound = false;
  std::string source = ResolveHost(from, &sourceStat, &sourceFound);
  std::string target = ResolveHost(to, &targetStat, &targetFound);
  if ((!sourceFound || source.back() == '/') && lstat(source.c_str(), &sourceStat) != 0) return false;
  bool targetExists = (targetFound && target.back() != '/') || lstat(target.c_str(), &targetStat) == 0;
  if (targetExists && sourceStat.st_dev == targetStat.st_dev && sourceStat.st_ino == targetStat.st_ino) {
    // The same file under another case: rename it to the name as written.
    size_t slash = target.find_last_of('/');
    std::string written = to;
    size_t sep = written.find_last_of("\\/:");
    target = target.substr(0, slash + 1) + (sep == std::string::npos ? written : written.substr(sep + 1));
    return rename(source.c_str(), target.c_str()) == 0;
  }
  if (OpenWithoutDeleteSharing(source, &sourceStat)) return false;
  if (targetExists) {
    if (!replaceExisting || S_ISDIR(targetStat.st_mode) || OpenWithoutDeleteSharing(target, &targetStat))
      return false;
    if (rename(source.c_str(), target.c_str()) == 0) return true;
  } else {
    // No-replace rename: link() refuses an existing target atomically (files only).
    if (!S_ISDIR(sourceStat.st_mode) && link(source.c_str(), target.c_str()) == 0) {
      unlink(source.c_str());
      return true;
    }
    if (errno == EEXIST) return false;
    if (errno != EXDEV && rename(source.c_str(), target.c_str()) == 0) return true;
  }
  // Another file system (a drive folder linked elsewhere): copy the file, then delete it.
  if (errno != EXDEV || !S_ISREG(sourceStat.st_mode)) return false;
  if (!CopyHostFile(source, target, !replaceExisting)) return false;
  return unlink(source.c_str()) == 0;
}

namespace {
bool CopyHostFile(const std::string& from, const std::string& to, bool failIfExists) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(in);
    return false;
  }
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0), 0666);
  if (out < 0) {
    close(in);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    int n = ReadAll(in, buffer, sizeof buffer);
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (WriteAll(out, buffer, static_cast<size_t>(n)) != n) {
      ok = false;
      break;
    }
  }
  close(in);
  if (ok) {
    // As on Windows the copy keeps the last-write time and is born now.
    timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    WriteCreationTime(out, Now());
  }
  return close(out) == 0 && ok;
}
}  // namespace

bool FileCopyTo(const char* from, const char* to, bool failIfExists) {
  if (from == nullptr || to == nullptr || *from == '\0' || *to == '\0') return false;
  std::string source = HostPath(from);
  std::string target = HostPath(to);
  struct stat sourceStat, targetStat;
  if (stat(source.c_str(), &sourceStat) != 0 || S_ISDIR(sourceStat.st_mode)) return false;
  if (stat(target.c_str(), &targetStat) == 0) {
    if (failIfExists || S_ISDIR(targetStat.st_mode)) return false;
    if (sourceStat.st_dev == targetStat.st_dev && sourceStat.st_ino == targetStat.st_ino) return false;
    // An open handle that shares no writing keeps the target as it is.
    std::lock_guard<std::mutex> guard(g_tableLock);
    if (!SharingAllows(kAccessWrite, kShareNone, targetStat.st_dev, targetStat.st_ino)) return false;
  }
  if (!file_faults::AllowCopy(to, static_cast<int64_t>(sourceStat.st_size))) return false;
  return CopyHostFile(source, target, failIfExists);
}

std::vector<FoundFile> FindFiles(const char* pattern) {
  std::vector<FoundFile> found;
  if (pattern == nullptr || *pattern == '\0') return found;
  std::string text = pattern;
  size_t sep = text.find_last_of("\\/:");
  std::string last = sep == std::string::npos ? text : text.substr(sep + 1);
  if (last.empty()) return found;
  if (!HasWildcard(last)) {
    std::string host = HostPath(pattern);
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return found;
    FoundFile f;
    f.name = host.substr(host.find_last_of('/') + 1);
    f.isDirectory = S_ISDIR(st.st_mode);
    f.size = f.isDirectory ? 0 : static_cast<int64_t>(st.st_size);
    found.push_back(f);
    return found;
  }
  // The directory part keeps its separator ("C:\", "\", "X:"); an empty one is the current one.
  std::string directory = sep == std::string::npos ? std::string(".") : text.substr(0, sep + 1);
  std::string hostDirectory = HostPath(directory.c_str());
  DIR* d = opendir(hostDirectory.c_str());
  if (d == nullptr) return found;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (!MatchWindowsPattern(last, e->d_name)) continue;
    struct stat st;
    std::string host = hostDirectory + (hostDirectory.back() == '/' ? "" : "/") + e->d_name;
    if (stat(host.c_str(), &st) != 0) continue;
    FoundFile f;
    f.name = e->d_name;
    f.isDirectory = S_ISDIR(st.st_mode);
    f.size = f.isDirectory ? 0 : static_cast<int64_t>(st.st_size);
    found.push_back(f);
  }
  closedir(d);
  std::sort(found.begin(), found.end(),
            [](const FoundFile& a, const FoundFile& b) { return LessNoCase(a.name, b.name); });
  return found;
}

}  // namespace platform
