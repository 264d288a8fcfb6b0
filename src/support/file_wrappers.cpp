// File wrappers over the files service, and the path helpers.
#include "support/file_wrappers.h"

#include <cstring>
#include <string>

#include "platform/files.h"

namespace {

constexpr uint32_t kShared = platform::kShareRead | platform::kShareWrite;
constexpr uint32_t kSeekFailed = 0xFFFFFFFFu;
// Size of the static result areas, the NUL included; MakeDirectoryTree also uses it as its path
// limit.
constexpr size_t kResultAreaSize = 1024;
constexpr size_t kWorkPathLimit = 260;  // CreatePathDirectories works on this much of the path
constexpr size_t kComponentLimit = 128;

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// Looks at no more than limit characters, so a result equal to limit means that the text is at
// least that long.
size_t BoundedLength(const char* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != '\0') ++n;
  return n;
}

int32_t OpenExisting(const char* path, uint32_t access, uint32_t share) {
  return platform::FileOpen(path, access, share, platform::FileDisposition::OpenExisting);
}

int32_t Create(const char* path, uint32_t access) {
  return platform::FileOpen(path, access, platform::kShareNone, platform::FileDisposition::CreateAlways);
}

// Moves to the end once, at opening; later writes continue from the handle's position. If the move
// fails, the handle is closed here because the caller receives only -1.
int32_t OpenAtEnd(const char* path) {
  int32_t h = OpenExisting(path, platform::kAccessReadWrite, kShared);
  if (h == -1) return -1;
  if (platform::FileSetPosition(h, 0, platform::SeekOrigin::End) < 0) {
    platform::FileCloseRaw(h);
    return -1;
  }
  return h;
}

// Sharing bits 4-7 of FileOpenMode's mode.
uint32_t ShareOfMode(uint32_t mode) {
  // Example: mode 0x42 has 4 in these bits, shared reading and writing, and 2 in the access bits,
  // reading and writing. Values without a case, 0 included, open the file unshared.
  switch ((mode >> 4) & 0x0F) {
    case 2: return platform::kShareRead;
    case 3: return platform::kShareWrite;
    case 4: return kShared;
    default: return platform::kShareNone;
  }
}

// Access bits 0-1 of FileOpenMode's mode.
uint32_t AccessOfMode(uint32_t mode) {
  switch (mode & 3) {
    case 0: return platform::kAccessRead;
    case 1: return platform::kAccessWrite;
    case 2: return platform::kAccessReadWrite;
    default: return platform::kAccessNone;
  }
}

// Longer text is cut to 1023 characters so that the NUL still fits.
const char* CopyToArea(char* area, const char* begin, size_t length) {
  if (length > kResultAreaSize - 1) length = kResultAreaSize - 1;
  std::memcpy(area, begin, length);
  area[length] = '\0';
  return area;
}

// Position just after the last '\' or ':', or 0.
size_t AfterLastSeparator(const char* path) {
  size_t after = 0;
  for (size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '\\' || path[i] == ':') after = i + 1;
  }
  return after;
}

// MakeDirectoryTree uses this to pass over a bare drive such as "C:", which is not a directory to
// create.
bool IsDriveOnly(const std::string& path) {
  return path.size() == 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

}  // namespace

int32_t FileOpenReadWrite(const char* path) { return OpenExisting(path, platform::kAccessReadWrite, kShared); }

int32_t FileOpenForUpdate(const char* path) { return FileOpenReadWrite(path); }

int32_t FileOpenRead(const char* path) { return OpenExisting(path, platform::kAccessRead, kShared); }

int32_t FileOpenAppend(const char* path) { return OpenAtEnd(path); }

int32_t FileReopenAppend(const char* path) { return OpenAtEnd(path); }

int32_t FileCreate(const char* path) { return Create(path, platform::kAccessReadWrite); }

int32_t CreateFileForWrite(const char* path) {
  if (path == nullptr) return -1;
  return Create(path, platform::kAccessReadWrite);
}

// Deleting first makes the result a new file rather than the old one emptied. The outcome of the
// delete is not used; the return value comes from the creation alone.
int32_t FileReplace(const char* path) {
  if (path == nullptr) return -1;
  platform::FileDelete(path);
  return Create(path, platform::kAccessReadWrite);
}

int32_t FileReplaceWriteOnly(const char* path) {
  if (path == nullptr) return -1;
  platform::FileDelete(path);
  return Create(path, platform::kAccessWrite);
}

int32_t FileOpenMode(const char* path, uint32_t mode) {
  if (path == nullptr) return -1;
  return OpenExisting(path, AccessOfMode(mode), ShareOfMode(mode));
}

int32_t FileRead(int32_t h, void* buffer, uint32_t count) { return platform::FileReadBytes(h, buffer, count); }

// A failed write is reported as 0 bytes, so callers compare the result with count. FileWriteBytes
// passes the negative value on instead.
int32_t FileWrite(int32_t h, const void* buffer, uint32_t count) {
  int32_t n = platform::FileWriteRaw(h, buffer, count);
  return n < 0 ? 0 : n;
}

int32_t FileWriteBytes(int32_t h, const void* buffer, uint32_t count) {
  return platform::FileWriteRaw(h, buffer, count);
}

// Returns a status, not a count: 0 when the whole text was written, an empty one included, and -1
// for a null text, a failure or a short write.
int32_t FileWriteText(int32_t h, const char* text) {
  if (text == nullptr) return -1;
  size_t length = std::strlen(text);
  if (length == 0) return 0;
  // Keeps the length within int32_t, the type in which the written count is compared below.
  if (length > 0x7FFFFFFFu) return -1;
  int32_t n = platform::FileWriteRaw(h, text, static_cast<uint32_t>(length));
  return n == static_cast<int32_t>(length) ? 0 : -1;
}

uint32_t FileSeek(int32_t h, int32_t offset, int origin) {
  // Tested before the cast, so that the enumeration receives only the three known origins.
  if (origin < 0 || origin > 2) return kSeekFailed;
  int64_t position = platform::FileSetPosition(h, offset, static_cast<platform::SeekOrigin>(origin));
  return position < 0 ? kSeekFailed : static_cast<uint32_t>(position);
}

int32_t FileClose(int32_t h) { return platform::FileCloseRaw(h) ? 0 : -1; }

void FileCloseHandle(int32_t h) { platform::FileCloseRaw(h); }

bool IsDirectory(const char* path) { return platform::PathIsDirectory(path); }

bool FileExists(const char* path) {
  std::vector<platform::FoundFile> found = platform::FindFiles(path);
  return !found.empty() && !found.front().isDirectory;
}

// A missing file, a directory and an empty file all give 0. Sizes of 4 GiB and more are reduced to
// their low 32 bits.
uint32_t FileSizeOf(const char* path) {
  std::vector<platform::FoundFile> found = platform::FindFiles(path);
  if (found.empty() || found.front().isDirectory) return 0;
  return static_cast<uint32_t>(found.front().size);
}

bool CreateOneDirectory(const char* path) { return platform::DirectoryCreate(path); }

bool FileMove(const char* from, const char* to) { return platform::FileMoveTo(from, to, false); }

// Creates the directories leading to a file, not the last component. For "C:\logs\a.txt" the
// prefix starts as "C:\", grows to "C:\logs", which is created, and the function returns at
// "a.txt". Creation results are ignored, so true does not prove that the directories exist.
bool CreatePathDirectories(const char* path) {
  if (path == nullptr) return false;
  // A longer path is cut to 260 characters, and directories beyond the cut are not made.
  std::string copy(path, BoundedLength(path, kWorkPathLimit));
  std::string prefix;
  size_t pos = 0;
  if (copy.size() >= 2 && copy[1] == ':') {
    prefix = copy.substr(0, 2);
    pos = 2;
    if (pos < copy.size() && IsPathSeparator(copy[pos])) prefix += copy[pos++];
  }
  while (prefix.size() < kWorkPathLimit) {
    size_t end = pos;
    while (end < copy.size() && !IsPathSeparator(copy[end])) ++end;
    if (end - pos > kComponentLimit) return false;
    prefix.append(copy, pos, end - pos);
    if (end >= copy.size()) return true;  // the last component names the file
    // The prefix is still empty when the path starts with a separator; there is nothing to create
    // for that.
    if (!prefix.empty()) platform::DirectoryCreate(prefix.c_str());  // an existing one is fine
    prefix += copy[end];
    pos = end + 1;
  }
  // Reached when the 260th character of the path is a separator, which fills the prefix to its
  // limit.
  return true;
}

// Creates the last component as well, unlike CreatePathDirectories, and fails at the first
// directory that cannot be made; those made before it remain. "C:\a\b" yields the candidates
// "C:\a" and "C:\a\b". An empty path succeeds without creating anything.
bool MakeDirectoryTree(const char* path) {
  if (path == nullptr) return false;
  size_t length = BoundedLength(path, kResultAreaSize);
  // A path of 1024 characters or more is refused, not cut.
  if (length >= kResultAreaSize) return false;
  for (size_t i = 0; i < length; ++i) {
    size_t candidate = 0;
    // A separator right after ':' is the drive's root and starts no candidate of its own.
    if (IsPathSeparator(path[i]) && i != 0 && path[i - 1] != ':') {
      candidate = i;  // the prefix without its '\'
    } else if (i == length - 1 && path[i] != ':') {
      // A separator gets here only as the whole path or as the end of a root such as "C:\". The
      // candidate is then empty or "C:", and both are passed over below.
      candidate = IsPathSeparator(path[i]) ? i : length;
    } else {
      continue;
    }
    std::string directory(path, candidate);
    if (directory.empty() || IsDriveOnly(directory)) continue;
    // Asking first keeps an existing directory from counting as a failure.
    if (!platform::PathIsDirectory(directory.c_str()) && !platform::DirectoryCreate(directory.c_str()))
      return false;
  }
  return true;
}

// The text stays valid until the next call of this function from any thread. DirectoryPart has its
// own area, so one result of each can be used together.
const char* FileNamePart(const char* path) {
  static char area[kResultAreaSize];
  if (path == nullptr) return CopyToArea(area, "", 0);
  size_t start = AfterLastSeparator(path);
  return CopyToArea(area, path + start, std::strlen(path + start));
}

// Keeps the final separator, so a file name can be appended directly: "C:\logs\a.txt" gives
// "C:\logs\". A path without '\' or ':' gives an empty text.
const char* DirectoryPart(const char* path) {
  static char area[kResultAreaSize];
  if (path == nullptr) return CopyToArea(area, "", 0);
  return CopyToArea(area, path, AfterLastSeparator(path));
}
