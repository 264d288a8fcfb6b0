// Clipboard service on POSIX: the stand-in shared through the file root (see clipboard.h).
#include "platform/clipboard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Whether this process has the clipboard open, and what it will store. lockFd is -1 while closed;
// pending is filled only between EmptyClipboardNow and CloseClipboardNow. The mutex guards all the
// other fields.
struct Holder {
  std::mutex mutex;
  int lockFd = -1;
  bool changed = false;
  std::vector<std::pair<uint32_t, std::string>> pending;
};

Holder& TheHolder() {
  static Holder holder;
  return holder;
}

// A failure to create the folder is ignored here and shows up in the callers as a file that cannot
// be opened.
fs::path Directory() {
  fs::path dir = fs::path(FileRoot()) / "clipboard";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

// Parses records laid end to end: format and length as 4-byte little-endian words, then the bytes.
// Format 1 with "abc" is 01 00 00 00, 03 00 00 00, 61 62 63. A missing file gives no records, and
// a record cut short ends the list with those before it kept.
std::vector<std::pair<uint32_t, std::string>> ReadContent() {
  std::vector<std::pair<uint32_t, std::string>> records;
  std::ifstream in(Directory() / "content", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string data = s.str();
  size_t at = 0;
  auto word = [&](uint32_t* v) {
    if (at + 4 > data.size()) return false;
    *v = static_cast<uint8_t>(data[at]) | (static_cast<uint8_t>(data[at + 1]) << 8) |
         (static_cast<uint8_t>(data[at + 2]) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(data[at + 3])) << 24);
    at += 4;
    return true;
  };
  uint32_t format = 0, length = 0;
  while (word(&format) && word(&length) && at + length <= data.size()) {
    records.emplace_back(format, data.substr(at, length));
    at += length;
  }
  return records;
}

bool WriteContent(const std::vector<std::pair<uint32_t, std::string>>& records) {
  std::string data;
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) data += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  for (const auto& r : records) {
    word(r.first);
    word(static_cast<uint32_t>(r.second.size()));
    data += r.second;
  }
  const fs::path dir = Directory();
  {
    // The inner block closes the stream before the rename. Readers take no lock, so the content is
    // built under another name and then replaces the old file in one step.
    std::ofstream out(dir / "content.tmp", std::ios::binary | std::ios::trunc);
    out << data;
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(dir / "content.tmp", dir / "content", ec);
  return !ec;
}

}  // namespace

// A format's number is kFirstRegisteredFormat plus its line index in the names file, so the third
// name gets kFirstRegisteredFormat + 2. Names are only appended, which keeps numbers already given
// out valid. Returns 0 on failure.
uint32_t RegisterClipboardFormatName(const char* name) {
  if (name == nullptr || *name == '\0') return 0;
  const fs::path dir = Directory();
  // The names file is changed under the lock file's lock, so two processes agree on numbers.
  int fd = open((dir / "formats.lock").c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0) return 0;
  flock(fd, LOCK_EX);
  uint32_t number = 0;
  std::vector<std::string> names;
  {
    std::ifstream in(dir / "formats");
    for (std::string line; std::getline(in, line);) names.push_back(line);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) number = kFirstRegisteredFormat + static_cast<uint32_t>(i);
  }
  if (number == 0) {
    // The stream closes at the end of this block, before the unlock, so the next process to take
    // the lock reads the new name.
    std::ofstream out(dir / "formats", std::ios::app);
    out << name << "\n";
    if (out) number = kFirstRegisteredFormat + static_cast<uint32_t>(names.size());
  }
  flock(fd, LOCK_UN);
  close(fd);
  return number;
}

bool OpenClipboardFor() {
  Holder& h = TheHolder();
  std::lock_guard<std::mutex> guard(h.mutex);
  // Refuses a second open within this process; the non-blocking flock below refuses one while
  // another process holds the clipboard.
  if (h.lockFd >= 0) return false;
  int fd = open((Directory() / "lock").c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  h.lockFd = fd;
  h.changed = false;
  h.pending.clear();
  return true;
}

// Only marks the change: the stored content stays readable until CloseClipboardNow replaces it.
// SetClipboardBytes fails unless this was called since the open.
bool EmptyClipboardNow() {
  Holder& h = TheHolder();
  std::lock_guard<std::mutex> guard(h.mutex);
  if (h.lockFd < 0) return false;
  h.pending.clear();
  h.changed = true;
  return true;
}

bool SetClipboardBytes(uint32_t format, const std::string& bytes) {
  Holder& h = TheHolder();
  std::lock_guard<std::mutex> guard(h.mutex);
  if (h.lockFd < 0 || !h.changed) return false;
  h.pending.emplace_back(format, bytes);
  return true;
}

bool CloseClipboardNow() {
  Holder& h = TheHolder();
  std::lock_guard<std::mutex> guard(h.mutex);
  if (h.lockFd < 0) return false;
  // Written while the lock is still held. An unchanged clipboard leaves the file alone; one
  // emptied with nothing set stores an empty file. The clipboard closes even if writing fails, and
  // only the result tells.
  bool written = !h.changed || WriteContent(h.pending);
  flock(h.lockFd, LOCK_UN);
  close(h.lockFd);
  h.lockFd = -1;
  h.changed = false;
  h.pending.clear();
  return written;
}

// Needs no open clipboard, and lists what was last stored, not what is pending.
std::vector<uint32_t> ClipboardFormats() {
  std::vector<uint32_t> formats;
  for (const auto& r : ReadContent()) formats.push_back(r.first);
  return formats;
}

bool ClipboardHasFormat(uint32_t format) {
  for (uint32_t f : ClipboardFormats())
    if (f == format) return true;
  return false;
}

// Needs the clipboard open in this process, yet reads the stored file, so bytes set since the open
// are not found until it is closed.
bool GetClipboardBytes(uint32_t format, std::string* bytes) {
  Holder& h = TheHolder();
  {
    std::lock_guard<std::mutex> guard(h.mutex);
    if (h.lockFd < 0) return false;
  }
  for (const auto& r : ReadContent()) {
    if (r.first == format) {
      *bytes = r.second;
      return true;
    }
  }
  return false;
}

}  // namespace platform
