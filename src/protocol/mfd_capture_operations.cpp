// The MFD driver's memory captures: the start and stop slots of the four channels, their default
// work files below the printer's serial text, the renaming of a completed work file, the
// detail-tape memory's two parts, the poll's requests and the interruption of a transfer.
#include <cstring>

#include "link/link_selector.h"
#include "platform/files.h"
#include "protocol/mfd_protocol.h"
#include "records/device_snapshot.h"
#include "records/records_lock.h"
#include "settings/settings.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace {

constexpr uint8_t kCancelTransfer = 0x18;  // CAN, after an ACK
constexpr uint32_t kInterruptDeadlineMs = 2000;
// The name a caller's empty buffer receives: at most this many bytes, NUL included.
constexpr int32_t kCallerNameSize = 260;
constexpr int32_t kSerialSize = 40;

// The channel's memory: its type, the size asked for and the work file's last part.
struct CaptureMemory {
  uint8_t type;
  uint32_t size;
  const char* fileFormat;  // after the base and the serial text
};
constexpr CaptureMemory kSb = {kCaptureSb, kSbCaptureSize, "%s\\%s\\SB.TMP"};
constexpr CaptureMemory kFmfd = {kCaptureFmfd, kFmfdCaptureSize, "%s\\%s\\FMFD.TMP"};
constexpr CaptureMemory kMf = {kCaptureMf, kMfCaptureSize, "%s\\%s\\MF%c.TMP"};

void Refused(DriverHost* device) {
  if (device != nullptr)
    device->TraceLine("! ", "********** Captura recusada: numero de serie com caracteres invalidos");
}

// The work files' directory: base, then the printer's serial text; the fiscal-memory letter
// (the fabrication number's trailing letter, NUL when none) into *letter. False when the serial
// text is refused.
bool WorkDirectory(DriverHost* device, char* base, int32_t baseSize, char* serial, char* letter) {
  if (device == nullptr || device->Snapshot() == nullptr) return false;
  CaptureBaseDirectory(device->WorkPath(), Settings().paths.localDrive, base, baseSize);
  RecordsHold records;
  const IdentificationRecord& id = device->Snapshot()->identification;
  return CaptureSerialText(id.fabricationNumber, static_cast<int32_t>(sizeof id.fabricationNumber), serial,
                           kSerialSize, letter);
}

// The default work file of the memory; false (and a trace line) when a serial text is refused.
bool DefaultName(DriverHost* device, const CaptureMemory& memory, char* name, int32_t size) {
  char base[kCaptureNameSize];
  char serial[kSerialSize];
  char letter = '\0';
  if (!WorkDirectory(device, base, sizeof base, serial, &letter)) return false;
  if (memory.type != kCaptureMf)
    FormatText(name, static_cast<size_t>(size), memory.fileFormat, base, serial);
  else if (letter != '\0')
    FormatText(name, static_cast<size_t>(size), memory.fileFormat, base, serial, letter);
  else
    // No fiscal-memory letter: the file is "MF.TMP" (a NUL there would cut the name before
    // its ".TMP", and the work file would never be renamed or deleted).
    FormatText(name, static_cast<size_t>(size), "%s\\%s\\MF.TMP", base, serial);
  return true;
}

bool DefaultDetailTapeName(DriverHost* device, char* name, int32_t size) {
  char base[kCaptureNameSize];
  char serial[kSerialSize];
  char memorySerial[kSerialSize];
  if (!WorkDirectory(device, base, sizeof base, serial, nullptr)) return false;
  char raw[17];
  {
    RecordsHold records;
    device->Snapshot()->mfd.SerialNumber(raw);
  }
  if (!CaptureSerialText(raw, static_cast<int32_t>(sizeof raw), memorySerial, kSerialSize, nullptr))
    return false;
  FormatText(name, static_cast<size_t>(size), "%s\\%s\\%s~.BIN", base, serial, memorySerial);
  return true;
}

// The caller's name, or the default one (given back in an empty buffer). The name to use into
// name; false when the default was needed and refused.
bool ChooseName(char* callerName, char* name, int32_t size, bool defaultFound) {
  if (callerName != nullptr && callerName[0] != '\0') {
    CopyBounded(name, callerName, size - 1);
    return true;
  }
  if (!defaultFound) return false;
  if (callerName != nullptr) CopyBounded(callerName, name, kCallerNameSize - 1);
  return true;
}

// A completed work file becomes the ".BIN" file (an older one replaced); any other end deletes it.
void FinishWorkFile(CaptureChannel* channel) {
  if (CurrentMfdDriver == nullptr || channel == nullptr) return;
  char completed[kCaptureNameSize];
  if (!CompletedFileName(channel->FileName(), completed, sizeof completed)) return;
  if (channel->State() == kCaptureComplete) {
    platform::FileDelete(completed);
    FileMove(channel->FileName(), completed);
  } else {
    platform::FileDelete(channel->FileName());
  }
}

// The detail-tape memory's first part complete: the second part follows in the same channel.
void ContinueMfdCapture(CaptureChannel* channel) {
  MfdProtocol* driver = CurrentMfdDriver;
  if (driver == nullptr || channel == nullptr || channel->State() != kCaptureComplete) return;
  char second[kCaptureNameSize];
  SecondPartFileName(channel->FileName(), second, sizeof second);
  const uint32_t first = driver->usedSizeParts[0];
  const uint32_t rest = driver->usedSizeParts[1];
  channel->Begin(channel->device, kCaptureMfdSecondPart, channel->mode, second, channel->progressCallback,
                 channel->finalCallback, nullptr, kCaptureAppend, 0, rest, first, first + rest);
}

bool StartWorkFileCapture(MfdProtocol& driver, CaptureChannel& channel, const CaptureMemory& memory,
                          int32_t mode, char* fileName, CaptureCallback progress, CaptureCallback final) {
  char name[kCaptureNameSize] = {};
  const bool found = DefaultName(driver.device, memory, name, sizeof name);
  if (!ChooseName(fileName, name, sizeof name, found)) {
    Refused(driver.device);
    channel.Refuse(driver.device, memory.type, mode, final);
    return false;
  }
  channel.Start(driver.device, memory.type, mode, name, progress, final, FinishWorkFile, 0, 0, memory.size, 0,
                kCaptureTotalIsSize);
  return channel.State() > 0;
}

}  // namespace

bool MfdProtocol::StartSbCapture(int32_t mode, char* fileName, CaptureCallback progress,
                                 CaptureCallback final) {
  return StartWorkFileCapture(*this, sbChannel, kSb, mode, fileName, progress, final);
}

bool MfdProtocol::StartMfCapture(int32_t mode, char* fileName, CaptureCallback progress,
                                 CaptureCallback final) {
  return StartWorkFileCapture(*this, mfChannel, kMf, mode, fileName, progress, final);
}

bool MfdProtocol::StartFmfdCapture(int32_t mode, char* fileName, CaptureCallback progress,
                                   CaptureCallback final) {
  return StartWorkFileCapture(*this, fmfdChannel, kFmfd, mode, fileName, progress, final);
}

bool MfdProtocol::StartMfdCapture(int32_t mode, char* fileName, CaptureCallback progress,
                                  CaptureCallback final) {
  if (ReadRegistersOnLinkA("S1") != 0) {
    binChannel.Finish(kCaptureIdle);
    if (final != nullptr) final(&binChannel);
    return false;
  }
  char name[kCaptureNameSize] = {};
  const bool found = DefaultDetailTapeName(device, name, sizeof name);
  if (!ChooseName(fileName, name, sizeof name, found)) {
    Refused(device);
    binChannel.Refuse(device, kCaptureMfdFirstPart, mode, final);
    return false;
  }
  const uint32_t first = usedSizeParts[0];
  const uint32_t rest = usedSizeParts[1];
  binChannel.Start(device, kCaptureMfdFirstPart, mode, name, progress, final, ContinueMfdCapture,
                   kCaptureAppend, 0, first, 0, first + rest);
  return binChannel.State() > 0;
}

void MfdProtocol::PollCaptures() {
  if (CaptureListHead() != nullptr && busyCount == 0) CaptureChannel::PollList();
}

uint32_t MfdProtocol::InterruptCapture() {
  LinkSelector* transport = device != nullptr ? device->DeviceLink() : nullptr;
  if (transport != nullptr && transport->IsDsrReady()) {
    // The bytes go out between two exchanges, never inside the device thread's poll of the line.
    LineLockHold exchange(&transport->ExchangeLock());
    if (CharDevice* line = transport->ActiveMember()) {
      line->WriteChar(kAck);
      line->WriteChar(kCancelTransfer);
    }
    Trace("! ", "Enviado <ACK> <CAN> para interromper a captura");
  }
  MfdLink* link = CurrentLink();
  return link != nullptr ? link->linkDeadline.Start(kInterruptDeadlineMs) : kInterruptDeadlineMs;
}
