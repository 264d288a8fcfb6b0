// The printer commands: their numbers (the MFD numbering, which the whole system uses for its
// commands, dot-matrix ones included) and the table of their titles and short names.
#pragma once
#include <cstdint>

// The printer commands by number (the MFD numbering); the table below gives each its title and
// short name.
enum PrinterCommand : uint16_t {
  kCommandOpenReceipt = 1,
  kCommandSellItem = 2,
  kCommandItemSurcharge = 3,
  kCommandItemDiscount = 4,
  kCommandCancelItem = 5,
  kCommandPayment = 6,
  kCommandClose = 7,  // ends the document under way
  kCommandCancelReceipt = 8,
  kCommandAuthenticate = 9,
  kCommandBarcode = 10,
  kCommandOpenDrawer = 11,
  kCommandIdentifyConsumer = 12,
  kCommandPaymentReversal = 13,
  kCommandFillCheque = 14,
  kCommandXReading = 15,
  kCommandZReduction = 16,
  kCommandMemoryByReduction = 17,
  kCommandMemoryByDate = 18,
  kCommandParameterReading = 19,
  kCommandOpenNonFiscal = 20,
  kCommandNonFiscalOperation = 21,
  kCommandGtEncoding = 22,
  kCommandSetClock = 23,
  kCommandMicr = 24,
  kCommandText = 25,  // one non-fiscal text
  kCommandAdditionalReceipt = 26,
  kCommandReprint = 27,
  kCommandSecondCopy = 28,
  kCommandOperationParameters = 29,
  kCommandHeaderFooterParameters = 30,
  kCommandUserNames = 31,
  kCommandTaxRates = 32,
  kCommandUserIdentification = 33,
  kCommandReadRegisters = 34,
  kCommandDaylightSaving = 35,
  kCommandPaymentTable = 36,
  kCommandNonFiscalTable = 37,
  kCommandChequeLayout = 38,
  kCommandConnectApplication = 39,
  kCommandDisconnectApplication = 40,
  kCommandChequeLayoutReset = 41,
  kCommandReportTable = 42,
  kCommandOpenReport = 43,
  kCommandDetailTapeByCounter = 44,
  kCommandDetailTapeByDate = 45,
  kCommandFeedPaper = 46,
  kCommandCancelCheque = 47,  // also ejects the cheque
  kCommandInternalProcedure = 48,
  kCommandNewMfdDevice = 49,
  kCommandOpenCreditVoucher = 50,
  kCommandReprintCreditVoucher = 51,
  kCommandOpenReversalVoucher = 52,
  kCommandReprintReversalVoucher = 53,
  kCommandSubtotalSurcharge = 54,
  kCommandSubtotalDiscount = 55,
  kCommandOperatorName = 56,
  kCommandTechnicalIntervention = 57,
  kCommandNonTaxedTotalizers = 58,
  kCommandPrintLogo = 59,
  kCommandStoreLogo = 60,
  kCommandDeleteLogo = 61,
  kCommandCutter = 62,
  kCommandMemoryRecovery = 63,
  kCommandTotalize = 64,
  kCommandReductionRecords = 65,
  kCommandChangeSpeed = 66,
  kCommandPrinterSettings = 67,
  kCommandCancelSubtotalAdjustment = 68,
  kCommandCancelItemAdjustment = 69,
};

// Entries 0 to 70; entry 70 has neither text.
constexpr int kCommandTableSize = 71;

struct CommandTableEntry {
  const char* title;      // "NN-Title", or the empty text; null when the number has no entry
  const char* shortName;  // null when the number has no entry
};
extern const CommandTableEntry kCommandTable[kCommandTableSize];

// The title of command n without its "NN-" head: the empty text for the entries whose title is
// empty, null for 70 and every number from 71 up.
const char* CommandTitle(uint16_t n);
// The short name of command n; null for 70 and every number from 71 up.
const char* CommandShortName(uint16_t n);
