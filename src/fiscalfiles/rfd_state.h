// The RFD state kept between calls: what the last RFD check read of the connected printer (its
// status record's RFD and family characters, reduction counter, fiscal date, model class and
// fabrication id), the registration of the application and the day accumulators of the
// capture-day processing.
#pragma once
#include <cstdint>

#include "fiscalfiles/rfd_registration.h"

constexpr uint8_t kNoModelClass = 255;
constexpr int kFabricationIdLength = 9;
constexpr int kRfdReplySize = 132;  // one kept printer reply
constexpr int kRfdAssembledIds = 10;

// The replies of the capture day that the records read (positions as the printer sends them).
struct RfdReplies {
  char counters[kRfdReplySize + 1];   // 27 "1"
  char read2[kRfdReplySize + 1];      // 27 "2"
  char totals[kRfdReplySize + 1];     // 27 "3"
  char read4[kRfdReplySize + 1];      // 27 "4"
  char read5[kRfdReplySize + 1];      // 27 "5"
  char payments1[kRfdReplySize + 1];  // 27 "6": payment totals 1 to 7
  char payments2[kRfdReplySize + 1];  // 27 "7": payment totals 8 to 10
  char reads8toE[7][kRfdReplySize + 1];
  char readF[kRfdReplySize + 1];
  char readG[kRfdReplySize + 1];     // 27 "G": the restart counter CRO at 15-18
  char status[kRfdReplySize + 1];    // 28
  char ident[7][kRfdReplySize + 1];  // 29 "1" to "6" (index 1..6) and "F" (index 0)
};

struct RfdState {
  char statusChar;           // '1': RFD on and a dot-matrix printer
  char familyChar;           // '0' dot-matrix, '1' MFD
  char reductionCounter[5];  // CRZ at the last check, "" after a reset
  char fiscalDate[7];        // DDMMYY: names the day's final file
  char processingDate[7];    // DDMMYY of the day being processed
  uint8_t modelClass;        // 'B' .. 'F', kNoModelClass
  bool olderModel;           // model code below 55
  char fabricationId[kFabricationIdLength + 1];
  char currentFabricationId[kFabricationIdLength + 1];
  RfdRegistration registration;

  // ---- the capture day
  RfdReplies replies;
  char header1[kRfdReplySize + 1];  // the 27 "1" reply the records take their counters from
  char header2[kRfdReplySize + 1];  // the 27 "3" reply with the reduction totals
  // The day's reduction as the counters read after it give it (CRZ and COO, four digits each);
  // empty while the day holds no reduction.
  char reductionCrz[5];
  char reductionCoo[5];
  char grandTotalText[18];
  char versionField[4];  // 27 "G" 27-29
  int64_t lastGrandTotal, startGrandTotal, expectedGrandTotal, dayGrandTotal;
  int64_t dayStartGrandTotal;  // the grand total at the day's first counters reply
  bool dayStartTaken;          // that reply was seen (a new printer's grand total is 0)
  char subtotalDiscount[13], subtotalSurcharge[13];
  bool discountApplied, surchargeApplied;
  int32_t orderFlag;  // 1 discount first, 2 surcharge first
  bool itemDiscountAccepted;
  int64_t openingPayments[10], closingPayments[10];
  char buyerId[21], buyerName[31];
  char documentDateTime[11];  // DDMMYYhhmm
  bool inconsistent, receiptOpen, awaitingOpening, receiptClosed;
  int32_t userNumber;
  char userReply[kRfdReplySize + 1];
  char softwareBasicDate[7], softwareBasicTime[7];
  char assembledIds[kRfdAssembledIds][kFabricationIdLength + 1];
  int64_t dayNonFiscalTotal;
  bool nonFiscalTotalTaken;
};

RfdState& TheRfdState();
// Clears everything but the RFD and family characters; no model class.
void ResetRfdState();

// The model class letter of a two-digit dot-matrix model code: 50, 55 'D'; 51, 56 'C'; 52 'F';
// 54, 57 'B'; any other 'E'.
uint8_t ModelClassOfCode(int32_t modelCode);
// One day back: day - 1, or the last day of the month before (February of a year divisible by
// 4 has 29).
void StepBackOneDay(int* day, int* month, int* year);
// The reduction counter stored at the last check while the RFD state is active, else null.
const char* RfdStoredReductionCounter();
