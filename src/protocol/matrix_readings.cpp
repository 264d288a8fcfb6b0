// The dot-matrix readings: the X reading, the parameter reading and the fiscal-memory readings,
// printed or returned over the line as a block transfer on link B (into a file or a buffer), the
// management report, and the abort that stops a running reading.
#include "protocol/matrix_readings.h"

#include <cstring>

#include "protocol/matrix_fields.h"
#include "protocol/matrix_protocol.h"

namespace {

constexpr uint32_t kBeginMs = 30000;
constexpr uint32_t kAbortBeginMs = 10000;
// The poll comes back soon after a reading returned over the line.
constexpr uint32_t kPollAfterTransferMs = 1000;
// Transfer mode of a reading into a file (a buffer's is 1).
constexpr int32_t kFileTransfer = 0;
constexpr int kRangeCommandSize = 32;

// Printer command numbers of the readings.
constexpr uint16_t kXReading = 15;
constexpr uint16_t kParameterReading = 19;
constexpr uint16_t kManagementReport = 43;

constexpr char kPrintX[] = "\x1B.13N}";
constexpr char kTransferX[] = "\x1B.13#}";
constexpr char kPrintParameters[] = "\x1B.18}";
constexpr char kTransferParameters[] = "\x1B.18#}";
constexpr char kOpenReport[] = "\x1B.13S}";
constexpr char kAbort[] = "\x1B.41N}";

bool HasRecords(MatrixProtocol& driver) {
  return driver.SaleState() != nullptr;
}

// A printed reading: sent (re-synchronised and repeated while it fails), and on success what it
// leaves behind.
int32_t PrintReading(MatrixProtocol& driver, uint16_t command, const char* text) {
  const int32_t begun = driver.BeginOperation(kBeginMs);
  if (begun != 0) return begun;
  const int32_t r = driver.SendWithRetry(command, text);
  if (r == 0) {
    ResetSaleAfterReading(driver);
    WriteConnectionState(driver);
  }
  return driver.EndOperation(r);
}

// A reading returned over the line; resets is true for the readings after which the sale
// amounts start again (fiscal memory and parameters).
template <typename Transfer>
int32_t TransferReading(MatrixProtocol& driver, bool resets, Transfer transfer) {
  const int32_t begun = driver.BeginOperation(kBeginMs);
  if (begun != 0) return begun;
  const int32_t r = transfer();
  if (r == 0 && resets) ResetSaleAmountsAndSave(driver);
  const int32_t result = driver.EndOperation(r);
  driver.pollTimer.Start(kPollAfterTransferMs);
  return result;
}

}  // namespace

void ResetSaleAmountsAndSave(MatrixProtocol& driver) {
  if (!HasRecords(driver)) return;
  driver.SaleState()->ResetSaleAmounts(1);
  driver.SaleState()->SaleFileIo(kSaleFileOpen | kSaleFileWrite | kSaleFileClose);
}

void ResetSaleAfterReading(MatrixProtocol& driver) {
  ResetSaleAmountsAndSave(driver);
  driver.SaveLocalTimeTexts();
}

void WriteConnectionState(MatrixProtocol& driver) {
  if (HasRecords(driver)) driver.SaleState()->SaveSaleState();
}

int32_t MatrixProtocol::PrintXReading() {
  return PrintReading(*this, kXReading, kPrintX);
}

int32_t MatrixProtocol::ReadXReadingToBuffer(int32_t mode, char* buffer, int32_t size) {
  return TransferReading(*this, false,
                         [&] { return ReadToBuffer(mode, buffer, size, kXReading, kTransferX); });
}

int32_t MatrixProtocol::ReadXReadingToFile(const char* path, int32_t mode) {
  return TransferReading(*this, false,
                         [&] { return ReadToFile(kFileTransfer, path, mode, kXReading, kTransferX); });
}

int32_t MatrixProtocol::PrintParameterReading() {
  return PrintReading(*this, kParameterReading, kPrintParameters);
}

int32_t MatrixProtocol::ReadParametersToBuffer(int32_t mode, char* buffer, int32_t size) {
  return TransferReading(
      *this, true, [&] { return ReadToBuffer(mode, buffer, size, kParameterReading, kTransferParameters); });
}

int32_t MatrixProtocol::ReadParametersToFile(const char* path, int32_t mode) {
  return TransferReading(*this, true, [&] {
    return ReadToFile(kFileTransfer, path, mode, kParameterReading, kTransferParameters);
  });
}

int32_t MatrixProtocol::PrintFiscalMemoryReading(const char* start, const char* end, int32_t) {
  int32_t command = 0;
  char text[kRangeCommandSize];
  ReadingRangeCommand(&command, start, end, text);
  return PrintReading(*this, static_cast<uint16_t>(command), text);
}

int32_t MatrixProtocol::ReadFiscalMemoryToFile(const char* path, const char* start, const char* end, int32_t,
                                               int32_t mode) {
  int32_t command = 1;
  char text[kRangeCommandSize];
  ReadingRangeCommand(&command, start, end, text);
  return TransferReading(*this, true, [&] {
    return ReadToFile(kFileTransfer, path, mode, static_cast<uint16_t>(command), text);
  });
}

int32_t MatrixProtocol::ReadFiscalMemoryToBuffer(const char* start, const char* end, int32_t, int32_t mode,
                                                 char* buffer, int32_t size) {
  int32_t command = 1;
  char text[kRangeCommandSize];
  ReadingRangeCommand(&command, start, end, text);
  return TransferReading(
      *this, true, [&] { return ReadToBuffer(mode, buffer, size, static_cast<uint16_t>(command), text); });
}

int32_t MatrixProtocol::OpenManagementReport(const char*) {
  const int32_t begun = BeginOperation(kBeginMs);
  if (begun != 0) return begun;
  const int32_t r = SendWithRetry(kManagementReport, kOpenReport);
  if (r == 0) {
    // The report's lines are not a voucher's text, and the consumer identification given for
    // the next receipt is dropped with the report.
    textCapture = 0;
    std::memset(commandArea, 0, sizeof commandArea);
    if (MatrixSaleState* sale = SaleState()) std::memset(sale->consumerArea, 0, sizeof sale->consumerArea);
    ResetSaleAfterReading(*this);
    WriteConnectionState(*this);
  }
  return EndOperation(r);
}

int32_t MatrixProtocol::AbortCommand() {
  // The flag goes up before the wait for the link: a reading that holds link B stops and lets
  // it go. When Begin fails the flag stays up until the next transfer clears it.
  linkB->SetInterrupt(1);
  const int32_t begun = BeginOperation(kAbortBeginMs);
  if (begun != 0) return begun;
  const int32_t r = Send("%s", kAbort);
  linkB->SetInterrupt(0);
  return EndOperation(r);
}
