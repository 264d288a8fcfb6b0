// Serial service on POSIX: COMn is the device that $VELTECF_ROOT/dosdevices/comn links to, else
// /dev/ttyS<n-1>; the Windows line record maps onto termios, the lines onto the modem ioctls.
//
// The port layer above asks for one byte at a time and, around each byte, for the queue counts,
// the errors and the lines. Input is therefore taken from the device in one read of what is
// there into a buffer that the counts and the reads answer from; the device is asked about the
// lines, the line errors and the output queue only when the answer can have changed and the
// caller wants it. A caller that keeps asking for input while none comes is waiting for it:
// after a run of empty answers in quick succession, an empty queue is confirmed by a wait of at
// most a library millisecond that ends when a byte arrives, instead of by one more instant look.
#include "platform/serial.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#include <sys/sysmacros.h>
#endif

#include <cstring>
#include <vector>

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

// Input read from the device ahead of the caller: as much as the port's queue is set up for.
constexpr size_t kInputBufferSize = 16384;
// An empty queue found this recently is answered without asking the device again (well within
// one byte time at the highest speed the library uses, 87 us at 115200 baud).
constexpr uint64_t kEmptyLookFreshNs = 10000;
// Bytes arriving behind the ones buffered are added at most this late while the buffer holds
// some (the callers wait for the buffer's bytes, the count only says that there are some).
constexpr uint64_t kTopUpFreshNs = 1000000;
// Empty answers given back to back (each within kQuickReturnNs of the one before) after which
// the caller is taken to be waiting for input.
constexpr uint32_t kWaitingAfterEmptyAnswers = 64;
constexpr uint64_t kQuickReturnNs = 200000;
// How long such a caller's next look may wait for a byte, in library milliseconds.
constexpr uint32_t kWaitingLookMs = 1;

uint64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// A pseudo-terminal's slave: no modem lines, no line counters, and nothing waits in an output
// queue (a write hands the bytes to the other side at once).
bool IsPseudoTerminal(int fd) {
#ifdef __linux__
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  unsigned int m = major(st.st_rdev);
  return (m >= 136 && m <= 143) || m == 3;  // Unix 98 slaves, and the old BSD-style ones
#else
  (void)fd;
  return false;
#endif
}

class PosixSerialPort : public SerialPort {
 public:
  explicit PosixSerialPort(int fd) : fd_(fd), input_(kInputBufferSize) {
    ReadInitialState();
    if (IsPseudoTerminal(fd_)) {
      noModemLines_ = true;
      noLineCounters_ = true;
      noOutputQueue_ = true;
    }
  }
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
    if (input) DropInput();
    if (output) outputPending_ = false;
    emptyAnswers_ = 0;
    if (tcflush(fd_, output && input ? TCIOFLUSH : output ? TCOFLUSH : TCIFLUSH) != 0)
      return DeviceError(errno);
    return kSerialOk;
  }

  // The input count is of the bytes buffered (read from the device when the buffer is empty
  // or its last top-up is old); the output count is asked only while written bytes may still
  // wait in the device's queue, the line errors only when the caller takes them.
  uint32_t ClearErrors(uint32_t* errors, SerialStatus* status) override {
    uint32_t result = RefreshInput();
    if (result != kSerialOk) return result;
    uint32_t output = 0;
    if (status != nullptr && outputPending_ && !noOutputQueue_) {
      int queued = 0;
      if (ioctl(fd_, TIOCOUTQ, &queued) != 0) return DeviceError(errno);
      output = queued > 0 ? static_cast<uint32_t>(queued) : 0;
      if (output == 0) outputPending_ = false;
    }
    uint32_t found = pendingErrors_ | (errors != nullptr ? LineErrors() : 0);
    pendingErrors_ = 0;
    if (errors) *errors = found;
    if (status) {
      status->flags = 0;
      status->inputCount = static_cast<uint32_t>(Buffered());
      status->outputCount = output;
    }
    return kSerialOk;
  }

  uint32_t GetModemStatus(uint32_t* status) override {
    int lines = 0;
    if (noModemLines_ || ioctl(fd_, TIOCMGET, &lines) != 0) {
      if (!noModemLines_ && !HasNoModemLines(errno)) return DeviceError(errno);
      noModemLines_ = true;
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
    emptyAnswers_ = 0;
    while (*written < count) {
      ssize_t n = write(fd_, bytes + *written, count - *written);
      if (n > 0) {
        *written += static_cast<uint32_t>(n);
        outputPending_ = true;
        lastSignNs_ = MonotonicNs();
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
    // A read that returns at once with what is there needs no clock.
    uint32_t start = immediate ? 0 : TickCount();
    uint32_t lastByte = start;
    while (*read < count) {
      if (Buffered() == 0) {
        uint32_t result = Look(0);
        if (result != kSerialOk) return result;
      }
      size_t n = Buffered();
      if (n > 0) {
        if (n > count - *read) n = count - *read;
        std::memcpy(bytes + *read, input_.data() + inputStart_, n);
        inputStart_ += n;
        *read += static_cast<uint32_t>(n);
        emptyAnswers_ = 0;
        if (useInterval) lastByte = TickCount();
        continue;
      }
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

  bool WaitForInput(uint32_t ms) override {
    if (Buffered() > 0 || ms == 0) return true;
    const uint32_t scale = TimeScale();
    // A wait that fails leaves the failure to the next call that asks the device.
    Look(uint64_t{ms} * 1000000u / (scale == 0 ? 1 : scale));
    return true;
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
    if (noModemLines_) return Alive();
    if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return kSerialOk;
    if (!HasNoModemLines(errno)) return DeviceError(errno);
    noModemLines_ = true;
    return Alive();
  }

  // kSerialOk while the device is there; kErrorAccessDenied after it hung up. A device that
  // answered a moment ago, or whose buffered bytes are still to be read, counts as there; else
  // a look for input tells (a hung-up device fails it).
  uint32_t Alive() {
    if (Buffered() > 0 || MonotonicNs() - lastSignNs_ < kEmptyLookFreshNs) return kSerialOk;
    return Look(0);
  }

  size_t Buffered() const {
    return inputEnd_ - inputStart_;
  }

  void DropInput() {
    inputStart_ = inputEnd_ = 0;
  }

  // Brings the buffered input up to date for a count: an empty buffer is filled unless it was
  // found empty a moment ago; a caller that keeps finding it empty may wait for the next byte.
  uint32_t RefreshInput() {
    const uint64_t now = MonotonicNs();
    const uint64_t sinceLook = now - lastLookNs_;
    uint32_t result = kSerialOk;
    if (Buffered() > 0) {
      emptyAnswers_ = 0;
      if (sinceLook >= kTopUpFreshNs) result = Look(0);
      return result;
    }
    emptyAnswers_ = now - lastEmptyAnswerNs_ < kQuickReturnNs ? emptyAnswers_ + 1 : 1;
    const bool looks = sinceLook >= kEmptyLookFreshNs;
    if (looks) result = Look(emptyAnswers_ >= kWaitingAfterEmptyAnswers ? WaitingLookNs() : 0);
    // Without a look (which may have waited) the answer is given now.
    if (Buffered() == 0) lastEmptyAnswerNs_ = looks ? MonotonicNs() : now;
    return result;
  }

  static uint64_t WaitingLookNs() {
    uint32_t scale = TimeScale();
    return uint64_t{kWaitingLookMs} * 1000000u / (scale == 0 ? 1 : scale);
  }

  // One read of what the device has into the buffer's free room, after waiting up to waitNs
  // for the first byte when there is none; kErrorAccessDenied when the device hung up.
  uint32_t Look(uint64_t waitNs) {
    if (inputStart_ == inputEnd_) {
      DropInput();
    } else if (inputEnd_ == input_.size()) {
      std::memmove(input_.data(), input_.data() + inputStart_, Buffered());
      inputEnd_ = Buffered();
      inputStart_ = 0;
    }
    if (inputEnd_ == input_.size()) return kSerialOk;  // full: the caller reads first
    if (waitNs > 0) {
      pollfd p{fd_, POLLIN, 0};
      timespec wait{static_cast<time_t>(waitNs / 1000000000u), static_cast<long>(waitNs % 1000000000u)};
      int ready = ppoll(&p, 1, &wait, nullptr);
      if (ready < 0 && errno != EINTR) return DeviceError(errno);
      if (ready == 0) {
        lastLookNs_ = lastSignNs_ = MonotonicNs();
        return kSerialOk;
      }
    }
    for (;;) {
      ssize_t n = ::read(fd_, input_.data() + inputEnd_, input_.size() - inputEnd_);
      if (n > 0) inputEnd_ += static_cast<size_t>(n);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return DeviceError(errno);
      if (n == 0) {
        // End of input: the device hung up, unless the line is set to return at once with
        // nothing (VMIN 0), which reads the same.
        pollfd p{fd_, 0, 0};
        if (poll(&p, 1, 0) < 0) return DeviceError(errno);
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return kErrorAccessDenied;
      }
      lastLookNs_ = lastSignNs_ = MonotonicNs();
      return kSerialOk;
    }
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
    if (noLineCounters_) return 0;
    serial_icounter_struct c{};
    if (ioctl(fd_, TIOCGICOUNT, &c) != 0) {
      if (HasNoModemLines(errno)) noLineCounters_ = true;  // the driver does not count
      return 0;
    }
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
  // Input read ahead: input_[inputStart_, inputEnd_) is still to be read by the caller.
  std::vector<uint8_t> input_;
  size_t inputStart_ = 0;
  size_t inputEnd_ = 0;
  uint64_t lastLookNs_ = 0;         // the last read of the device for input
  uint64_t lastSignNs_ = 0;         // the last call that found the device there
  uint64_t lastEmptyAnswerNs_ = 0;  // the last input count answered 0
  uint32_t emptyAnswers_ = 0;       // input counts answered 0 back to back
  bool noModemLines_ = false;       // learned from the first refused modem call
  bool noLineCounters_ = false;
  bool noOutputQueue_ = false;
  bool outputPending_ = false;  // written bytes may still wait in the output queue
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
