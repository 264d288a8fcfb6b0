// The spy log: its file name and rotation, the line format with named control bytes, and the
// lock that keeps two writers out of the file at once.
#include "link/spy_log.h"

#include <cstdarg>
#include <cstring>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "platform/sync.h"
#include "settings/settings.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace {

// Turns trace calls into stamped text lines and keeps the log file they go to. TraceLink takes the
// writers' lock, builds the whole line in a LineBuilder, writes it, then closes and reopens the
// file so that the line is on file before the next. The helpers that build a line or a name take
// no lock themselves. The lock cannot be taken twice by one thread, so a function that must trace
// a notice first ends its own lock scope. Whether the file is open is asked through IsLineLost.
constexpr int kSeekEnd = 2;

// How a control byte is written inside a trace text.
struct ControlName {
  uint8_t byte;
  const char* name;
};
// CR and LF are left out on purpose, because AddTracedText treats them differently for text and
// for counted bytes.
const ControlName kControlNames[] = {
    {0x00, " "},     {0x02, "<STX>"},  {0x03, "<ETX>"}, {0x05, "<ENQ>"}, {0x06, "<ACK>"}, {0x10, "<DLE>"},
    {0x11, "<XON>"}, {0x13, "<XOFF>"}, {0x15, "<NAK>"}, {0x1B, "<ESC>"}, {0x1D, "<GS>"},
};

const char* ControlNameOf(uint8_t b) {
  for (const ControlName& c : kControlNames)
    if (c.byte == b) return c.name;
  return nullptr;
}

// A bounded line buffer: appends past its end are dropped, and room for the closing CR LF is
// kept so that a cut line still ends the line.
class LineBuilder {
 public:
  void Add(char c) {
    // The last character lands at index 4092 at most, which leaves 4093 to 4095 for the CR, LF and
    // NUL that End writes unchecked.
    if (length_ < kSpyLogLineSize - 3) text_[length_++] = c;
  }
  void Add(const char* s) {
    while (s != nullptr && *s != '\0') Add(*s++);
  }
  // Digits are gathered lowest first and added in reverse. The width is a minimum: 42 in width 3
  // with a blank pad gives " 42", while a longer number is not cut. A negative value is written as
  // 0.
  void AddDigits(int value, int width, char pad) {
    char digits[12];
    int n = 0;
    unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0 && n < 11);
    for (int i = n; i < width; ++i) Add(pad);
    while (n > 0) Add(digits[--n]);
  }
  void End() {
    text_[length_++] = '\r';
    text_[length_++] = '\n';
    text_[length_] = '\0';
  }
  // Terminated only after End, so call that first.
  const char* Text() const { return text_; }
  int32_t Length() const { return length_; }

 private:
  char text_[kSpyLogLineSize];
  int32_t length_ = 0;
};

// Length 0 takes the text up to its NUL and lets CR and LF through as they are. With a length
// given, NUL bytes are traced too, and CR comes out as \0Dh.
void AddTracedText(LineBuilder* line, const char* text, int32_t length) {
  static const char kHex[] = "0123456789ABCDEF";
  const bool plain = length == 0;
  const int32_t count = plain ? static_cast<int32_t>(std::strlen(text)) : length;
  for (int32_t i = 0; i < count; ++i) {
    // Without the unsigned cast a byte such as 0xE7 could turn negative and index kHex out of
    // range; here it gives \E7h.
    uint8_t b = static_cast<uint8_t>(text[i]);
    if (b >= 0x20 && b <= 0x7F) {
      line->Add(static_cast<char>(b));
    } else if (const char* name = ControlNameOf(b)) {
      line->Add(name);
    } else if (plain && (b == '\r' || b == '\n')) {
      line->Add(static_cast<char>(b));
    } else {
      line->Add('\\');
      line->Add(kHex[b >> 4]);
      line->Add(kHex[b & 15]);
      line->Add('h');
    }
  }
}

// "\t%02d:%02d:%02d:%3d == " prefix text "\r\n"
void BuildLine(LineBuilder* line, const platform::LocalTime& now, const char* prefix, const char* text,
               int32_t length) {
  line->Add('\t');
  line->AddDigits(now.hour, 2, '0');
  line->Add(':');
  line->AddDigits(now.minute, 2, '0');
  line->Add(':');
  line->AddDigits(now.second, 2, '0');
  line->Add(':');
  line->AddDigits(now.millisecond, 3, ' ');
  line->Add(" == ");
  line->Add(prefix);
  AddTracedText(line, text, length);
  line->End();
}

// "\r\n\r\n\r\n\r\n" dd/mm/20yy "\r\n\r\n"
void BuildDayHeader(LineBuilder* line, const PackedDate& date) {
  // The line is not ended here, so the header and the first line of the day share one buffer and
  // go out in one write.
  line->Add("\r\n\r\n\r\n\r\n");
  line->AddDigits(date.day, 2, '0');
  line->Add('/');
  line->AddDigits(date.month, 2, '0');
  line->Add("/20");
  line->AddDigits(date.year, 2, '0');
  line->Add("\r\n\r\n");
}

PackedDate DateOf(const platform::LocalTime& t) {
  PackedDate d;
  d.day = static_cast<uint8_t>(t.day);
  d.month = static_cast<uint8_t>(t.month);
  d.year = static_cast<uint8_t>(t.year % 100);
  return d;
}

// The work path without its final '\' and "\ESPIAO", or the local drive's "\DUVRA\ESPIAO";
// with the daily option the date; then ".TXT".
void BuildFileName(SpyLog* log) {
  char name[kSpyLogPathSize];
  if (log->workPath[0] != '\0') {
    CopySized(name, sizeof name, log->workPath);
    // The final '\' is dropped because the name added next brings its own.
    size_t n = std::strlen(name);
    if (n > 0 && name[n - 1] == '\\') name[n - 1] = '\0';
    AppendSized(name, sizeof name, "\\ESPIAO");
  } else {
    char drive[2] = {Settings().paths.localDrive, '\0'};
    CopySized(name, sizeof name, drive);
    AppendSized(name, sizeof name, ":\\DUVRA\\ESPIAO");
  }
  if ((Settings().logs.logDaily & 1) != 0) {
    platform::LocalTime now = platform::Now();
    char date[16];
    FormatText(date, sizeof date, "-%02d-%02d-%04d", now.day, now.month, now.year);
    AppendSized(name, sizeof name, date);
  }
  AppendSized(name, sizeof name, ".TXT");
  CopySized(log->path, sizeof log->path, name);
}

// The size at which the file is started afresh; 0 when it has none (the flag 1 means on
// without a limit).
uint32_t SizeLimit() {
  // A flag of 500000 gives a limit of 500000 bytes; a flag of 1 gives 0, no limit.
  return Settings().logs.spyLogFlag >= 2 ? static_cast<uint32_t>(Settings().logs.spyLogFlag) : 0;
}

}  // namespace

// Holds the writers' lock of one log for a scope, when it could be had within the bound.
class SpyLogLock {
 public:
  explicit SpyLogLock(SpyLog* log) : log_(log) { held_ = log_->lock_->Wait(kSpyLogLockWaitMs); }
  ~SpyLogLock() {
    // Releasing a lock that was never had would let a second writer in beside the one holding it.
    if (held_) log_->lock_->Release();
  }
  bool Held() const { return held_; }

 private:
  SpyLog* log_;
  bool held_;
};

SpyLog::SpyLog() : lock_(new platform::Semaphore(1, 1)) {}

// Takes no lock, so the writers must have finished before the log is destroyed.
SpyLog::~SpyLog() {
  file.Close();
}

void SpyLog::TraceLine(const char* prefix, const char* text, int32_t length) {
  TraceLink(this, prefix, text, length);
}

bool SpyLog::IsOpen() {
  SpyLogLock lock(this);
  return lock.Held() && !file.IsLineLost();
}

// The file name is not rebuilt here; OpenSpyLog drops a kept name that does not begin with the new
// path.
void SpyLog::SetWorkPath(const char* pathText) {
  CopySized(workPath, sizeof workPath, pathText);
}

void OpenSpyLog(SpyLog* log) {
  if (log == nullptr || Settings().logs.spyLogFlag == 0) return;
  // Filled under the lock but traced after it, since TraceLink waits for the same lock.
  char notice[96] = "";
  {
    SpyLogLock lock(log);
    if (!lock.Held() || !log->file.IsLineLost()) return;
    const bool daily = (Settings().logs.logDaily & 1) != 0;
    if (log->path[0] != '\0' && std::strncmp(log->path, log->workPath, std::strlen(log->workPath)) != 0)
      log->path[0] = '\0';
    // A daily name holds the date, so it is rebuilt at each open.
    if (log->path[0] == '\0' || daily) BuildFileName(log);
    CreatePathDirectories(log->path);
    if (log->file.Open(log->path, kSpyLogOpenMode) != -1 && log->file.FileSize() > 0) {
      const uint32_t limit = SizeLimit();
      // A file of exactly the limit is started afresh. Continuing a file returns here, so the
      // notices below go only into a new one.
      if (daily || limit == 0 || log->file.FileSize() < limit) {
        log->file.SeekFrom(0, kSeekEnd);
        return;
      }
      FormatText(notice, sizeof notice, "********** Arquivo deletado porque excedeu limite de %ld bytes",
                 static_cast<int32_t>(Settings().logs.spyLogFlag));
    }
    log->file.Create(log->path);
  }
  if (notice[0] != '\0') TraceLink(log, "! ", notice, 0);
  if ((Settings().logs.logDaily & 1) != 0) TraceLink(log, "! ", "********** Log diario **************", 0);
}

void CloseSpyLog(SpyLog* log) {
  if (log == nullptr) return;
  SpyLogLock lock(log);
  log->file.Close();
}

void TraceLink(SpyLog* log, const char* prefix, const char* text, int32_t length) {
  if (Settings().logs.spyLogFlag == 0 || log == nullptr) return;
  if (prefix == nullptr) prefix = "";
  if (text == nullptr) {
    text = "";
    length = 0;
  }
  // A negative length is handled as 0, so the text must then be NUL-terminated.
  if (length < 0) length = 0;
  // Taken before the wait for the lock, so the stamp tells when the event was traced, not when it
  // was written.
  platform::LocalTime now = platform::Now();
  LineBuilder line;
  SpyLogLock lock(log);
  if (!lock.Held()) {
    // Another writer kept the file past the bound: this line is not mixed into its output.
    BuildLine(&line, now, prefix, text, length);
    platform::DebugOutput(line.Text());
    return;
  }
  if (log->file.IsLineLost()) return;
  PackedDate today = DateOf(now);
  // lastDate starts as zeros, which match no real day, so the first line gets a header as well.
  if (today.day != log->lastDate.day || today.month != log->lastDate.month ||
      today.year != log->lastDate.year) {
    BuildDayHeader(&line, today);
    log->lastDate = today;
  }
  log->lastTime.hour = static_cast<uint8_t>(now.hour);
  log->lastTime.minute = static_cast<uint8_t>(now.minute);
  log->lastTime.second = static_cast<uint8_t>(now.second);
  log->lastTime.date = today;
  BuildLine(&line, now, prefix, text, length);

  platform::DebugOutput(line.Text());
  log->file.Write(line.Text(), line.Length());
  // Lines with other prefixes, such as "! ", are pushed through to the disk: first the stream's
  // buffer, then the system's. Prefixes starting with '<' or '>' skip that cost.
  if (prefix[0] != '<' && prefix[0] != '>') {
    log->file.Flush();
    platform::FileFlushHandle(log->file.Handle());
  }
  // Closing writes the buffered line; the file is open again for the next one.
  log->file.Close();
  // If the reopen fails the file stays closed, and later lines are dropped until it is opened
  // again.
  if (log->file.Open(log->path, kSpyLogOpenMode) != -1) log->file.SeekFrom(0, kSeekEnd);
}

void TraceLinkFormat(SpyLog* log, const char* prefix, const char* format, ...) {
  if (Settings().logs.spyLogFlag == 0 || log == nullptr) return;
  char text[kSpyLogLineSize];
  va_list args;
  va_start(args, format);
  VFormatText(text, sizeof text, format, args);
  va_end(args);
  // Passed with length 0, so a NUL produced by the formatting ends the traced text.
  TraceLink(log, prefix, text, 0);
}

// The bytes get no stamp, no control names and no day header, and the file is not closed and
// reopened after them.
void WriteSpyLogBytes(SpyLog* log, const char* bytes, int32_t count) {
  if (log == nullptr || bytes == nullptr || count < 1) return;
  SpyLogLock lock(log);
  if (lock.Held() && !log->file.IsLineLost()) log->file.Write(bytes, count);
}

bool RestartClosedSpyLog(SpyLog* log, uint32_t limit, const char* freshNotice) {
  if (log == nullptr) return false;
  bool fresh = false;
  {
    SpyLogLock lock(log);
    if (!lock.Held() || !log->file.IsLineLost() || log->path[0] == '\0') return false;
    // With a limit of 1000, a file of 999 bytes is continued and one of 1000 is started afresh.
    if (FileExists(log->path) && FileSizeOf(log->path) < limit) {
      if (log->file.Open(log->path, kSpyLogOpenMode) != -1) log->file.SeekFrom(0, kSeekEnd);
    } else {
      log->file.Create(log->path);
      fresh = true;
    }
  }
  if (fresh) TraceLink(log, "! ", freshNotice, 0);
  SpyLogLock lock(log);
  // Must come after the notice, because tracing it sets lastDate to today and would undo the
  // reset.
  if (lock.Held()) log->lastDate.year = 0;
  // True means the checks at the top passed, not that the file could be opened.
  return true;
}
