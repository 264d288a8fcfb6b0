// The steps the document, day and programming operations share.
#include "operations/documents/document_steps.h"

#include <cstring>

#include "fiscalfiles/zreport_data_files.h"
#include "frame/connection_supervision.h"
#include "operations/operation_log.h"
#include "operations/sale/sale_document_core.h"
#include "protocol/command_table.h"
#include "support/api_log.h"
#include "support/format_engine.h"

namespace documents {

// Gives the operations their common ways to refuse, test and close. A failed step writes its log
// line, sets LastError and, except in OffLine, maps the answer through FinishQuery, so the caller
// just returns. LogLine is a shared buffer that Refuse and OffLine overwrite.
int32_t Refuse(int32_t code, const char* line, int32_t result) {
  FormatText(LogLine, sizeof LogLine, line);
  WriteLogLine(LogLine);
  LastError = -code;
  return FinishQuery(result);
}

bool OffLine(const char* name) {
  if (frame_device::OnLineWord() != 0) return false;
  FormatText(LogLine, sizeof LogLine, "ERRO DE COMUNICAÇÃO - %s: impressora desligada ou sem comunicação",
             name);
  WriteLogLine(LogLine);
  LastError = kCodePortError;
  return true;
}

bool Ready(uint8_t flag, int32_t* answer) {
  if (CheckDeviceReady(flag) >= 1) return true;
  LogTextLine("ERRO: impressora com erro");
  LastError = kCodeNoReply;
  *answer = FinishQuery(kApiStatusError);
  return false;
}

void Take(char* target, size_t size, const char* text, size_t n) {
  if (size == 0) return;
  target[0] = '\0';
  if (text == nullptr) return;
  if (n > size - 1) n = size - 1;
  // The search stops at n, so the caller's text needs no NUL within that length. With size 15 and
  // n 14, up to 14 characters are copied and the NUL lands at index 14 at the latest.
  const size_t length = strnlen(text, n);
  std::memcpy(target, text, length);
  target[length] = '\0';
}

bool DocumentOpen() {
  // Just the low four bits tell of an open document: 0x10 counts as none.
  return (frame_device::OpenDocumentKind() & 0x0F) != 0;
}

void CloseDocument() {
  Run(kCommandClose, [](DeviceFacade& d) { return d.EncerraDocumento(static_cast<int32_t>(CloseArgument)); });
  CloseWhenPaid = 0;
}

void ResetInstallments() {
  // The new values are built apart and handed to StoreDocumentDataField, which gets the field's
  // place in DocumentData as its target.
  uint8_t ones[sizeof DocumentData.installmentsPerForm];
  std::memset(ones, 1, sizeof ones);
  StoreDocumentDataField(ones, sizeof ones, DocumentData.installmentsPerForm);
}

}  // namespace documents
