// Z-report data files of the connected printer (DUVRAZ. Z snapshot, DUVRAD. document data,
// DUVRAV. current snapshot): their names, every read and write of them, the document-data record,
// the Z snapshot's replacement, consistency check and the data steps of its rebuild, and the date
// and amount text helpers of the last-reduction queries. They are given the stems of their paths
// and a read-only source of the printer's data; the frame runs the rebuild.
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
  char currencySingular[20];    // "REAL" when empty
  char currencyPlural[23];      // "REAIS" when empty
  uint8_t saleArea[681];        // offsets 55 to 735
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

// ---- Where the files lie, and what is read of the printer ----

// The stems the files are named from: the data directory + "DUVRAZ.", "DUVRAD." or "DUVRAV.",
// which UpdateDataFileNames rebuilds in place with the printer's identification. Each is a text
// of the settings with the size of its buffer; a null stem names files without a directory.
struct ZReportDataPaths {
  char* reductionStem = nullptr;
  size_t reductionStemSize = 0;
  char* documentStem = nullptr;
  size_t documentStemSize = 0;
  char* snapshotStem = nullptr;
  size_t snapshotStemSize = 0;
};

// What the data files read of the printer; they never write it.
class ZReportDeviceSource {
 public:
  virtual ~ZReportDeviceSource() = default;
  // The printer answers (the device's on-line word is not zero).
  virtual bool IsOnLine() const = 0;
  virtual bool IsMatrixPrinter() const = 0;
  // The printer's identification text (its fabrication number as the device gives it), "" when
  // there is none.
  virtual const char* Identification() const = 0;
  // The device's records (counters, totals, clock, identification), null while there are none.
  virtual const DeviceSnapshot* Records() const = 0;
};

// Puts the paths and the printer's source in place for every operation below (the frame does it
// when the library loads; a test may give its own). Without a source the printer is off line
// and has no records.
void SetZReportDataSources(const ZReportDataPaths& paths, const ZReportDeviceSource* device);

// The files, named from their stems.
enum class ZReportFile {
  ZSnapshot,         // DUVRAZ. + "TXT"
  PendingZSnapshot,  // DUVRAZ. + "TMP", the new Z snapshot until it is confirmed
  DocumentData,      // DUVRAD. + "TXT"
  CurrentSnapshot,   // DUVRAV. + "TXT"
};
void DataFilePath(ZReportFile file, char* output, size_t size);
// The reduction stem is known (the Z snapshot files have a place).
bool HasReductionStem();
bool DeleteDataFile(ZReportFile file);

// ---- Snapshot files ----

// Reads up to a whole snapshot from the file into *snapshot, its directories made first: the
// bytes read, 0 when it is missing or empty.
int32_t ReadSnapshotFile(const char* name, DeviceSnapshot* snapshot);
// Creates the file anew (its directories made) with the whole snapshot; true when all of it went.
bool WriteSnapshotFile(const char* name, const DeviceSnapshot& snapshot);

// Puts the whole snapshot (140020 bytes) in place of the file, its directories made: the bytes
// go first to the file's name + ".NEW", which then replaces it. A failed or short write (a full
// disk) leaves the previous file whole and removes the partial one. While the file still holds
// the snapshot this function last put there, only the bytes that changed are written, in place
// (POSIX; an overwrite needs no new room), and a write that fails there is followed by the whole
// replacement. True when the file holds the new snapshot.
bool ReplaceSnapshotFile(const char* name, const DeviceSnapshot& snapshot);

// ---- File names ----

// The printer's identification text made safe for a file name: every character other than a
// letter (A-Z, a-z), a digit or '-' becomes '_'; at most size - 1 characters.
void SanitizeIdentification(char* output, size_t size, const char* identification);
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
// updates the document data and the frame's stored reduction counter (four digits and a NUL
// into storedReductionCounter, which may be null). 1 when the new snapshot is in place, 0 when
// it could not be put there or the file is not a whole 140020-byte snapshot (the old Z snapshot,
// the document data, the temporary file and the counter are kept).
int32_t StoreReductionSnapshot(const char* fileName, char* storedReductionCounter);

// ---- Data steps of the Z snapshot's rebuild (the frame's LoadLastReduction runs them) ----

// Clears SnapshotBuffer and reads the Z snapshot into it (the ".TMP" file when there is no
// ".TXT"); true when it is consistent, of the printer's last reduction and marked valid, else
// its four valid markers are cleared.
bool ReadLastReductionSnapshot();
// Writes SnapshotBuffer as the Z snapshot (".TXT"); true when all of it went.
bool WriteLastReductionSnapshot();
// The range the COTEPE file of the rebuild covers (texts of size bytes): the printer's reduction
// counter to itself, or, before its first reduction, the documents "0000001" to "0" + its COO.
void ReductionRebuildRange(char* first, char* last, size_t size, int32_t* byDocuments);
// After the COTEPE file was parsed into SnapshotBuffer: its grand total (the printer's less the
// day's gross sales), the document data's totals and numbers (written), the first valid marker.
void SettleRebuiltReduction();
// After the COTEPE file of one past reduction (counter: its last 4 digits) was parsed into
// output: the grand total of the printer's last reduction, and the grand total less the gross
// sales into secondOutput (22 bytes, may be null).
void SettleRecoveredReduction(const char* counter, DeviceSnapshot* output, char* secondOutput);
// The totalisers are amount texts and the five stored sums match them.
bool IsSnapshotValid(const DeviceSnapshot& snapshot);
// Fills output from the COTEPE file's records (E01 ... E20), over a copy of the printer's records;
// 1 when E01 was found and parsed.
int32_t ParseCotepeReduction(const char* fileName, DeviceSnapshot* output);

// ---- A reduction from the fiscal memory (the data steps of RecoverReductionFromMf) ----

// The amount texts of the fiscal memory's reduction record: 18 digits with their separators.
constexpr int32_t kReductionAmountTextSize = 28;
// output becomes a copy of the printer's records with the reduction areas cleared.
void BeginMfReduction(DeviceSnapshot* output);
// One totaliser of the record by its code: "GT" the grand total, "VB" the gross sales, "ON" the
// non-fiscal total, "AT"/"DT"/"CT" and F1..I3 of ICMS, "AS"/"DS"/"CS" and FS1..IS3 of ISS, a rate
// ("T18,00%", "S05,00%") appended to its table with its total.
void StoreMfTotaliser(DeviceSnapshot* output, const char* code, const char* amount);
// The net and gross sums from the totalisers, the counter (CRZ), COO and movement date, the valid
// marker (30), and the grand total less the gross sales into secondOutput (22 bytes, may be null).
void SettleMfReduction(DeviceSnapshot* output, const char* counter, const char* coo, const char* movementDate,
                       char* secondOutput);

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
