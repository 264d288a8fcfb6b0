// The dot-matrix status commands: the full status read, the single reads on link A (clock,
// fabrication number, grand total), the register read of the API layer, the quick status check
// and the caller's free command.
#include <cstdarg>

#include "link/link_selector.h"
#include "protocol/matrix_protocol.h"

namespace {

constexpr uint32_t kBeginMs = 30000;
constexpr uint32_t kRefreshBeginMs = 2000;
// The printer answers the status read with this code when its clock needs setting.
constexpr int32_t kClockNotSet = 58;

constexpr char kStatusRead[] = "\x1B.28}";
// A result counts as the printer's failure from mechanism letters above this one.
constexpr char kLastAnsweringMechanism = 'F';
// ReadRegisters' answer when a register read failed ("FALHA RECEPCAO").
constexpr int32_t kRegisterReadFailed = 193;

// One read on link A, whose reply the interpretation takes into the records.
int32_t ReadOnLinkA(MatrixProtocol& driver, const char* command) {
  const int32_t begun = driver.BeginOperation(kBeginMs);
  if (begun != 0) return begun;
  MatrixLink* remembered = driver.Current();
  driver.MakeCurrent(driver.linkA);
  driver.checkingOnLinkA = 1;
  const int32_t r = driver.Send("%s", command);
  driver.MakeCurrent(remembered);
  driver.checkingOnLinkA = 0;
  return driver.EndOperation(r);
}

// The status read of the quick check: the clock set when the printer asks for it, and a
// mechanism the driver does not know counted as a failure.
int32_t CheckStatus(MatrixProtocol& driver) {
  int32_t r = driver.Send("%s", kStatusRead);
  if (r == kClockNotSet) driver.SetClockFromPc();
  if (driver.replyFields.mechanismLetter > kLastAnsweringMechanism) r = 1;
  return r;
}

}  // namespace

int32_t MatrixProtocol::ReadStatus() {
  const int32_t begun = BeginOperation(kBeginMs);
  if (begun != 0) return begun;
  // Unlike the other operations: 1 when every read was accepted, 0 when one failed.
  return EndOperation(ReloadPrinterData(1));
}

int32_t MatrixProtocol::ReadDateTime() {
  return ReadOnLinkA(*this, kStatusRead);
}

int32_t MatrixProtocol::ReadSerialNumber() {
  return ReadOnLinkA(*this, "\x1B.273}");
}

int32_t MatrixProtocol::ReadGrandTotal() {
  return ReadOnLinkA(*this, "\x1B.271}");
}

int32_t MatrixProtocol::ReadRegisters(const char* selection) {
  const int32_t begun = BeginOperation(kBeginMs);
  if (begun != 0) return begun;
  const int32_t read = ReloadPrinterData(selection != nullptr ? 0 : -1);
  return EndOperation(read == 1 ? 0 : kRegisterReadFailed);
}

bool MatrixProtocol::RefreshStatus() {
  LinkSelector* line = device != nullptr ? device->DeviceLink() : nullptr;
  if (line == nullptr || !line->IsDsrReady()) return false;
  // The connect procedure owns the line while it runs: no bracket.
  if (device->IsConnecting()) return CheckStatus(*this) == 0;
  // The printer answered less than ten seconds ago.
  if (replyTimer.Remaining() > 0) return true;
  if (BeginOperation(kRefreshBeginMs) != 0) return false;
  return EndOperation(CheckStatus(*this)) == 0;
}

int32_t MatrixProtocol::SendCommand(int32_t, const char* format, ...) {
  const int32_t begun = BeginOperation(kBeginMs);
  if (begun != 0) return begun;
  sendGuard.Start(kMatrixSendGuardMs);
  va_list args;
  va_start(args, format);
  const int32_t r = SendFormatted(0, format, args);
  va_end(args);
  return EndOperation(r);
}
