// DeviceFacade: the one device object through which the library reaches the printer. It builds
// and owns the printer stack (link selector, protocol driver, device thread, spy log, sibling
// library, family adapters and the data block with the printer records), receives every reply,
// runs the device thread's poll, which reconnects a printer that was lost, and offers the
// printer operations of the API layer (facade_operations.cpp, facade_tables.cpp, facade_files.cpp).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "device/connection_ini.h"
#include "device/error_texts.h"
#include "device/family_adapter.h"
#include "device/logo_bitmap.h"
#include "device/sibling_library_seam.h"
#include "link/fast_text.h"
#include "link/line_lock.h"
#include "link/link_owner.h"
#include "link/spy_log.h"
#include "protocol/command_base.h"
#include "protocol/driver_families.h"
#include "protocol/driver_host.h"
#include "protocol/protocol_driver.h"
#include "records/device_snapshot.h"
#include "records/parameter_set.h"
#include "support/deadline.h"
#include "support/device_view.h"
#include "support/library_codes.h"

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
constexpr uint32_t kConnectedKeepAliveMs = 60000;
constexpr uint32_t kUnansweredPollMs = 15000;
constexpr uint32_t kReconnectAfterSuccessMs = 5000;
constexpr uint32_t kStandbyDeadlineMs = 90000;
constexpr uint32_t kReconnectDeadlineMs = 90000;
constexpr uint8_t kDsrWarningLimit = 10;

// Results of the facade operations besides the driver's codes and kMissingArgument.
constexpr int16_t kNoSoldItem = -1;         // FindSoldItem: no item matches (0xFFFF as a word)
constexpr int16_t kEntryRefused = -1;       // the table refused the entry

// LoadParameterFile's option bit: take the closing messages and the application identification
// from the file, send nothing.
constexpr uint32_t kLoadMessagesOnly = 2;
// The configured parameter-file name that loads nothing.
constexpr char kNoParameterFileName[] = "NENHUM";
// Bytes of a text file that one non-fiscal text carries.
constexpr int32_t kTextFilePiece = 1190;
// The cheque-reading record: the driver's 385-byte result record and a spare byte, copied whole
// to the caller; its result code is the u16 at kChequeReadingResult.
constexpr int kChequeReadingSize = 386;
constexpr int kChequeReadingResult = 128;
// LeituraCheque's option bit that lets a time-out of 0 stand when no result record is given.
constexpr int32_t kChequeKeepZeroTimeout = 0x1000;
// The time-out that replaces 0, ms.
constexpr int32_t kChequeDefaultTimeoutMs = 10000;

#pragma pack(push, 1)
// The three cliché lines as a caller's record holds them (the parameter set's clichePrint too).
struct ClicheTexts {
  char companyName[71];
  char tradeName[71];
  char address[281];
};
#pragma pack(pop)
static_assert(sizeof(ClicheTexts) == 423 && offsetof(ClicheTexts, tradeName) == 71 &&
                  offsetof(ClicheTexts, address) == 142,
              "ClicheTexts layout");

// Builds the protocol driver of a family (kMfdProtocolKind or kMatrixProtocolKind) for the
// device, with the device's working path; the driver's constructor builds its two links and
// starts its TX/RX thread, and the device then takes the links (AdoptDriverLinks). Null when the
// driver cannot be built.
using DriverFactory = std::unique_ptr<ProtocolDriver> (*)(DeviceFacade* device, int32_t kind,
                                                          const char* workPath);
// The factory the constructor uses (tests set their own). The library's own builds the driver of
// the family table (kDriverFamilies); the dot-matrix driver comes with its protocol. Null
// restores the library's own.
void SetDriverFactory(DriverFactory factory);
// Builds a driver of the family through the factory in use (the detection's driver swap).
std::unique_ptr<ProtocolDriver> BuildDriver(DeviceFacade* device, int32_t kind, const char* workPath);

// User hooks (set by the UI device and the capture window).
using StatusDisplayHook = void (*)(DeviceFacade* device, const char* reply, int32_t length);
using ReplyHook = void (*)(DeviceFacade* device, const char* reply, int32_t length);
using DocumentHook = void (*)(uint8_t* dataBlock, const char* reply, int32_t length);
using IdleHook = void (*)();
using DeviceHook = int32_t (*)(DeviceFacade* device);
// Receives the register read that the next exported call is to run first (the frame's).
using RegisterReadRequestHook = void (*)(const char* selection);

class DeviceFacade : public DeviceView,
                     public LinkOwner,
                     public DriverHost,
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
  void InterruptThread() override;
  void EnableThread() override;
  // Restarts the keep-alive deadline and hands the reply to the driver; the driver's result.
  int32_t FeedReply(char* reply, int32_t* length);
  // FeedReply on the device object when one exists (the device thread's status callback).
  static int32_t ThreadFeedReply(char* reply, int32_t* length);
  // One status-poll round of the device object when one exists (the device thread's
  // after-cycle callback): polls the driver and reconnects a printer that is not connected.
  static void ThreadPoll();
  // Stops the device thread and closes the link.
  void Disconnect();
  // Stops and joins the driver's TX/RX thread (see ProtocolDriver::StopTxRxThread). Called
  // before the device object is destroyed: the thread logs through the object, which must not
  // be torn down under it.
  void StopDriverThread();
  // The driver's view of a lost port; 0 without a driver.
  int32_t CheckPortDisconnected();

  // Runs the user hooks and refreshes the two mirror areas of the data block.
  void CallUserHook(const char* reply, int32_t length) override;

  // Takes the driver's two links as linkA and linkB, with linkB current (none without a driver).
  void AdoptDriverLinks();

  // ---- pending document work

  void EjectPendingCheque(uint8_t documentFlag);
  void EmitPendingAdditionalReceipt(uint8_t force);
  void FlushPendingFamilyReport(uint8_t force);

  // ---- record helpers

  // Clears the sale record; with all = 1 also the document state.
  void ResetPrinterData(uint8_t all) override;
  // Clears the document-state record and puts the three default payment records there; then
  // the document-state hook's result (0 without one).
  int32_t InitDocumentState() override;
  // Parses 33-character payment records into 53-byte records; the number parsed.
  int16_t ParsePaymentRecords(const char* source, PaymentRecord* records, int16_t maximum) override;
  // FormatDecimal18 with 2 decimals, the parameter set's cents flag and amountFormatMode.
  void FormatAmount18(const char* digits, char* output, int outputSize, int16_t length) override;
  // Adds a 9-byte base-100 addend to an amount text of textSize bytes (FormatAmount18's form).
  void AddToAmountText(char* text, int textSize, const uint8_t* addend) override;

  // ---- the facade operations
  //
  // Results are the driver's 16-bit code unless stated (0 when the printer accepted the
  // command), or kMissingArgument when a required pointer is missing (nothing is sent then).
  // The overloads taking std::string pass the characters of their strings, with their other
  // arguments in the same order, to the plain-text operation of the same name.

  // Total and used bytes of the detail-tape memory.
  virtual uint32_t MfdTotalSize();
  virtual uint32_t ReadMfdUsedSize();
  // The detail-tape memory in use, in hundredths of a percent (0..10000); 0 without reading the
  // printer when it is not connected or reports less than 10000 bytes.
  virtual uint16_t MfdUsedPercent();

  // The sibling library's operations (results: the library's code, -400 when it is not there).
  virtual int16_t DVMFDVersao();
  virtual int16_t ArquivoSINTEGRA(const char* output, const char* periodStart, const char* periodEnd,
                                  const void* identification, int32_t selection, int32_t mode,
                                  const char* listFile, const char* text, int32_t reserved1,
                                  int32_t reserved2, int32_t reserved3);
  virtual int16_t InterromperGeracaoArquivoSINTEGRA();
  virtual int16_t CapturarDispositivo(int32_t kind, int32_t options, char* nameBuffer, int32_t bufferSize,
                                      int32_t timeoutMs, int32_t reserved1, int32_t reserved2);
  virtual int16_t ReproduzirFitaDetalhe(const char* image, const char* output, const char* start,
                                        const char* end, int32_t flags, int32_t reserved1, int32_t reserved2);
  virtual int16_t ExtrairInformacoesECF(const char* fileName, char* buffer, int32_t bufferSize);
  virtual int16_t ReproduzirLeituraMemoriaFiscal(const char* image, const char* output, const char* first,
                                                 const char* last, int32_t kind, int32_t flags,
                                                 int32_t reserved1, int32_t reserved2);
  virtual int16_t TabelaMercadoriasServicos(const char* destination, const char* rangeStart,
                                            const char* rangeEnd, int32_t options, int32_t reserved1,
                                            int32_t reserved2);
  virtual int16_t ArquivoEletronicoCOTEPE(const char* input1, const char* input2, const char* output,
                                          const char* rangeStart, const char* rangeEnd, int32_t options);
  virtual int16_t ArquivoSPED(const char* detailImage, const char* output, const char* rangeStart,
                              const char* rangeEnd, const void* spedParameters, int32_t parameterSize,
                              int32_t options, int32_t reserved1, int32_t reserved2);

  // The printer parameter file. ReadParameterFile reads the file (the name given, else cfgName)
  // into the set; a name buffer given empty with a size receives the name of the file read.
  virtual bool ReadParameterFile(ParameterSet* set, char* fileName, int32_t nameSize);
  virtual bool ReadParameterFile(ParameterSet* set, const char* fileName);
  // Writes the set, with its logos loaded when empty and the device's closing messages and
  // application identification as the file's trailing fields.
  virtual bool WriteParameterFile(const ParameterSet* set, const char* fileName);
  virtual bool WriteParameterFileAlias(const ParameterSet* set, const char* fileName);
  // Loads the file into the device (null, "PADRAO" or "PADRÃO": the default file); 0 when it
  // cannot be read. Option bit kLoadMessagesOnly takes the closing messages and the application
  // identification and gives 1 without sending; otherwise ApplyParameters' result.
  virtual int32_t LoadParameterFile(const char* fileName, uint32_t options);
  virtual bool StoreParameterFile();
  virtual bool ApplyParameters(const ParameterSet* set, uint32_t options);
  virtual bool ApplyParametersAlias(const ParameterSet* set, uint32_t options);

  virtual int16_t DataHoraImpressora();
  // Nothing in the library calls it: it sends nothing and gives 0.
  virtual int16_t StringOverload23(const std::string& text, int32_t value);

  // The table-entry operations: one entry added to a copy of the device's table, the copy sent
  // whole by the table's programming operation; -1 when the table refuses the entry.
  virtual int16_t ProgramaAliquota(const char* rate);
  virtual int16_t ProgramaAliquotaIcms(const std::string& rate);
  virtual int16_t ProgramaAliquotaIcms(const char* rate);
  virtual int16_t ProgramaAliquotaIss(const std::string& rate);
  virtual int16_t ProgramaAliquotaIss(const char* rate);
  virtual int16_t ProgramaFormaPagamento(const std::string& name, int32_t kind);
  virtual int16_t ProgramaFormaPagamento(const char* name, int32_t kind);
  virtual int16_t NomeiaRelatorioGerencial(const std::string& name);
  virtual int16_t NomeiaRelatorioGerencial(const char* name);
  virtual int16_t NomeiaTotalizadorNaoSujeitoIcms(const std::string& name, int32_t flag);
  virtual int16_t NomeiaTotalizadorNaoSujeitoIcms(const char* name, int32_t flag);

  // Port and speed detection: sweeps the serial ports the selector admits (0 all, 1..20 one
  // port, a negative value none, otherwise an exclusion mask) or asks the serving instance over a
  // remote transport; 1 when a printer answered. The found port and rate go to the outs when
  // given, and into the link selector.
  virtual int16_t DetectPrinter(int16_t selector, uint16_t* portOut, uint32_t* baudOut);
  virtual bool RefreshStatus();
  // Reaches the printer: starts the device thread when there is none, installs its callbacks
  // and has the driver identify the printer; 1 when the printer is connected.
  virtual uint8_t Connect(uint16_t flags);
  virtual int16_t ReadStatus();

  int16_t AbreCupom() override;
  virtual int16_t VendeItem(const std::string& quantity, const std::string& code,
                            const std::string& unitPrice, const std::string& unit, const std::string& taxCode,
                            const std::string& description, int32_t rounding);
  // Refused with kCodeOutOfMemory while the sale holds 999 items; opens a receipt on link A first when the
  // fiscal-receipt adapter's automatic opening is on and nothing is open.
  virtual int16_t VendeItem(const char* quantity, const char* code, const char* unitPrice, const char* unit,
                            const char* taxCode, const char* description, int32_t rounding);
  virtual int16_t AcrescimoItem(const std::string& code, int16_t value);
  virtual int16_t AcrescimoItem(const std::string& code, const std::string& value);
  virtual int16_t AcrescimoItem(const char* code, const char* value);
  virtual int16_t AcrescimoItem(const char* code, int16_t value);
  virtual int16_t CancelaAcrescimoDescontoSubtotal(int32_t value);
  virtual int16_t CancelaAcrescimoDescontoItem(const std::string& item, int32_t value);
  virtual int16_t CancelaAcrescimoDescontoItem(const char* item, int32_t value);
  virtual int16_t CancelaAcrescimoDescontoItem(int16_t item, int32_t value);
  virtual int16_t DescontoItem(const std::string& code, int16_t value);
  virtual int16_t DescontoItem(const std::string& code, const std::string& value);
  virtual int16_t DescontoItem(const char* code, const char* value);
  virtual int16_t DescontoItem(const char* code, int16_t value);
  virtual int16_t CancelaItem(const std::string& item);
  virtual int16_t CancelaItem(int16_t item);
  // A null or empty item text cancels the previous item.
  virtual int16_t CancelaItem(const char* item);
  // The number (from 1) of the last sold item with the code and, when a quantity is given, that
  // quantity (leading zeros and, after a comma, trailing zeros do not count); kNoSoldItem when
  // none matches.
  virtual int16_t FindSoldItem(const std::string& code, const std::string& quantity);
  virtual int16_t FindSoldItem(const char* code, const char* quantity);
  virtual int16_t EfetuaFormaPagamento(int16_t method, const std::string& amount, const std::string& text);
  virtual int16_t EfetuaFormaPagamento(const std::string& name, const std::string& amount,
                                       const std::string& text);
  // A missing amount pays the sale's amount due.
  virtual int16_t EfetuaFormaPagamento(int16_t method, const char* amount, const char* text);
  virtual int16_t EfetuaFormaPagamento(const char* name, const char* amount, const char* text);
  virtual int16_t EncerraDocumento(const std::string& message, int32_t flag);
  // Flushes the buffered fast text first (its non-zero result is returned).
  int16_t EncerraDocumento(const char* message, int32_t flag) override;
  virtual int16_t EncerraDocumento(int32_t flag);
  int16_t CancelaCupom() override;
  // The second text is the parameter set's authentication logo when useLogo is 1.
  virtual int16_t Autenticacao(const std::string& text, uint8_t useLogo, int32_t value);
  virtual int16_t Autenticacao(const char* text, const char* logoText, int32_t value);
  // The logo text is the record's columns unless option bit 0 leaves it out.
  virtual int16_t Autenticacao(const char* text, uint32_t options, const AuthenticationLogoRecord* logo,
                               int32_t value);
  virtual int16_t CodigoBarras(int32_t kind, const std::string& code, int32_t width, int32_t height,
                               int32_t margin, int32_t legend, int32_t position, int32_t extra);
  virtual int16_t CodigoBarras(int32_t kind, const char* code, int32_t width, int32_t height, int32_t margin,
                               int32_t legend, int32_t position, int32_t extra);
  virtual int16_t AcionaGaveta();
  virtual int16_t IdentificaConsumidor(const std::string& id, const std::string& name,
                                       const std::string& address, int32_t flag);
  virtual int16_t IdentificaConsumidor(const char* id, const char* name, const char* address, int32_t flag);
  virtual int16_t EstornoFormasPagamento(const std::string& fromName, const std::string& amount,
                                         const std::string& toName, const std::string& text);
  virtual int16_t EstornoFormasPagamento(int16_t fromMethod, const std::string& amount, int16_t toMethod,
                                         const std::string& text);
  virtual int16_t EstornoFormasPagamento(int16_t fromMethod, const char* amount, int16_t toMethod,
                                         const char* text);
  virtual int16_t EstornoFormasPagamento(const char* fromName, const char* amount, const char* toName,
                                         const char* text);
  virtual int16_t ImprimeCheque(const std::string& bank, const std::string& amount, const std::string& payee,
                                const std::string& town, const std::string& date,
                                const std::string& currencySingular, const std::string& currencyPlural,
                                const std::string& text8, const std::string& text9, int32_t options,
                                int32_t value11, int32_t value12);
  // Fills a cheque: the layout of a bank the device knows is programmed first on MFD printers;
  // payee, town, currency words and date default to the parameter set's and today's.
  virtual int16_t ImprimeCheque(const char* bank, const char* amount, const char* payee, const char* town,
                                const char* date, const char* currencySingular, const char* currencyPlural,
                                const char* text8, const char* text9, int32_t options, int32_t value11,
                                int32_t value12);
  virtual int16_t LeituraX();
  virtual int16_t LeituraX(int32_t mode, char* buffer, int32_t size);
  virtual int16_t LeituraXSerial(const std::string& path, int32_t mode);
  virtual int16_t LeituraXSerial(const char* path, int32_t mode);
  virtual int16_t ReducaoZ(const std::string& date, const std::string& time, int32_t summerChar);
  virtual int16_t ReducaoZ(const char* date, const char* time, int32_t summerChar);
  virtual int16_t ReducaoZ();
  virtual int16_t SendAbort();
  virtual int16_t LeituraMemoriaFiscalSerial(const std::string& path, const std::string& start,
                                             const std::string& end, int32_t form, int32_t mode);
  virtual int16_t LeituraMemoriaFiscalSerial(const char* path, const char* start, const char* end,
                                             int32_t form, int32_t mode);
  virtual int16_t LeituraMemoriaFiscal(const std::string& start, const std::string& end, int32_t form);
  virtual int16_t LeituraMemoriaFiscal(const char* start, const char* end, int32_t form);
  virtual int16_t LeituraMemoriaFiscalArquivo(const std::string& start, const std::string& end, int32_t form,
                                              int32_t mode, char* buffer, int32_t size);
  virtual int16_t LeituraMemoriaFiscalArquivo(const char* start, const char* end, int32_t form, int32_t mode,
                                              char* buffer, int32_t size);
  virtual int16_t ImprimeConfiguracoesImpressora();
  virtual int16_t ImprimeConfiguracoesImpressora(int32_t mode, char* buffer, int32_t size);
  virtual int16_t LeituraParametrosSerial(const std::string& path, int32_t mode);
  virtual int16_t LeituraParametrosSerial(const char* path, int32_t mode);
  int16_t AbreRecebimentoNaoFiscal(int32_t value) override;
  virtual int16_t EfetuaRecebimentoNaoFiscal(const std::string& name, const std::string& amount);
  // Refused with kCodeOutOfMemory like VendeItem; opens a non-fiscal receipt on link A first when the
  // non-fiscal adapter's automatic opening is on and nothing is open.
  virtual int16_t EfetuaRecebimentoNaoFiscal(const char* name, const char* amount);
  virtual int16_t Command22(const std::string& characters);
  virtual int16_t Command22(const char* characters);
  virtual int16_t ProgramarRelogio(const std::string& date, const std::string& time, int32_t summerFlag);
  virtual int16_t ProgramarRelogio(const char* date, const char* time, int32_t summerFlag);
  // Reads a cheque's magnetic line into chequeReading (a copy goes to the result record when
  // given); the reading's result code.
  virtual int16_t LeituraCheque(int32_t kind, int32_t options, int32_t timeoutMs, uint8_t* resultRecord);
  virtual int16_t ImprimeTextoNaoFiscal(const std::string& text);
  // On MFD printers the text joins the buffered fast text.
  virtual int16_t ImprimeTextoNaoFiscal(const char* text);
  virtual int16_t ImprimeArquivoTexto(const std::string& fileName);
  // Prints a text file in pieces of kTextFilePiece bytes through ImprimeTextoNaoFiscal;
  // kCodeFileNotFound for a file that cannot be opened, kCodeFileReadFailure for one that
  // cannot be read, 0 for an empty file.
  virtual int16_t ImprimeArquivoTexto(const char* fileName);
  virtual int16_t CupomAdicional();
  // Reprints the last document (the printer's reprint command, through ProtocolDriver::Reprint).
  virtual int16_t Command27();
  virtual int16_t SegundaViaNaoFiscalVinculado();
  virtual int16_t ProgramarParametrosDiversos(int32_t extraDecimals, int32_t issDiscount,
                                              int32_t quantityDecimals, int32_t flag4, int32_t flag5);
  virtual int16_t ProgramarParametrosDiversosTextos(const std::string& text1, const std::string& text2,
                                                    const std::string& text3, const std::string& text4,
                                                    const std::string& text5);
  virtual int16_t ProgramarParametrosDiversosTextos(const char* text1, const char* text2, const char* text3,
                                                    const char* text4, const char* text5);
  virtual int16_t ProgramarCliche(const std::string& companyName, const std::string& tradeName,
                                  const std::string& address);
  virtual int16_t ProgramarCliche(const char* companyName, const char* tradeName, const char* address);
  virtual int16_t ProgramarCliche(const ClicheTexts* texts);
  virtual int16_t ProgramaTabelaAliquotas(const TaxRateTable* rates);
  virtual int16_t ProgramaTabelaAliquotasAlias(const TaxRateTable* rates);
  virtual int16_t ProgramaUsuario(const std::string& id1, const std::string& id2, const std::string& id3,
                                  const std::string& shortText, int32_t flag, const std::string& field);
  virtual int16_t ProgramaUsuario(const char* id1, const char* id2, const char* id3, const char* shortText,
                                  int32_t flag, const char* field);
  virtual int16_t ReadRegisters(const std::string& selection);
  virtual int16_t ReadRegisters(const char* selection);
  virtual int16_t ProgramaHorarioVerao(int32_t flag);
  virtual int16_t EntraHorarioVerao();
  virtual int16_t SaiHorarioVerao();
  virtual int16_t ProgramaTabelaFormasPagamento(const PaymentMethodTable* methods);
  virtual int16_t ProgramaTabelaFormasPagamentoAlias(const PaymentMethodTable* methods);
  virtual int16_t ProgramaTabelaTotalizadoresNaoFiscaisAlias(const NonFiscalTotalizerTable* totalizers);
  virtual int16_t ProgramaTabelaTotalizadoresNaoFiscais(const NonFiscalTotalizerTable* totalizers);
  // After the printer accepted it, the layout is kept in the parameter set under its bank.
  virtual int16_t ProgramarLeiauteCheque(const ChequeLayoutRecord* layout);
  virtual int16_t IdentifyApplication(const std::string& application);
  virtual int16_t IdentifyApplication(const char* application);
  virtual int16_t DisconnectApplication();
  virtual int16_t Command41(int32_t flag);
  virtual int16_t ProgramaTabelaRelatoriosGerenciaisAlias(const ManagementReportTable* reports);
  virtual int16_t ProgramaTabelaRelatoriosGerenciais(const ManagementReportTable* reports);
  virtual int16_t AbreRelatorioGerencial(const std::string& title);
  virtual int16_t AbreRelatorioGerencial(const char* title);
  virtual int16_t LeituraMfd(const std::string& first, const std::string& last);
  virtual int16_t LeituraMfd(const char* first, const char* last);
  virtual int16_t LeituraMfdArquivo(const std::string& first, const std::string& last, int32_t mode,
                                    char* buffer, int32_t size);
  virtual int16_t LeituraMfdArquivo(const char* first, const char* last, int32_t mode, char* buffer,
                                    int32_t size);
  virtual int16_t LeituraMfdSerial(const std::string& path, const std::string& first, const std::string& last,
                                   int32_t mode);
  virtual int16_t LeituraMfdSerial(const char* path, const char* first, const char* last, int32_t mode);
  // Flushes the buffered fast text first (its non-zero result is returned).
  virtual int16_t Command46();
  // The cheque release: LiberaCheque cancels the cheque operation (what EjectPendingCheque
  // runs), EjectCheque ejects the cheque.
  virtual int16_t LiberaCheque();
  virtual int16_t EjectCheque();
  virtual int16_t AbreComprovanteNaoFiscalVinculado(int16_t method, const std::string& text,
                                                    int32_t instalments);
  virtual int16_t AbreComprovanteNaoFiscalVinculado(const std::string& name, const std::string& text,
                                                    int32_t instalments);
  virtual int16_t AbreComprovanteNaoFiscalVinculado(int16_t method, const char* text, int32_t instalments);
  virtual int16_t AbreComprovanteNaoFiscalVinculado(const char* name, const char* text, int32_t instalments);
  virtual int16_t ReimpressaoNaoFiscalVinculado();
  virtual int16_t EstornoNaoFiscalVinculado(const std::string& document);
  virtual int16_t EstornoNaoFiscalVinculado(const char* document);
  virtual int16_t Command53();
  virtual int16_t AcrescimoSubtotal(const std::string& value);
  virtual int16_t AcrescimoSubtotal(const char* value);
  virtual int16_t DescontoSubtotal(const std::string& value);
  virtual int16_t DescontoSubtotal(const char* value);
  virtual int16_t ProgramaOperador(const std::string& name);
  virtual int16_t ProgramaOperador(const char* name);
  // Switches the six non-taxed totalisers (ICMS and ISS substitution, exemption and
  // non-incidence) on or off (printer command 58).
  virtual int16_t Command58(int16_t icmsSubstitution, int16_t icmsExemption, int16_t icmsNonIncidence,
                            int16_t issSubstitution, int16_t issExemption, int16_t issNonIncidence);
  virtual int16_t EnviarLogotipoCliche(const char* logo);
  virtual int16_t EnviarLogotipoClicheAlias(const char* logo);
  virtual int16_t GravarLogotipoCliche();
  virtual int16_t ExcluirLogotipoCliche();
  // Flushes the buffered fast text first (its non-zero result is returned).
  virtual int16_t AtivaDesativaCorteProximo(int32_t flag);
  virtual int16_t TotalizaCupom();
  virtual int16_t ReadReductionData(ReductionRecord* result, const std::string& first,
                                    const std::string& last, int32_t mode);
  virtual int16_t ReadReductionData(ReductionRecord* result, const char* first, const char* last,
                                    int32_t mode);
  virtual int16_t ProgramaVelocidadeSerial(const std::string& speed);
  virtual int16_t ProgramaVelocidadeSerial(const char* speed);
  virtual int16_t ProgramaVelocidadeSerial(int32_t speed);
  virtual int16_t ConfigurarECF(int32_t value1, int32_t speed, int32_t value3, int32_t value4, int32_t value5,
                                int32_t value6);
  virtual bool StartCaptureFmfd(int32_t mode, char* fileName, CaptureCallback progress,
                                CaptureCallback final);
  virtual bool StartCaptureSb(int32_t mode, char* fileName, CaptureCallback progress, CaptureCallback final);
  virtual bool StartCaptureMf(int32_t mode, char* fileName, CaptureCallback progress, CaptureCallback final);
  virtual bool StartCaptureBin(int32_t mode, char* fileName, CaptureCallback progress, CaptureCallback final);
  virtual void StopCaptureSb();
  virtual void StopCaptureFmfd();
  virtual void StopCaptureMf();
  virtual void StopCaptureBin();
  virtual uint32_t InterruptCapture();
  // Logo files into a caller's record; false without the record or when the file does not load.
  virtual bool LoadAuthenticationLogoAlias(const char* fileName, AuthenticationLogoRecord* logo);
  virtual bool LoadAuthenticationLogo(const char* fileName, AuthenticationLogoRecord* logo);
  virtual bool LoadClicheLogoAlias(const char* fileName, UserLogoArea* logo);
  virtual bool LoadClicheLogo(const char* fileName, UserLogoArea* logo);
  virtual int16_t NumeroSerie();
  virtual int16_t GrandeTotal();
  // Nothing in the library calls them: they send nothing and give 0.
  virtual int16_t StringOverload193(const std::string& text);
  virtual int16_t StringOverload194(const std::string& text);

  // Loads the configured parameter file (cfgName; empty: the default file while
  // defaultParameterFile is set): LoadParameterFile's result, 1 when nothing was to be loaded
  // ("NENHUM", or an empty name with the marker clear).
  int32_t LoadConfiguredParameterFile(uint32_t options);

  // ---- error texts

  int16_t SetCommandError(CommandBase* context, int16_t code, const char* text) override;
  // SetCommandError on currentLink.
  int16_t SetError(int16_t code, const char* text);
  const char* ErrorText(int16_t code) override { return errorTexts.ErrorText(code); }

  // ---- ErrorReplyHost

  bool IsPrinterConnected() const override { return printerConnected != 0; }
  CommandBase* LinkA() const override { return linkA; }
  CommandBase* LinkB() const override { return linkB; }
  CommandBase* CurrentLink() const override { return currentLink; }
  bool HasReplyHook() const override { return replyHook != nullptr; }
  void StoreRefusalReply(uint16_t command, const char* shortName, uint16_t code) override;

  // ---- DriverHost (besides the record helpers, the hooks and the thread interplay above)

  DeviceSnapshot* Snapshot() override { return block; }
  ParameterBlock* Parameters() override { return parameters; }
  DeviceStatusArea& StatusArea() override { return statusArea; }
  void SetCurrentLink(CommandBase* link) override { currentLink = link; }
  bool IsConnecting() const override { return connectInProgress != 0; }
  bool ReopenAtNextPoll() override;
  void RequestReconnect() override;
  void RestartKeepAlive(uint32_t ms) override { keepAliveDeadline.Start(ms); }
  uint8_t* AdditionalReceiptOption() override;
  uint8_t SwapPollEnabled(uint8_t value) override {
    return pollEnabled.exchange(value);
  }
  void TraceLine(const char* prefix, const char* text) override;
  void StatusDisplay(const char* reply, int32_t length) override;
  void AfterReply() override;
  void SetFamilyReportCheck() override { familyReportCheck = 1; }
  const char* WorkPath() const override { return workPath; }
  bool PollSuspended() const override { return pollSuspended != 0; }
  void DeferRegisterRead(const char* selection) override {
    if (registerReadRequestHook != nullptr) registerReadRequestHook(selection);
  }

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
  // The lock of the line (null without a link): held while the current link is switched and
  // for the whole connect procedure.
  LineLock* LineExchangeLock();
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
  CommandBase* linkA = nullptr;  // housekeeping commands; the driver's (AdoptDriverLinks)
  CommandBase* linkB = nullptr;  // the caller's commands; the driver's (AdoptDriverLinks)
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
  std::atomic<uint8_t> reopenLinkOnPoll{0};  // set by the driver, taken by the device thread's poll
  std::unique_ptr<Family2Adapter> family2;
  std::unique_ptr<Family3Adapter> family3;
  // linkB, or linkA while a housekeeping command is sent. Switched under the line's lock; the
  // callers' status checks read it without that lock (one of them runs inside the fast text's
  // lock, which the device thread takes inside the line's), hence atomic.
  class LinkPointer {
   public:
    LinkPointer& operator=(CommandBase* link) {
      link_.store(link);
      return *this;
    }
    operator CommandBase*() const { return link_.load(); }
    CommandBase* operator->() const { return link_.load(); }

   private:
    std::atomic<CommandBase*> link_{nullptr};
  };
  LinkPointer currentLink;
  uint8_t familyReportCheck = 0;
  uint8_t receiptOpened = 0;
  // The device thread may reconnect; its poll leaves it set at the end of a round, which the
  // callers watch.
  std::atomic<uint8_t> pollEnabled{0};
  uint8_t loadParametersOnConnect = 0;
  uint8_t defaultParameterFile = 0;
  DeviceHook documentStateHook = nullptr;
  DeviceHook parametersChangedHook = nullptr;
  // Where a deferred register read goes; without one the request is dropped.
  RegisterReadRequestHook registerReadRequestHook = nullptr;
  std::atomic<uint8_t> connectInProgress{0};  // read by the callers while the device thread connects
  Deadline reconnectDeadline{};
  int32_t amountFormatMode = 0;
  uint8_t holdFlags[2] = {};  // device flags that keep buffered text back
  Deadline standbyDeadline{};
  // ThreadPoll's counters: reconnection attempts (watched by the callers) and DSR warnings.
  std::atomic<uint8_t> reconnectAttempts{0};
  uint8_t dsrWarnings = 0;
  // The last cheque reading (LeituraCheque).
  uint8_t chequeReading[kChequeReadingSize] = {};
  // The parameter file that LoadParameterFile read last, for StoreParameterFile.
  char parameterFileName[512] = {};

 private:
  // Runs a driver operation and gives its result as the operations' 16-bit code;
  // kMissingArgument without a driver.
  template <typename R, typename... P, typename... A>
  int16_t Drive(R (ProtocolDriver::*operation)(P...), A&&... arguments) {
    if (driver == nullptr) return kMissingArgument;
    return static_cast<int16_t>((driver.get()->*operation)(std::forward<A>(arguments)...));
  }
  // A caller's text in the printer's character set, at most size - 2 characters (null: empty).
  void ToPrinterText(char* target, int32_t size, const char* text) const;
  // The fast-text flush before a closing, paper-feed or cutter command; 0 or its error.
  int16_t FlushFastText();
  // The 999-item guard of the item and entry operations: kCodeOutOfMemory recorded and given when
  // it holds.
  bool SaleIsFull();
  // The sending of a layout, kept in the parameter set when store is set and it was accepted.
  int16_t SendChequeLayout(const ChequeLayoutRecord* layout, bool store);
  // Index + 1 of the payment method's name in the parameter set (0 when unknown).
  int16_t PaymentMethodNumber(const char* name) const;

  bool BuildStack(void* externalBlock, int32_t blockSize, uint32_t options, uint8_t driveLetter);
  void PollRound();
  // The connection's condition code and text in the identification record, the fiscal state
  // off line.
  void RecordConnectionCondition(int16_t code);
  // What DVC.INI's writer takes from the records (texts kept in the two buffers below).
  ConnectionIniFacts IniFacts();
  void Trace(const char* text);
  void TraceFormat(const char* format, const char* text);
  // Runs the operation with currentLink = linkA, restoring the previous context after it; the
  // line is this thread's meanwhile, so that no other exchange runs with link A current.
  template <typename Operation>
  void OnFirstLink(Operation operation) {
    LineLockHold line(LineExchangeLock());
    CommandBase* previous = currentLink;
    currentLink = linkA;
    operation();
    currentLink = previous;
  }

  // What the runtime support reads of this device, registered as the current device view. A
  // member of its own with its own dispatch: a thread that logs while a derived device is being
  // built or destroyed (which rewrites the device object's dispatch) reaches the fields through
  // it without a virtual call on the device object.
  class RegisteredView final : public DeviceView {
   public:
    explicit RegisteredView(DeviceFacade& device) : device_(device) {}
    int16_t LinkPortNumber() const override { return device_.DeviceFacade::LinkPortNumber(); }
    const char* WorkingPath() const override { return device_.DeviceFacade::WorkingPath(); }
    const char* TextEncodingName() const override { return device_.DeviceFacade::TextEncodingName(); }
    const char* SpyLogFileName() const override { return device_.DeviceFacade::SpyLogFileName(); }
    const char* FabricationNumber() const override { return device_.DeviceFacade::FabricationNumber(); }
    void NotifyLogFiles(const char* apiLogFile, const char* spyLogFile) override {
      device_.DeviceFacade::NotifyLogFiles(apiLogFile, spyLogFile);
    }

   private:
    DeviceFacade& device_;
  };

 public:
  // The device view this device registers while it exists.
  DeviceView* RegisteredDeviceView() { return &registeredView_; }

 private:
  RegisteredView registeredView_{*this};
  std::unique_ptr<uint8_t[]> ownBlock_;  // the data block when the constructor allocated it
  bool usable_ = false;
  bool semaphoreCreated_ = false;
  char iniMfdNumber_[kMfdNumberLength + 1] = {};
  char iniModelName_[sizeof(IdentificationRecord::modelName) + 1] = {};
  mutable char fabricationText_[sizeof(IdentificationRecord::fabricationNumber) + 1] = {};
};
