// The serving instance of the shared-file transport.
#include "emulator/file_serving_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace emulator {
namespace {

// Bridges a shared directory and a printer line with one worker thread. Start opens the line and
// launches the thread. Each pass decodes and acknowledges reply frames, turns a command file into
// line bytes and writes at most one queued answer as a status file. Replies wait in answers_ until
// the client has removed the previous file. The fault setters and the getters share lock_ with the
// thread, and Stop joins the thread before it closes the descriptor.
constexpr uint8_t kCan = 0x18;

// Uses the steady clock, so setting the system time does not shift answer due times.
uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

std::string Hex(const Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

// Appends to out, which may already hold the earlier pairs when a later one fails. The end check
// refuses a pair such as "4G", where strtol stops after one digit.
bool Unhex(const std::string& text, Bytes* out) {
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    char pair[3] = {text[i], text[i + 1], '\0'};
    char* end = nullptr;
    long v = strtol(pair, &end, 16);
    if (end != pair + 2) return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

speed_t SpeedCode(uint32_t baud) {
  switch (baud) {
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B9600;
  }
}

}  // namespace

FileServingInstance::FileServingInstance(std::string directory, std::string line, int portNumber,
                                         uint32_t baud)
    : directory_(std::move(directory)), lineDevice_(std::move(line)), portNumber_(portNumber), baud_(baud) {}

FileServingInstance::~FileServingInstance() {
  Stop();
}

bool FileServingInstance::Start(std::string* error) {
  std::error_code ec;
  fs::create_directories(directory_, ec);
  // O_NONBLOCK lets ReadLine return once the line is drained instead of holding lock_ in read.
  // O_NOCTTY keeps the line from becoming the process's controlling terminal.
  fd_ = open(lineDevice_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) {
    if (error != nullptr) *error = "cannot open " + lineDevice_ + ": " + strerror(errno);
    return false;
  }
  termios t{};
  // Without raw mode the terminal layer could act on control bytes such as 0x03 or 0x11 instead of
  // passing them through. A device without terminal settings is used as it is.
  if (tcgetattr(fd_, &t) == 0) {
    cfmakeraw(&t);
    cfsetispeed(&t, SpeedCode(baud_));
    cfsetospeed(&t, SpeedCode(baud_));
    tcsetattr(fd_, TCSANOW, &t);
  }
  // Must be set before the thread starts, since Run leaves its loop as soon as it sees false.
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void FileServingInstance::Stop() {
  // The exchange lets a repeated Stop skip the join. Joining comes first because the thread still
  // uses fd_ until it ends.
  if (running_.exchange(false) && thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void FileServingInstance::ShortStatusNext(int count) {
  std::lock_guard<std::mutex> guard(lock_);
  shortStatus_ = count;
}

void FileServingInstance::DropBraceNext(int count) {
  std::lock_guard<std::mutex> guard(lock_);
  dropBrace_ = count;
}

void FileServingInstance::SetAnswerDelay(uint32_t ms) {
  std::lock_guard<std::mutex> guard(lock_);
  // An answerDue_ already computed keeps its old value; the new delay counts from the next time it
  // is set.
  answerDelayMs_ = ms;
}

std::vector<std::string> FileServingInstance::Commands() const {
  std::lock_guard<std::mutex> guard(lock_);
  return commands_;
}

size_t FileServingInstance::StatusRequests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return statusRequests_;
}

// Continues after partial writes and retries every millisecond while the line is full. Clearing
// running_ abandons the rest, so Stop is not held up by a line nobody reads.
bool FileServingInstance::WriteLine(const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size() && running_) {
    ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return done == bytes.size();
}

// For body 41 with stxFrame the text is '.', 0x02, "41", 0x03, '}'.
void FileServingInstance::Answer(const Bytes& lineBody, bool stxFrame) {
  std::string text = ".";
  if (stxFrame) text += '\x02';
  text += Hex(lineBody);
  if (stxFrame) text += '\x03';
  text += '}';
  answers_.push_back(text);
  // Only an answer that finds the queue empty starts the delay; for those behind it
  // WriteNextAnswer restarts it after each write.
  if (answers_.size() == 1) answerDue_ = NowMs() + answerDelayMs_;
}

void FileServingInstance::ReadLine() {
  uint8_t buffer[512];
  for (;;) {
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return;
    std::vector<WireEvent> events;
    for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buffer[i], &events);
    for (const WireEvent& e : events) {
      if (e.kind != WireEvent::kFrame) continue;  // the printer's ACK or NAK of our frame
      // The printer waits for our acknowledgement of its reply; the client gets the frame as it
      // was on the line (between STX and ETX, escapes included; no checksum).
      WriteLine(Bytes{kAck});
      if (!e.checksumOk || e.raw.size() < 3) continue;
      // Cuts STX in front and ETX plus checksum behind: 02 41 03 46 leaves 41. The size check
      // above keeps this range valid; 02 03 05 gives an empty body.
      Bytes body(e.raw.begin() + 1, e.raw.end() - 2);
      Answer(body, true);
    }
  }
}

void FileServingInstance::TakeCommand() {
  const fs::path dir(directory_);
  std::error_code ec;
  if (!fs::exists(dir / "DVUNLOCK.DV", ec) || !fs::exists(dir / "DVCOMANDO.TXT", ec)) return;
  // Renaming claims the command, so the next pass does not take it again. If the rename fails, the
  // file is tried again on a later pass.
  fs::rename(dir / "DVCOMANDO.TXT", dir / "DVCOMANDO.DV", ec);
  if (ec) return;
  std::ifstream in(dir / "DVCOMANDO.DV", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  in.close();
  fs::remove(dir / "DVCOMANDO.DV", ec);
  const std::string text = s.str();
  // Recorded before the format checks, so Commands also returns texts that are then dropped.
  commands_.push_back(text);
  // ESC '.' then STX <pairs> ETX '}' or <pairs> '}'.
  if (text.size() < 3 || text[0] != '\x1b' || text[1] != '.' || text.back() != '}') return;
  const bool stxFrame = text[2] == '\x02';
  Bytes body;
  const size_t from = stxFrame ? 3 : 2;
  // ESC '.' STX "41" ETX '}' has 7 characters, so from is 3 and to is 5, just the two digits. For
  // ESC '.' STX '}' to is 2, below from, and the next line refuses it before the length can wrap.
  const size_t to = text.size() - (stxFrame ? 2 : 1);
  if (to < from || (stxFrame && text[to] != '\x03') || !Unhex(text.substr(from, to - from), &body)) return;
  if (stxFrame && body == Bytes{'*', '?', '?'}) {
    ++statusRequests_;
    // "*--|" DSR and CTS set, a field of our own, the port number and the speed.
    std::string status = "*--|3|0|" + std::to_string(portNumber_) + "|" + std::to_string(baud_) + "|";
    Answer(Bytes(status.begin(), status.end()), true);
    // The status goes first: the client waits for it before anything else.
    answers_.push_front(answers_.back());
    // Answer appended the status at the back; copying it to the front and dropping the back moves
    // it, also when it is the only entry.
    answers_.pop_back();
    return;
  }
  if (stxFrame && body == Bytes{'*', '|', kCan}) {
    // This request becomes a single bare CAN on the line, with no frame or checksum.
    WriteLine(Bytes{kCan});
    return;
  }
  Bytes line;
  if (stxFrame) {
    line.push_back(kStx);
    // The body goes out unchanged, so the client's pairs must already carry their DLE escapes, and
    // the sum counts them in that form. Body 41 becomes 02 41 03 46.
    line.insert(line.end(), body.begin(), body.end());
    line.push_back(kEtx);
    uint32_t sum = 0;
    for (uint8_t b : line) sum += b;
    line.push_back(static_cast<uint8_t>(sum));
  } else {
    line.push_back(kEsc);
    line.push_back('.');
    line.insert(line.end(), body.begin(), body.end());
    line.push_back('}');
  }
  WriteLine(line);
}

void FileServingInstance::WriteNextAnswer() {
  if (answers_.empty() || NowMs() < answerDue_) return;
  const fs::path dir(directory_);
  std::error_code ec;
  // One answer at a time: the next one waits until the client took the last.
  if (fs::exists(dir / "DVSTATUS.TXT", ec)) return;
  std::string text = answers_.front();
  answers_.pop_front();
  // A short status takes precedence: with both counters set, dropBrace_ is not used up until
  // shortStatus_ reaches 0.
  if (shortStatus_ > 0) {
    --shortStatus_;
    text = text.substr(0, 1);
  } else if (dropBrace_ > 0) {
    --dropBrace_;
    text.pop_back();
  }
  {
    // The inner block closes the stream before the rename, so the client finds DVSTATUS.TXT only
    // with its content written.
    std::ofstream out(dir / "DVSTATUS.tmp", std::ios::binary | std::ios::trunc);
    out << text;
  }
  fs::rename(dir / "DVSTATUS.tmp", dir / "DVSTATUS.TXT", ec);
  answerDue_ = NowMs() + answerDelayMs_;
}

void FileServingInstance::Run() {
  while (running_) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      // Reading the line first lets a reply go out in the same pass when there is no delay and the
      // status file is free. The lock is released before the sleep so that setters and getters get
      // their turn.
      ReadLine();
      TakeCommand();
      WriteNextAnswer();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace emulator
