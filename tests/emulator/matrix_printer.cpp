// The emulated dot-matrix printer's commands, fiscal state and reply frames. Positions in the
// comments count from the '.' at 0 of a reply.
#include "matrix_printer.h"

#include <stdio.h>

#include <cstdlib>

namespace emulator {

namespace {

constexpr char kEsc = 0x1B;

// Messages the printer refuses with (sent from position 6 of a '-' reply).
const char kMsgNotOpen[] = "ERRO-OPERACAO NAO ABERTA";
const char kMsgMustClose[] = "ERRO-DEVE ENCERRAR";
const char kMsgBadValue[] = "ERRO-VALOR INVALIDO";
const char kMsgQuantityPrice[] = "ERRO-QUANT X UNIT. DIFERENTE";
const char kMsgBadParameters[] = "ERRO- PARAMETROS DO COMANDO INVALIDOS";
const char kMsgBadCommand[] = "ERRO-COMANDO INVALIDO";
const char kMsgNotAllowed[] = "ERRO-COMANDO NAO PERMITIDO";
const char kMsgBadTax[] = "ERRO-INDICADOR TRIB. INVALIDO";
const char kMsgTotalised[] = "ERRO-CUPOM TOTALIZADO";
const char kMsgNotTotalised[] = "ERRO-CUPOM NAO TOTALIZADO";
const char kMsgNoItemForDiscount[] = "ERRO-DESC: NAO HOUVE LANCAMENTO";
const char kMsgBadDiscount[] = "ERRO-DESC: VALOR INVALIDO";
const char kMsgRepeatedDiscount[] = "ERRO-DESCONTO REPETIDO";
const char kMsgNoItemToCancel[] = "ERRO-CANC: NAO HOUVE LANCAMENTO";
const char kMsgNoSuchItem[] = "ERRO-ITEM INEXISTE";
const char kMsgNoSale[] = "ERRO-TOTAL: NAO HOUVE LANCAMENTO";
const char kMsgBadMethod[] = "ERRO-CODIGO DA MODALIDADE INCORRETO";
const char kMsgTableFull[] = "ERRO-TABELA CHEIA";
const char kMsgBadTime[] = "ERRO-HORA INVALIDA";
const char kMsgNoTotaliser[] = "ERRO-PARCIAL INEXISTE";

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool AllBlanks(const std::string& text) {
  for (char c : text)
    if (c != ' ') return false;
  return true;
}

int64_t Number(const std::string& digits) {
  return std::strtoll(digits.c_str(), nullptr, 10);
}

// text cut or padded with blanks to width
std::string Pad(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::string Four(int value) {
  char text[8];
  snprintf(text, sizeof text, "%04d", ((value % 10000) + 10000) % 10000);
  return text;
}

// Writes text into reply r at position at (r is long enough).
void Put(std::string& r, size_t at, const std::string& text) {
  r.replace(at, text.size(), text);
}

// A 128-character reply: '.' at 0, '+' at 1, kind at 2, '0' elsewhere, '}' at 127.
std::string Reply128(char kind) {
  std::string r(128, '0');
  r[0] = '.';
  r[1] = '+';
  r[2] = kind;
  r[127] = '}';
  return r;
}

// The printer's command counter as the driver keeps its own copy: some commands start it
// again at 1, some add one, the queries leave it.
enum class CountRule { kLeave, kAdd, kRestart };

CountRule RuleFor(int code) {
  switch (code) {
    case 21:
    case 22:
    case 23:
    case 27:
    case 28:
    case 29:
    case 41:
    case 42:
    case 43:
    case 46:
    case 49:
      return CountRule::kLeave;
    case 5:
    case 6:
    case 47:
      return CountRule::kRestart;
    default:
      break;
  }
  if ((code >= 13 && code <= 19) || (code >= 30 && code <= 39) || code >= 51) return CountRule::kRestart;
  return CountRule::kAdd;
}

// Whether a reading command sends its reading as blocks ('#' as its last argument).
bool IsTransfer(int code, const std::string& args) {
  if (code != 13 && code != 15 && code != 16 && code != 18) return false;
  return !args.empty() && args.back() == '#';
}

}  // namespace

std::string MatrixDigits(int64_t value, size_t width) {
  if (value < 0) value = 0;
  std::string digits = std::to_string(value);
  if (digits.size() >= width) return digits.substr(digits.size() - width);
  return std::string(width - digits.size(), '0') + digits;
}

MatrixPrinter::MatrixPrinter(const MatrixConfig& config) : config_(config) {
  state_.title = "        ";
}

void MatrixPrinter::BusyNext(int count, int onlyCode) {
  busyCount_ = count;
  busyCode_ = onlyCode;
}

void MatrixPrinter::RefuseNext(int count, const std::string& message, int onlyCode) {
  refuseCount_ = count;
  refuseMessage_ = message.empty() ? kMsgNotAllowed : message;
  refuseCode_ = onlyCode;
}

void MatrixPrinter::RepeatBlock(int number) {
  repeatBlock_ = number;
}

void MatrixPrinter::NotReady(int count) {
  notReady_ = count;
}

void MatrixPrinter::PowerCycle() {
  state_.cro += 1;
  transfer_ = Transfer();
}

time_t MatrixPrinter::Now() const {
  if (state_.clockFrozen) return state_.frozenClock;
  return time(nullptr) + static_cast<time_t>(state_.clockOffsetSeconds);
}

std::string MatrixPrinter::DateText() const {
  time_t now = Now();
  tm parts;
  localtime_r(&now, &parts);
  char text[48];
  snprintf(text, sizeof text, "%02d%02d%02d", parts.tm_mday, parts.tm_mon + 1, parts.tm_year % 100);
  return text;
}

std::string MatrixPrinter::TimeText() const {
  time_t now = Now();
  tm parts;
  localtime_r(&now, &parts);
  char text[48];
  snprintf(text, sizeof text, "%02d%02d", parts.tm_hour, parts.tm_min);
  return text;
}

int64_t MatrixPrinter::ItemsTotal() const {
  int64_t total = 0;
  for (const MatrixItem& item : state_.items)
    if (!item.cancelled) total += item.total - item.discount;
  return total;
}

int64_t MatrixPrinter::Subtotal() const {
  if (state_.document == MatrixDocument::kNonFiscal) return state_.nonFiscalAmount;
  return ItemsTotal() - state_.subtotalDiscount + state_.subtotalSurcharge;
}

int64_t MatrixPrinter::Paid() const {
  int64_t paid = 0;
  for (const MatrixPayment& p : state_.payments) paid += p.amount;
  return paid;
}

int64_t MatrixPrinter::Due() const {
  int64_t due = Subtotal() - Paid();
  return due > 0 ? due : 0;
}

// '+' at 1 and the four digits of the command counter at 2..5: the command was carried out.
std::string MatrixPrinter::Accepted() const {
  return ".+" + Four(state_.commandCount) + "}";
}

// '-' at 1, the counter at 2..5, the message from 6 on.
std::string MatrixPrinter::Refusal(const std::string& message) const {
  std::string text = message;
  for (char& c : text)
    if (c == '}') c = ' ';
  return ".-" + Four(state_.commandCount) + text + "}";
}

// The mechanism-status shape with '-' at 1: 'P' at 2, '.' at 6, '+' at 7, the counter at
// 8..11 and '}' at 12; the printer is still printing and asks to be asked again.
std::string MatrixPrinter::Busy() const {
  return ".-P000.+" + Four(state_.commandCount) + "}";
}

void MatrixPrinter::Count(int code) {
  switch (RuleFor(code)) {
    case CountRule::kLeave:
      break;
    case CountRule::kAdd:
      state_.commandCount = (state_.commandCount + 1) % 10000;
      break;
    case CountRule::kRestart:
      state_.commandCount = 1;
      break;
  }
}

std::vector<std::string> MatrixPrinter::Execute(const std::string& command) {
  if (command.size() < 3 || command[0] != kEsc || command[1] != '.' || command.back() != '}') return {};
  const std::string body = command.substr(2, command.size() - 3);
  bool digits = body.size() >= 2 && AllDigits(body.substr(0, 2));
  int code = digits ? static_cast<int>(Number(body.substr(0, 2))) : -1;
  if (busyCount_ > 0 && (busyCode_ < 0 || busyCode_ == code)) {
    --busyCount_;
    return {Busy()};
  }
  if (refuseCount_ > 0 && (refuseCode_ < 0 || refuseCode_ == code)) {
    --refuseCount_;
    return {Refusal(refuseMessage_)};
  }
  std::string chosenMessage;
  if (TakeChosenRefusal(chosenRefusal_, body, &chosenMessage)) return {Refusal(chosenMessage)};
  if (body == "++") return {NextBlock()};
  if (transfer_.active) {
    if (code == 41) {
      // The abort ends the reading: the end frame answers it.
      transfer_ = Transfer();
      return {".]}"};
    }
    transfer_ = Transfer();  // another command drops the reading under way
  }
  if (!digits) return {Refusal(kMsgBadCommand)};
  // The frames the printer sends on its own go ahead of the reply.
  std::vector<std::string> replies = unsolicited_;
  unsolicited_.clear();
  std::string reply = Run(code, body.substr(2));
  if (!reply.empty()) replies.push_back(reply);
  return replies;
}

std::string MatrixPrinter::Run(int code, const std::string& args) {
  std::string refusal = DayRefusal(code);
  if (!refusal.empty()) return Refusal(refusal);
  std::string reply;
  switch (code) {
    case 1:
      refusal = SellItem(args);
      break;
    case 2:
      refusal = ItemDiscount(args);
      break;
    case 3:
    case 11:
      refusal = SubtotalAdjustment(code, args);
      break;
    case 4:
      refusal = CancelItem(args);
      break;
    case 5:
      refusal = CancelDocument();
      break;
    case 7:
      refusal = NonFiscalOperation(args);
      break;
    case 8:
      // A text line; the bare ".08}" ends a non-fiscal document or a report.
      if (args.empty() &&
          (state_.document == MatrixDocument::kNonFiscal || state_.document == MatrixDocument::kReport)) {
        state_.document = MatrixDocument::kNone;
        state_.creditVoucher = false;
        state_.letter = 'C';
      }
      break;
    case 10:
      refusal = Payment(args);
      break;
    case 12:
      refusal = CloseWithFields(args);
      break;
    case 13:
      if (IsTransfer(code, args)) return StartTransfer(code, args);
      refusal = XReading(args);
      break;
    case 14:
      refusal = Reduction(args);
      break;
    case 15:
    case 16:
    case 18:
      refusal = MemoryReading(code, args);
      if (refusal.empty() && IsTransfer(code, args)) return StartTransfer(code, args);
      break;
    case 17:
      if (state_.document != MatrixDocument::kNone) {
        refusal = kMsgMustClose;
      } else {
        state_.document = MatrixDocument::kReceipt;
        state_.letter = 'P';
        state_.title = " VENDAS ";
        state_.totalised = false;
        state_.items.clear();
        state_.nonFiscalItems.clear();
        state_.payments.clear();
        state_.subtotalDiscount = state_.subtotalSurcharge = 0;
        state_.coo += 1;
        state_.ccf += 1;
      }
      break;
    case 19:
      refusal = args == "00" && station_.voucherCopyLost ? kMsgNotAllowed : OpenNonFiscal(args);
      break;
    case 21:
    case 42:
    case 22:
    case 43:
      // '+' 'G' and the drawer at 5 ('1' closed), '}' at 6: the opening pulses the drawer.
      reply = std::string(".+G00") + (state_.drawerOpen ? '0' : '1') + "}";
      break;
    case 23:
      // 'P' at 2; document station, cheque and paper at 3..5: '0' at 3 and 4 while a document
      // lies in the station ('1' without one), '0' at 5 with paper; '.' '+' and the counter
      // at 6..11.
      reply =
          std::string(".+P") + (station_.document ? "00" : "11") + "0.+" + Four(state_.commandCount) + "}";
      break;
    case 27:
      reply = args.size() == 1 ? RegisterReply(args[0]) : std::string();
      if (reply.empty()) refusal = kMsgBadParameters;
      break;
    case 28:
      if (args.empty()) {
        reply = StatusReply();
      } else if (args.size() == 1) {
        char c = args[0];
        bool extended = c == 'W' || c == 'X' || c == 'Y' || c == 'Z';
        bool records = c >= 'B' && c <= 'F';
        // The R-4200 family has no transaction records B..F; its extended pages W..Z exist from
        // firmware 1.1 on.
        bool offered = config_.family == MatrixFamily::kR6400 ? (extended || records)
                                                              : (extended && config_.firmware != "1.0");
        if (offered) {
          reply = TransactionPage(state_, config_, c);
        } else {
          refusal = kMsgBadCommand;
        }
      } else {
        refusal = kMsgBadParameters;
      }
      break;
    case 29:
      reply = args.size() == 1 ? ProgrammingReply(args[0]) : std::string();
      if (reply.empty()) refusal = kMsgBadParameters;
      break;
    case 35:
      refusal = SetClock(args);
      break;
    case 36:
      if (args == "S" || args == "N") {
        state_.daylightSaving = args == "S";
      } else {
        refusal = kMsgBadParameters;
      }
      break;
    case 46:
      reply = ChequeLayoutReply(args);
      break;
    default: {
      bool silent = false;
      if (RunStation(code, args, &reply, &refusal, &silent)) {
        if (silent) return std::string();
        break;
      }
      if (code > 52) refusal = kMsgBadCommand;
      break;
    }
  }
  if (!refusal.empty()) return Refusal(refusal);
  NoteDay(code);
  Count(code);
  if (code != 23 && code != 27 && code != 28 && code != 29 && code != 46) state_.echoedCommand = code;
  return reply.empty() ? Accepted() : reply;
}

// ".01": code (13), quantity (7, three decimals), unit price (9), total (12), description (24),
// tax field (3), then the class code and the rest of the description.
std::string MatrixPrinter::SellItem(const std::string& args) {
  if (state_.document != MatrixDocument::kReceipt) return kMsgNotOpen;
  if (state_.totalised) return kMsgTotalised;
  if (args.size() < 68) return kMsgBadParameters;
  MatrixItem item;
  item.code = args.substr(0, 13);
  item.quantity = args.substr(13, 7);
  item.price = args.substr(20, 9);
  std::string total = args.substr(29, 12);
  item.description = args.substr(41, 24) + args.substr(68);
  item.tax = args.substr(65, 3);
  if (!AllDigits(item.quantity) || !AllDigits(item.price) || !AllDigits(total)) return kMsgBadValue;
  item.total = Number(total);
  int64_t product = Number(item.quantity) * Number(item.price);
  // A unit marker of a three-decimal price ('>', ']', '|', '~') makes the total the product /
  // 10000, rounded either way by at most a cent; otherwise it is the product / 1000 truncated.
  char marker = item.description[0];
  bool threeDecimals = marker == '>' || marker == ']' || marker == '|' || marker == '~';
  bool totalOk = item.total == product / 1000;
  if (threeDecimals) {
    int64_t exact = product / 10000;
    totalOk = totalOk || (item.total >= exact - 1 && item.total <= exact + 1);
  }
  if (!totalOk) return kMsgQuantityPrice;
  char type = item.tax[0];
  if (type == 'I' || type == 'F' || type == 'N') {
    if (item.tax.substr(1) != "  ") return kMsgBadTax;
  } else if (type == 'T' || type == 'S') {
    std::string index = item.tax.substr(1);
    int n = AllDigits(index) ? static_cast<int>(Number(index)) : 0;
    if (n < 1 || n > static_cast<int>(config_.rates.size()) ||
        config_.rates[static_cast<size_t>(n - 1)].type != type)
      return kMsgBadTax;
    state_.rateTotals[static_cast<size_t>(n - 1)] += item.total;
  } else {
    return kMsgBadTax;
  }
  if (state_.items.size() >= 999) return kMsgTableFull;
  BookSpecialItem(state_, config_, item);
  BookIssSale(state_, item);
  state_.items.push_back(item);
  state_.grossSales += item.total;
  state_.grandTotal += item.total;
  return "";
}

// ".02": on the R-6400 the percentage (4) and the amount (12); on the R-4200 ten blanks and the
// amount (12). The discount goes to the last item.
std::string MatrixPrinter::ItemDiscount(const std::string& args) {
  if (state_.document != MatrixDocument::kReceipt) return kMsgNotOpen;
  if (state_.totalised) return kMsgTotalised;
  bool r6400 = config_.family == MatrixFamily::kR6400;
  if (args.size() != (r6400 ? 16u : 22u)) return kMsgBadParameters;
  std::string head = args.substr(0, args.size() - 12);
  std::string amount = args.substr(args.size() - 12);
  if (r6400 ? !AllDigits(head) : !AllBlanks(head)) return kMsgBadParameters;
  if (!AllDigits(amount)) return kMsgBadValue;
  if (state_.items.empty() || state_.items.back().cancelled) return kMsgNoItemForDiscount;
  MatrixItem& item = state_.items.back();
  if (item.discount != 0) return kMsgRepeatedDiscount;
  int64_t value = Number(amount);
  if (value <= 0 || value > item.total) return kMsgBadDiscount;
  if (r6400 && Number(head) != 0 && value != item.total * Number(head) / 10000) return kMsgBadDiscount;
  BookItemDiscount(state_, config_, item, value);
  return "";
}

// ".03" discount: as the item discount, then 'S'; ".11" surcharge: "51", the percentage (4),
// the amount (11) and 'S'.
std::string MatrixPrinter::SubtotalAdjustment(int code, const std::string& args) {
  if (state_.document != MatrixDocument::kReceipt) return kMsgNotOpen;
  if (ItemsTotal() == 0) return kMsgNoSale;
  if (!state_.payments.empty()) return kMsgTotalised;
  bool r6400 = config_.family == MatrixFamily::kR6400;
  std::string head, amount;
  if (code == 3) {
    if (args.size() != (r6400 ? 17u : 23u) || args.back() != 'S') return kMsgBadParameters;
    head = args.substr(0, args.size() - 13);
    amount = args.substr(args.size() - 13, 12);
    if (r6400 ? !AllDigits(head) : !AllBlanks(head)) return kMsgBadParameters;
  } else {
    if (args.size() != 18 || args.compare(0, 2, "51") != 0 || args.back() != 'S') return kMsgBadParameters;
    head = args.substr(2, 4);
    amount = args.substr(6, 11);
    if (!AllDigits(head)) return kMsgBadParameters;
  }
  if (!AllDigits(amount)) return kMsgBadValue;
  int64_t value = Number(amount);
  if (value <= 0) return kMsgBadValue;
  if (code == 3) {
    if (state_.subtotalDiscount != 0) return kMsgRepeatedDiscount;
    if (value >= ItemsTotal()) return kMsgBadDiscount;
    state_.subtotalDiscount = value;
    BookSubtotalDiscount(state_, config_, value);
  } else {
    if (state_.subtotalSurcharge != 0) return kMsgNotAllowed;
    state_.subtotalSurcharge = value;
    state_.surcharges += value;
  }
  state_.totalised = true;
  return "";
}

// ".04" the last item, ".04nnn" item nnn.
std::string MatrixPrinter::CancelItem(const std::string& args) {
  if (state_.document != MatrixDocument::kReceipt) return kMsgNotOpen;
  if (state_.totalised) return kMsgTotalised;
  if (state_.items.empty()) return kMsgNoItemToCancel;
  size_t index = state_.items.size() - 1;
  if (!args.empty()) {
    if (args.size() != 3 || !AllDigits(args)) return kMsgBadParameters;
    int64_t n = Number(args);
    if (n < 1 || n > static_cast<int64_t>(state_.items.size())) return kMsgNoSuchItem;
    index = static_cast<size_t>(n - 1);
  }
  MatrixItem& item = state_.items[index];
  if (item.cancelled) return kMsgNoItemToCancel;
  UnbookItem(state_, config_, item);
  item.cancelled = true;
  (IsIssItem(item) ? state_.issItemCancellations : state_.cancellations) += item.total - item.discount;
  return "";
}

// ".05": cancels the receipt under way, or the last receipt when it was closed.
std::string MatrixPrinter::CancelDocument() {
  bool open = state_.document == MatrixDocument::kReceipt;
  bool lastClosed = state_.document == MatrixDocument::kNone && state_.title == " VENDAS " &&
                    state_.letter == 'C' && state_.lastSubtotal > 0;
  if (!open && !lastClosed) return kMsgNotAllowed;
  for (const MatrixItem& item : state_.items) {
    if (!item.cancelled) state_.cancellations += NetAmount(item);
    UnbookItem(state_, config_, item);
    BookIssReceiptCancellation(state_, item);
  }
  if (!open) state_.coo += 1;  // the cancellation of a closed receipt is a document of its own
  state_.cancelledReceipts += 1;
  state_.document = MatrixDocument::kNone;
  state_.letter = 'C';
  state_.title = "CANCELOU";
  state_.items.clear();
  state_.payments.clear();
  state_.subtotalDiscount = state_.subtotalSurcharge = 0;
  state_.totalised = false;
  state_.lastSubtotal = 0;
  return "";
}

// ".10" alone totalises; ".10" method (2) amount (12) ["{" 80 characters] pays.
std::string MatrixPrinter::Payment(const std::string& args) {
  if (state_.document != MatrixDocument::kReceipt && state_.document != MatrixDocument::kNonFiscal)
    return kMsgNotOpen;
  if (Subtotal() <= 0) return kMsgNoSale;
  if (args.empty()) {
    state_.totalised = true;
    return "";
  }
  if (args.size() != 14 && !(args.size() == 95 && args[14] == '{')) return kMsgBadParameters;
  std::string method = args.substr(0, 2), amount = args.substr(2, 12);
  if (!AllDigits(method) || !AllDigits(amount)) return kMsgBadValue;
  int m = static_cast<int>(Number(method));
  if (m < 1 || m > static_cast<int>(config_.paymentMethods.size()) || m > 10) return kMsgBadMethod;
  if (state_.totalised && Due() == 0 && !state_.payments.empty()) return kMsgMustClose;
  int64_t value = Number(amount);
  if (value <= 0) return kMsgBadValue;
  state_.payments.push_back(MatrixPayment{m, value});
  state_.paymentTotals[static_cast<size_t>(m - 1)] += value;
  NoteTransaction(state_, config_, m, value);
  state_.totalised = true;
  return "";
}

// ".12" with or without closing fields: ends the document once it is paid.
std::string MatrixPrinter::CloseReceipt() {
  if (state_.document == MatrixDocument::kNone) return kMsgNotOpen;
  if (state_.document == MatrixDocument::kReport) {
    state_.document = MatrixDocument::kNone;
    state_.letter = 'C';
    return "";
  }
  if (state_.document == MatrixDocument::kNonFiscal) {
    // A voucher without amounts (a credit or debit voucher's text) closes as it is, and so does
    // one whose entries are all outflows (negative totalisers such as a withdrawal): only the
    // entries of positive totalisers are paid.
    if (state_.nonFiscalPayable > 0 && (state_.payments.empty() || Paid() < state_.nonFiscalPayable))
      return kMsgNotTotalised;
    state_.document = MatrixDocument::kNone;
    state_.creditVoucher = false;
    state_.letter = 'C';
    return "";
  }
  if (state_.payments.empty() || Due() != 0) return kMsgNotTotalised;
  state_.lastSubtotal = Subtotal();
  state_.document = MatrixDocument::kNone;
  state_.letter = 'C';
  return "";
}

// ".19" operation (2), six characters, consumer (20), two blanks: operation 00 opens a credit or
// debit voucher, any other a non-fiscal voucher.
std::string MatrixPrinter::OpenNonFiscal(const std::string& args) {
  if (state_.document != MatrixDocument::kNone) return kMsgMustClose;
  if (args.size() < 2 || !AllDigits(args.substr(0, 2))) return kMsgBadParameters;
  state_.document = MatrixDocument::kNonFiscal;
  state_.creditVoucher = args.compare(0, 2, "00") == 0;
  state_.letter = 'P';
  state_.title = "N.FISCAL";
  state_.nonFiscalAmount = 0;
  state_.nonFiscalPayable = 0;
  state_.payments.clear();
  state_.totalised = false;
  state_.items.clear();
  state_.nonFiscalItems.clear();
  state_.coo += 1;
  state_.gnf += 1;
  return "";
}

// ".07" totaliser (2), the amount, the name (40).
std::string MatrixPrinter::NonFiscalOperation(const std::string& args) {
  if (state_.document != MatrixDocument::kNonFiscal) return kMsgNotOpen;
  if (args.size() < 43) return kMsgBadParameters;
  std::string amount = args.substr(2, args.size() - 42);
  while (!amount.empty() && amount[0] == ' ') amount.erase(0, 1);
  if (!AllDigits(args.substr(0, 2)) || !AllDigits(amount)) return kMsgBadValue;
  // The totaliser by its position from 1; a position without a name is not there.
  int64_t n = Number(args.substr(0, 2));
  if (n < 1 || n > static_cast<int64_t>(config_.nonFiscalNames.size()) || n > 30) return kMsgNoTotaliser;
  int64_t value = Number(amount);
  state_.nonFiscalAmount += value;
  const size_t slot = static_cast<size_t>(n - 1);
  if (slot >= config_.nonFiscalSigns.size() || config_.nonFiscalSigns[slot] != '-')
    state_.nonFiscalPayable += value;
  state_.nonFiscalTotals[static_cast<size_t>(n - 1)] += value;
  state_.nonFiscalCounts[static_cast<size_t>(n - 1)] += 1;
  state_.nonFiscalItems.push_back(MatrixNonFiscalItem{static_cast<int>(n), value});
  return "";
}

// ".35" HHMMSSDDMMYY.
std::string MatrixPrinter::SetClock(const std::string& args) {
  if (args.size() != 12 || !AllDigits(args)) return kMsgBadTime;
  tm parts = {};
  parts.tm_hour = static_cast<int>(Number(args.substr(0, 2)));
  parts.tm_min = static_cast<int>(Number(args.substr(2, 2)));
  parts.tm_sec = static_cast<int>(Number(args.substr(4, 2)));
  parts.tm_mday = static_cast<int>(Number(args.substr(6, 2)));
  parts.tm_mon = static_cast<int>(Number(args.substr(8, 2))) - 1;
  parts.tm_year = static_cast<int>(Number(args.substr(10, 2))) + 100;
  parts.tm_isdst = -1;
  if (parts.tm_hour > 23 || parts.tm_min > 59 || parts.tm_sec > 59 || parts.tm_mday < 1 ||
      parts.tm_mday > 31 || parts.tm_mon < 0 || parts.tm_mon > 11)
    return kMsgBadTime;
  time_t wanted = mktime(&parts);
  if (state_.clockFrozen) {
    state_.frozenClock = wanted;
  } else {
    state_.clockOffsetSeconds = static_cast<int64_t>(wanted) - static_cast<int64_t>(time(nullptr));
  }
  return "";
}

std::string MatrixPrinter::StartTransfer(int code, const std::string& args) {
  if (state_.document != MatrixDocument::kNone) return Refusal(kMsgMustClose);
  Count(code);
  transfer_ = Transfer();
  transfer_.active = true;
  transfer_.lines = readingLines_.empty() ? ReadingLines(code, args) : readingLines_;
  return NextBlock();
}

// One block: '.', '+', the block number (four digits from 0001) at 2..5, the line, '}'.
std::string MatrixPrinter::Block(size_t index) const {
  std::string line = transfer_.lines[index].substr(0, 120);
  if (line.empty()) line = " ";  // ".+0001}" alone would read as a command carried out
  for (char& c : line)
    if (c == '}') c = ' ';
  return ".+" + Four(static_cast<int>(index + 1)) + line + "}";
}

// The answer to ".++}": the next block, the end frame ".]}" after the last one.
std::string MatrixPrinter::NextBlock() {
  if (!transfer_.active) return Refusal(kMsgBadCommand);
  if (notReady_ > 0) {
    --notReady_;
    return ".?}";
  }
  if (transfer_.repeatPending > 0) {
    size_t index = static_cast<size_t>(transfer_.repeatPending - 1);
    transfer_.repeatPending = 0;
    return Block(index);
  }
  if (transfer_.next >= transfer_.lines.size()) {
    transfer_ = Transfer();
    return ".]}";
  }
  size_t index = transfer_.next++;
  if (repeatBlock_ == static_cast<int>(index + 1)) {
    transfer_.repeatPending = repeatBlock_;
    repeatBlock_ = 0;
  }
  return Block(index);
}

// The status read (ESC ".28}"), 128 characters.
std::string MatrixPrinter::StatusReply() const {
  std::string r = Reply128('0');
  Put(r, 2, Four(state_.commandCount));
  // The items of a receipt, or the entries of a non-fiscal voucher (one of the two is empty).
  int items = static_cast<int>(state_.items.size() + state_.nonFiscalItems.size());
  Put(r, 6, MatrixDigits(items, 3));
  r[9] = state_.letter;
  Put(r, 10, Pad(state_.title, 8));
  // The number of the last command carried out (the reads leave it).
  Put(r, 18, MatrixDigits(state_.echoedCommand, 2));
  int64_t a = 0, p = 0, b = 0, c = 0;
  if (state_.document == MatrixDocument::kReceipt) {
    a = p = Subtotal();
    b = Due();
  } else if (state_.document == MatrixDocument::kNonFiscal) {
    c = state_.nonFiscalAmount;
    b = Due();
  } else if (state_.title == " VENDAS ") {
    a = state_.lastSubtotal;
  }
  Put(r, 21, MatrixDigits(a, 12));
  Put(r, 33, MatrixDigits(p, 12));
  r[45] = state_.fiscalState == 4 ? '@' : '0';
  Put(r, 46, DateText());
  Put(r, 52, TimeText());
  r[56] = state_.daylightSaving ? 's' : 'n';
  Put(r, 92, Pad(config_.shopNumber, 3));
  Put(r, 97, MatrixDigits(b, 12));
  Put(r, 109, MatrixDigits(c, 12));
  r[122] = state_.fiscalState == 1 ? 'S' : state_.fiscalState == 2 ? 'F' : 'N';
  r[123] = state_.fiscalState == 3 ? 'S' : 'N';
  // 'S' while a document that must be closed before any other command is open: a management
  // report or a credit or debit voucher.
  bool mustClose = state_.document == MatrixDocument::kReport ||
                   (state_.document == MatrixDocument::kNonFiscal && state_.creditVoucher);
  r[124] = mustClose ? 'S' : 'N';
  return r;
}

// Register group 27: '+' 'C' at 1..2, the register at 6, 128 characters.
std::string MatrixPrinter::RegisterReply(char reg) const {
  std::string r = Reply128('C');
  r[6] = reg;
  switch (reg) {
    case '1':
      Put(r, 7, DateText());
      Put(r, 13, MatrixDigits(state_.coo, 4));
      r[17] = 'C';  // amounts with cents
      Put(r, 19, MatrixDigits(state_.grandTotal, 17));
      Put(r, 40, MatrixDigits(state_.crz, 4));
      Put(r, 44, MatrixDigits(state_.grossSales, 12));
      Put(r, 60, MatrixDigits(state_.cancellations, 12));
      Put(r, 72, MatrixDigits(state_.cancelledReceipts, 4));
      Put(r, 92, MatrixDigits(state_.discounts, 12));
      Put(r, 104,
          MatrixDigits(state_.grossSales - state_.issGross - state_.cancellations - state_.discounts, 12));
      Put(r, 116, MatrixDigits(state_.gnf, 4));
      Put(r, 120, MatrixDigits(state_.ccf, 4));
      r[124] = config_.mechanism;
      break;
    case '3':
    case '4':
    case '5': {
      // Rate entries: type letter, two-digit index, 12-digit amount. Register '3' holds the
      // first at 93 (and the fabrication number at 12..19 with its letter at 20), '4' and '5'
      // seven each from 7.
      if (reg == '3') {
        Put(r, 12, Pad(config_.fabrication, 9));
        for (size_t k = 0; k < 3; ++k) Put(r, 21 + 12 * k, MatrixDigits(state_.specialTotals[k], 12));
      }
      size_t first = reg == '3' ? 0 : reg == '4' ? 1 : 8;
      size_t count = reg == '3' ? 1 : 7;
      for (size_t i = 0; i < count; ++i) {
        size_t at = reg == '3' ? 93 : 7 + 15 * i;
        size_t n = first + i;
        if (n < config_.rates.size()) {
          Put(r, at,
              std::string(1, config_.rates[n].type) + MatrixDigits(static_cast<int64_t>(n + 1), 2) +
                  MatrixDigits(state_.rateTotals[n], 12));
        } else {
          Put(r, at, std::string(15, ' '));
        }
      }
      break;
    }
    case '6':
      for (size_t i = 0; i < 7; ++i) Put(r, 11 + 16 * i, MatrixDigits(state_.paymentTotals[i], 12));
      break;
    case '7':
      // Payments 8..10, then the non-fiscal totalisers 1 and 2: counter (4) and amount (12).
      for (size_t i = 0; i < 3; ++i) Put(r, 11 + 16 * i, MatrixDigits(state_.paymentTotals[7 + i], 12));
      for (size_t i = 0; i < 2; ++i) {
        Put(r, 87 + 16 * i, MatrixDigits(state_.nonFiscalCounts[i], 4));
        Put(r, 91 + 16 * i, MatrixDigits(state_.nonFiscalTotals[i], 12));
      }
      break;
    case '8':
    case '9':
    case 'A':
    case 'B': {
      // Seven non-fiscal totalisers each, from the third: counter (4) and amount (12).
      size_t first = reg == '8' ? 2 : reg == '9' ? 9 : reg == 'A' ? 16 : 23;
      for (size_t j = 0; j < 7; ++j) {
        Put(r, 7 + 16 * j, MatrixDigits(state_.nonFiscalCounts[first + j], 4));
        Put(r, 11 + 16 * j, MatrixDigits(state_.nonFiscalTotals[first + j], 12));
      }
      break;
    }
    case 'F':
      Put(r, 11, MatrixDigits(state_.surcharges, 12));
      break;
    case 'G':
      Put(r, 15, MatrixDigits(state_.cro, 4));
      Put(r, 27, Pad(config_.firmware, 3));  // the digits at 27 and 29 give the version
      break;
    case '2':
      PutIssRegister(state_, r);
      break;
    case 'C':
    case 'D':
    case 'E':
      break;
    default:
      return "";
  }
  return r;
}

// Register group 29 (programming data): '+' 'T' at 1..2, the register at 6, 128 characters.
std::string MatrixPrinter::ProgrammingReply(char reg) const {
  std::string r = Reply128('T');
  for (size_t i = 7; i < 127; ++i) r[i] = ' ';
  r[6] = reg;
  bool r6400 = config_.family == MatrixFamily::kR6400;
  auto rate = [&](size_t n) {
    if (n >= config_.rates.size()) return std::string(7, ' ');
    return std::string(1, config_.rates[n].type) + MatrixDigits(static_cast<int64_t>(n + 1), 2) +
           Pad(config_.rates[n].rate, 4);
  };
  auto method = [&](size_t n) {
    std::string name = n < config_.paymentMethods.size() ? config_.paymentMethods[n] : std::string();
    const char kind = IsCardMethod(config_, static_cast<int>(n + 1)) ? 'S' : 'N';
    return r6400 ? std::string(1, kind) + Pad(name, 15) : Pad(name, 15);
  };
  auto totaliser = [&](size_t n) {
    if (n >= config_.nonFiscalNames.size()) return std::string(15, ' ');
    char sign = n < config_.nonFiscalSigns.size() ? config_.nonFiscalSigns[n] : '+';
    return std::string(1, sign) + Pad(config_.nonFiscalNames[n], 14);
  };
  switch (reg) {
    case '1':
      // The additional-receipt flag at 10, the company name at 11..50, a part at 51..91.
      r[10] = config_.additionalReceipt ? 'S' : 'N';
      Put(r, 11, Pad(config_.companyName, 40));
      r[51] = '1';
      Put(r, 52, Pad(config_.tradeName, 40));
      break;
    case '2':
      r[7] = '1';
      Put(r, 8, Pad(config_.address, 40));
      r[48] = '1';
      break;
    case '3':
      Put(r, 3, Pad(config_.shopNumber, 3));  // the number of the printer in the shop
      r[7] = '1';
      for (size_t i = 0; i < 4; ++i) Put(r, 48 + 7 * i, rate(i));
      break;
    case '4':
      for (size_t i = 0; i < 7; ++i) Put(r, 7 + 7 * i, rate(4 + i));
      break;
    case '5':
      for (size_t i = 0; i < 4; ++i) Put(r, 7 + 7 * i, rate(11 + i));
      for (size_t i = 0; i < 3; ++i) Put(r, 35 + (r6400 ? 16 : 15) * i, method(i));
      // The R-4200's method flags: '1' for a card method.
      for (size_t i = 0; i < 3 && !r6400; ++i)
        r[80 + i] = IsCardMethod(config_, static_cast<int>(i + 1)) ? '1' : '0';
      break;
    case '6':
      for (size_t i = 0; i < 7; ++i) Put(r, 7 + (r6400 ? 16 : 15) * i, method(3 + i));
      for (size_t i = 0; i < 7 && !r6400; ++i)
        r[112 + i] = IsCardMethod(config_, static_cast<int>(i + 4)) ? '1' : '0';
      break;
    case '7':
      for (size_t i = 0; i < 6; ++i) Put(r, 37 + 15 * i, totaliser(i));
      break;
    case '8':
    case '9':
    case 'A': {
      size_t first = reg == '8' ? 6 : reg == '9' ? 14 : 22;
      for (size_t i = 0; i < 8; ++i) Put(r, 7 + 15 * i, totaliser(first + i));
      break;
    }
    case 'F':
      Put(r, 7, Pad("REAL", 20));
      Put(r, 27, Pad("REAIS", 20));
      Put(r, 47, Pad("SAO PAULO", 30));
      Put(r, 80, Pad("R$", 11));
      break;
    case 'H':
      Put(r, 7, Pad(config_.userCnpj, 22));
      Put(r, 29, Pad(config_.userIe, 21));
      Put(r, 50, Pad(config_.userIm, 16));
      Put(r, 66, "010126");
      Put(r, 72, "0800");
      break;
    case 'G':
    case 'I':
    case 'J':
    case 'K':
    case 'L':
      break;
    default:
      if (reg < '1' || reg > '9') return "";
      break;
  }
  r[127] = '}';
  return r;
}

}  // namespace emulator
