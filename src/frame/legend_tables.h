// Non-fiscal legend tables: the [CNF] and [GERENCIAL] sections of VELTRANOX.INI that give the
// printer's non-fiscal totalizers and management reports their numbers 01..30, read, checked,
// rewritten from the printer's names, and the lookups between numbers and printer slots.
#pragma once
#include <cstddef>
#include <cstdint>

// One legend: a name of the INI section and the number it gives.
struct LegendEntry {
  uint8_t matched;  // set while a section is rebuilt, once paired with a printer name
  int8_t index;     // 1..30; 0 the name is not accessed ("00"); 99 no valid number
  char name[21];    // CNF: may start with a sign '+' (default), '-' or '&' (not accessed)
};
static_assert(sizeof(LegendEntry) == 23, "LegendEntry is 23 bytes");

constexpr int kLegendEntries = 30;
constexpr int8_t kLegendNotAccessed = 0;
constexpr int8_t kLegendNoNumber = 99;
// The tables end at the first entry with an empty name.
extern LegendEntry CnfLegendTable[kLegendEntries];
extern LegendEntry ReportLegendTable[kLegendEntries];
// 1 (initially): the rebuilds log their notices; the name operations set it to 0 around their
// own rewrite.
extern uint8_t LegendNoticeEnabled;

// Size of the text buffer of a section rebuild.
constexpr size_t kLegendSectionSize = 4096;
// The source argument of the slot lookups: the printer's tables (the device's parameter set) or
// the parameter set kept with the document data.
constexpr int32_t kLegendSourcePrinter = 1;
// Results of the lookups and of CnfLegendIndex / ReportLegendIndex.
constexpr int32_t kLegendNoIndex = 255;
constexpr int32_t kLegendInvalidNumber = -1;
constexpr int32_t kLegendNotFound = -2;

// Kinds of RewriteLegendSections.
constexpr int32_t kLegendKindReports = 0;
constexpr int32_t kLegendKindCnf = 1;

// Results of CheckLegendConsistency.
constexpr int32_t kLegendsConsistent = 1;
constexpr int32_t kLegendsInconsistent = 0;
constexpr int32_t kLegendsNoPrinterData = -1;
constexpr int32_t kLegendsInsertRefused = -2;

// The parameter set that source values other than kLegendSourcePrinter read (the one kept with
// the document data); null (the default) makes them read the printer's too.
struct ParameterBlock;
void SetDocumentLegendParameters(const ParameterBlock* parameters);

// Fills both tables from the [CNF] and [GERENCIAL] sections of the file (read whole); an empty
// or null path leaves both empty. Inconsistencies are shown in "AVISO DE PROGRAMACAO" boxes.
void LoadLegendSections(const char* iniPath);

// Appends the section rebuilt from the printer's names (and the file entries no printer name
// matched) to the text in buffer, whose whole size is capacity bytes; inserts missing names into
// the printer when InsertLegends is on. False, with the buffer as it was, when the printer data
// are not loaded or the section does not fit. The report section is true without building on
// dot-matrix printers.
bool BuildCnfSection(char* buffer, size_t capacity);
bool BuildReportSection(char* buffer, size_t capacity);

// Rewrites the [CNF] (kind 1) or [GERENCIAL] (kind 0) section of the file (null or empty:
// BaseDirectory followed by "VELTRANOX.INI"). The whole file is read and everything outside the
// section is kept byte for byte; the new text goes to a temporary file that replaces the file,
// so a failed rebuild or write leaves it as it was. True when the file was written.
bool RewriteLegendSections(int32_t kind, const char* iniPath);

// Start-up check of the sections against the printer's names (fits LoaderServices::checkLegends):
// 1 consistent; 0 inconsistent; -1 printer data not loaded; -2 consistent, but a printer command
// failed during the rewrite.
int32_t CheckLegendConsistency(const char* iniPath);

// 0-based number from a name's tag (positions 13 and 14) or "SANGRIA" (28) / "SUPRIMENTO" (29);
// 255 when none or above maximum.
int32_t LegendIndexOfName(const char* name, int32_t maximum);
// LegendIndexOfName of a CNF name of the source's table; 255 for an empty name or one starting
// with '&'.
int32_t CnfLegendIndex(int32_t source, int32_t slot, int32_t maximum);
// The two report tag characters of number n (MFD printers, 2..29); false otherwise.
bool MakeLegendIndexTag(int32_t number, char* tag);
// 0-based report number of a report name of the source's table from its tag, "PARÂMETROS ECF" 28,
// "RELAT.GERENCIAL" 0; 255 when none.
int32_t ReportLegendIndex(int32_t source, int32_t slot, int32_t maximum);
// True when the printer name of the slot equals the entry's name and their signs agree.
bool CnfEntryMatchesSlot(int32_t source, int32_t slot, const LegendEntry& entry);
// Printer slot of CNF number 1..30; -1 invalid number, -2 not found.
int32_t FindCnfSlot(int32_t number);
// Another slot of the source's table with the same name and sign; -2 none, -1 bad slot.
int32_t FindCnfSlotByName(int32_t source, int32_t slot);
// 0-based CNF number of a slot; -1 when none applies or the name is not accessed. An untagged
// slot takes its file number unless another slot of the same name and sign carries that
// number's tag (the slot FindCnfSlot gives the number then).
int32_t CnfIndexOfSlot(int32_t source, int32_t slot, int32_t maximum);
// False when a CNF entry named "SANGRIA" (any sign) / "SUPRIMENTO" ('+' allowed) has a number
// other than 29 / 30.
bool SangriaLegendValid();
bool SuprimentoLegendValid();
// Printer slot of report number n; -1 invalid number (no tag possible), -2 not found.
int32_t FindReportSlot(int32_t number);
// 0-based report number of a report slot; -1 none. As CnfIndexOfSlot: only another report of
// the same name carrying the number's tag keeps an untagged one from its file number.
int32_t ReportIndexOfSlot(int32_t source, int32_t slot, int32_t maximum);
// Offset in fileText of the first non-empty line that begins with header (case-insensitive), -1
// when none; the lines before it are appended to output (capacity bytes in all; may be null).
int32_t FindInSectionText(char* output, size_t capacity, const char* fileText, const char* header);
// The printer's payment-form name equal to "DINHEIRO", else the first form's name, else
// "DINHEIRO".
const char* CashPaymentName();
// Writes "Emissão automática da REDUÇÃO Z-conforme parametrização".
void LogAutomaticZ();

// Tests: tables cleared, notices on, no document parameter set.
void ResetLegendTablesForTests();
