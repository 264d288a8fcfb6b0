// A pseudo-terminal pair for serial tests on POSIX.
#ifndef _WIN32
#include "testlib/pty_pair.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/files.h"

namespace testlib {

// Every failure returns before either member is assigned, so `slave_` and `master_` are set
// together or not at all.
PtyPair::PtyPair() {
  int fd = posix_openpt(O_RDWR | O_NOCTTY);
  if (fd < 0) return;
  if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname(fd) == nullptr) {
    close(fd);
    return;
  }
  // `ptsname` returns a static buffer that a later call may overwrite, so the name is kept as a
  // string.
  slave_ = ptsname(fd);
  // With a non-blocking master, a full buffer gives EAGAIN, which `Write` turns into a bounded
  // wait.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  master_ = fd;
}

PtyPair::~PtyPair() {
  CloseMaster();
}

bool PtyPair::LinkAsCom(int comNumber) const {
  std::string root = platform::FileRoot();
  if (root.empty() || !Ok()) return false;
  std::string dir = root + "/dosdevices";
  // The result is ignored because the directory may already exist; if it can't be made, `symlink`
  // below fails.
  mkdir(dir.c_str(), 0755);
  std::string link = dir + "/com" + std::to_string(comNumber);
  // `symlink` doesn't replace an existing name, so a link left from before has to go first.
  unlink(link.c_str());
  return symlink(slave_.c_str(), link.c_str()) == 0;
}

bool PtyPair::Write(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    // The one-second limit applies to each stall, not to the whole text.
    pollfd p{master_, POLLOUT, 0};
    if (poll(&p, 1, 1000) <= 0) return false;
  }
  return true;
}

std::string PtyPair::Read(uint32_t timeoutMs, size_t maxBytes) {
  std::string bytes;
  int wait = static_cast<int>(timeoutMs);
  while (bytes.size() < maxBytes) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, wait) <= 0 || !(p.revents & POLLIN)) break;
    char buf[4096];
    size_t want = maxBytes - bytes.size() < sizeof buf ? maxBytes - bytes.size() : sizeof buf;
    ssize_t n = read(master_, buf, want);
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    // `timeoutMs` covers only the wait for the first bytes; after that, a 20 ms silence ends the
    // read.
    wait = 20;
  }
  return bytes;
}

uint32_t PtyPair::SlaveSpeed() const {
  termios t;
  if (tcgetattr(master_, &t) != 0) return 0;
  struct Rate {
    speed_t code;
    uint32_t rate;
  };
  static const Rate kRates[] = {{B1200, 1200},     {B2400, 2400},     {B4800, 4800},    {B9600, 9600},
                                {B19200, 19200},   {B38400, 38400},   {B57600, 57600},  {B115200, 115200},
                                {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
  // Speeds are coded constants, so the table translates them; an unlisted one gives 0, as a failed
  // `tcgetattr` does.
  speed_t code = cfgetospeed(&t);
  for (const Rate& r : kRates)
    if (r.code == code) return r.rate;
  return 0;
}

void PtyPair::CloseMaster() {
  if (master_ >= 0) close(master_);
  // Makes a second call harmless, such as the destructor's after an explicit close.
  master_ = -1;
}

}  // namespace testlib
#endif
