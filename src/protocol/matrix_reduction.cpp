// The dot-matrix Z reduction: the reads before it, the command ".14N" with the date (and the
// time) and what an accepted reduction leaves in the records and the sale-state files.
#include <cstring>

#include "platform/clock.h"
#include "protocol/matrix_fields.h"
#include "protocol/matrix_protocol.h"
#include "protocol/matrix_readings.h"
#include "records/device_snapshot.h"
#include "support/format_engine.h"
#include "support/library_codes.h"

namespace {

constexpr uint32_t kBeginMs = 30000;
// Printer command number of the reduction.
constexpr uint16_t kReduction = 16;
constexpr int kReductionCommandSize = 48;
constexpr int kArgumentDigits = 10;
// The programming-data reads before a reduction, in their order.
constexpr char kProgrammingReads[] = "123456789AFGHIJKL";
// The first bytes of LastReductionText that a reduction writes.
constexpr size_t kReductionStampSize = 24;

// The digits of a text, at most ten; a date of eight (ddmmyyyy) loses the century.
void DigitsOf(const char* text, bool isDate, char* digits) {
  int n = 0;
  for (const char* p = text != nullptr ? text : ""; *p != '\0' && n < kArgumentDigits; ++p)
    if (*p >= '0' && *p <= '9') digits[n++] = *p;
  digits[n] = '\0';
  if (isDate && n == 8) std::memmove(digits + 4, digits + 6, 3);
}

// The reduction with the computer's date.
void PlainReductionCommand(char* text) {
  const platform::LocalTime now = platform::Now();
  FormatText(text, kReductionCommandSize, "\x1B.14N%02d%02d%02d}", now.day, now.month, now.year % 100);
}

// What an accepted reduction leaves: the printer's data read again, the sale amounts reset, the
// sale state saved, the day's last reduction stamped with the local date and time, the capture's
// base amount from the gross sales, the connection state saved.
void AfterReduction(MatrixProtocol& driver) {
  driver.ReloadPrinterData(1);
  ResetSaleAfterReading(driver);
  DeviceSnapshot* block = driver.device != nullptr ? driver.device->Snapshot() : nullptr;
  if (driver.device != nullptr) {
    DeviceStatusArea& area = driver.device->StatusArea();
    // The date text (10 characters) and the time text from the twelfth character, each copied
    // from its own field: "dd/mm/yyyy hh:mm:ss", as the reduction's date and time are read.
    char stamp[kReductionStampSize] = {};
    std::memcpy(stamp, area.lastDocumentDate, sizeof area.lastDocumentDate - 1);
    stamp[sizeof area.lastDocumentDate - 1] = ' ';
    std::memcpy(stamp + sizeof area.lastDocumentDate, area.lastDocumentTime,
                sizeof area.lastDocumentTime - 1);
    std::memcpy(area.LastReductionText, stamp, sizeof stamp);
  }
  MatrixSaleState* sale = driver.SaleState();
  if (sale != nullptr && block != nullptr)
    FormatFixedDecimal(sale->captureBaseAmount, block->totals.grossSales, 14, 10, 2);
  WriteConnectionState(driver);
}

// The reads before a reduction, on link A, which refresh the day's totals: register 27 'G', then
// the programming data 29 '1' to '9', 'A' and 'F' to 'L', stopping at the first refusal; 0, or
// the refused read's code.
int32_t ReadTotalsBeforeReduction(MatrixProtocol& driver) {
  MatrixLink* remembered = driver.Current();
  driver.MakeCurrent(driver.linkA);
  driver.checkingOnLinkA = 1;
  int32_t r = driver.Send("\x1B.27G}");
  for (const char* c = kProgrammingReads; *c != '\0' && r == 0; ++c) r = driver.Send("\x1B.29%c}", *c);
  driver.checkingOnLinkA = 0;
  driver.MakeCurrent(remembered);
  return r;
}

// A reduction after its reads: the command given (or, when it is refused and a fallback is
// asked for, the plain one), and what it leaves.
int32_t Reduce(MatrixProtocol& driver, const char* command, bool fallBack) {
  const int32_t begun = driver.BeginOperation(kBeginMs);
  if (begun != 0) return begun;
  int32_t r = ReadTotalsBeforeReduction(driver);
  if (r != 0) return driver.EndOperation(r);
  r = driver.SendWithRetry(kReduction, command);
  if (r != 0 && fallBack) {
    char plain[kReductionCommandSize];
    PlainReductionCommand(plain);
    r = driver.SendWithRetry(kReduction, plain);
  }
  if (r == 0) {
    AfterReduction(driver);
  } else if (r < kFirstLibraryCode) {
    // The printer answered with a refusal. A reduction whose answer was lost is refused when it
    // is sent again ("JA FEZ REDUCAO"): the counters are read so that the records show whether
    // the day was reduced.
    driver.ReloadPrinterData(0);
  }
  return driver.EndOperation(r);
}

}  // namespace

int32_t MatrixProtocol::PrintZReductionPlain() {
  char command[kReductionCommandSize];
  PlainReductionCommand(command);
  return Reduce(*this, command, false);
}

int32_t MatrixProtocol::PrintZReduction(const char* date, const char* time, int32_t) {
  char day[kArgumentDigits + 1];
  char hour[kArgumentDigits + 1];
  DigitsOf(date, true, day);
  DigitsOf(time, false, hour);
  char command[kReductionCommandSize];
  FormatText(command, sizeof command, "\x1B.14N%s%s}", day, hour);
  return Reduce(*this, command, true);
}
