// LinkSelector: the device's one link to the printer. It frames everything through the transport
// that the transport mode chooses from its table of backends (serial port, clipboard or shared
// files), opens it at the configured port and speed, refuses to send while the printer's DSR is
// missing, and re-opens the serial port after three sends in a row without acknowledgement.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "link/clipboard_link.h"
#include "link/file_link.h"
#include "link/framed_link.h"
#include "link/serial_port_stream.h"

class LinkOwner;

// Called with the bytes of each reply the drivers receive and of each data frame the selector
// sent and got acknowledged.
using ReplyMonitor = void (*)(const char* bytes, int32_t count);

// Speed code 0..8 to its rate; code 0 has none.
constexpr int kBaudTableSize = 9;
extern const int32_t BaudTable[kBaudTableSize];

// Sends in a row that got no acknowledgement, over every selector of the process; the serial
// port is re-opened when it reaches kReopenAfterFailures.
extern uint8_t LinkFailureCount;
constexpr uint8_t kReopenAfterFailures = 3;

constexpr int kSelectorFormatSize = 1250;  // a formatted command, NUL included
constexpr uint16_t kNoPortNumber = 65535;

class LinkSelector;

// One transport the selector frames through: the transport mode that chooses it, its name in the
// trace, and its member of the selector (every transport is built with the selector). The remote
// transports are backends on RemoteLinkBase; the serial port has no remote member.
struct LinkBackend {
  int32_t mode;
  const char* name;
  RemoteLinkBase* (*remoteMember)(LinkSelector& selector);  // null for the serial port
};
// The clipboard (mode 1), the shared files (mode 2) and, last, the serial port, which every other
// mode chooses.
constexpr int kLinkBackendCount = 3;
extern const LinkBackend LinkBackends[kLinkBackendCount];
const LinkBackend& LinkBackendForMode(int32_t transportMode);

class LinkSelector : public FramedLink {
 public:
  // The active member is the backend's of the mode (LinkBackendForMode); it is given the work
  // path. The owner may be null (no device: the line is never lost for want of a device thread).
  LinkSelector(LinkOwner* device, int32_t transportMode, const char* workPath);
  ~LinkSelector() override;

  // Attaches the framing to the active member and opens it; true when the line is usable. A
  // remote backend that does not open is traced and leaves the line lost.
  bool Open();
  // Drains and closes the serial port (nothing for the remote transports or a lost line).
  void Close();

  // The active member reports its line lost, or the owner has no device thread.
  bool IsLineLost() override;
  // One data frame with the checks and the re-open above; 1 when acknowledged, else 0.
  int32_t Write(const void* bytes, int32_t n) override;
  // Formats (at most kSelectorFormatSize - 1 characters) and sends the text through Write.
  int32_t VFormat(const char* format, va_list args) override;
  bool IsDsrReady() override;
  // A status of the serving instance: with a device, its port number (negative as 0), the speed
  // code of its rate (9600 ... 921600) and the current rate become the selector's.
  void TakeServerPort(int32_t port, int32_t speed);

  LinkOwner* Device() const { return device_; }
  CharDevice* ActiveMember() const { return active_; }
  bool SerialIsActive() const { return active_ == &serial; }
  const LinkBackend& Backend() const { return *backend_; }

  SerialPortStream serial;
  ClipboardLink clipboard;
  FileLink file;
  int32_t speedSetting = 0;             // a rate (9600 ... 921600) or a speed code 0..8
  uint16_t portNumber = kNoPortNumber;  // 1-based; 0 is taken as 1
  ReplyMonitor replyMonitor = nullptr;
  uint32_t spareWord = 0;   // kept for the device; the selector never reads it
  int32_t currentRate = 0;  // BaudTable of the code last opened

 private:
  int32_t TransportModeNow() const;
  int32_t PortIndex() const;
  // Opens the serial member at the speed setting (turned into its code first).
  void OpenSerial();
  void ReopenAfterFailures();
  void Note(const char* prefix, const char* text);
  void NoteBytes(const char* prefix, const uint8_t* bytes, int32_t n);

  LinkOwner* device_;
  int32_t transportMode_;
  const LinkBackend* backend_;
  RemoteLinkBase* remote_;  // the active member when it is a remote backend, else null
  CharDevice* active_;
};
