// Faults of the files service for tests: the installed set of faults, the counts of what the
// service did while it stood, and the calls through which both backends consult it.
#include "platform/file_faults.h"

#include <map>
#include <mutex>

namespace platform {

struct FileFaults::State {
  struct Countdown {
    int remaining = 0;  // 0: no fault pending
    std::string pathPart;
  };
  Countdown open;
  Countdown write;
  int64_t freeSpace = -1;  // negative: unlimited
  int opens = 0;
  int writes = 0;
  int diskFullReports = 0;
  std::map<FileHandle, std::string> paths;
};

namespace {

std::mutex g_lock;
std::shared_ptr<FileFaults::State> g_installed;

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool HoldsNoCase(const std::string& text, const std::string& part) {
  if (part.empty()) return true;
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    size_t j = 0;
    while (j < part.size() && Lower(text[i + j]) == Lower(part[j])) ++j;
    if (j == part.size()) return true;
  }
  return false;
}

// True when this call is the one the countdown names (it then stops).
bool CountDown(FileFaults::State::Countdown* c, const std::string& path) {
  if (c->remaining <= 0 || !HoldsNoCase(path, c->pathPart)) return false;
  return --c->remaining == 0;
}

// Takes up to count bytes of the free space: the bytes granted.
uint32_t TakeSpace(FileFaults::State* s, uint32_t count) {
  if (s->freeSpace < 0) return count;
  const uint32_t granted =
      s->freeSpace < static_cast<int64_t>(count) ? static_cast<uint32_t>(s->freeSpace) : count;
  s->freeSpace -= granted;
  if (granted < count) ++s->diskFullReports;
  return granted;
}

}  // namespace

FileFaults::FileFaults() : state_(std::make_shared<State>()) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_installed = state_;
}

FileFaults::~FileFaults() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_installed == state_) g_installed.reset();
}

void FileFaults::FailOpen(int nth, const std::string& pathPart) {
  std::lock_guard<std::mutex> guard(g_lock);
  state_->open.remaining = nth > 0 ? nth : 0;
  state_->open.pathPart = pathPart;
}

void FileFaults::FailWrite(int nth, const std::string& pathPart) {
  std::lock_guard<std::mutex> guard(g_lock);
  state_->write.remaining = nth > 0 ? nth : 0;
  state_->write.pathPart = pathPart;
}

void FileFaults::SetFreeSpace(int64_t bytes) {
  std::lock_guard<std::mutex> guard(g_lock);
  state_->freeSpace = bytes < 0 ? -1 : bytes;
}

int FileFaults::Opens() const {
  std::lock_guard<std::mutex> guard(g_lock);
  return state_->opens;
}

int FileFaults::Writes() const {
  std::lock_guard<std::mutex> guard(g_lock);
  return state_->writes;
}

int FileFaults::DiskFullReports() const {
  std::lock_guard<std::mutex> guard(g_lock);
  return state_->diskFullReports;
}

namespace file_faults {

bool Installed() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_installed != nullptr;
}

bool AllowOpen(const char* path) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_installed) return true;
  ++g_installed->opens;
  return !CountDown(&g_installed->open, path != nullptr ? path : "");
}

void Opened(FileHandle h, const char* path) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_installed) g_installed->paths[h] = path != nullptr ? path : "";
}

void Closed(FileHandle h) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_installed) g_installed->paths.erase(h);
}

uint32_t AllowWrite(FileHandle h, uint32_t count) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_installed || count == 0) return count;
  ++g_installed->writes;
  const auto known = g_installed->paths.find(h);
  const std::string path = known != g_installed->paths.end() ? known->second : std::string();
  // A file opened before the installation has no known path: only a fault without a path
  // filter reaches it.
  if (CountDown(&g_installed->write, path)) return 0;
  return TakeSpace(g_installed.get(), count);
}

bool AllowCopy(const char* to, int64_t size) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_installed) return true;
  ++g_installed->opens;
  if (CountDown(&g_installed->open, to != nullptr ? to : "")) return false;
  if (g_installed->freeSpace < 0) return true;
  if (size > g_installed->freeSpace) {
    ++g_installed->diskFullReports;
    return false;
  }
  g_installed->freeSpace -= size;
  return true;
}

}  // namespace file_faults

}  // namespace platform
