// Start-up loader: the search for VELTRANOX.INI, its keys, the work, data and log directories,
// the construction and connection of the device object, the start banner and the path and text
// helpers of the configuration.
#include "frame/startup_loader.h"

#include <cstring>
#include <memory>
#include <string>

#include "device/sibling_library_seam.h"
#include "device/ui_device.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/api_frame.h"
#include "frame/connection_supervision.h"
#include "frame/data_file_settling.h"
#include "frame/device_snapshots.h"
#include "frame/frame_device.h"
#include "frame/frame_services.h"
#include "frame/legend_tables.h"
#include "frame/result_mapping.h"
#include "link/device_thread.h"
#include "link/link_selector.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "protocol/command_table.h"
#include "protocol/mfd_protocol.h"
#include "protocol/mfd_register_replies.h"
#include "registry/registry_settings.h"
#include "support/api_log.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace {

constexpr char kIniName[] = "VELTRANOX.INI";
constexpr char kSection[] = "Sistema";
// NormalizeIniFile's rule holds for lines of 1 to this many characters; longer ones stay as
// they are.
constexpr size_t kNormalizedLineMax = 510;
constexpr uint16_t kConnectFlags = 5;
constexpr uint16_t kTechnicalIntervention = 3;
// The clock programming's daylight-saving value.
constexpr int32_t kSummerTimeOn = 86;

// ---- small helpers ----

void Log(const char* text) { WriteLogLine(text); }

template <typename... Args>
void LogF(const char* format, Args... args) {
  FormatText(LogLine, sizeof LogLine, format, args...);
  WriteLogLine(LogLine);
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool HasDrive(const char* path) { return IsLetter(path[0]) && path[1] == ':'; }
bool IsOnChar(char c) { return c == 'S' || c == 's' || c == '1'; }
bool IsOffChar(char c) { return c == 'N' || c == 'n' || c == '0'; }
uint8_t Bit0(char c) { return static_cast<uint8_t>(c) & 1; }

void StripTrailingBackslashes(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == '\\') text[--n] = '\0';
}

void AppendBackslash(char* text, size_t capacity) {
  size_t n = std::strlen(text);
  if ((n == 0 || text[n - 1] != '\\') && n + 1 < capacity) {
    text[n] = '\\';
    text[n + 1] = '\0';
  }
}

void CopyInto(char* target, size_t capacity, const char* source) {
  CopyBounded(target, source, static_cast<int32_t>(capacity) - 1);
}

// One key of the section, or its default when no file was found.
void ReadKey(const char* key, const char* defaultValue, char* buffer, uint32_t size) {
  if (Settings().paths.iniPath[0] == '\0') {
    CopyBounded(buffer, defaultValue, static_cast<int32_t>(size) - 1);
    return;
  }
  platform::ProfileGetString(kSection, key, defaultValue, buffer, size, Settings().paths.iniPath);
}

char FirstOf(const char* key, const char* defaultValue) {
  char value[4];
  ReadKey(key, defaultValue, value, 2);
  return value[0];
}

// A programme key: trimmed; empty or "<B>"/"<b>" takes the default text after it. With
// markerUpper, a "<b>" marker is written "<B>" and an empty text gets no marker.
void ReadProgrammeText(const char* key, uint32_t size, const char* defaultText, bool markerUpper, char* target) {
  char value[kProgrammeTextSize];
  ReadKey(key, "", value, size);
  TrimBlanks(value);
  bool marker = std::strcmp(value, "<B>") == 0 || std::strcmp(value, "<b>") == 0;
  if (value[0] != '\0' && !marker) {
    CopyInto(target, kProgrammeTextSize, value);
    return;
  }
  if (marker && markerUpper) std::strcpy(value, "<B>");
  FormatText(target, kProgrammeTextSize, "%s%s", value, defaultText);
}

// The program's directory without its final '\'.
std::string ProgramDirectoryText() {
  std::string directory = platform::ProgramDirectory();
  while (!directory.empty() && (directory.back() == '\\' || directory.back() == '/')) directory.pop_back();
  return directory;
}

void ReadSystemKeys(const std::string& programDirectory) {
  switch (FirstOf("Canal", "")) {
    case 'T':
    case 't':
      Settings().link.transportChoice = 1;
      break;
    case 'A':
    case 'a':
      Settings().link.transportChoice = 2;
      break;
    default:
      break;
  }
  char value[kPathTextSize];
  ReadKey("UnidLocal", "C", value, sizeof value);
  if (IsLetter(value[0])) Settings().paths.localDrive = value[0];
  ReadKey("PathSistema", "", value, sizeof value);
  if (value[0] != '\0') {
    ResolvePath(Settings().paths.workPath, sizeof Settings().paths.workPath, programDirectory.c_str(), value);
    StripTrailingBackslashes(Settings().paths.workPath);
  } else if (Settings().link.transportChoice == 1 || Settings().link.transportChoice == 2) {
    CopyInto(Settings().paths.workPath, sizeof Settings().paths.workPath, programDirectory.c_str());
  }
}

void ReadLogKeys() {
  char log = FirstOf("Log", "2");
  if (log != '2') {
    Settings().logs.logMode = Bit0(log);
    Settings().logs.spyLogFlag = static_cast<int32_t>(Bit0(log)) << 25;
  }
  char spy = FirstOf("Espiao", "2");
  if (spy != '2') Settings().logs.spyLogFlag = static_cast<int32_t>(Bit0(spy)) << 25;
  char daily = FirstOf("LogDiario", "2");
  if (daily != '2') {
    Settings().logs.logMode = 1;
    Settings().logs.logDaily = Bit0(daily);
    if (Bit0(daily) != 0 && Settings().logs.spyLogFlag != 0) Settings().logs.spyLogFlag = 1;
  }
}

struct Wishes {
  uint8_t dsr;
  uint8_t cts;
};

// The keys from Zaut to ControlaGaveta, in the order of the section's description.
Wishes ReadOtherKeys() {
  char c = FirstOf("Zaut", "0");
  if (c == 'N' || c == 'n') c = '0';
  if (c == 'S' || c == 's') c = '1';
  Settings().options.autoZFlag = static_cast<uint8_t>(c) & 0x0F;
  ReadLogKeys();
  c = FirstOf("Verao", "X");
  Settings().options.daylightSavingSetting = c == 'X' ? -1 : (IsOnChar(c) ? 1 : 0);
  Settings().options.insertLegends = IsOnChar(FirstOf("InserirLegendas", "N")) ? 1 : 0;
  // On in the file switches it on; otherwise the registry's setting of this load stands.
  if (IsOnChar(FirstOf("Veloc115200", "N"))) Settings().link.speed115200 = 1;
  Settings().options.generateIndices = IsOnChar(FirstOf("GerarIndices", "S")) ? 1 : 0;
  ReadKey("Aplicativo", "", Settings().options.applicationId, kApplicationIdSize);
  Settings().options.rfdEnabled = IsOffChar(FirstOf("RFD", "1")) ? 0 : 1;
  Settings().options.matrixModelVariant = IsOffChar(FirstOf("Modelo6400II", "N")) ? 0 : 1;
  c = FirstOf("CupomMania", "0");
  Settings().programmes.flags.cupomMania =
      IsOnChar(c) ? 1 : (IsOffChar(c) ? 0 : (static_cast<uint8_t>(c) & 0x0F));
  ReadProgrammeText("NomeMania", 81, kCupomManiaDefault, false, Settings().programmes.cupomManiaText);
  Settings().programmes.flags.minasLegal = Bit0(FirstOf("MinasLegal", "0"));
  ReadProgrammeText("NomeLegal", 81, kMinasLegalDefault, false, Settings().programmes.minasLegalText);
  c = FirstOf("ParaibaLegal", "0");
  Settings().programmes.flags.paraibaLegal = IsOnChar(c) ? 1 : (IsOffChar(c) ? 0 : 2);
  ReadProgrammeText("NomeParaibaLegal", 110, kParaibaLegalDefault, true,
                    Settings().programmes.paraibaLegalText);
  c = FirstOf("NotaLegal", "0");
  Settings().programmes.flags.notaLegal =
      IsOnChar(c) ? 1 : (IsOffChar(c) ? 0 : (static_cast<uint8_t>(c) & 0x0F));
  Settings().programmes.flags.paranaLegal = IsOnChar(FirstOf("ParanaLegal", "0")) ? 1 : 0;
  ReadProgrammeText("NomeParanaLegal", 110, kParanaLegalDefault, true, Settings().programmes.paranaLegalText);
  Settings().options.signWithEad = Bit0(FirstOf("AssinarEAD", "0"));
  Settings().options.drawerDisabled = Bit0(FirstOf("Gaveta", "1")) ^ 1;
  Wishes wishes;
  wishes.dsr = Bit0(FirstOf("DSR", "1"));
  wishes.cts = Bit0(FirstOf("CTS", "1"));
  Settings().link.usbLink = Bit0(FirstOf("USB", "0"));
  Settings().options.cotepeWithoutMovement = IsOffChar(FirstOf("COTEPEVazio", "0")) ? 0 : 1;
  Settings().link.fastText = IsOffChar(FirstOf("TEXTORAPIDO", "0")) ? 0 : 1;
  Settings().options.connectBack = IsOffChar(FirstOf("ConectaBack", "0")) ? 0 : 1;
  Settings().options.drawerControl = IsOffChar(FirstOf("ControlaGaveta", "1")) ? 0 : 1;
  return wishes;
}

// Path and PathMFD: resolved against the search directory, with a trailing backslash.
void ReadDirectoryKey(const char* key, const char* defaultValue, const char* searchDirectory, char* target,
                      size_t capacity) {
  char value[kPathTextSize];
  ReadKey(key, defaultValue, value, static_cast<uint32_t>(capacity));
  char base[kPathTextSize];
  CopyInto(base, sizeof base, searchDirectory);
  ResolvePath(target, capacity - 1, base, value);
  AppendBackslash(target, capacity);
}

bool Exists(const char* path) { return platform::PathIsFile(path); }

// Steps of the search for the file when none was taken beside the program.
void FindIniFile(const char* searchDirectory) {
  char candidate[kPathTextSize + 16];
  if (HasDrive(searchDirectory)) {
    FormatText(candidate, sizeof candidate, "%s%s", searchDirectory, kIniName);
    if (Settings().paths.workPathDrive != 0) candidate[0] = Settings().paths.workPathDrive;
  } else {
    FormatText(candidate, sizeof candidate, "%c:%s%s",
               Settings().paths.baseDirectory[0] != '\\' ? Settings().paths.baseDirectory[0] : 'C',
               searchDirectory, kIniName);
  }
  if (Exists(candidate)) {
    CopyInto(Settings().paths.iniPath, sizeof Settings().paths.iniPath, candidate);
    return;
  }
  if (Settings().paths.workPath[0] == '\0') {
    FormatText(candidate, sizeof candidate, "%c:\\WINDOWS\\SYSTEM\\%s", Settings().paths.localDrive,
               kIniName);
    if (Exists(candidate)) {
      CopyInto(Settings().paths.iniPath, sizeof Settings().paths.iniPath, candidate);
      return;
    }
  }
  if (Settings().paths.workPathDrive != 0)
    FormatText(candidate, sizeof candidate, "C:%s%s",
               HasDrive(Settings().paths.baseDirectory) ? Settings().paths.baseDirectory + 2
                                                        : Settings().paths.baseDirectory,
               kIniName);
  else
    FormatText(candidate, sizeof candidate, "%s%s", Settings().paths.baseDirectory, kIniName);
  if (Exists(candidate)) CopyInto(Settings().paths.iniPath, sizeof Settings().paths.iniPath, candidate);
}

const char* SpeedText(int32_t rate) {
  switch (rate) {
    case 9600:
      return "9600";
    case 19200:
      return "19200";
    case 38400:
      return "38400";
    case 57600:
      return "57600";
    case 115200:
      return "115200";
    default:
      return "0";
  }
}

void ClearAdapterFlags(UiDevice* device) {
  for (MessageFamilyAdapter* adapter : {static_cast<MessageFamilyAdapter*>(device->family2.get()),
                                        static_cast<MessageFamilyAdapter*>(device->family3.get())}) {
    if (adapter == nullptr) continue;
    adapter->autoOpen = 0;
    adapter->closeEnabled = 0;
  }
}

void WriteBanner(const platform::LocalTime& now, const char* callLine, int32_t keptLogMode) {
  char head[96];
  FormatText(head, sizeof head, "\r\n\r\n\r\n%02d/%02d/%04d %02d:%02d:%02d:%3d == ", now.day, now.month, now.year,
             now.hour, now.minute, now.second, now.millisecond);
  LogStampNext = 0;
  LogF("%s%s", head, "======== LIAISON/K ========");
  if (callLine != nullptr && callLine[0] != '\0') {
    LogStampNext = 0;
    Log(callLine);
  }
  Log("=== Criado objeto e concluída a função de conexão ===");
  LogF("\n\n\n\n\nCARREGADO A DLL VELTECF DO ECF DUVRA   VERSAO: %s", Settings().start.libraryVersionText);
  if (Settings().paths.dvmfdPath[0] != '\0') {
    LogF("********** Path %s:\"%.250s\"", "DVMFD.DLL", Settings().paths.dvmfdPath);
    char version[kLibraryVersionTextSize];
    ReadVersionInfo(Settings().paths.dvmfdPath, nullptr, version, sizeof version);
    LogF("********** VERSAO DVMFD.DLL: %s", version);
  } else {
    Log("********** SEM PATH da biblioteca DVMFD");
  }
  LogF("********** Path do VELTRANOX.INI: \"%.250s\"", Settings().paths.iniPath);
  Log(Settings().options.rfdEnabled != 0 ? "******** COTEPE/RFD automatico HABILITADO"
                                         : "******** COTEPE/RFD automatico DESABILITADO");
  Log(Settings().options.cotepeWithoutMovement != 0
          ? "******** ARQUIVO COTEPE: GERA ARQUIVO MESMO SEM MOVIMENTO"
          : "******** ARQUIVO COTEPE: GERA ARQUIVO APENAS SE HOUVER MOVIMENTO");
  if (Settings().options.drawerDisabled != 0)
    Log("******** ABERTURA DE GAVETA DESABILITADA POR CHAVE NO ARQUIVO VELTRANOX.INI OU registry DO WINDOWS");
  const char* workText = Settings().paths.workPath[0] != '\0' ? Settings().paths.workPath : "DUVRA";
  if (Settings().link.transportChoice == 1) {
    Log("********** USARA' ÁREA DE TRANSFERENCIA PARA COMUNICAR COM ECF");
    LogF("PATH de trabalho informada = %s   ", workText);
  } else if (Settings().link.transportChoice == 2) {
    Log("********** USARA' ARQUIVOS PARA COMUNICAR COM ECF");
    LogF("PATH de trabalho = %s   (servidor e cliente devem ter a mesma path)", workText);
  } else {
    Log("********** USANDO PORTA SERIAL PARA COMUNICAR COM ECF");
    LogF("PATH de trabalho = %s   ", workText);
  }
  LogF("Unidade Local = %c", Settings().paths.localDrive);
  if (Settings().paths.workPathDrive != 0) {
    char original[kPathTextSize];
    CopyInto(original, sizeof original, Settings().paths.workPath);
    if (HasDrive(original)) original[0] = Settings().paths.workPathDrive;
    LogF("PATH de trabalho dos arquivos de dados = %s   ", original);
  }
  if (keptLogMode == 0)
    Log("********** LOG DESABILITADO - PARA HABILITAR, INFORMAR\"Log=S\" NO ARQUIVO \"VELTRANOX.INI\"");
  LogF("Impressao de Texto Rapido %s", Settings().link.fastText != 0 ? "HABILITADO" : "DESABILITADO");
}

}  // namespace

bool LoadConfigurationAndConnect(const char* workPath, const char* callLine) {
  // 1. State of the previous device object.
  DeferredRegisterRead.armed = 0;
  DeferredRegisterRead.selection[0] = '\0';
  CurrentFrameServices().resetDrawerRetryState();
  std::memset(LogTrail, 0, sizeof LogTrail);
  LastMessage[0] = '\0';
  Settings().options.applicationId[0] = '\0';
  ForgetDataFileIdentification();
  Settings().start.libraryVersionText[0] = '\0';
  Settings().paths.iniPath[0] = '\0';
  Settings().paths.legendIniPath[0] = '\0';
  Settings().paths.dvmfdPath[0] = '\0';
  Settings().paths.workPathDrive = 0;
  Settings().link.dsrTestEnabled = 0;
  platform::LocalTime now = platform::Now();

  // 2. The registry's log and speed flags.
  Settings().logs.logMode = RegistryLogFlag() == 1 ? 1 : 0;
  Settings().logs.spyLogFlag = RegistrySpyFlag() > 0 ? kSpyLogSizeLimit : 0;
  if (RegistryDailyLogFlag() == 1) {
    if (Settings().logs.spyLogFlag != 0) Settings().logs.spyLogFlag = 1;
    Settings().logs.logDaily = 1;
    Settings().logs.logMode = 1;
  } else {
    Settings().logs.logDaily = 0;
  }
  // Each load starts from the registry's speed setting: an earlier load's 115200 does not linger.
  Settings().link.speed115200 = RegistrySpeedFlag() == 1 ? 1 : 0;

  // 3.-5. The work path and the file beside the program.
  CopyInto(Settings().paths.workPath, sizeof Settings().paths.workPath, workPath != nullptr ? workPath : "");
  StripTrailingBackslashes(Settings().paths.workPath);
  std::string programDirectory = ProgramDirectoryText();
  if (Settings().paths.workPath[0] == '\0') {
    std::string beside = programDirectory + "\\" + kIniName;
    Settings().link.transportChoice = 0;
    if (Exists(beside.c_str())) {
      platform::ProfileWriteString(nullptr, nullptr, nullptr, beside.c_str());
      CopyInto(Settings().paths.iniPath, sizeof Settings().paths.iniPath, beside.c_str());
      ReadSystemKeys(programDirectory);
    }
  } else if (ResolvePath(nullptr, 0, programDirectory.c_str(), Settings().paths.workPath) == 1) {
    char resolved[kPathTextSize];
    ResolvePath(resolved, sizeof resolved, programDirectory.c_str(), Settings().paths.workPath);
    CopyInto(Settings().paths.workPath, sizeof Settings().paths.workPath, resolved);
    StripTrailingBackslashes(Settings().paths.workPath);
  }
  if (Settings().paths.workPath[0] != '\0') {
    char placed[kPathTextSize];
    if (HasDrive(Settings().paths.workPath)) {
      Settings().paths.workPathDrive = Settings().paths.workPath[0];
      CopyInto(placed, sizeof placed, Settings().paths.workPath);
      placed[0] = Settings().paths.localDrive;
    } else {
      FormatText(placed, sizeof placed, "%c:%s", Settings().paths.localDrive, Settings().paths.workPath);
    }
    CopyInto(Settings().paths.workPath, sizeof Settings().paths.workPath, placed);
  }
  if (Settings().paths.workPath[0] != '\0' || Settings().link.transportChoice == 1 ||
      Settings().link.transportChoice == 2) {
    Settings().logs.logMode = 0;
    Settings().logs.logDaily = 0;
  }

  // 6. The search and base directories.
  char searchDirectory[kPathTextSize + 2];
  FormatText(searchDirectory, sizeof searchDirectory, "%s\\",
             Settings().paths.workPath[0] != '\0' ? Settings().paths.workPath : programDirectory.c_str());
  if (Settings().paths.workPath[0] != '\0' && HasDrive(searchDirectory))
    CopyInto(Settings().paths.baseDirectory, sizeof Settings().paths.baseDirectory, "\\DUVRA\\");
  else
    FormatText(Settings().paths.baseDirectory, sizeof Settings().paths.baseDirectory, "%c:\\DUVRA\\",
               Settings().paths.localDrive);

  // 7.-9. The configuration file.
  if (Settings().paths.iniPath[0] == '\0') FindIniFile(searchDirectory);
  CopyInto(Settings().paths.legendIniPath, sizeof Settings().paths.legendIniPath, Settings().paths.iniPath);
  if (Settings().paths.iniPath[0] != '\0')
    platform::ProfileWriteString(nullptr, nullptr, nullptr, Settings().paths.iniPath);
  NormalizeIniFile(Settings().paths.iniPath);

  // 10. Data directories and file names.
  char rootOfDrive[4] = {Settings().paths.localDrive, ':', '\\', '\0'};
  const char* directoryDefault = Settings().paths.workPath[0] != '\0' ? "" : rootOfDrive;
  ReadDirectoryKey("Path", directoryDefault, searchDirectory, Settings().paths.dataPath,
                   sizeof Settings().paths.dataPath);
  CreatePathDirectories(Settings().paths.baseDirectory);
  CreatePathDirectories(Settings().paths.dataPath);
  SettleDataFileNames();
  ReadDirectoryKey("PathMFD", directoryDefault, searchDirectory, Settings().paths.mfdDataPath,
                   sizeof Settings().paths.mfdDataPath);
  CreatePathDirectories(Settings().paths.mfdDataPath);

  // 11. The other keys.
  Wishes wishes = ReadOtherKeys();

  // 12. The RFD paths; the device's work path ends in "\DUVRA".
  char localDrive[3] = {Settings().paths.localDrive, ':', '\0'};
  CurrentFrameServices().setRfdPaths(Settings().paths.workPath[0] != '\0' ? Settings().paths.workPath
                                                                          : localDrive);
  if (Settings().paths.workPath[0] != '\0' &&
      std::strlen(Settings().paths.workPath) + 6 < sizeof Settings().paths.workPath)
    std::strcat(Settings().paths.workPath, "\\DUVRA");

  // 13. The device object.
  UiDevice* device =
      new UiDevice(nullptr, 0, 0, 0, Settings().link.transportChoice,
                   static_cast<uint8_t>(Settings().paths.workPathDrive), Settings().paths.workPath);
  if (device != nullptr && !device->IsUsable()) {
    delete device;
    device = nullptr;
  }
  TheDevice = device;
  if (device == nullptr) return false;
  ClearAdapterFlags(device);
  CopyInto(Settings().paths.dvmfdPath, sizeof Settings().paths.dvmfdPath, SiblingLibraryPath);

  // 14.-15. Version, application text, connection.
  ReadVersionInfo(nullptr, nullptr, Settings().start.libraryVersionText,
                  sizeof Settings().start.libraryVersionText);
  CopyInto(device->statusArea.ApplicationIdText, sizeof device->statusArea.ApplicationIdText, "  ");
  LastError = 0;
  bool connected = device->Connect(kConnectFlags) == 1;
  int32_t keptLogMode = Settings().logs.logMode;

  // 16.-17. The banner, always written.
  Settings().logs.logMode = 1;
  WriteBanner(now, callLine, keptLogMode);
  Settings().logs.logMode = keptLogMode;
  Settings().options.abntRounding = 0;
  SyncDeviceDataDirectory();

  // 18. What the connection gave.
  char message[kLogLineSize] = "";
  if (connected) {
    int16_t port = device->LinkPortNumber();
    int32_t rate = device->link != nullptr ? device->link->currentRate : 0;
    FormatText(message, sizeof message, "ECF detectado e conectado  Porta: %d   Velocidade: %s  !!!",
               static_cast<int32_t>(port), SpeedText(rate));
    Log(message);
    device->IdentifyApplication(Settings().options.applicationId);
    RefreshPrinterDateTime();
    WriteDeviceParameterFile();
  } else if (Settings().options.connectBack != 0) {
    CopyInto(message, sizeof message, "CONEXAO COM O ECF NAO FOI POSSIVEL !!!!- CONTINUARA' TENTANDO...");
    Log(message);
  } else {
    Log("CONEXAO COM O ECF NAO FOI POSSIVEL - FECHANDO PORTA E RECURSOS!!!!");
    // A device whose thread is still running cannot be destroyed under it; it gets a second
    // chance to stand by and is otherwise let go.
    bool stoodBy = StandbyThread(device) || StandbyThread(device);
    Log("retorno: 0");
    TheDevice = nullptr;
    if (stoodBy)
      delete device;
    else
      Log("objeto do ECF descartado: a thread do ECF nao parou");
    return false;
  }

  // 19. The day's data files and snapshot.
  char counter[kReductionCounterSize] = "";
  CopyInto(Settings().start.storedReductionCounter, sizeof Settings().start.storedReductionCounter, "0000");
  if (LoaderLoadSnapshot(counter))
    FormatText(Settings().start.storedReductionCounter, sizeof Settings().start.storedReductionCounter,
               "%04s", counter);

  // 20. The printer's clock and the legend sections.
  if (connected) {
    SendComputerClock(now);
    Settings().start.legendCheckResult = CurrentLoaderServices().checkLegends(Settings().paths.legendIniPath);
    if (Settings().start.legendCheckResult <= 0) ++Settings().start.legendCheckFailures;
    if (frame_device::RecordsValidWord() != 0) device->RefreshStatus();
  }

  // 21.-22. Adapter flags again; the DSR and CTS policy.
  ClearAdapterFlags(device);
  if (connected && LinkPolicyOf(frame_device::ModelName(), IsMatrixPrinter()).withoutDsrTest) {
    Settings().link.dsrTestEnabled = 0;
    Settings().link.sendAttempts = kModelSendAttempts;
  } else {
    Settings().link.dsrTestEnabled = wishes.dsr;
  }
  Settings().link.ctsTestEnabled = wishes.cts;
  Log(Settings().link.dsrTestEnabled != 0 ? "******** TESTE DO SINAL DSR HABILITADO"
                                          : "******** TESTE DO SINAL DSR DESABILITADO");
  LastError = 0;
  CopyInto(LastMessage, sizeof LastMessage, message);

  // 23.
  if (callLine != nullptr && callLine[0] != '\0') Log(connected ? "retorno: 1" : "retorno: 0");
  return connected;
}

void SendComputerClock(const platform::LocalTime& now) {
  UiDevice* device = TheDevice;
  // In technical intervention the printer takes no clock.
  if (device == nullptr || frame_device::DayState() == kTechnicalIntervention) return;
  Log("DLL ENVIANDO VALOR DO RELOGIO PARA ECF CONFRONTAR QUANDO NECESSARIO E LIBERAR SE IGUAL...");
  MuteCallLog = 0;
  char date[16];
  char time[16];
  FormatText(date, sizeof date, "%02d/%02d/%04d", now.day, now.month, now.year);
  FormatText(time, sizeof time, "%02d:%02d:%02d", now.hour, now.minute, now.second);
  // As the clock programming does it without a daylight-saving flag: the printer's own state
  // decides, and the printer frees itself when the clocks agree.
  LogF("função:  ECF_ProgramarRelogio(\"%.10s\", \"%.10s\",\"%c\")", date, time, ' ');
  const bool summer = device->block != nullptr && device->block->clock.daylightSaving == 1;
  CurrentCommand = kCommandSetClock;
  LastError = device->ProgramarRelogio(date, time, summer ? kSummerTimeOn : 0);
  FinishCommand();
  MuteCallLog = 0;
}

int32_t ResolvePath(char* output, size_t outputSize, const char* base, const char* path) {
  std::string baseText = base != nullptr ? base : "";
  std::string pathText = path != nullptr ? path : "";
  while (!baseText.empty() && baseText.back() == '\\') baseText.pop_back();
  while (!pathText.empty() && pathText.back() == '\\') pathText.pop_back();
  int32_t relative = 0;
  std::string result;
  if (pathText.empty()) {
    result = baseText;
  } else if (pathText[0] == '\\' || pathText[0] == '/' || (pathText.size() > 1 && pathText[1] == ':')) {
    result = pathText;
  } else {
    relative = 1;
    std::string walk = pathText;
    for (char& c : walk)
      if (c == '/') c = '\\';
    size_t ups = 0;
    size_t after = 0;
    for (size_t at = walk.find("..\\"); at != std::string::npos; at = walk.find("..\\", at + 3)) {
      ++ups;
      after = at + 3;
    }
    std::string tail;
    if (ups > 0)
      tail = walk.substr(after);
    else if (walk.compare(0, 2, ".\\") == 0)
      tail = walk.substr(2);
    else
      tail = walk;
    if (walk == "..") {
      ups = 1;
      tail.clear();
    }
    std::string head = baseText;
    for (size_t i = 0; i < ups; ++i) {
      size_t cut = head.find_last_of('\\');
      if (cut == std::string::npos || (cut == 2 && HasDrive(head.c_str()) && head.size() == 3)) break;
      // The root of a drive stays.
      if (cut == 2 && HasDrive(head.c_str())) {
        head.resize(2);
        break;
      }
      head.resize(cut);
    }
    result = head;
    if (!tail.empty()) {
      if (!result.empty()) result += '\\';
      result += tail;
    }
    if (result.empty()) result = pathText;
  }
  for (char& c : result)
    if (c == '/') c = '\\';
  if (output != nullptr && outputSize > 0) CopyBounded(output, result.c_str(), static_cast<int32_t>(outputSize) - 1);
  return relative;
}

void NormalizeIniFile(const char* path) {
  if (path == nullptr || path[0] == '\0' || !platform::PathIsFile(path)) return;
  platform::FileHandle h =
      platform::FileOpen(path, platform::kAccessRead, platform::kShareRead | platform::kShareWrite,
                         platform::FileDisposition::OpenExisting);
  if (h == platform::kInvalidFile) return;
  std::string content;
  char chunk[4096];
  int32_t n;
  while ((n = platform::FileReadBytes(h, chunk, sizeof chunk)) > 0) content.append(chunk, static_cast<size_t>(n));
  platform::FileCloseRaw(h);
  if (n < 0 || content.empty()) return;

  std::string normalized;
  normalized.reserve(content.size());
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    bool hasFeed = end != std::string::npos;
    if (!hasFeed) end = content.size();
    std::string line = content.substr(start, end - start);
    start = hasFeed ? end + 1 : end;
    if (line.size() <= kNormalizedLineMax) {
      size_t bracket = line.find('[');
      // Text in front of a section header goes, unless it is a value (a '=' in it).
      if (bracket != std::string::npos && bracket > 0 && line.find('=') > bracket) line.erase(0, bracket);
    }
    normalized += line;
    if (hasFeed) normalized += '\n';
  }
  if (normalized == content) return;

  std::string temporary = std::string(path) + ".tmp";
  platform::FileHandle out = platform::FileOpen(temporary.c_str(), platform::kAccessWrite, platform::kShareNone,
                                                platform::FileDisposition::CreateAlways);
  if (out == platform::kInvalidFile) return;
  bool written = platform::FileWriteRaw(out, normalized.data(), static_cast<uint32_t>(normalized.size())) ==
                 static_cast<int32_t>(normalized.size());
  written = platform::FileFlushHandle(out) && written;
  written = platform::FileCloseRaw(out) && written;
  if (!written || !platform::FileMoveTo(temporary.c_str(), path, true)) platform::FileDelete(temporary.c_str());
}

int32_t CompareNoCaseBounded(const char* a, const char* b, int32_t n) {
  if (n > 255) return 1;
  if (n < 1) return 0;
  return CompareNoCaseN(a != nullptr ? a : "", b != nullptr ? b : "", n) == 0 ? 0 : 1;
}

void TrimBlanks(char* text) {
  if (text == nullptr || std::strlen(text) >= 255) return;
  Trim(text, text);
}
