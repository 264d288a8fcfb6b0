// The dot-matrix daily capture.
#include "protocol/matrix_capture.h"

#include <cstdio>
#include <cstring>

#include "fiscalfiles/capture_record_codec.h"
#include "fiscalfiles/rfd_paths.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "settings/settings.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"
#include "support/message_box.h"

namespace {

// Turns printer exchanges into time-stamped, packed lines of a per-day capture file.
// CaptureExchange filters an exchange, updates the dates held in the process-wide state and passes
// its texts, directly or through CaptureCommandReply, to WriteCaptureLines. That method picks the
// day file, merges the staged lines when the fiscal date changes and hands each finished line to
// WriteCaptureRecord. Order matters: a reported fiscal date is stored before its own line is
// written, so that line already goes by the new date.
constexpr char kEscape = 0x1B;
constexpr size_t kReplyTaken = 130;        // of a reply, the capture keeps this much
constexpr size_t kReplyInLine = 128;       // of it, a command-and-reply line carries this much
constexpr size_t kCaptureTextLimit = 255;  // an error or accepted reply's capture text
constexpr size_t kCopyPiece = 1024;
constexpr size_t kSecondConsumerText = 21;

// A consumer line of the capture: ESC ".0900", twenty characters and thirty, right-aligned.
constexpr const char* kConsumerLine = "\x1b.0900%.20s%30s}";

bool g_firstCaptureDone = false;

bool IsIn(int32_t value, int32_t low, int32_t high) {
  return value >= low && value <= high;
}

// The six digits DDMMYY of the local date.
void LocalDateText(const platform::LocalTime& now, char* text) {
  FormatText(text, 7, "%02d%02d%02d", now.day, now.month, now.year % 100);
}

// Zero stands for text that is not two digits, which the day-file choice takes as no usable date.
// An empty string stops at its terminator before the second character is read.
int32_t TwoDigits(const char* text) {
  if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return 0;
  return (text[0] - '0') * 10 + (text[1] - '0');
}

void ErrorBox(const char* prefix, const char* name, const char* caption) {
  char text[400];
  FormatText(text, sizeof(text), "%s%s", prefix, name);
  ShowMessageBox(0, text, caption, platform::kMbIconStop);
}

int32_t OpenForAppending(const char* path) {
  if (FileExists(path)) return FileOpenAppend(path);
  CreatePathDirectories(path);
  return FileCreate(path);
}

// Judges the amount by its digits alone, so separators are skipped: "0,00" is zero and "0,10" is
// not. Null or empty text counts as zero, and the scan ends after 20 zeros.
bool IsZeroGrossSales(const char* text) {
  int digits = 0;
  for (const char* p = text != nullptr ? text : ""; *p != '\0' && digits < 20; ++p) {
    if (*p >= '1' && *p <= '9') return false;
    if (*p == '0') ++digits;
  }
  return true;
}

// Puts the staged lines of CONTROLE.bin in front of the day file, through an emptied ARQ.TMP.
// The day file is replaced only when every step worked; it is closed on entry and open again on
// return (the handle in *day), or -1 when it cannot be opened again.
int32_t MergeStagedLines(const char* dayFile, int32_t* day) {
  const RfdPathSet& paths = RfdPaths();
  // The day file is read and then replaced by path below, so the append handle is released first
  // and reopened at the end.
  FileClose(*day);
  *day = -1;
  int32_t result = 1;
  if (FileExists(paths.controlFile)) {
    // AppendWorkFile adds to an existing target, so a swap file left from an earlier run would put
    // its old lines in front.
    platform::FileDelete(paths.swapFile);
    // Staged lines go in first, the day's own lines after them. The chain stops at the first
    // failure, so the copy over the day file runs only after both appends returned 1; a 2 (source
    // not opened) fails as well.
    bool merged = AppendWorkFile(paths.controlFile, paths.swapFile) == 1 &&
                  AppendWorkFile(dayFile, paths.swapFile) == 1 &&
                  platform::FileCopyTo(paths.swapFile, dayFile, false);
    platform::FileDelete(paths.swapFile);
    if (!merged) result = -1;
  }
  *day = OpenForAppending(dayFile);
  if (*day < 0) {
    ErrorBox("ERRO ao abrir RFD: ", dayFile, "ERRO");
    return -1;
  }
  return result;
}

}  // namespace

MatrixCaptureState& CaptureState() {
  static MatrixCaptureState state{};
  return state;
}

void ResetCaptureState() {
  CaptureState() = MatrixCaptureState{};
}

// An encoder result of 0 and a short write both count as failure, so the caller sees either a
// positive size or -1.
int32_t WriteCaptureRecord(int32_t file, const char* line) {
  uint8_t record[kCaptureRecordBufferSize];
  size_t n = EncodeCaptureRecord(record, sizeof(record), line);
  if (n == 0) return -1;
  return FileWriteBytes(file, record, static_cast<uint32_t>(n)) == static_cast<int32_t>(n)
             ? static_cast<int32_t>(n)
             : -1;
}

// Copies in pieces of 1024 bytes. The target is opened before the source, so when the source
// cannot be opened a missing target has already been created, with nothing added to it.
int32_t AppendWorkFile(const char* source, const char* target) {
  int32_t out = OpenForAppending(target);
  if (out < 0) {
    ShowErrorBox("ERRO NO ABERTURA DO ARQUIVO DE TRABALHO 2");
    return 0;
  }
  int32_t in = FileOpenRead(source);
  if (in < 0) {
    ShowErrorBox("ERRO NA ABERTURA DO ARQUIVO TRABALHO 1");
    FileClose(out);
    return 2;
  }
  int32_t result = 1;
  uint8_t piece[kCopyPiece];
  for (;;) {
    int32_t got = FileRead(in, piece, sizeof(piece));
    if (got <= 0) break;
    if (FileWriteBytes(out, piece, static_cast<uint32_t>(got)) != got) {
      ShowErrorBox("ERRO AO ACRESCENTAR REGISTROS NO ARQ TRABALHO 2");
      result = 0;
      break;
    }
  }
  // A failed close turns a finished copy into 0, which keeps MergeStagedLines from copying the
  // swap file over the day file.
  if (FileClose(in) != 0) {
    ShowErrorBox("ERRO AO FECHAR ARQ TRABALHO 1");
    result = 0;
  }
  if (FileClose(out) != 0) {
    ShowErrorBox("ERRO AO FECHAR ARQ TRABALHO 2");
    result = 0;
  }
  return result;
}

// Only the warning flag is cleared; the dates, the pending text and the staging flag carry over to
// the new connection.
void MatrixCapture::NewConnection() {
  CaptureState().clockWarned = 0;
}

int32_t MatrixCapture::CaptureCommandReply(const char* command, const char* reply) {
  if (command == nullptr || command[0] == '\0') return 0;
  char line[kCaptureLineLongest + 1];
  size_t n = std::strlen(command);
  // Leaves room for 128 reply characters and the terminator, so an overlong command is cut rather
  // than its reply.
  if (n > sizeof(line) - kReplyInLine - 1) n = sizeof(line) - kReplyInLine - 1;
  std::memcpy(line, command, n);
  line[n - 1] = '|';
  FormatText(line + n, sizeof(line) - n, "%.128s", reply != nullptr ? reply : "");
  return WriteCaptureLines(line, nullptr);
}

int32_t MatrixCapture::CaptureExchange(int32_t code, const char* command, int32_t replyKind,
                                       const char* reply) {
  if (Settings().options.rfdEnabled == 0) return 0;
  MatrixCaptureState& state = CaptureState();
  if (!g_firstCaptureDone) {
    ResetCaptureState();
    g_firstCaptureDone = true;
  }
  const char* t = command != nullptr ? command : "";
  size_t length = std::strlen(t);
  if (length < 5 || t[0] != kEscape || t[1] != '.' || std::strchr(t + 4, '}') == nullptr) return -1;

  if (code == 8 || IsIn(code, 20, 26) || IsIn(code, 40, 50) || (t[2] == '+' && t[3] == '+')) return 0;
  // Index of the character to test for these commands; 4 is directly behind the two-digit code,
  // and 0 means no test. A '|' or '#' there drops the exchange: with code 13, ESC ".13|...}" is
  // not captured.
  size_t markAt = (code == 13 || code == 18) ? 4 : (code == 15 ? 12 : (code == 16 ? 16 : 0));
  if (markAt != 0 && markAt < length && (t[markAt] == '|' || t[markAt] == '#')) return 0;

  char taken[kReplyTaken + 1];
  FormatText(taken, sizeof(taken), "%.130s", reply != nullptr ? reply : "");
  size_t takenLength = std::strlen(taken);
  char line[kCaptureLineLongest + 1];

  // Runs before the reply-kind filter, so an exchange that is itself left out can still write the
  // pending text ahead, until the count reaches 2.
  if (state.pendingCaptureText[0] != '\0' && state.pendingCaptureCount < 2) {
    FormatText(line, sizeof(line), kConsumerLine, state.pendingCaptureText, " ");
    WriteCaptureLines(line, nullptr);
    ++state.pendingCaptureCount;
  }
  if (!IsIn(replyKind, 23, 255)) return 0;

  char captureText[kCaptureTextLimit + 1] = "";
  char readCommand[8];
  switch (replyKind) {
    case 23:
      if (takenLength < 2 || taken[1] != '-' || code == 23) return 0;
      FormatText(captureText, sizeof(captureText), "%c.00%s", kEscape, reply != nullptr ? reply : "");
      break;
    case 27:
      FormatText(readCommand, sizeof(readCommand), "%c.27%c}", kEscape, takenLength > 6 ? taken[6] : ' ');
      if (takenLength > 6 && taken[6] == '1') {
        // The old date moves to lastFiscalDateText before the new one overwrites it. With 290224
        // stored and 010324 reported, the two then differ, and that difference is what makes
        // WriteCaptureLines consider a merge.
        std::memcpy(state.lastFiscalDateText, state.fiscalDateText, 6);
        state.lastFiscalDateText[6] = '\0';
        FormatText(state.fiscalDateText, 7, "%.6s", takenLength > 7 ? taken + 7 : "");
      }
      state.statusCaptured = 0;
      CaptureCommandReply(readCommand, taken);
      return 1;
    case 28:
      // Repeated status replies are captured once; the flag is cleared by the next captured
      // exchange of another kind.
      if (state.statusCaptured == 1) return 1;
      state.statusCaptured = 1;
      FormatText(readCommand, sizeof(readCommand), "%c.28}", kEscape);
      CaptureCommandReply(readCommand, taken);
      // Ten characters from offset 46 and a fixed "00". A reply too short to reach that offset
      // leaves ten blanks, which fail the "00" hour test of the clock warning.
      FormatText(state.printerClockText, sizeof(state.printerClockText), "%10.10s00",
                 takenLength > 46 ? taken + 46 : "");
      return 1;
    case 29:
      FormatText(readCommand, sizeof(readCommand), "%c.29%c}", kEscape, takenLength > 6 ? taken[6] : ' ');
      state.statusCaptured = 0;
      CaptureCommandReply(readCommand, taken);
      return 1;
    case 100:
    case 255:
      FormatText(captureText, sizeof(captureText), "%c.00%s", kEscape, reply != nullptr ? reply : "");
      break;
    default:
      return 0;
  }

  const char* consumer = host_.ConsumerArea();
  if ((code == 10 || code == 12) && consumer != nullptr && consumer[0] != '\0') {
    FormatText(line, sizeof(line), kConsumerLine, consumer, consumer + kSecondConsumerText);
    WriteCaptureLines(line, nullptr);
  }
  state.statusCaptured = 0;
  // Other codes that get this far write no command line, but still flush the pending text below.
  // Code 12 is written without its arguments, as ESC ".12}".
  if (IsIn(code, 1, 7) || IsIn(code, 10, 19)) {
    char shortClose[8];
    FormatText(shortClose, sizeof(shortClose), "%c.12}", kEscape);
    WriteCaptureLines(code == 12 ? shortClose : t, captureText);
  }
  // The pending text is written once more behind the command and then dropped. This comes before
  // the code 17 step, which would otherwise have its new text flushed at once.
  if (state.pendingCaptureText[0] != '\0') {
    FormatText(line, sizeof(line), kConsumerLine, state.pendingCaptureText, "");
    WriteCaptureLines(line, nullptr);
    state.pendingCaptureText[0] = '\0';
    state.pendingCaptureCount = 0;
  }
  // Keeps up to 20 characters behind the code, ending at '}' or a control character: ESC ".17ABC}"
  // leaves "ABC" for the following exchanges.
  if (code == 17) {
    size_t n = 0;
    for (const char* p = t + 4; n < 20 && *p != '\0' && *p != '}' && static_cast<uint8_t>(*p) >= 0x20; ++p) {
      state.pendingCaptureText[n++] = *p;
    }
    state.pendingCaptureText[n] = '\0';
    state.pendingCaptureCount = 0;
  }
  return 1;
}

int32_t MatrixCapture::WriteCaptureLines(const char* first, const char* second) {
  MatrixCaptureState& state = CaptureState();
  // Read once, so both lines, their check values and the choice of the day file rest on the same
  // instant.
  const platform::LocalTime now = platform::Now();
  char localDate[7];
  LocalDateText(now, localDate);
  // No warning before the printer is identified: its clock and fiscal date are not known yet.
  const bool identified = host_.IsIdentified();

  const bool fiscalSet = std::strlen(state.fiscalDateText) >= 6;
  const bool clockSet = std::strlen(state.printerClockText) >= 10;
  // Warns only when the computer's date matches neither printer date, the printer's hour is 00 and
  // the computer's is not. Fiscal 290224, printer clock 0103240010 and a computer at 02/03/2024
  // 09:00 give the warning.
  if (fiscalSet && std::strncmp(state.fiscalDateText, localDate, 6) != 0 && clockSet &&
      std::strncmp(state.printerClockText, localDate, 6) != 0 &&
      std::strncmp(state.printerClockText + 6, "00", 2) == 0 && now.hour != 0 && identified &&
      state.clockWarned == 0) {
    char text[300];
    const char* p = state.printerClockText;
    const char* f = state.fiscalDateText;
    std::snprintf(text, sizeof(text),
                  "relogio PC  = %2d/%02d/%04d    %02d:%02d:%02d\r\nrelogio ECF = %2.2s/%2.2s/20%2.2s    "
                  "%2.2s:%2.2s:00\r\nECF data fiscal  =  %2.2s/%2.2s/20%2.2s\r\n",
                  now.day, now.month, now.year, now.hour, now.minute, now.second, p, p + 2, p + 4, p + 6,
                  p + 8, f, f + 2, f + 4);
    ShowMessageBox(0, text, "ERRO RELOGIO DO COMPUTADOR ???", platform::kMbIconStop);
    state.clockWarned = 1;
  }

  // The file of the fiscal day while the printer's day differs from the computer's: day, month
  // and year all from the fiscal date, so that a fiscal 31 December written after midnight goes
  // to that day's file.
  int32_t day = now.day, month = now.month, year = now.year;
  // With fiscal date 311224 and the computer at 01/01/2025, the file is that of 31, 12 and 2024,
  // while the lines keep the computer's time stamp.
  if (fiscalSet && TwoDigits(state.fiscalDateText) != 0 && TwoDigits(state.fiscalDateText) != now.day) {
    day = TwoDigits(state.fiscalDateText);
    month = TwoDigits(state.fiscalDateText + 2);
    year = 2000 + TwoDigits(state.fiscalDateText + 4);
  }
  char dayFile[kRfdPathSize + 32];
  FormatText(dayFile, sizeof(dayFile), RfdPaths().captureTemplate, day, RfdMonthName(month), year);
  int32_t dayHandle = OpenForAppending(dayFile);
  if (dayHandle < 0) {
    ErrorBox("ERRO ao abrir RFD: ", dayFile, "ERRO");
    return -1;
  }

  bool mergeFailed = false;
  if (fiscalSet && identified && std::strncmp(state.fiscalDateText, state.lastFiscalDateText, 6) != 0) {
    // Taken over before the merge, so one date change tries it at most once. The merge also needs
    // zero gross sales.
    FormatText(state.lastFiscalDateText, sizeof(state.lastFiscalDateText), "%.6s", state.fiscalDateText);
    // A failed merge keeps the day file as it was; the lines still go into it, and the
    // failure is the result.
    if (IsZeroGrossSales(host_.GrossSalesText()) && MergeStagedLines(dayFile, &dayHandle) < 0) {
      mergeFailed = true;
      if (dayHandle < 0) return -1;
    }
  }

  int32_t staging = -1;
  // Matches ESC ".29" by the two code characters; such a line is staged even when the printer is
  // already identified.
  const bool identificationRead =
      first != nullptr && std::strlen(first) >= 4 && first[2] == '2' && first[3] == '9';
  if (identified && !identificationRead) {
    state.stagingOpen = 0;
  } else {
    const char* control = RfdPaths().controlFile;
    // The first line of an unidentified phase creates the file and later ones append. Any other
    // line of an identified printer resets the flag, so the next unidentified phase creates it
    // again.
    if (state.stagingOpen == 0 && !identified) {
      CreatePathDirectories(control);
      staging = FileCreate(control);
      if (staging >= 0) state.stagingOpen = 1;
    } else {
      staging = OpenForAppending(control);
    }
    if (staging < 0) {
      ErrorBox("ERRO na criacao do arq controle RFD: ", control, "ERRO");
      FileClose(dayHandle);
      return -1;
    }
  }

  const char* texts[2] = {first, second};
  const char* failures[2] = {"ERRO de gravacao RFD 1: ", "ERRO de gravacao RFD 2: "};
  int32_t result = 1;
  for (int k = 0; k < 2 && result == 1; ++k) {
    if (texts[k] == nullptr) continue;
    char line[kCaptureLineLongest + 64];
    uint32_t offset =
        CaptureCheckOffset(now.day, now.month, now.year, now.hour, now.minute, now.second, now.millisecond);
    std::snprintf(line, sizeof(line), "%02d/%02d/%04d %02d:%02d:%02d.%03d <%04X> = %s\r\n", now.day,
                  now.month, now.year, now.hour, now.minute, now.second, now.millisecond,
                  static_cast<unsigned>(CaptureCheckValue(texts[k], offset)), texts[k]);
    // The staging copy is tried only after the day file took the line, and a failure ends the loop
    // before the second text.
    if (WriteCaptureRecord(dayHandle, line) < 0 || (staging >= 0 && WriteCaptureRecord(staging, line) < 0)) {
      ErrorBox(failures[k], dayFile, "ERRO");
      result = -1;
    }
  }
  FileClose(dayHandle);
  if (staging >= 0) FileClose(staging);
  return mergeFailed ? -1 : result;
}
