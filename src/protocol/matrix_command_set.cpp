// The dot-matrix command set. Not built yet: each operation answers 414 (the function is not
// offered), the poll does nothing and the identification fails, until the command set comes.
#include <cstdarg>

#include "protocol/matrix_protocol.h"
#include "support/library_codes.h"

namespace {

int32_t NotBuilt() {
  return kCodeNotOffered;
}

}  // namespace

bool MatrixProtocol::RefreshStatus() {
  return false;
}

int32_t MatrixProtocol::SendCommand(int32_t, const char* format, ...) {
  sendGuard.Start(kMatrixSendGuardMs);
  va_list args;
  va_start(args, format);
  const int32_t s = SendFormatted(0, format, args);
  va_end(args);
  return s;
}

int32_t MatrixProtocol::ReadStatus() {
  return NotBuilt();
}

int32_t MatrixProtocol::OpenReceipt() {
  return NotBuilt();
}

int32_t MatrixProtocol::SellItem(const char*, const char*, const char*, const char*, const char*, const char*,
                                 int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::ApplyItemSurcharge(const char*, const char*) {
  return NotBuilt();
}

int32_t MatrixProtocol::ApplyItemDiscount(const char*, const char*) {
  return NotBuilt();
}

int32_t MatrixProtocol::CancelSubtotalAdjustment(int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::CancelItemAdjustment(const char*, int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::CancelItem(const char*) {
  return NotBuilt();
}

int32_t MatrixProtocol::RegisterPayment(int16_t, const char*, const char*) {
  return NotBuilt();
}

int32_t MatrixProtocol::EndDocument(const char*, int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::CancelDocument() {
  return NotBuilt();
}

int32_t MatrixProtocol::Authenticate(const char*, const char*, int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::PrintBarcode(int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                     int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::OpenDrawer() {
  return NotBuilt();
}

int32_t MatrixProtocol::IdentifyConsumer(const char*, const char*, const char*, int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::ReversePayment(int16_t, const char*, int16_t, const char*) {
  return NotBuilt();
}

int32_t MatrixProtocol::FillCheque(const char*, const char*, const char*, const char*, const char*,
                                   const char*, const char*, const char*, const char*, int32_t, int32_t,
                                   int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::PrintXReading() {
  return NotBuilt();
}

int32_t MatrixProtocol::ReadXReadingToBuffer(int32_t, char*, int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::ReadXReadingToFile(const char*, int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::PrintZReduction(const char*, const char*, int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::PrintZReductionPlain() {
  return NotBuilt();
}

int32_t MatrixProtocol::AbortCommand() {
  return NotBuilt();
}

int32_t MatrixProtocol::ReadFiscalMemoryToFile(const char*, const char*, const char*, int32_t, int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::PrintFiscalMemoryReading(const char*, const char*, int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::ReadFiscalMemoryToBuffer(const char*, const char*, int32_t, int32_t, char*, int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::PrintParameterReading() {
  return NotBuilt();
}

int32_t MatrixProtocol::ReadParametersToBuffer(int32_t, char*, int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::ReadParametersToFile(const char*, int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::OpenNonFiscalVoucher(int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::RegisterNonFiscalOperation(const char*, const char*) {
  return NotBuilt();
}

int32_t MatrixProtocol::ProgramGtEncoding(const char*) {
  return NotBuilt();
}

int32_t MatrixProtocol::SetClock(const char*, const char*, int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::ReadMicr(int32_t, int32_t, int32_t, uint8_t*) {
  return NotBuilt();
}

int32_t MatrixProtocol::PrintNonFiscalText(const char*) {
  return NotBuilt();
}

int32_t MatrixProtocol::PrintAdditionalReceipt() {
  return NotBuilt();
}

int32_t MatrixProtocol::Reprint() {
  return NotBuilt();
}

int32_t MatrixProtocol::PrintSecondCopy() {
  return NotBuilt();
}

int32_t MatrixProtocol::ProgramOperationParameters(int32_t, int32_t, int32_t, int32_t, int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::ProgramHeaderFooterParameters(const char*, const char*, const char*, const char*,
                                                      const char*) {
  return NotBuilt();
}

int32_t MatrixProtocol::ProgramUserNames(const char*, const char*, const char*) {
  return NotBuilt();
}

int32_t MatrixProtocol::ProgramTaxRates(const TaxRateTable*) {
  return NotBuilt();
}

int32_t MatrixProtocol::StoreUserIdentification(const char*, const char*, const char*, const char*, int32_t,
                                                const char*) {
  return NotBuilt();
}

int32_t MatrixProtocol::ReadRegisters(const char*) {
  return NotBuilt();
}

int32_t MatrixProtocol::SwitchDaylightSaving(int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::ProgramPaymentMethods(const PaymentMethodTable*) {
  return NotBuilt();
}

int32_t MatrixProtocol::ProgramNonFiscalOperations(const NonFiscalTotalizerTable*) {
  return NotBuilt();
}

int32_t MatrixProtocol::ProgramChequeLayout(const ChequeLayoutRecord*) {
  return NotBuilt();
}

int32_t MatrixProtocol::ConnectExternalApplication(const char*) {
  return NotBuilt();
}

int32_t MatrixProtocol::DisconnectExternalApplication() {
  return NotBuilt();
}

int32_t MatrixProtocol::ResetChequeLayoutTable(int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::ProgramManagementReportTitles(const ManagementReportTable*) {
  return NotBuilt();
}

int32_t MatrixProtocol::OpenManagementReport(const char*) {
  return NotBuilt();
}

int32_t MatrixProtocol::PrintDetailTape(const char*, const char*) {
  return NotBuilt();
}

int32_t MatrixProtocol::ReadDetailTapeToBuffer(const char*, const char*, int32_t, char*, int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::ReadDetailTapeToFile(const char*, const char*, const char*, int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::FeedPaper() {
  return NotBuilt();
}

int32_t MatrixProtocol::CancelCheque() {
  return NotBuilt();
}

int32_t MatrixProtocol::EjectCheque() {
  return NotBuilt();
}

int32_t MatrixProtocol::OpenCreditDebitVoucher(int16_t, const char*, int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::ReprintCreditDebitVoucher() {
  return NotBuilt();
}

int32_t MatrixProtocol::OpenReversalVoucher(const char*) {
  return NotBuilt();
}

int32_t MatrixProtocol::ReprintReversalVoucher() {
  return NotBuilt();
}

int32_t MatrixProtocol::ApplySubtotalSurcharge(const char*) {
  return NotBuilt();
}

int32_t MatrixProtocol::ApplySubtotalDiscount(const char*) {
  return NotBuilt();
}

int32_t MatrixProtocol::RegisterOperatorName(const char*) {
  return NotBuilt();
}

int32_t MatrixProtocol::EnableNonTaxedTotalizers(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::PrintUserLogo(const char*) {
  return NotBuilt();
}

int32_t MatrixProtocol::StoreUserLogo() {
  return NotBuilt();
}

int32_t MatrixProtocol::DeleteUserLogo() {
  return NotBuilt();
}

int32_t MatrixProtocol::ActivateCutter(int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::TotalizeDocument() {
  return NotBuilt();
}

int32_t MatrixProtocol::ReadReductionRecords(ReductionRecord*, const char*, const char*, int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::ChangeBaudRate(int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::ChangePrinterSettings(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return NotBuilt();
}

int32_t MatrixProtocol::ReadDateTime() {
  return NotBuilt();
}

int32_t MatrixProtocol::ReadSerialNumber() {
  return NotBuilt();
}

int32_t MatrixProtocol::ReadGrandTotal() {
  return NotBuilt();
}
