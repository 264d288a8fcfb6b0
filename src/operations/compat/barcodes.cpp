// Barcodes on the MFD printers: the settings record of the document data and the prints.
#include "operations/compat/barcodes.h"

#include "fiscalfiles/zreport_data_files.h"
#include "operations/compat/compat_steps.h"
#include "operations/operation_log.h"
#include "operations/sale/argument_fields.h"
#include "protocol/command_table.h"

namespace {

// The numbers matter, since the printer's letter is 'A' plus the number: kEan13 (2) gives 'C' and
// kPdf417 (7) gives 'H'. Reordering the list would print another symbology.
enum Symbology : int32_t {
  kUpcA = 0,
  kUpcE = 1,
  kEan13 = 2,
  kEan8 = 3,
  kCode39 = 4,
  kItf = 5,
  kCodabar = 6,
  kPdf417 = 7,
};

// The settings are read again for each print, so a change made by ConfiguraCodigoBarrasMFD applies
// from the next barcode on. A matrix printer is refused before they are read, with the answer
// already filled in by RefusedOnMatrix.
int32_t PrintBarcode(const char* name, Symbology symbology, const char* code) {
  int32_t answer = 0;
  if (compat::RefusedOnMatrix(name, &answer)) return answer;
  int32_t height = 0, width = 0, textPosition = 0, font = 0, margin = 0;
  GetBarcodeSettings(&height, &width, &textPosition, &font, &margin);
  compat::Run(kCommandBarcode, [&](DeviceFacade& device) {
    return device.CodigoBarras(symbology, code, 1, height, width, textPosition, font, margin);
  });
  return FinishCommand();
}

// The log shows at most 20 characters, while the whole code text goes on to the printer.
int32_t LoggedPrint(const char* name, Symbology symbology, const char* code) {
  compat::Line("função:  %s(\"%.20s\")", name, ShownText(code));
  return PrintBarcode(name, symbology, code);
}

}  // namespace

int32_t ConfiguraCodigoBarrasMFD(int32_t height, int32_t width, int32_t textPosition, int32_t font,
                                 int32_t margin) {
  compat::Line("função:  ECF_ConfiguraCodigoBarrasMFD(0x%X,0x%X,0x%X,0x%X,0x%X)",
               static_cast<unsigned>(height), static_cast<unsigned>(width),
               static_cast<unsigned>(textPosition), static_cast<unsigned>(font),
               static_cast<unsigned>(margin));
  LastError = 0;
  const BarcodeSettingsRecord settings = {height, width, textPosition, font, margin};
  // The values are put in place before the store, so they hold for this process even when the
  // store answers -8.
  SetBarcodeSettings(settings);
  return StoreDocumentDataField(nullptr, 0, nullptr);
}

int32_t CodigoBarrasUPCAMFD(const char* code) {
  return LoggedPrint("ECF_CodigoBarrasUPCAMFD", kUpcA, code);
}
int32_t CodigoBarrasUPCEMFD(const char* code) {
  return LoggedPrint("ECF_CodigoBarrasUPCEMFD", kUpcE, code);
}
int32_t CodigoBarrasEAN13MFD(const char* code) {
  return LoggedPrint("ECF_CodigoBarrasEAN13MFD", kEan13, code);
}
int32_t CodigoBarrasEAN8MFD(const char* code) {
  return LoggedPrint("ECF_CodigoBarrasEAN8MFD", kEan8, code);
}
int32_t CodigoBarrasCODE39MFD(const char* code) {
  return LoggedPrint("ECF_CodigoBarrasCODE39MFD", kCode39, code);
}
int32_t CodigoBarrasITFMFD(const char* code) {
  return LoggedPrint("ECF_CodigoBarrasITFMFD", kItf, code);
}
int32_t CodigoBarrasCODABARMFD(const char* code) {
  return LoggedPrint("ECF_CodigoBarrasCODABARMFD", kCodabar, code);
}

// Logs its own call line, with up to 30 characters of the code and a note on the ignored
// arguments, and so goes straight to PrintBarcode; LoggedPrint would write a second one.
int32_t CodigoBarrasPDF417MFD(int32_t, int32_t, int32_t, int32_t, const char* code) {
  compat::Line("função:  ECF_CodigoBarrasPDF417MFD(\"%.30s\") - args 1,2,3 e 4 ignorados", ShownText(code));
  return PrintBarcode("ECF_CodigoBarrasPDF417MFD", kPdf417, code);
}
