// The MFD barcode operations: the barcode settings kept in the document data and one print per
// symbology (printer command 10 with the letter 'A' plus the symbology number).
#pragma once
#include <cstdint>

// ECF_ConfiguraCodigoBarrasMFD: the five settings stored unchanged; 1, or -8 when the document
// data cannot be written (the values then hold for this process only).
int32_t ConfiguraCodigoBarrasMFD(int32_t height, int32_t width, int32_t textPosition, int32_t font,
                                 int32_t margin);
// The prints; the code text goes to the printer unchecked.
int32_t CodigoBarrasUPCAMFD(const char* code);
int32_t CodigoBarrasUPCEMFD(const char* code);
int32_t CodigoBarrasEAN13MFD(const char* code);
int32_t CodigoBarrasEAN8MFD(const char* code);
int32_t CodigoBarrasCODE39MFD(const char* code);
int32_t CodigoBarrasITFMFD(const char* code);
int32_t CodigoBarrasCODABARMFD(const char* code);
// Only the fifth argument, the code text, is used.
int32_t CodigoBarrasPDF417MFD(int32_t ignored1, int32_t ignored2, int32_t ignored3, int32_t ignored4,
                              const char* code);
