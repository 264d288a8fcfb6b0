// The printer error log writer: the walk of the printer error table, the header check against
// the printer named in the file, and the header, title and condition lines.
#include "protocol/printer_error_log.h"

#include <cstring>

#include "platform/files.h"
#include "protocol/printer_error_table.h"
#include "support/file_stream.h"
#include "support/file_wrappers.h"
#include "support/packed_date_time.h"
#include "support/text_helpers.h"

namespace {

constexpr const char* kLogFileName = "\\ECF DUVRA.ERR";
constexpr size_t kSystemDirectoryMax = 482;
// "[" and the fabrication number in 21 characters and a blank; the first code follows.
constexpr int32_t kHeaderNameLength = 23;
constexpr int32_t kHeaderCodeLength = 3;
constexpr int32_t kFabricationLength = 21;

constexpr const char* kTitleLine =
    "\r\nMODELO        FAB                   MFD              VERSÃO    CNPJ                 CRO  "
    "DATA       HORÁRIO   COD %-200s";
constexpr const char* kConditionLine =
    "\r\n%-13.13s %-21.21s %-16.16s %-9.9s %-20.20s %-4.4s %&d %-9&h %03d %.200s";

// The texts of a log line, each copied out of its record with its bound.
struct LineTexts {
  char fabrication[kFabricationLength + 1];
  char model[sizeof(IdentificationRecord::modelName) + 1];
  char serial[17];
  char firmware[sizeof(IdentificationRecord::firmwareVersion) + 1];
  char cnpj[22];
  char cro[kCounterSlotSize + 1];
  PackedDateTime clock;

  explicit LineTexts(const PrinterLogSources& sources) : clock{} {
    static const IdentificationRecord kNoIdentification{};
    static const MfdRecord kNoMfd{};
    static const CountersRecord kNoCounters{};
    const IdentificationRecord& id =
        sources.identification != nullptr ? *sources.identification : kNoIdentification;
    const MfdRecord& mfd = sources.mfd != nullptr ? *sources.mfd : kNoMfd;
    const CountersRecord& counters = sources.counters != nullptr ? *sources.counters : kNoCounters;
    CopyBounded(fabrication, id.fabricationNumber, kFabricationLength);
    CopyBounded(model, id.modelName, sizeof id.modelName);
    mfd.SerialNumber(serial);
    CopyBounded(firmware, id.firmwareVersion, sizeof id.firmwareVersion);
    CopyBounded(cnpj, sources.userCnpj, 21);
    CopyBounded(cro, counters.slots[kCroSlot], kCounterSlotSize);
    if (sources.clock != nullptr) clock = sources.clock->ToPackedDateTime();
  }

  bool AllEmpty() const { return fabrication[0] == '\0' && serial[0] == '\0' && cnpj[0] == '\0'; }
};

// True when the file's header names this printer (as the header holds its first 21 characters)
// and its first code, or one of the slots, is the code: the condition was logged already.
bool LoggedInHeader(FileStream& file, const LineTexts& texts, const int16_t* loggedCodes, int16_t code) {
  char head[kHeaderNameLength + 1] = {};
  if (file.Read(head, kHeaderNameLength) != kHeaderNameLength) return false;
  const size_t nameLength = std::strlen(texts.fabrication);
  if (std::memcmp(head + 1, texts.fabrication, nameLength) != 0) return false;
  char first[kHeaderCodeLength + 1] = {};
  if (file.Read(first, kHeaderCodeLength) < 0) first[0] = '\0';
  for (int32_t i = 0; i < kLoggedCodeSlots; ++i) {
    if (loggedCodes[i] == code) return true;
  }
  return ParseIntN(first, kHeaderCodeLength) == code;
}

void WriteLine(FileStream& file, bool created, const LineTexts& texts, const int16_t* loggedCodes,
               int16_t code, const char* message) {
  file.SeekFrom(0, 0);
  file.Format("[%-21.21s ", texts.fabrication);
  for (int32_t i = 0; i < kLoggedCodeSlots; ++i) file.Format("%03d", static_cast<int>(loggedCodes[i]));
  file.Format("]");
  if (created) file.Format(kTitleLine, "MENSAGEM");
  file.SeekFrom(0, 2);
  file.Format(kConditionLine, texts.model, texts.fabrication, texts.serial, texts.firmware, texts.cnpj,
              texts.cro, static_cast<const void*>(&texts.clock.date), static_cast<const void*>(&texts.clock),
              static_cast<int>(code), message);
}

}  // namespace

std::string PrinterErrorLog::FilePath() {
  std::string directory = platform::SystemDirectory();
  if (directory.size() > kSystemDirectoryMax) directory.resize(kSystemDirectoryMax);
  return directory + kLogFileName;
}

void PrinterErrorLog::ClearLoggedCodes() {
  for (int16_t& logged : LoggedCodes) logged = 0;
}

void PrinterErrorLog::WritePrinterErrorLog(int16_t code, int32_t slot, const PrinterLogSources& sources) {
  if (slot < 0 || slot >= kLoggedCodeSlots) return;
  for (const PrinterErrorRow& row : PrinterErrorTable) {
    if (row.code != code || (row.flags & kLogCondition) == 0) continue;
    if (LoggedCodes[slot] == code) return;

    const LineTexts texts(sources);
    const std::string path = FilePath();
    // A system directory that is missing is made; when that fails the open fails and the line
    // is lost, never the command that reported the condition.
    const std::string directory = path.substr(0, path.size() - std::strlen(kLogFileName));
    if (!IsDirectory(directory.c_str())) MakeDirectoryTree(directory.c_str());

    FileStream file;
    const bool created = !FileExists(path.c_str());
    if (created) {
      file.Create(path.c_str());
    } else {
      file.Open(path.c_str(), kFileModeReadWrite);
    }
    file.SeekFrom(0, 0);
    if (LoggedInHeader(file, texts, LoggedCodes, code)) {
      LoggedCodes[slot] = code;
      file.SeekFrom(0, 2);
      file.Close();
      return;
    }
    LoggedCodes[slot] = code;
    if (!texts.AllEmpty()) WriteLine(file, created, texts, LoggedCodes, code, row.message);
    file.Close();
  }
}
