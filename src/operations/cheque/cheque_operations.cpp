// The cheque operations behind the older, the MFD and the alternative cheque exports. The last
// cheque, the currency words and the default city and payee live in the document data, so that
// they outlive the process; the station's status is read from the printer's status flags and
// the drivers' document-station code.
#include "operations/cheque/cheque_operations.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "device/device_facade.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_device.h"
#include "frame/printer_identity.h"
#include "frame/result_mapping.h"
#include "link/device_thread.h"
#include "operations/operation_log.h"
#include "operations/sale/argument_fields.h"
#include "operations/sale/sale_document_core.h"
#include "operations/station/authentication_drawer.h"
#include "platform/clock.h"
#include "protocol/printer_error_table.h"
#include "support/deadline.h"
#include "support/library_codes.h"
#include "support/process_helpers.h"
#include "support/text_helpers.h"

// 1 sends the message as the short text of at most 80 characters, 0 as the long one of at most
// 120. ImprimeChequeMFD and ImprimeCopiaCheque set it just before ImprimeCheque, which puts it
// back to 0 once the command was given.
uint8_t ChequeShortMessage = 0;
// The first character of ImprimeChequeMFD's option, handed to the printer with the cheque;
// ImprimeCheque reads it without resetting it.
uint8_t ChequeOptionChar = ' ';
// Wraps from 255 to 0; as 256 is a multiple of 32, the register read on every 32nd call keeps its
// rhythm.
uint8_t ChequeStatusPollCount = 0;

namespace {

constexpr int32_t kChequeCommand = 14;
constexpr int32_t kReleaseCommand = 47;
constexpr int32_t kChequeTimeoutMs = 25000;
// How long after a register read or a cheque the status check does without a new read on account
// of time.
constexpr uint32_t kRefreshAfterMs = 40000;
constexpr uint32_t kStationWaitMs = 30000;
constexpr uint32_t kAfterFillingMs = 3000;
constexpr uint32_t kStationPassMs = 10;
constexpr int32_t kMicrTextMax = 36;
constexpr int16_t kBankUnknown = 87;
constexpr int16_t kFillingUnavailable = 157;
constexpr int32_t kModelWithoutOptionFlag = 2;  // IF QM3100
constexpr int16_t kPaperRollEnd = 125;
constexpr int16_t kChangePaperRoll = 127;

// The cheque fields of the document data (offsets and widths of its stored record).
struct ChequeField {
  // Counted in bytes from the start of DocumentData. The width includes a closing NUL for the text
  // fields, so a field of 81 takes 80 characters.
  size_t offset;
  size_t width;
};
constexpr ChequeField kLastChequeFlag = {0, 1};
// From here each field begins where the one before ends: 12 + 20 = 32, 32 + 23 = 55, and so on up
// to 419 + 11 = 430. A changed width would shift the later fields and misread records that are
// already stored.
constexpr ChequeField kCurrencySingular = {12, 20};
constexpr ChequeField kCurrencyPlural = {32, 23};
constexpr ChequeField kDefaultCity = {55, 31};
constexpr ChequeField kDefaultPayee = {86, 81};
constexpr ChequeField kLastBank = {167, 4};
constexpr ChequeField kLastValue = {171, 15};
constexpr ChequeField kLastPayee = {186, 81};
constexpr ChequeField kLastCity = {267, 31};
constexpr ChequeField kLastMessage = {298, 121};
constexpr ChequeField kLastDate = {419, 11};
static_assert(kLastDate.offset + kLastDate.width <= 436,
              "the cheque fields end before the authentication pattern");

// Points into the live record: writing through it changes the data in memory at once, and the file
// only with the next StoreDocumentDataField.
char* Field(const ChequeField& field) {
  return reinterpret_cast<char*>(&DocumentData) + field.offset;
}
// A stored field as a text (it need not end with a NUL).
std::string FieldText(const ChequeField& field) {
  const char* at = Field(field);
  return std::string(at, strnlen(at, field.width));
}
// Writes text into the record's field, NUL-filled after it (not yet stored in the file).
void SetField(const ChequeField& field, const std::string& text) {
  char* at = Field(field);
  // Clearing first removes the tail of a longer former text; copying at most width - 1 bytes
  // leaves the closing NUL. For the one-byte flag field nothing would be copied, so ImprimeCheque
  // writes that byte directly.
  std::memset(at, 0, field.width);
  std::memcpy(at, text.data(), std::min(text.size(), field.width - 1));
}

// Reads at most limit characters of the caller's string, which therefore need not end with a NUL
// within them; null gives an empty text.
std::string Text(const char* text, size_t limit) {
  return text != nullptr ? std::string(text, strnlen(text, limit)) : std::string();
}
std::string WithoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}
// "%-W.Ws": cut to width and blank-padded to it.
std::string Padded(const char* text, size_t width) {
  std::string out = Text(text, width);
  out.resize(width, ' ');
  return out;
}
// "%0W.Ws" as the format engine writes it: cut to width, zeros in front.
std::string ZeroFilled(const std::string& text, size_t width) {
  const std::string cut = text.substr(0, width);
  return std::string(width - cut.size(), '0') + cut;
}

// The answer of the currency and default-text stores: off line the values stay stored, and the
// call answers 0.
int32_t FinishStore(int32_t stored) {
  if (frame_device::RecordsValidWord() == 0) {
    LogTextLine("ERRO DE COMUNICAÇÃO.");
    LastError = kCodePortError;
    return FinishQuery(0);
  }
  return FinishQuery(stored);
}

int32_t StoreWord(const char* name, const char* format, const char* word, const ChequeField& field) {
  LastError = 0;
  LogFormattedLine(format, name, ShownText(word));
  if (word == nullptr) {
    LogTextLine("ERRO: CODIGO 4 =  NÃO PODE SER NULL");
    LastError = -4;
    return FinishQuery(-2);
  }
  const std::string padded = Padded(word, field.width - 1);
  // Must hold the field's full width, 20 or 23 with the two currency fields; a wider field needs a
  // larger buffer. Being zeroed, it supplies the NUL behind the padded word.
  char stored[32] = {};
  std::memcpy(stored, padded.data(), padded.size());
  return FinishStore(StoreDocumentDataField(stored, static_cast<int32_t>(field.width), Field(field)));
}

// The connected printer has no cheque mechanism: no record of the printer tells, so the
// mechanism counts as present until a cheque command answers that filling is not available.
bool ChequeMechanismMissing = false;

// Code 157 from the cheque command sets the flag. Any other answer of that command clears it,
// except 87, which returns before the flag is touched.
bool MechanismPresent() {
  return !ChequeMechanismMissing;
}

bool RegistersDue() {
  if (ChequeStatusPollCount % 32 == 0) return true;
  // The signed difference stays right when the tick counter wraps: 0x10 minus 0xFFFFFFF0 is 32, so
  // the deadline has passed. A model name beginning with IF QM5500 is left out of this rule and
  // has its registers read only on every 32nd call.
  const int32_t since = static_cast<int32_t>(platform::TickCount() - AuthenticationDeadlines.first);
  return since > 0 && CompareNoCaseN(frame_device::ModelName(), "IF QM5500", 9) != 0;
}

int32_t StationStatus() {
  const bool n = frame_device::StatusFlag(13) != 0;
  const bool b1 = frame_device::StatusFlag(6) != 0;
  const bool b2 = frame_device::StatusFlag(7) != 0;
  const uint32_t s = DocumentStationCode;
  const bool matrix = IsMatrixPrinter();
  const bool filling = s == 159 || s == 172;
  // Behind this line either flag 7 is set or flags 13 and 6 are both clear; the tests below rely
  // on that, so their order matters.
  if ((n || b1) && !b2) return 3;
  // Stands before the dot-matrix test, so with flags 13 and 7 set and code 159 the answer is 2
  // even if another command is the current one.
  if (n && filling) return 2;
  if (b2) {
    if (matrix && CurrentCommand != kChequeCommand) return 3;
    // Without flag 13 only code 74 avoids the 4: flag 7 with code 74 gives 2, with code 0 it gives
    // 4. With flag 13 set, code 0 gives 2.
    if (s == 103 || s == 104 || s == 105 || s == 109 || (!n && s != 74)) return 4;
    return 2;
  }
  // Reached only with the three flags clear; a dot-matrix printer in the cheque command is then
  // judged by the station code alone.
  if (CurrentCommand == kChequeCommand && matrix && filling) return 2;
  return 1;
}

// Lets the device thread run for ms milliseconds, so that its status polls follow the station.
void FollowStation(uint32_t ms) {
  DeviceFacade* device = frame_device::Device();
  Deadline follow;
  follow.Start(ms);
  while (follow.Remaining() > 0) {
    PumpMessages(0, 0);
    // Wakes the device thread on every pass. Without a device the function still waits its full
    // time.
    if (device != nullptr) ResumeThread(device, 0);
    platform::SleepMs(kStationPassMs);
  }
}

// The status check of the wait before a cheque: two tries; false when both fail.
bool CheckStation(int32_t* status) {
  // Only 1 counts as success, so an answer of 0, -27 or -30 leads to the second try, which
  // overwrites the status and counts as one more poll.
  if (VerificaStatusCheque(status) == 1) return true;
  return VerificaStatusCheque(status) == 1;
}

void WaitForStation() {
  Deadline wait;
  // Started once for the whole wait. Time spent in status 4 counts too: after 40 seconds there, a
  // change to status 2 ends the wait at once.
  wait.Start(kStationWaitMs);
  int32_t status = 0;
  for (;;) {
    // At least one check is made even for a dot-matrix printer. The caller is not told how the
    // wait ended and goes on in each case.
    if (!CheckStation(&status) || IsMatrixPrinter()) return;
    // The printer asks the operator for the cheque: no time limit while it does.
    if (status != 4 && !(status == 2 && wait.Remaining() > 0)) return;
    platform::SleepMs(kStationPassMs);
  }
}

// Shared by the three cancelling and releasing exports. Setting the current command also takes
// StationStatus out of its cheque case, which looks for command 14.
int32_t ReleaseCheque() {
  DeviceFacade* device = frame_device::Device();
  CurrentCommand = kReleaseCommand;
  LastError = device != nullptr ? device->LiberaCheque() : kCodePortError;
  return FinishCommand();
}

// "0x%X" of a status, which the log's format engine does not write.
std::string Hex(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

int32_t Unavailable(const char* line) {
  // The answer -30 is returned directly, without FinishQuery.
  LogTextLine(line);
  LastError = -999;
  return -30;
}

}  // namespace

int32_t ProgramaMoedaSingular(const char* word) {
  // The log format shows 19 characters because the field of 20 keeps 19 and a NUL; the plural
  // below goes with 22 and 23 in the same way.
  return StoreWord("ProgramaMoedaSingular", "função:  ECF_%s(\"%.19s\")", word, kCurrencySingular);
}

int32_t ProgramaMoedaPlural(const char* word) {
  return StoreWord("ProgramaMoedaPlural", "função:  ECF_%s(\"%.22s\")", word, kCurrencyPlural);
}

int32_t IncluiCidadeFavorecido(const char* city, const char* payee) {
  LastError = 0;
  LogFormattedLine("função:  ECF_IncluiCidadeFavorecido(\"%.30s\",\"%.80s\")", city != nullptr ? city : "",
                   payee != nullptr ? payee : "");
  char stored[96] = {};
  // A null city or payee is stored as blanks and so clears the default, where the currency words
  // refuse null.
  std::memcpy(stored, Padded(city, kDefaultCity.width - 1).data(), kDefaultCity.width - 1);
  StoreDocumentDataField(stored, static_cast<int32_t>(kDefaultCity.width), Field(kDefaultCity));
  // The buffer serves both fields; without clearing it, nothing but the payee's own padding would
  // cover the city left in it.
  std::memset(stored, 0, sizeof stored);
  std::memcpy(stored, Padded(payee, kDefaultPayee.width - 1).data(), kDefaultPayee.width - 1);
  // The answer reflects the payee's store; that of the city is not looked at.
  return FinishStore(
      StoreDocumentDataField(stored, static_cast<int32_t>(kDefaultPayee.width), Field(kDefaultPayee)));
}

int32_t VerificaStatusCheque(int32_t* status) {
  int32_t scratch = 0;
  int32_t* output = status != nullptr ? status : &scratch;
  ChequeStatusPollCount = static_cast<uint8_t>(ChequeStatusPollCount + 1);
  DeviceFacade* device = frame_device::Device();
  if (RegistersDue()) {
    // A failed read ends the call with the caller's status unchanged and the deadline not moved
    // on.
    const int16_t code =
        device != nullptr ? device->ReadRegisters(static_cast<const char*>(nullptr)) : kCodePortError;
    if (code != 0) {
      LogFormattedLine("função nao executada:  ECF_VerificaStatusCheque(%s)", Hex(*output).c_str());
      return -27;
    }
    AuthenticationDeadlines.first = platform::TickCount() + kRefreshAfterMs;
  }
  // A muted call comes from another operation, whose LastError must not be wiped here.
  if (MuteCallLog == 0) LastError = 0;
  if (device != nullptr) ResumeThread(device, 0);
  *output = 1;
  if (!MechanismPresent()) {
    LogFormattedLine("função nao executada:  ECF_VerificaStatusCheque(%s)", Hex(*output).c_str());
    LogTextLine("ERRO:  CODIGO 194  =  ECF NÃO POSSUI MECANISMO DE IMPRESSÃO DE CHEQUE");
    LastError = -194;
    return -30;
  }
  *output = StationStatus();
  LogCallLine("função:  ECF_VerificaStatusCheque(%s)", Hex(*output).c_str());
  // Tested after the status was worked out, so the caller's variable is filled even when the
  // answer is 0.
  if (frame_device::RecordsValidWord() == 0) {
    LogTextLine("ERRO DE COMUNICAÇÃO - ignorar flag cheque/aut.");
    LastError = kCodePortError;
    return FinishQuery(0);
  }
  // The end of the paper roll, a roll to be changed, or status flag 4 or 5 gives -27, again with
  // the status already filled in.
  const int16_t line = frame_device::LinkStatusCode();
  if (line == kPaperRollEnd || line == kChangePaperRoll || frame_device::StatusFlag(4) != 0 ||
      frame_device::StatusFlag(5) != 0)
    return -27;
  return FinishQuery(1);
}

int32_t VerificaStatusChequeStr(char* status) {
  int32_t value = 0;
  MuteCallLog = 1;
  VerificaStatusCheque(&value);
  MuteCallLog = 0;
  char shown[4];
  // The mask limits the value to 255, so three digits and the NUL fit the four bytes; status 2 is
  // shown as "002".
  std::snprintf(shown, sizeof shown, "%03d", value & 0xFF);
  if (status != nullptr) {
    // Three characters are written, a fourth only when outputs are to end with a NUL, so the
    // caller's buffer must suit that setting.
    std::memcpy(status, shown, 3);
    if (g_nulTerminateOutputs != 0) status[3] = '\0';
  }
  LogCallLine("função:  ECF_VerificaStatusChequeStr(%3.3s)", shown);
  // The check's own answer is dropped. If its register read failed, the value is still the initial
  // 0 and the caller gets "000".
  LastError = 0;
  return FinishQuery(1);
}

int32_t ImprimeCheque(const char* bank, const char* value, const char* payee, const char* city,
                      const char* date, const char* message) {
  const uint8_t muted = MuteCallLog;
  // Moves the deadline on before the wait, so that its status checks do not stop for a register
  // read on account of time; every 32nd poll still makes one.
  AuthenticationDeadlines.first = platform::TickCount() + kRefreshAfterMs;
  MuteCallLog = 1;
  // The wait comes before the arguments are checked, so a call with a bad argument may also take
  // that long.
  WaitForStation();
  MuteCallLog = muted;
  LogCallLine("função:  ECF_ImprimeCheque(\"%.3s\",\"%.14s\",\"%.80s\",\"%.30s\",\"%.10s\",\"%.120s\")",
              ShownText(bank), ShownText(value), ShownText(payee), ShownText(city), ShownText(date),
              ShownText(message));
  if (value == nullptr) {
    LogTextLine("ERRO: CODIGO 178 =  VALOR NÃO PODE SER NULL");
    LastError = -178;
    return FinishQuery(-2);
  }
  const std::string bankText = Text(bank, 3);
  const std::string payeeText = Text(payee, 131);
  const std::string cityText = Text(city, 59);
  const std::string dateText = Text(date, 15);
  const std::string messageText = Text(message, 159);
  char amount[32] = {};
  const int32_t formatted = FormatAmountField(amount, 30, value, 14, 2, 1);
  if (formatted < 0) {
    LogTextLine(formatted == -1 ? "ERRO:  CODIGO 178  =  VALOR DO CHEQUE NULO"
                                : "ERRO:  CODIGO 179  =  VALOR DO CHEQUE INCONSISTENTE");
    LastError = formatted == -1 ? -178 : -179;
    return FinishQuery(-2);
  }
  char digits[32];
  ExtractDigits(digits, value);
  // The fields are kept as they will be sent: bank "1" as "001", the digits "1250" as
  // "00000000001250". A null bank becomes "000".
  SetField(kLastBank, ZeroFilled(bankText, 3));
  SetField(kLastValue, ZeroFilled(digits, 14));
  SetField(kLastPayee, WithoutTrailingBlanks(payeeText.substr(0, 80)));
  SetField(kLastCity, WithoutTrailingBlanks(cityText.substr(0, 30)));
  SetField(kLastMessage, WithoutTrailingBlanks(messageText.substr(0, 120)));
  char slashed[16] = {};
  // The date is checked after the other fields were changed in memory but before the store below,
  // so a bad date ends the call without sending anything.
  if (FormatSlashedDate(slashed, dateText.c_str()) != 1) {
    LogTextLine("ERRO:  CODIGO 177  =  DATA INVÁLIDA");
    LastError = -177;
    return FinishQuery(-2);
  }
  SetField(kLastDate, slashed);
  const std::string kept = FieldText(kLastMessage);
  const bool messagePresent = !kept.empty();
  *Field(kLastChequeFlag) = static_cast<char>(ChequeShortMessage);
  // SetField changed memory only; this call copies no field and stores the record. It stands
  // before the printer's command, so the cheque's data is kept even when printing fails.
  StoreDocumentDataField(nullptr, 0, nullptr);

  DeviceFacade* device = frame_device::Device();
  // Clears the code of an earlier document and names the command before it is sent, since
  // StationStatus judges by both.
  DocumentStationCode = 0;
  CurrentCommand = kChequeCommand;
  // The argument decides, not the stored field: null or "" takes the default, a payee of blanks
  // does not and is sent empty.
  const std::string sentPayee =
      payee != nullptr && *payee != '\0' ? FieldText(kLastPayee) : FieldText(kDefaultPayee);
  const std::string sentCity =
      city != nullptr && *city != '\0' ? FieldText(kLastCity) : FieldText(kDefaultCity);
  // At most one of the two texts is filled: a message of 100 characters goes out cut to 80 as the
  // short text or whole as the long one.
  const std::string shortText =
      ChequeShortMessage == 1 && messagePresent ? kept.substr(0, 80) : std::string();
  const std::string longText = ChequeShortMessage == 0 && messagePresent ? kept : std::string();
  const int32_t flag = ModelCode() == kModelWithoutOptionFlag ? 0 : 1;
  // The temporary strings live until the call has returned, so their c_str() pointers are valid
  // only during it and must not be kept by the device.
  const int16_t code =
      device != nullptr
          ? device->ImprimeCheque(FieldText(kLastBank).c_str(), amount, sentPayee.c_str(), sentCity.c_str(),
                                  FieldText(kLastDate).c_str(), FieldText(kCurrencySingular).c_str(),
                                  FieldText(kCurrencyPlural).c_str(), shortText.c_str(), longText.c_str(),
                                  flag, kChequeTimeoutMs, ChequeOptionChar)
          : static_cast<int16_t>(kCodePortError);
  LastError = code;
  ChequeShortMessage = 0;
  // Set again because the command may have used up to its 25 seconds of the 40.
  AuthenticationDeadlines.first = platform::TickCount() + kRefreshAfterMs;
  if (code == kBankUnknown) {
    LogTextLine("ERRO:  CODIGO 87  =  BANCO NÃO CADASTRADO");
    LastError = -3;
    return FinishQuery(-7);
  }
  if (code == kFillingUnavailable) {
    // From now on VerificaStatusCheque answers -30, until a later cheque command shows that the
    // mechanism is there.
    ChequeMechanismMissing = true;
    LogTextLine("ERRO:  CODIGO 193  =  ECF NÃO POSSUI O MECANISMO DE CHEQUE");
    LastError = -194;
    return -30;
  }
  ChequeMechanismMissing = false;
  if (code == 0 && !IsMatrixPrinter()) FollowStation(kAfterFillingMs);
  // These codes tell that the station is still busy with the cheque; they are turned into
  // LastError -166 with the answer 1 and do not go through FinishCommand.
  if (LastError == 103 || LastError == 104 || LastError == 105 || LastError == 159 || LastError == 172) {
    LastError = -166;
    return FinishQuery(1);
  }
  return FinishCommand();
}

int32_t ImprimeChequeMFD(const char* bank, const char* value, const char* payee, const char* city,
                         const char* date, const char* message, const char* flag, const char* option) {
  // A null flag becomes a blank, 0x20, whose lowest bit is 0, so it selects the short message.
  const char flagChar = flag != nullptr ? flag[0] : ' ';
  LogCallLine(
      "função:  "
      "ECF_ImprimeChequeMFD(\"%.3s\",\"%.14s\",\"%.45s\",\"%.27s\",\"%.10s\",\"%.120s\",\"%c\",\"%.4s\")",
      ShownText(bank), ShownText(value), ShownText(payee), ShownText(city), ShownText(date),
      ShownText(message), flagChar != '\0' ? flagChar : ' ', ShownText(option));
  // The lowest bit of the character decides: '0' is 0x30 and gives 1, the short text; '1' is 0x31
  // and gives 0, the long one.
  ChequeShortMessage = (static_cast<uint8_t>(flagChar) & 1) == 0 ? 1 : 0;
  ChequeOptionChar = option != nullptr && option[0] != '\0' ? static_cast<uint8_t>(option[0]) : ' ';
  const uint8_t muted = MuteCallLog;
  // Muted because this export has already logged the call under its own name; the former value is
  // put back afterwards.
  MuteCallLog = 1;
  const int32_t result = ImprimeCheque(bank, value, payee, city, date, message);
  MuteCallLog = muted;
  return FinishQuery(result);
}

int32_t ImprimirCheque(const char* bank, const char* city, const char* date, const char* payee,
                       const char* value, const char* position) {
  static_cast<void>(position);
  LogFormattedLine("função:  ECF_ImprimirCheque(\"%.3s\",\"%.30s\",\"%.10s\",\"%.80s\",\"%.14s\",\"%s\")",
                   ShownText(bank), ShownText(city), ShownText(date), ShownText(payee), ShownText(value),
                   "posição ignorada");
  const uint8_t muted = MuteCallLog;
  MuteCallLog = 1;
  // The arguments are put into ImprimeCheque's order. The empty message leaves both message texts
  // empty, and the position is not used.
  const int32_t result = ImprimeCheque(bank, value, payee, city, date, "");
  MuteCallLog = muted;
  return result;
}

int32_t ImprimeCopiaCheque() {
  LogFormattedLine("função:  ECF_ImprimeCopiaCheque()");
  LastError = 0;
  // ImprimeCheque resets this after the command, so the last cheque's value has to come from the
  // record for the copy to use the same kind of message.
  ChequeShortMessage = static_cast<uint8_t>(*Field(kLastChequeFlag));
  // Copies are needed: ImprimeCheque clears and rewrites these very fields while it still reads
  // its arguments.
  const std::string bank = FieldText(kLastBank), value = FieldText(kLastValue), payee = FieldText(kLastPayee),
                    city = FieldText(kLastCity), date = FieldText(kLastDate),
                    message = FieldText(kLastMessage);
  const uint8_t muted = MuteCallLog;
  MuteCallLog = 1;
  const int32_t result =
      ImprimeCheque(bank.c_str(), value.c_str(), payee.c_str(), city.c_str(), date.c_str(), message.c_str());
  MuteCallLog = muted;
  return FinishQuery(result);
}

int32_t CancelaImpressaoCheque() {
  // This export, LiberarCheque and CancelarCheque give the printer the same command and differ
  // only in their log line.
  LogCallLine("função:  ECF_CancelaImpressaoCheque()");
  return ReleaseCheque();
}

int32_t LiberarCheque() {
  LogFormattedLine("função:  ECF_LiberarCheque()");
  return ReleaseCheque();
}

int32_t CancelarCheque() {
  LogFormattedLine("função:  ECF_CancelarCheque()");
  return ReleaseCheque();
}

int32_t LeituraChequeMFD(char* output) {
  if (output == nullptr) {
    LogCallLine("função:  ECF_LeituraChequeMFD(null)");
    LogTextLine("ERRO: CODIGO 4 = NÃO PODE SER NULL");
    LastError = -4;
    return FinishQuery(-2);
  }
  DeviceFacade* device = frame_device::Device();
  LastError =
      device != nullptr ? static_cast<int16_t>(device->LeituraCheque(1, 1, 10000, nullptr)) : kCodePortError;
  // Zeroed and one byte longer than the 36 copied, so the text ends with a NUL even when the
  // status area is full.
  char text[kMicrTextMax + 1] = {};
  if (device != nullptr) {
    RecordsHold records;
    std::memcpy(text, device->statusArea.MicrText, kMicrTextMax);
  }
  // With the NUL setting the text and its NUL are written, up to 37 bytes; without it exactly 36
  // bytes, padded with NULs and not closed when full.
  if (g_nulTerminateOutputs != 0) {
    std::memcpy(output, text, strnlen(text, kMicrTextMax) + 1);
  } else {
    std::memcpy(output, text, kMicrTextMax);
  }
  LogCallLine("função:  ECF_LeituraChequeMFD(\"%.36s\")", text);
  // The output has been filled by now; the answer 0 tells the caller to ignore it.
  if (frame_device::RecordsValidWord() == 0) {
    LogTextLine("ERRO DE COMUNICAÇÃO - ignorar dados da leitura do cheque.");
    LastError = kCodePortError;
    return FinishQuery(0);
  }
  // On this model the cheque is released after the reading. The release's code is dropped, so
  // LastError still tells how the reading went.
  if (device != nullptr && CompareNoCaseN(frame_device::ModelName(), "IF QM5500", 9) == 0)
    device->LiberaCheque();
  if (LastError != 0) return 0;
  // -9 means that the command succeeded but no text was read.
  return text[0] == '\0' ? -9 : 1;
}

int32_t LeituraCodigoMICR(char* output) {
  const uint8_t muted = MuteCallLog;
  MuteCallLog = 1;
  const int32_t result = LeituraChequeMFD(output);
  MuteCallLog = muted;
  DeviceFacade* device = frame_device::Device();
  char text[kMicrTextMax + 1] = {};
  if (device != nullptr) {
    RecordsHold records;
    // Taken from the status area again for the log, because the caller's output may be null or
    // lack a closing NUL.
    std::memcpy(text, device->statusArea.MicrText, kMicrTextMax);
  }
  LogFormattedLine("função:  ECF_LeituraCodigoMICR(\"%.36s\")", text);
  return result;
}

int32_t ImprimeInformacaoChequeMFD(int32_t, int32_t, const char*) {
  return Unavailable("função:  ECF_ImprimeInformacaoChequeMFD(...) - inválida no ECF");
}

int32_t ImprimirVersoCheque(const char*) {
  return Unavailable("função:  ECF_ImprimirVersoCheque(...) - inválida no ECF");
}

int32_t StatusCheque(char*) {
  return Unavailable("função:  ECF_StatusCheque() inválida no ECF");
}

int32_t TempoEsperaCheque(const char*) {
  // The -30 is dropped and the call answers through FinishQuery(1), unlike the three exports
  // above.
  Unavailable("função:  ECF_TempoEsperaCheque(...) inválida no ECF");
  return FinishQuery(1);
}

// Covers this module's own state only; the document data and the shared register deadline stay as
// they are.
void ResetChequeOperationsForTests() {
  ChequeShortMessage = 0;
  ChequeOptionChar = ' ';
  ChequeStatusPollCount = 0;
  ChequeMechanismMissing = false;
}
