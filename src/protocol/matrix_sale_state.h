// The dot-matrix driver's own account of the sale under way. These printers do not report the
// items of the receipt, so the driver books them in the device's SaleRecord itself and mirrors
// the record, with the rest of its sale state, into files of its working path so that a sale
// survives a restart of the calling program:
//   tvenda.txt         an exact copy of the SaleRecord (101847 bytes);
//   tduvraconnect.txt  the driver's sale state, 516 bytes (layout in matrix_sale_state.cpp);
//   tef.txt            the text of the last TEF voucher, for reprints.
// After a reconnection ReconcileSaleState brings the account in line with the printer's totals
// and books the document command that the printer may have executed unseen.
#pragma once
#include <cstddef>
#include <cstdint>

class DriverHost;

constexpr char kSaleFileName[] = "tvenda.txt";
constexpr char kConnectionStateFileName[] = "tduvraconnect.txt";
constexpr char kTefTextFileName[] = "tef.txt";
constexpr size_t kConnectionStateSize = 516;

// Flags of MatrixSaleState::SaleFileIo.
enum SaleFileFlag : uint32_t {
  kSaleFileOpen = 1,   // open tvenda.txt (recreated when missing or of the wrong size)
  kSaleFileWrite = 2,  // write a piece of the SaleRecord (length 0: the whole record)
  kSaleFileClose = 4,
};

class MatrixSaleState {
 public:
  explicit MatrixSaleState(DriverHost& host);
  ~MatrixSaleState();
  MatrixSaleState(const MatrixSaleState&) = delete;
  MatrixSaleState& operator=(const MatrixSaleState&) = delete;

  // The driver's working path (at most 259 characters); created when missing.
  void SetWorkPath(const char* path);
  const char* WorkPath() const { return workPath_; }

  // Opens, writes and closes tvenda.txt by the flags. A write puts length bytes of the
  // SaleRecord from offset at the same offset of the file; a length of 0 (and the first write
  // into a file just recreated) writes the whole record from the file's start. The file stays
  // open between calls. Nothing is opened with an empty working path; file errors leave the
  // account in memory as it is.
  void SaleFileIo(uint32_t flags, size_t offset = 0, size_t length = 0);
  bool SaleFileOpen() const { return saleFile_ >= 0; }

  // Loads tvenda.txt (only a file of exactly 101847 bytes whose item count is at most 999) and
  // tduvraconnect.txt; every payment-name link is made again, none is taken from a file.
  void LoadSaleState();
  // Writes tduvraconnect.txt whole.
  void SaveSaleState();

  void ReadTefText(char* buffer, int32_t size);
  void DeleteTefText();
  void WriteTefText(const char* text);

  // The item accounting. Amounts of the commands are digit fields with two implied decimals;
  // the record's amounts are amount texts. AddSaleItem and AddNonFiscalItem refuse (false) a
  // thousandth item: the record holds 999. The item's ISS flag is kept in the interface for its
  // callers; the ICMS total is set as SetIcmsTotalFromGrossSales says, whatever the item is.
  bool AddSaleItem(const char* code, const char* quantity, const char* itemTotal, char issFlag);
  void ApplyLastItemAdjustment(const char* amount);
  void CancelSaleItem(int32_t index);
  bool AddNonFiscalItem(int32_t totalizerIndex, const char* amount);
  void ResetSaleAmounts(uint8_t all);
  void ReconcileSaleState();
  // The ICMS total of TotalsRecord, which these printers do not report: the gross sales less the
  // day's ISS total. Set after every item and whenever the ISS register was read.
  void SetIcmsTotalFromGrossSales();

  // a = a + b; a = |b - c|: amount texts, written back as the device formats amounts.
  void AddAmountText(char* a, const char* b);
  void AbsDifferenceText(char* a, const char* b, const char* c);

  // The command set's fields that the connection-state file keeps.
  char captureBaseAmount[14] = {};  // gross sales at the document's start: 12 digits, NUL padding
  char lastCommandText[128] = {};   // the last document command sent, ESC '.' first
  char lastReceiptNumber[7] = {};
  char pendingAmountText[14] = {};  // characters 33 to 44 of the last status reply
  char consumerArea[132] = {};      // consumer identification, name and address
  char voucherArea[60] = {};        // the last voucher, the voucher markers, the vouchers issued
  char modelCheck[8] = {};          // the characters that tie the files to one printer
  uint8_t isModel6400 = 0;
  int32_t modelNumber = 0;  // 6400 or 4200 as the files last said, 0 when unknown

 private:
  void LinkPaymentNames();
  void SetCaptureBaseFromGrossSales();
  void StoreCents(char* text, int64_t cents);
  void PathOf(const char* name, char* path, size_t size) const;

  DriverHost& host_;
  char workPath_[260] = {};
  int32_t saleFile_ = -1;
  bool wholeRecordNext_ = false;
};

// The value of an amount text ("1.234,56", "12,5", "0") in cents; '.' groups are skipped, at
// most 18 digits are read. Exposed for the tests.
int64_t AmountTextCents(const char* text);
// The value of a digit field of n characters with two implied decimals, in cents.
int64_t DigitFieldCents(const char* text, int32_t n);
