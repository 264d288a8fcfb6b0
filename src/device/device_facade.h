// DeviceFacade: the one device object through which the library reaches the printer. It builds
// and owns the printer stack (link selector, protocol driver, device thread, spy log, sibling
// library, family adapters and the data block with the printer records), receives every reply
// and runs the device thread's poll, which reconnects a printer that was lost.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "device/connection_ini.h"
#include "device/device_snapshot.h"
#include "device/error_texts.h"
#include "device/family_adapter.h"
#include "device/parameter_set.h"
#include "device/sibling_library_seam.h"
#include "link/fast_text.h"
#include "link/link_owner.h"
#include "link/spy_log.h"
#include "protocol/command_base.h"
#include "protocol/protocol_driver.h"
#include "support/deadline.h"
#include "support/device_view.h"

class DeviceFacade;
class DeviceThread;
class LinkSelector;

// The device object while one exists (set by its constructor, cleared by its destructor); the
// link layer, the threads and the text conversions read it.
extern std::atomic<DeviceFacade*> FacadeInstance;

// Option bits of the connect procedure, kept process-wide (the connect procedure stores them;
// declared here until it comes with the detection).
extern uint16_t ConnectFlags;

// Construction option bit 0: the sibling library is not loaded.
constexpr uint32_t kDeviceSkipSiblingLibrary = 1;

// Connect-procedure flags that the device itself uses.
constexpr uint16_t kConnectFromDeviceThread = 128;  // no suspension, no resumption, no cheque ejection
constexpr uint16_t kConnectPollMode = 130;          // ThreadPoll's reconnection
constexpr uint16_t kConnectPollModeLate = 131;      // the same after more than kPollQuickAttempts attempts
constexpr uint8_t kPollQuickAttempts = 5;

// The device's timers, milliseconds.
constexpr uint32_t kPollDeadlineMs = 7000;
constexpr uint32_t kPollRetryMs = 1000;
constexpr uint32_t kKeepAliveMs = 30000;
constexpr uint32_t kConnectedKeepAliveMs = 60000;
constexpr uint32_t kUnansweredPollMs = 15000;
constexpr uint32_t kReconnectAfterSuccessMs = 5000;
constexpr uint32_t kStandbyDeadlineMs = 90000;
constexpr uint32_t kReconnectDeadlineMs = 90000;
constexpr uint8_t kDsrWarningLimit = 10;

// The printer family a model name selects: the dot-matrix driver for a name that holds none of
// "IF QM", "IF QB", "TERMICA" and "LINHA QM" (in any case), the MFD driver otherwise (an empty
// name too).
int32_t DriverKindForModel(const char* modelName);

// Builds the protocol driver of a family (kMfdProtocolKind or kMatrixProtocolKind) for the
// device, with the device's working path. The driver's constructor sets the device's linkA and
// linkB and starts its TX/RX thread. Null when the driver cannot be built.
using DriverFactory = std::unique_ptr<ProtocolDriver> (*)(DeviceFacade* device, int32_t kind,
                                                          const char* workPath);
// The factory the constructor uses (tests set their own). The library's own builds the MFD
// driver; the dot-matrix driver comes with its protocol. Null restores the library's own.
void SetDriverFactory(DriverFactory factory);
// Builds a driver of the family through the factory in use (the detection's driver swap).
std::unique_ptr<ProtocolDriver> BuildDriver(DeviceFacade* device, int32_t kind, const char* workPath);

// User hooks (set by the UI device and the capture window).
using StatusDisplayHook = void (*)(DeviceFacade* device, const char* reply, int32_t length);
using ReplyHook = void (*)(DeviceFacade* device, const char* reply, int32_t length);
using DocumentHook = void (*)(uint8_t* dataBlock, const char* reply, int32_t length);
using IdleHook = void (*)();
using DeviceHook = int32_t (*)(DeviceFacade* device);

class DeviceFacade : public DeviceView,
                     public LinkOwner,
                     public CommandDevice,
                     public ErrorReplyHost,
                     public FamilyAdapterHost {
 public:
  // Builds the whole printer stack: an external data block is used when it is exactly
  // kDeviceSnapshotSize bytes (any other size gives none), else one is allocated; the options'
  // bit 0 leaves the sibling library out; the transport mode chooses the link (1 clipboard,
  // 2 shared files, other serial); a drive letter replaces that of a "X:" working path for the
  // link. A part of the stack that cannot be built shows the "ALOCMEM" message, is logged, and
  // leaves the object unusable (IsUsable false): the caller then deletes it.
  DeviceFacade(void* dataBlock, int32_t blockSize, int32_t ignored, uint32_t options, int32_t transportMode,
               uint8_t driveLetter, const char* workPath);
  // Tears the stack down in reverse order (the derived UI device runs this last).
  ~DeviceFacade() override;
  DeviceFacade(const DeviceFacade&) = delete;
  DeviceFacade& operator=(const DeviceFacade&) = delete;

  bool IsUsable() const { return usable_; }

  // ---- thread interplay

  // Suspends the device thread around an exchange that must not be disturbed; EnableThread
  // undoes it.
  void InterruptThread();
  void EnableThread();
  // Restarts the keep-alive deadline and hands the reply to the driver; the driver's result.
  int32_t FeedReply(char* reply, int32_t* length);
  // FeedReply on the device object when one exists (the device thread's status callback).
  static int32_t ThreadFeedReply(char* reply, int32_t* length);
  // One status-poll round of the device object when one exists (the device thread's
  // after-cycle callback): polls the driver and reconnects a printer that is not connected.
  static void ThreadPoll();
  // Reaches the printer: starts the device thread when there is none, installs its callbacks
  // and has the driver identify the printer; 1 when the printer is connected. The port and
  // speed detection, the first status read and the application identification are added to it
  // with the detection.
  virtual uint8_t Connect(uint16_t flags);
  // Stops the device thread and closes the link.
  void Disconnect();
  // Port and speed detection: sweeps the serial ports the selector admits (0 all, 1..20 one
  // port, a negative value none, otherwise an exclusion mask) or asks the serving instance over a
  // remote transport; 1 when a printer answered. The found port and rate go to the outs when
  // given, and into the link selector.
  virtual int16_t DetectPrinter(int16_t selector, uint16_t* portOut, uint32_t* baudOut);
  // The driver's view of a lost port; 0 without a driver.
  int32_t CheckPortDisconnected();

  // Runs the user hooks and refreshes the two mirror areas of the data block.
  void CallUserHook(const char* reply, int32_t length) override;

  // ---- pending document work

  void EjectPendingCheque(uint8_t documentFlag);
  void EmitPendingAdditionalReceipt(uint8_t force);
  void FlushPendingFamilyReport(uint8_t force);

  // ---- record helpers

  // Clears the sale record; with all = 1 also the document state.
  void ResetPrinterData(uint8_t all);
  // Clears the document-state record and puts the three default payment records there; then
  // the document-state hook's result (0 without one).
  int32_t InitDocumentState();
  // Parses 33-character payment records into 53-byte records; the number parsed.
  int16_t ParsePaymentRecords(const char* source, PaymentRecord* records, int16_t maximum);
  // FormatDecimal18 with 2 decimals, the parameter set's cents flag and amountFormatMode.
  void FormatAmount18(const char* digits, char* output, int outputSize, int16_t length);
  // Adds a 9-byte base-100 addend to an amount text of textSize bytes (FormatAmount18's form).
  void AddToAmountText(char* text, int textSize, const uint8_t* addend);

  // ---- the facade operations that the steps above drive (with their plain driver forwarding)

  virtual int16_t LiberaCheque();
  virtual int16_t CupomAdicional();
  int16_t CancelaCupom() override;
  int16_t EncerraDocumento(const char* message, int32_t flag) override;
  int16_t AbreCupom() override;
  int16_t AbreRecebimentoNaoFiscal(int32_t value) override;
  // Loads the configured parameter file: "NENHUM" loads nothing and gives 1.
  bool LoadConfiguredParameterFile(uint32_t options);

  // ---- error texts

  int16_t SetCommandError(CommandBase* context, int16_t code, const char* text) override;
  // SetCommandError on currentLink.
  int16_t SetError(int16_t code, const char* text);
  const char* ErrorText(int16_t code) { return errorTexts.ErrorText(code); }

  // ---- ErrorReplyHost

  bool IsPrinterConnected() const override { return printerConnected != 0; }
  CommandBase* LinkA() const override { return linkA; }
  CommandBase* LinkB() const override { return linkB; }
  CommandBase* CurrentLink() const override { return currentLink; }
  bool HasReplyHook() const override { return replyHook != nullptr; }
  void StoreRefusalReply(uint16_t command, const char* shortName, uint16_t code) override;

  // ---- DeviceView

  int16_t LinkPortNumber() const override;
  const char* WorkingPath() const override { return workPath; }
  const char* TextEncodingName() const override { return connection.charCode; }
  const char* SpyLogFileName() const override { return spyLog.path; }
  const char* FabricationNumber() const override;
  void NotifyLogFiles(const char* apiLogFile, const char* spyLogFile) override;

  // ---- LinkOwner

  int32_t TransportMode() const override { return transportMode; }
  DeviceThread* HeldDeviceThread() const override { return deviceThread.load(); }
  LinkTrace* LinkTraceTarget() override { return &spyLog; }
  void PumpUiMessages() override;
  Deadline& StandbyDeadline() override { return standbyDeadline; }
  FastTextState& FastTextFields() override { return fastText; }
  LinkSelector* DeviceLink() override { return link.get(); }
  int32_t ProtocolKind() override;
  int32_t PrintNonFiscalText(const char* text) override;
  int32_t PrintNonFiscalTextOnFirstLink(const char* text) override;
  uint16_t OpenDocumentKind() const override;
  int32_t CurrentCommandStatus() const override;
  int32_t DeviceStatusWord() const override;
  bool HoldFlag(int index) const override;

  // ---- FamilyAdapterHost

  uint16_t CurrentDocumentKind() const override { return OpenDocumentKind(); }

  // ---- fields

  Deadline pollDeadline{};  // timer of ThreadPoll's reconnection
  SiblingLibrarySeam sibling;
  uint8_t pollSuspended = 0;  // ThreadPoll does nothing while set (the port detection)
  // The buffered fast text; its freshStart is the voucher-pending flag that the opening of a
  // management report or a linked voucher sets.
  FastTextState fastText;
  std::atomic<DeviceThread*> deviceThread{nullptr};
  std::unique_ptr<ProtocolDriver> driver;
  SpyLog spyLog;
  CommandBase* linkA = nullptr;  // housekeeping commands; set by the driver's constructor
  CommandBase* linkB = nullptr;  // the caller's commands; set by the driver's constructor
  std::unique_ptr<LinkSelector> link;
  StatusDisplayHook statusDisplay = nullptr;
  ReplyHook replyHook = nullptr;
  DocumentHook documentHook = nullptr;
  IdleHook idleHook = nullptr;
  int32_t transportMode = 0;
  char workPath[kSpyLogWorkPathSize] = {};
  DeviceSnapshot* block = nullptr;  // the data block in use (dataBlock), null when none
  // The parameters proper inside the block.
  ParameterBlock* parameters = nullptr;
  // The cached-records area: the last reply's fields, the status flags, the capacity record.
  DeviceStatusArea statusArea{};
  ErrorTexts errorTexts;
  std::atomic<uint8_t> printerConnected{0};  // the printer is connected and its data loaded
  ConnectionSettings connection{};           // what DVC.INI holds
  Deadline keepAliveDeadline{};
  uint8_t reopenLinkOnPoll = 0;
  std::unique_ptr<Family2Adapter> family2;
  std::unique_ptr<Family3Adapter> family3;
  CommandBase* currentLink = nullptr;  // linkB, or linkA while a housekeeping command is sent
  uint8_t familyReportCheck = 0;
  uint8_t receiptOpened = 0;
  uint8_t pollEnabled = 0;  // the device thread may reconnect
  uint8_t loadParametersOnConnect = 0;
  uint8_t defaultParameterFile = 0;
  DeviceHook documentStateHook = nullptr;
  DeviceHook parametersChangedHook = nullptr;
  uint8_t connectInProgress = 0;
  Deadline reconnectDeadline{};
  int32_t amountFormatMode = 0;
  uint8_t holdFlags[2] = {};  // device flags that keep buffered text back
  Deadline standbyDeadline{};
  // ThreadPoll's counters: reconnection attempts and DSR warnings.
  uint8_t reconnectAttempts = 0;
  uint8_t dsrWarnings = 0;

 private:
  bool BuildStack(void* externalBlock, int32_t blockSize, uint32_t options, uint8_t driveLetter);
  void PollRound();
  // The connection's condition code and text in the identification record, the fiscal state
  // off line.
  void RecordConnectionCondition(int16_t code);
  // What DVC.INI's writer takes from the records (texts kept in the two buffers below).
  ConnectionIniFacts IniFacts();
  void Trace(const char* text);
  void TraceFormat(const char* format, const char* text);
  // Runs the operation with currentLink = linkA, restoring the previous context after it.
  template <typename Operation>
  void OnFirstLink(Operation operation);

  std::unique_ptr<uint8_t[]> ownBlock_;  // the data block when the constructor allocated it
  bool usable_ = false;
  bool semaphoreCreated_ = false;
  char iniMfdNumber_[kMfdNumberLength + 1] = {};
  char iniModelName_[sizeof(IdentificationRecord::modelName) + 1] = {};
  mutable char fabricationText_[sizeof(IdentificationRecord::fabricationNumber) + 1] = {};
};
