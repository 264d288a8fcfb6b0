// The cut switch, the extended return code and the extended status word of the MFD printers.
#include "operations/compat/mfd_extras.h"

#include <cstring>

#include "operations/compat/compat_steps.h"
#include "operations/operation_log.h"
#include "operations/sale/sale_document_core.h"
#include "records/records_lock.h"
#include "support/text_helpers.h"

namespace {

// ST1 and ST2 are bit sets as the device delivers them; the two codes below are values of the
// extended answer and never come from a status bit directly.
constexpr int32_t kPaperOutBit = 128;
constexpr int32_t kOpeningBit = 2;
constexpr int32_t kPaperOutCode = 11;
constexpr int32_t kStatusFaultCode = 13;
constexpr int kApiTextLimit = 511;

// Open-document kinds and receipt words that the extended status looks at.
constexpr uint16_t kNonFiscalReceipt = 3;
constexpr uint16_t kManagementReport = 8;
constexpr uint16_t kLinkedCreditVoucher = 6;
constexpr uint16_t kLinkedDebitVoucher = 14;
constexpr uint16_t kPhaseNone = 0;
constexpr uint16_t kPhasePayment = 2;
constexpr uint16_t kPhaseCancelled = 5;

// The printer reports a cutter: the cut-next-document flag of its printing characteristics.
bool PrinterHasCutter() {
  DeviceFacade* device = compat::Device();
  if (device == nullptr || device->block == nullptr) return false;
  RecordsHold records;
  // The hold covers only this read and ends on return, so the cut command that the caller sends
  // afterwards runs without it. Only the lowest bit of the flag counts.
  return (device->block->printing.flags[kCutNextDocumentFlag] & 1) != 0;
}

}  // namespace

int32_t AtivaDesativaCorteProximoMFD(int32_t value) {
  compat::Line("função:  ECF_AtivaDesativaCorteProximoMFD(%d)", static_cast<int>(value));
  // Only the low four bits choose the case: 17 (0x11) acts like 1. The numbers cross over on the
  // way, since 1 stores close argument 2 and 2 stores 1.
  switch (value & 0x0F) {
    case 0:
      CloseArgument = 0;
      break;
    case 1:
      CloseArgument = 2;
      break;
    case 2:
      CloseArgument = 1;
      break;
    default:
      return FinishQuery(kApiRefused);
  }
  LastError = 0;
  // Only the full cut with a cutter present also tells the printer; the other settings just change
  // CloseArgument. The device's result is not looked at, so the answer is 1 either way.
  if (CloseArgument == 2 && PrinterHasCutter()) {
    DeviceFacade* device = compat::Device();
    if (device != nullptr) device->AtivaDesativaCorteProximo(0);
  }
  return FinishQuery(1);
}

int32_t HabilitaDesabilitaRetornoEstendidoMFD() {
  compat::Line("função:  ECF_HabilitaDesabilitaRetornoEstendidoMFD(\"sempre 1\")");
  LastError = 0;
  return FinishQuery(1);
}

int32_t RetornoImpressoraMFD(int32_t* ack, int32_t* st1, int32_t* st2, int32_t* extended) {
  // Both marks are saved before the status check and put back after FinishQuery, so that asking
  // for the status does not disturb an opening or an item cancellation under way.
  const uint8_t openingOnEntry = OpeningInProgress;
  const uint8_t itemCancelOnEntry = ItemCancelMark;
  if (compat::Device() == nullptr) return 0;
  int32_t r = CheckCommunicationError(ack, st1, st2);
  // The opening bit reaches the caller only while an opening is in progress. With ST1 = 130 and
  // none in progress, 128 remains and the answer is still paper out.
  if (OpeningInProgress == 0) *st1 &= ~kOpeningBit;
  if (*st2 != 0) r = kApiStatusError;
  char text[kLastMessageSize] = {};
  if ((*st1 & kPaperOutBit) != 0) {
    *extended = kPaperOutCode;
    CopyBounded(text, "IMPRESSORA SEM PAPEL", kApiTextLimit);
  } else {
    *extended = MapErrorToApiCode();
    GetApiErrorText(*extended, text, kApiTextLimit + 1);
  }
  // The text is fixed before the fallback code is set: a status fault whose mapped code is 0
  // reports 13 but keeps the text of code 0.
  CopyBounded(LastMessage, text, sizeof LastMessage - 1);
  if (*st2 != 0 && *extended == 0) *extended = kStatusFaultCode;
  compat::Line("função:  ECF_RetornoImpressoraMFD(0x%X,0x%X,0x%X,0x%X) %s", static_cast<unsigned>(*ack),
               static_cast<unsigned>(*st1), static_cast<unsigned>(*st2), static_cast<unsigned>(*extended),
               text);
  FinishQuery(r);
  OpeningInProgress = openingOnEntry;
  ItemCancelMark = itemCancelOnEntry;
  // The result r goes only to FinishQuery; the caller's 1 or 0 depends on LastError and the
  // on-line word.
  return LastError < kCodePortError && frame_device::OnLineWord() != 0 ? 1 : 0;
}

int32_t StatusEstendidoMFD(int32_t* status) {
  // Each term is a different power of two added at most once, so the sum works as a bit set. A
  // non-fiscal receipt (kind 3) in the payment phase with equal counts gives 32 + 8 + 1 = 41.
  // Without device records only the bits taken from the document kind can be set.
  int32_t value = 0;
  DeviceFacade* device = compat::Device();
  const uint16_t kind = frame_device::OpenDocumentKind();
  if (device != nullptr && device->block != nullptr) {
    RecordsHold records;
    const DeviceSnapshot& block = *device->block;
    // The packed record's counts are read by value (they need not be aligned).
    const uint16_t first = block.documentState.counts[0];
    const uint16_t third = block.documentState.counts[2];
    const uint16_t phase = block.sale.stateDigit;
    const bool countsDiffer = first != third;
    if (countsDiffer) value += 64;
    // A sale record that still names a non-fiscal receipt counts only while the two counts agree;
    // the open document kind counts regardless of them.
    if (phase != kPhaseNone && phase != kPhaseCancelled &&
        (kind == kNonFiscalReceipt || (block.sale.documentState == kNonFiscalReceipt && !countsDiffer))) {
      value += 32;
    }
    if (phase == kPhasePayment) value += 8;
  }
  if (kind == kManagementReport) value += 4;
  if (kind == kLinkedCreditVoucher || kind == kLinkedDebitVoucher) value += 2;
  if (kind == kNonFiscalReceipt) value += 1;
  *status = value;
  compat::CallLine("função:  ECF_StatusEstendidoMFD(0x%0X)", static_cast<unsigned>(value));
  LastError = 0;
  return FinishQuery(1);
}
