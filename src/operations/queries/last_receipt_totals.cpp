// The last receipt's totals: growths of the device's totalisers over the copy the sale-document
// core took when the receipt was opened, and the per-rate list placed by the tax indices.
#include "operations/queries/last_receipt_totals.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_device.h"
#include "frame/result_mapping.h"
#include "operations/files/summary_fields.h"
#include "operations/operation_log.h"
#include "operations/sale/argument_fields.h"
#include "operations/sale/sale_document_core.h"
#include "protocol/command_table.h"
#include "support/library_codes.h"
#include "support/text_helpers.h"

// Amounts here come from subtracting a saved text from the device's present text of the same
// totaliser. The single-amount queries go through AnswerGrowth or AnswerCancellations and work on
// the records as they stand, while the two list queries first read the registers of an open
// document again, so that step has to come before any growth is taken. TotaisVenda runs
// ValorAliquotaUltimoCupom with the log muted and then reads the two place tables which that call
// filled. Answers reach the caller's buffer before Finish picks the log line and the return value.
char RateAmountEntries[kRatePlaces][50];
// A filled entry is a tax digit (0 ICMS, 1 ISS), a two-digit number and a comma, as in "105,";
// with its NUL it takes exactly the five bytes.
char RateCodeEntries[kRatePlaces][5];

void ResetRateCodeEntries() {
  // Blank places keep the four-character width of filled ones, so the extended list has the same
  // length however many rates are set.
  for (char* entry : RateCodeEntries) std::memcpy(entry, "   ,", 5);
}

namespace {

constexpr int kAmountLength = 14;  // 13 digits and a comma
constexpr char kCompletePrefix[] = "\"COMPLETO\" = ";

// Saved slots of SaleAccumulators.
enum Slot : int {
  // The values are subscripts into SaleAccumulators and must stay in step with the order in which
  // the copy is stored there.
  kNonFiscalDiscounts = 0,
  kNonFiscalSurcharges = 1,
  kNonFiscalCancellations = 2,
  kIcmsDiscounts = 3,
  kIssDiscounts = 4,
  kIcmsSurcharges = 5,
  kIssSurcharges = 6,
  kIcmsCancellations = 7,
  kIssCancellations = 8,
  kIcmsNet = 9,
  kIssNet = 10,
  kIcmsGross = 11,
  kIssGross = 12,
};

// Without a device or its block an all-zero record stands in, so callers can use the reference
// without a null check.
const TotalsRecord& Totals() {
  static const TotalsRecord none{};
  DeviceFacade* device = frame_device::Device();
  return device != nullptr && device->block != nullptr ? device->block->totals : none;
}

// The device's current text of a saved slot.
const char* Current(int slot) {
  const TotalsRecord& t = Totals();
  switch (slot) {
    case kNonFiscalDiscounts:
      return t.nonFiscalDiscounts;
    case kNonFiscalSurcharges:
      return t.nonFiscalSurcharges;
    case kNonFiscalCancellations:
      return t.nonFiscalCancellations;
    // The device keeps surcharges, discounts and cancellations at 0, 1 and 2, which is not the
    // slot order, so the mapping is spelled out case by case.
    case kIcmsDiscounts:
      return t.icmsTotalizers[1];
    case kIssDiscounts:
      return t.issTotalizers[1];
    case kIcmsSurcharges:
      return t.icmsTotalizers[0];
    case kIssSurcharges:
      return t.issTotalizers[0];
    case kIcmsCancellations:
      return t.icmsTotalizers[2];
    case kIssCancellations:
      return t.issTotalizers[2];
    case kIcmsNet:
      return t.icmsRateSum;
    case kIssNet:
      return t.issRateSum;
    case kIcmsGross:
      return t.icmsTotal;
    default:
      return t.issTotal;
  }
}

// A bounded copy of a record text (the records may lack a NUL in their width).
template <size_t N>
std::string Text(const char (&field)[N]) {
  return summary::Raw(field, N);
}

// The growth of a saved slot: 13 digits and a comma.
std::string Growth(const std::string& saved, const std::string& current) {
  char amount[32];
  FormatAmountDifference(amount, saved.c_str(), current.c_str());
  // Exactly 14 characters are taken, comma included; the list lengths depend on this fixed width.
  return std::string(amount, kAmountLength);
}
std::string SlotGrowth(int slot) {
  // Current returns a bare pointer, which has lost its array size, so the width bound is passed
  // explicitly here.
  return Growth(Text(SaleAccumulators()[slot]), summary::Raw(Current(slot), kAmountTextSize));
}

// The growth of the sum of a group's three totalisers (0 F, 1 N, 2 I of ICMS; 0 FS, 1 NS, 2 IS
// of ISS).
std::string GroupGrowth(bool iss, int group) {
  const SaleDocumentFields& fields = SaleDocument();
  const auto& saved = iss ? fields.issSpecialTotals[group] : fields.icmsSpecialTotals[group];
  const auto& current = iss ? Totals().issTotalizers : Totals().icmsTotalizers;
  char before[32];
  char after[32];
  FormatAmountSum(before, Text(saved[0]).c_str(), Text(saved[1]).c_str(), Text(saved[2]).c_str());
  // The first three totalisers are surcharges, discounts and cancellations, so the groups start at
  // 3: group 2 reads positions 9, 10 and 11.
  const int first = 3 + 3 * group;
  FormatAmountSum(after, Text(current[first]).c_str(), Text(current[first + 1]).c_str(),
                  Text(current[first + 2]).c_str());
  return Growth(before, after);
}

int64_t Value(const std::string& amount) {
  // Only the digits count, so the closing comma of a growth does no harm.
  return summary::DigitValue(summary::Digits(amount.c_str(), amount.size()));
}

// When a document is open, its registers are read again before the growths are taken.
void RefreshOpenDocument() {
  // The low four bits of the kind are zero when no document is open; the cached records are then
  // used as they are.
  if ((frame_device::OpenDocumentKind() & 0x0F) == 0) return;
  DeviceFacade* device = frame_device::Device();
  const CapacityRecord* capacities = frame_device::Capacities();
  if (device == nullptr || capacities == nullptr) return;
  // The current command is set before the read is issued, and the register selection then depends
  // on the model letter.
  CurrentCommand = kCommandReadRegisters;
  device->ReadRegisters(capacities->ModelLetter < 'G' ? "DE" : "D15E15");
}

void PutFixed(char* buffer, const std::string& text, size_t width) {
  if (buffer == nullptr) return;
  // A short text is padded with spaces and a long one is cut, so the caller gets exactly width
  // characters.
  for (size_t i = 0; i < width; ++i) buffer[i] = i < text.size() ? text[i] : ' ';
  // With the setting on, the buffer needs one byte more than the width.
  if (g_nulTerminateOutputs != 0) buffer[width] = '\0';
}

void PutList(char* buffer, const std::string& text) {
  // The copy has no length limit, so the caller's buffer must hold the whole list and its NUL.
  if (buffer != nullptr) std::memcpy(buffer, text.c_str(), text.size() + 1);
}

// The end of every query: the call line when the printer's data were read, else the error line
// with LastError 400 and -27.
int32_t Finish(const std::string& callLine, const char* errorLine) {
  if (frame_device::RecordsValidWord() == 0) {
    LogTextLine(errorLine);
    LastError = kCodePortError;
    return FinishQuery(-27);
  }
  LogTextLine(callLine.c_str());
  return FinishQuery(1);
}

std::string CallLine(const char* format, const std::string& answer) {
  char line[2200];
  std::snprintf(line, sizeof line, format, answer.c_str());
  return line;
}

int32_t AnswerGrowth(char* buffer, int slot, const char* callFormat, const char* errorLine) {
  LastError = 0;
  // Dropping the 14th character removes the comma that only the lists need.
  const std::string answer = SlotGrowth(slot).substr(0, 13);
  PutFixed(buffer, answer, 13);
  return Finish(CallLine(callFormat, answer), errorLine);
}

int32_t AnswerCancellations(char* buffer, bool iss, const char* callFormat, const char* errorLine) {
  LastError = 0;
  // Cancellations are derived, not read: gross growth less net growth less discounts. Growths of
  // 1000, 700 and 100 give 200, answered as 0000000000200.
  int64_t d = Value(SlotGrowth(iss ? kIssDiscounts : kIcmsDiscounts));
  int64_t g = Value(SlotGrowth(iss ? kIssGross : kIcmsGross));
  int64_t n = Value(SlotGrowth(iss ? kIssNet : kIcmsNet));
  // Growths that contradict each other, such as a net of 700 against a gross of 500, are all set
  // to zero and the answer is 13 zeros.
  if (d > n || n > g || d > g) d = g = n = 0;
  const std::string answer = summary::ZeroFilled(std::to_string(g - n - d), 13);
  PutFixed(buffer, answer, 13);
  return Finish(CallLine(callFormat, answer), errorLine);
}

// The per-rate growths placed at their places (RateAmountEntries, RateCodeEntries), then the
// plain or extended list.
std::string RateGrowthList(bool extended) {
  // Tax indices serve as places only when they are unique; otherwise two rates could claim the
  // same entry.
  const bool usable = TaxIndexesAreUnique(1);
  for (char* entry : RateAmountEntries) std::snprintf(entry, 50, "%s", "000000000000000000,");
  const SaleDocumentFields& fields = SaleDocument();
  int placed = 0;
  for (int iss = 0; iss < 2; ++iss) {
    for (int i = 0; i < kTaxPositions; ++i) {
      const std::string rate = iss != 0 ? Text(fields.issRates[i]) : Text(fields.icmsRates[i]);
      if (rate.empty()) continue;
      const std::string index = iss != 0 ? Text(fields.issCodes[i]) : Text(fields.icmsCodes[i]);
      const int32_t k = index.empty() ? 0 : ParseIntN(index.c_str(), 2);
      // Without a usable index the rate takes the next place in order of arrival, ICMS rates
      // before ISS ones.
      const int32_t p = !index.empty() && usable ? k : placed + 1;
      if (p < 1 || p > kRatePlaces) continue;
      // The code shows the rate's own index even when the place differs: with repeated indices, an
      // ICMS rate of index 7 placed third writes "007," into the third entry.
      std::snprintf(RateCodeEntries[p - 1], 5, iss != 0 ? "1%02d," : "0%02d,",
                    static_cast<int>(k >= 1 && k <= kRatePlaces ? k : p));
      const std::string saved = iss != 0 ? Text(fields.issBaseTotals[i]) : Text(fields.icmsBaseTotals[i]);
      const char* current = iss != 0 ? Totals().issRateTotals[i] : Totals().icmsRateTotals[i];
      // Tax digit, four rate digits and the growth make 19 characters, the width of the zero
      // entry. An ICMS rate of 1800 grown by 1234 gives "018000000000001234,".
      const std::string entry = std::string(iss != 0 ? "1" : "0") +
                                summary::ZeroFilled(summary::Digits(rate.c_str(), rate.size()), 4) +
                                Growth(saved, summary::Raw(current, kAmountTextSize));
      std::snprintf(RateAmountEntries[p - 1], 50, "%s", entry.c_str());
      ++placed;
    }
  }
  std::string list;
  for (int i = 0; i < 16; ++i) list += RateAmountEntries[i];
  static const char* const kGroups[6] = {"0FFFF", "0IIII", "0NNNN", "0FSFS", "0ISIS", "0NSNS"};
  // The list runs F, I, N but the totalisers are stored F, N, I, so the second and third groups
  // are swapped.
  static const int kGroupOf[6] = {0, 2, 1, 0, 2, 1};
  for (int g = 0; g < 6; ++g) list += kGroups[g] + GroupGrowth(g >= 3, kGroupOf[g]);
  if (extended) {
    for (int i = 16; i < kRatePlaces; ++i) list += RateAmountEntries[i];
    for (const char* code : RateCodeEntries) list += code;
  }
  if (!list.empty() && list.back() == ',') list.pop_back();
  return list;
}

}  // namespace

int32_t ValorAcrescimosUltimoCupom(char* buffer) {
  return AnswerGrowth(buffer, kIcmsSurcharges, "função:  ECF_ValorAcrescimosUltimoCupom(\"%.13s\")",
                      "ERRO DE COMUNICAÇÃO - ECF_ValorAcrescimosUltimoCupom()");
}

int32_t ValorDescontosUltimoCupom(char* buffer) {
  return AnswerGrowth(buffer, kIcmsDiscounts, "função:  ECF_ValorDescontosUltimoCupom(\"%.13s\")",
                      "ERRO DE COMUNICAÇÃO - ECF_ValorDescontosUltimoCupom()");
}

int32_t ValorCancelamentosUltimoCupom(char* buffer) {
  return AnswerCancellations(buffer, false, "função:  ECF_ValorCancelamentosUltimoCupom(\"%.13s\")",
                             "ERRO DE COMUNICAÇÃO - ECF_ValorCancelamentosUltimoCupom()");
}

int32_t ValorCancelamentosUltimoCupomISS(char* buffer) {
  return AnswerCancellations(buffer, true, "função:  ECF_ValorCancelamentosUltimoCupomISS(\"%.13s\")",
                             "ERRO DE COMUNICAÇÃO - ECF_ValorCancelamentosUltimoCupomISS()");
}

int32_t ValorAliquotaUltimoCupom(char* buffer) {
  // The request word sits in the output buffer, so it must be read before the answer overwrites
  // it.
  const bool extended = summary::AsksComplete(buffer);
  // RateGrowthList resets only the amounts; codes left by an earlier query have to be cleared
  // here.
  ResetRateCodeEntries();
  RefreshOpenDocument();
  LastError = 0;
  const std::string list = RateGrowthList(extended);
  PutList(buffer, list);
  // A muted call ends before Finish, leaving the log line and the validity check to the caller.
  if (MuteCallLog != 0) return 1;
  char line[2200];
  std::snprintf(line, sizeof line, "função:  ECF_ValorAliquotaUltimoCupom(%s\"%.1024s\")",
                extended ? kCompletePrefix : "", list.c_str());
  return Finish(line, "ERRO DE COMUNICAÇÃO - ECF_ValorAliquotaUltimoCupom()");
}

int32_t TotaisVenda(char* buffer) {
  const bool extended = summary::AsksComplete(buffer);
  RefreshOpenDocument();
  LastError = 0;
  if (buffer != nullptr) buffer[0] = '\0';
  ResetRateCodeEntries();
  static const int kOrder[10] = {kIcmsDiscounts,     kIssDiscounts,     kIcmsSurcharges, kIssSurcharges,
                                 kIcmsCancellations, kIssCancellations, kIcmsNet,        kIssNet,
                                 kIcmsGross,         kIssGross};
  std::string list;
  for (int slot : kOrder) list += SlotGrowth(slot);
  const SaleDocumentFields& fields = SaleDocument();
  int rates = 0;
  // Counting stops at the first empty rate of each tax; three ICMS and two ISS rates give "05,".
  for (int i = 0; i < kTaxPositions && fields.icmsRates[i][0] != '\0'; ++i) ++rates;
  for (int i = 0; i < kTaxPositions && fields.issRates[i][0] != '\0'; ++i) ++rates;
  char count[16];
  std::snprintf(count, sizeof count, "%02d,", rates);
  list += count;
  // Sized for the extended list, the longest one the inner call can write.
  char rateList[kRateGrowthListExtendedLength + 8] = "";
  // Muting keeps the inner query from logging a line of its own; the word must return to 0 or
  // later calls would skip their log and check.
  MuteCallLog = 1;
  ValorAliquotaUltimoCupom(rateList);
  MuteCallLog = 0;
  list += std::string(rateList) + ",";
  list += SlotGrowth(kNonFiscalDiscounts) + SlotGrowth(kNonFiscalSurcharges) +
          SlotGrowth(kNonFiscalCancellations);
  if (extended) {
    // Places 17 to 30 and the codes come from the tables the inner call has just filled, and here
    // they follow the non-fiscal growths.
    for (int i = 16; i < kRatePlaces; ++i) list += RateAmountEntries[i];
    for (const char* code : RateCodeEntries) list += code;
  }
  // Every piece appended above ends with a comma, so the last character can be dropped without a
  // test.
  list.pop_back();
  PutList(buffer, list);
  return Finish(CallLine(extended ? "função:  ECF_TotaisVenda(\"COMPLETO\" = \"%s\")"
                                  : "função:  ECF_TotaisVenda(\"%s\")",
                         list),
                "ERRO DE COMUNICAÇÃO - ECF_TotaisVenda()");
}
