// Fiscal reports of the older command set: the X reading and the fiscal-memory readings (printed
// or into the result file), the Z reduction with its device snapshots, and the management report.
#pragma once
#include <cstdint>

// ECF_LeituraX / ECF_LeituraXSerial: the X reading on paper or into the result file.
int32_t LeituraX();
int32_t LeituraXSerial();
// ECF_LeituraMemoriaFiscalData / ECF_LeituraMemoriaFiscalSerialData: the complete fiscal-memory
// reading between two dates (DDMMYY, DDMMYYY or DDMMYYYY, separators allowed).
int32_t LeituraMemoriaFiscalData(const char* startDate, const char* endDate);
int32_t LeituraMemoriaFiscalSerialData(const char* startDate, const char* endDate);
// ECF_LeituraMemoriaFiscalReducao / ECF_LeituraMemoriaFiscalSerialReducao: the same between two
// reduction numbers, passed to the printer as given.
int32_t LeituraMemoriaFiscalReducao(const char* first, const char* last);
int32_t LeituraMemoriaFiscalSerialReducao(const char* first, const char* last);
// ECF_ReducaoZ: the day's Z reduction (date and time may be null: the printer's own clock).
int32_t ReducaoZ(const char* date, const char* time);
// ECF_RelatorioGerencial / ECF_FechaRelatorioGerencial: text into management report 01 (opened
// when needed), and its close.
int32_t RelatorioGerencial(const char* text);
int32_t FechaRelatorioGerencial();

// The date argument of a fiscal-memory reading as "dd/mm/yyyy" (output of 11 bytes or more): 1,
// or -2 when the digits of its first 30 characters are not 6 to 8 long.
int32_t ReadingDate(char* output, const char* date);

// The steps after a Z reduction that belong to the fiscal files: the capture of the detail-tape
// memory (a 260-byte name buffer) and the RFD file of the day (with the printer's date and time
// before the reduction): by default the memory capture of the sibling-library operations and
// the MFD printers' RFD after the Z (a dot-matrix printer's comes from its capture files, in the
// leave step's RFD check). A null entry restores its default.
struct ReductionFileServices {
  int32_t (*captureDetailMemory)(char* nameBuffer, int32_t size);
  int32_t (*generateRfdAfterZ)(const char* dateTimeBefore);
};
void SetReductionFileServices(const ReductionFileServices& services);

// Set when ECF_RelatorioGerencial opened report 01 itself.
extern uint8_t ManagementReportOpened;

// Tests: the state of this file back to its values at load.
void ResetFiscalReportsForTests();
