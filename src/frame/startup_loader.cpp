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

void Log(const char* text) {
  WriteLogLine(text);
}

template <typename... Args>
void LogF(const char* format, Args... args) {
  FormatText(LogLine, sizeof LogLine, format, args...);
  WriteLogLine(LogLine);
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool HasDrive(const char* path) {
  return IsLetter(path[0]) && path[1] == ':';
}
bool IsOnChar(char c) {
  return c == 'S' || c == 's' || c == '1';
}
bool IsOffChar(char c) {
  return c == 'N' || c == 'n' || c == '0';
}
uint8_t Bit0(char c) {
  return static_cast<uint8_t>(c) & 1;
}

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
void ReadProgrammeText(const char* key, uint32_t size, const char* defaultText, bool markerUpper,
                       char* target) {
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
  Settings().programmes.consumerProgramFlags.cupomMania =
      IsOnChar(c) ? 1 : (IsOffChar(c) ? 0 : (static_cast<uint8_t>(c) & 0x0F));
  ReadProgrammeText("NomeMania", 81, kCupomManiaDefault, false, Settings().programmes.cupomManiaText);
  Settings().programmes.consumerProgramFlags.minasLegal = Bit0(FirstOf("MinasLegal", "0"));
  ReadProgrammeText("NomeLegal", 81, kMinasLegalDefault, false, Settings().programmes.minasLegalText);
  c = FirstOf("ParaibaLegal", "0");
  Settings().programmes.consumerProgramFlags.paraibaLegal = IsOnChar(c) ? 1 : (IsOffChar(c) ? 0 : 2);
  ReadProgrammeText("NomeParaibaLegal", 110, kParaibaLegalDefault, true,
                    Settings().programmes.paraibaLegalText);
  c = FirstOf("NotaLegal", "0");
  Settings().programmes.consumerProgramFlags.notaLegal =
      IsOnChar(c) ? 1 : (IsOffChar(c) ? 0 : (static_cast<uint8_t>(c) & 0x0F));
  Settings().programmes.consumerProgramFlags.paranaLegal = IsOnChar(FirstOf("ParanaLegal", "0")) ? 1 : 0;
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

bool Exists(const char* path) {
  return platform::PathIsFile(path);
}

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
  FormatText(head, sizeof head, "\r\n\r\n\r\n%02d/%02d/%04d %02d:%02d:%02d:%3d == ", now.day, now.month,
             now.year, now.hour, now.minute, now.second, now.millisecond);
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

// ---- the steps of LoadConfigurationAndConnect, in their order ----

// What the previous device object left: the deferred read, the drawer retries, the log trail,
// the last message and the texts and flags of the last load.
void ForgetPreviousLoad() {
  DeferredRegisterRead.armed = 0;
  DeferredRegisterRead.selection[0] = '\0';
  CurrentFrameServices().resetDrawerRetryState();
  std::memset(LogTrail, 0, sizeof LogTrail);
  LastMessage[0] = '\0';
  Settings().options.applicationId[0] = '\0';
  ForgetDataFileIdentification();
  Settings().start.libraryVersionText[0] = '\0';
  PathSettings& paths = Settings().paths;
  paths.iniPath[0] = '\0';
  paths.legendIniPath[0] = '\0';
  paths.dvmfdPath[0] = '\0';
  paths.workPathDrive = 0;
  Settings().link.dsrTestEnabled = 0;
}

// The registry's log and speed flags.
void ApplyRegistryFlags() {
  LogSettings& logs = Settings().logs;
  logs.logMode = RegistryLogFlag() == 1 ? 1 : 0;
  logs.spyLogFlag = RegistrySpyFlag() > 0 ? kSpyLogSizeLimit : 0;
  if (RegistryDailyLogFlag() == 1) {
    if (logs.spyLogFlag != 0) logs.spyLogFlag = 1;
    logs.logDaily = 1;
    logs.logMode = 1;
  } else {
    logs.logDaily = 0;
  }
  // Each load starts from the registry's speed setting: an earlier load's 115200 does not linger.
  Settings().link.speed115200 = RegistrySpeedFlag() == 1 ? 1 : 0;
}

// The work path (resolved against the program's directory and put on the local drive) and,
// without one, the file beside the program; a work path or a remote transport silences the log.
void SettleWorkPath(const char* workPath, const std::string& programDirectory) {
  PathSettings& paths = Settings().paths;
  CopyInto(paths.workPath, sizeof paths.workPath, workPath != nullptr ? workPath : "");
  StripTrailingBackslashes(paths.workPath);
  if (paths.workPath[0] == '\0') {
    std::string beside = programDirectory + "\\" + kIniName;
    Settings().link.transportChoice = 0;
    if (Exists(beside.c_str())) {
      platform::ProfileWriteString(nullptr, nullptr, nullptr, beside.c_str());
      CopyInto(paths.iniPath, sizeof paths.iniPath, beside.c_str());
      ReadSystemKeys(programDirectory);
    }
  } else if (ResolvePath(nullptr, 0, programDirectory.c_str(), paths.workPath) == 1) {
    char resolved[kPathTextSize];
    ResolvePath(resolved, sizeof resolved, programDirectory.c_str(), paths.workPath);
    CopyInto(paths.workPath, sizeof paths.workPath, resolved);
    StripTrailingBackslashes(paths.workPath);
  }
  if (paths.workPath[0] != '\0') {
    char placed[kPathTextSize];
    if (HasDrive(paths.workPath)) {
      paths.workPathDrive = paths.workPath[0];
      CopyInto(placed, sizeof placed, paths.workPath);
      placed[0] = paths.localDrive;
    } else {
      FormatText(placed, sizeof placed, "%c:%s", paths.localDrive, paths.workPath);
    }
    CopyInto(paths.workPath, sizeof paths.workPath, placed);
  }
  const int32_t transport = Settings().link.transportChoice;
  if (paths.workPath[0] != '\0' || transport == 1 || transport == 2) {
    Settings().logs.logMode = 0;
    Settings().logs.logDaily = 0;
  }
}

// The search directory (the work path or the program's directory, with a final '\') into
// searchDirectory, and the base directory.
void SettleBaseDirectory(const std::string& programDirectory, char* searchDirectory, size_t searchSize) {
  PathSettings& paths = Settings().paths;
  FormatText(searchDirectory, searchSize, "%s\\",
             paths.workPath[0] != '\0' ? paths.workPath : programDirectory.c_str());
  if (paths.workPath[0] != '\0' && HasDrive(searchDirectory))
    CopyInto(paths.baseDirectory, sizeof paths.baseDirectory, "\\DUVRA\\");
  else
    FormatText(paths.baseDirectory, sizeof paths.baseDirectory, "%c:\\DUVRA\\", paths.localDrive);
}

// The configuration file: searched for when none was taken beside the program, then
// given to the legend tables and the profile reader and normalized.
void SettleIniFile(const char* searchDirectory) {
  PathSettings& paths = Settings().paths;
  if (paths.iniPath[0] == '\0') FindIniFile(searchDirectory);
  CopyInto(paths.legendIniPath, sizeof paths.legendIniPath, paths.iniPath);
  if (paths.iniPath[0] != '\0') platform::ProfileWriteString(nullptr, nullptr, nullptr, paths.iniPath);
  NormalizeIniFile(paths.iniPath);
}

// The data directories (keys Path and PathMFD), created, and the data-file names.
void SettleDataDirectories(const char* searchDirectory) {
  PathSettings& paths = Settings().paths;
  char rootOfDrive[4] = {paths.localDrive, ':', '\\', '\0'};
  const char* directoryDefault = paths.workPath[0] != '\0' ? "" : rootOfDrive;
  ReadDirectoryKey("Path", directoryDefault, searchDirectory, paths.dataPath, sizeof paths.dataPath);
  CreatePathDirectories(paths.baseDirectory);
  CreatePathDirectories(paths.dataPath);
  SettleDataFileNames();
  ReadDirectoryKey("PathMFD", directoryDefault, searchDirectory, paths.mfdDataPath, sizeof paths.mfdDataPath);
  CreatePathDirectories(paths.mfdDataPath);
}

// The RFD paths; the device's work path ends in "\DUVRA".
void SettleRfdPaths() {
  PathSettings& paths = Settings().paths;
  char localDrive[3] = {paths.localDrive, ':', '\0'};
  CurrentFrameServices().setRfdPaths(paths.workPath[0] != '\0' ? paths.workPath : localDrive);
  if (paths.workPath[0] != '\0' && std::strlen(paths.workPath) + 6 < sizeof paths.workPath)
    std::strcat(paths.workPath, "\\DUVRA");
}

// The device object, registered as TheDevice; null (and TheDevice null) when none is usable.
UiDevice* BuildDevice() {
  PathSettings& paths = Settings().paths;
  UiDevice* device = new UiDevice(nullptr, 0, 0, 0, Settings().link.transportChoice,
                                  static_cast<uint8_t>(paths.workPathDrive), paths.workPath);
  if (device != nullptr && !device->IsUsable()) {
    delete device;
    device = nullptr;
  }
  TheDevice = device;
  if (device == nullptr) return nullptr;
  device->registerReadRequestHook = &DeferRegisterReadToNextCall;
  ClearAdapterFlags(device);
  CopyInto(paths.dvmfdPath, sizeof paths.dvmfdPath, SiblingLibraryPath);
  return device;
}

// The library's version, the application text, the connection: true when connected.
bool ConnectDevice(UiDevice* device) {
  ReadVersionInfo(nullptr, nullptr, Settings().start.libraryVersionText,
                  sizeof Settings().start.libraryVersionText);
  CopyInto(device->statusArea.ApplicationIdText, sizeof device->statusArea.ApplicationIdText, "  ");
  LastError = 0;
  return device->Connect(kConnectFlags) == 1;
}

// The banner, written whatever the log setting is.
void WriteStartBanner(const platform::LocalTime& now, const char* callLine) {
  int32_t keptLogMode = Settings().logs.logMode;
  Settings().logs.logMode = 1;
  WriteBanner(now, callLine, keptLogMode);
  Settings().logs.logMode = keptLogMode;
}

// What the connection gave, logged and kept in message. A connected printer gets the
// application's identification, its clock read and the parameter file written. Without a
// connection and without ConnectBack the device object goes: false then.
bool ReportConnection(UiDevice* device, bool connected, char* message, size_t messageSize) {
  if (connected) {
    int16_t port = device->LinkPortNumber();
    int32_t rate = device->link != nullptr ? device->link->currentRate : 0;
    FormatText(message, messageSize, "ECF detectado e conectado  Porta: %d   Velocidade: %s  !!!",
               static_cast<int32_t>(port), SpeedText(rate));
    Log(message);
    device->IdentifyApplication(Settings().options.applicationId);
    RefreshPrinterDateTime();
    WriteDeviceParameterFile();
    return true;
  }
  if (Settings().options.connectBack != 0) {
    CopyInto(message, messageSize, "CONEXAO COM O ECF NAO FOI POSSIVEL !!!!- CONTINUARA' TENTANDO...");
    Log(message);
    return true;
  }
  Log("CONEXAO COM O ECF NAO FOI POSSIVEL - FECHANDO PORTA E RECURSOS!!!!");
  // A device whose thread is still running cannot be destroyed under it; it gets a second
  // chance to stand by and is otherwise let go.
  bool stoodBy = StandbyThread(device) || StandbyThread(device);
  // A connection that failed at once may come before its thread entered its loop, where no
  // stand-by is answered: such a thread has run nothing yet and is stopped, so that the device
  // goes with it instead of leaving a thread behind at every call.
  if (!stoodBy && ThreadEntered.load() == 0) {
    device->Disconnect();
    stoodBy = true;
  }
  Log("retorno: 0");
  TheDevice = nullptr;
  if (stoodBy)
    delete device;
  else
    Log("objeto do ECF descartado: a thread do ECF nao parou");
  return false;
}

// The day's data files and snapshot, and the reduction counter it holds.
void LoadDaySnapshot() {
  StartState& start = Settings().start;
  char counter[kReductionCounterSize] = "";
  CopyInto(start.storedReductionCounter, sizeof start.storedReductionCounter, "0000");
  if (LoaderLoadSnapshot(counter))
    FormatText(start.storedReductionCounter, sizeof start.storedReductionCounter, "%04s", counter);
}

// A connected printer: its clock, the legend sections' check and its status.
void CheckConnectedPrinter(UiDevice* device, const platform::LocalTime& now) {
  SendComputerClock(now);
  StartState& start = Settings().start;
  start.legendCheckResult = CurrentLoaderServices().checkLegends(Settings().paths.legendIniPath);
  if (start.legendCheckResult <= 0) ++start.legendCheckFailures;
  if (frame_device::RecordsValidWord() != 0) device->RefreshStatus();
}

// The DSR and CTS tests: the model's link policy or the file's wishes.
void ApplyLineTests(bool connected, const Wishes& wishes) {
  LinkSettings& link = Settings().link;
  if (connected && LinkPolicyOf(frame_device::ModelName(), IsMatrixPrinter()).withoutDsrTest) {
    link.dsrTestEnabled = 0;
    link.sendAttempts = kModelSendAttempts;
  } else {
    link.dsrTestEnabled = wishes.dsr;
  }
  link.ctsTestEnabled = wishes.cts;
  Log(link.dsrTestEnabled != 0 ? "******** TESTE DO SINAL DSR HABILITADO"
                               : "******** TESTE DO SINAL DSR DESABILITADO");
}

}  // namespace

bool LoadConfigurationAndConnect(const char* workPath, const char* callLine) {
  ForgetPreviousLoad();
  platform::LocalTime now = platform::Now();
  ApplyRegistryFlags();
  std::string programDirectory = ProgramDirectoryText();
  SettleWorkPath(workPath, programDirectory);
  char searchDirectory[kPathTextSize + 2];
  SettleBaseDirectory(programDirectory, searchDirectory, sizeof searchDirectory);
  SettleIniFile(searchDirectory);
  SettleDataDirectories(searchDirectory);
  Wishes wishes = ReadOtherKeys();
  SettleRfdPaths();

  UiDevice* device = BuildDevice();
  if (device == nullptr) return false;
  bool connected = ConnectDevice(device);
  WriteStartBanner(now, callLine);
  Settings().options.abntRounding = 0;
  SyncDeviceDataDirectory();
  char message[kLogLineSize] = "";
  if (!ReportConnection(device, connected, message, sizeof message)) return false;
  LoadDaySnapshot();
  if (connected) CheckConnectedPrinter(device, now);

  // The adapter flags once more, after the connection and the printer checks.
  ClearAdapterFlags(device);
  ApplyLineTests(connected, wishes);
  LastError = 0;
  CopyInto(LastMessage, sizeof LastMessage, message);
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
  if (output != nullptr && outputSize > 0)
    CopyBounded(output, result.c_str(), static_cast<int32_t>(outputSize) - 1);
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
  while ((n = platform::FileReadBytes(h, chunk, sizeof chunk)) > 0)
    content.append(chunk, static_cast<size_t>(n));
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
  platform::FileHandle out =
      platform::FileOpen(temporary.c_str(), platform::kAccessWrite, platform::kShareNone,
                         platform::FileDisposition::CreateAlways);
  if (out == platform::kInvalidFile) return;
  bool written = platform::FileWriteRaw(out, normalized.data(), static_cast<uint32_t>(normalized.size())) ==
                 static_cast<int32_t>(normalized.size());
  written = platform::FileFlushHandle(out) && written;
  written = platform::FileCloseRaw(out) && written;
  if (!written || !platform::FileMoveTo(temporary.c_str(), path, true))
    platform::FileDelete(temporary.c_str());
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
