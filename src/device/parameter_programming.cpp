// Parameter programming: what a parameter set holds and the printer lacks is sent with the
// programming commands on link A; the parameter file is refreshed from the printer's tables.
#include "device/parameter_programming.h"

#include <cstring>
#include <memory>

#include "device/device_facade.h"
#include "device/parameter_file.h"
#include "records/parameter_set.h"
#include "support/text_helpers.h"

// Moves parameters both ways between a parameter set and the printer. ApplyParameterSet compares
// the set with the printer's block, sends the one-time items first and goes on to the totalizers,
// rates and name tables once none of those is pending. Each table step completes a local copy and
// hands it to Programmer, which counts the answers and holds the overall result, so a refusal does
// not stop the later steps. ProgrammingScope keeps the line lock, link A and this flag in force
// meanwhile. StoreParameterFileFromDevice goes the other way, laying the printer's block over the
// old file's content before writing it back.
uint8_t ParameterProgrammingActive = 0;

namespace {

// The only firmware whose grand-total coding the library programs.
constexpr char kGtCodingFirmware[] = "01.00.03";
// Fiscal states of the printer's status.
constexpr uint16_t kFiscalStateNoMovement = 0;
// In this state tables can be extended, but one-time items are not sent and a requested
// replacement becomes an extension.
constexpr uint16_t kFiscalStateOpen = 1;
constexpr uint16_t kFiscalStateInitial = 3;  // one-time items and table replacement allowed

// Link A and the programming flag for the length of one application, restored on every way out.
class ProgrammingScope {
 public:
  explicit ProgrammingScope(DeviceFacade& device)
      : line_(device.LineExchangeLock()), device_(device), saved_(device.currentLink) {
    device_.currentLink = device_.linkA;
    ParameterProgrammingActive = 1;
  }
  // The body runs before the members are destroyed, so the old link is put back while line_ still
  // holds the lock. Moving line_ below the other members would also let the constructor read
  // currentLink before the lock is taken.
  ~ProgrammingScope() {
    device_.currentLink = saved_;
    ParameterProgrammingActive = 0;
  }
  // A copy would restore the link and clear the flag a second time, possibly in the middle of
  // another application.
  ProgrammingScope(const ProgrammingScope&) = delete;
  ProgrammingScope& operator=(const ProgrammingScope&) = delete;

 private:
  LineLockHold line_;  // taken first: link A is current only under it
  DeviceFacade& device_;
  CommandBase* saved_;
};

// Sends the programming commands through the facade's own operations (which eject a document
// left in the cheque station and give the cliché texts their attribute codes) and counts what
// the printer accepted.
struct Programmer {
  DeviceFacade& device;
  // Decided once, before the first command. ApplyParameterSet initialises this struct by position,
  // so device and this field must stay first and in this order.
  bool tablesAccepted;
  bool result = true;
  int32_t programmed = 0;

  // Counts a command's answer; a refusal makes the result false.
  void Count(int32_t answer) {
    if (answer == 0) {
      ++programmed;
    } else {
      result = false;
    }
  }

  // A table item: skipped, and the result false, while the printer's state refuses tables.
  template <typename Send>
  void TableItem(Send send) {
    // The callable is not run here, so nothing reaches the printer and programmed stays unchanged.
    // When it does run, it runs at once, which is why callers may capture their local tables by
    // reference.
    if (!tablesAccepted) {
      result = false;
      return;
    }
    Count(send());
  }
};

// The buffer needs one byte more than length for the terminator. Callers size it from the field
// plus one where the text may fill its field completely, and the returned pointer lets the call
// stand directly as a command argument.
const char* BoundedText(char* buffer, int32_t length, const char* field) {
  CopyBounded(buffer, field, length);
  return buffer;
}

// Each item is judged on its own not-programmed flag, so a refused one does not hold back the
// next. An item skipped for lack of data or for another firmware is not counted here; if its flag
// stays set, the caller's pending check makes the result false.
void ProgramOneTimeItems(Programmer& programmer, const ParameterSet& set, const CapacityRecord& capacity) {
  DeviceFacade& device = programmer.device;
  if (capacity.GtEncodingNotProgrammed != 0 && set.gtEncoding[0] != '\0' && device.block != nullptr) {
    char firmware[sizeof device.block->identification.firmwareVersion + 1];
    BoundedText(firmware, sizeof firmware - 1, device.block->identification.firmwareVersion);
    char coding[sizeof set.gtEncoding];
    if (std::strcmp(firmware, kGtCodingFirmware) == 0) {
      programmer.Count(device.Command22(BoundedText(coding, sizeof coding - 1, set.gtEncoding)));
    }
  }
  if (capacity.OperationParametersNotProgrammed == 1) {
    // Just the lowest bit of the two flags is passed on: a stored 2 is sent as 0, a stored 3 as 1.
    programmer.Count(device.ProgramarParametrosDiversos(set.extraDecimalFlag & 1, set.issDiscountFlag & 1,
                                                        set.quantityDecimals, 0, 0));
  }
  // Company name and address must both be present, while an empty trade name is accepted and sent
  // as it is.
  if (capacity.HeaderNotProgrammed != 0 && set.companyName[0] != '\0' && set.address[0] != '\0') {
    char company[sizeof set.companyName];
    char trade[sizeof set.tradeName];
    char address[sizeof set.address];
    programmer.Count(device.ProgramarCliche(BoundedText(company, sizeof company - 1, set.companyName),
                                            BoundedText(trade, sizeof trade - 1, set.tradeName),
                                            BoundedText(address, sizeof address - 1, set.address)));
  }
}

// The six counts travel in one command, so a single difference sends them together. Without
// replace a count can only grow: wanted 2, 1, 1 against present 1, 1, 3 sends 2, 1, 3 for those
// positions, because the larger one is taken. With replace the same input sends 2, 1, 1.
void ProgramNonTaxedTotalizers(Programmer& programmer, const ParameterSet& set, const ParameterBlock& printer,
                               bool replace) {
  const int16_t wanted[6] = {set.taxSubstitutionIcms, set.exemptIcms, set.notLeviedIcms,
                             set.taxSubstitutionIss,  set.exemptIss,  set.notLeviedIss};
  const int16_t present[6] = {printer.taxSubstitutionIcms, printer.exemptIcms, printer.notLeviedIcms,
                              printer.taxSubstitutionIss,  printer.exemptIss,  printer.notLeviedIss};
  int16_t values[6];
  bool send = false;
  for (int i = 0; i < 6; ++i) {
    if (replace) {
      send = send || wanted[i] != present[i];
      values[i] = wanted[i];
    } else {
      send = send || present[i] < wanted[i];
      values[i] = present[i] < wanted[i] ? wanted[i] : present[i];
    }
  }
  if (!send) return;
  programmer.TableItem([&] {
    return programmer.device.Command58(values[0], values[1], values[2], values[3], values[4], values[5]);
  });
}

// Adds the rates of one tax to the table, counted against the printer's capacity for that tax.
bool AddRates(TaxRateTable& table, const TaxRateTable& source, uint16_t printerCount, uint16_t capacity,
              uint8_t model, bool* added) {
  // Wider than the 16-bit parameters, so count + 1 below cannot wrap. With 14 rates present, a
  // capacity of 16 and three new ones, two are added and the third returns false; the two stay in
  // the table and added stays true, so they are still sent.
  int32_t count = printerCount;
  int32_t entries = source.count < TaxRateTable::kCapacity ? source.count : TaxRateTable::kCapacity;
  for (int32_t i = 0; i < entries; ++i) {
    char rate[sizeof source.rates[i] + 1];
    BoundedText(rate, sizeof rate - 1, source.rates[i]);
    // Known rates are passed over before the capacity test, so a full printer that already has
    // every wanted rate is not reported as a failure. This also drops a rate repeated within the
    // set.
    if (table.Find(rate, model) != kNotFound) continue;
    if (count + 1 > capacity) return false;
    if (table.Add(rate, model)) {
      ++count;
      *added = true;
    }
  }
  return true;
}

// Both taxes share one table and one command, though each has its own capacity. Running out of
// room for ICMS rates makes the result false but still lets the ISS rates be tried.
void ProgramTaxRates(Programmer& programmer, const ParameterSet& set, const ParameterBlock& printer,
                     const CapacityRecord& capacity, bool replace) {
  uint8_t model = capacity.ModelLetter;
  TaxRateTable table;
  if (replace) {
    table.Clear();
  } else {
    table = printer.icmsRates.Merged(printer.issRates, model);
  }
  bool added = false;
  if (!AddRates(table, set.icmsRates, capacity.IcmsRateCount, capacity.IcmsRateCapacity, model, &added)) {
    programmer.result = false;
  }
  if (!AddRates(table, set.issRates, capacity.IssRateCount, capacity.IssRateCapacity, model, &added)) {
    programmer.result = false;
  }
  // A replacement is sent even when nothing was added, since removing the printer's old entries is
  // itself a change.
  if (added || replace)
    programmer.TableItem([&] { return programmer.device.ProgramaTabelaAliquotas(&table); });
}

// Works on a copy, so the printer's block in the device is not altered here. Entries are matched
// by name alone: one that the printer already has under another kind is left as it is. When the
// table is full the loop stops, but the entries that did fit are still sent.
void ProgramPaymentMethods(Programmer& programmer, const ParameterSet& set, const ParameterBlock& printer,
                           uint16_t capacity, bool replace) {
  PaymentMethodTable table = printer.paymentMethods;
  if (replace) table.Clear();
  bool added = false;
  int32_t entries = set.paymentMethods.count < PaymentMethodTable::kCapacity ? set.paymentMethods.count
                                                                             : PaymentMethodTable::kCapacity;
  for (int32_t i = 0; i < entries; ++i) {
    const PaymentMethodEntry& entry = set.paymentMethods.entries[i];
    char name[sizeof entry.name + 1];
    BoundedText(name, sizeof name - 1, entry.name);
    if (table.Find(name) != kNotFound) continue;
    if (table.count >= capacity) {
      programmer.result = false;
      break;
    }
    if (table.Add(name, entry.kind)) added = true;
  }
  if (added || replace) {
    programmer.TableItem([&] { return programmer.device.ProgramaTabelaFormasPagamento(&table); });
  }
}

void ProgramNonFiscalTotalizers(Programmer& programmer, const ParameterSet& set,
                                const ParameterBlock& printer, uint16_t capacity, bool replace) {
  NonFiscalTotalizerTable table = printer.nonFiscalTotalizers;
  if (replace) table.Clear();
  bool added = false;
  int32_t entries = set.nonFiscalTotalizers.count < NonFiscalTotalizerTable::kCapacity
                        ? set.nonFiscalTotalizers.count
                        : NonFiscalTotalizerTable::kCapacity;
  for (int32_t i = 0; i < entries; ++i) {
    const NonFiscalTotalizerEntry& entry = set.nonFiscalTotalizers.entries[i];
    char name[sizeof entry.name + 1];
    BoundedText(name, sizeof name - 1, entry.name);
    // Name and sign together identify an entry, so the sign must be passed here as well as in Add.
    if (table.Find(name, entry.sign) != kNotFound) continue;
    if (table.count >= capacity) {
      programmer.result = false;
      break;
    }
    // Any sign other than '-' and '&' is stored as '+', a blank or zero byte included.
    if (table.Add(name, entry.sign == '-' ? '-' : entry.sign == '&' ? '&' : '+')) added = true;
  }
  if (added || replace) {
    programmer.TableItem([&] { return programmer.device.ProgramaTabelaTotalizadoresNaoFiscais(&table); });
  }
}

void ProgramManagementReports(Programmer& programmer, const ParameterSet& set, const ParameterBlock& printer,
                              uint16_t capacity, bool replace) {
  ManagementReportTable table = printer.managementReports;
  if (replace) table.Clear();
  bool added = false;
  int32_t entries = set.managementReports.count < ManagementReportTable::kCapacity
                        ? set.managementReports.count
                        : ManagementReportTable::kCapacity;
  for (int32_t i = 0; i < entries; ++i) {
    char name[ManagementReportTable::kNameLength + 1];
    BoundedText(name, ManagementReportTable::kNameLength, set.managementReports.entries[i].name);
    if (table.Find(name) != kNotFound) continue;
    if (table.count >= capacity) {
      programmer.result = false;
      break;
    }
    if (table.Add(name)) added = true;
  }
  if (added || replace) {
    programmer.TableItem([&] { return programmer.device.ProgramaTabelaRelatoriosGerenciais(&table); });
  }
}

}  // namespace

// The checks before the scope return without touching the link or the flag. From there on the line
// lock is held until the return, so the report and parametersChangedHook also run under it, on
// link A and with the flag still set.
bool ApplyParameterSet(DeviceFacade& device, const ParameterSet* set, uint32_t options) {
  if (set == nullptr || device.printerConnected == 0 || device.driver == nullptr ||
      device.parameters == nullptr) {
    return false;
  }
  if (device.driver->GetProtocolKind() != kMfdProtocolKind) return false;
  const ParameterBlock& printer = *device.parameters;
  const CapacityRecord& capacity = device.statusArea.capacity;
  // A set without a CNPJ passes for any printer. The comparison is limited to the field's size, so
  // the printer's copy needs no terminator.
  if (set->userCnpj[0] != '\0' &&
      std::strncmp(set->userCnpj, printer.userCnpj, sizeof printer.userCnpj) != 0) {
    return false;
  }
  if (capacity.ProgrammingBlocked != 0) return false;

  ProgrammingScope scope(device);
  // Copied before the first command, so one state governs the whole run even if the answers update
  // the status area.
  uint16_t fiscalState = device.statusArea.FiscalState;
  Programmer programmer{
      device, fiscalState == kFiscalStateOpen || fiscalState == kFiscalStateInitial ||
                  (fiscalState == kFiscalStateNoMovement && device.statusArea.StatusFlags.flag1 != 0)};
  if (fiscalState == kFiscalStateInitial) ProgramOneTimeItems(programmer, *set, capacity);
  // The one-time items come before any table: the printer refuses tables without them.
  bool oneTimePending = capacity.GtEncodingNotProgrammed != 0 ||
                        capacity.OperationParametersNotProgrammed != 0 || capacity.HeaderNotProgrammed != 0;
  // The flags are read after the one-time items, through a reference into the status area, so an
  // update made there by their answers counts in this same call.
  if (!oneTimePending) {
    bool replace = (options & kApplyReplaceTables) != 0 && fiscalState == kFiscalStateInitial;
    ProgramNonTaxedTotalizers(programmer, *set, printer, replace);
    ProgramTaxRates(programmer, *set, printer, capacity, replace);
    ProgramPaymentMethods(programmer, *set, printer, capacity.PaymentMethodCapacity, replace);
    ProgramNonFiscalTotalizers(programmer, *set, printer, capacity.NonFiscalTotalizerCapacity, replace);
    ProgramManagementReports(programmer, *set, printer, capacity.ManagementReportCapacity, replace);
    if (programmer.programmed > 0 && (options & kApplyPrintReport) != 0) {
      device.ImprimeConfiguracoesImpressora();
    }
  } else {
    // One-time items may have been accepted all the same; the hook below is then called although
    // the result is false.
    programmer.result = false;
  }
  if (programmer.programmed > 0 && device.parametersChangedHook != nullptr)
    device.parametersChangedHook(&device);
  return programmer.result;
}

bool StoreParameterFileFromDevice(DeviceFacade& device, const char* fileInUse) {
  if (device.printerConnected == 0 || device.parameters == nullptr) return false;
  const ParameterBlock& printer = *device.parameters;
  std::unique_ptr<ParameterSet> scratch(new ParameterSet());
  // The default file's name comes from the user's CNPJ.
  std::memcpy(scratch->userCnpj, printer.userCnpj, sizeof scratch->userCnpj);
  // The read replaces the whole set, so the CNPJ copied above serves only to form the default
  // name. The name it stores is the one WriteOwnParameterFile uses at the end, even after a failed
  // read.
  bool read = ReadParameterFileText(scratch.get(), fileInUse != nullptr ? fileInUse : "");

  std::unique_ptr<ParameterSet> kept(new ParameterSet());
  // After a failed read the tables hold just defaults, which must not be merged into the
  // printer's.
  if (read) {
    kept->paymentMethods = scratch->paymentMethods;
    kept->managementReports = scratch->managementReports;
    kept->nonFiscalTotalizers = scratch->nonFiscalTotalizers;
    kept->icmsRates = scratch->icmsRates;
    kept->issRates = scratch->issRates;
  }
  // Overwrites the block part of the set, tables included, which is why the file's tables were
  // saved in kept first. What lies beyond the block keeps the file's values.
  std::memcpy(static_cast<ParameterBlock*>(scratch.get()), &printer, kParameterBlockSize);
  if (read) {
    uint8_t model = device.statusArea.capacity.ModelLetter;
    // The printer's entries are the base and the file's are merged into them; the reverse order
    // would make the old file the base.
    scratch->paymentMethods.Merge(kept->paymentMethods);
    scratch->managementReports.Merge(kept->managementReports);
    scratch->nonFiscalTotalizers.Merge(kept->nonFiscalTotalizers);
    scratch->icmsRates.Merge(kept->icmsRates, model);
    scratch->issRates.Merge(kept->issRates, model);
  }
  // Cleared first, so that without the adapter the text ends up empty instead of keeping the old
  // file's.
  std::memset(scratch->receiptText, 0, sizeof scratch->receiptText);
  std::memset(scratch->voucherText, 0, sizeof scratch->voucherText);
  if (device.family2 != nullptr)
    CopyBounded(scratch->receiptText, device.family2->message, kFamilyMessageLength);
  if (device.family3 != nullptr)
    CopyBounded(scratch->voucherText, device.family3->message, kFamilyMessageLength);
  std::memset(scratch->applicationId, 0, sizeof scratch->applicationId);
  CopyBounded(scratch->applicationId, device.statusArea.ApplicationIdText, sizeof scratch->applicationId - 1);
  return WriteOwnParameterFile(scratch.get());
}
