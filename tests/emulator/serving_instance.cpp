// The serving instance of the remote transports and its two channels.
#include "emulator/serving_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace emulator {
namespace {

// Bridges a text-frame channel and a serial line in one background thread. Each pass of Run, under
// the lock, reads the printer's frames, takes at most one command and writes at most one answer.
// Commands are unhexed and put on the line, except a status request, which is answered here;
// printer frames are acknowledged, hexed and queued until the channel's slot is free. The channels
// hide where the text lives: files handed over by rename, or a record file with a lock beside it.
// Start opens the device before the thread runs, and Stop joins the thread before closing it.
constexpr uint8_t kCan = 0x18;

uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

std::string Hex(const Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t c : bytes) {
    // High half first: 0x2A becomes "2A".
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

bool Unhex(const std::string& text, Bytes* out) {
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    char pair[3] = {text[i], text[i + 1], '\0'};
    char* end = nullptr;
    long v = strtol(pair, &end, 16);
    // The conversion must consume both characters: "4G" stops after the 4 and is refused.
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

ServingInstance::ServingInstance(std::unique_ptr<ServingChannel> channel, std::string line, int portNumber,
                                 uint32_t baud)
    : channel_(std::move(channel)), lineDevice_(std::move(line)), portNumber_(portNumber), baud_(baud) {}

ServingInstance::~ServingInstance() {
  Stop();
}

bool ServingInstance::Start(std::string* error) {
  // Non-blocking, so that ReadLine can drain the line and return when it is empty.
  fd_ = open(lineDevice_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) {
    if (error != nullptr) *error = "cannot open " + lineDevice_ + ": " + strerror(errno);
    return false;
  }
  termios t{};
  if (tcgetattr(fd_, &t) == 0) {
    cfmakeraw(&t);
    cfsetispeed(&t, SpeedCode(baud_));
    cfsetospeed(&t, SpeedCode(baud_));
    tcsetattr(fd_, TCSANOW, &t);
  }
  // Set before the thread starts, because Run tests it at once and would otherwise end.
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void ServingInstance::Stop() {
  // The exchange lets only the call that finds the thread running join it; the join precedes the
  // close so that the thread does not use a closed descriptor.
  if (running_.exchange(false) && thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void ServingInstance::ShortStatusNext(int count) {
  std::lock_guard<std::mutex> guard(lock_);
  shortStatus_ = count;
}

void ServingInstance::DropBraceNext(int count) {
  std::lock_guard<std::mutex> guard(lock_);
  dropBrace_ = count;
}

void ServingInstance::SetAnswerDelay(uint32_t ms) {
  std::lock_guard<std::mutex> guard(lock_);
  answerDelayMs_ = ms;
}

std::vector<std::string> ServingInstance::Commands() const {
  std::lock_guard<std::mutex> guard(lock_);
  return commands_;
}

size_t ServingInstance::StatusRequests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return statusRequests_;
}

bool ServingInstance::WriteLine(const Bytes& bytes) {
  size_t done = 0;
  // Testing running_ lets Stop end a wait on a full line; the result is then false.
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

void ServingInstance::Answer(const Bytes& lineBody, bool stxFrame) {
  // For an STX frame the body "OK" becomes '.', STX, "4F4B", ETX, '}'.
  std::string text = ".";
  if (stxFrame) text += '\x02';
  text += Hex(lineBody);
  if (stxFrame) text += '\x03';
  text += '}';
  answers_.push_back(text);
  // The delay starts here only when the queue was empty; for later entries WriteNextAnswer sets
  // the time after each write.
  if (answers_.size() == 1) answerDue_ = NowMs() + answerDelayMs_;
}

void ServingInstance::ReadLine() {
  uint8_t buffer[512];
  for (;;) {
    ssize_t n = read(fd_, buffer, sizeof buffer);
    // Nothing to read, end of file and an error all end the drain; the next pass tries again.
    if (n <= 0) return;
    std::vector<WireEvent> events;
    for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buffer[i], &events);
    for (const WireEvent& e : events) {
      if (e.kind != WireEvent::kFrame) continue;  // the printer's ACK or NAK of our frame
      // The printer waits for our acknowledgement of its reply; the client gets the frame as it
      // was on the line (between STX and ETX, escapes included; no checksum).
      WriteLine(Bytes{kAck});
      if (!e.checksumOk || e.raw.size() < 3) continue;
      // Drops the STX in front and the ETX and checksum behind; a frame of three bytes gives an
      // empty body.
      Bytes body(e.raw.begin() + 1, e.raw.end() - 2);
      Answer(body, true);
    }
  }
}

void ServingInstance::TakeCommand() {
  std::string text;
  if (!channel_->TakeCommand(&text)) return;
  // Recorded before the checks, so Commands also lists texts that are then ignored as malformed.
  commands_.push_back(text);
  // ESC '.' then STX <pairs> ETX '}' or <pairs> '}'.
  if (text.size() < 3 || text[0] != '\x1b' || text[1] != '.' || text.back() != '}') return;
  const bool stxFrame = text[2] == '\x02';
  Bytes body;
  // The hex pairs lie in [from, to). ESC '.' STX "41" ETX '}' has 7 characters, so from is 3 and
  // to is 5.
  const size_t from = stxFrame ? 3 : 2;
  const size_t to = text.size() - (stxFrame ? 2 : 1);
  // The first test protects the subtraction: ESC '.' STX '}' gives from 3 and to 2 and is refused.
  if (to < from || (stxFrame && text[to] != '\x03') || !Unhex(text.substr(from, to - from), &body)) return;
  if (stxFrame && body == Bytes{'*', '?', '?'}) {
    ++statusRequests_;
    // "*--|" DSR and CTS set, a field of our own, the port number and the speed.
    std::string status = "*--|3|0|" + std::to_string(portNumber_) + "|" + std::to_string(baud_) + "|";
    Answer(Bytes(status.begin(), status.end()), true);
    // The status goes first: the client waits for it before anything else.
    answers_.push_front(answers_.back());
    // Answer appended the status at the back and it was copied to the front, so the back copy
    // goes; a queue that was empty keeps exactly one entry.
    answers_.pop_back();
    return;
  }
  // A cancel goes on the line as the bare CAN byte, without framing or checksum, and queues no
  // answer.
  if (stxFrame && body == Bytes{'*', '|', kCan}) {
    WriteLine(Bytes{kCan});
    return;
  }
  Bytes line;
  if (stxFrame) {
    line.push_back(kStx);
    line.insert(line.end(), body.begin(), body.end());
    line.push_back(kEtx);
    uint32_t sum = 0;
    for (uint8_t b : line) sum += b;
    // The checksum is the low byte of the sum from STX through ETX: for the body "A", 02 + 41 + 03
    // gives 46 (hex).
    line.push_back(static_cast<uint8_t>(sum));
  } else {
    // An ESC frame is rebuilt with its '.' and '}' and carries no checksum.
    line.push_back(kEsc);
    line.push_back('.');
    line.insert(line.end(), body.begin(), body.end());
    line.push_back('}');
  }
  WriteLine(line);
}

void ServingInstance::WriteNextAnswer() {
  if (answers_.empty() || NowMs() < answerDue_ || !channel_->AnswerSlotFree()) return;
  std::string text = answers_.front();
  answers_.pop_front();
  // One answer uses up one fault at most, the short one first; cut to a single character, it is
  // just the '.'.
  if (shortStatus_ > 0) {
    --shortStatus_;
    text = text.substr(0, 1);
  } else if (dropBrace_ > 0) {
    --dropBrace_;
    text.pop_back();
  }
  channel_->WriteAnswer(text);
  // The delay runs anew from each write, so queued answers stay at least that far apart.
  answerDue_ = NowMs() + answerDelayMs_;
}

// ---- the shared files

SharedFileChannel::SharedFileChannel(std::string directory) : directory_(std::move(directory)) {
  std::error_code ec;
  fs::create_directories(directory_, ec);
}

bool SharedFileChannel::TakeCommand(std::string* text) {
  const fs::path dir(directory_);
  std::error_code ec;
  if (!fs::exists(dir / "DVUNLOCK.DV", ec) || !fs::exists(dir / "DVCOMANDO.TXT", ec)) return false;
  // The rename claims the command: the client can write a new DVCOMANDO.TXT without touching the
  // one being read. If it fails, the file waits for the next pass.
  fs::rename(dir / "DVCOMANDO.TXT", dir / "DVCOMANDO.DV", ec);
  if (ec) return false;
  std::ifstream in(dir / "DVCOMANDO.DV", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  in.close();
  fs::remove(dir / "DVCOMANDO.DV", ec);
  *text = s.str();
  return true;
}

bool SharedFileChannel::AnswerSlotFree() {
  std::error_code ec;
  return !fs::exists(fs::path(directory_) / "DVSTATUS.TXT", ec);
}

void SharedFileChannel::WriteAnswer(const std::string& text) {
  const fs::path dir(directory_);
  {
    // The inner scope closes and flushes the file before the rename, so the client does not find a
    // half-written DVSTATUS.TXT.
    std::ofstream out(dir / "DVSTATUS.tmp", std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::error_code ec;
  fs::rename(dir / "DVSTATUS.tmp", dir / "DVSTATUS.TXT", ec);
}

// ---- the clipboard stand-in

namespace {

using ClipRecords = std::vector<std::pair<uint32_t, std::string>>;

// Reads four bytes, lowest first; the caller checks that they exist. The uint8_t casts keep a char
// above 0x7F from being sign-extended into the higher bytes.
uint32_t Word(const std::string& data, size_t at) {
  return static_cast<uint8_t>(data[at]) | (static_cast<uint8_t>(data[at + 1]) << 8) |
         (static_cast<uint8_t>(data[at + 2]) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(data[at + 3])) << 24);
}

ClipRecords ReadClip(const fs::path& dir) {
  std::ifstream in(dir / "content", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string data = s.str();
  ClipRecords records;
  for (size_t at = 0; at + 8 <= data.size();) {
    uint32_t format = Word(data, at), length = Word(data, at + 4);
    at += 8;
    // A record that claims more bytes than remain ends the reading; those before it are kept.
    if (at + length > data.size()) break;
    records.emplace_back(format, data.substr(at, length));
    at += length;
  }
  return records;
}

void WriteClip(const fs::path& dir, const ClipRecords& records) {
  std::string data;
  for (const auto& r : records) {
    // Format and length go out lowest byte first, as Word reads them: a length of 5 is 05 00 00
    // 00.
    for (uint32_t v : {r.first, static_cast<uint32_t>(r.second.size())})
      for (int i = 0; i < 4; ++i) data += static_cast<char>((v >> (8 * i)) & 0xFF);
    data += r.second;
  }
  {
    std::ofstream out(dir / "content.tmp", std::ios::binary | std::ios::trunc);
    out << data;
  }
  std::error_code ec;
  // Replacing the file whole matters because AnswerSlotFree reads it without taking the clipboard
  // lock.
  fs::rename(dir / "content.tmp", dir / "content", ec);
}

// The clipboard held for the scope (false when another program has it).
class ClipHold {
 public:
  explicit ClipHold(const fs::path& dir) {
    fd_ = open((dir / "lock").c_str(), O_RDWR | O_CREAT, 0600);
    // Does not wait for the lock, since the caller runs inside the instance's own lock and would
    // stall its other users.
    held_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~ClipHold() {
    if (held_) flock(fd_, LOCK_UN);
    if (fd_ >= 0) close(fd_);
  }
  bool Held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace

ClipboardChannel::ClipboardChannel(std::string directory) : directory_(std::move(directory)) {
  std::error_code ec;
  fs::create_directories(directory_, ec);
}

uint32_t ClipboardChannel::AnswerFormat() {
  // Zero means not yet registered; a failure to open the lock file is not cached, so the next call
  // tries again.
  if (answerFormat_ != 0) return answerFormat_;
  const fs::path dir(directory_);
  int fd = open((dir / "formats.lock").c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0) return 0;
  // Held over both the search and the append, so that programs taking this lock cannot register
  // the name twice.
  flock(fd, LOCK_EX);
  std::vector<std::string> names;
  {
    std::ifstream in(dir / "formats");
    for (std::string line; std::getline(in, line);) names.push_back(line);
  }
  size_t index = names.size();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == "DUVRAC") index = i;
  if (index == names.size()) std::ofstream(dir / "formats", std::ios::app) << "DUVRAC\n";
  flock(fd, LOCK_UN);
  close(fd);
  // Lines count from zero: a name on the third line has index 2 and format 0xC002.
  answerFormat_ = 0xC000 + static_cast<uint32_t>(index);
  return answerFormat_;
}

bool ClipboardChannel::TakeCommand(std::string* text) {
  const fs::path dir(directory_);
  ClipHold hold(dir);
  if (!hold.Held()) return false;
  ClipRecords records = ReadClip(dir);
  for (const auto& r : records) {
    if (r.first != 1 || r.second.size() < 2 || r.second[0] != '\x1b' || r.second[1] != '.') continue;
    std::string command = r.second;
    // Removes every trailing line end, so that the text finishes with the '}' that
    // ServingInstance::TakeCommand requires.
    while (command.size() >= 2 && command.compare(command.size() - 2, 2, "\r\n") == 0)
      command.resize(command.size() - 2);
    *text = command;
    // Emptying the clipboard makes the command count once; other records in it go too.
    WriteClip(dir, ClipRecords{});
    return true;
  }
  return false;
}

bool ClipboardChannel::AnswerSlotFree() {
  const uint32_t format = AnswerFormat();
  for (const auto& r : ReadClip(fs::path(directory_)))
    if (r.first == format) return false;
  return true;
}

void ClipboardChannel::WriteAnswer(const std::string& text) {
  const fs::path dir(directory_);
  const uint32_t format = AnswerFormat();
  // Another program may hold the clipboard for a moment: 100 tries, 2 ms apart, wait about 200 ms.
  for (int attempt = 0; attempt < 100; ++attempt) {
    ClipHold hold(dir);
    if (hold.Held()) {
      WriteClip(dir, ClipRecords{{format, text + "\r\n\r\n"}});
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void ServingInstance::Run() {
  while (running_) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      ReadLine();
      TakeCommand();
      WriteNextAnswer();
    }
    // Sleeps outside the lock, which gives the setters and queries their turn.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace emulator
