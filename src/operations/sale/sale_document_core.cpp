// Sale-document core: the document state kept between calls and the shared document steps.
#include "operations/sale/sale_document_core.h"

uint8_t CloseWhenPaid = 0;
uint8_t ClosingDocumentKind = 0;
uint32_t DocumentOptions = 0;
uint32_t AdditionalReceiptOption = 0;
int8_t CloseArgument = 2;
uint8_t AuthenticationPending = 0;
char ItemDescriptionExtension[kItemDescriptionExtensionSize] = {};
char UnitOfMeasure[kUnitOfMeasureLength + 1] = {};
uint8_t g_nulTerminateOutputs = 1;

SaleDocumentFields& SaleDocument() {
  return *reinterpret_cast<SaleDocumentFields*>(DocumentData.lateArea);
}
void TakeFiscalSnapshot() {}
void TakeNonFiscalSnapshot() {}
int32_t StoreLastDocumentType(int32_t) { return 1; }
bool CheckDaylightSaving() { return true; }
int32_t RunAutomaticZ() { return 1; }
void SetDayClosingOperation(DayClosingOperation) {}
int32_t EnsureDefaultNames() { return 0; }
int32_t CloseOpenDocument() { return 0; }
void FinishPendingReceipt() {}
int32_t OpenFiscalReceipt(const char*, const char*, const char*) { return 0; }
int32_t OpenNonFiscalReceipt(const char*) { return 0; }
int32_t ClearSavedConsumerId() { return 1; }
int32_t ZAUTO(const char*) { return 1; }
int32_t SetNulTerminatedOutput(int32_t flag) {
  g_nulTerminateOutputs = flag != 0 ? 1 : 0;
  return 1;
}
int32_t ReportFunctionUnavailable(int32_t) { return -30; }
int32_t WriteLogText(const char*) { return 0; }
void ResetSaleDocumentCoreForTests() {}
