// The emulated dot-matrix printer (R-6400 and R-4200 families): its small fiscal state and the
// reply frames it gives to the ESC '.' commands, one text '.' ... '}' per frame it sends.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace emulator {

enum class MatrixFamily { kR6400, kR4200 };

// One programmed tax rate: 'T' (ICMS) or 'S' (ISS) and the rate as four digits ("1800").
struct MatrixRate {
  char type = 'T';
  std::string rate;
};

// One cheque layout the printer holds: its bank and the 24 characters of its layout (four pairs
// of line, half-line mark 'S'/'N' and two-digit column, the amount's line, mark and column, and
// four digits of widths).
struct MatrixChequeLayout {
  int bank = 0;
  std::string layout;
};

// What the printer is; set before the wire starts, changed only through the control calls.
struct MatrixConfig {
  MatrixFamily family = MatrixFamily::kR6400;
  // The mechanism code sent at position 124 of register '1' (and so of the detection answer):
  // 'B' to 'F' name the mechanisms the driver knows.
  char mechanism = 'C';
  // Firmware version "D.D": register 'G' carries it at 27..29.
  std::string firmware = "2.1";
  // Eight characters, register '3' at 12..19, and the letter of an additional fiscal memory as a
  // ninth when there is one (register '3' at 20, a blank without one).
  std::string fabrication = "EM000001";
  std::string shopNumber = "001";        // number of the fiscal printer in the shop
  std::string companyName = "LOJA EMULADA LTDA";
  std::string tradeName = "LOJA EMULADA";
  std::string address = "RUA DOS TESTES 100";
  std::string userCnpj = "12.345.678/0001-90";
  std::string userIe = "123.456.789.012";
  std::string userIm = "12345";
  std::vector<MatrixRate> rates = {{'T', "1800"}, {'T', "1200"}, {'T', "0700"}, {'S', "0500"}};
  std::vector<std::string> paymentMethods = {"DINHEIRO", "CHEQUE", "CARTAO"};
  std::vector<std::string> nonFiscalNames = {"SANGRIA", "SUPRIMENTO"};
  std::vector<char> nonFiscalSigns = {'-', '+'};
  // The line speed the printer listens at (bits per second); 0 hears every speed.
  uint32_t baud = 9600;
  // Listed one per ESC ".46N%03d}" (layout 1 first); a number past the list answers the
  // all-zero layout that ends it.
  std::vector<MatrixChequeLayout> chequeLayouts;
  // Programmed to print an additional receipt when a closing asks for one (programming data '1'
  // at 10 'S').
  bool additionalReceipt = false;
  // The payment methods (1..10) that are cards: their payments are listed in the transaction
  // pages and the programming data marks them ('S' kind on the R-6400, flag '1' on the R-4200).
  std::vector<int> cardMethods;
};

// Documents the printer can have open.
enum class MatrixDocument { kNone, kReceipt, kNonFiscal, kReport };

// One item of the open receipt; amounts in cents.
struct MatrixItem {
  std::string code;         // 13 characters as sent
  std::string quantity;     // 7 digits, three decimals
  std::string price;        // 9 digits
  std::string description;  // the description field and what followed the tax field
  std::string tax;          // the three-character tax field
  int64_t total = 0;
  int64_t discount = 0;
  int64_t subtotalShare = 0;  // of the receipt's subtotal discount
  bool cancelled = false;
};

struct MatrixPayment {
  int method = 0;  // 1..10
  int64_t amount = 0;
};

// One non-fiscal entry of the open (or last) non-fiscal voucher; amount in cents.
struct MatrixNonFiscalItem {
  int totaliser = 0;  // 1..30
  int64_t amount = 0;
};

// One card payment of the day as the transaction pages list it; amount in cents.
struct MatrixTransaction {
  int coo = 0;  // of the document paid
  int method = 0;
  int64_t amount = 0;
  bool fiscal = true;  // a fiscal receipt (or a non-fiscal voucher)
};

// One reduction as the fiscal memory keeps it; amounts in cents.
struct MatrixReduction {
  int crz = 0;
  int coo = 0;       // of the reduction itself
  std::string date;  // DDMMYY
  int64_t grandTotal = 0;
  int64_t grossSales = 0;
};

// The fiscal state; public so that tests compare it with the library's records.
struct MatrixState {
  int commandCount = 0;  // the printer's command counter, four digits on the wire
  int coo = 0, ccf = 0, gnf = 0, crz = 0, cro = 1, cancelledReceipts = 0;
  int fiscalState = 0;  // 0 normal; 1..3 sent at 122/123 of the status read; 4 blocked ('@' at 45)
  MatrixDocument document = MatrixDocument::kNone;
  char letter = 'C';               // status read position 9: 'P' under way, 'C' closed
  std::string title = " VENDAS ";  // status read 10..17: the document under way or last printed
  bool totalised = false;          // the subtotal was asked for or a payment was made
  int echoedCommand = 0;           // status read 18..19: the last command carried out (no reads)
  std::vector<MatrixItem> items;   // of the open receipt, or of the last one
  int64_t subtotalDiscount = 0, subtotalSurcharge = 0;
  std::vector<MatrixPayment> payments;
  int64_t nonFiscalAmount = 0;  // the open (or last) non-fiscal voucher
  int64_t nonFiscalPayable = 0;  // of it, the entries of positive totalisers (paid before the close)
  int64_t lastSubtotal = 0;     // of the last closed receipt (amount A while closed)
  int64_t grandTotal = 0, grossSales = 0, cancellations = 0, discounts = 0, surcharges = 0;
  std::vector<int64_t> paymentTotals = std::vector<int64_t>(10, 0);
  std::vector<int64_t> rateTotals = std::vector<int64_t>(15, 0);
  // The exempt (I), non-incidence (N) and substitution (F) totalisers of the day.
  std::vector<int64_t> specialTotals = std::vector<int64_t>(3, 0);
  // Per non-fiscal totaliser (30): the day's amount and the operations counted.
  std::vector<int64_t> nonFiscalTotals = std::vector<int64_t>(30, 0);
  std::vector<int> nonFiscalCounts = std::vector<int>(30, 0);
  bool daylightSaving = false;
  int64_t clockOffsetSeconds = 0;  // printer clock = host clock + offset (unless frozen)
  bool clockFrozen = false;
  time_t frozenClock = 0;
  bool drawerOpen = false;
  bool creditVoucher = false;  // the open non-fiscal document is a credit or debit voucher
  // The ISS part of the day (items with an 'S' tax field): the items' gross amount, the item and
  // receipt cancellations and the item discounts; the other totals above are the ICMS part.
  int64_t issGross = 0, issItemCancellations = 0, issReceiptCancellations = 0, issDiscounts = 0;
  std::vector<MatrixNonFiscalItem> nonFiscalItems;  // of the open (or last) non-fiscal voucher
  std::vector<MatrixTransaction> transactions;      // of the day, oldest first
  int additionalReceipts = 0;                       // printed since the printer started
  std::string closingLines;                         // the text lines (41 characters each) of the last closing
  // The day: the date (DDMMYY) of its first document, empty until one is opened after the last
  // reduction; the date of the last reduction; the fiscal memory's reductions, oldest first.
  std::string dayDate;
  std::string lastReductionDate;
  std::vector<MatrixReduction> reductions;
};

// An exempt, non-incidence or substitution item goes to its totaliser; an item (not cancelled
// yet) leaves the totaliser of its tax field again (matrix_totalisers.cpp).
void BookSpecialItem(MatrixState& state, const MatrixConfig& config, const MatrixItem& item);
void UnbookItem(MatrixState& state, const MatrixConfig& config, const MatrixItem& item);
// What an item leaves in the day's totalisers: its amount less its discount and its share of the
// subtotal discount. An item discount and a subtotal discount lower the totalisers of the items
// they fall on, and go to the ICMS or ISS discounts by the item's tax (matrix_totalisers.cpp).
int64_t NetAmount(const MatrixItem& item);
void BookItemDiscount(MatrixState& state, const MatrixConfig& config, MatrixItem& item, int64_t value);
void BookSubtotalDiscount(MatrixState& state, const MatrixConfig& config, int64_t value);
// The ISS part of the day (matrix_iss.cpp): an ISS item's sale, its discount and its
// cancellation, a cancelled receipt's ISS items, and register '2' (cancellations at 11 and 27,
// discounts at 43, the gross amount at 55).
bool IsIssItem(const MatrixItem& item);
void BookIssSale(MatrixState& state, const MatrixItem& item);
void BookIssReceiptCancellation(MatrixState& state, const MatrixItem& item);
void PutIssRegister(const MatrixState& state, std::string& reply);
// The transaction pages (matrix_transactions.cpp): a payment with a card method goes to the day's
// list; the page of ESC ".28" letter "}" (C..F, W..Z) lists three of them, the newest first.
void NoteTransaction(MatrixState& state, const MatrixConfig& config, int method, int64_t amount);
bool IsCardMethod(const MatrixConfig& config, int method);
std::string TransactionPage(const MatrixState& state, const MatrixConfig& config, char letter);

// The document station and what the programming commands left (matrix_station.cpp).
struct MatrixStation {
  bool document = false;  // a document (or cheque) lies in the station
  int asks = 0;           // asks for a document since the last ejection
  int arrivesAfter = -1;  // the document comes in at this ask (-1: only when inserted)
  std::string failure;    // printing is refused with this message until the next ejection
  std::string micrLine = std::string(30, '0');
  std::string pendingAuthentication;  // the arguments of the authentication waiting for its document
  std::string lastAuthentication;     // the text printed last
  std::string extraText;
  std::string options;  // of ".50"
  int authentications = 0;
  std::string chequeWords;  // the ".44" fields
  std::string lastCheque;   // the ".24" fields of the last cheque filled
  int cheques = 0;
  int ejects = 0;
  std::vector<std::pair<int, std::string>> layouts;  // programmed with ".45"
  std::string operationParameters;
  std::string userNames;
  int taxRateCommands = 0, nonFiscalCommands = 0, paymentCommands = 0;
  // The printer's own copy of the last linked voucher is gone: the copy requests (the bare ".1900"
  // and ".41S") are refused, so a second copy has to be printed from the library's text.
  bool voucherCopyLost = false;
};

// One chosen command refused the next count times it comes (matrix_chosen_refusal.cpp).
struct MatrixChosenRefusal {
  std::string body;  // the command's text between ESC '.' and '}'
  int count = 0;
  std::string message;
};
// True (the message in message, one refusal used) when body is the chosen command's.
bool TakeChosenRefusal(MatrixChosenRefusal& refusal, const std::string& body, std::string* message);

// Text of an amount in cents as digits, zero-padded to width (negative values as 0).
std::string MatrixDigits(int64_t value, size_t width);

class MatrixPrinter {
 public:
  explicit MatrixPrinter(const MatrixConfig& config = MatrixConfig());

  // Executes one command as it came, from its ESC to its '}' (both included), and returns the
  // reply frames in the order they go on the line; empty when nothing is answered.
  std::vector<std::string> Execute(const std::string& command);

  // Command faults (the line faults live in MatrixWire).
  // The next count commands (of code onlyCode when it is 0..99) answer busy and are not carried out.
  void BusyNext(int count, int onlyCode = -1);
  // The next count commands (of code onlyCode when it is 0..99) are refused with the message.
  void RefuseNext(int count, const std::string& message, int onlyCode = -1);
  MatrixChosenRefusal& MutableChosenRefusal() { return chosenRefusal_; }
  void RepeatBlock(int number);  // that block of the next reading is sent again for the next ask
  void NotReady(int count);      // the next count asks for a block are answered '?'
  // The lines the readings send, one block each; empty: each reading's own lines.
  void AddReadingLine(const std::string& line) { readingLines_.push_back(line); }
  void ClearReadingLines() { readingLines_.clear(); }
  void PowerCycle();  // CRO + 1; a transfer under way ends

  const MatrixConfig& Config() const { return config_; }
  MatrixConfig& MutableConfig() { return config_; }
  const MatrixState& State() const { return state_; }
  MatrixState& MutableState() { return state_; }
  MatrixStation& MutableStation() { return station_; }
  // The station's state, one "key value" line each.
  std::string StationText() const;
  bool TransferActive() const { return transfer_.active; }

  // Replies as the printer would send them now, for tests and the tools (nothing changes).
  std::string StatusReply() const;
  std::string RegisterReply(char reg) const;     // ESC ".27" reg "}"; empty for an unknown one
  std::string ProgrammingReply(char reg) const;  // ESC ".29" reg "}"; empty for an unknown one
  // The reply to ESC ".46" args "}" (matrix_identity.cpp).
  std::string ChequeLayoutReply(const std::string& args) const;
  // A frame the printer sends on its own while the next command waits, ahead of its reply (the
  // mechanism's status when its paper ran out, say); the frames queued go out in order. A frame
  // that comes while no command waits is lost: the library drains the line before each command.
  void QueueUnsolicited(const std::string& frame) { unsolicited_.push_back(frame); }
  // What the printer identifies as, one "key value" line each (matrix_identity.cpp).
  std::string IdentityText() const;
  // The lines a reading command (".13#}", ".15...#}", ".16...#}", ".18#}") sends; args are the
  // command's characters after its code (the range of a fiscal-memory reading).
  std::vector<std::string> ReadingLines(int code, const std::string& args = std::string()) const;

  // Amounts the open receipt stands at (cents).
  int64_t ItemsTotal() const;
  int64_t Subtotal() const;
  int64_t Paid() const;
  int64_t Due() const;  // subtotal minus paid, 0 when paid in full

 private:
  struct Transfer {
    bool active = false;
    std::vector<std::string> lines;
    size_t next = 0;        // index of the next block to send
    int repeatPending = 0;  // block number to send once more at the next ask
  };
  std::string Accepted() const;  // ".+dddd}"
  std::string Refusal(const std::string& message) const;
  std::string Busy() const;
  std::string Run(int code, const std::string& args);
  std::string SellItem(const std::string& args);
  std::string ItemDiscount(const std::string& args);
  std::string CancelItem(const std::string& args);
  std::string SubtotalAdjustment(int code, const std::string& args);
  std::string Payment(const std::string& args);
  std::string CloseReceipt();
  // ".12" with its closing fields (matrix_closing.cpp): on the R-4200 the card-method mark, then
  // the additional-receipt mark, then lines of 41 characters.
  std::string CloseWithFields(const std::string& args);
  std::string CancelDocument();
  std::string OpenNonFiscal(const std::string& args);
  std::string NonFiscalOperation(const std::string& args);
  // The day, the X and Z and the fiscal memory (matrix_readings.cpp).
  std::string Reduction(const std::string& args);
  std::string XReading(const std::string& args);
  std::string MemoryReading(int code, const std::string& args);
  std::string DayRefusal(int code) const;
  void NoteDay(int code);
  std::string SetClock(const std::string& args);
  // The station and programming commands: true when code is one of them (its reply or refusal
  // set; silent: no answer at all).
  bool RunStation(int code, const std::string& args, std::string* reply, std::string* refusal, bool* silent);
  bool StationHasDocument();
  std::string StartTransfer(int code, const std::string& args);
  std::string NextBlock();
  std::string Block(size_t index) const;
  void Count(int code);
  time_t Now() const;
  std::string DateText() const;  // DDMMYY
  std::string TimeText() const;  // HHMM

  MatrixConfig config_;
  MatrixState state_;
  MatrixStation station_;
  Transfer transfer_;
  std::vector<std::string> readingLines_;
  int busyCount_ = 0;
  int busyCode_ = -1;
  int refuseCount_ = 0;
  int refuseCode_ = -1;
  std::string refuseMessage_;
  MatrixChosenRefusal chosenRefusal_;
  int repeatBlock_ = 0;
  int notReady_ = 0;
  std::vector<std::string> unsolicited_;
};

// The receipt-model control commands ("additional-receipt on|off", "card-method N on|off"):
// true when line was one of them, its reply in reply (matrix_closing.cpp).
bool MatrixReceiptControl(MatrixPrinter& printer, const std::string& line, std::string* reply);
// The state lines of the receipt model (ISS, non-fiscal items, transactions, additional
// receipts), one "key value" line each.
std::string MatrixReceiptStateText(const MatrixPrinter& printer);

// The identity control commands ("cheque-layout BANK LAYOUT", "cheque-layouts-clear",
// "unsolicited FRAME", "identity"): true when line was one of them, its reply in reply.
bool MatrixIdentityControl(MatrixPrinter& printer, const std::string& line, std::string* reply);
// The station control commands ("station" for its state; "station insert", "station remove",
// "station arrive N", "station never", "station fail MESSAGE", "station micr LINE").
bool MatrixStationControl(MatrixPrinter& printer, const std::string& line, std::string* reply);
// "refuse-command COUNT TEXT [MESSAGE]" (matrix_chosen_refusal.cpp).
bool MatrixChosenRefusalControl(MatrixPrinter& printer, const std::string& line, std::string* reply);

}  // namespace emulator
