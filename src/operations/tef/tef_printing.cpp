// Card-payment (TEF) printing. The texts go to the printer through the voucher's and the
// report's text command; a response file is read whole (up to its read limit) and printed
// chunk by chunk through the voucher's or the TEF report's text operation, stopping at the
// first chunk the printer does not take. Only the file the caller names is opened, and only
// read.
#include "operations/tef/tef_printing.h"

#include <cstring>
#include <memory>
#include <new>

#include "exports/export_table.h"
#include "frame/connection_supervision.h"
#include "frame/frame_device.h"
#include "link/serial_port_stream.h"
#include "operations/documents/document_steps.h"
#include "operations/documents/mfd_reports.h"
#include "operations/documents/nonfiscal_documents.h"
#include "operations/operation_log.h"
#include "operations/sale/consumer_footers.h"
#include "operations/sale/sale_document_core.h"
#include "operations/tef/tef_response_file.h"
#include "platform/clock.h"
#include "protocol/command_table.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/file_wrappers.h"
#include "support/library_codes.h"

using documents::Muted;
using documents::Refuse;
using documents::Run;

namespace {

constexpr int kLaidOutTextSize = 10000;
constexpr uint16_t kManagementReportKind = 8;
constexpr int kFormColumns = 20;
constexpr uint32_t kWaitStepMs = 1000;
// The longest wait whose milliseconds the 32-bit tick count holds.
constexpr uint64_t kLongestWaitSeconds = 0xFFFFFFFFu / 1000u;
constexpr int32_t kApiNoMemory = -9;
constexpr char kNullArgumentLine[] = "ERRO:  CODIGO 4 - informado valor NULL pela aplicação";
constexpr char kWaitTooLongLine[] = "ERRO:  CODIGO 4 - tempo de espera maior que 4294967 segundos";

const TefWaitClock kPlatformClock = {platform::TickCount, platform::SleepMs};
const TefWaitClock* g_waitClock = &kPlatformClock;

// The call line of an operation that writes it even inside another one.
void LogCallLineAlways(ExportRow row, std::initializer_list<ExportArgument> arguments) {
  FormatExportCallLine(RowOf(row), arguments.begin(), static_cast<int>(arguments.size()), LogLine,
                       sizeof LogLine);
  WriteLogLine(LogLine);
}

int32_t NotReady() {
  LogTextLine("ERRO: impressora com erro");
  LastError = kCodeNoReply;
  return FinishQuery(kApiStatusError);
}

int32_t NoReply() {
  LogTextLine("ERRO: impressora não respondeu");
  LastError = kCodeNoReply;
  return FinishQuery(kApiStatusError);
}

// The text laid out for the printer and sent as one non-fiscal text with a single send attempt;
// false (LastError -4, *answer the refusal) when it does not fit the layout.
bool SendText(const char* text, int32_t* answer) {
  std::unique_ptr<char[]> laidOut(new char[kLaidOutTextSize]);
  if (!FormatTextForPrinter(laidOut.get(), kLaidOutTextSize, text != nullptr ? text : "")) {
    LastError = -4;
    *answer = FinishQuery(kApiRefused);
    return false;
  }
  const int32_t attempts = Settings().link.sendAttempts;
  Settings().link.sendAttempts = 1;
  Run(kCommandText, [&](DeviceFacade& d) { return d.ImprimeTextoNaoFiscal(laidOut.get()); });
  Settings().link.sendAttempts = attempts;
  return true;
}

// After a text: the DSR watch when the printer took it, the ready test whatever the code, then
// the outcome (a refused text answers -27 with the printer's error line).
int32_t FinishText(uint8_t dsrWait) {
  const int32_t code = LastError;
  if (code == 0 && TestDsrSignal(dsrWait) < 1) return NoReply();
  if (CheckDeviceReady(1) < 1) return NotReady();
  LastError = code;
  if (code == 0) {
    AuthenticationPending = 0;
  } else {
    DsrFailed = 0;
  }
  return LogPrinterError(code == 0 ? 1 : kApiStatusError);
}

// True when the form's first 20 columns (a shorter form padded with blanks) are all blanks.
bool BlankForm(const char* form) {
  for (int i = 0; i < kFormColumns && form[i] != '\0'; ++i) {
    if (form[i] != ' ') return false;
  }
  return true;
}

// The leading decimal number of a text of seconds (blanks, a sign, digits) as milliseconds into
// *limit (a negative number as 0); false when they do not fit the 32-bit tick count.
bool WaitLimitMs(const char* seconds, uint32_t* limit) {
  const char* p = seconds;
  while (*p == ' ') ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  uint64_t n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10u + static_cast<uint64_t>(*p - '0');
    if (n > kLongestWaitSeconds) return false;
  }
  *limit = negative ? 0u : static_cast<uint32_t>(n * 1000u);
  return true;
}

// True when the file opens and holds at least one byte.
bool ResponseFileThere(const char* file) {
  const int32_t h = FileOpenReadWrite(file);
  if (h == -1) return false;
  const uint32_t size = FileSeek(h, 0, 2);
  FileClose(h);
  return size != 0 && size != 0xFFFFFFFFu;
}

}  // namespace

void SetTefWaitClockForTests(const TefWaitClock* clock) {
  g_waitClock = clock != nullptr ? clock : &kPlatformClock;
}

int32_t IniciaModoTEF() {
  LogTextLine("função:  ECF_IniciaModoTEF()");
  LastError = 0;
  return FinishQuery(1);
}

int32_t FinalizaModoTEF() {
  LogTextLine("função:  ECF_FinalizaModoTEF()");
  LastError = 0;
  return FinishQuery(1);
}

int32_t TEF_TravarTeclado(const char* lock) {
  LogCallLineAlways(ExportRow::kECF_TEF_TravarTeclado, {TextArgument(lock)});
  LastError = 0;
  return FinishQuery(1);
}

int32_t UsaComprovanteNaoFiscalVinculadoTEF(const char* text) {
  LogCallLineAlways(ExportRow::kECF_UsaComprovanteNaoFiscalVinculadoTEF, {TextArgument(text)});
  if (CheckDeviceReady(1) < 1) return NotReady();
  int32_t answer = 0;
  if (!SendText(text, &answer)) return answer;
  return FinishText(0);
}

int32_t RelatorioGerencialTEF(const char* text) {
  LogCallLineAlways(ExportRow::kECF_RelatorioGerencialTEF, {TextArgument(text)});
  DsrFailed = 0;
  if (CheckDeviceReady(0) < 1) return NotReady();
  if (!documents::DocumentOpen()) EnsureDefaultNames();
  const bool reportOpen =
      documents::DocumentOpen() && frame_device::OpenDocumentKind() == kManagementReportKind;
  if (!reportOpen) {
    if (documents::DocumentOpen()) {
      documents::CloseDocument();
      if (LastError != 0) FinishPendingReceipt();
    }
    OpeningInProgress = 1;
    const int32_t closing = RunAutomaticZ();
    if (closing != 1) return closing;
    CurrentCommand = kCommandOpenReport;
    const int32_t opened = Muted([] { return AbreRelatorioGerencialMFD("01"); });
    if (opened != 1) return opened;
    LastOpenedReport = 1;
    StampLocalTime();
  }
  int32_t answer = 0;
  if (!SendText(text, &answer)) return answer;
  return FinishText(1);
}

int32_t TEF_ImprimirRespostaCartao(const char* file, const char* form, const char* lock, const char* value) {
  LogExportCallLine(RowOf(ExportRow::kECF_TEF_ImprimirRespostaCartao),
                    {TextArgument(file), TextArgument(form), TextArgument(lock), TextArgument(value)});
  if (file == nullptr || form == nullptr || lock == nullptr || value == nullptr) {
    return Refuse(4, kNullArgumentLine);
  }
  if (!CheckDaylightSaving()) return 0;
  EnsureDefaultNames();
  DsrFailed = 0;
  if (CheckDeviceReady(0) < 1) return NotReady();

  std::unique_ptr<char[]> bytes(new (std::nothrow) char[tef::kResponseBufferSize]);
  if (bytes == nullptr) {
    LastError = -2;
    return FinishQuery(kApiNoMemory);
  }
  const int32_t h = FileOpenReadWrite(file);
  const int32_t count = h != -1 ? FileRead(h, bytes.get(), tef::kResponseFileReadLimit) : 0;
  if (count <= 0) {
    FileClose(h);
    LastError = -4;
    return FinishQuery(kApiNoDevice);
  }
  bytes[count] = '\0';

  const bool intoReport = BlankForm(form);
  int32_t result = 1;
  if (!intoReport) {
    result = Muted([&] { return AbreComprovanteNaoFiscalVinculado(form, value, ""); });
    if (result != 1) {
      FileClose(h);
      return FinishQuery(result);
    }
  }
  tef::TefResponseReader reader(bytes.get(), count);
  tef::TefResponseChunk chunk;
  while (reader.BytesRemain() && reader.Next(&chunk)) {
    result = Muted([&] {
      return intoReport ? RelatorioGerencialTEF(chunk.text) : UsaComprovanteNaoFiscalVinculado(chunk.text);
    });
    if (result != 1) break;
  }
  FileClose(h);
  return FinishQuery(result);
}

int32_t TEF_ImprimirResposta(const char* file, const char* form, const char* lock) {
  LogExportCallLine(RowOf(ExportRow::kECF_TEF_ImprimirResposta),
                    {TextArgument(file), TextArgument(form), TextArgument(lock)});
  return FinishQuery(Muted([&] { return TEF_ImprimirRespostaCartao(file, form, lock, ""); }));
}

int32_t TEF_FechaRelatorio() {
  LogExportCallLine(RowOf(ExportRow::kECF_TEF_FechaRelatorio), {});
  if (CheckDeviceReady(0) < 1) {
    LogTextLine("ERRO: impressora com erro");
    DeviceFacade* device = frame_device::Device();
    if (device != nullptr) device->EncerraDocumento(static_cast<int32_t>(CloseArgument));
    LastError = kCodeNoReply;
    return FinishQuery(kApiStatusError);
  }
  Run(kCommandClose, [](DeviceFacade& d) { return d.EncerraDocumento(static_cast<int32_t>(CloseArgument)); });
  if (LastError == 0) AuthenticationPending = 0;
  return FinishCommand();
}

int32_t TEF_EsperarArquivo(const char* file, const char* seconds, const char* lock) {
  LogExportCallLine(RowOf(ExportRow::kECF_TEF_EsperarArquivo),
                    {TextArgument(file), TextArgument(seconds), TextArgument(lock)});
  if (file == nullptr || seconds == nullptr || lock == nullptr) return Refuse(4, kNullArgumentLine);
  uint32_t limit = 0;
  if (!WaitLimitMs(seconds, &limit)) return Refuse(4, kWaitTooLongLine);
  const uint32_t start = g_waitClock->tickCount();
  bool found = false;
  for (;;) {
    found = ResponseFileThere(file);
    if (found || limit == 0) break;
    g_waitClock->sleepMs(kWaitStepMs);
    const uint32_t now = g_waitClock->tickCount();
    if (now < start || static_cast<uint64_t>(now) >= static_cast<uint64_t>(start) + limit) break;
  }
  return FinishQuery(found ? 1 : 0);
}
