// Serial service on POSIX: COMn is the device that $VELTECF_ROOT/dosdevices/comn links to, else
// /dev/ttyS<n-1>; the Windows line record maps onto termios, the lines onto the modem ioctls.
#include "platform/serial.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/memory_serial_port.h"

namespace platform {
namespace {

struct BaudEntry {
  uint32_t rate;
  speed_t code;
};

const BaudEntry kBaudTable[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
};

bool RateToCode(uint32_t rate, speed_t* code) {
  for (const BaudEntry& e : kBaudTable)
    if (e.rate == rate) {
      *code = e.code;
      return true;
    }
  return false;
}

uint32_t CodeToRate(speed_t code) {
  for (const BaudEntry& e : kBaudTable)
    if (e.code == code) return e.rate;
  return 0;
}

// An error of a call on an open device. A device that went away (an unplugged USB adapter, a
// pseudo-terminal whose other side closed) is the access-denied case, as Windows reports it.
uint32_t DeviceError(int error) {
  switch (error) {
    case EIO:
    case ENXIO:
    case ENODEV:
    case EPIPE:
    case ESHUTDOWN:
    case EACCES:
    case EPERM:
      return kErrorAccessDenied;
    case EINVAL:
      return kErrorInvalidParameter;
    case ENOTTY:
    case EOPNOTSUPP:
      return kErrorNotSupported;
    case EBADF:
      return kErrorInvalidHandle;
    default:
      return kErrorGenFailure;
  }
}

// An error of the open itself: a port that is not there, or one that is taken.
uint32_t OpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case EIO:
    case ENOTTY:
    case ENOTDIR:
      return kErrorFileNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK:
      return kErrorAccessDenied;
    default:
      return kErrorGenFailure;
  }
}

// A modem-line call that fails this way means the device has no such lines.
bool HasNoModemLines(int error) {
  return error == ENOTTY || error == EINVAL || error == EOPNOTSUPP;
}

uint32_t ElapsedSince(uint32_t startTick) {
  return TickCount() - startTick;
}

class PosixSerialPort : public SerialPort {
 public:
  explicit PosixSerialPort(int fd) : fd_(fd) { ReadInitialState(); }
  ~PosixSerialPort() override { close(fd_); }

  uint32_t GetState(SerialDcb* dcb) override {
    termios t;
    if (tcgetattr(fd_, &t) != 0) return DeviceError(errno);
    *dcb = dcb_;
    return kSerialOk;
  }

  uint32_t SetState(const SerialDcb& dcb) override {
    speed_t code;
    if (!RateToCode(dcb.baudRate, &code)) return kErrorInvalidParameter;
    if (dcb.byteSize < 5 || dcb.byteSize > 8 || dcb.parity > kParitySpace || dcb.stopBits > kStopBitsTwo)
      return kErrorInvalidParameter;
    termios t;
    if (tcgetattr(fd_, &t) != 0) return DeviceError(errno);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;  // the library tests DSR itself; the open never waits for it
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | HUPCL | CRTSCTS);
#ifdef CMSPAR
    t.c_cflag &= ~CMSPAR;
#endif
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= kSizes[dcb.byteSize - 5];
    switch (dcb.parity) {
      case kParityOdd:
        t.c_cflag |= PARENB | PARODD;
        break;
      case kParityEven:
        t.c_cflag |= PARENB;
        break;
#ifdef CMSPAR
      case kParityMark:
        t.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
      case kParitySpace:
        t.c_cflag |= PARENB | CMSPAR;
        break;
#endif
      default:
        break;
    }
    if ((dcb.flags & kDcbParity) && dcb.parity != kParityNone) t.c_iflag |= INPCK;
    if (dcb.stopBits != kStopBitsOne) t.c_cflag |= CSTOPB;
    uint32_t rtsControl = (dcb.flags & kDcbRtsControlMask) >> kDcbRtsControlShift;
    if ((dcb.flags & kDcbOutxCtsFlow) || rtsControl == kRtsControlHandshake) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (dcb.flags & kDcbOutX) t.c_iflag |= IXON;
    if (dcb.flags & kDcbInX) t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = dcb.xonChar;
    t.c_cc[VSTOP] = dcb.xoffChar;
    // One byte satisfies a read; with the descriptor non-blocking an empty queue reads as
    // EAGAIN, and a read of 0 bytes means the device hung up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return DeviceError(errno);
    dcb_ = dcb;
    // As on Windows, the DTR and RTS control fields set the lines when the record is written.
    uint32_t dtrControl = (dcb.flags & kDcbDtrControlMask) >> kDcbDtrControlShift;
    uint32_t result = SetLine(TIOCM_DTR, dtrControl != kDtrControlDisable);
    if (result != kSerialOk) return result;
    return SetLine(TIOCM_RTS, rtsControl == kRtsControlEnable || rtsControl == kRtsControlHandshake);
  }

  uint32_t GetTimeouts(SerialTimeouts* timeouts) override {
    *timeouts = timeouts_;
    return kSerialOk;
  }

  uint32_t SetTimeouts(const SerialTimeouts& timeouts) override {
    timeouts_ = timeouts;
    return kSerialOk;
  }

  // The kernel's queues have sizes of their own; the sizes asked for are only checked.
  uint32_t SetupQueues(uint32_t inputSize, uint32_t outputSize) override {
    if (inputSize == 0 || outputSize == 0) return kErrorInvalidParameter;
    return kSerialOk;
  }

  // Events are not waited for on this system (reads poll); the mask is kept.
  uint32_t SetEventMask(uint32_t mask) override {
    eventMask_ = mask;
    return kSerialOk;
  }

  uint32_t Escape(uint32_t code) override {
    switch (code) {
      case kEscapeSetRts:
        return SetLine(TIOCM_RTS, true);
      case kEscapeClearRts:
        return SetLine(TIOCM_RTS, false);
      case kEscapeSetDtr:
        return SetLine(TIOCM_DTR, true);
      case kEscapeClearDtr:
        return SetLine(TIOCM_DTR, false);
      case kEscapeResetDevice:
        return Alive();
      default:
        return kErrorInvalidParameter;
    }
  }

  uint32_t Purge(uint32_t flags) override {
    bool output = flags & (kPurgeTxAbort | kPurgeTxClear);
    bool input = flags & (kPurgeRxAbort | kPurgeRxClear);
    if (!output && !input) return Alive();
    if (tcflush(fd_, output && input ? TCIOFLUSH : output ? TCOFLUSH : TCIFLUSH) != 0)
      return DeviceError(errno);
    return kSerialOk;
  }

  uint32_t ClearErrors(uint32_t* errors, SerialStatus* status) override {
    int input = 0;
    int output = 0;
    if (ioctl(fd_, FIONREAD, &input) != 0) return DeviceError(errno);
    if (ioctl(fd_, TIOCOUTQ, &output) != 0) return DeviceError(errno);
    uint32_t found = pendingErrors_ | LineErrors();
    pendingErrors_ = 0;
    if (errors) *errors = found;
    if (status) {
      status->flags = 0;
      status->inputCount = input > 0 ? static_cast<uint32_t>(input) : 0;
      status->outputCount = output > 0 ? static_cast<uint32_t>(output) : 0;
    }
    return kSerialOk;
  }

  uint32_t GetModemStatus(uint32_t* status) override {
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) {
      if (!HasNoModemLines(errno)) return DeviceError(errno);
      // No modem lines: as a three-wire cable with its lines looped back. A device that is
      // gone still shows in a hang-up.
      uint32_t alive = Alive();
      if (alive != kSerialOk) return alive;
      *status = kModemCtsOn | kModemDsrOn;
      return kSerialOk;
    }
    *status = ((lines & TIOCM_CTS) ? kModemCtsOn : 0) | ((lines & TIOCM_DSR) ? kModemDsrOn : 0) |
              ((lines & TIOCM_RNG) ? kModemRingOn : 0) | ((lines & TIOCM_CAR) ? kModemRlsdOn : 0);
    return kSerialOk;
  }

  uint32_t Write(const uint8_t* bytes, uint32_t count, uint32_t* written) override {
    *written = 0;
    uint64_t total = uint64_t{timeouts_.writeTotalMultiplier} * count + timeouts_.writeTotalConstant;
    bool limited = total != 0;  // both 0: no time-out, as on Windows
    uint32_t limit = limited ? static_cast<uint32_t>(total > 0xFFFFFFF0u ? 0xFFFFFFF0u : total) : 0;
    uint32_t start = TickCount();
    while (*written < count) {
      ssize_t n = write(fd_, bytes + *written, count - *written);
      if (n > 0) {
        *written += static_cast<uint32_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return DeviceError(errno);
      int wait = -1;
      if (limited) {
        uint32_t elapsed = ElapsedSince(start);
        if (elapsed >= limit) break;
        wait = static_cast<int>(ScaledRealMs(limit - elapsed));
      }
      if (!WaitFor(POLLOUT, wait)) break;
    }
    if (*written < count) pendingErrors_ |= kCommErrorTxFull;
    return kSerialOk;
  }

  // Windows semantics: an interval of kMaxTimeout with both totals 0 returns at once; otherwise
  // the read ends when all bytes came, the total time ran out, or (after a first byte) the line
  // stayed quiet longer than the interval. Both 0 waits for every byte.
  uint32_t Read(uint8_t* bytes, uint32_t count, uint32_t* read) override {
    *read = 0;
    const SerialTimeouts& t = timeouts_;
    bool immediate = t.readInterval == kMaxTimeout && t.readTotalMultiplier == 0 && t.readTotalConstant == 0;
    uint64_t total = uint64_t{t.readTotalMultiplier} * count + t.readTotalConstant;
    uint32_t limit = static_cast<uint32_t>(total > 0xFFFFFFF0u ? 0xFFFFFFF0u : total);
    bool useInterval = t.readInterval != 0 && t.readInterval != kMaxTimeout;
    uint32_t start = TickCount();
    uint32_t lastByte = start;
    while (*read < count) {
      ssize_t n = ::read(fd_, bytes + *read, count - *read);
      if (n > 0) {
        *read += static_cast<uint32_t>(n);
        lastByte = TickCount();
        continue;
      }
      if (n == 0) return kErrorAccessDenied;  // the device hung up
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return DeviceError(errno);
      if (immediate || (t.readInterval == kMaxTimeout && *read > 0)) break;
      int wait = -1;
      if (total != 0) {
        uint32_t elapsed = ElapsedSince(start);
        if (elapsed >= limit) break;
        wait = static_cast<int>(ScaledRealMs(limit - elapsed));
      }
      if (useInterval && *read > 0) {
        uint32_t quiet = ElapsedSince(lastByte);
        if (quiet >= t.readInterval) break;
        int left = static_cast<int>(ScaledRealMs(t.readInterval - quiet));
        if (wait < 0 || left < wait) wait = left;
      }
      WaitFor(POLLIN, wait);
    }
    return kSerialOk;
  }

 private:
  // The line settings as the device holds them when it is opened.
  void ReadInitialState() {
    dcb_ = SerialDcb{};
    dcb_.length = kSerialDcbLength;
    dcb_.flags =
        kDcbBinary | (kDtrControlEnable << kDcbDtrControlShift) | (kRtsControlEnable << kDcbRtsControlShift);
    dcb_.xonLimit = 2048;
    dcb_.xoffLimit = 512;
    dcb_.byteSize = 8;
    dcb_.xonChar = 0x11;
    dcb_.xoffChar = 0x13;
    termios t;
    if (tcgetattr(fd_, &t) != 0) return;
    dcb_.baudRate = CodeToRate(cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
      case CS5:
        dcb_.byteSize = 5;
        break;
      case CS6:
        dcb_.byteSize = 6;
        break;
      case CS7:
        dcb_.byteSize = 7;
        break;
      default:
        dcb_.byteSize = 8;
        break;
    }
    if (t.c_cflag & PARENB) dcb_.parity = (t.c_cflag & PARODD) ? kParityOdd : kParityEven;
    if (t.c_cflag & CSTOPB) dcb_.stopBits = kStopBitsTwo;
    if (t.c_cflag & CRTSCTS) dcb_.flags |= kDcbOutxCtsFlow;
    if (t.c_iflag & IXON) dcb_.flags |= kDcbOutX;
    if (t.c_iflag & IXOFF) dcb_.flags |= kDcbInX;
    dcb_.xonChar = t.c_cc[VSTART];
    dcb_.xoffChar = t.c_cc[VSTOP];
  }

  uint32_t SetLine(int line, bool on) {
    if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return kSerialOk;
    if (HasNoModemLines(errno)) return Alive();
    return DeviceError(errno);
  }

  // kSerialOk while the device is there; kErrorAccessDenied after it hung up.
  uint32_t Alive() {
    pollfd p{fd_, 0, 0};
    if (poll(&p, 1, 0) < 0) return DeviceError(errno);
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return kErrorAccessDenied;
    return kSerialOk;
  }

  // Waits up to `realMs` real milliseconds (negative: without limit) for the descriptor to
  // become ready; false when the time ran out.
  bool WaitFor(short events, int realMs) {
    pollfd p{fd_, events, 0};
    return poll(&p, 1, realMs) > 0;
  }

  // Overruns, parity and framing errors and breaks counted by the driver since the last call,
  // where the driver counts them (a pseudo-terminal does not).
  uint32_t LineErrors() {
#ifdef TIOCGICOUNT
    serial_icounter_struct c{};
    if (ioctl(fd_, TIOCGICOUNT, &c) != 0) return 0;
    uint32_t found = 0;
    if (countsRead_) {
      if (c.buf_overrun != counts_.buf_overrun) found |= kCommErrorRxOver;
      if (c.overrun != counts_.overrun) found |= kCommErrorOverrun;
      if (c.parity != counts_.parity) found |= kCommErrorRxParity;
      if (c.frame != counts_.frame) found |= kCommErrorFrame;
      if (c.brk != counts_.brk) found |= kCommErrorBreak;
    }
    counts_ = c;
    countsRead_ = true;
    return found;
#else
    return 0;
#endif
  }

  int fd_;
  SerialDcb dcb_{};
  SerialTimeouts timeouts_{};
  uint32_t eventMask_ = 0;
  uint32_t pendingErrors_ = 0;
#ifdef TIOCGICOUNT
  serial_icounter_struct counts_{};
  bool countsRead_ = false;
#endif
};

std::string DosDevicePath(int comNumber) {
  std::string root = FileRoot();
  if (root.empty()) return std::string();
  if (root.back() != '/') root += '/';
  return root + "dosdevices/com" + std::to_string(comNumber);
}

}  // namespace

std::string SerialDevicePath(int comNumber) {
  if (comNumber < kSerialFirstCom || comNumber > kSerialLastCom) return std::string();
  std::string link = DosDevicePath(comNumber);
  struct stat st;
  if (!link.empty() && lstat(link.c_str(), &st) == 0) return link;
  return "/dev/ttyS" + std::to_string(comNumber - 1);
}

std::unique_ptr<SerialPort> OpenSerialPort(int comNumber, uint32_t* error) {
  bool installed = false;
  std::unique_ptr<SerialPort> memory = OpenInstalledMemorySerialPort(comNumber, &installed, error);
  if (installed) return memory;
  std::string path = SerialDevicePath(comNumber);
  if (path.empty()) {
    *error = kErrorFileNotFound;
    return nullptr;
  }
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = OpenError(errno);
    return nullptr;
  }
  termios t;
  if (!isatty(fd) || tcgetattr(fd, &t) != 0) {  // not a serial device, or one that is absent
    *error = kErrorFileNotFound;
    close(fd);
    return nullptr;
  }
  // Windows opens a port for one user at a time; the lock gives the same between programs.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *error = OpenError(errno);
    close(fd);
    return nullptr;
  }
  *error = kSerialOk;
  return std::make_unique<PosixSerialPort>(fd);
}

}  // namespace platform
