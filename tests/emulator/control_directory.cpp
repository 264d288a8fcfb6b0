// The control directory's serving loop: poll for the next command file, run it, answer it.
#include "control_directory.h"

#include <dirent.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>

namespace emulator {
namespace {

bool ReadFileText(const std::string& path, std::string* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  fclose(f);
  *out = text;
  return true;
}

// Writes the whole text under the temporary name and renames it only when every byte was written,
// so a reader polling for the final name finds a complete file or none.
bool WriteFileAtomically(const std::string& temporary, const std::string& final, const std::string& text) {
  FILE* f = fopen(temporary.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose comes first in the test so that the file is closed even after a short write; its own
  // result counts because buffered bytes may fail only then.
  ok = fclose(f) == 0 && ok;
  return ok && rename(temporary.c_str(), final.c_str()) == 0;
}

}  // namespace

bool ParseCount(const std::string& text, long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || v < 0) return false;
  *out = v;
  return true;
}

bool ControlDirectoryServer::Start() {
  if (running_) return true;
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

// Waits for a command in progress to finish. It must not run on the serving thread, which cannot
// join itself.
void ControlDirectoryServer::Stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

void ControlDirectoryServer::Run() {
  while (running_ && !quit_) {
    // Sleeps only when nothing was served, so waiting commands follow each other without a pause.
    if (!ServeOne()) usleep(1000);
  }
}

// The lowest-numbered command file waiting, or 0 when there is none.
unsigned long ControlDirectoryServer::NextCommand() const {
  DIR* dir = opendir(directory_.c_str());
  if (dir == nullptr) return 0;
  unsigned long lowest = 0;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] != 'c') continue;
    char* end = nullptr;
    unsigned long n = std::strtoul(name + 1, &end, 10);
    // "c12.cmd" gives 12; "c12.tmp", "c.cmd" and "c0.cmd" are passed over, as 0 means that none is
    // waiting.
    if (end == name + 1 || std::string(end) != ".cmd" || n == 0) continue;
    if (lowest == 0 || n < lowest) lowest = n;
  }
  closedir(dir);
  return lowest;
}

bool ControlDirectoryServer::ServeOne() {
  unsigned long next = NextCommand();
  if (next == 0) return false;
  std::string number = std::to_string(next);
  std::string command = directory_ + "/c" + number + ".cmd";
  std::string text;
  if (!ReadFileText(command, &text)) return false;
  // A command written in place (not renamed into it) is taken once its line has its end.
  if (text.empty() || text.back() != '\n') return false;
  // Removed before it runs, so the next poll doesn't find the same command again.
  remove(command.c_str());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  WriteFileAtomically(directory_ + "/r" + number + ".tmp", directory_ + "/r" + number + ".txt",
                      Execute(text));
  return true;
}

}  // namespace emulator
