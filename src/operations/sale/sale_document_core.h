// Sale-document core: what a sale document carries from one exported call to the next, and the
// steps every document operation shares (daylight saving, automatic Z, default names, closing a
// document left open, the receipt openings, the consumer ID, the close of a fiscal receipt) with
// four small shared operations.
#pragma once
#include <cstddef>
#include <cstdint>

#include "fiscalfiles/zreport_data_files.h"
#include "operations/sale/consumer_footers.h"

// ---- library-side document state (one caller at a time, under the API lock)

// A payment that leaves nothing to pay closes the receipt at once.
extern uint8_t CloseWhenPaid;
// Kind of document being closed (2 fiscal receipt, 3 non-fiscal, 6 linked voucher, 8 report);
// the result mapping reads it when a close finds nothing open.
extern uint8_t ClosingDocumentKind;
// Bit 0: a receipt left pending is cancelled instead of closed.
constexpr uint32_t kAutoCancelPendingReceipt = 1;
extern uint32_t DocumentOptions;
// Print the additional receipt after each fiscal receipt.
extern uint32_t AdditionalReceiptOption;
// Cut/close argument passed with every close command; 2 initially.
extern int8_t CloseArgument;
// The printer waits for a document to authenticate.
extern uint8_t AuthenticationPending;
// Long description of the next item: 200 characters and a NUL in a 208-byte area.
constexpr int kItemDescriptionExtensionLength = 200;
constexpr int kItemDescriptionExtensionSize = 208;
extern char ItemDescriptionExtension[kItemDescriptionExtensionSize];
// Unit of measure of the next item: 2 characters and a NUL.
constexpr int kUnitOfMeasureLength = 2;
extern char UnitOfMeasure[kUnitOfMeasureLength + 1];
// Fixed-width query outputs get a NUL after their width; 1 initially.
extern uint8_t g_nulTerminateOutputs;

// ---- the sale fields of the document-data record (offsets 1361 to 4368 of the file)

constexpr int kSaleAccumulatorSlots = 13;
constexpr int kTaxPositions = 31;
constexpr int kConsumerIdLength = 20;     // what the identification takes
constexpr int kSavedConsumerIdSize = 19;  // what the record keeps

#pragma pack(push, 1)
// The start-of-document snapshot of the printer's totalizers and tax tables, from which the
// last-document queries and the tax due of the footers subtract, and the open receipt's
// consumer ID. Texts are NUL-padded amount texts as the totals record holds them.
struct SaleDocumentFields {
  // Slots 0..2 the non-fiscal discount, surcharge and cancellation totals; 3..12 the ICMS and
  // ISS discounts, surcharges, cancellations, then the third, first, fourth and second sales
  // totals.
  char saleAccumulators[kSaleAccumulatorSlots][23];
  char icmsCodes[kTaxPositions][3];
  char icmsRates[kTaxPositions][11];
  char icmsBaseTotals[kTaxPositions][23];
  char icmsSpecialTotals[3][3][22];  // F1..F3, N1..N3, I1..I3
  char issCodes[kTaxPositions][3];
  char issRates[kTaxPositions][11];
  char issBaseTotals[kTaxPositions][23];
  char issSpecialTotals[3][3][22];  // FS1..FS3, NS1..NS3, IS1..IS3
  char savedConsumerId[kSavedConsumerIdSize];
};
#pragma pack(pop)

constexpr size_t kSaleDocumentFieldsOffset = 1361;
static_assert(offsetof(DocumentDataRecord, lateArea) == kSaleDocumentFieldsOffset, "sale fields");
static_assert(sizeof(SaleDocumentFields) <= sizeof(DocumentDataRecord::lateArea), "sale fields");
static_assert(kSaleDocumentFieldsOffset + offsetof(SaleDocumentFields, icmsCodes) == 1660, "layout");
static_assert(kSaleDocumentFieldsOffset + offsetof(SaleDocumentFields, icmsRates) == 1753, "layout");
static_assert(kSaleDocumentFieldsOffset + offsetof(SaleDocumentFields, icmsBaseTotals) == 2094, "layout");
static_assert(kSaleDocumentFieldsOffset + offsetof(SaleDocumentFields, icmsSpecialTotals) == 2807, "layout");
static_assert(kSaleDocumentFieldsOffset + offsetof(SaleDocumentFields, issCodes) == 3005, "layout");
static_assert(kSaleDocumentFieldsOffset + offsetof(SaleDocumentFields, issRates) == 3098, "layout");
static_assert(kSaleDocumentFieldsOffset + offsetof(SaleDocumentFields, issBaseTotals) == 3439, "layout");
static_assert(kSaleDocumentFieldsOffset + offsetof(SaleDocumentFields, issSpecialTotals) == 4152, "layout");
static_assert(kSaleDocumentFieldsOffset + offsetof(SaleDocumentFields, savedConsumerId) == 4350, "layout");

// The sale fields inside DocumentData.
SaleDocumentFields& SaleDocument();
// SaleAccumulators and SavedConsumerId by their names.
inline char (&SaleAccumulators())[kSaleAccumulatorSlots][23] { return SaleDocument().saleAccumulators; }
inline char* SavedConsumerId() { return SaleDocument().savedConsumerId; }

// Takes the start-of-document snapshot into the record (not yet written to its file): the
// fiscal one copies everything but slots 0..2 (zeroed), the non-fiscal one slots 0..2 only.
void TakeFiscalSnapshot();
void TakeNonFiscalSnapshot();

// Writes the last-document type (the code ECF_TipoUltimoDocumento reports) into the record and
// its file: 4 after an X reading, 7 after a fiscal-memory reading, 9 after a payment reversal,
// 11 or 12 after a cancellation. StoreDocumentDataField's result.
int32_t StoreLastDocumentType(int32_t type);

// ---- shared steps

// True: go on; false: the operator chose to wait for the daylight-saving switch (the caller
// returns 0).
bool CheckDaylightSaving();
// The automatic Z before a document: 1 when nothing was due or the day closing succeeded, else
// the day closing's result (which the opening returns unchanged).
int32_t RunAutomaticZ();
// The day closing that the automatic Z runs; null restores the library's own (the Z reduction
// command finished as a command).
using DayClosingOperation = int32_t (*)();
void SetDayClosingOperation(DayClosingOperation operation);
// 0, or the facade code of the name insertion that failed.
int32_t EnsureDefaultNames();
// The close command's code (0 when nothing was open).
int32_t CloseOpenDocument();
// Closes (or, with the auto-cancel bit, cancels) a document left open; the outcome is in
// LastError.
void FinishPendingReceipt();
// The core of ECF_AbreCupom and ECF_AbreCupomMFD; texts may be null. The API return.
int32_t OpenFiscalReceipt(const char* consumerId, const char* name, const char* address);
// Opens a non-fiscal receipt on the totalizer of the two-digit index text; the facade code.
int32_t OpenNonFiscalReceipt(const char* index);
// Empties SavedConsumerId in the record and its file; StoreDocumentDataField's result.
int32_t ClearSavedConsumerId();

// FinishReceiptWithFooter's code when footer and message together do not fit: nothing is sent;
// callers answer -2 with LastError -4.
constexpr int16_t kFooterDoesNotFit = -4;
// Closes the open document with the programme footer (fiscal receipts, BuildReceiptFooter)
// followed by text (may be null) and the close argument; then ClearSavedConsumerId. The close
// command's code, or kFooterDoesNotFit (nothing sent, the consumer ID kept).
int16_t FinishReceiptWithFooter(const char* text, int32_t closeArgument);

// ---- small shared operations

// ECF_ZAUTO: "S", "s", "1" switch the automatic Z on, "N", "n", "0" off; 1, or -2 with
// LastError -4 when the argument is missing or is no such character.
int32_t ZAUTO(const char* flag);
// ECF_NULL: g_nulTerminateOutputs := flag != 0; 1, no log line.
int32_t SetNulTerminatedOutput(int32_t flag);
// The body of the exports of functions no printer offers: -30, LastError -999 when flag is
// non-zero, else 0.
int32_t ReportFunctionUnavailable(int32_t flag);

// Tests: the document state back to its values at load.
void ResetSaleDocumentCoreForTests();
