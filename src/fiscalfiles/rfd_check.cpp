// The per-call RFD check and the capture-file searches.
#include "fiscalfiles/rfd_check.h"

#include <cstdio>
#include <cstring>

#include "fiscalfiles/rfd_capture_day.h"
#include "fiscalfiles/rfd_names.h"
#include "fiscalfiles/rfd_paths.h"
#include "fiscalfiles/rfd_state.h"
#include "platform/clock.h"
#include "support/file_wrappers.h"
#include "support/message_box.h"

namespace {

// Both searches try this many consecutive dates, the start date included, so the oldest file they
// can find is 31 days before it.
constexpr int kSearchDays = 32;
// Offsets count from 0: the counter fills 45 to 48 and the date 49 to 54, where the 55-character
// record ends.
constexpr int kRecordCounter = 45;
constexpr int kRecordDate = 49;
constexpr int kRecordFabrication = 24;
constexpr int kRecordLetter = 44;

int32_t NoStatus(char*) {
  return 0;
}
// Never null, since SetRfdStatusSource puts NoStatus back for a null source, so CheckRfd calls it
// without a test. Until a source is set, its 0 ends the check before the RFD state is touched.
RfdStatusSource g_statusSource = &NoStatus;

int TwoDigits(const char* t) {
  if (t[0] < '0' || t[0] > '9' || t[1] < '0' || t[1] > '9') return 0;
  return (t[0] - '0') * 10 + (t[1] - '0');
}

void ErrorWithName(const char* prefix, const char* name) {
  char text[kRfdPathSize + 400];
  std::snprintf(text, sizeof text, "%s%s", prefix, name);
  ShowMessageBox(0, text, "ERRO", platform::kMbIconStop);
}

void TakeStatusRecord(const char* record, int32_t mode) {
  RfdState& s = TheRfdState();
  s.statusChar = record[0];
  s.familyChar = record[1];
  std::memcpy(s.reductionCounter, record + kRecordCounter, 4);
  s.reductionCounter[4] = '\0';
  // Mode 2 keeps the dates already in the state, because CheckRfd starts its search for capture
  // files from fiscalDate and the record's date would move that start.
  if (mode != 2) {
    std::memcpy(s.fiscalDate, record + kRecordDate, 6);
    s.fiscalDate[6] = '\0';
    std::memcpy(s.processingDate, s.fiscalDate, 7);
  }
  const int32_t model = TwoDigits(record + 2);
  s.modelClass = ModelClassOfCode(model);
  s.olderModel = model < 55;
  // A NUL here would end the id early; a blank keeps it at nine characters, eight of the number
  // and the letter at index 8.
  char letter = record[kRecordLetter];
  if (static_cast<uint8_t>(letter) < 0x20) letter = ' ';
  std::snprintf(s.fabricationId, sizeof s.fabricationId, "%-8.8s%c", record + kRecordFabrication, letter);
  std::memcpy(s.currentFabricationId, s.fabricationId, sizeof s.fabricationId);
}

bool RequiredFieldEmpty(const RfdRegistration& r) {
  return r.appVersion[0] == '\0' || r.appName[0] == '\0' || r.developerId[0] == '\0' ||
         r.developerIe[0] == '\0' || r.softwareHouse[0] == '\0';
}

bool FabricationMatches() {
  const RfdState& s = TheRfdState();
  return std::strncmp(s.fabricationId, s.registration.fabricationNumber, kFabricationIdLength) == 0;
}

// The day's date from DDMMYY.
void DateOf(const char* date, int* day, int* month, int* year) {
  const char* d = date != nullptr && std::strlen(date) >= 6 ? date : "000000";
  *day = TwoDigits(d);
  *month = TwoDigits(d + 2);
  *year = 2000 + TwoDigits(d + 4);
}

}  // namespace

void SetRfdStatusSource(RfdStatusSource source) {
  g_statusSource = source != nullptr ? source : &NoStatus;
}

// The template is itself the format string, so its directives must stay in the order day, month
// name, year: 5, 3, 2024 gives a name ending in "RFD-05-Março-2024.bin".
void CaptureFileName(char* output, int size, int day, int month, int year) {
  char text[kRfdPathSize + 64];
  std::snprintf(text, sizeof text, RfdPaths().captureTemplate, day, RfdMonthName(month), year);
  std::snprintf(output, static_cast<size_t>(size), "%s", text);
}

int32_t CheckRfd(int32_t mode) {
  if (mode < 0) return 1;
  char record[64] = "";
  const int32_t read = g_statusSource(record);
  if (read < 1) return read;
  TakeStatusRecord(record, mode);
  RfdState& s = TheRfdState();
  if (mode == 0 || s.familyChar != '0' || s.statusChar == '0') return 1;
  if (RequiredFieldEmpty(s.registration) && LoadRegistration(false) == 0) return 0;
  // The loop ends only when the registration names this printer or LoadRegistration returns 0,
  // which refuses the check.
  while (!FabricationMatches()) {
    ShowMessageBox(0, "Numero de Fabricacao do ECF nao confere!", "ERRO CADASTRO", platform::kMbIconStop);
    if (LoadRegistration(true) == 0) return 0;
  }
  if (mode != 2) return 1;
  // Processing resets the RFD state: the day's date is taken first.
  char date[7];
  std::memcpy(date, s.fiscalDate, sizeof date);
  // The latest file is processed without asking whether its final file exists; the second call
  // then takes the files that have none.
  ProcessLatestCaptureFile(kSearchDays, date);
  ProcessPendingCaptureFiles(date);
  return 1;
}

int32_t ProcessLatestCaptureFile(int32_t days, const char* date) {
  if (days <= 0) return 0;
  int day, month, year;
  DateOf(date, &day, &month, &year);
  for (int32_t i = 0; i < days; ++i) {
    char name[kRfdPathSize + 64];
    CaptureFileName(name, sizeof name, day, month, year);
    const int32_t h = FileOpenRead(name);
    // Opening serves as the test for existence. The handle is closed again first, because
    // ProcessCaptureDay gets the file by name.
    if (h >= 0) {
      if (FileClose(h) != 0) {
        ErrorWithName("ERRO no Fechamento do Arquivo RFD antes de processar: ", name);
        return -1;
      }
      return ProcessCaptureDay(name);
    }
    StepBackOneDay(&day, &month, &year);
  }
  return 0;
}

int32_t ProcessPendingCaptureFiles(const char* date) {
  RfdState& s = TheRfdState();
  if (LoadRegistration(false) == 0) return 0;
  // BuildSefazName takes the id, the model class and the older-model flag from the state, so all
  // three are set from the registration before a name is built.
  std::snprintf(s.fabricationId, sizeof s.fabricationId, "%-9.9s", s.registration.fabricationNumber);
  std::memcpy(s.currentFabricationId, s.fabricationId, sizeof s.fabricationId);
  s.modelClass = s.registration.classLetter;
  s.olderModel = s.registration.olderModel;

  bool processed = false;
  // The first pass starts from yesterday, the second from the given date; the second runs only
  // when the first found nothing to process.
  for (int pass = 0; pass < 2; ++pass) {
    int day, month, year;
    if (pass == 0) {
      const platform::LocalTime now = platform::Now();
      day = now.day;
      month = now.month;
      year = now.year;
      StepBackOneDay(&day, &month, &year);
    } else {
      DateOf(date, &day, &month, &year);
    }
    for (int i = 0; i < kSearchDays; ++i) {
      // Stepping at the top of the round lets every continue below move on to the previous day.
      if (i > 0) StepBackOneDay(&day, &month, &year);
      char name[kRfdPathSize + 64];
      CaptureFileName(name, sizeof name, day, month, year);
      const int32_t h = FileOpenRead(name);
      if (h < 0) continue;
      if (FileClose(h) != 0) {
        ErrorWithName("ERRO no Fechamento do Arquivo RFD antes de efetuar o processamento: ", name);
        return -1;
      }
      char shortDate[16];
      std::snprintf(shortDate, sizeof shortDate, "%02d%02d%02d", day % 100, month % 100, (year - 2000) % 100);
      char finalName[kRfdPathSize + 64];
      // A day that gets no final name, for instance because the model class has no type character,
      // is passed over without processing.
      if (BuildSefazName(finalName, sizeof finalName, shortDate) != 1) continue;
      const int32_t existing = FileOpenRead(finalName);
      if (existing >= 0) {
        if (FileClose(existing) != 0) {
          ErrorWithName("ERRO no Fechamento do Arquivo RFD final antes de processar: ", finalName);
          return -1;
        }
        continue;
      }
      ProcessCaptureDay(name);
      processed = true;
    }
    if (processed) return 1;
  }
  return 1;
}

int32_t ProcessCaptureFile(const char* name) {
  if (name == nullptr || !FileExists(name)) return 0;
  return ProcessCaptureDay(name);
}
