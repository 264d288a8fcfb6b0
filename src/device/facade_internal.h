// Constants that the device object's source files share: the printer's character set and the
// library codes the connection records.
#pragma once
#include <cstdint>

// The character set of the printer's texts.
constexpr char kPrinterEncoding[] = "ISO-8859-1";
// Size of the buffers that caller and error texts are converted into.
constexpr int kMessageSize = 1200;

// Library codes the connection records in the identification record.
constexpr int16_t kCodeOutOfMemory = 408;
constexpr int16_t kCodeCheckPrinter = 410;
constexpr uint16_t kFiscalStateOffline = 4;
