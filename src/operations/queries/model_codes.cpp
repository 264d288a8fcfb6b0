// The model-code table and the late additions to the interface.
#include "operations/queries/model_codes.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_device.h"
#include "frame/result_mapping.h"
#include "operations/compat/mfd_extras.h"
#include "operations/operation_log.h"
#include "operations/queries/period_queries.h"
#include "operations/sale/sale_document_core.h"
#include "operations/sale/sale_receipt_operations.h"
#include "protocol/command_table.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/library_codes.h"
#include "support/text_helpers.h"

namespace {

// The approval acts of the models are not recorded here yet: every row carries this neutral
// placeholder in their place.
constexpr char kApprovalActPlaceholder[] = "ATO 000/0000";

}  // namespace

// FindModelCode walks these rows from the top and stops at the first null code, so the last row
// must stay the all-null one. A new row also needs kModelCodeRows raised by one. Codes keep the
// shape "nn nn nn", because CodigoModeloFiscal cuts its digit pairs at positions 0, 3 and 6.
const ModelCodeRow ModelCodeTable[kModelCodeRows + 1] = {
    {"74 07 04", "ECF-IF", "DUVRA", "IF R-4200I", "1.0", kApprovalActPlaceholder},
    {"74 07 05", "ECF-IF", "DUVRA", "IF R-4200I", "1.5", kApprovalActPlaceholder},
    {"74 07 06", "ECF-IF", "DUVRA", "IF R-4200I", "1.6", kApprovalActPlaceholder},
    {"74 07 01", "ECF-IF", "DUVRA", "IF R-4200I", "V02", kApprovalActPlaceholder},
    {"74 07 02", "ECF-IF", "DUVRA", "IF R-4200I", "V03", kApprovalActPlaceholder},
    {"74 07 03", "ECF-IF", "DUVRA", "IF R-4200I", "V04", kApprovalActPlaceholder},
    {"74 08 03", "ECF-IF", "DUVRA", "IF R-4200IE", "1.0", kApprovalActPlaceholder},
    {"74 08 05", "ECF-IF", "DUVRA", "IF R-4200IE", "1.5", kApprovalActPlaceholder},
    {"74 08 06", "ECF-IF", "DUVRA", "IF R-4200IE", "1.6", kApprovalActPlaceholder},
    {"74 08 04", "ECF-IF", "DUVRA", "IF R-4200IE", "1.A", kApprovalActPlaceholder},
    {"74 08 01", "ECF-IF", "DUVRA", "IF R-4200IE", "V03", kApprovalActPlaceholder},
    {"74 08 02", "ECF-IF", "DUVRA", "IF R-4200IE", "V04", kApprovalActPlaceholder},
    {"74 09 04", "ECF-IF", "DUVRA", "IF R-4200II", "1.0", kApprovalActPlaceholder},
    {"74 09 05", "ECF-IF", "DUVRA", "IF R-4200II", "1.5", kApprovalActPlaceholder},
    {"74 09 06", "ECF-IF", "DUVRA", "IF R-4200II", "1.6", kApprovalActPlaceholder},
    {"74 09 01", "ECF-IF", "DUVRA", "IF R-4200II", "V02", kApprovalActPlaceholder},
    {"74 09 02", "ECF-IF", "DUVRA", "IF R-4200II", "V03", kApprovalActPlaceholder},
    {"74 09 03", "ECF-IF", "DUVRA", "IF R-4200II", "V04", kApprovalActPlaceholder},
    {"74 10 01", "ECF-IF", "DUVRA", "IF R-4200III", "V02", kApprovalActPlaceholder},
    {"74 11 01", "ECF-IF", "DUVRA", "IF R-6400I", "1.1", kApprovalActPlaceholder},
    {"74 11 02", "ECF-IF", "DUVRA", "IF R-6400I", "1.7", kApprovalActPlaceholder},
    {"74 12 01", "ECF-IF", "DUVRA", "IF R-6400IE", "1.1", kApprovalActPlaceholder},
    {"74 12 02", "ECF-IF", "DUVRA", "IF R-6400IE", "1.7", kApprovalActPlaceholder},
    {"74 13 01", "ECF-IF", "DUVRA", "IF R-6400II", "1.0", kApprovalActPlaceholder},
    {"74 13 02", "ECF-IF", "DUVRA", "IF R-6400II", "1.1", kApprovalActPlaceholder},
    {"74 14 01", "ECF-IF", "DUVRA", "IF R-6400IIE", "1.1", kApprovalActPlaceholder},
    {"74 15 01", "ECF-IF", "DUVRA", "IF R-6400IIIE", "1.0", kApprovalActPlaceholder},
    {"74 15 02", "ECF-IF", "DUVRA", "IF R-6400IIIE", "1.7", kApprovalActPlaceholder},
    {"74 16 01", "ECF-IF", "DUVRA", "IF R-6400 PR", "1.1", kApprovalActPlaceholder},
    {"74 17 01", "ECF-IF", "DUVRA", "IF QM310", "01.00.03", kApprovalActPlaceholder},
    {"74 17 02", "ECF-IF", "DUVRA", "IF QM310", "01.00.04", kApprovalActPlaceholder},
    {"74 18 01", "ECF-IF", "DUVRA", "IF QM3100", "01.00.03", kApprovalActPlaceholder},
    {"74 18 02", "ECF-IF", "DUVRA", "IF QM3100", "01.00.04", kApprovalActPlaceholder},
    {"74 18 03", "ECF-IF", "DUVRA", "IF QM3100", "02.00.03", kApprovalActPlaceholder},
    {"74 17 03", "ECF-IF", "DUVRA", "IF QM310", "02.00.00", kApprovalActPlaceholder},
    {"74 17 04", "ECF-IF", "DUVRA", "IF QM310", "02.00.01", kApprovalActPlaceholder},
    {"74 20 01", "ECF-IF", "DUVRA", "IF QM330", "01.00.01", kApprovalActPlaceholder},
    {"74 20 02", "ECF-IF", "DUVRA", "IF QM330", "01.00.05", kApprovalActPlaceholder},
    {"74 19 01", "ECF-IF", "DUVRA", "IF QM510", "01.00.01", kApprovalActPlaceholder},
    {"74 19 02", "ECF-IF", "DUVRA", "IF QM510", "01.00.05", kApprovalActPlaceholder},
    {"74 21 01", "ECF-IF", "DUVRA", "IF QM5100", "01.00.01", kApprovalActPlaceholder},
    {"74 21 02", "ECF-IF", "DUVRA", "IF QM5100", "02.00.02", kApprovalActPlaceholder},
    {"74 22 01", "ECF-IF", "DUVRA", "IF QM5500", "01.00.05", kApprovalActPlaceholder},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Model and firmware must both match a row exactly, case and length included: "IF R-4200I" with
// "1.0" finds "74 07 04", while "IF R-4200IE" with "1.0" finds "74 08 03". The result points into
// the static table, so the caller must not free it; nullptr means no such pair.
const ModelCodeRow* FindModelCode(const char* model, const char* firmware) {
  if (model == nullptr || firmware == nullptr) return nullptr;
  for (const ModelCodeRow& row : ModelCodeTable) {
    // This check has to come before the comparisons, since strcmp on the null texts of the closing
    // row would be undefined.
    if (row.code == nullptr) break;
    if (std::strcmp(row.model, model) == 0 && std::strcmp(row.firmware, firmware) == 0) return &row;
  }
  return nullptr;
}

namespace {

// The cached records of the current device, or nullptr when there is no device; callers must check
// before reading a field.
const DeviceSnapshot* Records() {
  DeviceFacade* device = frame_device::Device();
  return device != nullptr ? device->block : nullptr;
}

// A record text of at most n bytes.
std::string Field(const char* text, size_t n) {
  // Record texts may fill their whole width without a NUL, so the bound is tested before each byte
  // is read.
  size_t length = 0;
  while (length < n && text[length] != '\0') ++length;
  return std::string(text, length);
}

// Exactly width characters, and a NUL after them while fixed-width outputs are NUL-terminated.
void PutFixed(char* output, const std::string& text, size_t width) {
  // Optional outputs may be null and are then skipped. A longer text is cut at width, a shorter
  // one is filled with blanks.
  if (output == nullptr) return;
  for (size_t i = 0; i < width; ++i) output[i] = i < text.size() ? text[i] : ' ';
  // With this setting on, the caller's buffer needs width + 1 bytes. With it off the output
  // carries no terminator, so code here that logs such a buffer has to bound its read.
  if (g_nulTerminateOutputs != 0) output[width] = '\0';
}

// Common way out for refused or failed queries: log the reason, set LastError, then pass the
// result code through FinishQuery as the successful paths do.
int32_t Failure(const char* line, int32_t lastError, int32_t result) {
  LogTextLine(line);
  LastError = lastError;
  return FinishQuery(result);
}

// The printer answers a status refresh after its data were read.
bool StatusRefreshed() {
  // The tests run left to right, so no refresh is requested while the cached records are invalid
  // or no device exists.
  DeviceFacade* device = frame_device::Device();
  return frame_device::RecordsValidWord() != 0 && device != nullptr && device->RefreshStatus();
}

}  // namespace

int32_t MsgLog(char* buffer, int32_t size) {
  if (buffer == nullptr) return -2;
  buffer[0] = '\0';
  if (size < 16) return -2;
  // The copy is limited by the smaller of the caller's size and kLogTrailSize - 1, less one byte
  // for the terminator. With size 16 and a larger trail, at most 15 characters are copied.
  const int32_t most = (size < kLogTrailSize - 1 ? size : kLogTrailSize - 1) - 1;
  CopyBounded(buffer, LogTrail, most);
  // Reading consumes the trail: whatever did not fit in the buffer is dropped too, and a second
  // call returns an empty text until something new is logged.
  std::memset(LogTrail, 0, sizeof LogTrail);
  return 1;
}

int32_t ObterMensagemStatus(char* buffer) {
  constexpr int kMessageMost = 500;
  LogFormattedLine("função:  ECF_ObterMensagemStatus(%.500s)", LastMessage);
  if (buffer == nullptr) return Failure("ERRO:  CODIGO 4  =  legenda igual a NULL", -4, -2);
  // All 501 bytes are cleared whatever the length of the message, so the caller's buffer must have
  // at least that size. LastMessage itself is kept and can be read again.
  std::memset(buffer, 0, kMessageMost + 1);
  CopyBounded(buffer, LastMessage, kMessageMost);
  return 1;
}

namespace {

// The recording date (dd/mm/yyyy at 127) and time (hh:mm:ss at 138) that the printer keeps with
// each owner registration of its fiscal memory.
constexpr size_t kUserDateAt = 127;
constexpr size_t kUserTimeAt = 138;
constexpr size_t kDateWidth = 10;
constexpr size_t kTimeWidth = 8;
// The time occupies bytes 138 to 145 of the record and the date ends before it, so this one check
// covers both raw reads in OwnerRecording.
static_assert(kUserTimeAt + kTimeWidth < sizeof(UserRecord), "owner record's time");
// The additional fiscal-memory letter follows the 20 characters of the fabrication number.
constexpr size_t kAdditionalMemoryMarkAt = 20;

// An empty text counts as blank, and bytes after the first NUL are ignored.
bool Blank(const char* text, size_t n) {
  for (size_t i = 0; i < n && text[i] != '\0'; ++i) {
    if (text[i] != ' ') return false;
  }
  return true;
}

// "date time" of the latest owner registration that names an owner, or "".
std::string OwnerRecording(const FiscalMemoryRecord& memory) {
  // Searching from the highest slot down makes the first named owner found the latest one; slots
  // with a blank identification are passed over.
  for (int i = kUserRecordCount - 1; i >= 0; --i) {
    const UserRecord& user = memory.users[i];
    if (Blank(user.identification, sizeof user.identification)) continue;
    // Date and time are addressed by byte offset from the start of the record, so a change to the
    // layout of UserRecord must be matched in kUserDateAt and kUserTimeAt.
    const char* bytes = reinterpret_cast<const char*>(&user);
    return Field(bytes + kUserDateAt, kDateWidth) + " " + Field(bytes + kUserTimeAt, kTimeWidth);
  }
  return "";
}

// "date time" of the last basic-software recording, or "": the version list that the printer
// sends (register J) carries no recording dates that the library reads, so no recording record
// holds a date and the answer stays blank.
std::string BasicSoftwareRecording(const FiscalMemoryRecord&) {
  return "";
}

// Exactly width characters, blank-filled, and always a NUL after them.
void PutTerminated(char* output, const std::string& text, size_t width) {
  // Unlike PutFixed, this ignores g_nulTerminateOutputs, so the buffer always needs width + 1
  // bytes. DataHoraGravacaoUsuarioSWBasicoMFAdicional relies on the NUL when it logs its outputs
  // with a plain "%s".
  if (output == nullptr) return;
  for (size_t i = 0; i < width; ++i) output[i] = i < text.size() ? text[i] : ' ';
  output[width] = '\0';
}

// A flag query's value as text: the query run with its own call line muted, "%03d" of the value's
// low byte at three characters, then the text's call line; the query's result.
int32_t AnswerFlagText(char* buffer, int32_t (*query)(int32_t*), const char* callFormat) {
  MuteCallLog = 1;
  int32_t value = 0;
  const int32_t result = query(&value);
  MuteCallLog = 0;
  char text[8];
  // The mask keeps the number within 0 to 255, so the text is three digits long: flags 0x32 become
  // "050".
  std::snprintf(text, sizeof text, "%03d", value & 0xFF);
  PutFixed(buffer, text, 3);
  LogFormattedLine(callFormat, text);
  return result;
}

}  // namespace

int32_t DataHoraGravacaoUsuarioSWBasicoMFAdicional(char* out1, char* out2, char* out3) {
  constexpr size_t kDateTimeWidth = 19;
  constexpr size_t kMarkWidth = 4;
  LastError = 0;
  std::string owner;
  std::string software;
  std::string mark;
  const DeviceSnapshot* records = Records();
  // Without records the three texts stay empty and the outputs are filled with blanks, so the
  // caller never sees old buffer contents.
  if (records != nullptr) {
    owner = OwnerRecording(records->fiscalMemory);
    software = BasicSoftwareRecording(records->fiscalMemory);
    // A byte above 127 reads negative: a blank like the control characters.
    const signed char letter =
        static_cast<signed char>(records->identification.fabricationNumber[kAdditionalMemoryMarkAt]);
    // The cast to signed char makes the test below 32 behave alike whether plain char is signed or
    // not. A letter 'A' goes out as "A" and three blanks.
    mark = std::string(1, letter < 32 ? ' ' : static_cast<char>(letter));
  }
  PutTerminated(out1, owner, kDateTimeWidth);
  PutTerminated(out2, software, kDateTimeWidth);
  PutTerminated(out3, mark, kMarkWidth);
  if (MuteCallLog == 0) {
    LogFormattedLine("função:  ECF_DataHoraGravacaoUsuarioSWBasicoMFAdicional(\"%s\",\"%s\",\"%s\")",
                     out1 != nullptr ? out1 : "", out2 != nullptr ? out2 : "", out3 != nullptr ? out3 : "");
    // The outputs are already filled at this point, so a caller that gets the port error still
    // holds the cached values.
    if (frame_device::OnLineWord() == 0) return Failure("ERRO DE COMUNICAÇÃO - ", kCodePortError, -1);
  }
  return FinishQuery(1);
}

int32_t CodigoModeloFiscal(char* out6, char* out128) {
  // Both outputs are blanked before the checks that can fail, so a refusal leaves blanks instead
  // of an earlier answer. The long text is optional, the six-digit code is not.
  if (out128 != nullptr) PutFixed(out128, std::string(), 79);
  if (out6 == nullptr) return Failure("ERRO: CODIGO 90  = VALOR NÃO PODE SER NULL", -90, -2);
  PutFixed(out6, std::string(), 6);
  if (frame_device::RecordsValidWord() == 0) {
    return Failure("ERRO DE COMUNICAÇÃO - ECF_CodigoModeloFiscal()", kCodePortError, 0);
  }
  const DeviceSnapshot* records = Records();
  const std::string model = records != nullptr ? Field(records->identification.modelName, 21) : std::string();
  const std::string firmware =
      records != nullptr ? Field(records->identification.firmwareVersion, 30) : std::string();
  // An unlisted firmware of a known model is refused as well, because the lookup has no fallback
  // to the model alone.
  const ModelCodeRow* row = FindModelCode(model.c_str(), firmware.c_str());
  if (row == nullptr) {
    return Failure(
        "ERRO: ECF_CodigoModeloFiscal() - CODIGO 2  =  NAO IDENTIFICADO ECF - consultar SUPORTE DUVRA", -2,
        -2);
  }
  const std::string code(row->code);
  // Drops the two spaces of the table's code: "74 07 04" becomes "740704".
  PutFixed(out6, code.substr(0, 2) + code.substr(3, 2) + code.substr(6, 2), 6);
  if (out128 != nullptr) {
    // The buffer must offer 128 bytes. With the present rows the line takes 80 characters: 13 for
    // code and equals sign, 10, 7 and 20 for type, maker and model, 18 for the version and 12 for
    // the act. snprintf ends it with a NUL whatever g_nulTerminateOutputs says.
    std::snprintf(out128, 128, "%-10s = %-10s%-7s%-20sVersao: %-10s%s", row->code, row->type, row->maker,
                  row->model, row->firmware, row->approvalAct);
  }
  LogFormattedLine("função:  ECF_CodigoModeloFiscal(\"%.6s\",\"%.128s\") ", Field(out6, 6).c_str(),
                   out128 != nullptr ? out128 : "null");
  return FinishQuery(1);
}

// Builds the value bit by bit from cached records, parameters and settings. For example, the base
// 0x02 with the discount flag and the automatic Z option set gives 0x02 + 0x10 + 0x20 = 0x32.
int32_t FlagsFiscais3MFD(int32_t* flags) {
  int32_t value = 0x02;
  const DeviceSnapshot* records = Records();
  // Ten characters are compared, so "IF R-6400IE", "IF R-6400II" and the other names with that
  // beginning lose bit 0x02 too, while "IF R-6400 PR" keeps it.
  if (IsMatrixPrinter() && records != nullptr &&
      CompareNoCaseN(records->identification.modelName, "IF R-6400I", 10) == 0) {
    value = 0;
  }
  if (frame_device::StatusFlag(3) != 0) value |= 0x01;
  const ParameterBlock* parameters = frame_device::Parameters();
  if (parameters != nullptr && (parameters->issDiscountFlag & 1) != 0) value |= 0x10;
  if (Settings().options.autoZFlag != 0) value |= 0x20;
  // A failed refresh does not end the query; it is reported to the caller as bit 0x40 in the
  // value.
  if (!StatusRefreshed()) value |= 0x40;
  if (flags != nullptr) *flags = value;
  if (MuteCallLog == 0) {
    char line[64];
    std::snprintf(line, sizeof line, "função:  ECF_FlagsFiscais3MFD(0x%0X)", static_cast<unsigned>(value));
    LogTextLine(line);
    if (frame_device::RecordsValidWord() == 0) {
      return Failure("ERRO DE COMUNICAÇÃO - ignorar flags fiscais 3.", kCodePortError, 0);
    }
  }
  LastError = 0;
  return FinishQuery(1);
}

int32_t FlagsFiscais3MFDStr(char* buffer) {
  return AnswerFlagText(buffer, FlagsFiscais3MFD, "função: ECF_FlagsFiscais3MFDStr(\"%.3s\")");
}

int32_t VerificaFlagCorteMFDStr(char* buffer) {
  return AnswerFlagText(buffer, VerificaFlagCorteMFD, "função: ECF_VerificaFlagCorteMFDStr(\"%.3s\")");
}

int32_t StatusEstendidoMFDStr(char* buffer) {
  return AnswerFlagText(buffer, StatusEstendidoMFD, "função:  ECF_StatusEstendidoMFDStr(\"%.3s\")");
}

int32_t EfetuaFormaPagamentoIndiceDescricaoForma(const char* index, const char* value,
                                                 const char* description) {
  if (MuteCallLog == 0) {
    LogFormattedLine("função:  ECF_EfetuaFormaPagamentoIndiceDescricaoForma(\"%.2s\",\"%.14s\",\"%.80s\")",
                     ShownText(index), ShownText(value), ShownText(description));
  }
  if (frame_device::RecordsValidWord() == 0) return Failure("ERRO DE COMUNICAÇÃO", kCodePortError, 0);
  if (index == nullptr) return Failure("ERRO: CODIGO 162  = LEGENDA NÃO PODE SER NULL", -162, -2);
  if (value == nullptr) return Failure("ERRO: CODIGO 90  = VALOR NÃO PODE SER NULL", -90, -2);
  const int32_t n = ParseIntN(index, 2);
  const ParameterBlock* parameters = frame_device::Parameters();
  // Indexes count from 1 and table slots from 0, so "05" pays with the form in slot 4. The form's
  // name is copied out and the sale is left to the operation that works by description.
  if (n >= 1 && n <= 20 && parameters != nullptr) {
    char name[21];
    CopyBounded(name, parameters->paymentMethods.At(n - 1).name, 20);
    // Muted so that the inner operation does not add its own call line to the one written above.
    MuteCallLog = 1;
    const int32_t result = EfetuaFormaPagamentoDescricaoForma(name, value, description);
    MuteCallLog = 0;
    return FinishQuery(result);
  }
  // Reached for an index outside 1 to 20 and also when there is no parameter block; the index
  // decides which of the two texts is logged.
  LastError = -21;
  LogTextLine(n != 0 ? "ERRO:  CODIGO 102  =  INDICE EXCEDE LIMITE MAX (LIM=20)"
                     : "     ERRO:  CODIGO 102  =  INDICE NÃO PODE SER ZERO");
  return FinishQuery(-2);
}

int32_t EfetuaFormaPagamentoIndice(const char* index, const char* value) {
  LogFormattedLine("função:  ECF_EfetuaFormaPagamentoIndice(\"%.2s\",\"%.14s\")", ShownText(index),
                   ShownText(value));
  MuteCallLog = 1;
  // An empty description stands for none, so the result and the checks on index and value are
  // those of the fuller operation.
  const int32_t result = EfetuaFormaPagamentoIndiceDescricaoForma(index, value, "");
  MuteCallLog = 0;
  return FinishQuery(result);
}

// Looks up in both directions: a number from 1 to 20 in name is answered with the form registered
// there, another text with the two-digit position of the form so named.
int32_t RetornaIndiceNomeMP(char* output, const char* name) {
  if (output == nullptr || name == nullptr) {
    return Failure("ERRO: CODIGO 162 =  LEGENDA NÃO PODE SER NULL - ECF_RetornaIndiceNomeMP()", -162, -2);
  }
  // An empty static block gives the reference below something valid to bind to when no parameters
  // are loaded.
  static const ParameterBlock kNoParameters{};
  const ParameterBlock* parameters = frame_device::Parameters();
  const PaymentMethodTable& forms =
      parameters != nullptr ? parameters->paymentMethods : kNoParameters.paymentMethods;
  char search[21];
  CopyBounded(search, name, 15);
  output[0] = '\0';
  char digits[32];
  ExtractDigits(digits, name);
  // More than nine digits cannot be an index and count as 0, which sends the text to the search by
  // name.
  const int64_t n = digits[0] != '\0' && std::strlen(digits) <= 9 ? ParseInt64N(digits, 31) : 0;
  const bool byIndex = n >= 1 && n <= 20;
  // For an index the search text is replaced by the name in that slot, so both directions go
  // through the same Find and the same retry. Names are searched by their first 15 characters.
  if (byIndex) CopyBounded(search, forms.At(static_cast<int>(n) - 1).name, 15);
  TrimRight(search, search);
  uint16_t found = forms.Find(search);
  // A miss may mean that the cached table is out of date, so the registers are read once from the
  // printer before the search is repeated. The second search relies on that read updating the
  // table that forms refers to.
  if (found == kNotFound) {
    DeviceFacade* device = frame_device::Device();
    if (device != nullptr) {
      CurrentCommand = kCommandReadRegisters;
      device->ReadRegisters("BL");
    }
    found = forms.Find(search);
  }
  if (found == kNotFound) {
    LastError = -20;
    LogFormattedLine(
        "ERRO: ECF_RetornaIndiceNomeMP(\"\",\"%.40s\") CODIGO 20  =  FORMA DE PAGAMENTO NÃO CADASTRADA",
        name);
    return FinishQuery(-24);
  }
  if (byIndex) {
    // The name goes out at its own length without blank filling, so the output must have room for
    // 21 characters, plus one for the NUL when that setting is on.
    const std::string whole = Field(forms.At(static_cast<int>(n) - 1).name, 21);
    std::memcpy(output, whole.c_str(), whole.size());
    if (g_nulTerminateOutputs != 0) output[whole.size()] = '\0';
  } else {
    char text[8];
    // Find counts from 0, so a form in slot 4 is answered as "05".
    std::snprintf(text, sizeof text, "%02d", found + 1);
    PutFixed(output, text, 2);
  }
  if (MuteCallLog == 0) {
    LogFormattedLine("função:  ECF_RetornaIndiceNomeMP((\"%.16s\",\"%.16s\")", output, name);
  }
  if (frame_device::RecordsValidWord() == 0) return Failure("ERRO DE COMUNICAÇÃO", kCodePortError, 0);
  return FinishQuery(1);
}

namespace {

// The day is blocked for sales: the rule of the Z-block indicator.
bool DayBlocked() {
  // State 2 means not blocked and any other nonzero state blocked. State 0 is settled by the tests
  // below, in order: the clock's date equal to MovementDate, then status flag 1, then the hour.
  const uint16_t dayState = frame_device::DayState();
  if (dayState == 2) return false;
  if (dayState != 0) return true;
  const DeviceSnapshot* records = Records();
  const std::string clock = records != nullptr ? Field(records->clock.dateTime, 21) : std::string();
  // Both sides are compared over ten characters, so MovementDate must hold the date in the same
  // form as the start of the printer's clock text.
  if (MovementDate[0] != '\0' && clock.size() >= 10 && clock.compare(0, 10, MovementDate, 10) == 0)
    return true;
  if (frame_device::StatusFlag(1) == 1) return true;
  const std::string hour = clock.size() >= 13 ? clock.substr(11, 2) : std::string();
  // The hour stands at positions 11 and 12 of the clock text. In state 0, "01" leaves the day free
  // and "14" blocks it; a missing or short clock gives an empty hour and also answers blocked.
  return !(hour == "00" || hour == "01");
}

}  // namespace

int32_t VerificaBloqueioZ(char* output) {
  // The answer starts as blocked, so a failed refresh leaves "1" in the output. The refresh comes
  // before DayBlocked so that the rule works on the printer's current state.
  PutFixed(output, "1", 1);
  if (StatusRefreshed()) {
    LastError = 0;
    const char* answer = DayBlocked() ? "1" : "0";
    PutFixed(output, answer, 1);
    LogFormattedLine("função:  ECF_VerificaBloqueioZ(\"%s\")", answer);
    return FinishQuery(1);
  }
  return Failure("ERRO DE COMUNICAÇÃO - ECF_VerificaBloqueioZ(\"1\")", kCodePortError, -27);
}

// The outputs are, in order, day state, kind of open document, document phase and the six-digit
// COO; any of them may be null.
int32_t UltimoDocumento(char* out1, char* out2, char* out3, char* out4) {
  if (StatusRefreshed()) {
    LastError = 0;
    const DeviceSnapshot* records = Records();
    const std::string coo =
        records != nullptr ? Field(records->counters.Slot(kCooSlot), kCounterSlotSize) : "";
    // Shorter counters get leading zeros, "123" becoming "000123". The size test also keeps 6 -
    // coo.size() from wrapping around, as it is unsigned.
    const std::string padded = coo.size() >= 6 ? coo.substr(0, 6) : std::string(6 - coo.size(), '0') + coo;
    char phase[16];
    char day[16];
    char kind[16];
    std::snprintf(phase, sizeof phase, "%01d", static_cast<int>(frame_device::DocumentPhase()));
    std::snprintf(day, sizeof day, "%01d", static_cast<int>(frame_device::DayState()));
    std::snprintf(kind, sizeof kind, "%02d", static_cast<int>(frame_device::OpenDocumentKind()));
    PutFixed(out4, padded, 6);
    PutFixed(out3, phase, 1);
    PutFixed(out1, day, 1);
    PutFixed(out2, kind, 2);
    LogFormattedLine("função:  ECF_UltimoDocumento(\"%.1s\", \"%.2s\", \"%.1s\", \"%.6s\")", day, kind, phase,
                     padded.c_str());
    return FinishQuery(1);
  }
  // After a failure the outputs become empty strings, with a NUL in the first byte even when
  // fixed-width outputs are not terminated.
  for (char* output : {out1, out2, out3, out4}) {
    if (output != nullptr) output[0] = '\0';
  }
  return Failure("ERRO DE COMUNICAÇÃO - ECF_UltimoDocumento()", kCodePortError, -27);
}
