// The dot-matrix command set: the operations these printers do not offer (414 recorded under the
// operation's number), the single commands (drawer, paper feed, cheque eject, daylight saving,
// user identification, cheque-layout table). The receipt path is in matrix_receipt_commands.cpp,
// the document station in matrix_station_commands.cpp, the non-fiscal and linked vouchers in
// matrix_voucher_commands.cpp and the table programming in matrix_programming_commands.cpp.
#include <cstdio>

#include "protocol/matrix_protocol.h"
#include "settings/settings.h"
#include "support/library_codes.h"

namespace {

// Answers operations of a dot-matrix printer in one of two ways: a short escape command sent
// through SendExpect, or a refusal recorded under the operation's number. Every command sent here
// runs inside Bracketed, which puts BeginOperation before it and EndOperation behind it. Most
// refusals exchange nothing with the printer and skip that bracket.
constexpr uint32_t kOperationWaitMs = 30000;
constexpr uint32_t kShortOperationWaitMs = 5000;

// Begin, the body, End; a failed Begin is returned as it is.
template <typename Body>
int32_t Bracketed(MatrixProtocol& driver, uint32_t ms, Body body) {
  // Only the low 16 bits decide whether Begin failed. In that case neither the body nor
  // EndOperation runs; otherwise the body's result passes through EndOperation, whose value the
  // caller gets.
  const int32_t begun = driver.BeginOperation(ms);
  if ((begun & 0xFFFF) != 0) return begun;
  return driver.EndOperation(body());
}

}  // namespace

// The refusal is recorded inside the bracket, so a failed Begin is returned in place of it.
int32_t MatrixProtocol::ApplyItemSurcharge(const char*, const char*) {
  return Bracketed(*this, kOperationWaitMs, [this] { return NotOffered(3); });
}

int32_t MatrixProtocol::CancelSubtotalAdjustment(int32_t) {
  return Bracketed(*this, kOperationWaitMs, [this] { return NotOffered(68); });
}

int32_t MatrixProtocol::CancelItemAdjustment(const char*, int32_t) {
  return Bracketed(*this, kOperationWaitMs, [this] { return NotOffered(69); });
}

int32_t MatrixProtocol::PrintBarcode(int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                     int32_t) {
  return NotOffered(10);
}

int32_t MatrixProtocol::OpenDrawer() {
  return Bracketed(*this, kOperationWaitMs, [this] {
    // Read inside the body, so the letter is the one in force after Begin has succeeded.
    const char mechanism = replyFields.mechanismLetter;
    const bool shortForm = mechanism == 'B' || mechanism == 'E' || Settings().options.matrixModelVariant != 0;
    return SendExpect(11, "%s", shortForm ? "\x1B.21}" : "\x1B.42}");
  });
}

int32_t MatrixProtocol::ProgramGtEncoding(const char* characters) {
  // The refusal needs a link to be recorded on, so linkB stands in while no link is current.
  CommandBase* link = CurrentLink() != nullptr ? CurrentLink() : linkB;
  return link->SetCommandStatus(22, kCodeNotOffered, characters != nullptr ? characters : "");
}

int32_t MatrixProtocol::StoreUserIdentification(const char* id1, const char* id2, const char* id3,
                                                const char*, int32_t, const char* field) {
  // The fields have fixed widths of 22, 21, 16 and 40 characters: longer texts are cut and shorter
  // ones padded, the first three on the left and the last on the right. Null becomes blanks, so
  // the positions never shift.
  return Bracketed(*this, kOperationWaitMs, [&] {
    return SendExpect(33, "\x1B.34%22.22s%21.21s%16.16s%-40.40s}", id1 != nullptr ? id1 : "",
                      id2 != nullptr ? id2 : "", id3 != nullptr ? id3 : "", field != nullptr ? field : "");
  });
}

int32_t MatrixProtocol::SwitchDaylightSaving(int32_t flag) {
  // Zero and negative flags both send 'N'.
  return Bracketed(*this, kOperationWaitMs,
                   [&] { return SendExpect(35, "\x1B.36%c}", flag > 0 ? 'S' : 'N'); });
}

int32_t MatrixProtocol::ConnectExternalApplication(const char*) {
  return NotOffered(39);
}

int32_t MatrixProtocol::DisconnectExternalApplication() {
  return NotOffered(40);
}

int32_t MatrixProtocol::ResetChequeLayoutTable(int32_t flag) {
  // Only the low byte of the flag counts: 1 and -1 send 'P', while 0 and 256 send 'S'.
  return Bracketed(*this, kOperationWaitMs,
                   [&] { return SendExpect(41, "\x1B.48%c}", (flag & 0xFF) != 0 ? 'P' : 'S'); });
}

int32_t MatrixProtocol::ProgramManagementReportTitles(const ManagementReportTable*) {
  return NotOffered(42);
}

int32_t MatrixProtocol::PrintDetailTape(const char*, const char*) {
  return NotOffered(44);
}

// The output buffer is not touched, so its content after the call is whatever the caller had put
// there.
int32_t MatrixProtocol::ReadDetailTapeToBuffer(const char*, const char*, int32_t, char*, int32_t) {
  return NotOffered(44);
}

int32_t MatrixProtocol::ReadDetailTapeToFile(const char*, const char*, const char*, int32_t) {
  return NotOffered(44);
}

int32_t MatrixProtocol::FeedPaper() {
  // Uses the 5-second wait instead of the 30 seconds of the other bracketed operations, as the
  // cheque eject does.
  return Bracketed(*this, kShortOperationWaitMs, [this] { return SendExpect(46, "%s", "\x1B.0895}"); });
}

int32_t MatrixProtocol::EjectCheque() {
  return Bracketed(*this, kShortOperationWaitMs, [this] { return SendExpect(47, "%s", "\x1B.25}"); });
}

int32_t MatrixProtocol::RegisterOperatorName(const char*) {
  return NotOffered(56);
}

int32_t MatrixProtocol::EnableNonTaxedTotalizers(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {
  return NotOffered(58);
}

int32_t MatrixProtocol::PrintUserLogo(const char*) {
  return NotOffered(59);
}

int32_t MatrixProtocol::StoreUserLogo() {
  return NotOffered(60);
}

int32_t MatrixProtocol::DeleteUserLogo() {
  return NotOffered(61);
}

int32_t MatrixProtocol::ActivateCutter(int32_t) {
  return NotOffered(62);
}

// The record array stays as the caller passed it; only the result tells that nothing was read.
int32_t MatrixProtocol::ReadReductionRecords(ReductionRecord*, const char*, const char*, int32_t) {
  return NotOffered(65);
}

int32_t MatrixProtocol::ChangeBaudRate(int32_t) {
  return NotOffered(66);
}

int32_t MatrixProtocol::ChangePrinterSettings(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return NotOffered(67);
}

