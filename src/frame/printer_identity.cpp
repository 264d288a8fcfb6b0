// Printer identity: the model-code table and the status record.
#include "frame/printer_identity.h"

#include <cstring>

#include "device/ui_device.h"
#include "frame/result_mapping.h"
#include "frame/startup_loader.h"
#include "support/api_log.h"
#include "support/format_engine.h"

namespace {

// How the suffix letters after a model name choose among the codes of that name.
enum class SuffixRule { None, R6400, R4200 };

struct ModelRow {
  const char* name;
  int32_t length;  // characters compared, without regard to case
  SuffixRule rule;
  // Not read for the R6400 and R4200 rows, whose code comes from the suffix, so their 0 never
  // reaches a caller.
  int32_t code;
};

// Tried in order: a 9-character name before the 8-character name that is its prefix.
const ModelRow kModelRows[] = {
    {"IF QM3100", 9, SuffixRule::None, 2},  {"IF QM310", 8, SuffixRule::None, 1},
    {"IF QM5100", 9, SuffixRule::None, 5},  {"IF QM510", 8, SuffixRule::None, 3},
    {"IF QM5500", 9, SuffixRule::None, 6},  {"IF QM330", 8, SuffixRule::None, 4},
    {"IF QB510", 8, SuffixRule::None, 7},   {"IF R-6400", 9, SuffixRule::R6400, 0},
    {"IF R-4200", 9, SuffixRule::R4200, 0},
};

// A case-sensitive prefix test, unlike the comparison of the model name. It stops at the suffix's
// NUL, so a suffix shorter than n simply fails to match.
bool SuffixIs(const char* suffix, const char* text, size_t n) { return std::strncmp(suffix, text, n) == 0; }

int32_t R6400Code(const char* s) {
  // In this order, each on the suffix's first characters only.
  if (SuffixIs(s, "IE", 2)) return 50;
  if (SuffixIs(s, "IIE", 3)) return 51;
  if (SuffixIs(s, "IIIE", 4)) return 52;
  // Has to follow the two tests above, because "IIE" and "IIIE" also begin with "II" and would
  // otherwise give 53. A plain "III" ends here too.
  if (SuffixIs(s, "II", 2)) return 53;
  return 54;
}

// The second character is read only when the first is 'I', so an empty suffix is not read past its
// NUL and gives 57. Later characters don't count: "III" gives 56, like "II".
int32_t R4200Code(const char* s) {
  if (s[0] == 'I' && s[1] == 'E') return 55;
  if (s[0] == 'I' && s[1] == 'I') return 56;
  return 57;
}

// Null without a device or without its block, so callers test one pointer. The record stays part
// of the device's block and must not be freed.
const IdentificationRecord* Identification(const UiDevice* device) {
  return device != nullptr && device->block != nullptr ? &device->block->identification : nullptr;
}

// The device's printer date "dd/mm/yyyy" as ddmmyy.
void DateDigits(const char* dateText, char* out) {
  // A date shorter than ten characters leaves the six blanks, which keeps the field's width in the
  // status record. "05/03/2024" becomes "050324"; out needs seven bytes, as the NUL is copied too.
  char digits[7] = "      ";
  if (std::strlen(dateText) >= 10) {
    digits[0] = dateText[0];
    digits[1] = dateText[1];
    digits[2] = dateText[3];
    digits[3] = dateText[4];
    digits[4] = dateText[8];
    digits[5] = dateText[9];
  }
  std::memcpy(out, digits, 7);
}

}  // namespace

// The first row whose name matches decides. A null suffix counts as empty, so "IF R-6400" alone
// gives 54 and "IF R-4200" alone gives 57.
int32_t ModelCodeOfName(const char* modelName, const char* suffix) {
  if (modelName == nullptr) return 0;
  if (suffix == nullptr) suffix = "";
  for (const ModelRow& row : kModelRows) {
    if (CompareNoCaseN(modelName, row.name, row.length) != 0) continue;
    switch (row.rule) {
      case SuffixRule::None:
        return row.code;
      case SuffixRule::R6400:
        return R6400Code(suffix);
      case SuffixRule::R4200:
        return R4200Code(suffix);
    }
  }
  return 0;
}

int32_t ModelCode() {
  const IdentificationRecord* id = Identification(TheDevice);
  if (id == nullptr) return 0;
  // The model designation, followed by its suffix letters from its tenth character.
  char name[sizeof id->modelName + 1];
  CopyBounded(name, id->modelName, sizeof id->modelName);
  // A name of nine characters or fewer passes a pointer to its own NUL, so the suffix is empty
  // rather than read beyond the text.
  return ModelCodeOfName(name, name + (std::strlen(name) > 9 ? 9 : std::strlen(name)));
}

// The record has no length argument: the caller must supply one that reaches at least position
// 412, the last suffix character copied.
int32_t ModelCodeOfRecord(const char* record) {
  if (record == nullptr) return 0;
  char name[10];
  char suffix[5];
  CopyBounded(name, record + 400, 9);
  CopyBounded(suffix, record + 409, 4);
  return ModelCodeOfName(name, suffix);
}

int32_t FillStatusRecord(int32_t logFlag, char* record) {
  if (TheDevice == nullptr) {
    Settings().link.transportChoice = 0;
    LoadConfigurationAndConnect("", "");
    // The global is tested again because the loader may have left it without a device; only then
    // is the result 0.
    if (TheDevice == nullptr) return 0;
  }
  UiDevice* device = TheDevice;
  if (record == nullptr) {
    if (logFlag != 0) WriteLogLine("ERRO: CODIGO  4 =  BUFFER NÃO PODE SER NULL");
    LastError = kApiMissingArgument;
    return kApiRefused;
  }
  // Cleared before the identification check, so a -27 result leaves 55 zero bytes in the caller's
  // buffer instead of old text.
  std::memset(record, 0, kStatusRecordLength);
  const IdentificationRecord* id = Identification(device);
  char fabrication[sizeof id->fabricationNumber + 1] = "";
  char model[sizeof id->modelName + 1] = "";
  if (id != nullptr) {
    CopyBounded(fabrication, id->fabricationNumber, sizeof id->fabricationNumber);
    CopyBounded(model, id->modelName, sizeof id->modelName);
  }
  // Refused only when both are missing; a capacity or a fabrication number alone is enough to go
  // on.
  if (device->statusArea.capacity.NonFiscalTotalizerCapacity == 0 && fabrication[0] == '\0') {
    if (logFlag != 0) WriteLogLine("ERRO DE COMUNICAÇÃO");
    LastError = kCodePortError;
    return kApiStatusError;
  }
  bool matrix = IsMatrixPrinter();
  char letter = static_cast<char>(device->statusArea.capacity.ModelLetter);
  // The letter must fill exactly one printable position; a NUL here would end the record's text
  // early for anyone reading it as a string.
  if (static_cast<uint8_t>(letter) < 32 || static_cast<uint8_t>(letter) > 127) letter = ' ';
  char counter[kCounterSlotSize + 1] = "";
  if (device->block != nullptr) CopyBounded(counter, device->block->counters.Slot(kCrzSlot), kCounterSlotSize);
  char date[7];
  DateDigits(device->block != nullptr ? device->block->clock.dateTime : "", date);
  char text[kStatusRecordLength + 8];
  // The widths add up to the record's length: 1 + 1 + 2 + 20 + 20 + 1 + 4 + 6 = 55. Changing one
  // field shifts those after it and needs kStatusRecordLength changed as well. The model code fits
  // two digits because it is at most 57.
  FormatText(text, sizeof text, "%c%c%02d%-20.20s%-20.20s%c%04.4s%.6s",
             (Settings().options.rfdEnabled != 0 && matrix) ? '1' : '0', matrix ? '0' : '1', ModelCode(),
             model, fabrication, letter, counter, date);
  std::memcpy(record, text, kStatusRecordLength);
  // The terminator is the 56th byte, which is why the caller's buffer must be one larger than
  // kStatusRecordLength.
  record[kStatusRecordLength] = '\0';
  if (logFlag != 0) {
    FormatText(LogLine, sizeof LogLine, "função:  ECF_GeraRFD(\"%s\")", record);
    WriteLogLine(LogLine);
  }
  return 1;
}

int32_t QueryStatusRecord(int32_t logFlag, char* record) { return FillStatusRecord(logFlag, record); }
