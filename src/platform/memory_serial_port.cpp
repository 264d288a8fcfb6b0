// In-memory serial port for tests and the table of ports installed in place of COM numbers.
#include "platform/memory_serial_port.h"

#include <array>
#include <mutex>

namespace platform {

namespace {

// Sizes the failure arrays, which are indexed by the enumerator's value, so no SerialCall may have
// a value above Read's.
constexpr int kCallKinds = static_cast<int>(SerialCall::Read) + 1;

SerialDcb DefaultDcb() {
  SerialDcb dcb{};
  dcb.length = kSerialDcbLength;
  dcb.baudRate = 9600;
  // The DTR and RTS controls are small fields inside flags; ApplyLineControl takes them out again
  // with the same shifts.
  dcb.flags =
      kDcbBinary | (kDtrControlEnable << kDcbDtrControlShift) | (kRtsControlEnable << kDcbRtsControlShift);
  dcb.xonLimit = 2048;
  dcb.xoffLimit = 512;
  dcb.byteSize = 8;
  dcb.xonChar = 0x11;
  dcb.xoffChar = 0x13;
  return dcb;
}

}  // namespace

// Everything the port holds; shared by the port object and its open handle, so that a handle
// outliving the port fails cleanly instead of touching freed memory.
struct MemorySerialPort::Shared {
  // Guards every field below, since a test may drive the port object on one thread while the
  // library uses the handle on another.
  mutable std::mutex lock;
  // Cleared by the port's destructor; a handle still open then gets kErrorInvalidHandle from its
  // calls.
  bool alive = true;
  bool open = false;
  int openCount = 0;
  bool cts = true;
  bool dsr = true;
  // Both lines start low and opening does not move them: they follow the last successful SetState
  // or Escape.
  bool dtr = false;
  bool rts = false;
  bool outputFull = false;
  bool cablePulled = false;
  // Collected until ClearErrors reports them and sets them back to zero.
  uint32_t pendingErrors = 0;
  std::string input;
  std::string sent;
  SerialDcb initialDcb = DefaultDcb();
  SerialTimeouts initialTimeouts{};
  SerialDcb dcb = DefaultDcb();
  int stateWrites = 0;
  SerialTimeouts timeouts{};
  uint32_t inputQueueSize = 0;
  uint32_t outputQueueSize = 0;
  uint32_t eventMask = 0;
  std::vector<uint32_t> escapes;
  std::vector<uint32_t> purges;
  std::vector<std::string> calls;
  // One entry for each kind of call: a positive count is the number of failures left, a negative
  // one fails without end, 0 injects nothing. failError holds the matching error.
  std::array<int, kCallKinds> failCount{};
  std::array<uint32_t, kCallKinds> failError{};

  // The error that a call fails with now (a pulled cable, an injected failure), or 0.
  uint32_t Injected(SerialCall call) {
    int k = static_cast<int>(call);
    // With a count of 2, the next two calls of this kind return the error and the third succeeds.
    // A negative count is never changed here. Callers test cablePulled first, so a call refused
    // for the cable uses up no injected failure.
    if (failCount[k] != 0) {
      if (failCount[k] > 0) --failCount[k];
      return failError[k];
    }
    return kSerialOk;
  }

  // Works out the line levels from dcb, overriding what an earlier Escape set. DTR is high for any
  // control but disable; RTS is high only for enable and handshake, so its other modes leave it
  // low.
  void ApplyLineControl() {
    uint32_t dtrControl = (dcb.flags & kDcbDtrControlMask) >> kDcbDtrControlShift;
    uint32_t rtsControl = (dcb.flags & kDcbRtsControlMask) >> kDcbRtsControlShift;
    dtr = dtrControl != kDtrControlDisable;
    rts = rtsControl == kRtsControlEnable || rtsControl == kRtsControlHandshake;
  }
};

namespace {

// An open handle on a memory port.
class MemoryHandle : public SerialPort {
 public:
  explicit MemoryHandle(std::shared_ptr<MemorySerialPort::Shared> shared) : shared_(std::move(shared)) {}

  // Closing frees the port for the next OpenHandle. Settings, unread input and line levels stay as
  // they are, so the next handle finds them.
  ~MemoryHandle() override {
    std::lock_guard<std::mutex> guard(shared_->lock);
    if (!shared_->alive) return;
    shared_->open = false;
    shared_->calls.push_back("Close");
  }

  // The body runs only when nothing fails the call, so on an error *dcb keeps what the caller had
  // in it.
  uint32_t GetState(SerialDcb* dcb) override {
    return Run(SerialCall::GetState, "GetState", [&](MemorySerialPort::Shared& s) {
      *dcb = s.dcb;
      return kSerialOk;
    });
  }

  uint32_t SetState(const SerialDcb& dcb) override {
    return Run(SerialCall::SetState, "SetState", [&](MemorySerialPort::Shared& s) {
      // Checked before anything is stored: a refused state, such as 9 data bits or a baud rate of
      // 0, leaves the old one in force and is not counted in stateWrites.
      if (dcb.byteSize < 5 || dcb.byteSize > 8 || dcb.parity > kParitySpace || dcb.stopBits > kStopBitsTwo ||
          dcb.baudRate == 0)
        return kErrorInvalidParameter;
      s.dcb = dcb;
      ++s.stateWrites;
      // Must follow the assignment above, because it reads the line controls from s.dcb.
      s.ApplyLineControl();
      return kSerialOk;
    });
  }

  uint32_t GetTimeouts(SerialTimeouts* timeouts) override {
    return Run(SerialCall::GetTimeouts, "GetTimeouts", [&](MemorySerialPort::Shared& s) {
      *timeouts = s.timeouts;
      return kSerialOk;
    });
  }

  uint32_t SetTimeouts(const SerialTimeouts& timeouts) override {
    return Run(SerialCall::SetTimeouts, "SetTimeouts", [&](MemorySerialPort::Shared& s) {
      s.timeouts = timeouts;
      return kSerialOk;
    });
  }

  uint32_t SetupQueues(uint32_t inputSize, uint32_t outputSize) override {
    // The arguments become part of the recorded text, so sizes 4096 and 2048 appear in Calls() as
    // "SetupQueues 4096 2048".
    std::string name = "SetupQueues " + std::to_string(inputSize) + " " + std::to_string(outputSize);
    return Run(SerialCall::SetupQueues, name.c_str(), [&](MemorySerialPort::Shared& s) {
      s.inputQueueSize = inputSize;
      s.outputQueueSize = outputSize;
      return kSerialOk;
    });
  }

  uint32_t SetEventMask(uint32_t mask) override {
    std::string name = "SetEventMask " + std::to_string(mask);
    return Run(SerialCall::SetEventMask, name.c_str(), [&](MemorySerialPort::Shared& s) {
      s.eventMask = mask;
      return kSerialOk;
    });
  }

  uint32_t Escape(uint32_t code) override {
    std::string name = "Escape " + std::to_string(code);
    return Run(SerialCall::Escape, name.c_str(), [&](MemorySerialPort::Shared& s) {
      switch (code) {
        case kEscapeSetRts:
          s.rts = true;
          break;
        case kEscapeClearRts:
          s.rts = false;
          break;
        case kEscapeSetDtr:
          s.dtr = true;
          break;
        case kEscapeClearDtr:
          s.dtr = false;
          break;
        // Accepted and recorded, but it changes neither line nor any queue.
        case kEscapeResetDevice:
          break;
        default:
          return kErrorInvalidParameter;
      }
      // Reached by known codes only; a refused code is missing here although Run has already put
      // its text into calls.
      s.escapes.push_back(code);
      return kSerialOk;
    });
  }

  uint32_t Purge(uint32_t flags) override {
    std::string name = "Purge " + std::to_string(flags);
    return Run(SerialCall::Purge, name.c_str(), [&](MemorySerialPort::Shared& s) {
      // Only the receive flags have an effect on data: written bytes count as sent at once, so
      // there is no output waiting to be dropped.
      if (flags & (kPurgeRxClear | kPurgeRxAbort)) s.input.clear();
      s.purges.push_back(flags);
      return kSerialOk;
    });
  }

  uint32_t ClearErrors(uint32_t* errors, SerialStatus* status) override {
    // The null name keeps this call out of calls, as for the modem status, writes and reads.
    return Run(SerialCall::ClearErrors, nullptr, [&](MemorySerialPort::Shared& s) {
      // The full-output bit is worked out afresh each time, so it comes back after the clearing
      // below for as long as outputFull is set.
      if (errors) *errors = s.pendingErrors | (s.outputFull ? kCommErrorTxFull : 0);
      s.pendingErrors = 0;
      if (status) {
        status->flags = 0;
        status->inputCount = static_cast<uint32_t>(s.input.size());
        // A full output reports its whole queue: 2048 after SetupQueues gave 2048, and 1 when no
        // size was set, so that the count is never 0 while full.
        status->outputCount = s.outputFull ? (s.outputQueueSize ? s.outputQueueSize : 1) : 0;
      }
      return kSerialOk;
    });
  }

  uint32_t GetModemStatus(uint32_t* status) override {
    return Run(SerialCall::GetModemStatus, nullptr, [&](MemorySerialPort::Shared& s) {
      *status = (s.cts ? kModemCtsOn : 0) | (s.dsr ? kModemDsrOn : 0);
      return kSerialOk;
    });
  }

  // The count is zeroed before Run, so a failed call also reports nothing written.
  uint32_t Write(const uint8_t* bytes, uint32_t count, uint32_t* written) override {
    *written = 0;
    return Run(SerialCall::Write, nullptr, [&](MemorySerialPort::Shared& s) {
      if (s.outputFull) {
        s.pendingErrors |= kCommErrorTxFull;
        return kSerialOk;  // the write time-out passes with nothing queued
      }
      s.sent.append(reinterpret_cast<const char*>(bytes), count);
      *written = count;
      return kSerialOk;
    });
  }

  // Never waits, whatever the time-outs say: asked for 10 bytes with 3 waiting it gives 3, and
  // with none waiting it succeeds with a count of 0.
  uint32_t Read(uint8_t* bytes, uint32_t count, uint32_t* read) override {
    *read = 0;
    return Run(SerialCall::Read, nullptr, [&](MemorySerialPort::Shared& s) {
      uint32_t n = count < s.input.size() ? count : static_cast<uint32_t>(s.input.size());
      s.input.copy(reinterpret_cast<char*>(bytes), n);
      s.input.erase(0, n);
      *read = n;
      return kSerialOk;
    });
  }

 private:
  // Runs one call under the port's lock: fails it when the port is gone, the cable pulled or a
  // failure injected; records the calls that change the port (name not null).
  template <typename Body>
  uint32_t Run(SerialCall call, const char* name, Body body) {
    // Held while the body runs, so a body must work on the Shared it is given and never call a
    // method that takes this lock again.
    std::lock_guard<std::mutex> guard(shared_->lock);
    if (!shared_->alive) return kErrorInvalidHandle;
    // Recorded before the failure checks, so Calls() also shows calls that failed, but none made
    // after the port was destroyed.
    if (name) shared_->calls.push_back(name);
    if (shared_->cablePulled) return kErrorAccessDenied;
    uint32_t injected = shared_->Injected(call);
    if (injected != kSerialOk) return injected;
    return body(*shared_);
  }

  std::shared_ptr<MemorySerialPort::Shared> shared_;
};

// Ports by COM number, used directly as the index. The pointers are not owned; a port takes itself
// out when it is destroyed.
struct InstalledPorts {
  std::mutex lock;
  std::array<MemorySerialPort*, kSerialLastCom + 1> ports{};
};

InstalledPorts& Installed() {
  static InstalledPorts installed;
  return installed;
}

}  // namespace

MemorySerialPort::MemorySerialPort() : shared_(std::make_shared<Shared>()) {}

MemorySerialPort::~MemorySerialPort() {
  {
    // Leaving the table comes first, so that no new handle can be opened through it while the port
    // goes away. This lock is released before the port's own is taken.
    InstalledPorts& table = Installed();
    std::lock_guard<std::mutex> guard(table.lock);
    // The search goes through the whole table, as one port may be installed under several numbers.
    for (MemorySerialPort*& p : table.ports)
      if (p == this) p = nullptr;
  }
  std::lock_guard<std::mutex> guard(shared_->lock);
  shared_->alive = false;
}

std::unique_ptr<SerialPort> MemorySerialPort::OpenHandle(uint32_t* error) {
  std::lock_guard<std::mutex> guard(shared_->lock);
  shared_->calls.push_back("Open");
  // A pulled cable hides an injected failure without using it up. The injected one is used up even
  // when the port is already open.
  uint32_t failure = shared_->cablePulled ? kErrorFileNotFound : shared_->Injected(SerialCall::Open);
  if (failure == kSerialOk && shared_->open) failure = kErrorAccessDenied;  // no sharing
  if (failure != kSerialOk) {
    *error = failure;
    return nullptr;
  }
  // Set only on success, so openCount leaves out refused openings while calls has an "Open" for
  // each attempt.
  shared_->open = true;
  ++shared_->openCount;
  *error = kSerialOk;
  return std::make_unique<MemoryHandle>(shared_);
}

void MemorySerialPort::SetCts(bool on) {
  std::lock_guard<std::mutex> guard(shared_->lock);
  shared_->cts = on;
}

void MemorySerialPort::SetDsr(bool on) {
  std::lock_guard<std::mutex> guard(shared_->lock);
  shared_->dsr = on;
}

// Works whether or not the port is open; the bytes wait until a Read takes them or a receive purge
// drops them. The input queue size sets no limit.
void MemorySerialPort::Feed(const std::string& bytes) {
  std::lock_guard<std::mutex> guard(shared_->lock);
  shared_->input += bytes;
}

std::string MemorySerialPort::Sent() const {
  std::lock_guard<std::mutex> guard(shared_->lock);
  return shared_->sent;
}

// Reads and empties in one locked step, so a byte written meanwhile is neither lost nor returned
// twice.
std::string MemorySerialPort::TakeSent() {
  std::lock_guard<std::mutex> guard(shared_->lock);
  std::string bytes;
  bytes.swap(shared_->sent);
  return bytes;
}

void MemorySerialPort::SetOutputFull(bool full) {
  std::lock_guard<std::mutex> guard(shared_->lock);
  shared_->outputFull = full;
}

void MemorySerialPort::SetCablePulled(bool pulled) {
  std::lock_guard<std::mutex> guard(shared_->lock);
  shared_->cablePulled = pulled;
}

void MemorySerialPort::RaiseErrors(uint32_t commErrors) {
  std::lock_guard<std::mutex> guard(shared_->lock);
  shared_->pendingErrors |= commErrors;
}

// Replaces what was set for this kind of call: a positive count fails that many calls, a negative
// one all of them until the next setting, 0 ends the failures.
void MemorySerialPort::FailCalls(SerialCall call, uint32_t error, int count) {
  std::lock_guard<std::mutex> guard(shared_->lock);
  int k = static_cast<int>(call);
  shared_->failCount[k] = count;
  shared_->failError[k] = error;
}

void MemorySerialPort::SetInitialState(const SerialDcb& dcb, const SerialTimeouts& timeouts) {
  std::lock_guard<std::mutex> guard(shared_->lock);
  shared_->initialDcb = dcb;
  shared_->initialTimeouts = timeouts;
  // An open port keeps the settings its user made. A closed one takes the new ones at once,
  // without counting a state write or moving DTR and RTS.
  if (!shared_->open) {
    shared_->dcb = dcb;
    shared_->timeouts = timeouts;
  }
}

bool MemorySerialPort::IsOpen() const {
  std::lock_guard<std::mutex> guard(shared_->lock);
  return shared_->open;
}

int MemorySerialPort::OpenCount() const {
  std::lock_guard<std::mutex> guard(shared_->lock);
  return shared_->openCount;
}

SerialDcb MemorySerialPort::State() const {
  std::lock_guard<std::mutex> guard(shared_->lock);
  return shared_->dcb;
}

int MemorySerialPort::StateWrites() const {
  std::lock_guard<std::mutex> guard(shared_->lock);
  return shared_->stateWrites;
}

SerialTimeouts MemorySerialPort::Timeouts() const {
  std::lock_guard<std::mutex> guard(shared_->lock);
  return shared_->timeouts;
}

uint32_t MemorySerialPort::InputQueueSize() const {
  std::lock_guard<std::mutex> guard(shared_->lock);
  return shared_->inputQueueSize;
}

uint32_t MemorySerialPort::OutputQueueSize() const {
  std::lock_guard<std::mutex> guard(shared_->lock);
  return shared_->outputQueueSize;
}

uint32_t MemorySerialPort::EventMask() const {
  std::lock_guard<std::mutex> guard(shared_->lock);
  return shared_->eventMask;
}

std::vector<uint32_t> MemorySerialPort::Escapes() const {
  std::lock_guard<std::mutex> guard(shared_->lock);
  return shared_->escapes;
}

std::vector<uint32_t> MemorySerialPort::Purges() const {
  std::lock_guard<std::mutex> guard(shared_->lock);
  return shared_->purges;
}

bool MemorySerialPort::Dtr() const {
  std::lock_guard<std::mutex> guard(shared_->lock);
  return shared_->dtr;
}

bool MemorySerialPort::Rts() const {
  std::lock_guard<std::mutex> guard(shared_->lock);
  return shared_->rts;
}

size_t MemorySerialPort::PendingInput() const {
  std::lock_guard<std::mutex> guard(shared_->lock);
  return shared_->input.size();
}

std::vector<std::string> MemorySerialPort::Calls() const {
  std::lock_guard<std::mutex> guard(shared_->lock);
  return shared_->calls;
}

// Empties only the three lists; the sent bytes, the waiting input and the counts of openings and
// state writes stay.
void MemorySerialPort::ClearRecords() {
  std::lock_guard<std::mutex> guard(shared_->lock);
  shared_->calls.clear();
  shared_->escapes.clear();
  shared_->purges.clear();
}

// A null port frees the number and a second port replaces the first; numbers out of range are
// ignored. The caller keeps ownership.
void InstallMemorySerialPort(int comNumber, MemorySerialPort* port) {
  if (comNumber < kSerialFirstCom || comNumber > kSerialLastCom) return;
  InstalledPorts& table = Installed();
  std::lock_guard<std::mutex> guard(table.lock);
  table.ports[comNumber] = port;
}

// A null result has two meanings: with *installed false no memory port stands at this number and
// *error is untouched; with it true the opening failed and *error says why.
std::unique_ptr<SerialPort> OpenInstalledMemorySerialPort(int comNumber, bool* installed, uint32_t* error) {
  *installed = false;
  if (comNumber < kSerialFirstCom || comNumber > kSerialLastCom) return nullptr;
  InstalledPorts& table = Installed();
  // Held through OpenHandle, so the port's destructor, which needs this lock first, cannot destroy
  // the port during the opening. The order is table lock, then port lock.
  std::lock_guard<std::mutex> guard(table.lock);
  MemorySerialPort* port = table.ports[comNumber];
  if (port == nullptr) return nullptr;
  *installed = true;
  return port->OpenHandle(error);
}

}  // namespace platform
