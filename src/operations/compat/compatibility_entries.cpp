// The compatibility entry points over the native operations, and the option switches.
#include "operations/compat/compatibility_entries.h"

#include <cstdio>
#include <cstring>

#include "frame/legend_tables.h"
#include "operations/cheque/cheque_operations.h"
#include "operations/compat/compat_steps.h"
#include "operations/documents/mfd_receipt_operations.h"
#include "operations/documents/nonfiscal_documents.h"
#include "operations/operation_log.h"
#include "operations/sale/argument_fields.h"
#include "operations/sale/fiscal_reports.h"
#include "operations/sale/sale_document_core.h"
#include "operations/sale/sale_receipt_operations.h"
#include "operations/station/authentication_drawer.h"
#include "platform/clock.h"
#include "protocol/command_table.h"
#include "protocol/printer_error_table.h"
#include "support/text_helpers.h"

namespace {

// How much of the id, and of the name and address, is read at first; the three lengths below are
// what remains when they are sent.
constexpr size_t kIdTaken = 39;
constexpr size_t kTextTaken = 127;
constexpr size_t kIdLength = 20;
constexpr size_t kNameLength = 30;
constexpr size_t kAddressLength = 79;

constexpr int kListLimit = 340;
// One character more is collected than is sent, so the card test can see a sixteenth character
// that the printer does not get.
constexpr int kNameCollected = 16;
constexpr int kNameSent = 15;
constexpr int32_t kCardForm = 2;  // TEF allowed

constexpr int kPercentDigits = 4;
constexpr size_t kDigitsTaken = 30;
constexpr int kQuantityWholeDigits = 4;
constexpr int32_t kPriceDecimals = 3;
constexpr int32_t kHighestLegend = 30;
constexpr int32_t kWithdrawalLegend = 29;
constexpr int32_t kSupplyLegend = 30;
constexpr int32_t kAmountFieldSize = 40;

// The document station's outcomes of an authentication (the driver's notices and the link's last
// printer code): aborted, and authenticating.
constexpr int32_t kAuthenticationAborted = 205;
constexpr int32_t kAuthenticating = 207;
// The printer's "no document" refusals that an abort reports as done.
constexpr int32_t kAwaitingDocumentError = -166;
// This code starts an abort by itself in VerificaDocAutenticacao, while -166 only affects how an
// abort is finished.
constexpr int32_t kNoDocumentError = -93;
// How long after the second deadline an authenticating printer still counts as holding it.
constexpr uint32_t kAuthenticatingGraceMs = 5000;
// Station states with a document in place.
constexpr int32_t kStationDocumentFilling = 2;
constexpr int32_t kStationDocumentHeld = 3;

// An abort (or a deadline passed) already reported: the next checks do not report it again until
// the station's outcome is no longer the abort.
uint8_t AuthenticationAbortReported = 0;

// t later than deadline, on the wrapping tick count.
bool Later(uint32_t t, uint32_t deadline) {
  // The signed difference survives the wrap: with a deadline of 0xFFFFFFFB and t = 5 it is 10, so
  // t is later. This holds while the two are less than 2^31 ms (about 24 days) apart; equal times
  // are not later.
  return static_cast<int32_t>(t - deadline) > 0;
}

// The digits among the first 30 characters of a percentage, padded on the right with "0" to
// four (two of them decimals: "10" is 10,00 %, "1250" 12,50 %); false for more than four.
bool PercentDigits(char (&target)[kDigitsTaken + 1], const char* text) {
  // Separators are dropped before the padding, so "10,5" becomes "1050" (10,50 %). A single digit
  // counts as tens: "5" becomes "5000", so 5 % has to be given as "05". A text without digits
  // gives "0000", and the highest value is 99,99 %.
  ExtractDigits(target, text);
  const size_t count = std::strlen(target);
  if (count > static_cast<size_t>(kPercentDigits)) return false;
  for (size_t i = count; i < static_cast<size_t>(kPercentDigits); ++i) target[i] = '0';
  target[kPercentDigits] = '\0';
  return true;
}

int CountDigits(const char* text) {
  char digits[kDigitsTaken + 1];
  ExtractDigits(digits, text);
  return static_cast<int>(std::strlen(digits));
}

// The value of a text's leading decimal digits (a large one stays large, never wraps).
int32_t LeadingNumber(const char* text) {
  int32_t value = 0;
  for (size_t i = 0; text[i] >= '0' && text[i] <= '9'; ++i) {
    // Once past 100000 further digits are ignored, so the value cannot exceed 1000009 and still
    // fails the callers' limit. A text that does not start with a digit gives 0.
    if (value <= 100000) value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool OneOf(const char* text, const char* letters) {
  // The empty text is excluded first because strchr also finds the terminating NUL and would
  // report a match.
  return text != nullptr && text[0] != '\0' && std::strchr(letters, text[0]) != nullptr;
}

// A reused operation runs with its call line muted.
template <typename Operation>
int32_t MutedCall(Operation operation) {
  // Only lines written with CallLine are muted; Line still writes. The flag is cleared afterwards
  // rather than restored, so a call nested inside another ends the outer one's muting too.
  MuteCallLog = 1;
  const int32_t answer = operation();
  MuteCallLog = 0;
  return answer;
}

bool IsSeparator(char c) {
  return c == ',' || c == ';';
}

// A text copied with at most n characters (null: empty).
void Take(char* target, size_t size, const char* text, size_t n) {
  target[0] = '\0';
  if (text == nullptr) return;
  // One byte is kept for the NUL, and strnlen stops at n, so the source need not be terminated
  // within that length.
  if (n > size - 1) n = size - 1;
  const size_t length = strnlen(text, n);
  std::memcpy(target, text, length);
  target[length] = '\0';
}

// A card form: C, A, R and then D or T, each C at the start of the name or after a blank,
// blanks allowed between the letters ("CARTAO", "C A R T", "VISA CARD"; not "MASTERCARD").
bool IsCardForm(const char* name) {
  // state counts the letters matched so far, 0 to 3. Blanks leave it unchanged, which lets "C A R
  // T" through, and any other character that does not fit sets it back to 0. In "MASTERCARD" the C
  // follows an R, so state stays 0 and the final D finds no match.
  int state = 0;
  for (size_t i = 0; name[i] != '\0'; ++i) {
    const char c = name[i];
    if (c == ' ') continue;
    const bool wordStart = i == 0 || name[i - 1] == ' ';
    if ((c == 'C' || c == 'c') && state == 0 && wordStart) {
      state = 1;
    } else if (c == 'A' || c == 'a') {
      state = state == 1 ? 2 : 0;
    } else if (c == 'R' || c == 'r') {
      state = state == 2 ? 3 : 0;
    } else if (c == 'D' || c == 'd' || c == 'T' || c == 't') {
      // The match ends here without looking at the rest of the word, so "CARTEIRA" counts as a
      // card form too.
      if (state == 3) return true;
      state = 0;
    } else {
      state = 0;
    }
  }
  return false;
}

bool HasLetterOrDigit(const char* name) {
  for (; *name != '\0'; ++name) {
    const unsigned char c = static_cast<unsigned char>(*name);
    // Only ASCII letters and digits count; a name made up entirely of accented letters or
    // punctuation does not pass.
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  }
  return false;
}

bool IsBlankName(const char* name) {
  for (; *name != '\0'; ++name) {
    if (*name != ' ') return false;
  }
  return true;
}

}  // namespace

// Sells an item with a three-decimal price by reusing the native operations in order: the long
// description, the sale, then a surcharge if there is one. A discount travels inside the sale,
// whereas a surcharge needs a second command after it.
int32_t VendeItemTresDecimais(const char* code, const char* description, const char* tax,
                              const char* quantity, const char* price, const char* indicator,
                              const char* percentage) {
  LastError = 0;
  compat::Line(
      "função:  "
      "ECF_VendeItemTresDecimais(\"%.14s\",\"%.201s\",\"%.10s\",\"%.8s\",\"%.10s\",\"%.1s\",\"%.10s\")",
      ShownText(code), ShownText(description), ShownText(tax), ShownText(quantity), ShownText(price),
      ShownText(indicator), ShownText(percentage));
  if (compat::OffLine()) return FinishQuery(0);
  // The long description is kept for the item before the adjustment is examined.
  const int32_t described = MutedCall([&] { return AumentaDescricaoItem(description); });
  if (described != 1) return FinishQuery(described);
  if (percentage == nullptr)
    return compat::Refuse(-113, "ERRO:  CODIGO 113  =  taxa desconto/acréscimo igual a NULL");
  // The same four digits are sent with the item's discount or in the surcharge after it, and
  // they alone decide whether there is an adjustment at all.
  char percent[kDigitsTaken + 1];
  if (!PercentDigits(percent, percentage))
    return compat::Refuse(-113, "ERRO:  CODIGO 113  =  desconto/acréscimo incorreto");
  if (indicator == nullptr)
    return compat::Refuse(-113, "ERRO:  CODIGO 113  =  Indicador desconto/acréscimo igual a NULL");
  // The digits are counted without the separator: "1,500" has four and gives "I", "12,345" has
  // five and gives "F". A missing quantity gives "I" and is passed on as it is.
  const char* quantityType = quantity != nullptr && CountDigits(quantity) > kQuantityWholeDigits ? "F" : "I";
  const bool discount = OneOf(indicator, "Dd");
  const int32_t sold = MutedCall([&] {
    return VendeItem(code, description, tax, quantityType, quantity, kPriceDecimals, price,
                     discount ? "%" : "", discount ? percent : "");
  });
  // A refused sale ends here, so a surcharge cannot fall on an earlier item. If the surcharge
  // itself is refused, its answer is returned although the item has been sold.
  if (sold != 1 || !OneOf(indicator, "Aa")) return sold;
  return MutedCall([&] { return AcrescimoDescontoItemMFD("", "A", "%", percent); });
}

// Checks every argument before anything is opened, then takes one of two paths. Legends 29 and 30
// are handed to Sangria and Suprimento. The others open a nonfiscal receipt, record the entry and
// apply the adjustment, in that order.
int32_t AbreRecebimentoNaoFiscal(const char* index, const char* kind, const char* type,
                                 const char* adjustment, const char* value, const char* text) {
  LastError = 0;
  if (!CheckDaylightSaving()) return 0;
  compat::CallLine(
      "função:  ECF_AbreRecebimentoNaoFiscal(\"%.4s\",\"%c\",\"%c\",\"%.14s\",\"%.14s\",\"%.48s\") - "
      "Parâmetro texto "
      "ignorado pelo ECF",
      ShownText(index), compat::ShownChar(kind), compat::ShownChar(type), ShownText(adjustment),
      ShownText(value), ShownText(text));
  if (compat::OffLine()) return FinishQuery(0);
  if (index == nullptr) return compat::Refuse(-70, "ERRO: CODIGO 70 =  INDICE NÃO PODE SER NULL");
  // An index without leading digits becomes 0 and is left for the slot search to accept or refuse.
  const int32_t legend = LeadingNumber(index);
  if (legend > kHighestLegend)
    return compat::Refuse(-102, "ERRO:  CODIGO 102  =  INDICE EXCEDE LIMITE MAX (LIM=30)");
  // The line names code 113; the code given is 4.
  if (adjustment == nullptr || kind == nullptr || type == nullptr)
    return compat::Refuse(kApiMissingArgument, "ERRO: CODIGO 113 =  ACRES/DESC NÃO PODE SER NULL");
  if (value == nullptr)
    return compat::Refuse(kApiMissingArgument, "ERRO: CODIGO 4 =  VALOR NÃO PODE SER NULL");

  char adjustmentText[kDigitsTaken + 1];
  // A percentage is brought to four digits ("10" becomes "1000"), while any other type keeps the
  // amount as written, up to 30 characters.
  if (type[0] == '%') {
    if (!PercentDigits(adjustmentText, adjustment)) {
      return compat::Refuse(
          -119, "ERRO:  CODIGO 119  =  DESC/ACRES EM PERCENTUAL EXCEDE 4 DIGITOS OU NÃO NUMÉRICO");
    }
  } else {
    Take(adjustmentText, sizeof adjustmentText, adjustment, kDigitsTaken);
  }
  char probe[kDigitsTaken + 1];
  const int64_t adjustmentDigits = ParseDigits(probe, sizeof probe, adjustmentText);
  // With a zero adjustment the kind and type are not examined, so callers may leave them blank,
  // though not null.
  if (adjustmentDigits != 0) {
    if (!OneOf(kind, "AaDd"))
      return compat::Refuse(-103, "ERRO:  CODIGO 103  =  INDICADOR DIFERENTE DE \"A\" e  \"D\"");
    if (!OneOf(type, "%$"))
      return compat::Refuse(-103, "ERRO:  CODIGO 103  =  INDICADOR DIFERENTE DE \"%%\" e  \"$\"");
    char field[kAmountFieldSize];
    // The formatted field serves only as a check; the adjustment is later sent from
    // adjustmentText.
    const int32_t formatted = FormatAmountField(field, kAmountFieldSize, adjustmentText, 8, 2, 1);
    if (formatted == kFieldZeroRefused) return compat::Refuse(-175, "ERRO:  CODIGO 175  =  DESCONTO NULO");
    if (formatted != kFieldOk) return compat::Refuse(-98, "ERRO:  CODIGO 98  =  DESCONTO INCONSISTENTE");
    // A discount in money must stay below the value: 5,00 off 5,00 is refused. Surcharges are not
    // compared, and a percentage cannot reach 100 % with its four digits.
    if (type[0] == '$' && OneOf(kind, "Dd") && ParseAmount(adjustmentText) >= ParseAmount(value))
      return compat::Refuse(-119, "ERRO:  CODIGO 119 =  DESCONTO EXCEDE VALOR DO ITEM");
  }

  // For these two legends the adjustment has been checked but is not passed on; only the value is
  // used.
  if (legend == kWithdrawalLegend) return FinishQuery(MutedCall([&] { return Sangria(value); }));
  // No payment form: the supply receipt stays open after its entry, for the payment.
  if (legend == kSupplyLegend) return FinishQuery(MutedCall([&] { return Suprimento(value, nullptr); }));
  // The slot counts from 0 and the printer's index from 1, so slot 0 is opened as "01".
  const int32_t position = FindCnfSlot(legend);
  if (position < 0) return compat::Refuse(-102, "ERRO:  CODIGO 102  =  INDICE EXCEDE LIMITE MAX (LIM=28)");

  OpeningInProgress = 1;
  char opening[16];
  std::snprintf(opening, sizeof opening, "%02d", static_cast<int>(position + 1));
  LastError = static_cast<int16_t>(OpenNonFiscalReceipt(opening));
  // A refused opening is logged; the entry below opens the receipt itself when none is open.
  if (LastError != 0) FinishCommand();
  NonFiscalStepMode = 1;
  int32_t answer = MutedCall([&] { return RecebimentoNaoFiscal(index, value, ""); });
  // The adjustment needs an accepted entry to act on. If it is refused, its answer replaces the
  // entry's, and nothing here takes the entry back.
  if (answer == 1 && adjustmentDigits > 0) {
    answer = MutedCall([&] { return AcrescimoDescontoItemMFD("", kind, type, adjustmentText); });
  }
  CloseWhenPaid = 1;
  if (LastError == 0) AuthenticationPending = 0;
  return FinishQuery(answer);
}

// Suprimento's answer is returned unchanged, without another FinishQuery.
int32_t FundoCaixa(const char* value, const char* form) {
  LastError = 0;
  compat::CallLine("função:  ECF_FundoCaixa(\"%.14s\",\"%.16s\")", ShownText(value), ShownText(form));
  return MutedCall([&] { return Suprimento(value, form); });
}

// Meant to be called repeatedly during an authentication: 1 while a document is in the station, 0
// while there is none, -1 once when the authentication is aborted or its time runs out, and other
// negative values for a failed check.
int32_t VerificaDocAutenticacao() {
  // The time is taken before the printer is asked, so a slow answer does not count against the
  // deadline.
  const uint32_t t = platform::TickCount();
  compat::CallLine("função: ECF_VerificaDocAutenticacao()");
  int32_t station = 0;
  const int32_t r = MutedCall([&] { return VerificaStatusCheque(&station); });
  // Kept aside because LastError is overwritten further down, while the abort tests still need the
  // status check's own error.
  const int32_t e = LastError;
  const int32_t d = static_cast<int32_t>(DocumentStationCode);
  const int32_t p = frame_device::LinkStatusCode();
  // An abort can show up in the printer's error, on the link or in the station code. The reported
  // flag holds it back after the first time.
  bool abort = (e == kNoDocumentError || p == kAuthenticationAborted || d == kAuthenticationAborted) &&
               AuthenticationAbortReported == 0;
  if (!abort && (d == kAuthenticating || p == kAuthenticating) && AuthenticationPending == 1) {
    // With a second deadline of 10000 the document counts as held up to tick 15000, and from 15001
    // the station's own state stands. Clearing the pending mark makes this a single grant; the
    // next check goes by the station again.
    if (!Later(t, AuthenticationDeadlines.second + kAuthenticatingGraceMs)) station = kStationDocumentHeld;
    AuthenticationPending = 0;
    DocumentStationCode = 0;
  } else if (!abort) {
    // The reported flag is not consulted here. A timeout is still reported once, because the
    // pending mark it requires is cleared with the report.
    abort = AuthenticationPending == 1 && Later(t, AuthenticationDeadlines.second);
  }
  if (abort) {
    AuthenticationAbortReported = 1;
    AuthenticationPending = 0;
    DocumentStationCode = 0;
    // These two errors only say that no document is there, which an abort expects, so they are
    // cleared. Setting 205 on the link marks the outcome as an abort for the checks that follow.
    if (e == kAwaitingDocumentError || e == kNoDocumentError) {
      LastError = 0;
      DeviceFacade* device = compat::Device();
      CommandBase* link = device != nullptr ? device->CurrentLink() : nullptr;
      if (link != nullptr) link->statusCode = kAuthenticationAborted;
    }
    return FinishQuery(-1);
  }
  // A failed check takes precedence even over the held state granted above.
  if (r < 0) return FinishQuery(r);
  if (r == 0) return FinishQuery(kApiStatusError);
  LastError = 0;
  // While the link still shows 205 the flag stays up, so the same abort is not reported again;
  // another code makes the next abort reportable.
  if (p != kAuthenticationAborted) AuthenticationAbortReported = 0;
  // States 1 and 4 both give 0: a printer still waiting for the document does not have it yet.
  const int32_t answer = station == kStationDocumentFilling || station == kStationDocumentHeld ? 1 : 0;
  compat::Line("função:  0x%X = ECF_VerificaDocAutenticacao()", static_cast<unsigned>(answer));
  return answer;
}

int32_t IdentificaConsumidor(const char* name, const char* address, const char* id) {
  compat::CallLine("função:  ECF_IdentificaConsumidor(\"%.80s\",\"%.80s\",\"%.42s\")", ShownText(name),
                   ShownText(address), ShownText(id));
  if (compat::OffLine()) return FinishQuery(0);
  LastError = 0;
  char idText[kIdTaken + 1] = {};
  if (id != nullptr) {
    size_t n = 0;
    for (size_t i = 0; i < kIdTaken && id[i] != '\0'; ++i) {
      const unsigned char c = static_cast<unsigned char>(id[i]);
      // Blanks, control characters and bytes above 0x7F are dropped before the cut to 20, so "123
      // 456" becomes "123456" and blanks use up none of the length. Dots and dashes remain.
      if (c >= '!' && c <= 0x7F) idText[n++] = static_cast<char>(c);
    }
    idText[n] = '\0';
  }
  char nameText[kTextTaken + 1];
  char addressText[kTextTaken + 1];
  Take(nameText, sizeof nameText, name, kTextTaken);
  Take(addressText, sizeof addressText, address, kTextTaken);
  // Each cut writes a NUL inside its larger buffer and leaves a shorter text as it was.
  idText[kIdLength] = '\0';
  nameText[kNameLength] = '\0';
  addressText[kAddressLength] = '\0';
  // With nothing to identify, no command is sent; LastError is still 0 from above.
  if (idText[0] == '\0' && nameText[0] == '\0' && addressText[0] == '\0') return FinishCommand();
  compat::Run(kCommandIdentifyConsumer, [&](DeviceFacade& device) {
    return device.IdentificaConsumidor(idText, nameText, addressText, 0);
  });
  if (LastError == 0) {
    // The id is kept only after the printer has accepted it. The zeroed buffer is stored at full
    // size, so a shorter id leaves no trace of the previous one and the last byte stays NUL.
    char stored[kSavedConsumerIdSize] = {};
    std::memcpy(stored, idText, strnlen(idText, kSavedConsumerIdSize - 1));
    StoreDocumentDataField(stored, kSavedConsumerIdSize, SavedConsumerId());
  }
  return FinishCommand();
}

int32_t EfetuaFormaPagamentoNaoFiscal(const char* form, const char* value, const char* description) {
  compat::CallLine("função:  ECF_EfetuaFormaPagamentoNaoFiscal(\"%.16s\",\"%.14s\",\"%.80s\")",
                   ShownText(form), ShownText(value), ShownText(description));
  LastError = 0;
  // Set before the payment, so it is already in force while the payment runs.
  CloseWhenPaid = 1;
  MuteCallLog = 1;
  const int32_t answer = EfetuaFormaPagamentoDescricaoForma(form, value, description);
  MuteCallLog = 0;
  return FinishQuery(answer);
}

int32_t ReducaoZAjustaDataHora(const char* date, const char* time) {
  compat::CallLine("função:  ECF_ReducaoZAjustaDataHora(\"%.10s\",\"%.8s\")", ShownText(date),
                   ShownText(time));
  LastError = 0;
  MuteCallLog = 1;
  const int32_t answer = ReducaoZ(date, time);
  MuteCallLog = 0;
  return answer;
}

// Sends one command per name, so the list is not all or nothing: names accepted before a refusal
// stay programmed. "DINHEIRO;CARTAO" sends kind 0 and then kind 2. An empty list sends nothing and
// finishes with LastError 0.
int32_t ProgramaFormasPagamento(const char* list) {
  LastError = 0;
  compat::CallLine("função:  ECF_ProgramaFormasPagamento(\"%.340s\")", ShownText(list));
  if (compat::OffLine()) return FinishQuery(0);
  if (list == nullptr) return compat::Refuse(-162, "ERRO: CODIGO  162 =  LEGENDA NÃO PODE SER NULL");
  // Text beyond 340 characters is ignored, even in the middle of a name.
  const int length = static_cast<int>(strnlen(list, kListLimit));
  int at = 0;
  while (at < length) {
    // Leading and repeated separators are skipped, so "A,,B" holds two names.
    if (IsSeparator(list[at])) {
      ++at;
      continue;
    }
    char name[kNameCollected + 1] = {};
    int n = 0;
    while (at + n < length && n < kNameCollected && !IsSeparator(list[at + n])) {
      name[n] = list[at + n];
      ++n;
    }
    // A blank name, or one without a letter or digit, ends the list instead of being skipped:
    // later names are not sent, and no error is set for it.
    if (n == 0 || IsBlankName(name) || !HasLetterOrDigit(name)) break;
    // A name of more than 15 characters: the first 15 go to the printer and the rest of it, up
    // to the next separator, is passed over, so that a long name never makes two forms.
    at += n;
    while (at < length && !IsSeparator(list[at])) ++at;
    char sent[kNameSent + 1];
    Take(sent, sizeof sent, name, kNameSent);
    const int32_t kind = IsCardForm(name) ? kCardForm : 0;
    compat::Run(kCommandPaymentTable,
                [&](DeviceFacade& device) { return device.ProgramaFormaPagamento(sent, kind); });
    if (LastError != 0) {
      // Every negative code is reported as -20, while positive ones keep their value.
      if (LastError < 0) LastError = -20;
      break;
    }
  }
  return FinishCommand();
}

// The matrix refusal comes first, before the call line and the on-line test. The log cuts the name
// at 20 characters, but the device receives it whole.
int32_t ProgramaOperador(const char* name) {
  if (IsMatrixPrinter()) {
    compat::Line("função:  ECF_ProgramaOperador(...) inválida no ECF MATRICIAL");
    LastError = kNotOffered;
    return kApiNotOffered;
  }
  LastError = 0;
  compat::CallLine("função:  ECF_ProgramaOperador(\"%.20s\")", ShownText(name));
  if (compat::OffLine()) return FinishQuery(0);
  if (name == nullptr)
    return compat::Refuse(kApiMissingArgument, "ERRO: CODIGO  4 =  OPERADOR NÃO PODE SER NULL");
  compat::Run(kCommandOperatorName, [&](DeviceFacade& device) { return device.ProgramaOperador(name); });
  return FinishCommand();
}

int32_t CfgFechaAutomaticoCupom(const char* flag) {
  compat::Line("função:  ECF_CfgFechaAutomaticoCupom(\"%c\")", compat::ShownChar(flag));
  if (flag == nullptr)
    return compat::Refuse(kApiMissingArgument, "ERRO: CODIGO  4 =  INDICADOR NÃO PODE SER NULL");
  LastError = 0;
  // The switch is inverted: "S" clears the automatic cancelling of a pending receipt and "N" sets
  // it.
  if (compat::SwitchOn(flag)) {
    DocumentOptions &= ~kAutoCancelPendingReceipt;
  } else {
    DocumentOptions |= kAutoCancelPendingReceipt;
  }
  // Runs after the option is changed, so the open document is handled under the new setting. Its
  // outcome is dropped: LastError is cleared and the answer is 1 either way.
  CloseOpenDocument();
  LastError = 0;
  return FinishQuery(1);
}

// Written with Line, so the call shows in the log even under muting, while ZAUTO's own call line
// is muted.
int32_t CfgRedZAutomatico(const char* flag) {
  compat::Line("função:  ECF_CfgRedZAutomatico(\"%c\")", compat::ShownChar(flag));
  LastError = 0;
  MuteCallLog = 1;
  const int32_t answer = ZAUTO(flag);
  MuteCallLog = 0;
  return answer;
}

int32_t CfgHorarioVerao(const char* flag) {
  compat::CallLine("função:  ECF_CfgHorarioVerao(\"%c\")", compat::ShownChar(flag));
  if (flag == nullptr)
    return compat::Refuse(kApiMissingArgument, "ERRO: CODIGO  4 =  VERÃO NÃO PODE SER NULL");
  LastError = 0;
  const bool on = compat::SwitchOn(flag);
  compat::Run(kCommandDaylightSaving, [&](DeviceFacade& device) {
    // The switch selects one of two device calls, but both run under the same command number.
    return on ? device.EntraHorarioVerao() : device.SaiHorarioVerao();
  });
  return FinishCommand();
}

int32_t CfgCupomAdicional(const char* flag) {
  compat::CallLine("função:  ECF_CfgCupomAdicional(\"%c\")", compat::ShownChar(flag));
  if (flag == nullptr) {
    return compat::Refuse(kApiMissingArgument, "ERRO: CODIGO  4 =  CUPOM ADICIONAL NÃO PODE SER NULL");
  }
  LastError = 0;
  // The option is only kept in memory; no command goes to the printer, so this works off line too.
  AdditionalReceiptOption = compat::SwitchOn(flag) ? 1 : 0;
  return 1;
}

// There is nothing to switch, so the call is logged and accepted without asking the printer.
int32_t CfgPermMensPromoCNF() {
  compat::Line("função:  ECF_CfgPermMensPromoCNF() - sempre está habilitado !");
  LastError = 0;
  return FinishQuery(1);
}

// Only the abort flag is reset; AuthenticationPending, the deadlines and the station code keep
// their values.
void ResetCompatibilityEntriesForTests() {
  AuthenticationAbortReported = 0;
}
