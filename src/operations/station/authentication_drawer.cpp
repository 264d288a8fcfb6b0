// Authentication, the authentication pattern kept in the document data, and the cash drawer.
#include "operations/station/authentication_drawer.h"

#include <cstdio>
#include <cstring>

#include "device/device_facade.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_device.h"
#include "frame/result_mapping.h"
#include "operations/operation_log.h"
#include "operations/queries/answer_shapes.h"
#include "operations/sale/sale_document_core.h"
#include "platform/clock.h"
#include "protocol/command_base.h"
#include "protocol/matrix_protocol.h"
#include "protocol/printer_error_table.h"
#include "records/records_lock.h"
#include "settings/settings.h"
#include "support/deadline.h"
#include "support/library_codes.h"
#include "support/text_helpers.h"

// Authenticates documents with the pattern stored in the document data, and opens and queries the
// cash drawer. Both authentication calls send that pattern to the device, then leave a pending
// flag and two deadlines for later status queries. ProgramaCaracterAutenticacao fills the pattern,
// so it takes effect from the next authentication on. The opening and the state query share
// DrawerFailures and DrawerAssumedOpen: the opening counts bad commands down until it stops
// sending, and a state query that sees the drawer open puts the counter back to 0.
AuthenticationDeadlineTimes AuthenticationDeadlines = {};
int32_t DrawerFailures = 0;
uint8_t DrawerAssumedOpen = 0;

namespace {

constexpr int32_t kAuthenticationCommand = 9;
constexpr int32_t kDrawerCommand = 11;
constexpr int32_t kAuthenticationTimeoutMs = 10000;
constexpr int16_t kNoMechanism = 204;
constexpr int16_t kAwaitingDocument = 206;
constexpr int16_t kHoldingDocument = 207;
constexpr uint32_t kFirstDeadlineMs = 20000;
constexpr uint32_t kSecondDeadlineMs = 40000;
constexpr uint32_t kMatrixDeadlineMs = 1000;
constexpr size_t kStateDigits = 3;
constexpr int32_t kDrawerGivenUp = -3;
// The short timeout applies one step before giving up, so the last attempt at a failing drawer
// holds the caller for less time.
constexpr int32_t kDrawerShortTimeout = -2;
constexpr int32_t kDrawerFailuresMax = 3;
constexpr uint32_t kDrawerSlowMs = 2500;
constexpr uint32_t kDrawerShortTimeoutMs = 1500;
constexpr int32_t kLineErrorFrom = 400;

// The pattern's place in the document data: 300 characters from offset 436.
constexpr size_t kPatternOffset = 436;
constexpr size_t kPatternSize = 300;

const char kNoMechanismLine[] = "ERRO:  CODIGO 92  = NÃO POSSUI MECANISMO DE AUTENTICAÇÃO";

// The pattern is addressed by raw byte offset, so a change to the layout of DocumentData before
// that place must be matched in kPatternOffset.
char* PatternField() {
  return reinterpret_cast<char*>(&DocumentData) + kPatternOffset;
}

// The stored pattern as a text (the field need not end with a NUL).
void StoredPattern(char* text) {
  std::memcpy(text, PatternField(), kPatternSize);
  text[kPatternSize] = '\0';
}

// Without a device the answer is 0, the same as a closed drawer. The records are held while the
// flag is read.
uint8_t DrawerSensor() {
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr) return 0;
  RecordsHold records;
  return device->statusArea.StatusFlags.flag2;
}

// Without a device the answer is false, so a pattern can still be stored. Trailing blanks are cut
// because the names are compared whole.
bool WithoutAuthentication() {
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr || device->block == nullptr) return false;
  char model[sizeof device->block->identification.modelName + 1];
  CopyBounded(model, device->block->identification.modelName, sizeof device->block->identification.modelName);
  size_t length = std::strlen(model);
  while (length > 0 && model[length - 1] == ' ') model[--length] = '\0';
  return std::strcmp(model, "IF QM310") == 0 || std::strcmp(model, "IF QM330") == 0 ||
         std::strcmp(model, "IF QM510") == 0;
}

// Mirrors the low eight bits: 65 is 01000001, which becomes 10000010, or 0x82.
uint8_t ReversedBits(uint32_t value) {
  uint8_t reversed = 0;
  for (int bit = 0; bit < 8; ++bit)
    if ((value >> bit) & 1) reversed |= static_cast<uint8_t>(0x80 >> bit);
  return reversed;
}

}  // namespace

int32_t Autenticacao() {
  LogCallLine("função:  ECF_Autenticacao()");
  // The station outcome of an earlier document is not this authentication's.
  DocumentStationCode = 0;
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr) {
    LastError = kCodePortError;
    return FinishCommand();
  }
  char pattern[kPatternSize + 1];
  StoredPattern(pattern);
  CurrentCommand = kAuthenticationCommand;
  const int16_t code = device->Autenticacao("", pattern, kAuthenticationTimeoutMs);
  LastError = code;
  if (code == kNoMechanism) {
    LogTextLine(kNoMechanismLine);
    LastError = -92;
    return -30;
  }
  // Taken after the command returns, so the deadlines count from the printer's answer and not from
  // the call.
  const uint32_t now = platform::TickCount();
  if (code == kAwaitingDocument || code == kHoldingDocument) {
    AuthenticationDeadlines.first = now + kFirstDeadlineMs;
    AuthenticationDeadlines.second = now + kSecondDeadlineMs;
    AuthenticationPending = 1;
    LastError = -166;
    return FinishQuery(1);
  }
  // A matrix printer is marked as waiting whatever other code came back, an error included; here
  // both deadlines lie one second ahead.
  if (IsMatrixPrinter()) {
    AuthenticationDeadlines.first = now + kMatrixDeadlineMs;
    AuthenticationDeadlines.second = now + kMatrixDeadlineMs;
    AuthenticationPending = 1;
  } else {
    AuthenticationPending = 0;
  }
  return FinishCommand();
}

int32_t ProgramaCaracterAutenticacao(const char* pattern) {
  LastError = 0;
  LogFormattedLine("função:  ECF_ProgramaCaracterAutenticacao(\"%.255s\")", ShownText(pattern));
  if (WithoutAuthentication()) {
    LogTextLine(kNoMechanismLine);
    LastError = -92;
    return FinishQuery(-30);
  }
  if (pattern == nullptr) {
    LogTextLine("ERRO: CODIGO 4 = NÃO PODE SER NULL");
    LastError = -4;
    return FinishQuery(-2);
  }
  char hex[kPatternSize + 1] = {};
  size_t written = 0;
  uint32_t value = 0;
  int digits = 0;
  // Ends one number. With no digits gathered it adds nothing, so doubled, leading and trailing
  // commas are harmless. "65,300" gives "8234": 65 becomes 82, and 300 keeps its low byte 44
  // (0x2C), which reversed is 0x34.
  auto flush = [&]() {
    if (digits == 0) return;
    if (written + 2 <= kPatternSize) {
      std::snprintf(hex + written, sizeof hex - written, "%02X", ReversedBits(value & 0xFF));
      written += 2;
    }
    value = 0;
    digits = 0;
  };
  // Reading stops after 300 characters and what follows is ignored. The shortest number with its
  // comma takes two characters and yields two digits, so the result cannot outgrow the field.
  for (size_t k = 0; k < kPatternSize && pattern[k] != '\0'; ++k) {
    const char c = pattern[k];
    // A fifth digit in a row fails this test and is refused like a blank or a letter; nothing has
    // been stored by then.
    if (c >= '0' && c <= '9' && digits < 4) {
      value = value * 10 + static_cast<uint32_t>(c - '0');
      ++digits;
    } else if (c == ',') {
      flush();
    } else {
      LogTextLine("ERRO:  CODIGO 4  = CARACTER INCONSISTENTE");
      LastError = -4;
      return FinishQuery(-2);
    }
  }
  // The last number has no comma to end it.
  flush();
  // Zero filling wipes the rest of a longer earlier pattern, and the zeros end the text
  // StoredPattern reads.
  char field[kPatternSize] = {};
  std::memcpy(field, hex, written);
  return FinishQuery(StoreDocumentDataField(field, kPatternSize, PatternField()));
}

int32_t AcionaGaveta() {
  LogFormattedLine("função:  ECF_AcionaGaveta()");
  DrawerAssumedOpen = 0;
  const OptionSettings& options = Settings().options;
  if (options.drawerDisabled != 0) {
    DrawerFailures = 0;
    LastError = 0;
    DrawerAssumedOpen = 1;
    LogTextLine(
        "******** ABERTURA DE GAVETA DESABILITADA POR CHAVE NO ARQUIVO VELTRANOX.INI OU registry DO WINDOWS");
    return FinishCommand();
  }
  // With the control off, every call starts from 2, so the counter never gets down to the short
  // timeout or to giving up, and line errors are reported.
  if (options.drawerControl == 0) {
    DrawerFailures = 2;
  } else if (DrawerFailures <= kDrawerGivenUp) {
    // Given up: nothing is sent until a state query sees the drawer open.
    LastError = 0;
    return FinishCommand();
  }
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr) {
    LastError = kCodePortError;
    return FinishCommand();
  }
  // Started before the command and asked after it: nothing remaining means the command took at
  // least 2.5 seconds.
  Deadline slow;
  slow.Start(kDrawerSlowMs);
  CommandBase* link = device->LinkB();
  const uint32_t savedTimeout = link != nullptr ? link->defaultReplyTimeout : 0;
  const bool shortTimeout = link != nullptr && DrawerFailures == kDrawerShortTimeout;
  if (shortTimeout) {
    link->defaultReplyTimeout = kDrawerShortTimeoutMs;
    link->nextReplyTimeout = kDrawerShortTimeoutMs;
  }
  CurrentCommand = kDrawerCommand;
  LastError = device->AcionaGaveta();
  // The shortened timeout must not outlive this command, as the link carries other commands too.
  if (shortTimeout) {
    link->defaultReplyTimeout = savedTimeout;
    link->nextReplyTimeout = savedTimeout;
  }
  const bool lineError = LastError >= kLineErrorFrom;
  // A bad command counts down only while the sensor does not show the drawer open. Above 0 only
  // slowness counts; from 0 down a line error is enough. Starting at 0, three line errors give -1,
  // -2, -3, and the next call sends nothing. Any other outcome counts up, to 3 at most.
  if ((slow.Remaining() == 0 || (DrawerFailures <= 0 && lineError)) && DrawerSensor() == 0) {
    if (DrawerFailures > kDrawerGivenUp) --DrawerFailures;
  } else if (DrawerFailures < kDrawerFailuresMax) {
    ++DrawerFailures;
  }
  // A drawer that keeps failing on the line is given up silently.
  if (DrawerFailures <= 0 && lineError) LastError = 0;
  return FinishCommand();
}

int32_t VerificaEstadoGaveta(int32_t* state) {
  int32_t value;
  // The assumed opening is used up here, so the next query reads the sensor again.
  if (Settings().options.drawerDisabled == 1 && DrawerAssumedOpen == 1) {
    value = 0;
    DrawerAssumedOpen = 0;
    LogTextLine("******** ASSUME GAVETA ABERTA ********");
  } else {
    value = DrawerSensor() == 0 ? 1 : 0;
  }
  // The dot-matrix poll reads the drawer at its next round.
  StatusRefreshRequested = 1;
  // An open drawer proves that one is there, which also lifts a give-up and lets AcionaGaveta send
  // again.
  if (DrawerSensor() == 1) DrawerFailures = 0;
  if (state != nullptr) *state = value;
  LogCallLine("função:  ECF_VerificaEstadoGaveta(%4d)", value);
  // The state is already written by now; this test decides only the return value and LastError.
  if (frame_device::RecordsValidWord() != 0) {
    LastError = 0;
    return FinishQuery(1);
  }
  LogTextLine("ERRO DE COMUNICAÇÃO - ECFT_VerificaEstadoGaveta()");
  LastError = kCodePortError;
  return FinishQuery(0);
}

int32_t AutenticacaoMFD(const char* lines, const char* text) {
  LogCallLine("função:  ECF_AutenticacaoMFD(\"%.4s\",\"%.48s\")", ShownText(lines), ShownText(text));
  DocumentStationCode = 0;
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr) {
    LastError = kCodePortError;
    return FinishCommand();
  }
  char pattern[kPatternSize + 1];
  StoredPattern(pattern);
  CurrentCommand = kAuthenticationCommand;
  // A missing text is sent as an empty one, which makes the command the same as Autenticacao's.
  const int16_t code = device->Autenticacao(text != nullptr ? text : "", pattern, kAuthenticationTimeoutMs);
  LastError = code;
  if (code == kNoMechanism) {
    LogTextLine("ERRO:  CODIGO 92  =  ECF NÃO POSSUI MECANISMO DE AUTENTICAÇÃO");
    LastError = -92;
    return -30;
  }
  const uint32_t now = platform::TickCount();
  if (code == kAwaitingDocument || code == kHoldingDocument) {
    LastError = -166;
    AuthenticationDeadlines.first = now + kFirstDeadlineMs;
    AuthenticationDeadlines.second = now + kSecondDeadlineMs;
    AuthenticationPending = 1;
    return FinishQuery(1);
  }
  if (IsMatrixPrinter()) {
    // Unlike the plain authentication, the document may be awaited up to the second deadline.
    AuthenticationDeadlines.first = now + kMatrixDeadlineMs;
    AuthenticationDeadlines.second = now + kSecondDeadlineMs;
    AuthenticationPending = 1;
  } else {
    AuthenticationPending = 0;
  }
  return FinishCommand();
}

int32_t AutenticacaoStr(const char* text) {
  LogCallLine("função:  ECF_AutenticacaoStr(\"%.80s\")", ShownText(text));
  LastError = 0;
  // Muted so that the log shows this call's line and not the inner one as well.
  MuteCallLog = 1;
  const int32_t result = AutenticacaoMFD("01", text);
  MuteCallLog = 0;
  return result;
}

int32_t VerificaEstadoGavetaStr(char* state) {
  // Saved here and put back after the last FinishQuery, so asking for the drawer state leaves the
  // mark as it was.
  const uint8_t savedMark = ItemCancelMark;
  LastError = 0;
  int32_t value = 0;
  MuteCallLog = 1;
  const int32_t result = VerificaEstadoGaveta(&value);
  MuteCallLog = 0;
  char shown[kStateDigits + 1];
  std::snprintf(shown, sizeof shown, "%03d", value & 0xFF);
  query_answers::CopyFixed(state, shown, kStateDigits);
  LogCallLine("função:  ECF_VerificaEstadoGavetaStr(%3.3s)", shown);
  LastError = 0;
  const int32_t finished = FinishQuery(result);
  ItemCancelMark = savedMark;
  return finished;
}

// AuthenticationPending and DocumentStationCode are not reset here and keep their values.
void ResetAuthenticationDrawerForTests() {
  AuthenticationDeadlines = {};
  DrawerFailures = 0;
  DrawerAssumedOpen = 0;
}
