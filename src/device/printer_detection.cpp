// The port and speed detection: the serial sweep, the remote detection and the driver swap.
#include "device/printer_detection.h"

#include <cstring>
#include <memory>
#include <new>

#include "device/device_facade.h"
#include "link/device_thread.h"
#include "link/link_selector.h"
#include "link/serial_port_stream.h"
#include "link/spy_log.h"
#include "protocol/reply_frame.h"
#include "settings/settings.h"
#include "support/deadline.h"
#include "support/system_log.h"
#include "support/thread_state.h"

namespace {

constexpr char kTracePrefix[] = "! ";
constexpr char kPortPrefix[] = "COM";
constexpr uint8_t kAck = 0x06;
// The first port that the exclusion mask cannot skip (its bit would lie beyond the selector).
constexpr int kFirstUnmaskedPort = 12;
constexpr int16_t kMaskSelector = 16;
constexpr int kMaskBitOffset = 3;
// A speed entry below this is skipped by the sweep.
constexpr uint32_t kFirstSweepEntry = 5;
// Speed entries 5..9 become the link selector's speed codes 1..5.
constexpr uint32_t kEntryToCode = 4;

void Trace(DeviceFacade& device, const char* text) {
  TraceLink(&device.spyLog, kTracePrefix, text, 0);
}

// The rate a found speed setting stands for: BaudTable of a code, the rate itself for a rate.
uint32_t FoundRate(int32_t setting) {
  if (setting >= 0 && setting < kBaudTableSize) return static_cast<uint32_t>(BaudTable[setting]);
  if (setting == 230400 || setting == 460800 || setting == 921600) return static_cast<uint32_t>(setting);
  return 0;
}

// What the link selector records for a find at a speed entry: entries 5..9 become the codes 1..5;
// a rate the serial member was opened with directly (230400 and above) is kept as that rate, which
// the link selector turns into its own code when it opens.
int32_t FoundSpeedSetting(uint32_t entry) {
  if (entry >= kFirstSweepEntry && entry <= kSpeedEntry115200) return static_cast<int32_t>(entry - kEntryToCode);
  return static_cast<int32_t>(entry);
}

// The state of one serial detection: a stream and a frame per port.
struct SweepPorts {
  SerialPortStream streams[kDetectionPorts];
  ReplyFrame frames[kDetectionPorts];
};

int16_t DetectRemote(DeviceFacade& device) {
  LinkSelector& link = *device.link;
  link.Open();
  CharDevice* member = link.ActiveMember();
  if (member == nullptr || !member->KeepAlive()) return 0;
  return DetectThroughServingInstance(device, link.Downstream() != nullptr ? *link.Downstream() : *member);
}

// Sends the detection record to every admitted port at one speed; the number of ports it went to.
int SendRecords(DeviceFacade& device, SweepPorts& ports, int16_t selector, uint32_t entry, bool* dsrSeen,
                bool* ctsSeen) {
  SpyLog* log = &device.spyLog;
  int sent = 0;
  for (int p = 1; p <= kDetectionPorts && ThreadState == 0; ++p) {
    if (!SelectorAdmitsPort(selector, p)) continue;
    SerialPortStream& stream = ports.streams[p - 1];
    ResumeThread(&device, 1);
    stream.Open(p - 1, 0, entry, 0, 0);
    ports.frames[p - 1].Bind(&stream);
    if (stream.IsLineLost()) {
      TraceLinkFormat(log, kTracePrefix, "NAO EXISTE PORTA %s%d ou porta ocupada", kPortPrefix, p);
      stream.Close();
      continue;
    }
    if (stream.IsDsrReady() || Settings().link.dsrTestEnabled == 0) *dsrSeen = true;
    if (!stream.IsCtsReady() && Settings().link.ctsTestEnabled != 0) {
      TraceLinkFormat(log, kTracePrefix, "SEM CTS - NAO ENVIA COMANDO DE DETECCAO PARA A PORTA %s%d", kPortPrefix,
                      p);
      stream.Close();
      continue;
    }
    stream.WriteChar(kAck);
    *ctsSeen = true;
    if ((stream.outFlags & kOutWriteFailed) != 0) {
      TraceLinkFormat(log, kTracePrefix, "FALHA NA PORTA %s%d", kPortPrefix, p);
      stream.Close();
      continue;
    }
    if (Settings().link.dsrTestEnabled == 1 && !stream.IsDsrReady()) {
      // The port stays open: a printer that answers all the same is still listened to.
      TraceLinkFormat(log, kTracePrefix, "SEM DSR - NAO ENVIA COMANDO DE DETECCAO PARA A PORTA %s%d", kPortPrefix,
                      p);
      continue;
    }
    stream.Write(kDetectionRecord, kDetectionRecordSize);
    TraceLinkFormat(log, kTracePrefix, "********** Enviando registro para a Porta: %s%d  Velocidade:%ld", kPortPrefix,
                    p, static_cast<int>(SpeedEntryRate(entry)));
    ++sent;
  }
  return sent;
}

// Listens to every open port for the replies to one speed's records; the port found, or 0.
int CollectReplies(DeviceFacade& device, SweepPorts& ports, uint32_t entry, uint16_t* portOut,
                   uint32_t* baudOut) {
  SpyLog* log = &device.spyLog;
  const int rate = static_cast<int>(SpeedEntryRate(entry));
  Deadline deadline{};
  deadline.Start(entry == kSpeedEntry9600 || entry == kSpeedEntry115200 ? kReplyWaitLongMs : kReplyWaitShortMs);
  while (deadline.Remaining() > 0 && ThreadState == 0) {
    ResumeThread(&device, 1);
    for (int p = 1; p <= kDetectionPorts && ThreadState == 0; ++p) {
      SerialPortStream& stream = ports.streams[p - 1];
      if (stream.IsLineLost()) continue;
      if (stream.IsCtsReady())
        TraceLinkFormat(log, kTracePrefix, "********** Aguardando resposta Porta: %s%d  Velocidade:%ld", kPortPrefix,
                        p, rate);
      ReplyFrame& frame = ports.frames[p - 1];
      if (!frame.Receive(kReplyPortListenMs)) continue;
      if (frame.length < kDetectionReplyMin || frame.length > kDetectionReplyMax) continue;
      int32_t family = DetectionReplyFamily(frame.data, frame.length);
      TraceLinkFormat(log, kTracePrefix, "********** Veio resposta na porta: %s%d  Velocidade:%ld", kPortPrefix, p,
                      rate);
      if (!IsFiscalPrinterReply(frame.data, frame.length)) {
        Trace(device, "********** Registro nao e' de impressora fiscal");
        continue;
      }
      LinkSelector& link = *device.link;
      link.portNumber = static_cast<uint16_t>(p);
      ReplaceDriverForFamily(device, family);
      link.speedSetting = FoundSpeedSetting(entry);
      if (portOut != nullptr) *portOut = static_cast<uint16_t>(p);
      if (baudOut != nullptr) *baudOut = FoundRate(link.speedSetting);
      return p;
    }
  }
  return 0;
}

int16_t DetectSerial(DeviceFacade& device, int16_t selector, uint16_t* portOut, uint32_t* baudOut) {
  LinkSelector& link = *device.link;
  const bool wasLost = link.serial.IsLineLost();
  const uint32_t speeds[] = {link.serial.speed, kSweepSpeeds[0], kSweepSpeeds[1], kSweepSpeeds[2], kSweepSpeeds[3],
                             kSweepSpeeds[4]};
  link.serial.Close();

  std::unique_ptr<SweepPorts> ports(new (std::nothrow) SweepPorts);
  int found = 0;
  if (ports != nullptr) {
    for (uint32_t entry : speeds) {
      if (found != 0 || ThreadState != 0) break;
      if (entry < kFirstSweepEntry) continue;
      ResumeThread(&device, 1);
      bool dsrSeen = false;
      bool ctsSeen = false;
      int sent = SendRecords(device, *ports, selector, entry, &dsrSeen, &ctsSeen);
      if (!ctsSeen) Trace(device, "********** Nenhuma porta tem  <CTS> - cabo conectado ?");
      if (!dsrSeen) Trace(device, "********** Nenhuma porta tem  <DSR> - ECF desligado !!!");
      // No port took the record: the other speeds would find none either.
      if (sent == 0) break;
      if (dsrSeen) found = CollectReplies(device, *ports, entry, portOut, baudOut);
    }
    for (SerialPortStream& stream : ports->streams) stream.Close();
    ports.reset();
  }
  if (found != 0 || !wasLost) link.Open();
  return found != 0 ? 1 : 0;
}

}  // namespace

bool SelectorAdmitsPort(int16_t selector, int port) {
  if (port < 1 || port > kDetectionPorts || selector < 0) return false;
  if (selector == 0) return true;
  if (selector < kMaskSelector) return port == selector;
  if (port >= kFirstUnmaskedPort) return true;
  return (selector & (1 << (port + kMaskBitOffset))) == 0;
}

uint32_t SpeedEntryRate(uint32_t entry) {
  if (entry < kFirstSweepEntry || entry > kSpeedEntry115200) return 0;
  return static_cast<uint32_t>(BaudTable[entry - kEntryToCode]);
}

int32_t DetectionReplyFamily(const char* data, uint16_t length) {
  if (data == nullptr || length <= kDetectionFamilyPosition) return kMfdProtocolKind;
  char letter = data[kDetectionFamilyPosition];
  return letter >= 'A' && letter <= 'F' ? kMatrixProtocolKind : kMfdProtocolKind;
}

bool IsFiscalPrinterReply(const char* data, uint16_t length) {
  if (data == nullptr || length < kDetectionReplyMin || length > kDetectionReplyMax) return false;
  return std::memcmp(data, ".+C", 3) == 0 && data[6] == '1' && data[kDetectionReplyMin - 1] == '}';
}

// Runs only where no driver call is under way: the detection is called by the connect procedure
// and the detection export on the caller's thread, or by the device thread's poll round once the
// driver's poll returned; a driver that wants a reconnection asks the device thread for it.
void ReplaceDriverForFamily(DeviceFacade& device, int32_t family) {
  if (device.driver == nullptr || device.driver->GetProtocolKind() == family) return;
  std::unique_ptr<ProtocolDriver> replacement = BuildDriver(&device, family, device.workPath);
  Trace(device, family == kMatrixProtocolKind ? "**********  ECF matricial !" : "**********  ECF MFD !");
  if (replacement == nullptr) {
    // No driver of that family can be built here: the one in use stays, with its links.
    Trace(device, "********** Driver desta familia de ECF indisponivel - mantido o driver atual");
    WriteSystemLog("********** Driver desta familia de ECF indisponivel - mantido o driver atual \r\n");
    return;
  }
  // The device takes the new driver's links; the old driver leaves with its own.
  device.driver = std::move(replacement);
  device.AdoptDriverLinks();
}

int16_t DetectThroughServingInstance(DeviceFacade& device, CharDevice& downstream) {
  std::unique_ptr<ReplyFrame> frame(new (std::nothrow) ReplyFrame(&downstream));
  if (frame == nullptr) return 0;
  downstream.Write(kDetectionRecord, kDetectionRecordSize);
  if (!frame->Receive(kRemoteReplyWaitMs)) return 0;
  if (frame->length < kDetectionReplyMin || frame->length > kDetectionReplyMax) return 0;
  ReplaceDriverForFamily(device, DetectionReplyFamily(frame->data, frame->length));
  return 1;
}

int16_t DetectPort(DeviceFacade& device, int16_t selector, uint16_t* portOut, uint32_t* baudOut) {
  if (device.link == nullptr) return 0;
  if (!device.link->SerialIsActive()) return DetectRemote(device);
  return DetectSerial(device, selector, portOut, baudOut);
}
