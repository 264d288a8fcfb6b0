// Argument fields and item arithmetic: the caller's text arguments turned into the printer's
// fixed fields (digits, amounts, quantities, tax codes, percentages), the item total with ABNT
// rounding, the uniqueness of the tax indices and the barcode settings.
#pragma once
#include <cstddef>
#include <cstdint>

// Results of the field builders.
constexpr int32_t kFieldOk = 1;
constexpr int32_t kFieldZeroRefused = -1;
constexpr int32_t kFieldMalformed = -2;
// ResolveTaxRate's results besides kFieldOk and kFieldMalformed.
constexpr int32_t kTaxRateNotProgrammed = -3;
constexpr int32_t kTaxRateInvalidSpecial = -4;
constexpr int kTaxCodeSize = 10;

// The digits of text into target (n bytes: at most n - 1 digits); blanks, signs and punctuation
// are skipped. The digits' value, or -2 on a control or 8-bit byte or a letter.
int64_t ParseDigits(char* target, int32_t n, const char* text);
// The value of the digits among the first 30 characters of text (target: 31 bytes or more).
int64_t ParseAmountInto(char* target, const char* text);
int64_t ParseAmount(const char* text);

// An amount field of size characters (39 and more count as 30): the digits of text with a comma
// before the last decimals digits, no padding. 1; -1 zero refused; -2 malformed.
int32_t FormatAmountField(char* target, int32_t size, const char* text, int32_t maximumDigits,
                          int32_t decimals, int32_t refuseZero);
// A quantity field: type "F" (three implied decimals, 1 to 7 digits) or "I" (1 to 4 digits).
// 1; -2 malformed or zero refused.
int32_t FormatQuantityField(char* target, int32_t size, const char* type, const char* quantity,
                            int32_t refuseZero);
// The printer's tax code of an item's tax text into code (kTaxCodeSize bytes). 1; -2 syntax;
// -3 not programmed; -4 invalid special code.
int32_t ResolveTaxRate(char* code, const char* tax);
// The item total in hundredths of price field x quantity field (ABNT rounding when AbntRounding
// is 1); 0 for unusable fields.
int64_t ComputeItemTotal(const char* price, int32_t priceDecimals, const char* quantity,
                         int32_t fractional);
// No tax index occurs twice: mode 1 the printer's tables, otherwise the device snapshot's.
bool TaxIndexesAreUnique(int32_t mode);

// A percentage given as digits (blanks and separators skipped): the digits padded on the right
// with '0' to four and read as hundredths of a per cent, written "dd,dd%" into target (size 7
// or more). The value sent is the value returned through hundredths, so that a caller tests the
// same percentage it sends. 1; -1 zero; -2 more than four digits or not numeric.
int32_t FormatPercentageField(char* target, size_t size, const char* text, int64_t* hundredths);
// The amount (hundredths) a percentage in hundredths of a per cent takes of a total, truncated.
int64_t PercentageOfTotal(int64_t total, int64_t hundredths);

// The five barcode settings kept by the MFD barcode configuration.
struct BarcodeSettingsRecord {
  int32_t height;
  int32_t width;
  int32_t textPosition;
  int32_t font;
  int32_t margin;
};
// The settings as the document-data record keeps them (five 32-bit values at its offset 815;
// -1 each in a fresh record), read and set in the record in memory (writing the record's file is
// the caller's step).
BarcodeSettingsRecord StoredBarcodeSettings();
void SetBarcodeSettings(const BarcodeSettingsRecord& settings);
// The settings in the printer's units, defaults for stored values out of range.
void GetBarcodeSettings(int32_t* height, int32_t* width, int32_t* textPosition, int32_t* font,
                        int32_t* margin);
