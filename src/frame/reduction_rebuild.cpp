// The Z snapshot's rebuild: the sibling library's captures and COTEPE file run with the call log
// muted, then the data files' steps that read the file into the snapshot and settle the totals.
#include "frame/reduction_rebuild.h"

#include <cstring>
#include <memory>

#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_device.h"
#include "frame/result_mapping.h"
#include "platform/files.h"
#include "protocol/mfd_command_helpers.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace {

// Negative so that it counts as failure under both conventions: the captures succeed with 0, the
// COTEPE file with 1 or more.
constexpr int32_t kNoReductionRebuild = -1;

int32_t DefaultCapture() {
  WriteLogLine("RECONSTRUCAO DOS DADOS DA REDUCAO Z PELA DVMFD NAO DISPONIVEL");
  return kNoReductionRebuild;
}
int32_t DefaultWriteCotepe(const char*, const char*, const char*, int32_t) {
  WriteLogLine("RECONSTRUCAO DOS DADOS DA REDUCAO Z PELA DVMFD NAO DISPONIVEL");
  return kNoReductionRebuild;
}
const ReductionRebuildServices kDefaultRebuild = {DefaultCapture, DefaultCapture, DefaultWriteCotepe};
// Holds a function in each entry from the start, so the steps below call through it without
// testing for null.
ReductionRebuildServices g_rebuild = kDefaultRebuild;

// Both memory images captured: 0, else the failing capture's result.
int32_t CaptureMemories() {
  // The fiscal memory is not captured once the detail memory has failed.
  const int32_t result = g_rebuild.captureDetailMemory();
  return result != 0 ? result : g_rebuild.captureFiscalMemory();
}

// The COTEPE file of the range into the work file, with the call log muted.
int32_t WriteCotepeWorkFile(const char* first, const char* last, int32_t byDocuments) {
  // The flag is cleared again before the result is looked at, so logging resumes after a failure
  // as well as after a success.
  MuteCallLog = 1;
  const int32_t result = g_rebuild.writeCotepeFile(Settings().paths.cotepeWorkFile, first, last, byDocuments);
  MuteCallLog = 0;
  return result;
}

}  // namespace

// Returned by value: a later SetReductionRebuildServices doesn't alter the copy a caller holds.
ReductionRebuildServices ReductionRebuildServicesInUse() {
  return g_rebuild;
}

// Each entry is settled on its own, so one function can be replaced while the others go back to
// their defaults; a struct of three nulls restores the whole default set.
void SetReductionRebuildServices(const ReductionRebuildServices& services) {
  g_rebuild.captureDetailMemory = services.captureDetailMemory != nullptr
                                      ? services.captureDetailMemory
                                      : kDefaultRebuild.captureDetailMemory;
  g_rebuild.captureFiscalMemory = services.captureFiscalMemory != nullptr
                                      ? services.captureFiscalMemory
                                      : kDefaultRebuild.captureFiscalMemory;
  g_rebuild.writeCotepeFile =
      services.writeCotepeFile != nullptr ? services.writeCotepeFile : kDefaultRebuild.writeCotepeFile;
}

int32_t LoadLastReduction() {
  // Cleared before the on-line test, so an off-line return doesn't leave an earlier reduction in
  // the shared buffer.
  std::memset(static_cast<void*>(&SnapshotBuffer), 0, sizeof SnapshotBuffer);
  if (frame_device::OnLineWord() == 0) return 0;
  if (ReadLastReductionSnapshot()) return 1;
  const int32_t rebuilt = RebuildReductionSnapshot();
  if (rebuilt != 1) return rebuilt;
  // Reached only after a complete rebuild; a failed step returns its result above without writing
  // the snapshot.
  WriteLastReductionSnapshot();
  return 1;
}

int32_t RebuildReductionSnapshot() {
  if (IsMatrixPrinter() || frame_device::Device() == nullptr) return 0;
  int32_t result = CaptureMemories();
  // Here 0 means success and anything else stops the rebuild, the reverse of the steps that
  // follow.
  if (result != 0) return result;
  char first[16];
  char last[16];
  int32_t byDocuments = 0;
  // One size is passed for both buffers, so first and last must stay equally large. byDocuments
  // tells the file step whether the range holds document numbers or reduction counters.
  ReductionRebuildRange(first, last, sizeof first, &byDocuments);
  result = WriteCotepeWorkFile(first, last, byDocuments);
  if (result < 1) return result;
  result = ParseCotepeReduction(Settings().paths.cotepeWorkFile, &SnapshotBuffer);
  if (result == 1) SettleRebuiltReduction();
  // Deleted whether or not the parsing succeeded; result still carries the parser's outcome.
  platform::FileDelete(Settings().paths.cotepeWorkFile);
  return result;
}

int32_t RecoverReductionData(const char* reductionCounter, DeviceSnapshot* output, char* secondOutput) {
  if (output == nullptr) return 0;
  // Both outputs are emptied before the remaining checks, so a refusal for a matrix printer, no
  // device or a null counter leaves no old data in them.
  std::memset(static_cast<void*>(output), 0, sizeof *output);
  if (secondOutput != nullptr) secondOutput[0] = '\0';
  if (IsMatrixPrinter() || frame_device::Device() == nullptr || reductionCounter == nullptr) return 0;
  const size_t length = std::strlen(reductionCounter);
  char counter[8];
  // Only the last four characters count: "001234" has length 6, so reading starts at offset 2 and
  // gives "1234". A shorter counter is taken from its start.
  FormatText(counter, sizeof counter, "%04.4s", reductionCounter + (length > 4 ? length - 4 : 0));
  // Without the memory images (no sibling library) there is no COTEPE file either: the fiscal
  // memory's record of the reduction is all there is.
  int32_t result = CaptureMemories();
  // The same counter serves as both ends of the range, with 0 for byDocuments, so the file covers
  // a single reduction.
  if (result == 0) result = WriteCotepeWorkFile(counter, counter, 0);
  if (result < 1) {
    const int32_t fromMf = RecoverReductionFromMf(counter, output, secondOutput);
    if (fromMf < 0) return fromMf;
    // When the fiscal memory has nothing either, the caller gets the first failure. With the
    // default services the capture gives -1: a fallback result of 0 then returns -1, while a
    // result of 1 returns 2.
    if (fromMf != 1) return result;
    FormatText(LogLine, sizeof LogLine, "%s = %.7s",
               "APENAS PARTE DOS DADOS RECUPERADOS DA MF - MFD SEM MOVIMENTO DA REDUCAO CRZ", counter);
    WriteLogLine(LogLine);
    return 2;
  }
  result = ParseCotepeReduction(Settings().paths.cotepeWorkFile, output);
  platform::FileDelete(Settings().paths.cotepeWorkFile);
  // A file that was written but can't be parsed ends here; the fiscal memory is tried only when
  // the captures or the file failed.
  if (result != 1) return result;
  SettleRecoveredReduction(counter, output, secondOutput);
  return 1;
}

int32_t RecoverReductionFromMf(const char* reductionCounter, DeviceSnapshot* output, char* secondOutput) {
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr || output == nullptr || reductionCounter == nullptr) return 0;
  std::unique_ptr<ReductionRecord> record(new ReductionRecord());
  const int16_t status = device->ReadReductionData(record.get(), reductionCounter, "", 1);
  // Kept apart from the 0 of other failures: RecoverReductionData passes a negative result
  // straight on instead of its own earlier one.
  if (status == kCodeNotOffered) return -1;
  bool grandTotal = false;
  // This first pass only looks for the grand total, so a refused record returns before anything is
  // stored in output. A non-zero status skips it altogether.
  for (int32_t i = 0; status == 0 && i < record->entryCount && i < kReductionSlotCount; ++i) {
    const uint16_t slot = record->slotOrder[i];
    // Codes keep the blanks that fill them to five characters.
    const char* code = slot >= 1 && slot <= kReductionSlotCount ? record->slots[slot - 1].code : "";
    // "GT" must end or be followed by a blank: "GT   " matches, a longer code such as "GT1"
    // doesn't.
    if (code[0] == 'G' && code[1] == 'T' && (code[2] == '\0' || code[2] == ' ')) grandTotal = true;
  }
  // A record without its grand total is no reduction of the fiscal memory.
  if (status != 0 || !grandTotal) {
    WriteLogLine("RECUPERACAO DOS DADOS DA REDUCAO PELA MF NAO DISPONIVEL");
    return 0;
  }
  BeginMfReduction(output);
  for (int32_t i = 0; i < record->entryCount && i < kReductionSlotCount; ++i) {
    const uint16_t slot = record->slotOrder[i];
    // The order list counts slots from 1, so 1 means slots[0]; a 0 or a number past the last slot
    // is skipped rather than used as an index.
    if (slot < 1 || slot > kReductionSlotCount) continue;
    StoreMfTotaliser(output, record->slots[slot - 1].code, record->slots[slot - 1].amount);
  }
  // Runs after the loop because settling needs the totalisers already stored.
  SettleMfReduction(output, reductionCounter, record->text5, record->text6, secondOutput);
  return 1;
}
