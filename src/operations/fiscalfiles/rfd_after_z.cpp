// The RFD files of an MFD printer after a Z reduction.
#include "operations/fiscalfiles/rfd_after_z.h"

#include <cstdio>
#include <cstring>

#include "fiscalfiles/rfd_names.h"
#include "fiscalfiles/rfd_state.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/connection_supervision.h"
#include "frame/frame_device.h"
#include "frame/printer_identity.h"
#include "frame/result_mapping.h"
#include "operations/fiscalfiles/sibling_fiscal_files.h"
#include "operations/fiscalfiles/sibling_results.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/text_helpers.h"

namespace {

// Writes one text file for each reduction into a common work file and copies it to its dated final
// name. The run after a reduction captures the fiscal memory, handles the newest reduction, then
// walks back through earlier counters with the same captured image. Because every reduction goes
// through the one work file, its copy has to be made before the next one is written. Call logging
// is muted during generation and silent mode is on during the walk back, each restored to its
// former value.
constexpr int32_t kNameSize = 1024;
constexpr int kMissingPasses = 33;
constexpr char kProgressTitle[] = "DUVRA - REDUCAO Z";

// The connected printer's reduction counter, 0 without one.
int32_t PrinterCounter(char* text, size_t size) {
  DeviceFacade* device = frame_device::Device();
  text[0] = '\0';
  if (device == nullptr || device->block == nullptr) return 0;
  std::snprintf(text, size, "%s", device->block->counters.Slot(kCrzSlot));
  return ParseIntN(text, static_cast<int32_t>(std::strlen(text)));
}

void Progress(bool show, const char* text, int16_t percent) {
  if (TheDevice != nullptr) TheDevice->ShowProgress(show, kProgressTitle, text, percent);
}

// The COTEPE file of one reduction into the work file, the call log muted.
bool WriteCotepe(const char* type, const char* counter, const char* image) {
  const uint8_t muted = MuteCallLog;
  MuteCallLog = 1;
  // The counter is given as both ends of the range, so the file covers exactly one reduction.
  const int32_t result =
      ReproduzirMemoriaFiscalMFD(type, counter, counter, Settings().paths.cotepeWorkFile, image);
  MuteCallLog = muted;
  return result == 1;
}

// The work file copied under the final name of the day.
bool CopyToFinalName(const char* date, bool onlyWhenMissing) {
  char name[kNameSize];
  if (!SefazNameOfPrinter(0, name, date, nullptr)) return false;
  // A final file that already exists counts as success and is left as it is.
  if (onlyWhenMissing && platform::PathIsFile(name)) return true;
  return platform::FileCopyTo(Settings().paths.cotepeWorkFile, name, false);
}

bool ValidDay(int day, int month, int year) {
  return day >= 1 && day <= 31 && month >= 1 && month <= 12 && year >= 2000;
}

}  // namespace

bool SefazNameOfPrinter(int32_t modelCode, char* output, const char* date, const char* fabricationNumber) {
  DeviceFacade* device = frame_device::Device();
  const char* number = fabricationNumber;
  if ((number == nullptr || number[0] == '\0') && device != nullptr && device->block != nullptr)
    number = device->block->identification.fabricationNumber;
  return BuildSefazNameMfd(modelCode != 0 ? modelCode : ModelCode(), output, kNameSize, date, number);
}

int32_t GenerateRfdAfterZ(const char* date) {
  if (IsMatrixPrinter() || RejectOnSimulator(0)) return 0;
  char image[kImageNameSize] = "";
  const int32_t captured = CaptureFiscalMemory(image, sizeof image);
  // Only the low byte tells success; the whole value goes back to the caller.
  if ((captured & 0xFF) != 1) return captured;
  char counter[16];
  if (PrinterCounter(counter, sizeof counter) == 0) return 0;
  const bool written = WriteCotepe("3", counter, image);
  char day[16] = "";
  // The date inside the generated file decides the final name. The caller's date, cut to ten
  // characters, is used only when the file yields none.
  if (!ReadCotepeFileDate(Settings().paths.cotepeWorkFile, day))
    std::snprintf(day, sizeof day, "%.10s", date != nullptr ? date : "");
  if (!CopyToFinalName(day, false)) return 0;

  Progress(true, "Gerando RFD - Aguarde...", 0);
  const uint8_t silent = Settings().windows.silentMode;
  Settings().windows.silentMode = 1;
  GenerateMissingRfdMfd(day, image);
  Settings().windows.silentMode = silent;
  Progress(false, "", -1);
  return written ? 1 : 0;
}

int32_t GenerateMissingRfdMfd(const char* date, const char* fiscalImage) {
  char digits[16] = "";
  ExtractDigitsN(digits, date != nullptr ? date : "", 8);
  int day = 0, month = 0, year = 0;
  if (std::strlen(digits) >= 6) {
    day = ParseIntN(digits, 2);
    month = ParseIntN(digits + 2, 2);
    // Six digits get the century added: "150324" gives 15, 3, 2024, the same as "15032024". Fewer
    // than six digits leave zeros, which the check below turns into today's date.
    year = std::strlen(digits) >= 8 ? ParseIntN(digits + 4, 4) : 2000 + ParseIntN(digits + 4, 2);
  }
  if (!ValidDay(day, month, year)) {
    const platform::LocalTime now = platform::Now();
    day = now.day;
    month = now.month;
    year = now.year;
  }
  char counterText[16];
  int32_t counter = PrinterCounter(counterText, sizeof counterText);
  for (int pass = 1; pass <= kMissingPasses; ++pass) {
    // The date goes back one day together with the counter, but it names a file only when the work
    // file holds no date of its own.
    StepBackOneDay(&day, &month, &year);
    if (counter <= 0) break;
    // The counter is lowered before use because the newest reduction is not part of the walk. With
    // counter 5, reductions 4, 3, 2 and 1 are handled, and the fifth pass stops at 0.
    --counter;
    if (counter <= 0) break;
    // Three per pass reaches 99 at pass 33, leaving 100 for the end.
    Progress(true, "Gerando RFD - Aguarde...", static_cast<int16_t>(3 * pass));
    char text[16];
    // Four digits is the longest text the range check of ReproduzirMemoriaFiscalMFD passes on
    // unchanged; a longer one would be read in another form.
    std::snprintf(text, sizeof text, "%04d", static_cast<int>(counter % 10000));
    // Type 4 looks for an existing detail-tape image, where type 3 would capture the tape again on
    // each pass. The first failure ends the walk.
    if (!WriteCotepe("4", text, fiscalImage)) break;
    char found[16];
    if (!ReadCotepeFileDate(Settings().paths.cotepeWorkFile, found))
      std::snprintf(found, sizeof found, "%02d/%02d/%04d", day % 100, month % 100, year % 10000);
    CopyToFinalName(found, true);
  }
  platform::FileDelete(Settings().paths.cotepeWorkFile);
  Progress(true, "Gerando RFD - Aguarde...", 100);
  return 1;
}
