// The emulated MFD printer: its fiscal state (documents, items, counters, totals, registers) and
// the answers it gives to the numbered text commands, one reply body per frame it would send.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "link_wire.h"
#include "mfd_memory_images.h"
#include "mfd_paper.h"

namespace emulator {

// What the printer is; set before the wire starts, changed only through the control calls.
struct MfdConfig {
  std::string brand = "LIAISON";
  std::string modelName = "IF QM EMULADA 1";  // a name of the MFD family: its marker "IF QM"
  std::string printerType = "ECF-IF";
  std::string fabrication = "EM010000000000000001";  // 20 characters on MFD printers
  char modelLetter = 'G';
  std::string firmware = "01.00.05";
  int paymentCapacity = 20;
  int nonFiscalCapacity = 30;
  int reportCapacity = 20;
  int icmsCapacity = 16;
  int issCapacity = 16;
  int mfdMegabytes = 4;
  std::vector<std::string> icmsRates = {"1800", "1200", "0700"};  // four digits: 18,00 %
  std::vector<std::string> issRates = {"0500"};
  std::vector<std::string> paymentMethods = {"Dinheiro", "Cartao"};
  std::vector<std::string> nonFiscalNames = {"Sangria", "Suprimento"};
  // Each non-fiscal totaliser's sign: '-' an outgoing, '+' an income ('+' where none is given).
  std::vector<char> nonFiscalSigns = {'-', '+'};
  std::vector<std::string> reportNames = {"Geral"};
  std::string serialSettings = "051100";  // register U bit 4: six digits, the speed code second
  // The line speed the printer listens at (bits per second); what reaches it at another speed is
  // noise. 0 hears every speed.
  uint32_t baud = 9600;
  bool hasCutter = false;  // register R bit 1 reports a cutter (mfd_barcodes.cpp)
};

// One sold item of the open receipt. Amounts are in cents, quantities in thousandths.
struct MfdItem {
  int number = 0;
  std::string code;
  std::string description;
  std::string taxCode;
  int64_t quantityMilli = 0;
  int64_t priceMilli = 0;
  int64_t total = 0;      // quantity x price, rounded or truncated to cents
  int64_t surcharge = 0;  // item surcharge (positive)
  int64_t discount = 0;   // item discount (positive)
  bool cancelled = false;
  int rateIndex = -1;  // ICMS or ISS rate it was booked to; -1 for F/I/N totalisers
  bool iss = false;
  int totaliser = -1;  // index of the D or E totaliser it went to, -1 for a rate
};

// Open-document kinds as the header letter carries them ('A' + kind).
enum MfdDocumentKind : int {
  kMfdNoDocument = 0,
  kMfdFiscalReceipt = 2,
  kMfdNonFiscalVoucher = 3,
  kMfdCreditDebitVoucher = 6,
  kMfdManagementReport = 8,
  kMfdReversalVoucher = 9,
};

// Phases of an open document.
enum MfdPhase : int { kMfdPhaseNone = 0, kMfdPhaseItems = 1, kMfdPhaseTotalled = 2, kMfdPhasePaid = 3 };

// Printer codes this emulator refuses with (its own choice; the library shows whatever text the
// printer error table gives for them).
constexpr int kMfdCodeWrongState = 1;    // command not allowed in the document's phase
constexpr int kMfdCodeBadField = 2;      // a field that does not read
constexpr int kMfdCodeUnknown = 3;       // a command number the emulator does not know
constexpr int kMfdCodeBusy = 193;        // busy: ask again
constexpr int kMfdCodeReadingEnd = 228;  // notice sent after the last data block of a reading

// The cheque station of mfd_cheque.cpp: its script for the next filling, the cheques filled,
// the layouts programmed and the magnetic line a reading gives.
struct MfdChequeStation {
  // Register reads during which the station waits for the cheque after the next filling
  // command (answered with the notice 105); 0: the cheque is in and filled at once.
  int insertReads = 0;
  int waitingReads = 0;  // of the filling under way
  std::vector<std::string> filled;   // each cheque's fields after the command number
  std::vector<std::string> layouts;  // each command 38's fields
  int resets = 0, releases = 0;
  std::string micrLine = "<00100023<0090000015>012345678901:";
};

// The fiscal state; public so that tests compare it with the library's records.
struct MfdState {
  int fiscalState = 0;  // header letter 'A' + state
  int documentKind = kMfdNoDocument;
  int phase = kMfdPhaseNone;
  std::vector<MfdItem> items;
  int64_t subtotalAdjustment = 0;  // positive surcharge, negative discount on the subtotal
  int64_t paid = 0;
  std::vector<int64_t> paidPerMethod;  // of this document
  int lastPaymentMethod = 0;
  int64_t lastPaymentAmount = 0;
  // Counters of register A bit 4.
  int cro = 1, crz = 0, gnf = 0, crg = 0, ccf = 0, cfd = 0, coo = 0, cdc = 0, nfne = 0, cnfc = 0, cfc = 0;
  int64_t grandTotal = 0;
  int64_t dayStartGrandTotal = 0;
  std::vector<int64_t> icmsRateTotals, issRateTotals;
  int64_t icmsTotalisers[12] = {};     // surcharges, discounts, cancellations, F1..F3, N1..N3, I1..I3
  int64_t issTotalisers[12] = {};      // three adjustments, FS1..FS3, NS1..NS3, IS1..IS3
  std::vector<int64_t> paymentTotals;  // of the day, per method
  int64_t change = 0;                  // of the receipt under way or the last one
  int64_t dayChange = 0;               // the change given since the last Z reduction
  std::vector<int64_t> nonFiscalTotals;
  std::vector<int> nonFiscalCounters;
  std::vector<int> reportCounters;
  int64_t nonFiscalSurcharges = 0, nonFiscalDiscounts = 0, nonFiscalCancellations = 0;
  bool daylightSaving = false;
  int64_t clockOffsetSeconds = 0;  // printer clock = host clock + offset
  std::string lastReduction = "00/00/0000 00:00:00";
  // The fiscal memory's record of each reduction, oldest first (mfd_memory.cpp).
  std::vector<std::string> reductionRecords;
  bool drawerOpen = false;
  bool paperOut = false;  // every reply reports the paper out (mfd_status_faults.cpp)
  bool lastReceiptCancellable = false;  // the last document was a fiscal receipt, closed
  int64_t mfdUsedBytes = 4096;
  std::string applicationId;
  // The linked vouchers (mfd_documents.cpp): the kind of the last one closed (credit/debit or
  // reversal, 0 none), its second copy printed, the reprints of each.
  int lastVoucherKind = kMfdNoDocument;
  bool secondCopyPrinted = false;
  int voucherReprints = 0;
  int reversalReprints = 0;
  // Barcodes, cutter, tables, logos, cliché and parameters (mfd_barcodes.cpp, mfd_tables.cpp).
  char cutterSetting = '1';           // the last command 62's digit
  std::vector<int> paymentKinds;      // each payment method's flag of command 36 (2: TEF allowed)
  // The current user's registrations (register G): CNPJ, state and municipal registration.
  std::string userCnpj = "12.345.678/0001-90", userIe = "111.222.333.444", userIm = "12345";
  std::string clicheCompany = "EMULADOR LTDA", clicheTrade = "LIAISON", clicheAddress = "RUA DO TESTE 1";
  std::string shopNumber = "0001", terminalNumber = "000";
  char extraDecimal = 'S', issDiscount = 'S', parameterFlag = 'S';
  int quantityDecimals = 3;
  int nonTaxed[6] = {};
  int logoWidth = 0, logoRowCount = 0;   // the logo sent with command 59
  std::vector<std::string> logoRows;     // its rows as the line brought them, in hexadecimal
  bool logoStored = false;               // command 60 after it
  int logoRowsStored = 0;
  std::string operatorName;
  // The cheque station (mfd_cheque.cpp).
  MfdChequeStation cheque;
  // The memories a capture downloads (mfd_memory_images.cpp).
  MfdMemoryState memory;
};

// Text of an amount in cents as digits, zero-padded to width (negative values as 0).
std::string MfdDigits(int64_t value, size_t width);

// The data of command 65's reply for the reduction the state is closing (mfd_memory.cpp).
std::string MfdReductionRecord(const MfdState& s, const MfdConfig& c, const std::string& movementDate);

class MfdPrinter {
 public:
  explicit MfdPrinter(const MfdConfig& config = MfdConfig());

  // Executes one decoded command body (sequence character, two digits, fields after '|') and
  // returns the reply bodies in the order they go on the line. Empty when the body is not a
  // command (then nothing is answered).
  std::vector<Bytes> Execute(const Bytes& command);

  // The 128-character answer to the raw detection probe: '.' to '}'.
  std::string ProbeAnswer() const;

  // Faults of the command level (the wire faults live in MfdWire).
  void RefuseNext(int count, int code, const uint8_t status[5], int onlyCommand = -1);
  void BusyNext(int count);                   // the next count register reads answer 193
  void OmitRegister(char letter, int count);  // leave register letter out of the next count reads
  void PowerCycle();                          // CRO + 1; the open document stays

  const MfdConfig& Config() const { return config_; }
  MfdConfig& MutableConfig() { return config_; }
  const MfdState& State() const { return state_; }
  MfdState& MutableState() { return state_; }
  // What the printer printed: receipts, reports and readings on paper.
  const MfdPaper& Paper() const { return paper_; }
  MfdPaper& MutablePaper() { return paper_; }

  // One text of a register as the printer sends it after the mask: for tests and the tools.
  std::string RegisterData(char letter, int mask) const;
  // The mask a bare letter (no number) is answered with.
  static int DefaultMask(char letter);

  // Command 59: once its notice went out the printer takes the logo's rows from the line as
  // they come, without framing; the number of bytes it still waits for (0: none), and the rows
  // received, which end the command with its reply.
  size_t PendingLogoBytes() const { return logoBytesPending_; }
  std::vector<Bytes> ReceiveLogo(const Bytes& rows);
  // What the programming commands left ("key value" lines: intervention, cutter, cliché, shop,
  // terminal, parameters, non-taxed totalisers, operator, tables, the logo and its rows).
  std::vector<std::string> ProgrammingLines() const;
  // The cheque station's control orders (mfd_cheque.cpp): "cheque-station insert N" (the next
  // filling waits N register reads for the cheque), "cheque-station in" (the cheque put in: the
  // waiting filling ends at the next register read), "cheque-station" (what it holds: filled,
  // layouts, resets, releases, waiting), "micr TEXT" (the magnetic line a reading gives).
  std::string ChequeStationControl(const std::string& line);
  // Technical intervention on or off (a control order).
  void SetIntervention(bool on);
  // The memory captures (mfd_memory_images.cpp): the block answering a request (empty when the
  // body is no request), the ACK CAN that ends a transfer under way, an image's size, and the
  // control orders "memory ...".
  static bool IsMemoryRequest(const Bytes& body);
  std::vector<Bytes> MemoryBlock(const Bytes& request);
  void CancelMemoryTransfer();
  uint32_t MemorySize(int type) const;
  std::string MemoryControl(const std::string& line);

  // Amounts the document stands at (cents).
  int64_t DocumentGross() const;     // items not cancelled, with their adjustments
  int64_t DocumentSubtotal() const;  // gross with the subtotal adjustment
  int64_t DocumentDue() const;       // subtotal minus what was paid (0 when overpaid)

 private:
  struct Reply {
    char kind = '+';
    int code = 0;
    std::string data;
  };
  Bytes Header(uint8_t seq, int command, char kind, int code, const std::string& data) const;
  std::vector<Bytes> ReadRegisters(uint8_t seq, const std::string& selection);
  std::vector<Bytes> Reading(uint8_t seq, int command, const std::vector<std::string>& fields);
  std::string ReadingText(int command, const std::vector<std::string>& fields) const;
  Reply Run(int command, const std::vector<std::string>& fields);
  Reply Sell(const std::vector<std::string>& fields);
  Reply ItemAdjustment(const std::vector<std::string>& fields, bool surcharge);
  Reply CancelItem(const std::vector<std::string>& fields);
  Reply Payment(const std::vector<std::string>& fields);
  Reply Close();
  Reply CancelDocument();
  Reply Reduction();
  Reply ReductionRecords(const std::vector<std::string>& f) const;  // command 65 (mfd_memory.cpp)
  Reply NonFiscalOperation(const std::vector<std::string>& fields);
  // The commands of mfd_documents.cpp (programming tables, vouchers, the non-fiscal receipt's
  // adjustments and close, a pending Z): true when it answered the command into *reply.
  bool RunDocumentCommand(int command, const std::vector<std::string>& fields, Reply* reply);
  // Resizes the per-table totals after a table was programmed, keeping what each position held.
  void FitStateToTables();
  void Book(MfdItem& item, int64_t amount);  // adds amount to the item's rate or totaliser
  std::string ClockText() const;
  // The commands of mfd_barcodes.cpp and mfd_tables.cpp: true when the command is theirs.
  bool RunExtra(int command, const std::vector<std::string>& fields, Reply* reply);
  Reply Barcode(const std::vector<std::string>& fields);
  bool RunTableCommand(int command, const std::vector<std::string>& fields, Reply* reply);
  // A table command that would drop a name outside the technical intervention.
  bool TableChangeRefused(int command, const std::vector<std::string>& fields);
  std::vector<Bytes> StartLogo(uint8_t seq, const std::vector<std::string>& fields);
  // The cheque station (mfd_cheque.cpp): its commands, the magnetic reading's two replies, the
  // status bits it sets and one register read's step of its script.
  bool RunChequeCommand(int command, const std::vector<std::string>& fields, Reply* reply);
  std::vector<Bytes> MicrReading(uint8_t seq, const std::vector<std::string>& fields);
  void ChequeStatusBits(uint8_t status[5]) const;
  void AdvanceChequeStation();

  MfdConfig config_;
  MfdState state_;
  MfdPaper paper_;
  int refuseCount_ = 0;
  int refuseCode_ = 0;
  int refuseCommand_ = -1;
  uint8_t refuseStatus_[5] = {0x80, 0x80, 0x80, 0x80, 0x80};
  int busyCount_ = 0;
  char omitLetter_ = 0;
  int omitCount_ = 0;
  int blockChar_ = 0;
  size_t logoBytesPending_ = 0;
  uint8_t logoSeq_ = 0;
};

// The status faults of mfd_status_faults.cpp: their bits into a reply's status bytes, and the
// control command "paper-out on|off" (true when the command is theirs).
void AddStatusFaults(const MfdState& state, uint8_t status[5]);
bool StatusFaultCommand(MfdPrinter& printer, const std::string& verb, const std::string& argument);

}  // namespace emulator
