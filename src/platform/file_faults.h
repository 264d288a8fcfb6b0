// Faults of the files service for tests: the n-th open or write fails, or the disk fills up, so
// that a test can see what a writer of files leaves behind after a failure. Installed while the
// object lives, it stands in front of the files service of both builds, as the in-memory serial
// port stands in for a port; library code never installs one.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"

namespace platform {

// One set of faults, in place from its construction to its destruction (a second one replaces
// the first while it lives). Counts start at the installation. Thread-safe.
class FileFaults {
 public:
  FileFaults();
  ~FileFaults();
  FileFaults(const FileFaults&) = delete;
  FileFaults& operator=(const FileFaults&) = delete;

  // The n-th open from now (1: the next one) of a path that holds pathPart (without regard to
  // case; empty: any path) fails as a refused open does. FailOpen(0) takes the fault back.
  void FailOpen(int nth, const std::string& pathPart = std::string());
  // The n-th write from now to a file whose path holds pathPart fails and stores nothing. Only
  // the files opened after the installation have a known path; an empty pathPart takes them all.
  void FailWrite(int nth, const std::string& pathPart = std::string());
  // From now the disk takes `bytes` more bytes (every byte written counts, copies too): the write
  // that passes them stores what still fits and reports the shorter count (-1 when nothing fits),
  // as a full disk does; a copy that does not fit fails and leaves its target as it was. A
  // negative value makes the space unlimited again.
  void SetFreeSpace(int64_t bytes);

  int Opens() const;   // opens seen, failed ones included
  int Writes() const;  // writes seen, failed ones included
  // Writes and copies cut short by the full disk.
  int DiskFullReports() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// For the backends of the files service: each call is a no-op while no FileFaults is installed.
namespace file_faults {
// True while a FileFaults is installed.
bool Installed();
// False when the installed faults fail this open.
bool AllowOpen(const char* path);
// A handle that the service opened (its path is kept for the write faults), or closed.
void Opened(FileHandle h, const char* path);
void Closed(FileHandle h);
// How many of count bytes a write to h may store: count, or fewer when the write is to be cut
// short (0: it fails, storing nothing).
uint32_t AllowWrite(FileHandle h, uint32_t count);
// False when a copy of size bytes to the path is to fail (the space it takes counts on success).
bool AllowCopy(const char* to, int64_t size);
}  // namespace file_faults

}  // namespace platform
