// The API log writer: the trail, the weekday file with its weekly restart, the short and long
// line forms, and the conversion step of logged texts.
#include "support/api_log.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/device_view.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"
#include "support/message_box.h"
#include "support/text_helpers.h"

char LogLine[kLogLineSize];
char LogTrail[kLogTrailSize];
int32_t LogPortSuffix = 1;
uint8_t LogStampNext = 1;

namespace {

// A text that would bring the trail to this length starts it afresh.
constexpr size_t kTrailRestartLength = 4080;
// Short-form texts are shorter than this; heads and parameter pieces are at most this long.
constexpr size_t kPieceLength = 70;
// How far after the head's '(' a ')' may close it, and the text end a closed call.
constexpr size_t kCloseWindow = 25;
constexpr size_t kFileNameSize = 260;
constexpr int64_t kReadBackSize = 2048;
constexpr size_t kDateLength = 10;  // dd/mm/yyyy

constexpr const char* kWeekdaySuffix[7] = {"-domingo", "-segunda", "-terca", "-quarta",
                                           "-quinta",  "-sexta",   "-sabado"};
// The label of a parameter line: twenty dots padded to 25 characters.
constexpr const char* kParameterLabel = "....................";

constexpr const char* kOpenError = "ERRO ao abrir o LOG serial \r\n";
constexpr const char* kCloseForReopenError = "ERRO ao fechar o LOG serial - ";
constexpr const char* kReopenError = "ERRO ao reabrir o LOG serial - ";
constexpr const char* kCloseBeforeDeleteError = "ERRO ao fechar o LOG serial \r\n \\temp\\ECF-MFD";
constexpr const char* kCreateError = "ERRO ao criar o LOG serial \r\n";
constexpr const char* kCloseError = "ERRO ao fechar o LOG serial \r\n";
constexpr const char* kRestartWriteError = "ERRO de gravacao do LOG serial \r\n";
constexpr const char* kWriteError = "ERRO de gravação do LOG serial \r\n";
constexpr const char* kRestartBanner = "Log da semana passada apagado";

// Recursive: the device's log hook may itself log.
std::recursive_mutex g_logLock;
bool g_firstCallDone = false;
// Date of the latest entry known to be in the log file, dd/mm/yyyy, or empty.
char g_lastEntryDate[kDateLength + 1] = "";
// Set while this thread reports an error of the writer, whose message is logged in turn: an
// error that arises meanwhile is not reported again.
thread_local bool t_reportingError = false;

void RefreshFromDevice() {
  if (DeviceView* view = CurrentDeviceView()) {
    int16_t port = view->LinkPortNumber();
    if (port >= 0) LogPortSuffix = port;
  }
  if (!g_firstCallDone) {
    g_firstCallDone = true;
    g_lastEntryDate[0] = '\0';
  }
}

void AppendToTrail(const char* text) {
  size_t used = std::strlen(LogTrail);  // the last byte is always NUL
  size_t length = std::strlen(text);
  size_t start = used + length < kTrailRestartLength ? used : 0;
  size_t room = kLogTrailSize - 3 - start;  // text, CR LF and the NUL
  length = std::min(length, room);
  std::memmove(LogTrail + start, text, length);
  std::memcpy(LogTrail + start + length, "\r\n", 3);
  LogTrail[kLogTrailSize - 1] = '\0';
}

void NotifyLogFiles(const char* apiLogFile, const char* spyLogFile) {
  if (DeviceView* view = CurrentDeviceView()) view->NotifyLogFiles(apiLogFile, spyLogFile);
}

void DateText(const platform::LocalTime& now, char (&out)[kDateLength + 1]) {
  FormatText(out, sizeof out, "%02d/%02d/%04d", now.day, now.month, now.year);
}

void LogFileName(const platform::LocalTime& now, char (&out)[kFileNameSize]) {
  std::string name = Settings().paths.apiLogDirectory[0] != '\0' ? Settings().paths.apiLogDirectory
                                                                 : Settings().paths.dataPath;
  if (!name.empty() && name.back() != '\\' && name.back() != '/') name += '\\';
  char part[32];
  if (LogPortSuffix > 0 && Settings().link.transportChoice != 1 && Settings().link.transportChoice != 2) {
    FormatText(part, sizeof part, "%ld", static_cast<int>(LogPortSuffix));
    name += part;
  }
  name += kWeekdaySuffix[now.weekday >= 0 && now.weekday < 7 ? now.weekday : 0];
  if (Settings().logs.logDaily & 1) {
    FormatText(part, sizeof part, "-%02d-%02d-%04d", now.day, now.month, now.year);
    name += part;
  }
  name += ".log";
  size_t length = std::min(name.size(), kFileNameSize - 1);
  std::memcpy(out, name.data(), length);
  out[length] = '\0';
}

bool LooksLikeDate(const char* p) {
  for (size_t i = 0; i < kDateLength; ++i) {
    bool slash = i == 2 || i == 5;
    if (slash ? p[i] != '/' : (p[i] < '0' || p[i] > '9')) return false;
  }
  return true;
}

// The date of the last stamped entry among the file's last 2048 bytes (from the start of a
// shorter file): the last line break that a stamp's date follows. Lines of a long entry's
// parameters are passed over, so they never make the log look older than it is.
void ReadLastEntryDate(int32_t h, char (&out)[kDateLength + 1]) {
  out[0] = '\0';
  int64_t size = platform::FileSizeOfHandle(h);
  if (size <= 0) return;
  int64_t offset = size > kReadBackSize ? size - kReadBackSize : 0;
  if (platform::FileSetPosition(h, offset, platform::SeekOrigin::Begin) != offset) return;
  char buffer[kReadBackSize];
  int32_t n = FileRead(h, buffer, sizeof buffer);
  for (int32_t i = n - 1; i >= 0; --i) {
    if (buffer[i] != '\n' || i + 1 + static_cast<int32_t>(kDateLength) > n) continue;
    if (LooksLikeDate(buffer + i + 1)) {
      std::memcpy(out, buffer + i + 1, kDateLength);
      out[kDateLength] = '\0';
      return;
    }
  }
}

bool IsShortForm(const char* text, size_t length) {
  if (length >= kPieceLength) return false;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '|' || c < 32 || c >= 128) return false;
  }
  return true;
}

// A parameter value in double quotes, with its control bytes named.
std::string QuotedValue(const char* begin, size_t length) {
  std::string value = "\"";
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(begin[i]);
    if (c == '\r') {
      value += "<cr>";
    } else if (c == '\n') {
      value += "<lf>";
    } else if (c < 32) {
      char named[8];
      FormatText(named, sizeof named, "<0x%02Xd>", static_cast<int>(c));
      value += named;
    } else {
      value += static_cast<char>(c);
    }
  }
  value += '"';
  return value;
}

bool IsBlank(const char* begin, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (begin[i] != ' ') return false;
  }
  return true;
}

// The last line of a logged call keeps the call's closing quote and parenthesis as its end:
// cut right after a '"' ')' that only blanks and quotes follow.
void CutAfterClosedCall(std::string* line) {
  for (size_t i = 0; i + 1 < line->size(); ++i) {
    if ((*line)[i] != '"' || (*line)[i + 1] != ')') continue;
    size_t rest = i + 2;
    if (line->find_first_not_of(" \"", rest) == std::string::npos) {
      line->resize(rest);
      return;
    }
  }
}

// Length of the head of a long-form text: up to its first '(' (included) or '|' among the first
// 70 characters; a ')' soon after the '(' ends the head before it, and a text ending soon after
// that ')' is all head.
size_t HeadLength(const char* text, size_t length) {
  size_t h = kPieceLength;
  for (size_t i = 0; i < std::min(length, kPieceLength); ++i) {
    if (text[i] == '(' || text[i] == '|') {
      h = i;
      break;
    }
  }
  if (h < length && text[h] == '(') ++h;
  for (size_t j = h; j < length && j < h + kCloseWindow; ++j) {
    if (text[j] != ')') continue;
    if (j <= kPieceLength) {
      h = j;
      if (length <= j + kCloseWindow && length <= kPieceLength) h = length;
    }
    break;
  }
  return std::min(h, length);
}

std::string LongForm(const char* text, size_t length) {
  size_t head = HeadLength(text, length);
  std::string out(text, head);
  char label[32];
  FormatText(label, sizeof label, "\r\n%-25s", kParameterLabel);
  size_t pos = head;
  while (pos < length) {
    if (text[pos] == '"') ++pos;
    if (pos >= length) break;
    size_t n = std::min(kPieceLength, length - pos);
    const char* piece = text + pos;
    std::vector<std::string> lines;
    const char* bar = static_cast<const char*>(std::memchr(piece, '|', n));
    if (bar != nullptr) {
      size_t before = static_cast<size_t>(bar - piece);
      if (before > 0 && !IsBlank(piece, before)) lines.push_back(QuotedValue(piece, before));
      lines.push_back(QuotedValue(bar, n - before));
    } else {
      lines.push_back(QuotedValue(piece, n));
    }
    bool lastPiece = pos + n >= length;
    for (std::string& line : lines) {
      if (lastPiece) CutAfterClosedCall(&line);
      out += label;
      out += line;
    }
    pos += n;
  }
  return out;
}

int32_t Fail(std::string* error, const char* message, const char* fileName) {
  *error = message;
  if (fileName != nullptr) *error += fileName;
  return -1;
}

// Deletes the older week's file and begins a new one with the restart banner; the open handle,
// or -1 after an error.
int32_t StartAfresh(int32_t h, const char* name, const platform::LocalTime& now, std::string* error) {
  if (FileClose(h) != 0) return Fail(error, kCloseBeforeDeleteError, nullptr);
  platform::FileDelete(name);
  h = FileCreate(name);
  if (h == -1) return Fail(error, kCreateError, name);
  // Set by hand: Windows may give a file re-created under an old name the old creation time.
  platform::FileSetCreationTime(h, now);
  if (FileClose(h) != 0) return Fail(error, kCloseError, name);
  h = FileOpenReadWrite(name);
  if (h == -1) h = FileCreate(name);
  if (h == -1) return Fail(error, kOpenError, name);
  if (FileWriteText(h, kRestartBanner) != 0) {
    FileClose(h);
    return Fail(error, kRestartWriteError, name);
  }
  return h;
}

int32_t WriteToFile(const char* text, std::string* error) {
  platform::LocalTime now = platform::Now();
  char today[kDateLength + 1];
  DateText(now, today);
  char name[kFileNameSize];
  LogFileName(now, name);

  int32_t h = FileOpenReadWrite(name);
  if (h == -1) {
    CreatePathDirectories(name);
    h = FileCreate(name);
    if (h == -1) return Fail(error, kOpenError, name);
    platform::FileSetCreationTime(h, now);
  }

  // Weekly check: a file not created today is started afresh unless its last entry is of today.
  platform::LocalTime created;
  bool createdToday = platform::FileGetCreationTime(h, &created) && created.year == now.year &&
                      created.month == now.month && created.day == now.day;
  if (!createdToday) {
    if (g_lastEntryDate[0] == '\0') {
      ReadLastEntryDate(h, g_lastEntryDate);
      if (FileClose(h) != 0) return Fail(error, kCloseForReopenError, name);
      h = FileReopenAppend(name);
      if (h == -1) return Fail(error, kReopenError, name);
    }
    if (std::strcmp(g_lastEntryDate, today) != 0) {
      h = StartAfresh(h, name, now, error);
      if (h == -1) return -1;
    }
  }
  FileClose(h);
  DeviceView* view = CurrentDeviceView();
  NotifyLogFiles(name, view != nullptr ? view->SpyLogFileName() : "");
  h = FileOpenAppend(name);
  if (h == -1) return Fail(error, kOpenError, name);
  std::memcpy(g_lastEntryDate, today, sizeof today);

  std::string entry;
  if (LogStampNext != 0) {
    char stamp[64];
    FormatText(stamp, sizeof stamp, "\r\n%10.10s %02d:%02d:%02d:%3d == ", today, now.hour, now.minute, now.second,
               now.millisecond);
    entry = stamp;
  }
  LogStampNext = 1;
  size_t length = std::strlen(text);
  if (IsShortForm(text, length))
    entry.append(text, length);
  else
    entry += LongForm(text, length);

  uint32_t size = static_cast<uint32_t>(std::min<size_t>(entry.size(), 0x7FFFFFFF));
  if (FileWriteBytes(h, entry.data(), size) != static_cast<int32_t>(size)) {
    FileClose(h);
    return Fail(error, kWriteError, name);
  }
  return FileClose(h) == 0 ? 0 : 1;
}

void ReportError(const std::string& message) {
  if (t_reportingError) return;
  t_reportingError = true;
  ShowErrorBox(message.c_str());
  t_reportingError = false;
}

// One part of ConvertLogText: through CopyText, sized to keep all of it.
std::string ConvertedPart(const char* begin, size_t length, const char* encoding) {
  if (length == 0) return std::string();
  std::string part(begin, length);
  std::vector<char> converted(length + 2);
  CopyText(converted.data(), static_cast<int32_t>(converted.size()), "ISO-8859-1", encoding, part.c_str());
  return converted.data();
}

}  // namespace

int32_t WriteLogLine(const char* text) {
  if (text == nullptr) text = "";
  std::string error;
  int32_t result;
  {
    std::lock_guard<std::recursive_mutex> guard(g_logLock);
    RefreshFromDevice();
    AppendToTrail(text);
    if (Settings().logs.logMode == 0) {
      NotifyLogFiles("", "");
      return 0;
    }
    result = WriteToFile(text, &error);
  }
  if (!error.empty()) ReportError(error);
  return result;
}

int32_t WriteComLog(const char* text) {
  if (text == nullptr) text = "";
  std::lock_guard<std::recursive_mutex> guard(g_logLock);
  RefreshFromDevice();
  AppendToTrail(text);
  NotifyLogFiles("", "");
  return 0;
}

int32_t ConvertLogText(int32_t /*mode*/, char* output, int32_t outputSize, const char* text) {
  const char* open = text != nullptr ? std::strchr(text, '(') : nullptr;
  int32_t result = open == nullptr ? 1 : 0;
  if (output == nullptr || outputSize <= 0) return result;
  output[0] = '\0';
  if (text == nullptr) return result;
  DeviceView* view = CurrentDeviceView();
  const char* encoding = view != nullptr ? view->TextEncodingName() : "";
  size_t length = std::strlen(text);
  const char* close = std::strrchr(text, ')');
  size_t headEnd = open != nullptr ? static_cast<size_t>(open - text) : length;
  size_t tailStart = (open != nullptr && close != nullptr && close > open) ? static_cast<size_t>(close - text) + 1 : length;
  std::string converted = ConvertedPart(text, headEnd, encoding);
  converted.append(text + headEnd, tailStart - headEnd);
  converted += ConvertedPart(text + tailStart, length - tailStart, encoding);
  size_t n = std::min(converted.size(), static_cast<size_t>(outputSize) - 1);
  std::memcpy(output, converted.data(), n);
  output[n] = '\0';
  return result;
}

void ResetApiLogForTests() {
  std::lock_guard<std::recursive_mutex> guard(g_logLock);
  std::memset(LogTrail, 0, sizeof LogTrail);
  g_firstCallDone = false;
  g_lastEntryDate[0] = '\0';
  LogPortSuffix = 1;
  LogStampNext = 1;
}
