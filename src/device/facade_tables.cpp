// The device's table operations: the table-programming operations, the operations that add one
// entry to a copy of a parameter-set table and send the copy, and the search of a sold item.
#include <cstring>
#include <string>

#include "device/device_facade.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace {

// Flag of a non-fiscal totaliser named without one: an income.
constexpr int32_t kIncomeSign = '+';
// Bits added to a totaliser's flag for the dot-matrix printers (bit 7 forces a new entry).
constexpr int32_t kMatrixTotalizerBits = 0xFF80;
// Fabrication numbers of the dot-matrix printers are at most this long.
constexpr size_t kMatrixFabricationLength = 9;
// Characters of a normalised quantity.
constexpr size_t kQuantityLength = 19;

// A quantity as the item records compare it: no leading zeros and, when it has decimals, no
// trailing zeros after the comma ("001,500" is "1,5", "12,00" is "12,").
std::string NormalisedQuantity(const char* quantity) {
  while (*quantity == '0') ++quantity;
  std::string text(quantity, strnlen(quantity, kQuantityLength));
  if (text.find(',') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
  }
  return text;
}

// A record's text field, which is not trusted to end inside the field.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

}  // namespace

// ---- the table-programming operations

int16_t DeviceFacade::ProgramaTabelaAliquotas(const TaxRateTable* rates) {
  if (rates == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::ProgramTaxRates, rates);
}

int16_t DeviceFacade::ProgramaTabelaAliquotasAlias(const TaxRateTable* rates) {
  return ProgramaTabelaAliquotas(rates);
}

int16_t DeviceFacade::ProgramaTabelaFormasPagamento(const PaymentMethodTable* methods) {
  if (methods == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::ProgramPaymentMethods, methods);
}

int16_t DeviceFacade::ProgramaTabelaFormasPagamentoAlias(const PaymentMethodTable* methods) {
  return ProgramaTabelaFormasPagamento(methods);
}

int16_t DeviceFacade::ProgramaTabelaTotalizadoresNaoFiscaisAlias(const NonFiscalTotalizerTable* totalizers) {
  return ProgramaTabelaTotalizadoresNaoFiscais(totalizers);
}

int16_t DeviceFacade::ProgramaTabelaTotalizadoresNaoFiscais(const NonFiscalTotalizerTable* totalizers) {
  if (totalizers == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::ProgramNonFiscalOperations, totalizers);
}

int16_t DeviceFacade::ProgramaTabelaRelatoriosGerenciaisAlias(const ManagementReportTable* reports) {
  return ProgramaTabelaRelatoriosGerenciais(reports);
}

int16_t DeviceFacade::ProgramaTabelaRelatoriosGerenciais(const ManagementReportTable* reports) {
  if (reports == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::ProgramManagementReportTitles, reports);
}

// ---- one entry added to a copy of a table

int16_t DeviceFacade::ProgramaAliquota(const char* rate) {
  if (rate == nullptr) return kMissingArgument;
  if (parameters == nullptr) return kEntryRefused;
  // The printer keeps the ICMS and the ISS rates in one list: the copy holds both, so that the
  // command carries every rate the printer knows and the new one.
  uint8_t model = statusArea.capacity.ModelLetter;
  TaxRateTable rates = parameters->icmsRates.Merged(parameters->issRates, model);
  if (!rates.Add(rate, model)) return kEntryRefused;
  return ProgramaTabelaAliquotas(&rates);
}

int16_t DeviceFacade::ProgramaAliquotaIcms(const std::string& rate) {
  return ProgramaAliquotaIcms(rate.c_str());
}

int16_t DeviceFacade::ProgramaAliquotaIcms(const char* rate) {
  if (rate == nullptr) return kMissingArgument;
  if (*rate == 'T') return ProgramaAliquota(rate);
  char lettered[16];
  FormatText(lettered, sizeof(lettered), "T%.10s", rate);
  return ProgramaAliquota(lettered);
}

int16_t DeviceFacade::ProgramaAliquotaIss(const std::string& rate) {
  return ProgramaAliquotaIss(rate.c_str());
}

int16_t DeviceFacade::ProgramaAliquotaIss(const char* rate) {
  if (rate == nullptr) return kMissingArgument;
  if (*rate == 'S') return ProgramaAliquota(rate);
  char lettered[16];
  FormatText(lettered, sizeof(lettered), "S%.10s", rate);
  return ProgramaAliquota(lettered);
}

int16_t DeviceFacade::ProgramaFormaPagamento(const std::string& name, int32_t kind) {
  return ProgramaFormaPagamento(name.c_str(), kind);
}

int16_t DeviceFacade::ProgramaFormaPagamento(const char* name, int32_t kind) {
  if (name == nullptr) return kMissingArgument;
  if (parameters == nullptr) return kEntryRefused;
  PaymentMethodTable methods = parameters->paymentMethods;
  uint16_t known = methods.Find(name);
  if (known != kNotFound && methods.At(known).kind == kind) return 0;
  if (kind < 0 || kind > 0xFF || !methods.Add(name, static_cast<uint8_t>(kind))) return kEntryRefused;
  return ProgramaTabelaFormasPagamento(&methods);
}

int16_t DeviceFacade::NomeiaRelatorioGerencial(const std::string& name) {
  return NomeiaRelatorioGerencial(name.c_str());
}

int16_t DeviceFacade::NomeiaRelatorioGerencial(const char* name) {
  if (name == nullptr) return kMissingArgument;
  if (parameters == nullptr) return kEntryRefused;
  ManagementReportTable reports = parameters->managementReports;
  if (reports.Find(name) != kNotFound) return 0;
  if (!reports.Add(name)) return kEntryRefused;
  return ProgramaTabelaRelatoriosGerenciais(&reports);
}

int16_t DeviceFacade::NomeiaTotalizadorNaoSujeitoIcms(const std::string& name, int32_t flag) {
  return NomeiaTotalizadorNaoSujeitoIcms(name.c_str(), flag);
}

int16_t DeviceFacade::NomeiaTotalizadorNaoSujeitoIcms(const char* name, int32_t flag) {
  if (name == nullptr) return kMissingArgument;
  if (parameters == nullptr) return kEntryRefused;
  NonFiscalTotalizerTable totalizers = parameters->nonFiscalTotalizers;
  if (flag == 0) {
    flag = kIncomeSign;
  } else if (block != nullptr &&
             FieldText(block->identification.fabricationNumber).size() <= kMatrixFabricationLength) {
    flag |= kMatrixTotalizerBits;
  }
  // The table's own rules decide; a name it already holds is sent unchanged with the table.
  totalizers.Add(name, flag);
  return ProgramaTabelaTotalizadoresNaoFiscais(&totalizers);
}

// ---- sold items

int16_t DeviceFacade::FindSoldItem(const std::string& code, const std::string& quantity) {
  return FindSoldItem(code.c_str(), quantity.c_str());
}

int16_t DeviceFacade::FindSoldItem(const char* code, const char* quantity) {
  if (code == nullptr) return kMissingArgument;
  if (block == nullptr) return kNoSoldItem;
  const bool withQuantity = quantity != nullptr && *quantity != '\0';
  const std::string wanted = withQuantity ? NormalisedQuantity(quantity) : std::string();
  const SaleRecord& sale = block->sale;
  const int32_t count = sale.itemCount < kSaleItemCount ? sale.itemCount : kSaleItemCount;
  for (int32_t n = count; n >= 1; --n) {
    const SaleItem* item = sale.Item(n);
    if (FieldText(item->code) != code) continue;
    if (withQuantity && FieldText(item->quantity) != wanted) continue;
    return static_cast<int16_t>(n);
  }
  return kNoSoldItem;
}
