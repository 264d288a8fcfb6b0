// The emulated printer's pseudo-terminal: creation, raw slave, link, and master-side transfer.
#include "pty_port.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace emulator {

namespace {

// Opens a pseudo-terminal pair, puts the slave in raw mode, gives it a name through a symbolic
// link and moves bytes through the non-blocking master. Open comes first: it sets the descriptors
// and the slave path that linking and transfer rely on. Close releases both descriptors and the
// link, and also cleans up after an Open that fails halfway.
std::string SystemError(const char* what) {
  return std::string(what) + ": " + strerror(errno);
}

// Creates every missing folder of a path's directory part.
void MakeParents(const std::string& path) {
  // Starting at 1 skips a leading slash, which would give an empty prefix: "/tmp/a/com7" makes
  // "/tmp" and "/tmp/a" and leaves the last part for the link. The result of mkdir is ignored
  // because an existing folder fails too; a real failure surfaces at symlink.
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    std::string prefix = path.substr(0, i);
    mkdir(prefix.c_str(), 0755);
  }
}

}  // namespace

PtyPort::~PtyPort() {
  Close();
}

bool PtyPort::Open(std::string* error) {
  Close();
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) {
    *error = SystemError("posix_openpt");
    return false;
  }
  // The slave cannot be opened until the master has been granted and unlocked.
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
    *error = SystemError("grantpt/unlockpt");
    Close();
    return false;
  }
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) {
    *error = SystemError("ptsname_r");
    Close();
    return false;
  }
  slavePath_ = name;
  slave_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) {
    *error = SystemError("open slave");
    Close();
    return false;
  }
  termios raw;
  if (tcgetattr(slave_, &raw) == 0) {
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    tcsetattr(slave_, TCSANOW, &raw);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  return true;
}

bool PtyPort::LinkAt(const std::string& linkPath, std::string* error) {
  if (master_ < 0) {
    *error = "the pseudo-terminal is not open";
    return false;
  }
  MakeParents(linkPath);
  // symlink refuses a name that exists, so an old link goes first; a missing one is no error.
  unlink(linkPath.c_str());
  if (symlink(slavePath_.c_str(), linkPath.c_str()) != 0) {
    *error = SystemError(("symlink " + linkPath).c_str());
    return false;
  }
  // Kept only once the link stands, since Close unlinks whatever path is stored here.
  linkPath_ = linkPath;
  return true;
}

void PtyPort::Close() {
  if (!linkPath_.empty()) {
    unlink(linkPath_.c_str());
    linkPath_.clear();
  }
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  // With -1 and empty paths left behind, a repeated Close does nothing.
  slave_ = master_ = -1;
  slavePath_.clear();
}

bool PtyPort::Write(const uint8_t* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = write(master_, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    // The line is full: wait until the other side has read some (or the pty fails, which the
    // next write reports).
    pollfd p{master_, POLLOUT, 0};
    poll(&p, 1, -1);
  }
  return true;
}

long PtyPort::ReadAvailable(uint8_t* buffer, size_t capacity) {
  ssize_t n = read(master_, buffer, capacity);
  if (n >= 0) return static_cast<long>(n);
  // EIO: no slave is open at the moment (we hold one, so only while closing).
  if (errno == EAGAIN || errno == EINTR || errno == EIO) return 0;
  return -1;
}

uint32_t PtyPort::LineSpeed() const {
  termios t;
  if (master_ < 0 || tcgetattr(master_, &t) != 0) return 0;
  struct Rate {
    speed_t code;
    uint32_t rate;
  };
  static const Rate kRates[] = {{B1200, 1200},     {B2400, 2400},     {B4800, 4800},    {B9600, 9600},
                                {B19200, 19200},   {B38400, 38400},   {B57600, 57600},  {B115200, 115200},
                                {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
  // speed_t holds a code, not necessarily the rate itself, hence the table: B19200 gives 19200.
  speed_t code = cfgetospeed(&t);
  for (const Rate& r : kRates)
    if (r.code == code) return r.rate;
  return 0;
}

}  // namespace emulator
