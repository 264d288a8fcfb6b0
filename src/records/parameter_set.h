// The parameter set: what the library programs into the printer or prints for it and keeps across
// connections (identification, tax rates, payment methods, totalisers, reports, cliché, logo,
// cheque layouts, SINTEGRA data), with the rules of its five tables.
#pragma once
#include <cstddef>
#include <cstdint>

// Index that the Find operations answer when nothing matches (-1 as a signed 16-bit value).
constexpr uint16_t kNotFound = 0xFFFF;
// From this model letter on, the MFD printers number their tax rates ('01T18,00').
constexpr uint8_t kIndexedRatesModel = 'G';
// Room of a tax rate in normal form: an optional two-character index, 'T18,00%' and a NUL.
constexpr int kTaxRateCodeSize = 10;

#pragma pack(push, 1)

// The tax rates of one tax (ICMS with the letter 'T', ISS with 'S'); entry i of both arrays
// describes the same rate, entries 0 to count - 1 are in use.
class TaxRateTable {
 public:
  static constexpr int kCapacity = 40;

  void Clear();
  // The rate of entry i ('T18,00'); for models from kIndexedRatesModel with a non-zero index
  // code, index and rate ('01T18,00') in a shared text valid until the next call. Entries
  // beyond the table give the empty text.
  const char* At(int i, uint8_t modelLetter) const;
  // Brings a rate as the caller writes it ('T18', 'T5,5', 'T1800', '01T7') into the normal form
  // ('T18,00%', 'T05,50%', '01T07,00%'); output holds kTaxRateCodeSize bytes. False (and an
  // empty output) when the text is not a rate.
  static bool ParseTaxRateCode(const char* text, char* output);
  // Index of the matching entry, or kNotFound.
  uint16_t Find(const char* text, uint8_t modelLetter) const;
  bool Add(const char* text, uint8_t modelLetter) { return Insert(-1, text, modelLetter); }
  // Inserts the rate at index (-1: at the end); true when the table changed.
  bool Insert(int index, const char* text, uint8_t modelLetter);
  // Removes entry index (below the count), moving the following entries down.
  bool Erase(int index);
  // Erases entry index and appends the text's rate and index code at the end.
  bool ReplaceAt(int index, const char* text);
  // This table with every rate of other that it does not know added.
  TaxRateTable Merged(const TaxRateTable& other, uint8_t modelLetter) const;
  void Merge(const TaxRateTable& other, uint8_t modelLetter);

  uint16_t count;
  char rates[kCapacity][8];       // tax letter and 'NN,NN', NUL-padded
  char indexCodes[kCapacity][3];  // the printer's register index '01'..'40', or empty
};

struct PaymentMethodEntry {
  uint8_t kind;  // 0 none, 1 cash, 2 TEF card, 3 ticket, 4 cheque
  char name[21];
};

// 21 slots of which 20 can be filled: the last only takes the entry shifted out by an insertion.
class PaymentMethodTable {
 public:
  static constexpr int kSlots = 21;
  static constexpr int kCapacity = 20;
  static constexpr uint8_t kKindLimit = 5;

  void Clear();
  // Entry i; an index beyond the table gives a zeroed entry.
  const PaymentMethodEntry& At(int i) const;
  // The entry whose first 20 characters, without trailing blanks, match the name's regardless
  // of case; kNotFound for an empty or null name.
  uint16_t Find(const char* name) const;
  bool Add(const char* name, uint8_t kind) { return Insert(-1, name, kind); }
  // A new name is inserted at index (-1: at the end); a known name with another kind takes the
  // kind; a known name with the same kind moves to an explicit index. True when the table
  // changed.
  bool Insert(int index, const char* name, uint8_t kind);
  bool Erase(int index);
  bool Move(int from, int to);
  PaymentMethodTable Merged(const PaymentMethodTable& other) const;
  void Merge(const PaymentMethodTable& other);

  uint16_t count;
  PaymentMethodEntry entries[kSlots];

 private:
  bool InsertNew(int index, const char* name, uint8_t kind);
};

struct NonFiscalTotalizerEntry {
  char sign;  // '+' income, '-' outgoing, '&' also accepted
  char name[21];
};

class NonFiscalTotalizerTable {
 public:
  static constexpr int kSlots = 31;
  static constexpr int kCapacity = 30;
  // Bit of Insert's flag argument that forces a new entry even for a known name.
  static constexpr int32_t kForceNew = 0x80;

  void Clear();
  const NonFiscalTotalizerEntry& At(int i) const;
  // Without a sign (0), a leading '+' or '-' of the name is taken as the sign; entries of
  // another sign than a given one are passed over; names compare as for payment methods.
  uint16_t Find(const char* name, char sign = 0) const;
  bool Add(const char* name, int32_t flag = 0) { return Insert(-1, name, flag); }
  // The sign is the low 7 bits of flag ('+', '-' or '&'), or the name's first character when
  // the flag holds none of them. A known name takes the new sign, stays, or moves to an
  // explicit index; otherwise a new entry is inserted at index (-1: at the end).
  bool Insert(int index, const char* name, int32_t flag);
  bool Erase(int index);
  bool Move(int from, int to);
  NonFiscalTotalizerTable Merged(const NonFiscalTotalizerTable& other) const;
  void Merge(const NonFiscalTotalizerTable& other);

  uint16_t count;
  NonFiscalTotalizerEntry entries[kSlots];

 private:
  uint16_t FindName(const char* name, char sign) const;
  bool InsertNew(int index, const char* name, char sign);
};

struct ManagementReportEntry {
  char name[26];
};

class ManagementReportTable {
 public:
  static constexpr int kSlots = 31;
  static constexpr int kCapacity = 30;
  static constexpr int kNameLength = 25;

  void Clear();
  const ManagementReportEntry& At(int i) const;
  // Whole-name comparison regardless of case (on the 25 characters an entry keeps).
  uint16_t Find(const char* name) const;
  bool Add(const char* name) { return Insert(-1, name); }
  bool Insert(int index, const char* name);
  bool Erase(int index);
  bool Move(int from, int to);
  ManagementReportTable Merged(const ManagementReportTable& other) const;
  void Merge(const ManagementReportTable& other);

  uint16_t count;
  ManagementReportEntry entries[kSlots];

 private:
  bool InsertNew(int index, const char* name);
};

struct ChequeLayoutRecord {
  uint16_t bank;       // 0: free record
  int16_t values[15];  // values 1 to 14 are positions, rescaled when stored; value 15 one digit
  char name[26];
  uint16_t rank;  // who stored the record: a lower rank never overwrites a higher one
};

class ChequeLayoutTable {
 public:
  static constexpr int kCapacity = 100;
  // Rank of the layouts read from the printer parameter file.
  static constexpr uint16_t kParameterFileRank = 10;

  void Clear();
  const ChequeLayoutRecord& At(int i) const;
  // Record n for writing, null for n outside 0..99: a layout number past the table ends a list
  // instead of writing past it.
  ChequeLayoutRecord* RecordAt(int n);
  // Copies the record of the bank (false for bank 0 or when absent).
  bool FindByBank(uint16_t bank, ChequeLayoutRecord* output) const;
  // Stores the record under its bank number with the given rank; values 1 to 14 are rescaled
  // for the printer's position unit (fineUnits: bit value 32 of the connect option word). The
  // table is then compacted. False for bank 0, a full table or a higher stored rank.
  bool Store(const ChequeLayoutRecord& record, uint16_t rank, bool fineUnits);

  uint16_t count;
  ChequeLayoutRecord records[kCapacity];
};

// The user logo: a header area, 192 rows of 240 one-bit pixels, the size and a checksum.
struct UserLogoArea {
  uint8_t header[512];
  uint8_t rows[192][30];
  uint16_t width;     // pixels, at most 240
  uint16_t rowCount;  // at most 192
  uint16_t checksum;
};

// The parameters proper: the first 17405 bytes of a parameter set, which the device snapshot and
// the Z-report data files carry. Texts are NUL-terminated in their width, numbers little-endian;
// the flags are bytes whose low bit counts.
struct ParameterBlock {
  // Zeroes the block and sets the defaults: "R$", cents on, the six non-taxed totalisers 1,
  // quantity decimals 3, "REAL" and "REAIS".
  void SetDefaults();

  char userCnpj[21];
  char userIe[21];
  char userIm[21];
  char currencySymbol[5];
  uint8_t centsFlag;  // amounts printed with cents
  char companyName[71];
  char tradeName[71];
  char address[281];
  TaxRateTable icmsRates;
  TaxRateTable issRates;
  PaymentMethodTable paymentMethods;
  NonFiscalTotalizerTable nonFiscalTotalizers;
  ManagementReportTable managementReports;
  // Enabled non-taxed totalisers: 1, 2 or 3 each.
  int16_t taxSubstitutionIcms;
  int16_t exemptIcms;
  int16_t notLeviedIcms;
  int16_t taxSubstitutionIss;
  int16_t exemptIss;
  int16_t notLeviedIss;
  char shopNumber[10];
  char ecfNumber[10];  // number of the printer in the shop, printed as three digits
  uint8_t extraDecimalFlag;
  uint8_t issDiscountFlag;
  int16_t quantityDecimals;  // 0 to 3
  uint8_t printQuantityDecimals;
  uint8_t printUnitPriceDecimals;
  char currencySingular[26];
  char currencyPlural[26];
  UserLogoArea userLogo;
  uint8_t reserved[512];
  char authenticationLogo[201];  // hexadecimal text, at most 200 digits
  char chequePayee[81];
  char chequeTown[51];
  ChequeLayoutTable chequeLayouts;
  char sintegraCnpj[21];
  char sintegraIe[21];
  char sintegraIm[21];
  char sintegraCompany[51];
  char sintegraStreet[51];
  char sintegraNumber[11];
  char sintegraComplement[31];
  char sintegraDistrict[41];
  char sintegraTown[41];
  char sintegraState[3];
  char sintegraPostalCode[16];
  char sintegraPhone[21];
  char sintegraFax[21];
  char sintegraContact[41];
  char cnpjLegend[11];
  char ieLegend[11];
  char imLegend[11];
  char gtEncoding[11];    // ten letters: the letter of digit d at position d
  char clichePrint[423];  // printable copy of the three cliché lines (71, 71, 281)
};

// The whole record: the parameters proper and what only the printer parameter file uses.
struct ParameterSet : ParameterBlock {
  // The tables empty and the defaults set; the file texts empty.
  ParameterSet();

  char fileName[512];       // the parameter file this set was read from or written to
  char receiptText[802];    // supplementary text for fiscal receipts
  char voucherText[802];    // supplementary text for non-fiscal vouchers
  char applicationId[200];  // identification of the external application
};

#pragma pack(pop)

static_assert(sizeof(TaxRateTable) == 442, "TaxRateTable layout");
static_assert(offsetof(TaxRateTable, rates) == 2 && offsetof(TaxRateTable, indexCodes) == 322,
              "TaxRateTable layout");
static_assert(sizeof(PaymentMethodEntry) == 22 && sizeof(PaymentMethodTable) == 464,
              "PaymentMethodTable layout");
static_assert(offsetof(PaymentMethodTable, entries) == 2, "PaymentMethodTable layout");
static_assert(sizeof(NonFiscalTotalizerEntry) == 22 && sizeof(NonFiscalTotalizerTable) == 684,
              "NonFiscalTotalizerTable layout");
static_assert(offsetof(NonFiscalTotalizerTable, entries) == 2, "NonFiscalTotalizerTable layout");
static_assert(sizeof(ManagementReportEntry) == 26 && sizeof(ManagementReportTable) == 808,
              "ManagementReportTable layout");
static_assert(offsetof(ManagementReportTable, entries) == 2, "ManagementReportTable layout");
static_assert(sizeof(ChequeLayoutRecord) == 60 && sizeof(ChequeLayoutTable) == 6002,
              "ChequeLayoutTable layout");
static_assert(offsetof(ChequeLayoutRecord, values) == 2 && offsetof(ChequeLayoutRecord, name) == 32 &&
                  offsetof(ChequeLayoutRecord, rank) == 58,
              "ChequeLayoutRecord layout");
static_assert(offsetof(ChequeLayoutTable, records) == 2, "ChequeLayoutTable layout");
static_assert(sizeof(UserLogoArea) == 6278 && offsetof(UserLogoArea, rows) == 512 &&
                  offsetof(UserLogoArea, width) == 6272 && offsetof(UserLogoArea, rowCount) == 6274 &&
                  offsetof(UserLogoArea, checksum) == 6276,
              "UserLogoArea layout");

constexpr size_t kParameterBlockSize = 17405;
static_assert(sizeof(ParameterBlock) == kParameterBlockSize, "the parameters proper are 17405 bytes");
static_assert(offsetof(ParameterBlock, userCnpj) == 0, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, userIe) == 21, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, userIm) == 42, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, currencySymbol) == 63, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, centsFlag) == 68, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, companyName) == 69, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, tradeName) == 140, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, address) == 211, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, icmsRates) == 492, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, issRates) == 934, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, paymentMethods) == 1376, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, nonFiscalTotalizers) == 1840, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, managementReports) == 2524, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, taxSubstitutionIcms) == 3332, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, exemptIcms) == 3334, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, notLeviedIcms) == 3336, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, taxSubstitutionIss) == 3338, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, exemptIss) == 3340, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, notLeviedIss) == 3342, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, shopNumber) == 3344, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, ecfNumber) == 3354, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, extraDecimalFlag) == 3364, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, issDiscountFlag) == 3365, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, quantityDecimals) == 3366, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, printQuantityDecimals) == 3368, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, printUnitPriceDecimals) == 3369, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, currencySingular) == 3370, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, currencyPlural) == 3396, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, userLogo) == 3422, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, reserved) == 9700, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, authenticationLogo) == 10212, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, chequePayee) == 10413, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, chequeTown) == 10494, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, chequeLayouts) == 10545, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, sintegraCnpj) == 16547, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, sintegraIe) == 16568, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, sintegraIm) == 16589, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, sintegraCompany) == 16610, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, sintegraStreet) == 16661, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, sintegraNumber) == 16712, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, sintegraComplement) == 16723, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, sintegraDistrict) == 16754, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, sintegraTown) == 16795, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, sintegraState) == 16836, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, sintegraPostalCode) == 16839, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, sintegraPhone) == 16855, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, sintegraFax) == 16876, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, sintegraContact) == 16897, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, cnpjLegend) == 16938, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, ieLegend) == 16949, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, imLegend) == 16960, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, gtEncoding) == 16971, "ParameterBlock layout");
static_assert(offsetof(ParameterBlock, clichePrint) == 16982, "ParameterBlock layout");

// The file texts follow the parameters proper without a gap: the file name at 17405, the two
// supplementary texts at 17917 and 18719, the application identification at 19521.
constexpr size_t kParameterSetSize = 19721;
static_assert(sizeof(ParameterSet::fileName) == 512 && sizeof(ParameterSet::receiptText) == 802 &&
                  sizeof(ParameterSet::voucherText) == 802 && sizeof(ParameterSet::applicationId) == 200,
              "ParameterSet file texts");
static_assert(sizeof(ParameterSet) == kParameterSetSize, "ParameterSet is 19721 bytes");
