// Non-fiscal documents of the older command set. The linked voucher takes its value from the
// last receipt's payments when none is given; the withdrawal, the supply and the non-fiscal
// receipt find their printer totaliser through the legend tables.
#include "operations/documents/nonfiscal_documents.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "exports/export_table.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/connection_supervision.h"
#include "frame/legend_tables.h"
#include "link/serial_port_stream.h"
#include "operations/documents/document_steps.h"
#include "operations/operation_log.h"
#include "operations/sale/argument_fields.h"
#include "operations/sale/consumer_footers.h"
#include "operations/sale/sale_document_core.h"
#include "operations/sale/sale_receipt_operations.h"
#include "protocol/command_table.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/text_helpers.h"

// One-shot switch for RecebimentoNaoFiscal, which reads it on entry and puts it back to 0 on every
// path out. Code that wants several entries in one receipt must set it again before each call.
uint8_t NonFiscalStepMode = 0;

using documents::Refuse;
using documents::Run;
using documents::Take;

namespace {

constexpr int32_t kPaymentNotRegistered = -24;
constexpr int kFieldSize = 40;
constexpr int kLaidOutTextSize = 10000;
constexpr uint16_t kNonFiscalReceiptKind = 3;
constexpr uint8_t kLinkedVoucherKind = 6;
// Legend indexes of the withdrawal and the supply totalisers.
constexpr int32_t kSangriaLegend = 29;
constexpr int32_t kSuprimentoLegend = 30;
// Legends 29 and 30 belong to the withdrawal and the supply, so RecebimentoNaoFiscal stops at 28
// and those two totalisers can't be reached through it.
constexpr int32_t kHighestReceiptLegend = 28;

const ParameterBlock* Parameters() {
  return frame_device::Parameters();
}

// The printer's name of the totaliser at a position, or fallback when there is none.
void TotaliserName(char* name, size_t size, int32_t position, const char* fallback) {
  const ParameterBlock* parameters = Parameters();
  name[0] = '\0';
  if (position >= 0 && parameters != nullptr) {
    CopyTrimmedN(name, parameters->nonFiscalTotalizers.At(position).name, static_cast<int32_t>(size - 1));
  }
  // A slot that exists but has a blank name takes the fallback too, just like a negative position
  // or missing parameters. With an empty fallback the name stays empty.
  if (name[0] == '\0') Take(name, size, fallback, size - 1);
}

// The sign decides whether RecebimentoNaoFiscal needs a payment: a '-' totaliser is closed without
// one. An unknown position or missing parameters answer false, so the entry counts as one to be
// paid.
bool NegativeTotaliser(int32_t position) {
  const ParameterBlock* parameters = Parameters();
  return position >= 0 && parameters != nullptr && parameters->nonFiscalTotalizers.At(position).sign == '-';
}

// The two-digit totaliser number OpenNonFiscalReceipt takes (position + 1).
void OpeningIndex(char* text, size_t size, int32_t position) {
  // Position 0 gives "01" and position 98 gives "99". A negative position, or one from 99 up,
  // gives "00", so the text keeps two digits whatever comes in.
  const int number = position >= 0 && position < 99 ? static_cast<int>(position) + 1 : 0;
  std::snprintf(text, size, "%02d", number % 100);
}

// The form name of the payment-method table at position (the printer's own spelling).
void FormName(char* name, size_t size, int32_t position) {
  const ParameterBlock* parameters = Parameters();
  name[0] = '\0';
  if (parameters != nullptr)
    CopyTrimmedN(name, parameters->paymentMethods.At(position).name, static_cast<int32_t>(size - 1));
}

// The amount paid with a form in the last receipt (the first payment whose vouchers are not all
// emitted), or an empty text.
void PaidWithForm(char* amount, size_t size, const char* formName) {
  // The text is emptied before any check, so every early return and a search without a match leave
  // the caller with an empty amount.
  amount[0] = '\0';
  DeviceFacade* device = frame_device::Device();
  const ParameterBlock* parameters = Parameters();
  if (device == nullptr || device->block == nullptr || parameters == nullptr) return;
  const DocumentStateRecord& state = device->block->documentState;
  // The count comes from the device state, so it is held to the size of the records array before
  // the loop indexes with it.
  const int count =
      state.recordCount < kDocumentPaymentRecordCount ? state.recordCount : kDocumentPaymentRecordCount;
  char wanted[32];
  CopyTrimmedN(wanted, formName, sizeof wanted - 1);
  for (int i = 0; i < count; ++i) {
    const PaymentRecord& payment = state.records[i];
    // Methods are numbered from 1 and 0 marks a record without a form. The table is indexed from
    // 0, so method 3 is looked up at position 2; without this test, method 0 would ask for
    // position -1.
    if (payment.method == 0) continue;
    char name[32];
    CopyTrimmedN(name, parameters->paymentMethods.At(payment.method - 1).name, sizeof name - 1);
    // The negation binds before the ==, so the record is skipped when CompareNoCase returns a
    // nonzero value, that is, when the names differ.
    if (!CompareNoCase(name, wanted) == 0) continue;
    // Equal counts mean the vouchers are used up only when they are not zero: 2 and 2 skips the
    // payment, 0 and 0 or 1 and 2 keep it. The search then goes on, so a second payment with the
    // same form can still supply the amount.
    if (payment.firstCount == payment.secondCount && payment.firstCount != 0) continue;
    CopyTrimmedN(amount, payment.amount, static_cast<int32_t>(size - 1));
    return;
  }
}

// After a withdrawal, supply or receipt: every form expects one voucher again, the printer's clock
// read, FinishCommand.
int32_t FinishNonFiscal() {
  // The operation's code is held across the calls below and put back before FinishCommand, so that
  // what the clock reading leaves in LastError can't replace the answer to the caller.
  const int32_t kept = LastError;
  documents::ResetInstallments();
  RefreshPrinterDateTime();
  LastError = kept;
  return FinishCommand();
}

// The close of a non-fiscal receipt: the last-document type first, then command 7.
void CloseNonFiscalReceipt() {
  // The open document's kind is read here because the close that follows ends that document.
  StoreLastDocumentType(frame_device::OpenDocumentKind());
  Run(kCommandClose, [](DeviceFacade& d) { return d.EncerraDocumento(static_cast<int32_t>(CloseArgument)); });
  // Cleared whatever the close answered. The close's own code stays in LastError, and each caller
  // decides whether to look at it.
  CloseWhenPaid = 0;
}

}  // namespace

void ResetNonFiscalDocumentsForTests() {
  NonFiscalStepMode = 0;
}

// ---- the linked voucher

int32_t AbreComprovanteNaoFiscalVinculado(const char* form, const char* value, const char* receipt) {
  LogExportCallLine(RowOf(ExportRow::kECF_AbreComprovanteNaoFiscalVinculado),
                    {TextArgument(form), TextArgument(value), TextArgument(receipt)});
  if (documents::OffLine("ECF_AbreComprovanteNaoFiscalVinculado")) return FinishQuery(0);
  if (form == nullptr) return Refuse(162, "ERRO: CODIGO 162 =  LEGENDA NÃO PODE SER NULL");
  DsrFailed = 0;
  if (CheckDeviceReady(0) < 1) {
    LogTextLine("ERRO: impressora com erro");
    LastError = kCodeNoReply;
    return FinishQuery(kApiStatusError);
  }
  EnsureDefaultNames();
  FinishPendingReceipt();
  // The receipt number is taken and not sent: the printer links the voucher to its last receipt.
  char number[16];
  Take(number, sizeof number, receipt, 15);
  char valueText[16];
  Take(valueText, sizeof valueText, value, 14);
  const int32_t position = ResolvePaymentForm(form, true);
  if (position < 0) {
    return Refuse(20, "ERRO:  CODIGO 20  =  FORMA DE PAGAMENTO NÃO CADASTRADA", kPaymentNotRegistered);
  }
  char name[32];
  FormName(name, sizeof name, position);
  char field[kFieldSize] = "";
  // A value that parses to zero or less means "use what was paid": the amount comes from the last
  // receipt's payment with this form. When no payment matches, the field goes to the printer
  // empty. Only a positive value passes through FormatAmountField and can be refused with code 98.
  if (ParseAmount(valueText) <= 0) {
    PaidWithForm(field, sizeof field, name);
  } else if (FormatAmountField(field, sizeof field, valueText, 14, 2, 0) != kFieldOk) {
    return Refuse(98, "ERRO:  CODIGO 98  = VALOR INCONSISTENTE");
  }
  // The bound is tested before the table is read. A position outside the table, or an entry of 0,
  // counts as 1 instalment; an entry of 3 sends 3.
  const int32_t installments = position < static_cast<int32_t>(sizeof DocumentData.installmentsPerForm) &&
                                       DocumentData.installmentsPerForm[position] != 0
                                   ? DocumentData.installmentsPerForm[position]
                                   : 1;
  Run(kCommandOpenCreditVoucher,
      [&](DeviceFacade& d) { return d.AbreComprovanteNaoFiscalVinculado(name, field, installments); });
  if (LastError == 0) {
    DsrFailed = 0;
    StampLocalTime();
    AuthenticationPending = 0;
  }
  return FinishCommand();
}

int32_t UsaComprovanteNaoFiscalVinculado(const char* text) {
  LogExportCallLine(RowOf(ExportRow::kECF_UsaComprovanteNaoFiscalVinculado), {TextArgument(text)});
  if (CheckDeviceReady(1) < 1) {
    LogTextLine("ERRO: impressora com erro");
    LastError = kCodeNoReply;
    return FinishQuery(kApiStatusError);
  }
  // The buffer is too large to put comfortably on the stack, and the unique_ptr frees it on each
  // of the returns below.
  std::unique_ptr<char[]> laidOut(new char[kLaidOutTextSize]);
  if (!FormatTextForPrinter(laidOut.get(), kLaidOutTextSize, text != nullptr ? text : "")) {
    LastError = -4;
    return FinishQuery(kApiRefused);
  }
  // The attempts setting is shared, so it is lowered to 1 for this one command and restored at
  // once. A return placed between the two assignments would leave later commands with a single
  // attempt.
  const int32_t attempts = Settings().link.sendAttempts;
  Settings().link.sendAttempts = 1;
  Run(kCommandText, [&](DeviceFacade& d) { return d.ImprimeTextoNaoFiscal(laidOut.get()); });
  Settings().link.sendAttempts = attempts;
  if (LastError == 0) {
    // An accepted text is not yet a success: the signal and then the printer's state are checked
    // again, and a failure in either turns the answer into kCodeNoReply with kApiStatusError.
    if (TestDsrSignal(0) < 1) {
      LogTextLine("ERRO: impressora não respondeu");
      LastError = kCodeNoReply;
      return FinishQuery(kApiStatusError);
    }
    if (CheckDeviceReady(1) < 1) {
      LogTextLine("ERRO: impressora com erro");
      LastError = kCodeNoReply;
      return FinishQuery(kApiStatusError);
    }
    AuthenticationPending = 0;
  } else {
    DsrFailed = 0;
  }
  // A text the printer refuses answers -27, not the mapped code of its refusal.
  return LogPrinterError(LastError == 0 ? 1 : kApiStatusError);
}

int32_t FechaComprovanteNaoFiscalVinculado() {
  LogExportCallLine(RowOf(ExportRow::kECF_FechaComprovanteNaoFiscalVinculado), {});
  // With the printer not ready the close is still sent once, directly and without looking at its
  // result, and the caller gets the status error whatever it did.
  if (CheckDeviceReady(0) < 1) {
    LogTextLine("ERRO: impressora com erro");
    DeviceFacade* device = frame_device::Device();
    if (device != nullptr) device->EncerraDocumento(static_cast<int32_t>(CloseArgument));
    LastError = kCodeNoReply;
    return FinishQuery(kApiStatusError);
  }
  ClosingDocumentKind = kLinkedVoucherKind;
  Run(kCommandClose, [](DeviceFacade& d) { return d.EncerraDocumento(static_cast<int32_t>(CloseArgument)); });
  if (LastError == 0) AuthenticationPending = 0;
  CloseWhenPaid = 0;
  // The close's code must survive the clock reading, as in FinishNonFiscal; the form instalments
  // are not reset on this path.
  const int32_t kept = LastError;
  RefreshPrinterDateTime();
  LastError = kept;
  return FinishCommand();
}

// ---- withdrawal and supply

int32_t Sangria(const char* value) {
  LogExportCallLine(RowOf(ExportRow::kECF_Sangria), {TextArgument(value)});
  char valueText[16];
  Take(valueText, sizeof valueText, value, 14);
  // Zero is sent: the printer decides.
  char amount[kFieldSize];
  // The amount is checked before the off-line test, so a malformed value is refused with code 98
  // even off line. Suprimento does these two steps the other way round.
  if (FormatAmountField(amount, sizeof amount, valueText, 14, 2, 0) != kFieldOk) {
    return Refuse(98, "ERRO:  CODIGO 98  = VALOR INCONSISTENTE");
  }
  if (documents::OffLine("ECF_Sangria")) return FinishQuery(0);
  if (!CheckDaylightSaving()) return 0;
  EnsureDefaultNames();
  // Any answer other than 1 ends the call and is handed to the caller unchanged, before a receipt
  // is opened.
  const int32_t closing = RunAutomaticZ();
  if (closing != 1) return closing;
  // Without a slot for the legend the position is negative: the entry is then made under the name
  // "SANGRIA" and the receipt is opened with index "00".
  const int32_t position = FindCnfSlot(kSangriaLegend);
  char name[32];
  TotaliserName(name, sizeof name, position, "SANGRIA");
  char index[8];
  OpeningIndex(index, sizeof index, position);
  LastError = static_cast<int16_t>(OpenNonFiscalReceipt(index));
  if (LastError == 0) {
    Run(kCommandNonFiscalOperation,
        [&](DeviceFacade& d) { return d.EfetuaRecebimentoNaoFiscal(name, amount); });
    if (LastError == 0) {
      // The close's code is not examined: the answer is the entry's (the printers rely on it).
      const int32_t entry = LastError;
      CloseNonFiscalReceipt();
      LastError = entry;
      // The entry's code is 0 here, so the counters are updated whatever the close answered.
      UpdateDocumentCounters();
      AuthenticationPending = 0;
    }
  }
  return FinishNonFiscal();
}

int32_t Suprimento(const char* value, const char* form) {
  LogExportCallLine(RowOf(ExportRow::kECF_Suprimento), {TextArgument(value), TextArgument(form)});
  char valueText[16];
  Take(valueText, sizeof valueText, value, 14);
  char formText[17];
  Take(formText, sizeof formText, form, 16);
  if (documents::OffLine("ECF_Suprimento")) return FinishQuery(0);
  if (!CheckDaylightSaving()) return 0;
  EnsureDefaultNames();
  char amount[kFieldSize];
  if (FormatAmountField(amount, sizeof amount, valueText, 14, 2, 0) != kFieldOk) {
    return Refuse(98, "ERRO:  CODIGO 98  = VALOR INCONSISTENTE");
  }
  char formName[32];
  // An empty form pays with the cash name. It is not the same as a null form, which skips payment
  // and close further down.
  if (formText[0] != '\0') {
    const int32_t position = ResolvePaymentForm(formText, true);
    if (position < 0) {
      return Refuse(20, "ERRO:  CODIGO 20  =  FORMA DE PAGAMENTO NÃO CADASTRADA", kPaymentNotRegistered);
    }
    FormName(formName, sizeof formName, position);
  } else {
    Take(formName, sizeof formName, CashPaymentName(), sizeof formName - 1);
  }
  const int32_t closing = RunAutomaticZ();
  if (closing != 1) return closing;
  const int32_t position = FindCnfSlot(kSuprimentoLegend);
  char name[32];
  TotaliserName(name, sizeof name, position, "SUPRIMENTO");
  char index[8];
  OpeningIndex(index, sizeof index, position);
  LastError = static_cast<int16_t>(OpenNonFiscalReceipt(index));
  if (LastError == 0) {
    Run(kCommandNonFiscalOperation,
        [&](DeviceFacade& d) { return d.EfetuaRecebimentoNaoFiscal(name, amount); });
  }
  // With a null form the receipt stays open after the entry.
  if (form != nullptr && LastError == 0) {
    const auto pay = [&] {
      return Run(kCommandPayment,
                 [&](DeviceFacade& d) { return d.EfetuaFormaPagamento(formName, amount, ""); });
    };
    // A refused payment gets one more try after a register reading. The second try's code replaces
    // the first in LastError and decides whether the receipt is closed.
    if (pay() != 0) {
      DeviceFacade* device = frame_device::Device();
      if (device != nullptr) device->ReadRegisters("BL");
      pay();
    }
    if (LastError == 0) {
      // The close's code is not examined: the answer is the payment's (the printers rely on it).
      CloseNonFiscalReceipt();
      LastError = 0;
    }
  }
  // This also runs when a null form left the receipt open, since only the entry's code is then in
  // LastError.
  if (LastError == 0) UpdateDocumentCounters();
  const int32_t kept = LastError;
  documents::ResetInstallments();
  RefreshPrinterDateTime();
  LastError = kept;
  if (LastError == 0) AuthenticationPending = 0;
  return FinishCommand();
}

// ---- the non-fiscal receipt

int32_t RecebimentoNaoFiscal(const char* index, const char* value, const char* form) {
  // The flag is copied before anything can return, because the exits below clear it; the rest of
  // the method works from the copy.
  const bool stepMode = NonFiscalStepMode != 0;
  if (!CheckDaylightSaving()) {
    NonFiscalStepMode = 0;
    return 0;
  }
  LogExportCallLine(RowOf(ExportRow::kECF_RecebimentoNaoFiscal),
                    {TextArgument(index), TextArgument(value), TextArgument(form)});
  if (documents::OffLine("ECF_RecebimentoNaoFiscal")) {
    NonFiscalStepMode = 0;
    return FinishQuery(0);
  }
  NonFiscalStepMode = 0;
  if (index == nullptr) return Refuse(70, "ERRO: CODIGO 70 =  INDICE NÃO PODE SER NULL");
  if (value == nullptr) return Refuse(90, "ERRO: CODIGO 90 =  VALOR NÃO PODE SER NULL");
  if (!stepMode) EnsureDefaultNames();
  LastError = 0;

  char valueText[16];
  Take(valueText, sizeof valueText, value, 14);
  char amount[kFieldSize];
  // The last argument is 1 here and 0 in the withdrawal and the supply: a zero value gets its own
  // refusal, code 70, apart from the 98 of a malformed one.
  const int32_t field = FormatAmountField(amount, sizeof amount, valueText, 14, 2, 1);
  if (field == kFieldZeroRefused) return Refuse(70, "ERRO:  CODIGO 70  = RECEBIMENTO NULO");
  if (field != kFieldOk) return Refuse(98, "ERRO:  CODIGO 98  = RECEBIMENTO INCONSISTENTE");

  const int32_t legend = ParseIntN(index, 4);
  // An index above 28 is refused without a lookup, and a legend that has no slot gets the same
  // code 102. So "30" fails here even when the supply has a totaliser.
  const int32_t position = legend > kHighestReceiptLegend ? -1 : FindCnfSlot(legend);
  if (position < 0) return Refuse(102, "ERRO:  CODIGO 102  =  INDICE EXCEDE LIMITE MAX (LIM=28)");

  // For a negative totaliser the form is neither required nor checked, and formName stays empty
  // because no payment is sent.
  const bool negative = NegativeTotaliser(position);
  char formName[32] = "";
  if (!negative) {
    if (form == nullptr) return Refuse(162, "ERRO: CODIGO 162 =  LEGENDA NÃO PODE SER NULL");
    char formText[21];
    Take(formText, sizeof formText, form, 20);
    // Up to 20 characters are taken, but only the first 15 take part in the search for the form.
    formText[15] = '\0';
    if (formText[0] != '\0') {
      const int32_t at = ResolvePaymentForm(formText, true);
      if (at < 0) {
        return Refuse(20, "ERRO:  CODIGO 20  =  FORMA DE PAGAMENTO NÃO CADASTRADA", kPaymentNotRegistered);
      }
      FormName(formName, sizeof formName, at);
    } else {
      Take(formName, sizeof formName, CashPaymentName(), sizeof formName - 1);
    }
  }

  const ParameterBlock* parameters = Parameters();
  // The position must lie below the count of programmed totalisers and have a name; a slot found
  // through the legend table alone is not enough.
  if (parameters == nullptr || position >= parameters->nonFiscalTotalizers.count ||
      parameters->nonFiscalTotalizers.At(position).name[0] == '\0') {
    return Refuse(34, "ERRO:  CODIGO 34  = TOTALIZADOR NÃO PROGRAMADO");
  }
  char name[32];
  TotaliserName(name, sizeof name, position, "");

  // Outside step mode each call opens its own receipt. In step mode a document already open is
  // used as it is, and the cancelling, the automatic closing and the opening are skipped.
  if (!stepMode || !documents::DocumentOpen()) {
    // A document left open that already has a total is cancelled before the receipt opens (the
    // calling programs rely on it); its code is not examined.
    DeviceFacade* device = frame_device::Device();
    if (documents::DocumentOpen() && device != nullptr && device->block != nullptr &&
        ParseAmount(device->block->sale.sums[kSaleDocumentTotal]) > 0) {
      device->CancelaCupom();
    }
    const int32_t closing = RunAutomaticZ();
    if (closing != 1) return closing;
    char opening[8];
    OpeningIndex(opening, sizeof opening, position);
    LastError = static_cast<int16_t>(OpenNonFiscalReceipt(opening));
    // A failed opening is tolerated when a document of kind 3 is open: the entry goes into that
    // receipt, and its code takes the place of the opening's.
    if (LastError != 0 && frame_device::OpenDocumentKind() != kNonFiscalReceiptKind) return FinishCommand();
  }

  Run(kCommandNonFiscalOperation,
      [&](DeviceFacade& d) { return d.EfetuaRecebimentoNaoFiscal(name, amount); });
  // Outside step mode the receipt is completed in this call. In step mode only a non-empty form
  // with a totaliser that is not negative pays and closes it; an empty form adds the entry and
  // leaves the receipt open for the next call.
  const bool paying = !stepMode || (form != nullptr && form[0] != '\0' && !negative);
  if (LastError == 0 && paying) {
    if (!negative) {
      Run(kCommandPayment, [&](DeviceFacade& d) { return d.EfetuaFormaPagamento(formName, amount, ""); });
    }
    if (LastError == 0) {
      CloseNonFiscalReceipt();
      // Unlike the withdrawal and the supply, the close's code counts here: if it fails, the
      // counters are not updated and the failure is the answer.
      if (LastError == 0) {
        UpdateDocumentCounters();
        AuthenticationPending = 0;
      }
    }
  } else if (LastError == 0) {
    UpdateDocumentCounters();
    AuthenticationPending = 0;
  }
  return FinishNonFiscal();
}
