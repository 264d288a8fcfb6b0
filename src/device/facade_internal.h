// Constants that the device object's source files share: the printer's character set and the
// library codes the connection records.
#pragma once
#include <cstdint>

#include "support/library_codes.h"

// The character set of the printer's texts.
constexpr char kPrinterEncoding[] = "ISO-8859-1";
// Size of the buffers that caller and error texts are converted into.
constexpr int kMessageSize = 1200;

// The fiscal state the connection records in the identification record for a printer off line
// (beside the library code kCodeOutOfMemory or kCodeCheckPrinter).
constexpr uint16_t kFiscalStateOffline = 4;
