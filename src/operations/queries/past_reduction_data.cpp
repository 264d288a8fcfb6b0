// The data of a past reduction: the reduction rebuilt into the snapshot, then its fields written
// by the rules of the record (rates placed by their index, non-fiscal totalisers by their legend
// numbers, amounts by their significant digits so that fixed fields keep their decimals).
#include "operations/queries/past_reduction_data.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_device.h"
#include "frame/legend_tables.h"
#include "frame/reduction_rebuild.h"
#include "frame/result_mapping.h"
#include "operations/files/summary_fields.h"
#include "operations/operation_log.h"
#include "operations/queries/last_receipt_totals.h"
#include "operations/sale/argument_fields.h"
#include "support/library_codes.h"
#include "support/text_helpers.h"

namespace {

using summary::Digits;
using summary::LeftAligned;
using summary::Raw;
using summary::Significant;
using summary::ZeroFilled;

// Answers one past reduction as a single comma-separated text. DadosReducaoMFD checks its
// arguments and the printer, has the reduction rebuilt into SnapshotBuffer and hands that buffer
// to PastReductionRecord, which appends fixed-width fields in a strict order. On the way
// PlaceRates fills the shared tables RateCodeEntries and RateAmountEntries, and the extended
// record reads the codes back from the first of them, so the reset at the start and the placing
// must both come before that tail. NoData and Refused set LastError and close the failing paths
// that use them.
constexpr int kAreaSize = 3000;
constexpr int kClearedArea = 2000;
constexpr int kPlaces = kRatePlaces;
constexpr int kTableEntries = 31;
constexpr int kNonFiscalSlots = 30;
constexpr int kListedPositions = 28;
constexpr int kSangriaPosition = 28;
constexpr int kSuprimentoPosition = 29;
constexpr int kPaymentForms = 20;
constexpr int32_t kCodeCrzOutOfRange = -4;
constexpr int32_t kCodeMatrixNotOffered = -999;
constexpr int32_t kCodeMissingArgument = -90;

// Reduces the field to its significant digits before padding, so that an amount of 1234 comes out
// as "00000000001234" whatever the width of the stored field.
std::string Amount(const char* field, size_t size) {
  return ZeroFilled(Significant(field, size), 14);
}
template <size_t N>
std::string Amount(const char (&field)[N]) {
  return Amount(field, N);
}

std::string Counter(const DeviceSnapshot& s, int slot) {
  return ZeroFilled(Raw(s.counters.Slot(slot), kCounterSlotSize), 6) + ",";
}

// A name for the record: cut to its width, commas turned into blanks.
std::string NameText(const char* text, size_t size) {
  std::string name = Raw(text, size);
  for (char& c : name) {
    // A comma inside a name would read as a field separator and shift the fields after it.
    if (c == ',') c = ' ';
  }
  return name;
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The two passes over the same places: the totals (14 digits) and the rates ("T1800").
struct PlacedRates {
  std::string totals[kPlaces];
  std::string rates[kPlaces];
};

// Puts one rate table into the places. With unique indexes a rate goes to the place of its own
// index; otherwise, or when it has no index, it takes the place after the number placed so far.
// The count is shared by both tables, so ISS rates placed by order follow the ICMS ones.
void PlaceTable(const TaxRateTable& table, const char (*totals)[kAmountTextSize], bool iss, bool unique,
                int32_t* count, PlacedRates* placed) {
  for (int i = 0; i < kTableEntries; ++i) {
    const char* rate = table.rates[i];
    if (rate[0] == '\0') continue;
    const bool indexed = table.indexCodes[i][0] != '\0';
    const int32_t k = indexed ? ParseIntN(table.indexCodes[i], 2) : 0;
    // With two rates already placed and index "05", p is 5 when the indexes are unique and 3 when
    // they are not.
    const int32_t p = indexed && unique ? k : *count + 1;
    // A rate whose place falls outside the table is dropped and is not counted, so it uses up no
    // place.
    if (p < 1 || p > kPlaces) continue;
    ++*count;
    // The code keeps the rate's own index when that is in range, even if the rate was placed by
    // order: index 5 gives "005," for ICMS and "105," for ISS. The comma is part of the entry, and
    // the extended record relies on it as the separator.
    char code[8];
    std::snprintf(code, sizeof code, iss ? "1%02d," : "0%02d,",
                  static_cast<int>(k >= 1 && k <= kPlaces ? k : p));
    CopyBounded(RateCodeEntries[p - 1], code, static_cast<int32_t>(sizeof RateCodeEntries[0]) - 1);
    placed->totals[p - 1] = Amount(totals[i]);
    // The letter is the first character, or the third when the first is not a letter. The digits
    // are taken from the second character on, cut to four and zero-filled, which keeps the text at
    // five characters.
    const char letter = IsLetter(rate[0]) ? rate[0] : rate[2];
    const std::string digits = Digits(rate + 1, sizeof table.rates[i] - 1);
    char text[8];
    std::snprintf(text, sizeof text, "%c%s", letter, ZeroFilled(digits.substr(0, 4), 4).c_str());
    placed->rates[p - 1] = text;
  }
}

// Unused places start as 14 zeros and as a blank with four zeros, so each place has its full width
// in the record even when no rate lands there.
PlacedRates PlaceRates(const DeviceSnapshot& s) {
  PlacedRates placed;
  for (int i = 0; i < kPlaces; ++i) {
    placed.totals[i] = std::string(14, '0');
    placed.rates[i] = " 0000";
  }
  const bool unique = TaxIndexesAreUnique(0);
  int32_t count = 0;
  PlaceTable(s.parameterSet.icmsRates, s.totals.icmsRateTotals, false, unique, &count, &placed);
  PlaceTable(s.parameterSet.issRates, s.totals.issRateTotals, true, unique, &count, &placed);
  // The place tables are left holding the second pass.
  for (int i = 0; i < kPlaces; ++i) CopyBounded(RateAmountEntries[i], placed.rates[i].c_str(), 49);
  return placed;
}

// Joins the half-open range from..to-1 without separators; the caller adds the comma that ends the
// group.
std::string Joined(const std::string* fields, int from, int to) {
  std::string text;
  for (int i = from; i < to; ++i) text += fields[i];
  return text;
}

// The first slot of a legend position among the slots before the first one without a name (and
// below the snapshot's non-fiscal capacity); -1 when none.
int SpecialSlot(const DeviceSnapshot& s, int32_t position) {
  const int capacity = s.statusArea.capacity.NonFiscalTotalizerCapacity;
  for (int slot = 0; slot < capacity && slot < kNonFiscalSlots; ++slot) {
    if (s.parameterSet.nonFiscalTotalizers.At(slot).name[0] == '\0') break;
    // The position comes from the legend tables, so the result depends on the legend parameters
    // that DadosReducaoMFD sets around the building of the record.
    if (CnfIndexOfSlot(0, slot, kNonFiscalSlots) == position) return slot;
  }
  return -1;
}

std::string SpecialName(const DeviceSnapshot& s, int slot) {
  // A missing totaliser still takes its 15 blanks and comma, so the fields after it do not move.
  if (slot < 0) return std::string(15, ' ') + ",";
  const NonFiscalTotalizerEntry& e = s.parameterSet.nonFiscalTotalizers.At(slot);
  return LeftAligned(NameText(e.name, sizeof e.name), 15) + ",";
}

// Builds the record by appending. The widths and order add up to the lengths declared in the
// header, 2530 for the plain record, so a changed width or an added field must be matched there
// and moves everything after it.
std::string PastReductionRecord(const DeviceSnapshot& s, const char* firstDocument,
                                const char* initialGrandTotal, bool extended) {
  const IdentificationRecord& id = s.identification;
  const ParameterBlock& p = s.parameterSet;
  const TotalsRecord& t = s.totals;
  std::string r;
  r += LeftAligned(Raw(id.brand), 20) + ",";
  r += LeftAligned(Raw(id.modelName), 20) + ",";
  r += LeftAligned(Raw(id.printerType), 7) + ",";
  r += LeftAligned(Raw(id.fabricationNumber, 20), 20) + ",";
  // The character after the 20 of the fabrication number is written as a field of its own, as a
  // blank when it is not a letter.
  const char mark = id.fabricationNumber[20];
  r += std::string(1, IsLetter(mark) ? mark : ' ') + ",";
  r += LeftAligned(Digits(p.userCnpj), 14) + ",";
  r += LeftAligned(Digits(p.userIe), 14) + ",";
  r += LeftAligned(NameText(p.companyName, sizeof p.companyName), 40) + ",";
  r += LeftAligned(NameText(p.address, sizeof p.address), 120) + ",";
  r += LeftAligned(Raw(p.ecfNumber), 3) + ",";
  r += Counter(s, kCroSlot);
  r += Counter(s, kCrzSlot);
  r += ZeroFilled(Raw(firstDocument, 7), 6) + ",";
  r += Counter(s, kCooSlot);
  r += Counter(s, kGnfSlot);
  r += Counter(s, kCcfSlot);
  r += Counter(s, kManagementReportsSlot);
  r += Counter(s, kDetailTapeSlot);
  r += Counter(s, kCancelledNonFiscalSlot);
  r += Counter(s, kCancelledReceiptsSlot);
  r += Counter(s, kCdcSlot);
  r += ZeroFilled(Significant(initialGrandTotal, kAmountTextSize), 18) + ",";
  r += ZeroFilled(Significant(t.grandTotal), 18) + ",";

  const PlacedRates placed = PlaceRates(s);
  // Only the first 16 places belong to the plain record; the remaining ones are appended by the
  // extended part at the end.
  r += Joined(placed.totals, 0, 16) + ",";
  using summary::Group;
  for (Group g : {Group::I, Group::N, Group::F, Group::IS, Group::NS, Group::FS})
    r += ZeroFilled(summary::GroupSum(s, g), 14) + ",";
  constexpr int kSurcharges = 0;
  constexpr int kDiscounts = 1;
  constexpr int kCancellations = 2;
  // The record wants discounts, surcharges, cancellations, while the totaliser arrays hold them at
  // 1, 0 and 2; each kind gives its ICMS amount and then its ISS amount.
  for (int which : {kDiscounts, kSurcharges, kCancellations}) {
    r += Amount(t.icmsTotalizers[which]) + ",";
    r += Amount(t.issTotalizers[which]) + ",";
  }

  std::string amounts[kListedPositions];
  std::string names[kNonFiscalSlots];
  for (std::string& a : amounts) a = std::string(14, '0');
  for (std::string& n : names) n = std::string(15, ' ');
  for (int slot = 0; slot < kNonFiscalSlots; ++slot) {
    const int32_t position = CnfIndexOfSlot(0, slot, kNonFiscalSlots);
    // Positions 28 and 29 are skipped here. Their entries in names stay blank, and their amounts
    // and names are written as separate fields through SpecialSlot.
    if (position < 0 || position >= kListedPositions) continue;
    amounts[position] = Amount(t.nonFiscalAmounts[slot]);
    const NonFiscalTotalizerEntry& e = p.nonFiscalTotalizers.At(slot);
    names[position] = LeftAligned(NameText(e.name, sizeof e.name), 15);
  }
  r += Joined(amounts, 0, kListedPositions) + ",";
  const int sangria = SpecialSlot(s, kSangriaPosition);
  const int suprimento = SpecialSlot(s, kSuprimentoPosition);
  r += (sangria >= 0 ? Amount(t.nonFiscalAmounts[sangria]) : std::string(14, '0')) + ",";
  r += (suprimento >= 0 ? Amount(t.nonFiscalAmounts[suprimento]) : std::string(14, '0')) + ",";
  char work[48];
  // The gross is the stored sum with cancellations and discounts added back: 10000, 500 and 200
  // give "00000000010700". A negative result is written as zero.
  const int64_t grossNonFiscal = ParseAmountInto(work, t.nonFiscalSum) +
                                 ParseAmountInto(work, t.nonFiscalCancellations) +
                                 ParseAmountInto(work, t.nonFiscalDiscounts);
  r += ZeroFilled(std::to_string(grossNonFiscal > 0 ? grossNonFiscal : 0), 14) + ",";
  // These totals are walked as plain pointers, which lose their array size, so the size is passed
  // explicitly.
  for (const char* total : {t.grossSales, t.icmsTotal, t.issTotal, t.icmsRateSum, t.issRateSum,
                            t.nonFiscalCancellations, t.nonFiscalDiscounts, t.nonFiscalSurcharges})
    r += Amount(total, kAmountTextSize) + ",";
  // The twenty amounts run together without commas; the names further down follow the same order,
  // and "TROCO" there names the change amount that follows here.
  for (int i = 0; i < kPaymentForms; ++i) r += Amount(t.paymentAmounts[i]);
  r += "," + Amount(t.change) + ",";
  r += Joined(placed.rates, 0, 16) + ",";
  r += Joined(names, 0, kNonFiscalSlots) + ",";
  r += SpecialName(s, sangria);
  r += SpecialName(s, suprimento);
  for (int i = 0; i < kPaymentForms; ++i) {
    const PaymentMethodEntry& e = p.paymentMethods.entries[i];
    r += LeftAligned(NameText(e.name, sizeof e.name), 15);
  }
  r += "," + LeftAligned("TROCO", 15) + ",";
  // The date is read from SnapshotBuffer itself and not from s, so the caller must pass that same
  // buffer as s.
  r += summary::ShortDate(SnapshotMovementDate(&SnapshotBuffer));
  if (!extended) return r;
  r += "," + Joined(placed.totals, 16, kPlaces);
  r += "," + Joined(placed.rates, 16, kPlaces) + ",";
  for (int i = 0; i < kPlaces; ++i) r += Raw(RateCodeEntries[i], sizeof RateCodeEntries[i]);
  // Each code filled by PlaceTable ends in a comma; the last one is removed so the record does not
  // end in a separator.
  if (!r.empty() && r.back() == ',') r.pop_back();
  return r;
}

int32_t NoData(const char* crz) {
  LogFormattedLine("função:  ECF_DadosReducaoMFD(\"%s\",\"\")", crz);
  LogFormattedLine("%s = %.7s", "ERRO DE COMUNICAÇÃO - sem dados da redução", crz);
  LastError = kCodePortError;
  // The line state is read again here: 0 when the printer still answers, -27 when it does not.
  return FinishQuery(frame_device::OnLineWord() != 0 ? 0 : -27);
}

int32_t Refused(const char* line, int32_t code) {
  LogTextLine(line);
  LastError = code;
  return FinishQuery(-2);
}

}  // namespace

int32_t DadosReducaoMFD(const char* crz, char* out) {
  // The request word is read from the same area that receives the answer, so it must be tested
  // before the area is cleared below.
  const bool extended = summary::AsksComplete(out);
  ResetRateCodeEntries();
  if (out != nullptr) std::memset(out, 0, kClearedArea);
  if (crz == nullptr)
    return Refused("ERRO: CODIGO 90  = CRZ NÃO PODE SER NULL (arg1)- ECF_DadosReducaoMFD()",
                   kCodeMissingArgument);
  if (out == nullptr) {
    return Refused(
        "ERRO: CODIGO 90  = Area que recebe os dados NÃO PODE SER NULL (arg2)- ECF_DadosReducaoMFD()",
        kCodeMissingArgument);
  }
  if (IsMatrixPrinter()) {
    LogTextLine("função:  ECF_DadosReducaoMFD() - matricial nao implementado");
    LastError = kCodeMatrixNotOffered;
    return -30;
  }
  if (frame_device::OnLineWord() == 0) return NoData(crz);
  // Only the numeric value counts, so "0045" and "45" name the same reduction. A text worth 0 is
  // refused below.
  const int64_t n = summary::DigitValue(Digits(crz, std::strlen(crz) + 1));
  DeviceFacade* device = frame_device::Device();
  // Without a device or its data the highest counter is 0, and any request is then refused as out
  // of range.
  const int64_t printerCrz =
      device != nullptr && device->block != nullptr
          ? summary::DigitValue(Raw(device->block->counters.Slot(kCrzSlot), kCounterSlotSize))
          : 0;
  if (n == 0 || n > printerCrz) {
    LogFormattedLine("ERRO: CODIGO 54  = CRZ INVALIDO - ECF_DadosReducaoMFD(\"%s\",\"\")", crz);
    LastError = kCodeCrzOutOfRange;
    return FinishQuery(-2);
  }
  LastError = 0;
  UpdateDataFileNames();
  char initialGrandTotal[kAmountTextSize] = "";
  // A negative result means the initial grand total could not be recovered, 0 that there are no
  // data, and 2 is passed on to the caller as the return value; other positive results become 1.
  const int32_t r = RecoverReductionData(crz, &SnapshotBuffer, initialGrandTotal);
  if (r < 0) {
    LogFormattedLine(
        "%s = %.7s",
        "GRANDE TOTAL NAO PODE SER RECUPERADO - COMANDO NAO IMPLEMENTACAO NA VERSAO DO ECF MFD (VERSAO "
        "ANTIGA) - DADOS RESTANTES DISPONIVEIS.  CRZ",
        crz);
    return FinishQuery(-30);
  }
  // A snapshot with no non-fiscal capacity counts as not rebuilt, even when the recovery reported
  // success.
  if (r == 0 || SnapshotBuffer.statusArea.capacity.NonFiscalTotalizerCapacity == 0) return NoData(crz);
  // The first document of the reduction is known for the printer's last one: the document data
  // keep the first number of the period that its Z closed.
  char firstDocument[8] = "000000";
  if (n == printerCrz) CopyBounded(firstDocument, DocumentData.firstDocumentNumber, 6);
  // The legend lookups must see the parameters of the rebuilt reduction while the record is built.
  // The setting is shared, so it is reset right after, with no return in between.
  SetDocumentLegendParameters(&SnapshotBuffer.parameterSet);
  std::string record = PastReductionRecord(SnapshotBuffer, firstDocument, initialGrandTotal, extended);
  SetDocumentLegendParameters(nullptr);
  CopyBounded(out, record.c_str(), kAreaSize - 2);
  // Taken back from the area so that the log shows the text and length the caller received.
  record = out;
  LogFormattedLine("função:  ECF_DadosReducaoMFD(%s\"%s\",\"%s\")    (= %d bytes)",
                   extended ? "\"COMPLETO\" = " : "", crz, record.c_str(), static_cast<int>(record.size()));
  return FinishQuery(r == 2 ? 2 : 1);
}
