// ClipboardLink: the clipboard exchange with the serving instance.
#include "link/clipboard_link.h"

#include <cstring>
#include <string>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "support/format_engine.h"
#include "support/thread_state.h"

namespace {

// Carries command frames and replies between this process and the serving instance through the
// system clipboard. SendStep encodes a frame as text and has PutText place it in the plain text
// format. ReceiveStep looks for a reply in the own registered format and passes what GetText
// accepts to TakeReceivedText. Open must run first, because it registers that format and stores
// its number in ownClipboardFormat, which the receiving side depends on. A non-zero ThreadState
// ends the retry loops and makes the steps fail early.
constexpr char kOwnFormatName[] = "DUVRAC";
constexpr int kClipboardTries = 40;
constexpr uint32_t kPortWaitAtOpenMs = 500;
constexpr uint32_t kPortWaitStepMs = 50;
constexpr uint32_t kSecondPutPauseMs = 200;

bool Stopped() {
  return ThreadState.load() != 0;
}

}  // namespace

// Another process may hold the clipboard, so opening is tried up to 40 times with RetryPause
// between tries. After true, the caller must close the clipboard on every path.
bool ClipboardLink::OpenWithRetries() {
  for (int attempt = 0; attempt < kClipboardTries; ++attempt) {
    if (Stopped()) return false;
    if (platform::OpenClipboardFor()) return true;
    RetryPause(attempt);
  }
  return false;
}

bool ClipboardLink::Open() {
  if (Stopped()) return false;
  ownClipboardFormat = platform::RegisterClipboardFormatName(kOwnFormatName);
  if (ownClipboardFormat == 0) Trace("@ ", "erro - nao registrou formato proprio - clipboard");
  char text[64];
  FormatText(text, sizeof text, "FORMATO CLIPBOARD =%d", static_cast<int>(ownClipboardFormat));
  Trace("@ ", text);
  // The number is kept across ResetForOpen and stored again, so the format registered above
  // survives whatever the reset does to the field.
  const uint32_t format = ownClipboardFormat;
  ResetForOpen();
  ownClipboardFormat = format;
  SendStatusRequest();
  WaitForPort(kPortWaitAtOpenMs, kPortWaitStepMs, nullptr);
  return true;
}

int32_t ClipboardLink::PutText(const char* text, uint32_t format) {
  if (text == nullptr || std::strlen(text) > static_cast<size_t>(kLongestText)) return -1;
  if (!OpenWithRetries()) {
    // A stop request also ends the retries, and is not reported as a Win32 error.
    if (Stopped()) return -1;
    ReportWin32Error("OpenClipboard");
    return -1;
  }
  if (!platform::EmptyClipboardNow()) {
    ReportWin32Error("EmptyClipboard");
    platform::CloseClipboardNow();
    return -3;
  }
  int32_t result = 1;
  if (!platform::SetClipboardBytes(format, std::string(text) + "\r\n\r\n")) {
    ReportWin32Error("SetClipboardData");
    result = -1;
  }
  if (!platform::CloseClipboardNow()) ReportWin32Error("CloseClipboard");
  return result;
}

bool ClipboardLink::HasFormat(uint32_t format) {
  if (!platform::ClipboardHasFormat(format)) return false;
  // With the own format registered, presence alone is enough. Otherwise the order of the formats
  // decides: the wanted one must come before either text format.
  if (ownClipboardFormat >= platform::kFirstRegisteredFormat) return true;
  for (int attempt = 0; attempt < kClipboardTries && !Stopped(); ++attempt) {
    std::vector<uint32_t> formats = platform::ClipboardFormats();
    if (formats.empty()) {
      RetryPause(attempt);
      continue;
    }
    for (uint32_t f : formats) {
      if (f == format) return true;
      if (f == platform::kClipboardText || f == platform::kClipboardOemText) return false;
    }
    return false;
  }
  return false;
}

int32_t ClipboardLink::GetText(bool replyMode, uint32_t format, char* output, int32_t size) {
  if (Stopped()) return -1;
  if (output == nullptr || size < 2) return -1;
  output[0] = '\0';
  if (!HasFormat(format)) return 0;
  if (!OpenWithRetries()) {
    ReportWin32Error("OpenClipboard - nao deu para abrir ainda para colar");
    return 0;
  }
  std::string text;
  if (!platform::GetClipboardBytes(format, &text)) {
    platform::CloseClipboardNow();
    return 0;
  }
  platform::CloseClipboardNow();
  while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
  int32_t result = static_cast<int32_t>(text.size());
  // One byte is kept for the terminator: with size 10, a text of 12 characters is cut to 9 and the
  // result becomes -1.
  if (text.size() > static_cast<size_t>(size - 1)) {
    text.resize(static_cast<size_t>(size - 1));
    result = -1;
  }
  if (text.empty()) {
    text = " ";
    result = -2;
  }
  if (replyMode) {
    if (text[0] != '.') {
      Trace("@ ", ("ERRO CLIPBOARD - Formato COLADO NAO EH STATUS inválido" + text).c_str());
      return -3;
    }
    size_t brace = text.find('}');
    if (brace == std::string::npos) {
      Trace("@ ", ("ERRO CLIPBOARD - Formato COLADO INCOMPLETO - FALTA }" + text).c_str());
      return -4;
    }
    text.resize(brace + 1);
    // Only a positive length is updated, so the -1 of a cut text survives. For ".ab}xyz" the text
    // becomes ".ab}" and the result goes from 7 to 4.
    if (result > 0) result = static_cast<int32_t>(text.size());
  } else if (text.size() < 2 || text[0] != '\x1b' || text[1] != '.') {
    Trace("@ ", ("ERRO CLIPBOARD - Formato COLADO NAO EH COMANDO inválido" + text).c_str());
    return -3;
  }
  std::memcpy(output, text.data(), text.size());
  output[text.size()] = '\0';
  // Emptied, so that a reply is read once.
  if (!OpenWithRetries()) {
    Trace("@ ", "Nao consegui abrir clipboard apos colar");
    return 0;
  }
  platform::EmptyClipboardNow();
  platform::CloseClipboardNow();
  return result;
}

int32_t ClipboardLink::SendStep(const uint8_t* frame, int32_t length) {
  if (Stopped()) return -1;
  // A length of 0 means the frame is a null-terminated string, so binary data containing zero
  // bytes needs its length given.
  if (length == 0) length = static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(frame)));
  if (length == 0) return 0;
  char text[2 * kRemoteBufferSize + 8];
  if (EncodeRemoteFrame(false, text, sizeof text, frame, length) < 1) return -2;
  int32_t result = PutText(text, platform::kClipboardText);
  // Any failure of the first put, including a clipboard that could not be emptied, gets one more
  // try after 200 ms.
  if (result < 1) {
    platform::SleepMs(kSecondPutPauseMs);
    result = PutText(text, platform::kClipboardText);
  }
  RestartAfterTraffic();
  return result;
}

int32_t ClipboardLink::ReceiveStep(uint8_t* output, int32_t size) {
  if (Stopped() || size < kRemoteBufferSize) return -1;
  char text[kRemoteBufferSize];
  int32_t n = GetText(true, ownClipboardFormat, text, sizeof text);
  // Checked before the result is examined, so that status requests continue while no reply
  // arrives.
  if (StatusDue()) SendStatusRequest();
  if (n < 1) return n;
  return TakeReceivedText(text, n, output, size);
}
