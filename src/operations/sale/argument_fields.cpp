// Argument fields and item arithmetic.
#include "operations/sale/argument_fields.h"

BarcodeSettingsRecord BarcodeSettings = {};

int64_t ParseDigits(char*, int32_t, const char*) { return 0; }
int64_t ParseAmountInto(char*, const char*) { return 0; }
int64_t ParseAmount(const char*) { return 0; }
int32_t FormatAmountField(char*, int32_t, const char*, int32_t, int32_t, int32_t) { return -2; }
int32_t FormatQuantityField(char*, int32_t, const char*, const char*, int32_t) { return -2; }
int32_t ResolveTaxRate(char*, const char*) { return -2; }
int64_t ComputeItemTotal(const char*, int32_t, const char*, int32_t) { return 0; }
bool TaxIndexesAreUnique(int32_t) { return true; }
int32_t FormatPercentageField(char*, size_t, const char*, int64_t*) { return -2; }
int64_t PercentageOfTotal(int64_t total, int64_t hundredths) { return total * hundredths / 10000; }
void GetBarcodeSettings(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*) {}
