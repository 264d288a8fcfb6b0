// The link peer's thread: reads the master side, decodes, answers by the scenario, sends what
// is queued when it is due, and logs every event with its time.
#include "link_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace emulator {

namespace {

// Plays the far end of a link from one thread, which polls the port and a wake pipe. Received
// bytes pass through the decoder, and each finished frame is turned into timed steps that the same
// thread writes when due. Action texts such as "ack+wait:50" are parsed into these steps, with a
// pause limited to one hour. Other threads change the scenario, queue sends or read the log under
// lock_, and changed_ wakes those waiting for frames or an empty queue.
bool ParseMs(const std::string& text, uint32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 10);
  if (*end != '\0' || v > 3600000ul) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

// Builds the action in a local, so *out stays untouched on failure. "ack+wait:50+raw:41" gives
// three steps: byte 06, a 50 ms pause, byte 41.
bool ParsePeerAction(const std::string& text, PeerAction* out, std::string* error) {
  PeerAction action;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('+', start);
    if (end == std::string::npos) end = text.size();
    std::string token = text.substr(start, end - start);
    start = end + 1;
    // Empty tokens are skipped, so "ack++nak" equals "ack+nak". An empty text succeeds with an
    // empty action, which sends nothing.
    if (token.empty()) {
      if (end == text.size()) break;
      continue;
    }
    size_t colon = token.find(':');
    std::string name = token.substr(0, colon);
    std::string arg = colon == std::string::npos ? std::string() : token.substr(colon + 1);
    PeerStep step;
    Bytes body;
    bool hexArg = name == "raw" || name == "frame" || name == "zframe" || name == "badframe" || name == "esc";
    if (hexArg && !ParseHex(arg, &body)) {
      *error = "bad hexadecimal bytes in '" + token + "'";
      return false;
    }
    if (name == "ack") {
      step.bytes = {kAck};
    } else if (name == "nak") {
      step.bytes = {kNak};
    } else if (name == "silent") {
      // Adds no step, so "silent" alone yields an empty action.
      continue;
    } else if (name == "gsdc1") {
      step.bytes = {kGs, kDc1};
    } else if (name == "gsdc3") {
      step.bytes = {kGs, kDc3};
    } else if (name == "raw") {
      step.bytes = body;
    } else if (name == "frame" || name == "zframe" || name == "badframe") {
      EncodeOptions options;
      options.compressRuns = name == "zframe";
      options.wrongChecksum = name == "badframe";
      step.bytes = EncodeFrame(body, options);
    } else if (name == "esc") {
      step.bytes = EncodeEscFrame(body);
    } else if (name == "wait") {
      if (!ParseMs(arg, &step.waitMs)) {
        *error = "bad pause in '" + token + "'";
        return false;
      }
    } else {
      *error = "unknown step '" + token + "'";
      return false;
    }
    action.push_back(step);
  }
  *out = action;
  return true;
}

// The port is kept as a plain pointer and used by the thread, so it must outlive the peer.
LinkPeer::LinkPeer(PtyPort* port) : port_(port) {
  defaultAnswer_ = {PeerStep{{kAck}, 0}};
  epochMs_ = NowMs();
}

LinkPeer::~LinkPeer() {
  Stop();
}

uint64_t LinkPeer::NowMs() const {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool LinkPeer::Start() {
  if (running_) return true;
  if (pipe(wakePipe_) != 0) return false;
  // Both ends are non-blocking: Run can drain the pipe until it is empty, and Wake cannot hang on
  // a full one. A byte lost to a full pipe does no harm, as the pipe is already readable.
  fcntl(wakePipe_[0], F_SETFL, O_NONBLOCK);
  fcntl(wakePipe_[1], F_SETFL, O_NONBLOCK);
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void LinkPeer::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!running_) return;
    // Cleared under the lock, which is released before the join because Run needs it to see the
    // flag.
    running_ = false;
  }
  // With nothing queued, Run sits in poll without a timeout and would not notice the flag.
  Wake();
  if (thread_.joinable()) thread_.join();
  close(wakePipe_[0]);
  close(wakePipe_[1]);
  wakePipe_[0] = wakePipe_[1] = -1;
}

void LinkPeer::Wake() {
  if (wakePipe_[1] < 0) return;
  char c = 1;
  ssize_t ignored = write(wakePipe_[1], &c, 1);
  (void)ignored;
}

// The frame handler stays installed; the rest of the scenario returns to its starting state.
void LinkPeer::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  log_.clear();
  frames_ = 0;
  answers_.clear();
  defaultAnswer_ = {PeerStep{{kAck}, 0}};
  delayMs_ = 0;
  queue_.clear();
  queueTailMs_ = 0;
  decoder_.Reset();
  epochMs_ = NowMs();
  changed_.notify_all();
}

void LinkPeer::SetDefaultAnswer(const PeerAction& action) {
  std::lock_guard<std::mutex> guard(lock_);
  defaultAnswer_ = action;
}

void LinkPeer::SetAnswer(int ordinal, const PeerAction& action) {
  std::lock_guard<std::mutex> guard(lock_);
  // The entry stays after use, but frames_ only grows, so it matches one frame until Reset starts
  // the count again.
  answers_[ordinal] = action;
}

void LinkPeer::SetDelay(uint32_t ms) {
  std::lock_guard<std::mutex> guard(lock_);
  delayMs_ = ms;
}

void LinkPeer::SetFrameHandler(FrameHandler handler) {
  std::lock_guard<std::mutex> guard(lock_);
  // Run calls the handler with lock_ held, so it must not call this object's locking methods such
  // as Send or Log; it replies through its answer argument.
  handler_ = std::move(handler);
}

void LinkPeer::Send(const PeerAction& action) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    Schedule(action, NowMs());
  }
  // Run may be sleeping on a timeout computed before this entry existed.
  Wake();
}

void LinkPeer::Schedule(const PeerAction& action, uint64_t startMs) {
  // Starting from the later of the two times keeps due times from decreasing, so the front entry
  // is always the next one due. With a tail of 1000 and a start of 900, a 50 ms wait gives 1050;
  // with a start of 1200 it gives 1250.
  uint64_t at = startMs > queueTailMs_ ? startMs : queueTailMs_;
  for (const PeerStep& step : action) {
    at += step.waitMs;
    // A pause makes no entry of its own; it only moves the time of what follows, even in a later
    // action.
    if (!step.bytes.empty()) queue_.push_back(Timed{at, step.bytes});
  }
  queueTailMs_ = at;
}

void LinkPeer::Note(const std::string& text) {
  log_.push_back(std::to_string(NowMs() - epochMs_) + " " + text);
  changed_.notify_all();
}

std::vector<std::string> LinkPeer::Log() const {
  std::lock_guard<std::mutex> guard(lock_);
  return log_;
}

int LinkPeer::FrameCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return frames_;
}

int LinkPeer::WaitFrames(int n, uint32_t ms) {
  std::unique_lock<std::mutex> guard(lock_);
  // Returns at once if the count is already reached; after a timeout the result is below n.
  changed_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return frames_ >= n; });
  return frames_;
}

bool LinkPeer::WaitSent(uint32_t ms) {
  std::unique_lock<std::mutex> guard(lock_);
  // Run removes and writes entries under one hold of lock_, so an empty queue seen here means
  // their writes have been made. A trailing pause is not waited for.
  return changed_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return queue_.empty(); });
}

void LinkPeer::HandleEvent(const WireEvent& e) {
  switch (e.kind) {
    case WireEvent::kStray:
      Note("byte " + HexText(e.raw));
      return;
    case WireEvent::kEscCommand:
      Note("esc " + HexText(e.body));
      return;
    case WireEvent::kFrame:
      break;
  }
  // Counted before the lookup, so the first frame is 1. Broken and bad frames count too.
  ++frames_;
  const char* verdict = e.malformed ? "broken" : (e.checksumOk ? "ok" : "bad");
  Note("frame " + std::to_string(frames_) + " " + verdict + " " + HexText(e.body) + " " + HexText(e.raw));
  PeerAction answer;
  // Order of choice: the answer set for this ordinal, then NAK for a damaged frame, then the
  // handler, then the default.
  auto own = answers_.find(frames_);
  if (own != answers_.end()) {
    answer = own->second;
  } else if (!e.checksumOk || e.malformed) {
    answer = {PeerStep{{kNak}, 0}};
  } else if (!(handler_ && handler_(e, frames_, &answer))) {
    // Reached without a handler or when it returned false; anything it left in answer is
    // overwritten.
    answer = defaultAnswer_;
  }
  PeerAction delayed;
  // The delay is a step without bytes, so it only shifts the answer. With 200 ms and nothing
  // pending, an ACK for a frame at 1000 is due at 1200.
  delayed.push_back(PeerStep{{}, delayMs_});
  delayed.insert(delayed.end(), answer.begin(), answer.end());
  Schedule(delayed, NowMs());
}

void LinkPeer::Run() {
  uint8_t buffer[4096];
  for (;;) {
    // Until the next scheduled answer is due; with none, until bytes come or Wake is called.
    int timeoutMs = -1;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!running_) return;
      uint64_t now = NowMs();
      while (!queue_.empty() && queue_.front().dueMs <= now) {
        // Copied because pop_front destroys the entry.
        Bytes bytes = queue_.front().bytes;
        queue_.pop_front();
        Note("sent " + HexText(bytes));
        port_->Write(bytes.data(), bytes.size());
      }
      if (!queue_.empty()) {
        // Cannot wrap, since the loop above left only entries later than now. A wait over 60000 ms
        // is slept in parts, recomputed on each pass.
        uint64_t wait = queue_.front().dueMs - now;
        timeoutMs = wait < 60000 ? static_cast<int>(wait) : 60000;
      } else {
        changed_.notify_all();
      }
    }
    pollfd fds[2] = {{port_->MasterFd(), POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    poll(fds, 2, timeoutMs);
    if (fds[1].revents & POLLIN) {
      char drop[64];
      // Unread wake bytes would make every later poll return immediately.
      while (read(wakePipe_[0], drop, sizeof drop) > 0) {
      }
    }
    // Reads without holding lock_, so callers are not blocked meanwhile; the lock is taken again
    // only when there are bytes to decode.
    long n = port_->ReadAvailable(buffer, sizeof buffer);
    if (n <= 0) {
      // A master without an open slave reports POLLHUP at once; do not spin on it.
      if (fds[0].revents & (POLLHUP | POLLERR)) usleep(2000);
      continue;
    }
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<WireEvent> events;
    for (long i = 0; i < n; ++i) decoder_.Feed(buffer[i], &events);
    for (const WireEvent& e : events) HandleEvent(e);
  }
}

}  // namespace emulator
