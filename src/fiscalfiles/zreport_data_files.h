// Z-report data files of the connected printer (DUVRAZ. Z snapshot, DUVRAD. document data,
// DUVRAV. current snapshot): their names, the document-data record, the Z snapshot's replacement,
// consistency check and rebuild, and the date and amount text helpers of the last-reduction queries.
#pragma once
#include <cstddef>
#include <cstdint>

#include "records/device_snapshot.h"

constexpr int32_t kDocumentDataRecordSize = 4370;
constexpr int32_t kDataFileNameSize = 300;  // a data-file stem, its identification and extension

#pragma pack(push, 1)

// The library's document data that outlives the process, read and written whole. The named
// fields belong to this file's operations and to the frame; the areas are fields of the sale,
// cheque and report operations, which give them their meaning and write them through
// StoreDocumentDataField.
struct DocumentDataRecord {
  uint8_t headArea[12];
  char currencySingular[20];  // "REAL" when empty
  char currencyPlural[23];    // "REAIS" when empty
  uint8_t saleArea[681];      // offsets 55 to 735
  char nextDocumentNumber[7];   // 6 digits and a NUL
  char lastDocumentNumber[7];   // last document of the closed period
  char grandTotal[19];          // grand total at the last change of period (18 digits)
  char firstDocumentNumber[7];  // first document of the period
  char previousGrandTotal[19];  // grand total at the change of period before
  // Installments of each payment-form position, one byte each (the MFD payment operations').
  uint8_t installmentsPerForm[20];
  int32_t saleCounters[5];  // -1 in a fresh record
  // The last-document type that ECF_TipoUltimoDocumento reports: the open-document kind while a
  // document is open (2 receipt, 3 non-fiscal ...), 4 X reading, 5 Z reduction, 7 fiscal-memory
  // reading, 9 payment reversal, 11 and 12 cancellations.
  int32_t lastDocumentKind;
  char detailImageName[260];  // the last detail-tape memory image
  uint8_t spare1;
  char downloadOutputName[260];  // the last download output; empty in a fresh record
  uint8_t spare2;
  uint8_t lateArea[3009];  // offsets 1361 to 4369
};

#pragma pack(pop)

static_assert(sizeof(DocumentDataRecord) == kDocumentDataRecordSize, "DocumentDataRecord layout");
static_assert(offsetof(DocumentDataRecord, currencySingular) == 12, "DocumentDataRecord layout");
static_assert(offsetof(DocumentDataRecord, currencyPlural) == 32, "DocumentDataRecord layout");
static_assert(offsetof(DocumentDataRecord, saleArea) == 55, "DocumentDataRecord layout");
static_assert(offsetof(DocumentDataRecord, nextDocumentNumber) == 736, "DocumentDataRecord layout");
static_assert(offsetof(DocumentDataRecord, lastDocumentNumber) == 743, "DocumentDataRecord layout");
static_assert(offsetof(DocumentDataRecord, grandTotal) == 750, "DocumentDataRecord layout");
static_assert(offsetof(DocumentDataRecord, firstDocumentNumber) == 769, "DocumentDataRecord layout");
static_assert(offsetof(DocumentDataRecord, previousGrandTotal) == 776, "DocumentDataRecord layout");
static_assert(offsetof(DocumentDataRecord, installmentsPerForm) == 795, "DocumentDataRecord layout");
static_assert(offsetof(DocumentDataRecord, saleCounters) == 815, "DocumentDataRecord layout");
static_assert(offsetof(DocumentDataRecord, lastDocumentKind) == 835, "DocumentDataRecord layout");
static_assert(offsetof(DocumentDataRecord, detailImageName) == 839, "DocumentDataRecord layout");
static_assert(offsetof(DocumentDataRecord, downloadOutputName) == 1100, "DocumentDataRecord layout");
static_assert(offsetof(DocumentDataRecord, lateArea) == 1361, "DocumentDataRecord layout");

// The process-wide document data (kept current in the DUVRAD. file) and the snapshot buffer that
// the Z snapshot and the current snapshot are read into and written from.
extern DocumentDataRecord DocumentData;
extern DeviceSnapshot SnapshotBuffer;

// ---- Items of a snapshot that the device's records do not hold ----
// They lie in the snapshot's last bytes, which the device copy never writes.

constexpr size_t kSnapshotMovementDateOffset = 140000;  // "dd/mm/yyyy" and a NUL
constexpr size_t kSnapshotValidMarkersOffset = 140011;  // four 16-bit markers of a valid reduction
constexpr size_t kSnapshotZMarkerOffset = 140019;       // 1: taken by the Z reduction
constexpr size_t kSnapshotReductionCounterOffset = 114772;
constexpr size_t kSnapshotGrandTotalOffset = 115276;

char* SnapshotMovementDate(DeviceSnapshot* snapshot);
uint16_t SnapshotValidMarker(const DeviceSnapshot& snapshot, int32_t index);  // index 0..3
void SetSnapshotValidMarker(DeviceSnapshot* snapshot, int32_t index, uint16_t value);
void ClearSnapshotValidMarkers(DeviceSnapshot* snapshot);
uint8_t SnapshotZMarker(const DeviceSnapshot& snapshot);
void SetSnapshotZMarker(DeviceSnapshot* snapshot, uint8_t marker);

// A date of movement ("dd/mm/yyyy") the library may be given for the movement-date query; empty
// until set. The Z snapshot takes its movement date from the printer's clock (LoadReductionSnapshot).
extern char MovementDate[11];

// ---- Snapshot files ----

// Puts the whole snapshot (140020 bytes) in place of the file, its directories made: the bytes
// go first to the file's name + ".NEW", which then replaces it. A failed or short write (a full
// disk) leaves the previous file whole and removes the partial one. True when the file holds
// the new snapshot.
bool ReplaceSnapshotFile(const char* name, const DeviceSnapshot& snapshot);

// ---- File names ----

// The printer's identification text made safe for a file name: every character other than a
// letter (A-Z, a-z), a digit or '-' becomes '_'; at most size - 1 characters.
void SanitizeIdentification(char* output, size_t size, const char* identification);
// The file of a stem: stem + extension ("TXT", "TMP").
void DataFileName(char* output, size_t size, const char* stem, const char* extension);
// Forgets the identification remembered for the names (the loader, before a new device).
void ForgetDataFileIdentification();
// The identification the names were last built with (empty when none).
const char* DataFileIdentification();

// 0 when the printer is off line, else 1. Once the printer's identification is known and differs
// from the one remembered, every stem becomes its directory + "DUVRAZ."/"DUVRAD."/"DUVRAV." +
// identification + "."; then the identification is remembered and the document data reloaded.
int32_t UpdateDataFileNames();

// ---- Document data ----

// 1 when the record was read, -8 when the file is missing or empty (the record is then fresh).
int32_t LoadDocumentData();
// Copies length bytes from source to destination (inside DocumentData) when all three are given,
// then writes the whole record; 1, or -8 when the file cannot be created or written. A
// destination range outside the record copies nothing and gives -8.
int32_t StoreDocumentDataField(const void* source, int32_t length, void* destination);
// The document numbers and grand totals of the period after a document was opened or cancelled.
void UpdateDocumentCounters();

// ---- Z snapshot ----

// Reads the whole snapshot file into SnapshotBuffer (MFD printers only; a file shorter than a
// snapshot is left alone), stores its movement date and writes it back to the same file. The
// movement date is the printer's clock date the snapshot holds; with mode 1, a snapshot taken by
// the Z reduction whose date is no longer the printer's current date gets the next day.
void LoadReductionSnapshot(int32_t mode, const char* fileName);
// Confirms the new Z snapshot at fileName (the ".TMP" file): puts it in place of the ".TXT" file
// (replacing it only once the copy succeeded; the temporary file is deleted after that), then
// updates the document data and StoredReductionCounter. 1 when the new snapshot is in place,
// 0 when it could not be put there or the file is not a whole 140020-byte snapshot (the old Z
// snapshot, the document data and the temporary file are kept).
int32_t StoreReductionSnapshot(const char* fileName);
// Reads the Z snapshot and accepts it when consistent and of the printer's last reduction, else
// rebuilds it (MFD). 1 accepted or rebuilt, 0 off line or not rebuilt, other values the rebuild's.
int32_t LoadLastReduction();
// Rebuilds SnapshotBuffer from the printer's memories through the sibling library (MFD printers;
// dot-matrix printers give 0). 1 on success, else the failing step's result.
int32_t RebuildReductionSnapshot();
// The totalisers are amount texts and the five stored sums match them.
bool IsSnapshotValid(const DeviceSnapshot& snapshot);
// Fills output from the COTEPE file's records (E01 ... E20); 1 when E01 was found and parsed.
int32_t ParseCotepeReduction(const char* fileName, DeviceSnapshot* output);
// The data of one past reduction (the counter's last 4 characters) into output, and the grand
// total less the gross sales into secondOutput (22 bytes). 1, 2 only partly from the fiscal
// memory, 0 or negative when not possible.
int32_t RecoverReductionData(const char* reductionCounter, DeviceSnapshot* output, char* secondOutput);
int32_t RecoverReductionFromMf(const char* reductionCounter, DeviceSnapshot* output, char* secondOutput);

// What the rebuild needs of the sibling library: the two memory captures and the COTEPE file.
// Each returns the sibling-library result (0 done for the captures, >= 1 written for the COTEPE
// file). Until the sibling-library file operations are there the defaults report that no rebuild
// is possible. A null entry restores its default.
struct ReductionRebuildServices {
  int32_t (*captureDetailMemory)();
  int32_t (*captureFiscalMemory)();
  // type "3"; first and last are reduction counters or document numbers.
  int32_t (*writeCotepeFile)(const char* output, const char* first, const char* last, int32_t byDocuments);
};
void SetReductionRebuildServices(const ReductionRebuildServices& services);

// ---- Text helpers ----

// Keeps the digits of date: DDMMYY, DDMMYYY or DDMMYYYY into "dd/mm/yyyy" (output of 11 bytes
// or more); 1, or -2 for another number of digits.
int32_t FormatSlashedDate(char* output, const char* date);
// A date text (day and month first, 6 or 8 digits with any separators) names a calendar day.
bool IsValidDate(const char* date);
// The calendar's next day of date, in place, as "dd/mm/yyyy" (the buffer holds 11 bytes or more).
// 1, or -2 when date is not a valid date (it is then left as it was).
int32_t NextValidDate(char* date);
// second - first (0 when negative) as 13 zero-filled digits and a comma (output of 15 bytes).
void FormatAmountDifference(char* output, const char* first, const char* second);
// first + second + third as 13 zero-filled digits and a comma.
void FormatAmountSum(char* output, const char* first, const char* second, const char* third);
