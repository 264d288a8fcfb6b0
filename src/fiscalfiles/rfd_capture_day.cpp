// Capture-day processing: the day's capture file read back record by record (each checked
// against its check value), the exchanges replayed in order into the day's documents, their
// records written to work file 1 and the day's RFD file assembled. The replay never asks the
// printer: every amount comes from the command texts and from the counters and totals that the
// printer's replies in the same file carried.
#include "fiscalfiles/rfd_capture_day.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "fiscalfiles/capture_record_codec.h"
#include "fiscalfiles/rfd_assembly.h"
#include "fiscalfiles/rfd_paths.h"
#include "fiscalfiles/rfd_records.h"
#include "fiscalfiles/rfd_registration.h"
#include "fiscalfiles/rfd_state.h"
#include "platform/files.h"
#include "support/api_log.h"
#include "support/file_wrappers.h"
#include "support/message_box.h"

namespace {

// Turns a file of recorded printer exchanges into fiscal records by reading it twice.
// ProcessCaptureDay first gathers identification and user data, then clears the stored replies and
// feeds the checked frames to a Replay. There a command frame settles the command before it and
// becomes the pending one, while reply frames go through StoreRfdReply and settle the pending
// command by grand total, subtotal or echoed number. Items and totals live in the shared RfdState
// and the item table, which must be set before the replay starts. Finish has to run after the last
// frame and before work file 1 is closed and assembled.
constexpr int32_t kReadBufferSize = 8192;
constexpr size_t kRecordSize = 1024;
constexpr char kEscape = 0x1B;

// ---- reading the capture file

struct CaptureReader {
  uint8_t buffer[kReadBufferSize];
  // The unread bytes are buffer[at] to buffer[fill - 1]; once at reaches fill, the next read
  // refills the buffer.
  int32_t fill = 0;
  int32_t at = 0;
};

void ErrorWithName(const char* prefix, const char* name) {
  char text[kRfdPathSize + 400];
  std::snprintf(text, sizeof text, "%s%s", prefix, name);
  ShowMessageBox(0, text, "ERRO", platform::kMbIconStop);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A terminator is no digit, so a text shorter than n gives false without being read beyond its
// end. AllZeros stops the same way.
bool AllDigits(const char* t, int n) {
  for (int i = 0; i < n; ++i) {
    if (!IsDigit(t[i])) return false;
  }
  return true;
}

bool AllZeros(const char* t, int n) {
  for (int i = 0; i < n; ++i) {
    if (t[i] != '0') return false;
  }
  return true;
}

// A character that is no digit counts as 0 but keeps its place: "1 2" gives 102. Callers who must
// tell a blank from a zero check AllDigits first.
int Number(const char* t, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) v = v * 10 + (IsDigit(t[i]) ? t[i] - '0' : 0);
  return v;
}

// Up to n characters of text from at (blanks past its end).
std::string Part(const std::string& text, size_t at, size_t n) {
  std::string out = at < text.size() ? text.substr(at, n) : std::string();
  out.resize(n, ' ');
  return out;
}

// ---- the replay

class Replay {
 public:
  Replay(const char* captureFile, int32_t work) : captureFile_(captureFile), work_(work) {}

  // The handle can change during the replay, because IntermediateAssembly closes the file and
  // creates a new one. Callers close this handle, not the one they passed in.
  int32_t work() const { return work_; }
  bool workFailed() const { return workFailed_; }
  void Dispatch(const std::string& frame);
  void Finish();

 private:
  RfdState& S() { return TheRfdState(); }
  RfdItem* Items() { return RfdItemTable(); }
  // Item states: 0 free, 1 registered and awaiting confirmation, 2 confirmed, 3 marked for
  // cancellation, 4 cancelled. Entries fill from index 0 without gaps, so the first one tells
  // whether there is an item at all.
  bool HasItem() { return Items() != nullptr && Items()[0].state != 0; }
  int UsedCount() {
    int n = 0;
    while (n < kRfdItemCapacity && Items()[n].state != 0) ++n;
    return n;
  }
  int64_t ReplyGrandTotal() { return ParseDigits64(S().replies.counters + 19, 17); }
  // The status reply carries the number of a command at 18 and 19. It confirms that command unless
  // position 9 holds 'E'.
  bool Echoes(int command) {
    const char* r = S().replies.status;
    return Number(r + 18, 2) == command && r[9] != 'E';
  }
  // Takes the status text as an argument so that the reply before the current one can be measured
  // too; the difference shows what a discount took off.
  int64_t Subtotal(const char* status) { return ParseDigits64(status + 21, 12); }

  // Has to run before ResetDocumentState, which empties the item table and clears the discount and
  // surcharge these records belong to.
  void WriteReceipt(int32_t mode) {
    WriteRecordE14E15(work_, mode);
    WriteRecordE21(work_);
  }
  void TakeBuyer() {
    std::snprintf(S().buyerId, sizeof S().buyerId, "%s", lastBuyerId_.c_str());
    std::snprintf(S().buyerName, sizeof S().buyerName, "%s", lastBuyerName_.c_str());
  }
  void TakeDocumentDateTime() {
    std::snprintf(S().documentDateTime, sizeof S().documentDateTime, "%.10s", S().replies.status + 46);
  }
  // Comes after ResetDocumentState, for two reasons: the reset sets awaitingOpening again, and it
  // would wipe the registration held in held01_ that is entered here as the first item.
  void OpenReceipt() {
    TakeBuyer();
    TakeDocumentDateTime();
    S().receiptOpen = true;
    S().receiptClosed = false;
    S().awaitingOpening = false;
    if (!held01_.empty()) RegisterItem(held01_);
    held01_.clear();
  }
  // The flag lets the totalizers count once. ProcessCaptureDay adds them at the end if the replay
  // did not.
  void AddDayNonFiscalTotal() {
    if (S().nonFiscalTotalTaken) return;
    S().dayNonFiscalTotal += SumTotalizers();
    S().nonFiscalTotalTaken = true;
  }
  // Later counters replies are compared with these four characters: while they are equal, the
  // fiscal date and the first header may still be renewed.
  void TakeStoredCounter() {
    std::snprintf(S().reductionCounter, sizeof S().reductionCounter, "%.4s", S().replies.counters + 40);
  }

  void Settle();
  void CountersSteps();
  void StatusSteps(const std::string& previous);
  void Acknowledgement(const std::string& f);
  void Command(int nn, const std::string& f);
  void IntermediateAssembly();
  void WriteDocument();
  void Dispatch27(const std::string& f);

  // Item handlers.
  void RegisterItem(const std::string& f);
  int32_t CheckGrandTotal();
  void ConfirmLastItem(uint8_t state);
  void RecordItemDiscount(const std::string& f);
  void CheckItemDiscountReply(const std::string& previous);
  void SettleItemDiscount(bool refused);
  void MarkItemForCancellation(const std::string& f);
  int CancellationEntry();
  void SettleItemCancellation();
  void SettleItemCancellationAck(bool accepted);
  // Subtotal and receipt handlers.
  void CheckSubtotalDiscountReply(const std::string& previous, const std::string& f);
  void RecordSubtotalSurcharge(const std::string& f);
  bool CheckSurchargeGrandTotal();
  int32_t SettleReceiptCancellation();

  const char* captureFile_;
  int32_t work_;
  bool workFailed_ = false;
  // The command whose outcome is still open, 0 when none is. Reply handlers clear it once they
  // have settled the command, so that Settle does not judge it a second time.
  int pending_ = 0;
  int lastCommand_ = 0;    // the command record dispatched last
  int commandBefore_ = 0;  // the one dispatched before it
  // The reduction's "+" acknowledgement was seen: its record is written at its status reply or,
  // without one, before the next command.
  bool documentAcknowledged_ = false;
  char outcome_ = 0;  // '+' or '-' of the pending command
  bool itemSettled_ = false;
  // Frames kept until their outcome is known: the counters reply, a registration before its
  // receipt opens, the subtotal discount and surcharge commands, and the document command.
  std::string held27_, held01_, held03_, held11_, heldDocument_;
  std::string lastBuyerId_, lastBuyerName_;
};

// Enters the item as unconfirmed and raises the expected grand total by its value, which
// CheckGrandTotal later compares with the printer's. The first entry with a state below 2 is
// taken, so a registration that was never confirmed is overwritten: with states 2, 2, 1 the new
// item goes to index 2.
void Replay::RegisterItem(const std::string& f) {
  RfdState& s = S();
  s.expectedGrandTotal += ParseDigits64(Part(f, 33, 12).c_str(), 12);
  int n = 0;
  while (n < kRfdItemCapacity && Items()[n].state >= 2) ++n;
  if (n == kRfdItemCapacity) {
    MarkRfdInconsistent();
    return;
  }
  RfdItem& item = Items()[n];
  std::memset(&item, 0, sizeof item);
  std::memcpy(item.discount, "00000000", 8);
  // Part pads with blanks to the full width, so these copies have all their bytes even when the
  // frame is short.
  std::memcpy(item.code, Part(f, 4, 13).c_str(), 13);
  std::memcpy(item.quantity, Part(f, 17, 7).c_str(), 7);
  std::memcpy(item.unitPrice, Part(f, 25, 8).c_str(), 8);
  std::memcpy(item.total, Part(f, 34, 11).c_str(), 11);
  std::memset(item.description, ' ', 64);
  std::memcpy(item.description, Part(f, 45, 24).c_str(), 24);
  std::memcpy(item.taxCode, Part(f, 69, 3).c_str(), 3);
  item.state = 1;
  // A closing brace at 72 or 74 means that the frame has no further description text.
  if ((f.size() > 72 && f[72] == '}') || (f.size() > 74 && f[74] == '}')) return;
  // The description goes on behind the tax code: up to 40 more characters fill places 24 to 63,
  // and control characters are dropped without using a place.
  for (size_t i = 72, k = 24; i < f.size() && k < 64 && f[i] != '}'; ++i) {
    if (static_cast<uint8_t>(f[i]) >= 32) item.description[k++] = f[i];
  }
}

// Settles the last registration by the printer's grand total. With a start of 10000 and an item of
// 500, 10500 is expected: a reply of 10500 confirms the item, 10000 frees its entry and lowers the
// expectation again, and 10700 marks the day inconsistent and returns 1, which leaves the command
// pending.
int32_t Replay::CheckGrandTotal() {
  if (!HasItem()) return 0;
  RfdState& s = S();
  const int64_t total = ReplyGrandTotal();
  s.lastGrandTotal = total;
  bool sold = true;
  // Without a base there is nothing to compare with, so the printer's total becomes the base and
  // the item counts as sold.
  if (s.startGrandTotal == 0 || s.expectedGrandTotal == 0) {
    s.startGrandTotal = s.expectedGrandTotal = total;
  } else if (total == s.expectedGrandTotal) {
  } else if (total >= s.startGrandTotal && total < s.expectedGrandTotal) {
    sold = false;
    s.expectedGrandTotal = total;
  } else {
    s.expectedGrandTotal = total;
    MarkRfdInconsistent();
    return 1;
  }
  int n = 0;
  while (n < kRfdItemCapacity && Items()[n].state >= 2) ++n;
  if (n < kRfdItemCapacity && Items()[n].state == 1) {
    Items()[n].state = sold ? 2 : 0;
    // A newly confirmed item starts without an accepted discount; the flag may still stand from
    // the item before it.
    if (sold) s.itemDiscountAccepted = false;
  } else {
    MarkRfdInconsistent();
  }
  return 0;
}

// The counterpart of CheckGrandTotal for when an acknowledgement sign is all there is to go by.
// State 0 frees the entry for the next registration.
void Replay::ConfirmLastItem(uint8_t state) {
  int n = 0;
  while (n < kRfdItemCapacity && Items()[n].state >= 2) ++n;
  if (n < kRfdItemCapacity && Items()[n].state == 1) {
    Items()[n].state = state;
    if (state == 2) S().itemDiscountAccepted = false;
  } else {
    MarkRfdInconsistent();
  }
}

void Replay::RecordItemDiscount(const std::string& f) {
  const int used = UsedCount();
  if (used == 0) return;
  RfdItem& item = Items()[used - 1];
  // The older model's command has its value six characters earlier.
  const size_t at = S().olderModel ? 8 : 14;
  const std::string digits = Part(f, at, 12);
  // The first discount stays: a further one, a cancelled item or a value with other characters
  // changes nothing. Of the twelve digits the last eight are kept, so 000000000150 becomes
  // 00000150.
  if (item.state != 4 && AllZeros(item.discount, 8) && AllDigits(digits.c_str(), 12)) {
    std::memcpy(item.discount, digits.c_str() + 4, 8);
  }
}

// Looks back past marked and cancelled entries for the item the discount belongs to. It is
// accepted when the subtotal fell by exactly its value, as from 5000 to 4850 for a discount of
// 150, or when the status echoes command 2. Otherwise it is zeroed, unless it was accepted before.
void Replay::CheckItemDiscountReply(const std::string& previous) {
  int n = UsedCount() - 1;
  while (n >= 0 && Items()[n].state >= 3) --n;
  if (n < 0) return;
  RfdItem& item = Items()[n];
  if (item.state == 1) MarkRfdInconsistent();
  const int64_t discount = ParseDigits64(item.discount, 8);
  const int64_t drop = Subtotal(previous.c_str()) - Subtotal(S().replies.status);
  if ((drop == discount && discount != 0) || Echoes(2)) {
    S().itemDiscountAccepted = true;
  } else if (!S().itemDiscountAccepted) {
    std::memcpy(item.discount, "00000000", 8);
  }
}

void Replay::SettleItemDiscount(bool refused) {
  int n = UsedCount() - 1;
  while (n >= 0 && Items()[n].state >= 3) --n;
  if (n < 0) return;
  RfdItem& item = Items()[n];
  if (refused) {
    if (!AllZeros(item.discount, 8)) S().itemDiscountAccepted = true;
  } else if (!S().itemDiscountAccepted) {
    std::memcpy(item.discount, "00000000", 8);
  }
}

// Three digits name the item counted from 1, so 003 marks index 2. Other characters there mean the
// last confirmed entry. The mark is provisional and needs state 2, so an item already cancelled
// stays as it is.
void Replay::MarkItemForCancellation(const std::string& f) {
  const std::string number = Part(f, 4, 3);
  int n = -1;
  if (AllDigits(number.c_str(), 3)) {
    const int item = Number(number.c_str(), 3);
    if (item >= 1 && item <= 1099) n = item - 1;
  } else {
    int first = 0;
    while (first < kRfdItemCapacity && Items()[first].state >= 2) ++first;
    n = first - 1;
  }
  if (n >= 0 && Items()[n].state == 2) Items()[n].state = 3;
}

// Gives the first marked entry or, when a free one comes first, the entry before it; -1 for an
// empty table. The callers therefore still have to check for state 3.
int Replay::CancellationEntry() {
  for (int n = 0; n < kRfdItemCapacity; ++n) {
    if (Items()[n].state == 3) return n;
    if (Items()[n].state == 0) return n > 0 ? n - 1 : -1;
  }
  return -1;
}

void Replay::SettleItemCancellation() {
  const int n = CancellationEntry();
  if (n < 0 || Items()[n].state != 3) return;
  // Without the echo the item goes back to confirmed and remains sold.
  Items()[n].state = Echoes(4) ? 4 : 2;
}

void Replay::SettleItemCancellationAck(bool accepted) {
  const int n = CancellationEntry();
  if (n < 0 || Items()[n].state != 3) return;
  Items()[n].state = accepted ? 4 : 2;
}

// Accepted by the same two signs as an item discount, but the values add up: 300 and then 200
// leave 000000000500. The first accepted discount or surcharge fixes orderFlag, 1 for a discount
// and 2 for a surcharge.
void Replay::CheckSubtotalDiscountReply(const std::string& previous, const std::string& f) {
  RfdState& s = S();
  const int64_t value = ParseDigits64(Part(f, s.olderModel ? 8 : 14, 12).c_str(), 12);
  const int64_t drop = Subtotal(previous.c_str()) - Subtotal(s.replies.status);
  if ((drop == value && value > 0) || Echoes(3)) {
    if (s.orderFlag == 0) s.orderFlag = 1;
    const int64_t sum = ParseDigits64(s.subtotalDiscount, 12) + value;
    char text[32];
    // The remainder keeps the text at twelve digits, so the 13 bytes copied next include the
    // terminator.
    std::snprintf(text, sizeof text, "%012lld", static_cast<long long>(sum % 1000000000000LL));
    std::memcpy(s.subtotalDiscount, text, 13);
    s.discountApplied = true;
  } else if (!s.discountApplied) {
    std::memcpy(s.subtotalDiscount, "000000000000", 13);
  }
}

void Replay::RecordSubtotalSurcharge(const std::string& f) {
  RfdState& s = S();
  if (s.surchargeApplied) return;
  // Eleven digits are read and a leading zero is put before them, which gives the surcharge twelve
  // digits like the discount. The expected grand total rises by it, ready for
  // CheckSurchargeGrandTotal.
  const std::string digits = Part(f, 10, 11);
  s.expectedGrandTotal += ParseDigits64(digits.c_str(), 11);
  std::snprintf(s.subtotalSurcharge, sizeof s.subtotalSurcharge, "0%s", digits.c_str());
}

// Returns false when the surcharge is settled and true when it stays open, so callers clear the
// pending command on false. The total expected, or a first total without a base, confirms it. A
// lower total that is not below the start needs the echo of command 11 as well.
bool Replay::CheckSurchargeGrandTotal() {
  RfdState& s = S();
  const int64_t total = ReplyGrandTotal();
  const auto confirm = [&] {
    s.surchargeApplied = true;
    if (s.orderFlag == 0) s.orderFlag = 2;
    return false;
  };
  if (s.startGrandTotal == 0 || s.expectedGrandTotal == 0) {
    s.startGrandTotal = s.expectedGrandTotal = total;
    return confirm();
  }
  if (total == s.expectedGrandTotal) return confirm();
  if (total >= s.startGrandTotal && total < s.expectedGrandTotal) {
    s.expectedGrandTotal = total;
    if (Echoes(11)) return confirm();
    // An unconfirmed surcharge must not reach the receipt's record, so its text is emptied.
    if (!s.surchargeApplied) s.subtotalSurcharge[0] = '\0';
    return true;
  }
  if (!s.surchargeApplied) s.subtotalSurcharge[0] = '\0';
  return true;
}

// Returns 0 once the cancelled receipt is written and 1 when the status does not confirm it.
// Payments are loaded before the record is written, and the reset comes last because it clears the
// items.
int32_t Replay::SettleReceiptCancellation() {
  if (!Echoes(5)) return 1;
  LoadPaymentTotals();
  WriteRecordE14E15(work_, 0);
  ResetDocumentState();
  return 0;
}

// Runs before a new command takes over and closes what the replies left open, judging by the '+'
// or '-' of the acknowledgement. The item cases apply to an open receipt that has items.
void Replay::Settle() {
  if (documentAcknowledged_ && pending_ == 14) WriteDocument();
  SelectHeaderRecord();
  if (pending_ == 6) {
    WriteRecordE21(work_);
    ResetDocumentState();
  }
  if (HasItem() && S().receiptOpen) {
    switch (pending_) {
      case 1:
        if (!itemSettled_) ConfirmLastItem(outcome_ == '+' ? 2 : 0);
        break;
      case 2:
        SettleItemDiscount(outcome_ == '-');
        break;
      case 4:
        SettleItemCancellationAck(outcome_ == '+');
        break;
      case 11:
        if (outcome_ == '-') {
          CheckSurchargeGrandTotal();
        } else if (outcome_ == '+') {
          // The second test is needed because AllZeros is false for an empty text, which would
          // otherwise pass for a surcharge.
          S().surchargeApplied = !AllZeros(S().subtotalSurcharge, 12) && S().subtotalSurcharge[0] != '\0';
        }
        break;
      default:
        break;
    }
  }
  // Both marks belong to the command just settled and must not colour the next one.
  outcome_ = 0;
  itemSettled_ = false;
}

// Uses a new counters reply first to settle a pending registration or surcharge, then to bring the
// day's totals and dates up to date.
void Replay::CountersSteps() {
  RfdState& s = S();
  if (s.receiptOpen && HasItem()) {
    if (pending_ == 1 && CheckGrandTotal() == 0) {
      pending_ = 0;
      itemSettled_ = true;
    }
    if (pending_ == 11) {
      RecordSubtotalSurcharge(held11_);
      if (!CheckSurchargeGrandTotal()) pending_ = 0;
    }
  }
  const char* r = s.replies.counters;
  if (r[0] == '\0') return;
  s.dayGrandTotal = ReplyGrandTotal();
  // The first counters reply of the day fixes the starting grand total; later ones move
  // dayGrandTotal alone.
  if (!s.dayStartTaken) {
    s.dayStartGrandTotal = s.dayGrandTotal;
    s.dayStartTaken = true;
  }
  std::snprintf(s.processingDate, sizeof s.processingDate, "%.6s", r + 7);
  // The processing date follows each stored reply, whereas the fiscal date is taken from the first
  // one and renewed only while the reply still shows the stored reduction counter.
  if (s.fiscalDate[0] == '\0' ||
      (s.reductionCounter[0] != '\0' && std::strncmp(s.reductionCounter, r + 40, 4) == 0)) {
    std::snprintf(s.fiscalDate, sizeof s.fiscalDate, "%.6s", r + 7);
  }
  if (r[124] >= 'B' && r[124] <= 'F') s.modelClass = static_cast<uint8_t>(r[124]);
}

// Handles the sales text as the opening of a receipt, whatever command is pending. Any other
// status is matched with the pending command, mostly by its echoed number.
void Replay::StatusSteps(const std::string& previous) {
  RfdState& s = S();
  const char* r = s.replies.status;
  if (Number(r + 2, 4) == 1 && r[9] == 'P' && std::strncmp(r + 10, " VENDAS ", 8) == 0) {
    // An open receipt without items that awaits no opening has already been opened by an earlier
    // status, so the repeated one is ignored.
    if (s.receiptOpen && !HasItem() && !s.awaitingOpening) return;
    AddDayNonFiscalTotal();
    TakeStoredCounter();
    // The order matters: the receipt in hand is written, the state is emptied, and then the new
    // receipt is opened with its held first item.
    WriteReceipt(1);
    ResetDocumentState();
    OpenReceipt();
    return;
  }
  switch (pending_) {
    case 2:
      CheckItemDiscountReply(previous);
      break;
    case 3:
      CheckSubtotalDiscountReply(previous, held03_);
      break;
    case 4:
      SettleItemCancellation();
      pending_ = 0;
      break;
    case 5:
      if (SettleReceiptCancellation() == 0) {
        TakeStoredCounter();
        pending_ = 0;
      }
      break;
    case 6:
      if (Echoes(6)) {
        SelectHeaderRecord();
        WriteReceipt(1);
        ResetDocumentState();
        s.receiptOpen = false;
        s.receiptClosed = true;
      }
      break;
    case 7:
      if (Echoes(7)) s.receiptOpen = true;
      break;
    case 10:
      if (Echoes(10)) {
        TakeBuyer();
        s.awaitingOpening = true;
      }
      break;
    case 11:
      RecordSubtotalSurcharge(held11_);
      if (!CheckSurchargeGrandTotal()) pending_ = 0;
      break;
    case 12:
      // receiptClosed keeps a repeated status from adding the amount at 109 to the day's total
      // twice.
      if (Echoes(12) && !s.receiptClosed) {
        TakeBuyer();
        s.dayNonFiscalTotal += ParseDigits64(r + 109, 12);
        if (s.receiptOpen) TakeStoredCounter();
        // A receipt with items is not written here. Its entries stay in the table until the next
        // opening, the next document or Finish writes them.
        if (!HasItem()) {
          if (s.receiptOpen)
            WriteRecordE14E15(work_, 0);
          else
            WriteRecordE21(work_);
        }
        s.receiptOpen = false;
        s.receiptClosed = true;
        s.awaitingOpening = true;
      }
      break;
    case 13:
    case 14:
    case 15:
    case 16:
    case 18:
    case 19:
      // pending_ still names the document here; WriteDocument clears it, so a repeated status
      // writes nothing more.
      if (Echoes(pending_)) WriteDocument();
      break;
    default:
      break;
  }
}

// Reads the sign at 5 and the number at 6 to 9. The sign is kept for commands 1, 2, 4 and 11,
// which Settle may have to judge by it; the rest of the method needs a '+'.
void Replay::Acknowledgement(const std::string& f) {
  const char sign = f.size() > 5 ? f[5] : ' ';
  if (f.size() > 6 && f[6] == 'P') return;
  const int number = Number(Part(f, 6, 4).c_str(), 4);
  if ((sign == '+' || sign == '-') && (pending_ == 1 || pending_ == 2 || pending_ == 4 || pending_ == 11)) {
    outcome_ = sign;
  }
  if (sign != '+') return;
  RfdState& s = S();
  if (pending_ == 17 && number == 1) {
    // Two 17 commands in a row mean that nothing was dispatched as a command between them, so the
    // first one's receipt is written before the next begins.
    if (commandBefore_ == 17) WriteRecordE14E15(work_, 0);
    s.awaitingOpening = true;
  } else if (pending_ == 1 && number > 1 && s.awaitingOpening && !held01_.empty()) {
    if (number != 2) MarkRfdInconsistent();
    WriteReceipt(1);
    ResetDocumentState();
    OpenReceipt();
  } else if (pending_ == 14 && number == 1) {
    documentAcknowledged_ = true;
  }
}

// The document of the pending command (13-16, 18, 19) settled: the receipt in hand written, then
// the document's record with the counters read after its command (a counters reply still held
// is taken first). A document is written once: the pending command is cleared.
void Replay::WriteDocument() {
  RfdState& s = S();
  if (!held27_.empty()) {
    const std::string held = held27_;
    // Emptied before the dispatch so that the next command does not apply the same reply again.
    held27_.clear();
    Dispatch27(held);
  }
  if (pending_ == 19) AddDayNonFiscalTotal();
  WriteReceipt(1);
  ResetDocumentState();
  SelectHeaderRecord();
  // The receipt's records come before the document's, and heldDocument_ is the text of the command
  // that asked for it.
  WriteRecordE16(work_, heldDocument_.c_str());
  if (pending_ == 14 && s.replies.counters[0] != '\0') {
    std::snprintf(s.reductionCrz, sizeof s.reductionCrz, "%.4s", s.replies.counters + 40);
    std::snprintf(s.reductionCoo, sizeof s.reductionCoo, "%.4s", s.replies.counters + 13);
  }
  pending_ = 0;
  documentAcknowledged_ = false;
}

// Closes the file of one printer when another printer's id turns up in the same capture. With
// printers A, B and A again, A and then B are each assembled by replacement and listed; the final
// assembly in ProcessCaptureDay finds A in the list and merges with its earlier file.
void Replay::IntermediateAssembly() {
  RfdState& s = TheRfdState();
  bool listed = false;
  int free = -1;
  for (int i = 0; i < kRfdAssembledIds; ++i) {
    if (s.assembledIds[i][0] == '\0') {
      if (free < 0) free = i;
    } else if (std::strncmp(s.assembledIds[i], s.currentFabricationId, kFabricationIdLength) == 0) {
      listed = true;
    }
  }
  // With the list full the id is not entered.
  if (!listed && free >= 0)
    std::snprintf(s.assembledIds[free], kFabricationIdLength + 1, "%9.9s", s.currentFabricationId);
  MarkRfdInconsistent();
  SelectHeaderRecord();
  WriteReceipt(1);
  ResetDocumentState();
  // Closed before AssembleRfd opens the same file by its path.
  FileClose(work_);
  work_ = -1;
  AssembleRfd(listed ? 1 : 0);
  // The new printer's reply, the registration and the list of assembled ids outlive the reset.
  const RfdReplies replies = s.replies;
  const RfdRegistration registration = s.registration;
  char ids[kRfdAssembledIds][kFabricationIdLength + 1];
  std::memcpy(ids, s.assembledIds, sizeof ids);
  ResetRfdState();
  std::memcpy(s.replies.totals, replies.totals, sizeof s.replies.totals);
  s.registration = registration;
  std::memcpy(s.assembledIds, ids, sizeof ids);
  // Runs after the totals reply is back in place, since it takes the current printer's id from
  // that text.
  ResetDocumentState();
  const RfdPathSet& paths = RfdPaths();
  work_ = FileCreate(paths.workFile1);
  if (work_ < 0) {
    ErrorWithName("ERRO na criacao do novo arquivo trabalho COTEPE: ", paths.workFile1);
    // From here on Dispatch ignores the frames, and ProcessCaptureDay gives up after the pass.
    workFailed_ = true;
  }
}

// Makes the command pending and keeps what its reply will need. Commands 2, 3 and 11 count with an
// open receipt; without one the pending command stays what it was.
void Replay::Command(int nn, const std::string& f) {
  RfdState& s = S();
  switch (nn) {
    case 1:
      pending_ = 1;
      // While an opening is awaited the item would land in the old receipt's table, so its frame
      // waits for OpenReceipt.
      if (s.awaitingOpening)
        held01_ = f;
      else
        RegisterItem(f);
      break;
    case 2:
      if (s.receiptOpen) {
        RecordItemDiscount(f);
        pending_ = 2;
      }
      break;
    case 3:
      if (s.receiptOpen) {
        pending_ = 3;
        held03_ = f;
      }
      break;
    case 4:
      MarkItemForCancellation(f);
      pending_ = 4;
      break;
    case 5:
    case 6:
    case 7:
    case 10:
    case 12:
      pending_ = nn;
      break;
    case 11:
      if (s.receiptOpen) {
        pending_ = 11;
        held11_ = f;
      }
      break;
    case 13:
    case 14:
    case 15:
    case 16:
    case 18:
    case 19:
      pending_ = nn;
      heldDocument_ = f;
      break;
    case 17: {
      pending_ = 17;
      std::string id;
      // The digits between places 4 and 23 form the id and punctuation falls away: 12.345-6 gives
      // 123456. The command has no name, so the one from an earlier buyer is cleared.
      for (size_t i = 4; i < f.size() && i < 24 && f[i] != '}'; ++i) {
        if (IsDigit(f[i])) id += f[i];
      }
      lastBuyerId_ = id;
      lastBuyerName_.clear();
      break;
    }
    default:
      break;
  }
}

void Replay::Dispatch(const std::string& f) {
  if (workFailed_ || f.size() < 4) return;
  // The low four bits of a digit character are its value, so '2' and '7' give 27.
  const int nn = (f[2] & 0x0F) * 10 + (f[3] & 0x0F);
  const char sub = f.size() > 4 ? f[4] : ' ';
  // A counters reply is not applied at once. It waits for the next command or for WriteDocument,
  // so that an acknowledgement or status coming after it is handled first; a later counters reply
  // takes its place.
  if (nn == 27 && sub == '1') {
    held27_ = f.substr(0, 255);
    return;
  }
  const bool command = (nn >= 1 && nn <= 20 && nn != 9) || nn >= 30;
  if (command) {
    // The held reply belongs to the command before this one, so it is applied while that command
    // is still pending and before Settle falls back on the sign.
    if (!held27_.empty()) {
      const std::string held = held27_;
      held27_.clear();
      Dispatch27(held);
    }
    Settle();
    commandBefore_ = lastCommand_;
    lastCommand_ = nn;
    Command(nn, f);
    return;
  }
  switch (nn) {
    case 0:
      Acknowledgement(f);
      break;
    case 9: {
      std::string id;
      size_t i = 6;
      // Dots, slashes and hyphens are skipped, and any other character that is no digit ends the
      // id.
      for (; i < f.size() && i < 26; ++i) {
        const char c = f[i];
        if (c == '.' || c == '/' || c == '-') continue;
        if (!IsDigit(c)) break;
        id += c;
      }
      std::string name;
      bool ended = false;
      // The name takes places 26 to 55; from the closing brace on it is filled with blanks, which
      // are then stripped.
      for (size_t k = 26; k < 56; ++k) {
        if (k >= f.size() || f[k] == '}') ended = true;
        name += ended ? ' ' : f[k];
      }
      while (!name.empty() && name.back() == ' ') name.pop_back();
      lastBuyerId_ = id;
      lastBuyerName_ = name;
      TakeBuyer();
      break;
    }
    case 27:
    case 29:
    case 28:
      Dispatch27(f);
      break;
    default:
      break;
  }
}

void Replay::Dispatch27(const std::string& f) {
  RfdState& s = S();
  const int nn = (f[2] & 0x0F) * 10 + (f[3] & 0x0F);
  const char sub = f.size() > 4 ? f[4] : ' ';
  const size_t bar = f.find('|');
  // The bar parts the request from the reply. A frame without one has no reply to store.
  if (bar == std::string::npos) {
    MarkRfdInconsistent();
    return;
  }
  const std::string reply = f.substr(bar + 1);
  // Copied before StoreRfdReply overwrites the status, because the discount checks need the
  // subtotal before and after.
  const std::string previous = s.replies.status;
  StoreRfdReply(nn, sub, reply.c_str());
  if (nn == 27) {
    if (sub == '1') {
      CountersSteps();
    } else if (sub == '3') {
      const std::string id = Part(reply, 12, 9);
      // The first id seen is adopted; a different one later means that the printer was changed
      // within the capture.
      if (s.currentFabricationId[0] == '\0') {
        std::snprintf(s.currentFabricationId, sizeof s.currentFabricationId, "%s", id.c_str());
      } else if (std::strncmp(s.currentFabricationId, id.c_str(), kFabricationIdLength) != 0) {
        IntermediateAssembly();
      }
    } else if ((sub == '6' || sub == '7') && (pending_ == 6 || pending_ == 10 || pending_ == 12)) {
      const int first = sub == '6' ? 0 : 7, count = sub == '6' ? 7 : 3;
      for (int i = 0; i < count; ++i) {
        // Amounts stand 16 characters apart from place 11, so the third begins at 43. Sub 6 fills
        // indexes 0 to 6 and sub 7 fills 7 to 9.
        s.closingPayments[first + i] =
            ParseDigits64(Part(reply, 11 + 16 * static_cast<size_t>(i), 12).c_str(), 12);
      }
    }
  } else if (nn == 28 && (sub == '|' || IsDigit(sub))) {
    StatusSteps(previous);
  }
}

// What the end of the capture leaves open is written here: an acknowledged reduction without its
// status reply, then a receipt still open or still holding items.
void Replay::Finish() {
  RfdState& s = S();
  if (documentAcknowledged_ && pending_ == 14) WriteDocument();
  SelectHeaderRecord();
  if (HasItem() || s.receiptOpen) {
    WriteReceipt(1);
    ResetDocumentState();
  }
}

// A record of the file, its EOT included; positive when delivered, 0 or -1 at the end.
int32_t ReadRecord(CaptureReader& reader, bool next, int32_t file, uint8_t* output, size_t size) {
  if (size < 600) return -1;
  // Starting anew drops bytes left in the buffer by an earlier file.
  if (!next) {
    reader.fill = 0;
    reader.at = 0;
  }
  size_t n = 0;
  for (;;) {
    if (reader.at >= reader.fill) {
      reader.fill = FileRead(file, reader.buffer, sizeof reader.buffer);
      reader.at = 0;
      if (reader.fill <= 0) {
        const int32_t last = reader.fill;
        reader.fill = 0;
        return last;  // a partial last record is dropped
      }
    }
    const uint8_t b = reader.buffer[reader.at++];
    // Record ends at the start of a record are skipped, so empty records are not delivered.
    if (n == 0 && b == kCaptureRecordEnd) continue;
    output[n++] = b;
    // An overlong record is cut: with a size of 1024 it is delivered after 1020 bytes, and what
    // follows comes as the next record.
    if (b == kCaptureRecordEnd || n + 4 >= size) {
      output[n] = 0;
      return reader.at == reader.fill ? 1 : reader.fill;
    }
  }
}

}  // namespace

int32_t ReadCaptureRecord(bool next, int32_t file, uint8_t* output, size_t size) {
  // One reader serves all calls, so two files cannot be read in turns; a new file has to begin
  // with next false.
  static CaptureReader reader;
  return ReadRecord(reader, next, file, output, size);
}

// Expects a time stamp, a hexadecimal check value in angle brackets and a frame beginning with the
// escape character. The result points into plain, which is shortened in place, so it is valid as
// long as that buffer is. Null stands for any mismatch.
const char* ValidateCaptureRecord(char* plain) {
  if (plain == nullptr) return nullptr;
  const size_t n = std::strlen(plain);
  if (n < 27 || !AllDigits(plain, 2) || !AllDigits(plain + 3, 2) || !AllDigits(plain + 6, 4) ||
      !AllDigits(plain + 11, 2) || !AllDigits(plain + 14, 2) || !AllDigits(plain + 17, 2) ||
      !AllDigits(plain + 20, 3))
    return nullptr;
  char* open = std::strchr(plain, '<');
  char* close = open != nullptr ? std::strchr(open, '>') : nullptr;
  char* frame = open != nullptr ? std::strchr(open, kEscape) : nullptr;
  if (close == nullptr || frame == nullptr) return nullptr;
  unsigned value = 0;
  for (const char* p = open + 1; p < close; ++p) {
    const char c = *p;
    const int digit = IsDigit(c)               ? c - '0'
                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                      : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                               : -1;
    if (digit < 0) return nullptr;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  // The stamp's own fields go into the offset, so a changed time makes the check fail just as a
  // changed frame does.
  const uint32_t offset =
      CaptureCheckOffset(Number(plain, 2), Number(plain + 3, 2), Number(plain + 6, 4), Number(plain + 11, 2),
                         Number(plain + 14, 2), Number(plain + 17, 2), Number(plain + 20, 3));
  if (CaptureCheckValue(frame, offset) != (value & 0xFFFF)) return nullptr;
  // Cut after the check, since the check value is computed over the frame with whatever follows
  // its brace.
  char* brace = std::strchr(frame, '}');
  if (brace != nullptr) brace[1] = '\0';
  return frame;
}

// The time stamp's characters are digits.
bool HasDigitStamp(const char* plain) {
  return std::strlen(plain) >= 23 && AllDigits(plain, 2) && AllDigits(plain + 3, 2) &&
         AllDigits(plain + 6, 4) && AllDigits(plain + 11, 2) && AllDigits(plain + 14, 2) &&
         AllDigits(plain + 17, 2) && AllDigits(plain + 20, 3);
}

// Sorts a reply by command and sub character into its slot. A combination without a slot leaves
// the state untouched, as the user reads H to L of command 29 do.
void StoreRfdReply(int32_t command, char sub, const char* reply) {
  RfdState& s = TheRfdState();
  RfdReplies& r = s.replies;
  char* target = nullptr;
  if (command == 27) {
    switch (sub) {
      case '1':
        // A counters reply with 'G' or higher at 124 is turned down, and the one stored before it
        // remains in force.
        if (std::strlen(reply) > 124 && reply[124] >= 'G') return;
        target = r.counters;
        std::snprintf(s.grandTotalText, sizeof s.grandTotalText, "%.17s",
                      std::strlen(reply) > 19 ? reply + 19 : "");
        break;
      case '2':
        target = r.read2;
        break;
      case '3':
        target = r.totals;
        if (std::strlen(reply) > 12)
          std::snprintf(s.fabricationId, sizeof s.fabricationId, "%-9.9s", reply + 12);
        break;
      case '4':
        target = r.read4;
        break;
      case '5':
        target = r.read5;
        break;
      case '6':
        target = r.payments1;
        break;
      case '7':
        target = r.payments2;
        break;
      case '8':
      case '9':
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
        // '8' and '9' map to 0 and 1, 'A' to 'E' to 2 to 6; 'C', for example, goes to 4.
        target = r.reads8toE[sub <= '9' ? sub - '8' : sub - 'A' + 2];
        break;
      case 'F':
        target = r.readF;
        break;
      case 'G':
        target = r.readG;
        if (std::strlen(reply) > 29) std::snprintf(s.versionField, sizeof s.versionField, "%.3s", reply + 27);
        // This decides whether the discount commands are read from place 8 or from place 14.
        s.olderModel = std::strlen(reply) > 30 && IsDigit(reply[30]);
        break;
      default:
        return;
    }
  } else if (command == 28) {
    if (sub != '|' && !IsDigit(sub)) return;
    target = r.status;
  } else if (command == 29) {
    if (sub >= '1' && sub <= '6')
      target = r.ident[sub - '0'];
    else if (sub == 'F')
      target = r.ident[0];
    else
      return;
  } else {
    return;
  }
  std::snprintf(target, kRfdReplySize + 1, "%s", reply);
}

// Keeps the replies that the header records are made from. The counters are taken first when none
// are kept, and later only while they show the stored reduction counter.
void SelectHeaderRecord() {
  RfdState& s = TheRfdState();
  const char* counters = s.replies.counters;
  if (counters[0] != '\0' &&
      (s.header1[0] == '\0' ||
       (s.reductionCounter[0] != '\0' && std::strncmp(s.reductionCounter, counters + 40, 4) == 0))) {
    std::memcpy(s.header1, counters, sizeof s.header1);
  }
  const char* totals = s.replies.totals;
  if (totals[0] == '\0') return;
  const std::string reply = Part(totals, 0, 108), kept = Part(s.header2, 0, 108);
  // A totals reply whose amounts or last twelve places have turned to zeros must not displace one
  // that still has values. Blanks from padding are not zeros, so a short reply does not count as
  // zeroed.
  const bool zeroedTotals = AllZeros(reply.c_str() + 21, 36) && !AllZeros(kept.c_str() + 21, 36);
  const bool zeroedRate = AllZeros(reply.c_str() + 96, 12) && !AllZeros(kept.c_str() + 96, 12);
  if (s.header2[0] == '\0' || (!zeroedTotals && !zeroedRate))
    std::memcpy(s.header2, totals, sizeof s.header2);
}

// Prepares the state for the next receipt. The replies themselves stay, because the new base
// totals, the payments and the printer's id are drawn from them.
void ResetDocumentState() {
  RfdState& s = TheRfdState();
  if (RfdItemTable() != nullptr) std::memset(RfdItemTable(), 0, sizeof(RfdItem) * kRfdItemCapacity);
  s.awaitingOpening = true;
  s.inconsistent = false;
  // All three totals start equal, so the next registration is measured from the printer's latest
  // counters.
  const int64_t total = ParseDigits64(s.replies.counters + 19, 17);
  s.lastGrandTotal = s.startGrandTotal = s.expectedGrandTotal = total;
  s.subtotalDiscount[0] = '\0';
  s.subtotalSurcharge[0] = '\0';
  s.discountApplied = s.surchargeApplied = false;
  s.itemDiscountAccepted = false;
  s.orderFlag = 0;
  LoadPaymentTotals();
  if (std::strlen(s.replies.totals) > 20) {
    std::snprintf(s.currentFabricationId, sizeof s.currentFabricationId, "%-9.9s", s.replies.totals + 12);
  }
}

namespace {

// Every record of the file that decodes with a digit time stamp: the validated frame, or null
// (the record was altered) to the visitor.
template <typename Visit>
bool ReadPass(const char* name, const char* failure, Visit visit) {
  // Returns false when the file cannot be opened, and in no other case. The visitor's frame points
  // into a buffer reused for the next record, so it has to copy what it wants to keep.
  const int32_t file = FileOpenRead(name);
  if (file < 0) {
    ErrorWithName(failure, name);
    return false;
  }
  std::unique_ptr<uint8_t[]> record(new uint8_t[kRecordSize]);
  char plain[kRecordSize + 8];
  bool next = false;
  for (;;) {
    const int32_t got = ReadCaptureRecord(next, file, record.get(), kRecordSize);
    next = true;
    if (got <= 0) break;
    const size_t length = strnlen(reinterpret_cast<const char*>(record.get()), kRecordSize);
    // A record that does not decode or has no digit stamp is passed over without calling the
    // visitor, unlike one whose check value fails.
    if (DecodeCaptureRecord(record.get(), length, plain, sizeof plain) < 0 || !HasDigitStamp(plain)) continue;
    // The line's own CR LF is no part of the frame.
    size_t end = std::strlen(plain);
    while (end > 0 && (plain[end - 1] == '\n' || plain[end - 1] == '\r')) plain[--end] = '\0';
    const char* frame = ValidateCaptureRecord(plain);
    visit(frame);
  }
  FileClose(file);
  return true;
}

// Needs a loaded registration and gives the state its printer's id, class and model, so that ids
// found in the capture have something to be compared with.
void TakeRegisteredPrinter() {
  RfdState& s = TheRfdState();
  std::snprintf(s.fabricationId, sizeof s.fabricationId, "%-9.9s", s.registration.fabricationNumber);
  std::memcpy(s.currentFabricationId, s.fabricationId, sizeof s.fabricationId);
  s.modelClass = s.registration.classLetter;
  s.olderModel = s.registration.olderModel;
}

// After a failed start: the registration again without asking, its printer taken back.
int32_t RestoreAfterFailure() {
  LoadRegistration(false);
  TakeRegisteredPrinter();
  return 0;
}

}  // namespace

// Returns 1 when the day's file was assembled, -1 for a null name or a capture file that cannot be
// opened, and 0 for the other failures.
int32_t ProcessCaptureDay(const char* captureFile) {
  if (captureFile == nullptr) return -1;
  ResetRfdState();
  if (LoadRegistration(false) == 0) return 0;
  TakeRegisteredPrinter();
  RfdState& s = TheRfdState();
  const RfdPathSet& paths = RfdPaths();

  // Tried before anything is created, so a missing capture file leaves no directory or work file
  // behind.
  const int32_t probe = FileOpenRead(captureFile);
  if (probe < 0) {
    ErrorWithName("ERRO na Abertura do Arquivo RFD para efetuar o processamento: ", captureFile);
    return -1;
  }
  FileClose(probe);
  MakeRfdDirectory(paths.directory);
  int32_t work = FileCreate(paths.workFile1);
  if (work < 0) {
    ErrorWithName("ERRO na criacao do arquivo trabalho COTEPE: ", paths.workFile1);
    return RestoreAfterFailure();
  }
  std::unique_ptr<RfdItem[]> items(new (std::nothrow) RfdItem[kRfdItemCapacity + 1]);
  if (!items) {
    FileClose(work);
    platform::FileDelete(paths.workFile1);
    ShowMessageBox(0, "ERRO DE ALOCACAO DE MEMORIA", "ERRO", platform::kMbIconStop);
    return RestoreAfterFailure();
  }
  // The table belongs to this call while the state holds a bare pointer to it, so each return from
  // here on first sets that pointer to null.
  SetRfdItemTable(items.get());
  // Needs the table to be set, since this clears the entries, whose states must start at 0.
  ResetDocumentState();
  s.buyerId[0] = s.buyerName[0] = '\0';
  s.dayNonFiscalTotal = 0;
  s.dayGrandTotal = 0;
  s.userNumber = 0;
  s.reductionCounter[0] = '\0';

  // First pass: the printer's identification, the user identifications and the registered
  // printer's presence.
  bool registeredSeen = false;
  char lastId[kFabricationIdLength + 1] = "";
  const bool firstRead = ReadPass(
      captureFile, "ERRO na Abertura do Arquivo RFD para efetuar o processamento: ", [&](const char* frame) {
        if (frame == nullptr) return;
        const std::string f = frame;
        if (f.size() < 5) return;
        const int nn = (f[2] & 0x0F) * 10 + (f[3] & 0x0F);
        const size_t bar = f.find('|');
        if (bar == std::string::npos || (nn != 27 && nn != 29)) return;
        const std::string reply = f.substr(bar + 1);
        StoreRfdReply(nn, f[4], reply.c_str());
        if (nn == 27 && f[4] == '3') {
          // The last id wins; it is used further down if the registered printer does not appear.
          std::snprintf(lastId, sizeof lastId, "%s", Part(reply, 12, 9).c_str());
          if (std::strncmp(s.registration.fabricationNumber, lastId, kFabricationIdLength) == 0)
            registeredSeen = true;
        } else if (nn == 29 && f[4] >= 'H' && f[4] <= 'L') {
          // A user record: its identification texts at 7..65, the date DDMMYY at 66..71 and the
          // time hhmm at 72..75 (the printer's layout of the user reads).
          if (f[4] == 'H') {
            // H is taken as the first of the user reads, so the count starts again there and a
            // repeated set is not counted twice.
            s.userNumber = 0;
            std::snprintf(s.softwareBasicDate, sizeof s.softwareBasicDate, "%s", Part(reply, 66, 6).c_str());
            // Seconds are added as 00: 1430 becomes 143000.
            std::snprintf(s.softwareBasicTime, sizeof s.softwareBasicTime, "%s00",
                          Part(reply, 72, 4).c_str());
          }
          // A record with nothing but blanks is not counted, and userReply keeps the last one that
          // has text.
          if (Part(reply, 7, 59).find_first_not_of(' ') != std::string::npos) {
            std::snprintf(s.userReply, sizeof s.userReply, "%s", reply.c_str());
            ++s.userNumber;
          }
        }
      });
  if (!firstRead) {
    FileClose(work);
    SetRfdItemTable(nullptr);
    return -1;
  }
  // The registered printer takes precedence wherever it appears in the capture. Otherwise the last
  // printer seen takes its place in the state and in the loaded registration.
  if (registeredSeen) {
    TakeRegisteredPrinter();
  } else if (lastId[0] != '\0') {
    std::snprintf(s.currentFabricationId, sizeof s.currentFabricationId, "%s", lastId);
    std::snprintf(s.registration.fabricationNumber, sizeof s.registration.fabricationNumber, "%s", lastId);
  }
  s.grandTotalText[0] = '\0';
  // Replies left from the end of the capture would give the replay's first receipt wrong base
  // totals, so it begins with none.
  std::memset(&s.replies, 0, sizeof s.replies);

  // Second pass: the replay.
  Replay replay(captureFile, work);
  const bool secondRead =
      ReadPass(captureFile, "ERRO na Abertura 2 do Arquivo RFD: ", [&](const char* frame) {
        if (frame == nullptr) {
          // An altered record is lost to the replay, so the receipt in hand can no longer be taken
          // as complete.
          MarkRfdInconsistent();
          return;
        }
        replay.Dispatch(frame);
      });
  if (!secondRead) {
    // Asks the replay for the handle, which may no longer be the one created above.
    FileClose(replay.work());
    SetRfdItemTable(nullptr);
    return -1;
  }
  // There is no handle to close here, because creating the new work file is what failed.
  if (replay.workFailed()) {
    SetRfdItemTable(nullptr);
    return RestoreAfterFailure();
  }
  replay.Finish();
  FileClose(replay.work());

  bool listed = false;
  // The last printer's file may already have been assembled in this run; replacing it would lose
  // those records, so it is merged.
  for (const auto& id : s.assembledIds) {
    if (id[0] != '\0' && std::strncmp(id, s.currentFabricationId, kFabricationIdLength) == 0) listed = true;
  }
  if (!s.nonFiscalTotalTaken) s.dayNonFiscalTotal += SumTotalizers();
  const int32_t assembled = AssembleRfd(listed ? 1 : 0);
  // Work file 1 is removed whether or not the assembly succeeded.
  platform::FileDelete(paths.workFile1);
  SetRfdItemTable(nullptr);
  if (assembled != 1) {
    WriteLogLine("ERRO NA GERAÇÃO DO ARQUIVO RFD !!");
    return 0;
  }
  return 1;
}
