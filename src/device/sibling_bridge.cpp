// The device's calls into the sibling library: the record fields passed before each call, the
// option word, and the bracket that lends the printer's port to the library while it works.
#include "device/sibling_bridge.h"

#include <cctype>
#include <cstring>

#include "device/device_facade.h"
#include "link/device_thread.h"
#include "link/link_selector.h"
#include "settings/settings.h"
#include "support/decimal_text.h"
#include "support/text_helpers.h"
#include "veltecf.h"

namespace {

using ExtrairEntry = int16_t(VELTECF_CALL*)(const char* fileName, char* buffer, int32_t bufferSize,
                                            int32_t reserved);
using LeituraMemoriaFiscalEntry = int16_t(VELTECF_CALL*)(const char* image, const char* output,
                                                         const char* first, const char* last, int32_t kind,
                                                         int32_t flags, int32_t reserved1, int32_t reserved2);
using FitaDetalheEntry = int16_t(VELTECF_CALL*)(const char* image, const char* output, const char* start,
                                                const char* end, int32_t flags, int32_t reserved1,
                                                int32_t reserved2);
using CotepeEntry = int16_t(VELTECF_CALL*)(const char* input1, const char* input2, const char* output,
                                           const char* rangeStart, const char* rangeEnd, int32_t options);
using InterromperEntry = int16_t(VELTECF_CALL*)();
using CapturarEntry = int16_t(VELTECF_CALL*)(int32_t kind, int32_t options, char* nameBuffer,
                                             int32_t bufferSize, int32_t timeoutMs, int32_t reserved1,
                                             int32_t reserved2);
using SintegraEntry = int16_t(VELTECF_CALL*)(const char* output, const char* periodStart,
                                             const char* periodEnd, const void* identification,
                                             int32_t selection, int32_t mode, const char* listFile,
                                             const char* text, int32_t reserved1, int32_t reserved2,
                                             int32_t reserved3);
using TabelaEntry = int16_t(VELTECF_CALL*)(const char* destination, const char* rangeStart,
                                           const char* rangeEnd, int32_t options, int32_t reserved1,
                                           int32_t reserved2);
using SpedEntry = int16_t(VELTECF_CALL*)(const char* detailImage, const char* output, const char* rangeStart,
                                         const char* rangeEnd, const void* parameters, int32_t parameterSize,
                                         int32_t options, int32_t reserved1, int32_t reserved2);
using RecordEntry = int16_t(VELTECF_CALL*)(uint8_t* record, int32_t size);

// Ports the library is told instead of a serial port for the remote transports; a drive letter
// of the library's directory is added to them.
constexpr uint16_t kSiblingPortFiles = 100;
// Files give 100 and the clipboard 50; with a drive letter added as 1 to 26 they become 101 to 126
// and 51 to 76, so the two ranges never meet.
constexpr uint16_t kSiblingPortClipboard = 50;
constexpr uint16_t kSiblingRemotePortBase = 50;
// Where the fabrication number of an MFD printer is repeated in its detail-tape memory record.
constexpr size_t kMfdFabricationPosition = 68;  // in its second text
constexpr size_t kMfdFabricationLength = 20;
// The memory number starts after the first four bytes of the record's first text.
constexpr size_t kMfdMemoryNumberPosition = 4;

// The encoding of the identification's texts for the library.
constexpr char kSiblingTextEncoding[] = "ISO-8859-1";
// The texts of the SINTEGRA identification that are converted for the library: company name and
// street (51 bytes), district, town and contact (41 bytes).
struct SintegraText {
  // Byte offset within the 391-byte identification record.
  int position;
  int size;
};
// Some fields touch: 63 + 51 = 114 and 207 + 41 = 248, so a text longer than its field would
// overwrite the next one. The last ends at 350 + 41 = 391, the end of the record.
constexpr SintegraText kSintegraTexts[] = {{63, 51}, {114, 51}, {207, 41}, {248, 41}, {350, 41}};

// What a printer-touching call does around the library's entry.
enum class SpyLogAround : uint8_t { Closed, LeftOpen };
// RefreshPrinter is chosen for the SINTEGRA file and the capture; the other bracketed calls leave
// the printer's status as it was read before.
enum class AfterCall : uint8_t { Nothing, RefreshPrinter };

// The cast checks nothing: the type named by the caller must match the library function's
// parameters and calling convention. Callers compare the result with null before using it.
template <typename Entry>
Entry EntryOf(DeviceFacade& device, int index) {
  return reinterpret_cast<Entry>(device.sibling.Entry(index));
}

// The rate of the link's speed: a speed code through the rate table, a rate of the table as it
// stands; anything else 0.
uint32_t SiblingSpeed(const LinkSelector* link) {
  // A setting inside the table's index range is read as a code, anything else is compared with the
  // table's rates. A setting of 9600 thus passes as 9600 if the table holds that rate, and an
  // unlisted one gives 0. A missing link gives 0 as well.
  if (link == nullptr) return 0;
  int32_t setting = link->speedSetting;
  if (setting >= 0 && setting < kBaudTableSize) return static_cast<uint32_t>(BaudTable[setting]);
  for (int code = 1; code < kBaudTableSize; ++code)
    if (BaudTable[code] == setting) return static_cast<uint32_t>(setting);
  return 0;
}

// A text field of the given width with its blanks removed on both sides into the record's
// 22-byte field (targetSize bytes of it used).
void WriteStrippedNumber(uint8_t* field, const char* text, size_t width, int targetSize) {
  // The source text need not be terminated: at most width characters are taken, and never more
  // than 69, so the zero-filled 70-byte buffer stays terminated.
  char source[kSiblingConfigNumberSize + 48] = {};
  size_t length = strnlen(text, width < sizeof(source) - 1 ? width : sizeof(source) - 1);
  std::memcpy(source, text, length);
  char stripped[kSiblingConfigNumberSize] = {};
  StripFillChar(source, static_cast<int>(length), stripped, targetSize, kStripLeft | kStripRight, ' ');
  // The whole field is cleared first, so a shorter number leaves nothing of a longer one written
  // before. Only 21 of the 22 bytes are then copied, which keeps the last one zero whatever
  // targetSize was.
  std::memset(field, 0, kSiblingConfigNumberSize);
  std::memcpy(field, stripped, sizeof(stripped) - 1);
}

// Low byte first, whatever the machine's own order: port 104 is written as 0x68, 0x00.
void WriteU16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// Byte by byte, low byte first, so the position needs no alignment; the speed's offset 306 is not
// a multiple of four. 9600 (0x2580) becomes 0x80, 0x25, 0x00, 0x00.
void WriteU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
}

// After a call that may have left the printer in another state: the status is read again, and a
// printer that does not answer is reconnected.
void AfterSiblingCall(DeviceFacade& device) {
  // Cleared before the status is read, so the command of an earlier reply does not linger there. A
  // device without a driver counts as one that did not answer and goes on to the reconnection.
  device.statusArea.ReplyCommand = 0;
  bool answered = device.driver != nullptr && device.driver->RefreshStatus();
  if (answered) return;
  device.Connect(3);
  device.pollEnabled = 1;
  // Polling is enabled for both families after a reconnection, but only a matrix printer gets its
  // poll deadline started here.
  if (device.ProtocolKind() == kMatrixProtocolKind) device.pollDeadline.Start(10);
}

// The bracket of a call that lends the printer's port to the library: the worker semaphore, the
// device thread suspended, the record passed, the port and (mostly) the spy log closed; all of it
// undone after the call.
template <typename Call>
int16_t PrinterTouchingCall(DeviceFacade& device, bool entryPresent, SpyLogAround spyLog, AfterCall after,
                            Call call) {
  // Checked before anything is touched: a missing library or entry costs no wait and leaves
  // thread, port and log as they are.
  if (!device.sibling.IsLoaded() || !entryPresent) return kSiblingUnavailable;
  // Taken before the device thread is interrupted, so the thread is not stopped while it holds the
  // semaphore itself. When the wait fails nothing has been changed yet, so there is nothing to
  // undo.
  if (!WaitThreadSemaphoreLogged(kSiblingSemaphoreWaitMs)) return kSiblingUnavailable;
  device.InterruptThread();
  // Repeated for every call, because the printer, the transport or the speed may have changed
  // since the last one. It is done before the port is closed.
  PassSiblingParameters(device);
  // Windows opens a serial port for one holder at a time, so the library could not open it while
  // the link has it.
  if (device.link != nullptr) device.link->Close();
  if (spyLog == SpyLogAround::Closed) CloseSpyLog(&device.spyLog);
  int16_t result;
  {
    // The inner scope ends the guard as soon as the library returns, before the log and the port
    // are opened again.
    CurrentDirectoryGuard guard;
    result = call();
  }
  // Undone in reverse order: log, port, thread, and the semaphore last. A step added above needs
  // its counterpart at the matching place here, and the callable must not leave the bracket by an
  // exception, since these lines would be skipped.
  if (spyLog == SpyLogAround::Closed) OpenSpyLog(&device.spyLog);
  if (device.link != nullptr) device.link->Open();
  device.EnableThread();
  // Counted from the end of the call, since the library may have worked for a long time.
  device.keepAliveDeadline.Start(kSiblingKeepAliveMs);
  ReleaseThreadSemaphore();
  // Runs with the port open, the thread enabled and the semaphore released. Whatever it finds, the
  // library's own code is returned.
  if (after == AfterCall::RefreshPrinter) AfterSiblingCall(device);
  return result;
}

// Converts between the library's signed option word and the unsigned one that is masked. -1
// becomes 0xFFFF, or 0xFC7F when the device has no encoding name.
int32_t Adjusted(DeviceFacade& device, int32_t options) {
  return static_cast<int32_t>(AdjustTextOptions(device, static_cast<uint32_t>(options)));
}

}  // namespace

uint32_t AdjustTextOptions(DeviceFacade& device, uint32_t options) {
  // With options 0x12384 the mask leaves 0x2384; without an encoding name the bits 0x380 go too,
  // leaving 0x2004.
  options &= 0xFFFFu;
  if (device.connection.charCode[0] == '\0') options &= ~kTextEncodingOptionBits;
  return options;
}

// Fills the record kept in the device's sibling object, then hands it over. A connected printer's
// own data are preferred; otherwise the numbers stored with the connection serve. The port comes
// last because a drive letter in the directory can change both of them.
void PassSiblingParameters(DeviceFacade& device) {
  if (!device.sibling.IsLoaded()) return;
  uint8_t* record = device.sibling.config;

  int targetSize = device.ProtocolKind() == kMfdProtocolKind ? kSiblingConfigNumberSize
                                                              : kSiblingConfigNumberSize - 1;
  if (device.printerConnected != 0 && device.block != nullptr) {
    const IdentificationRecord& identification = device.block->identification;
    const MfdRecord& mfd = device.block->mfd;
    // Position 68 counts from the start of the first text, so that text's size is subtracted to
    // get the index in the second. The two are taken as one continuous record.
    const char* inMfd = mfd.text2 + (kMfdFabricationPosition - sizeof(mfd.text1));
    // When the first 20 bytes differ, the number repeated in the memory record wins. When they
    // agree, the identification's own field is used at its full width.
    if (std::memcmp(identification.fabricationNumber, inMfd, kMfdFabricationLength) != 0)
      WriteStrippedNumber(record + kSiblingConfigFabrication, inMfd, kMfdFabricationLength, targetSize);
    else
      WriteStrippedNumber(record + kSiblingConfigFabrication, identification.fabricationNumber,
                          sizeof(identification.fabricationNumber), targetSize);
    WriteStrippedNumber(record + kSiblingConfigMemoryNumber, mfd.text1 + kMfdMemoryNumberPosition,
                        sizeof(mfd.text1) - kMfdMemoryNumberPosition, targetSize);
  } else {
    WriteStrippedNumber(record + kSiblingConfigFabrication, device.connection.fabricationNumber,
                        sizeof(device.connection.fabricationNumber), targetSize);
    WriteStrippedNumber(record + kSiblingConfigMemoryNumber, device.connection.mfdNumber,
                        sizeof(device.connection.mfdNumber), targetSize);
  }

  char* directory = reinterpret_cast<char*>(record + kSiblingConfigDirectory);
  // An empty work directory leaves the directory already in the record.
  if (device.connection.workDirectory[0] != '\0') {
    CopyBounded(directory, device.connection.workDirectory, kSiblingConfigDirectoryLength);
  }

  // Takes the link's setting and not the state of the port, so it does not matter whether the port
  // is open.
  WriteU32(record + kSiblingConfigSpeed, SiblingSpeed(device.link.get()));

  // Stays 0 when the transport is neither files nor clipboard and the link is missing or has no
  // port number.
  uint16_t port = 0;
  if (device.transportMode == kTransportFiles) {
    port = kSiblingPortFiles;
  } else if (device.transportMode == kTransportClipboard) {
    port = kSiblingPortClipboard;
  } else if (device.link != nullptr && device.link->portNumber != kNoPortNumber) {
    // The port number itself: the library opens COM1 to COM20 by it.
    port = device.link->portNumber;
  }
  // Only the remote values reach 50; COM1 to COM20 stay below it and keep their number and
  // directory unchanged. The second character must be ':' for the first to be taken as a drive.
  if (port >= kSiblingRemotePortBase && directory[1] == ':') {
    char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(directory[0])));
    // Only a drive letter counts; any other character before ':' is no drive.
    if (drive >= 'A' && drive <= 'Z') {
      // 'A' is 65, so A adds 1 and Z adds 26. With files and a directory on d:, the letter is
      // raised to 'D', the port becomes 100 + 4 = 104 and the directory is passed as starting with
      // 'C'.
      port = static_cast<uint16_t>(port + (drive - 64));
      directory[0] = 'C';
    }
  }
  WriteU16(record + kSiblingConfigPort, port);

  // A library without this entry simply gets no record; the fields stay written and the caller is
  // not told.
  if (auto pass = EntryOf<RecordEntry>(device, kAlterarParametrosConfiguracao)) {
    CurrentDirectoryGuard guard;
    pass(record, kSiblingConfigSize);
  }
}

// Needs neither the printer nor its port, so it goes without the bracket.
int16_t SiblingDVMFDVersao(DeviceFacade& device) {
  return device.sibling.Version();
}

int16_t SiblingArquivoSINTEGRA(DeviceFacade& device, const char* output, const char* periodStart,
                               const char* periodEnd, const void* identification, int32_t selection,
                               int32_t mode, const char* listFile, const char* text, int32_t reserved1,
                               int32_t reserved2, int32_t reserved3) {
  auto entry = EntryOf<SintegraEntry>(device, kArquivoSINTEGRA);
  return PrinterTouchingCall(device, entry != nullptr, SpyLogAround::Closed, AfterCall::RefreshPrinter, [&]() {
    // The conversion works on this copy, so neither the caller's identification nor the parameter
    // set is altered. A given source must have 391 readable bytes; with no source at all the copy
    // stays zero.
    uint8_t copy[kSintegraIdentificationSize] = {};
    const void* source = identification;
    if (source == nullptr && device.parameters != nullptr) source = device.parameters->sintegraCnpj;
    if (source != nullptr) std::memcpy(copy, source, sizeof(copy));
    for (const SintegraText& field : kSintegraTexts) {
      // The largest field has 51 bytes, so this zero-filled buffer always ends the text, even when
      // the field is full and has no terminator of its own.
      char original[64] = {};
      std::memcpy(original, copy + field.position, static_cast<size_t>(field.size));
      // Room for every character of the field: the converted text never runs into the next one.
      char converted[sizeof(original) + 2] = {};
      CopyText(converted, field.size + 2, device.connection.charCode, kSiblingTextEncoding, original);
      // Cleared first so that a shorter converted text leaves no rest of the old one. The copy is
      // limited to the field's size: the text at 63 can reach 113 at most and never touches the
      // one at 114.
      std::memset(copy + field.position, 0, static_cast<size_t>(field.size));
      std::memcpy(copy + field.position, converted, strnlen(converted, static_cast<size_t>(field.size)));
    }
    return entry(output, periodStart, periodEnd, copy, selection, Adjusted(device, mode), listFile, text,
                 reserved1, reserved2, reserved3);
  });
}

// Does not wait for the worker semaphore: the generation to be stopped holds it through its own
// bracket, so a wait would last until that call ended or the time ran out. Without the entry it
// returns 0, unlike the -400 of the bracketed calls.
int16_t SiblingInterromperGeracaoArquivoSINTEGRA(DeviceFacade& device) {
  auto entry = EntryOf<InterromperEntry>(device, kInterromperGeracaoArquivoSINTEGRA);
  if (entry == nullptr) return 0;
  CloseSpyLog(&device.spyLog);
  int16_t result;
  {
    CurrentDirectoryGuard guard;
    result = entry();
  }
  OpenSpyLog(&device.spyLog);
  return result;
}

int16_t SiblingCapturarDispositivo(DeviceFacade& device, int32_t kind, int32_t options, char* nameBuffer,
                                   int32_t bufferSize, int32_t timeoutMs, int32_t reserved1,
                                   int32_t reserved2) {
  auto entry = EntryOf<CapturarEntry>(device, kCapturarDispositivo);
  return PrinterTouchingCall(device, entry != nullptr, SpyLogAround::Closed, AfterCall::RefreshPrinter, [&]() {
    // The options do not pass through AdjustTextOptions, so their high bits and encoding bits are
    // kept: 0x1 goes out as 0x4001.
    return entry(kind, options | kCaptureOptionBit, nameBuffer, bufferSize, timeoutMs, reserved1, reserved2);
  });
}

// The flag word is reduced by Adjusted inside the bracket, so a caller's bits above the low 16 do
// not reach the library.
int16_t SiblingReproduzirFitaDetalhe(DeviceFacade& device, const char* image, const char* output,
                                     const char* start, const char* end, int32_t flags, int32_t reserved1,
                                     int32_t reserved2) {
  auto entry = EntryOf<FitaDetalheEntry>(device, kReproduzirFitaDetalhe);
  return PrinterTouchingCall(device, entry != nullptr, SpyLogAround::Closed, AfterCall::Nothing, [&]() {
    return entry(image, output, start, end, Adjusted(device, flags), reserved1, reserved2);
  });
}

int16_t SiblingExtrairInformacoesECF(DeviceFacade& device, const char* fileName, char* buffer,
                                     int32_t bufferSize) {
  // Although it is given a file name, the call still goes through the bracket: the port is closed
  // and the thread interrupted for its duration. The last argument is fixed at 0.
  auto entry = EntryOf<ExtrairEntry>(device, kExtrairInformacoesECF);
  return PrinterTouchingCall(device, entry != nullptr, SpyLogAround::LeftOpen, AfterCall::Nothing,
                             [&]() { return entry(fileName, buffer, bufferSize, 0); });
}

int16_t SiblingReproduzirLeituraMemoriaFiscal(DeviceFacade& device, const char* image, const char* output,
                                              const char* first, const char* last, int32_t kind,
                                              int32_t flags, int32_t reserved1, int32_t reserved2) {
  auto entry = EntryOf<LeituraMemoriaFiscalEntry>(device, kReproduzirLeituraMemoriaFiscal);
  return PrinterTouchingCall(device, entry != nullptr, SpyLogAround::Closed, AfterCall::Nothing, [&]() {
    // Only the flags are adjusted; the kind goes through as the caller gave it.
    return entry(image, output, first, last, kind, Adjusted(device, flags), reserved1, reserved2);
  });
}

int16_t SiblingTabelaMercadoriasServicos(DeviceFacade& device, const char* destination, const char* rangeStart,
                                         const char* rangeEnd, int32_t options, int32_t reserved1,
                                         int32_t reserved2) {
  auto entry = EntryOf<TabelaEntry>(device, kTabelaMercadoriasServicos);
  return PrinterTouchingCall(device, entry != nullptr, SpyLogAround::Closed, AfterCall::Nothing, [&]() {
    return entry(destination, rangeStart, rangeEnd, Adjusted(device, options), reserved1, reserved2);
  });
}

// The setting is read when the call is made, so a change applies from the next file on. The extra
// bits are added after the adjustment and lie outside 0x380, so the encoding rule cannot remove
// them: options 0x380 without an encoding name end as 0x18.
int16_t SiblingArquivoEletronicoCOTEPE(DeviceFacade& device, const char* input1, const char* input2,
                                       const char* output, const char* rangeStart, const char* rangeEnd,
                                       int32_t options) {
  auto entry = EntryOf<CotepeEntry>(device, kArquivoEletronicoCOTEPE);
  return PrinterTouchingCall(device, entry != nullptr, SpyLogAround::Closed, AfterCall::Nothing, [&]() {
    int32_t adjusted = Adjusted(device, options);
    if (Settings().options.cotepeWithoutMovement != 0) adjusted |= kCotepeWithoutMovementBits;
    return entry(input1, input2, output, rangeStart, rangeEnd, adjusted);
  });
}

// The parameter block is passed on by address with the size the caller states and is not copied,
// so it must stay valid until the call returns.
int16_t SiblingArquivoSPED(DeviceFacade& device, const char* detailImage, const char* output,
                           const char* rangeStart, const char* rangeEnd, const void* parameters,
                           int32_t parameterSize, int32_t options, int32_t reserved1, int32_t reserved2) {
  // A library without the SPED entry is kept; the call is then refused as for a missing library.
  auto entry = EntryOf<SpedEntry>(device, kArquivoSPED);
  return PrinterTouchingCall(device, entry != nullptr, SpyLogAround::Closed, AfterCall::Nothing, [&]() {
    return entry(detailImage, output, rangeStart, rangeEnd, parameters, parameterSize, Adjusted(device, options),
                 reserved1, reserved2);
  });
}
