// A temporary file root for one test: the files service maps Windows paths under it, and it
// is removed at the end. Also reads and writes whole files by Windows path.
#pragma once
#include <string>

namespace testlib {

class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  // The host directory of the root (POSIX) or of the test's own folder (Win32).
  const std::string& HostDirectory() const { return host_; }
  // A Windows path inside the test's space: on POSIX "C:\<relative>", on Win32 the host
  // directory followed by '\' and the relative path.
  std::string Path(const std::string& relative) const;
  // POSIX: makes COMn of this root the device that target names (the root's dosdevices/comn
  // link). Nothing on Win32, where the Wine prefix maps the COM ports.
  void LinkComPort(int port, const std::string& target) const;

 private:
  std::string host_;
  std::string previousRoot_;
};

// Whole-file helpers by Windows path; ReadFile gives an empty text for a missing file.
std::string ReadWholeFile(const std::string& windowsPath);
bool WriteWholeFile(const std::string& windowsPath, const std::string& bytes);

}  // namespace testlib
