// The partial totalisers and the last-reduction data: the tax rates placed by their positions,
// the special totals summed, the non-fiscal totalisers placed by their legend numbers.
#include "operations/queries/last_reduction_data.h"

#include <cstring>
#include <string>

#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_device.h"
#include "frame/legend_tables.h"
#include "frame/reduction_rebuild.h"
#include "frame/result_mapping.h"
#include "operations/files/summary_fields.h"
#include "operations/operation_log.h"
#include "operations/sale/argument_fields.h"
#include "support/library_codes.h"
#include "support/text_helpers.h"

namespace {

using summary::Raw;
using summary::Significant;
using summary::ZeroFilled;

constexpr int kPositions = 30;
// One more than kPositions, so a walk can meet a 31st entry. PlaceEntry drops an entry whose
// position comes out above 30.
constexpr int kTableEntries = 31;
constexpr int kNonFiscalSlots = 30;
constexpr int kListedTotalizers = 9;
constexpr int kSangriaPosition = 28;
constexpr int kSuprimentoPosition = 29;
constexpr char kCompletePrefix[] = "\"COMPLETO\" = ";

// The rate slots of one record: the rates (four digits), the totals (14 digits) and the codes.
struct RateSlots {
  // The defaults fix the widths: 4, 14 and 4 characters per position. Unused positions therefore
  // still take their room, and the joined lists keep their length, such as 16 * 14 = 224
  // characters for the first sixteen totals.
  std::string rates[kPositions];
  std::string totals[kPositions];
  std::string codes[kPositions];
  RateSlots() {
    for (int i = 0; i < kPositions; ++i) {
      rates[i] = "0000";
      totals[i] = std::string(14, '0');
      codes[i] = "   ,";
    }
  }
};

// One table walked by the position rule: an entry is placed at its index when the indices are
// usable and it carries one, else after the entries placed so far.
struct RateWalk {
  bool usable;
  bool stopAtEmpty;  // the printer's tables end at their first empty entry
  int placed = 0;
};

// Chooses the position p and writes code, rate and total there. With usable indices an entry
// carrying 5 goes to position 5 with code "005," (ICMS) or "105," (ISS). Without them, and with
// two entries placed, it goes to position 3 but its code still reads 5. The walk is shared by the
// ICMS and ISS tables, so unindexed ISS entries continue after the ICMS ones.
void PlaceEntry(RateWalk* walk, RateSlots* slots, bool iss, int32_t carried, const char* rate,
                size_t rateSize, const char* total, size_t totalSize) {
  const int32_t p = carried != 0 && walk->usable ? carried : walk->placed + 1;
  // An entry outside 1 to 30 is left out and not counted in placed, so it does not shift the
  // entries that follow.
  if (p < 1 || p > kPositions) return;
  // The code keeps the carried number whenever it is a valid position, even if the entry itself
  // was placed by order; otherwise it shows the position.
  const int32_t k = carried >= 1 && carried <= kPositions ? carried : p;
  const int32_t codeSlot = walk->usable && carried != 0 ? p - 1 : walk->placed;
  if (codeSlot >= 0 && codeSlot < kPositions) {
    char code[8];
    std::snprintf(code, sizeof code, iss ? "1%02d," : "0%02d,", static_cast<int>(k));
    slots->codes[codeSlot] = code;
  }
  slots->rates[p - 1] = ZeroFilled(summary::RateDigits(rate, rateSize), 4);
  slots->totals[p - 1] = ZeroFilled(Significant(total, totalSize), 14);
  ++walk->placed;
}

// Returns 0 unless both characters are digits. PlaceEntry takes 0 as "no index", so an entry
// numbered "00" is placed by order.
int32_t TwoDigits(const char* text) {
  if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return 0;
  return (text[0] - '0') * 10 + (text[1] - '0');
}

// The printer's tables: the entries as the accessor gives them ("01T18,00" carries index 1).
void WalkPrinterTable(RateWalk* walk, RateSlots* slots, const TaxRateTable& table, bool iss,
                      const char (*totals)[kAmountTextSize], uint8_t modelLetter) {
  for (int i = 0; i < kTableEntries; ++i) {
    char entry[16];
    CopySized(entry, sizeof entry, table.At(i, modelLetter));
    if (entry[0] == '\0') break;
    // The tests run left to right, so the third character is looked at once the second is known
    // not to be the NUL. For "01T18,00" the index is 1 and the text handed on is "T18,00", with
    // the letter kept.
    const bool prefixed = entry[1] != '\0' && (entry[2] == 'T' || entry[2] == 'S') && entry[0] >= '0' &&
                          entry[0] <= '9' && entry[1] >= '0' && entry[1] <= '9';
    const int32_t carried = prefixed ? TwoDigits(entry) : 0;
    PlaceEntry(walk, slots, iss, carried, prefixed ? entry + 2 : entry, sizeof entry, totals[i],
               kAmountTextSize);
  }
}

// The snapshot's tables: an entry carries the index of its code when there is one.
void WalkSnapshotTable(RateWalk* walk, RateSlots* slots, const TaxRateTable& table, bool iss,
                       const char (*totals)[kAmountTextSize]) {
  for (int i = 0; i < kTableEntries; ++i) {
    // Empty entries are skipped rather than ending the walk, since the snapshot's table may have
    // gaps. The index i keeps pairing a rate with its own total.
    if (table.rates[i][0] == '\0') continue;
    const bool indexed = table.indexCodes[i][0] != '\0';
    const int32_t carried = indexed ? ParseIntN(table.indexCodes[i], 2) : 0;
    PlaceEntry(walk, slots, iss, carried, table.rates[i], sizeof table.rates[i], totals[i], kAmountTextSize);
  }
}

// Concatenates the half-open range [from, to) without separators; callers add the commas between
// groups.
std::string Joined(const std::string* fields, int from, int to) {
  std::string text;
  for (int i = from; i < to; ++i) text += fields[i];
  return text;
}

std::string Sum(const DeviceSnapshot& records, summary::Group group) {
  return ZeroFilled(summary::GroupSum(records, group), 14);
}

std::string Amount(const char* field, size_t size) {
  return ZeroFilled(Significant(field, size), 14);
}
// Takes the size from the array type, so a field is read by its declared length and needs no NUL.
template <size_t N>
std::string Amount(const char (&field)[N]) {
  return Amount(field, N);
}

// Copies the record into the caller's buffer (always NUL-terminated).
void Answer(char* buffer, const std::string& record) {
  // Copies the NUL too and has no size to check against: the caller's buffer must hold the record
  // length plus one, for instance 808 bytes for the extended partial totals.
  if (buffer != nullptr) std::memcpy(buffer, record.c_str(), record.size() + 1);
}

// The code slots end in a comma of their own, so an extended record closes with one too many: 808
// characters become the announced 807.
std::string WithoutFinalComma(std::string text) {
  if (!text.empty() && text.back() == ',') text.pop_back();
  return text;
}

// Without a device or its block it gives an all-zero snapshot with static lifetime, so the callers
// can build a full-length record without testing for null.
const DeviceSnapshot& PrinterRecords() {
  static const DeviceSnapshot none{};
  DeviceFacade* device = frame_device::Device();
  return device != nullptr && device->block != nullptr ? *device->block : none;
}

}  // namespace

int32_t VerificaTotalizadoresParciais(char* buffer) {
  // The buffer is input as well as output: the request must be read before Answer overwrites it.
  const bool extended = summary::AsksComplete(buffer);
  const DeviceSnapshot& records = PrinterRecords();
  const ParameterBlock* parameters = frame_device::Parameters();
  static const ParameterBlock kNoParameters{};
  const ParameterBlock& p = parameters != nullptr ? *parameters : kNoParameters;
  const CapacityRecord* capacities = frame_device::Capacities();
  const uint8_t modelLetter = capacities != nullptr ? capacities->ModelLetter : 0;
  const TotalsRecord& t = records.totals;

  RateSlots slots;
  RateWalk walk{TaxIndexesAreUnique(1), true};
  WalkPrinterTable(&walk, &slots, p.icmsRates, false, t.icmsRateTotals, modelLetter);
  WalkPrinterTable(&walk, &slots, p.issRates, true, t.issRateTotals, modelLetter);

  std::string nonFiscal[kListedTotalizers];
  for (std::string& amount : nonFiscal) amount = std::string(14, '0');
  std::string sangria(14, '0');
  std::string suprimento(14, '0');
  const uint16_t onLine = frame_device::OnLineWord();
  // The on-line word also serves as the slot count: 12 walks slots 0 to 11, while 0 or anything
  // from 30 up walks all 30.
  const int slotCount = onLine != 0 && onLine < kNonFiscalSlots ? onLine : kNonFiscalSlots;
  int placed = 0;
  bool sangriaFound = false;
  bool suprimentoFound = false;
  for (int slot = 0; slot < slotCount; ++slot) {
    const NonFiscalTotalizerEntry& entry = p.nonFiscalTotalizers.At(slot);
    if (entry.name[0] == '\0' || entry.sign == '&') continue;
    // The legend position decides the field, not the slot number: 28 and 29 go to the two special
    // amounts, 0 to 8 to the listed ones, and the rest are ignored.
    const int32_t position = CnfIndexOfSlot(kLegendSourcePrinter, slot, kNonFiscalSlots);
    if (position == kSangriaPosition) {
      sangria = Amount(t.nonFiscalAmounts[slot]);
      sangriaFound = true;
    } else if (position == kSuprimentoPosition) {
      suprimento = Amount(t.nonFiscalAmounts[slot]);
      suprimentoFound = true;
    } else if (position >= 0 && position < kListedTotalizers && placed < kListedTotalizers) {
      nonFiscal[position] = Amount(t.nonFiscalAmounts[slot]);
      ++placed;
    }
    // Both special amounts must have been found as well, because they may sit in slots after the
    // ninth listed totaliser.
    if (placed == kListedTotalizers && sangriaFound && suprimentoFound) break;
  }

  using summary::Group;
  // The sixteen totals run together with a single comma after them. The normal record adds up to
  // 224 + 1 + 45 + 126 + 49 = 445 characters.
  std::string record = Joined(slots.totals, 0, 16) + ",";
  record += Sum(records, Group::I) + "," + Sum(records, Group::N) + "," + Sum(records, Group::F) + ",";
  record += Joined(nonFiscal, 0, kListedTotalizers);
  record += "," + sangria + "," + suprimento + "," + ZeroFilled(Significant(t.grandTotal), 18);
  if (extended) {
    record +=
        "," + Sum(records, Group::IS) + "," + Sum(records, Group::NS) + "," + Sum(records, Group::FS) + ",";
    record += Joined(slots.totals, 16, kPositions) + "," + Joined(slots.codes, 0, kPositions);
  }
  record = WithoutFinalComma(record);
  Answer(buffer, record);
  LogFormattedLine("função:  ECF_VerificaTotalizadoresParciais(%s\"%.1024s\")",
                   extended ? kCompletePrefix : "", record.c_str());
  // The record has already been copied out at this point; a zero on-line word just changes the
  // result to 0 and sets LastError.
  if (onLine != 0) return FinishQuery(1);
  LogTextLine("ERRO DE COMUNICAÇÃO - ignorar o retorno dos totalizadores parciais.");
  LastError = kCodePortError;
  return FinishQuery(0);
}

namespace {

// A non-fiscal totaliser of the snapshot by its legend number: the first slot (names walked in
// order while they are not empty, up to the snapshot's non-fiscal capacity) at that position.
std::string SpecialTotalizer(const DeviceSnapshot& s, int32_t position) {
  // The capacity comes from the snapshot, so it is also capped at the 30 slots the table is walked
  // for. If no slot matches, the answer is fourteen zeros.
  const int capacity = s.statusArea.capacity.NonFiscalTotalizerCapacity;
  for (int slot = 0; slot < capacity && slot < kNonFiscalSlots; ++slot) {
    if (s.parameterSet.nonFiscalTotalizers.At(slot).name[0] == '\0') break;
    if (CnfIndexOfSlot(0, slot, kNonFiscalSlots) == position) return Amount(s.totals.nonFiscalAmounts[slot]);
  }
  return std::string(14, '0');
}

// Needs the snapshot's parameter set installed as the document legend parameters, which
// DadosUltimaReducao does around the call, because the position lookups with source 0 depend on
// it.
std::string LastReductionRecord(const DeviceSnapshot& s, bool extended) {
  const TotalsRecord& t = s.totals;
  const ParameterBlock& p = s.parameterSet;
  RateSlots slots;
  RateWalk walk{TaxIndexesAreUnique(0), false};
  WalkSnapshotTable(&walk, &slots, p.icmsRates, false, t.icmsRateTotals);
  WalkSnapshotTable(&walk, &slots, p.issRates, true, t.issRateTotals);

  std::string amounts[kListedTotalizers];
  std::string counters[kListedTotalizers];
  for (int i = 0; i < kListedTotalizers; ++i) {
    amounts[i] = std::string(14, '0');
    counters[i] = "0000";
  }
  int placed = 0;
  // Amount and counter are written together for a slot, so both lists share the same positions.
  // The walk ends after nine placements.
  for (int slot = 0; slot < kNonFiscalSlots && placed < kListedTotalizers; ++slot) {
    if (p.nonFiscalTotalizers.At(slot).name[0] == '\0') continue;
    const int32_t position = CnfIndexOfSlot(0, slot, kListedTotalizers);
    if (position < 0 || position >= kListedTotalizers) continue;
    amounts[position] = Amount(t.nonFiscalAmounts[slot]);
    const std::string counter =
        ZeroFilled(Raw(s.counters.Slot(kNonFiscalCounterSlot + slot), kCounterSlotSize), 6);
    // The counter is first filled to six digits and then loses its two leading ones: "000123"
    // gives "0123".
    counters[position] = counter.substr(2, 4);
    ++placed;
  }

  using summary::Group;
  constexpr int kSurcharges = 0;
  constexpr int kDiscounts = 1;
  constexpr int kCancellations = 2;
  std::string r = "00,";
  r += ZeroFilled(Significant(t.grandTotal), 18) + ",";
  r += Amount(t.icmsTotalizers[kCancellations]) + ",";
  r += Amount(t.icmsTotalizers[kDiscounts]) + ",";
  r += Joined(slots.rates, 0, 16) + ",";
  // The three group sums follow the sixteen totals without commas, unlike in
  // VerificaTotalizadoresParciais: 19 * 14 = 266 characters, then one comma.
  r += Joined(slots.totals, 0, 16) + Sum(s, Group::I) + Sum(s, Group::N) + Sum(s, Group::F) + ",";
  r += SpecialTotalizer(s, kSangriaPosition) + ",";
  r += SpecialTotalizer(s, kSuprimentoPosition) + ",";
  r += Joined(amounts, 0, kListedTotalizers) + ",";
  r += Joined(counters, 0, kListedTotalizers) + ",";
  const std::string coo = Raw(s.counters.Slot(kCooSlot), kCounterSlotSize);
  // The counter goes through a number before it is filled again to six digits, whereas the next
  // field is filled straight from the slot's text.
  r += ZeroFilled(std::to_string(summary::DigitValue(coo)), 6) + ",";
  r += ZeroFilled(Raw(s.counters.Slot(kGnfSlot), kCounterSlotSize), 6) + ",";
  char count[16];
  // The remainder keeps the field at two digits: 12 ICMS and 3 ISS rates give "15", and a sum of
  // 100 would give "00".
  std::snprintf(count, sizeof count, "%02d", static_cast<int>(p.icmsRates.count + p.issRates.count) % 100);
  r += std::string(count) + ",";
  // The date is read from the global SnapshotBuffer, not from s, so s must be that same snapshot
  // or the date would belong to another reduction.
  r += summary::ShortDate(SnapshotMovementDate(&SnapshotBuffer)) + ",";
  r += Amount(t.icmsTotalizers[kSurcharges]) + ",";
  // A constant field of zeros closes the normal record at 631 characters. It has no comma after
  // it, which is why the extended part begins by adding one.
  r += std::string(14, '0');
  if (!extended) return r;
  r += ",";
  r += Amount(t.issTotalizers[kCancellations]) + ",";
  r += Amount(t.issTotalizers[kDiscounts]) + ",";
  r += Amount(t.issTotalizers[kSurcharges]) + ",";
  r += Sum(s, Group::IS) + Sum(s, Group::NS) + Sum(s, Group::FS) + ",";
  r += Joined(slots.rates, 16, kPositions) + ",";
  r += Joined(slots.totals, 16, kPositions) + ",";
  r += Joined(slots.codes, 0, kPositions);
  return WithoutFinalComma(r);
}

}  // namespace

int32_t DadosUltimaReducao(char* buffer) {
  // Read first, because both outcomes overwrite the buffer.
  const bool extended = summary::AsksComplete(buffer);
  LastError = 0;
  UpdateDataFileNames();
  if (LoadLastReduction() != 1) {
    LogTextLine("função:  ECF_DadosUltimaReducao(\"\")");
    int32_t result = 0;
    if (IsMatrixPrinter()) {
      LogTextLine(
          "ECF MATRICIAL: IMPOSSIVEL RETORNAR VALORES - FALTA ARQUIVO \"DUVRAZ...TXT\" CRIADO NA ULTIMA "
          "REDUCAO Z");
      LastError = kCodeFileReadFailure;
      result = -1;
    } else {
      LogTextLine("ERRO DE COMUNICAÇÃO - sem dados retornados.");
      LastError = kCodePortError;
    }
    // The blanks have the normal length even when the extended record was asked for.
    Answer(buffer, std::string(kLastReductionLength, ' '));
    return FinishQuery(result);
  }
  // The legend numbers of the snapshot's totalisers come from the snapshot's own names.
  SetDocumentLegendParameters(&SnapshotBuffer.parameterSet);
  const std::string record = LastReductionRecord(SnapshotBuffer, extended);
  // Must follow the building of the record. Left installed, the snapshot's parameters would go on
  // answering later legend lookups.
  SetDocumentLegendParameters(nullptr);
  Answer(buffer, record);
  LogFormattedLine("função:  ECF_DadosUltimaReducao(%s\"%.1200s\")", extended ? kCompletePrefix : "",
                   record.c_str());
  return FinishQuery(1);
}
