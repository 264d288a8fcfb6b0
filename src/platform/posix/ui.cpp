// UI service on POSIX: no windows. Message boxes answer as the silent mode does; the input
// lock is recorded below the file root (see ui.h); the foreground window and message pump have
// nothing to act on.
#include "platform/ui.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/files.h"

namespace platform {
namespace {

std::mutex& RecordMutex() {
  static std::mutex mutex;
  return mutex;
}

void RecordInputBlock(bool block) {
  namespace fs = std::filesystem;
  const std::lock_guard<std::mutex> hold(RecordMutex());
  const fs::path record = fs::path(FileRoot()) / kInputBlockRecord;
  std::error_code ec;
  fs::create_directories(record.parent_path(), ec);
  const auto size = fs::file_size(record, ec);
  const bool afresh = !ec && size >= static_cast<uintmax_t>(kInputBlockRecordLimit);
  std::ofstream out(record, std::ios::binary | (afresh ? std::ios::trunc : std::ios::app));
  out << (block ? "block\n" : "unblock\n");
}

}  // namespace

bool MessageBoxesShown() {
  return false;
}

int ShowMessageBoxWindow(WindowHandle /*owner*/, const char* /*text*/, const char* /*caption*/,
                         uint32_t type) {
  // The low three bits choose the buttons: any choice beyond a lone OK is answered Yes.
  return (type & 7u) != 0 ? kIdYes : kIdNo;
}

bool BlockDesktopInput(bool block) {
  RecordInputBlock(block);
  return false;
}

WindowHandle ForegroundWindow() {
  return 0;
}

bool SetForegroundWindowTo(WindowHandle /*window*/) {
  return false;
}

void PumpWindowMessages(WindowHandle /*window*/) {}

}  // namespace platform
