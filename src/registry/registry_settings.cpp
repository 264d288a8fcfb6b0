// Registry settings store: the primitive value operations on the library's key, the load and
// write-back of every value with its log lines, the directory check and the loader's four flags.
#include "registry/registry_settings.h"

#include <cstring>

#include "device/ui_device.h"
#include "frame/data_file_settling.h"
#include "frame/the_device.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "protocol/mfd_protocol.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace {

// ReadRegistryValue accepts at most size - 1 characters, so 4 leaves room for the three letters of
// "Sim". A longer text under an on/off label counts as absent.
constexpr int kFlagReadSize = 4;
// Larger than the 260-byte path settings on purpose of the checks that follow: a path of, say, 300
// characters is still read, then refused by AcceptRegistryPath with an error line, instead of
// passing for an absent value.
constexpr int kPathReadSize = 512;
constexpr int kProbePathSize = 260;

const char kOn[] = "Sim";
const char kOff[] = "Não";
const char kOffPlain[] = "Nao";
const char kTwo[] = "2";

// Only the first character decides, so "Sim", "s" and "1" are on while "2", "Nao" and an empty
// text are off. Callers that must tell empty from off test for emptiness first.
bool IsOn(const char* text) { return text[0] == 'S' || text[0] == 's' || text[0] == '1'; }

// A null wanted matches each label. The test selects log lines and, in WriteBack, the application
// identification; it does not limit which values are loaded or stored.
bool ForLabel(const char* wanted, const char* label) {
  return wanted == nullptr || std::strcmp(wanted, label) == 0;
}

// Builds the line in the shared LogLine buffer, overwriting what it held. The format must contain
// exactly one string conversion, as the table's lines do.
void LogFormatted(const char* format, const char* text) {
  FormatText(LogLine, sizeof LogLine, format, text);
  WriteLogLine(LogLine);
}

void LogFormattedChar(const char* format, char c) {
  FormatText(LogLine, sizeof LogLine, format, c);
  WriteLogLine(LogLine);
}

// A programme text: at most keep characters of the value, trimmed; empty gives the default.
void SetProgrammeText(char* target, const char* value, int32_t keep, const char* defaultText) {
  // The work is done in a local copy, so the value is cut and trimmed before the target changes.
  char text[kProgrammeTextSize];
  // The limit is the smaller of keep and 127, so a larger keep cannot exceed the local buffer. The
  // callers pass 80 or 110, which are used as they are.
  CopyBounded(text, value, keep < kProgrammeTextSize - 1 ? keep : kProgrammeTextSize - 1);
  Trim(text, text);
  // The test comes after the trimming, so a value of blanks alone also gives the default text.
  CopyBounded(target, text[0] != '\0' ? text : defaultText, kProgrammeTextSize - 1);
}

// ---- the ordinary values: a rule for the reading and the text written back ----

enum class ValueKind { Path, PathMfd, LogTrio, Ordinary };

// One stored value and how it is handled. The text function serves the write-back of each row, but
// apply is set for Ordinary rows only: the paths and the log trio are stored by ReadPathValue and
// ReadLogTrio, and their rows hold a null apply that must not be called. readSize is the limit
// handed to ReadRegistryValue, so a row's buffer needs readSize + 1 bytes.
struct RegistryValueRow {
  const char* label;
  ValueKind kind;
  int32_t readSize;
  const char* readingLine;
  const char* errorLine;
  const char* okLine;
  void (*apply)(const char* text);
  const char* (*text)();
};

const char* OnOff(bool on) { return on ? kOn : kOff; }

void ApplyDaylight(const char* v) {
  Settings().options.daylightSavingSetting = IsOn(v) ? 1 : 0;
}
// Only a positive setting is written as on; 0 and -1 (not managed) both give the off text.
const char* TextDaylight() {
  return OnOff(Settings().options.daylightSavingSetting > 0);
}
const char* TextLog() {
  return OnOff(Settings().logs.logMode != 0);
}
// The size limit and the value 1 (no limit) are both written as on. The difference is not stored
// here: ReadLogTrio derives it again from the daily-log value.
const char* TextSpy() {
  return OnOff(Settings().logs.spyLogFlag != 0);
}
const char* TextDaily() {
  return OnOff(Settings().logs.logDaily != 0);
}
void ApplyAutoZ(const char* v) {
  Settings().options.autoZFlag = IsOn(v) ? 1 : 0;
}
const char* TextAutoZ() {
  return OnOff(Settings().options.autoZFlag != 0);
}
void ApplyApplicationId(const char* v) {
  CopyBounded(Settings().options.applicationId, v, kApplicationIdSize - 1);
}
const char* TextApplicationId() {
  return Settings().options.applicationId;
}
// The on test comes first, then a '2' anywhere in the text selects 2. Thus "Sim" gives 1, "2"
// gives 2, "12" gives 1 because of its first character, and "Não" gives 0.
void ApplyCupomMania(const char* v) {
  Settings().programmes.consumerProgramFlags.cupomMania =
      IsOn(v) ? 1 : (std::strchr(v, '2') != nullptr ? 2 : 0);
  // ReadOrdinaryValue calls this only for a non-empty value under the current label, so the old
  // label goes once the current one is in use. Its content is not read.
  DeleteRegistryValue(kRegCupomManiaOld);
}
// The flag can hold other values than 0, 1 and 2, so the low four bits are compared with 2 and the
// remaining non-zero values are written as on.
const char* TextCupomMania() {
  if (Settings().programmes.consumerProgramFlags.cupomMania == 0) return kOff;
  return (Settings().programmes.consumerProgramFlags.cupomMania & 15) == 2 ? kTwo : kOn;
}
void ApplyCupomManiaText(const char* v) {
  SetProgrammeText(Settings().programmes.cupomManiaText, v, 80, kCupomManiaDefault);
}
const char* TextCupomManiaText() {
  return Settings().programmes.cupomManiaText;
}
void ApplyMinasLegal(const char* v) {
  Settings().programmes.consumerProgramFlags.minasLegal = IsOn(v) ? 1 : 0;
}
const char* TextMinasLegal() {
  return OnOff(Settings().programmes.consumerProgramFlags.minasLegal != 0);
}
void ApplyMinasLegalText(const char* v) {
  SetProgrammeText(Settings().programmes.minasLegalText, v, 80, kMinasLegalDefault);
}
const char* TextMinasLegalText() {
  return Settings().programmes.minasLegalText;
}
// Here the '2' must be the first character, unlike in ApplyCupomMania, where it may stand
// anywhere.
void ApplyParaibaLegal(const char* v) {
  Settings().programmes.consumerProgramFlags.paraibaLegal = IsOn(v) ? 1 : (v[0] == '2' ? 2 : 0);
}
// Any flag other than 1 or 2 is written as off, in the unaccented spelling. IsOn looks at the
// first letter alone, so both spellings of off read back alike.
const char* TextParaibaLegal() {
  if (Settings().programmes.consumerProgramFlags.paraibaLegal == 1) return kOn;
  return Settings().programmes.consumerProgramFlags.paraibaLegal == 2 ? kTwo : kOffPlain;
}
void ApplyParaibaLegalText(const char* v) {
  SetProgrammeText(Settings().programmes.paraibaLegalText, v, 110, kParaibaLegalDefault);
}
const char* TextParaibaLegalText() {
  return Settings().programmes.paraibaLegalText;
}
void ApplyNotaLegal(const char* v) {
  Settings().programmes.consumerProgramFlags.notaLegal = IsOn(v) ? 1 : (v[0] == '2' ? 2 : 0);
}
// Any non-zero flag other than 2 is written as on, whereas TextParaibaLegal writes such a flag as
// off.
const char* TextNotaLegal() {
  if (Settings().programmes.consumerProgramFlags.notaLegal == 0) return kOff;
  return Settings().programmes.consumerProgramFlags.notaLegal == 2 ? kTwo : kOn;
}
void ApplyParanaLegal(const char* v) {
  Settings().programmes.consumerProgramFlags.paranaLegal = IsOn(v) ? 1 : 0;
}
const char* TextParanaLegal() {
  return Settings().programmes.consumerProgramFlags.paranaLegal == 1 ? kOn : kOffPlain;
}
void ApplyParanaLegalText(const char* v) {
  SetProgrammeText(Settings().programmes.paranaLegalText, v, 110, kParanaLegalDefault);
}
const char* TextParanaLegalText() {
  return Settings().programmes.paranaLegalText;
}
void ApplySignWithEad(const char* v) {
  Settings().options.signWithEad = IsOn(v) ? 1 : 0;
}
const char* TextSignWithEad() {
  return OnOff(Settings().options.signWithEad == 1);
}
void ApplyRfd(const char* v) {
  Settings().options.rfdEnabled = IsOn(v) ? 1 : 0;
}
const char* TextRfd() {
  return OnOff(Settings().options.rfdEnabled != 0);
}
void ApplySpeed(const char* v) {
  Settings().link.speed115200 = IsOn(v) ? 1 : 0;
}
const char* TextSpeed() {
  return OnOff(Settings().link.speed115200 == 1);
}
// The stored value says whether the drawer is enabled while the setting says whether it is
// disabled, so the sense is turned round here and back again in TextDrawer: "Sim" gives
// drawerDisabled 0, which is written as "Sim".
void ApplyDrawer(const char* v) {
  Settings().options.drawerDisabled = IsOn(v) ? 0 : 1;
}
const char* TextDrawer() {
  return OnOff(Settings().options.drawerDisabled == 0);
}
void ApplyDrawerControl(const char* v) {
  Settings().options.drawerControl = IsOn(v) ? 1 : 0;
}
const char* TextDrawerControl() {
  return OnOff(Settings().options.drawerControl == 1);
}
void ApplyFastText(const char* v) {
  Settings().link.fastText = IsOn(v) ? 1 : 0;
}
const char* TextFastText() {
  return OnOff(Settings().link.fastText == 1);
}
void ApplyConnectBack(const char* v) {
  Settings().options.connectBack = IsOn(v) ? 1 : 0;
}
const char* TextConnectBack() {
  return OnOff(Settings().options.connectBack == 1);
}
const char* TextDataPath() {
  return Settings().paths.dataPath;
}
const char* TextMfdDataPath() {
  return Settings().paths.mfdDataPath;
}

// Both passes of ApplyRegistrySettings follow this order. The reading lines of the three LogTrio
// rows are repeated as literals in ReadLogTrio, which does not use the table, so a change of
// wording must be made in both places. A new Ordinary row needs both functions, and a readSize of
// at most kPathReadSize because ReadOrdinaryValue's buffer has that size plus one.
const RegistryValueRow kRegistryValues[] = {
    {kRegPath, ValueKind::Path, kPathReadSize, "LEITURA DO REGISTRY PATH: %.300s !!!",
     "ERRO: GRAVAÇÃO REGISTRY PATH:  %.500s !!!", "GRAVAÇÃO ok REGISTRY PATH:  %.500s !!!", nullptr, TextDataPath},
    {kRegPathMfd, ValueKind::PathMfd, kPathReadSize, "LEITURA DO REGISTRY PATH MFD: %.300s !!!",
     "ERRO: GRAVAÇÃO REGISTRY PATH MFD:  %.500s !!!", "GRAVAÇÃO ok REGISTRY PATH MFD:  %.500s !!!", nullptr,
     TextMfdDataPath},
    {kRegDaylightSaving, ValueKind::Ordinary, kFlagReadSize, "LEITURA DO REGISTRY VERÃO: %.10s !!!",
     "ERRO: GRAVAÇÃO REGISTRY VERÃO:  %s !!!", "GRAVAÇÃO ok REGISTRY VERÃO:  %s !!!", ApplyDaylight, TextDaylight},
    {kRegLog, ValueKind::LogTrio, kFlagReadSize, "LEITURA DO REGISTRY LOG: %.10s !!!",
     "ERRO: GRAVAÇÃO REGISTRY LOG:  %s !!!", "GRAVAÇÃO ok REGISTRY LOG:  %s !!!", nullptr, TextLog},
    {kRegSpy, ValueKind::LogTrio, kFlagReadSize, "LEITURA DO REGISTRY Espiao: %.10s !!!",
     "ERRO: GRAVAÇÃO REGISTRY Espiao:  %s !!!", "GRAVAÇÃO ok REGISTRY Espiao:  %s !!!", nullptr, TextSpy},
    {kRegDailyLog, ValueKind::LogTrio, kFlagReadSize, "LEITURA DO REGISTRY Log Diario: %.10s !!!",
     "ERRO: GRAVAÇÃO REGISTRY Log Diario:  %s !!!", "GRAVAÇÃO ok REGISTRY Log Diario:  %s !!!", nullptr, TextDaily},
    {kRegAutoZ, ValueKind::Ordinary, kFlagReadSize, "LEITURA DO REGISTRY Zautomatica: %.10s !!!",
     "ERRO: GRAVAÇÃO REGISTRY Z automático: %s !!!", "GRAVAÇÃO ok REGISTRY Z automático: %s !!!", ApplyAutoZ,
     TextAutoZ},
    {kRegApplicationId, ValueKind::Ordinary, kApplicationIdSize, "LEITURA DO REGISTRY IDAplic: %.120s !!!",
     "ERRO: GRAVAÇÃO REGISTRY IDAplic:  %.120s !!!", "GRAVAÇÃO ok REGISTRY IDAplic:  %.120s !!!",
     ApplyApplicationId, TextApplicationId},
    {kRegCupomMania, ValueKind::Ordinary, kFlagReadSize, "LEITURA DO REGISTRY CUPOM MANIA: %.10s !!!",
     "ERRO: GRAVAÇÃO REGISTRY CUPOM MANIA:  %s !!!", "GRAVAÇÃO ok REGISTRY CUPOM MANIA:  %s !!!", ApplyCupomMania,
     TextCupomMania},
    {kRegCupomManiaText, ValueKind::Ordinary, 81, "LEITURA DO REGISTRY MENSAGEM CUPOM MANIA: %.80s !!!",
     "ERRO: GRAVAÇÃO REGISTRY MENSAGEM DO CUPOM MANIA:  %s !!!",
     "GRAVAÇÃO ok REGISTRY MENSAGEM DO CUPOM MANIA:  %s !!!", ApplyCupomManiaText, TextCupomManiaText},
    {kRegMinasLegal, ValueKind::Ordinary, kFlagReadSize, "LEITURA DO REGISTRY MINAS LEGAL: %.10s !!!",
     "ERRO: GRAVAÇÃO REGISTRY MINAS LEGAL:  %s !!!", "GRAVAÇÃO ok REGISTRY MINAS LEGAL:  %s !!!", ApplyMinasLegal,
     TextMinasLegal},
    {kRegMinasLegalText, ValueKind::Ordinary, 81, "LEITURA DO REGISTRY MENSAGEM CUPOM LEGAL: %.80s !!!",
     "ERRO: GRAVAÇÃO REGISTRY MENSAGEM DO MINAS LEGAL:  %s !!!",
     "GRAVAÇÃO ok REGISTRY MENSAGEM DO MINAS LEGAL:  %s !!!", ApplyMinasLegalText, TextMinasLegalText},
    {kRegParaibaLegal, ValueKind::Ordinary, kFlagReadSize, "LEITURA DO REGISTRY PARAIBA LEGAL: %.10s !!!",
     "ERRO: GRAVAÇÃO REGISTRY PARAIBA LEGAL:  %s !!!", "GRAVAÇÃO ok REGISTRY PARAIBA LEGAL:  %s !!!",
     ApplyParaibaLegal, TextParaibaLegal},
    {kRegParaibaLegalText, ValueKind::Ordinary, 110, "LEITURA DO REGISTRY MENSAGEM PARAIBA LEGAL: %.80s !!!",
     "ERRO: GRAVAÇÃO REGISTRY MENSAGEM DO PARAIBA LEGAL:  %s !!!",
     "GRAVAÇÃO ok REGISTRY MENSAGEM DO PARAIBA LEGAL:  %s !!!", ApplyParaibaLegalText, TextParaibaLegalText},
    {kRegNotaLegal, ValueKind::Ordinary, kFlagReadSize, "LEITURA DO REGISTRY NOTA LEGAL: %.10s !!!",
     "ERRO: GRAVAÇÃO REGISTRY NOTA LEGAL:  %s !!!", "GRAVAÇÃO ok REGISTRY NOTA LEGAL:  %s !!!", ApplyNotaLegal,
     TextNotaLegal},
    {kRegParanaLegal, ValueKind::Ordinary, kFlagReadSize, "LEITURA DO REGISTRY PARANÁ LEGAL: %.10s !!!",
     "ERRO: GRAVAÇÃO REGISTRY PARANÁ LEGAL:  %s !!!", "GRAVAÇÃO ok REGISTRY PARANÁ LEGAL:  %s !!!",
     ApplyParanaLegal, TextParanaLegal},
    {kRegParanaLegalText, ValueKind::Ordinary, 110, "LEITURA DO REGISTRY MENSAGEM PARANÁ LEGAL: %.80s !!!",
     "ERRO: GRAVAÇÃO REGISTRY MENSAGEM DO PARANÁ LEGAL:  %s !!!",
     "GRAVAÇÃO ok REGISTRY MENSAGEM DO PARANA LEGAL:  %s !!!", ApplyParanaLegalText, TextParanaLegalText},
    {kRegSignWithEad, ValueKind::Ordinary, kFlagReadSize, "LEITURA DO REGISTRY Assinar EAD: %.10s !!!",
     "ERRO: GRAVAÇÃO REGISTRY Assinar EAD:  %s !!!", "GRAVAÇÃO ok REGISTRY Assinar EAD:  %s !!!",
     ApplySignWithEad, TextSignWithEad},
    {kRegRfd, ValueKind::Ordinary, kFlagReadSize, "LEITURA DO REGISTRY RFD: %.10s !!!",
     "ERRO: GRAVAÇÃO REGISTRY RFD:  %s !!!", "GRAVAÇÃO ok REGISTRY RFD:  %s !!!", ApplyRfd, TextRfd},
    {kRegSpeed115200, ValueKind::Ordinary, kFlagReadSize, "LEITURA DO REGISTRY Velocidade 115200: %.10s !!!",
     "ERRO: GRAVAÇÃO REGISTRY Velocidade 115200:  %s !!!", "GRAVAÇÃO ok REGISTRY Velocidade 115200:  %s !!!",
     ApplySpeed, TextSpeed},
    {kRegDrawer, ValueKind::Ordinary, kFlagReadSize, "LEITURA DO REGISTRY Gaveta: %.10s !!!",
     "ERRO: GRAVAÇÃO REGISTRY Gaverta:  %s !!!", "GRAVAÇÃO ok REGISTRY Gaveta:  %s !!!", ApplyDrawer, TextDrawer},
    {kRegDrawerControl, ValueKind::Ordinary, kFlagReadSize, "LEITURA DO REGISTRY Controla Gaveta: %.10s !!!",
     "ERRO: GRAVAÇÃO REGISTRY Controla Gaveta:  %s !!!", "GRAVAÇÃO ok REGISTRY Controla Gaveta:  %s !!!",
     ApplyDrawerControl, TextDrawerControl},
    {kRegFastText, ValueKind::Ordinary, kFlagReadSize, "LEITURA DO REGISTRY Texto Rapido: %.10s !!!",
     "ERRO: GRAVAÇÃO REGISTRY Texto Rapido:  %s !!!", "GRAVAÇÃO ok REGISTRY Texto Rapido:  %s !!!", ApplyFastText,
     TextFastText},
    {kRegConnectBack, ValueKind::Ordinary, kFlagReadSize, "LEITURA DO REGISTRY Conecta Back: %.10s !!!",
     "ERRO: GRAVAÇÃO REGISTRY Conecta Back:  %s !!!", "GRAVAÇÃO ok REGISTRY Conecta Back:  %s !!!",
     ApplyConnectBack, TextConnectBack},
};

// A registry path accepted by ValidateWorkPath, with its backslash, into a target of capacity
// bytes; false (with the error line) when it is refused or would not fit with its backslash.
bool AcceptRegistryPath(const char* value, char* target, size_t capacity, const char* errorLine) {
  // The length without the added backslash. With a capacity of 260, a path may have 259 characters
  // when it already ends with a backslash and 258 when it does not, which leaves one byte for the
  // NUL.
  size_t length = std::strlen(value);
  // The test for length 0 comes first so that value[length - 1] is not read before the start of
  // the text.
  bool needsBackslash = length == 0 || value[length - 1] != '\\';
  // ValidateWorkPath works on the disk: it creates the directories and a probe file. A refusal is
  // logged whatever label the caller asked for.
  if (!ValidateWorkPath(value) || length + (needsBackslash ? 1 : 0) >= capacity) {
    LogFormatted(errorLine, value);
    return false;
  }
  // The target is written only after acceptance, so a refused path leaves it as it was.
  std::memcpy(target, value, length);
  if (needsBackslash) target[length++] = '\\';
  target[length] = '\0';
  return true;
}

// An absent, empty or refused value leaves the path setting in force, and the later WriteBack then
// stores that setting under the label. A refused path is therefore replaced in the registry by the
// one in use.
void ReadPathValue(const RegistryValueRow& row, const char* wanted) {
  char value[kPathReadSize + 1];
  if (!ReadRegistryValue(row.label, value, row.readSize) || value[0] == '\0') return;
  if (row.kind == ValueKind::PathMfd) {
    // The buffer has the size of the setting it is copied to, which the copy by sizeof below
    // depends on.
    char accepted[kMfdDataPathSize];
    if (!AcceptRegistryPath(value, accepted, sizeof accepted,
                            "ERRO: LEITURA DO REGISTRY PATH MFD - FORMATO INCORRETO: %.300s !!!"))
      return;
    if (ForLabel(wanted, row.label)) LogFormatted(row.readingLine, value);
    std::memcpy(Settings().paths.mfdDataPath, accepted, sizeof accepted);
    return;
  }
  char accepted[kDataPathSize];
  if (!AcceptRegistryPath(value, accepted, sizeof accepted,
                          "ERRO: LEITURA DO REGISTRY PATH - FORMATO INCORRETO: %.300s !!!"))
    return;
  // These lines are written while dataPath still holds the previous directory.
  if (ForLabel(wanted, row.label)) {
    LogFormatted(row.readingLine, value);
    LogFormattedChar("DIRETÓRIO DO LOG SERÁ \"  %c:\\DUVRA  \"!!!", Settings().paths.localDrive);
  }
  std::memcpy(Settings().paths.dataPath, accepted, sizeof accepted);
  // Must follow the copy above, because the data files lie in dataPath and their names are built
  // from it. The loader's refresh comes after the names are settled.
  SettleDataFileNames();
  CurrentLoaderServices().refreshDataFiles();
}

// The log, spy and daily-log values are decided together, the spy flag stored once.
void ReadLogTrio(const char* wanted) {
  char log[kFlagReadSize + 1];
  char spy[kFlagReadSize + 1];
  char daily[kFlagReadSize + 1];
  // The results can be ignored because ReadRegistryValue leaves an empty buffer on failure, and an
  // empty text below means that the value has no say.
  ReadRegistryValue(kRegLog, log, kFlagReadSize);
  ReadRegistryValue(kRegSpy, spy, kFlagReadSize);
  ReadRegistryValue(kRegDailyLog, daily, kFlagReadSize);
  // Starting from the flag in force keeps it unchanged when none of the three values is present.
  int32_t spyFlag = Settings().logs.spyLogFlag;
  // The log value also sets the spy flag, as a default that the spy value below may override. With
  // the log "Sim" and no spy value the flag becomes 33554432; with the spy value "Não" it ends as
  // 0.
  if (log[0] != '\0') {
    Settings().logs.logMode = IsOn(log) ? 1 : 0;
    spyFlag = IsOn(log) ? kSpyLogSizeLimit : 0;
  }
  if (spy[0] != '\0') spyFlag = IsOn(spy) ? kSpyLogSizeLimit : 0;
  if (daily[0] != '\0') {
    Settings().logs.logDaily = IsOn(daily) ? 1 : 0;
    // Has to come after both decisions on the spy flag: the daily log turns a spy log that is on
    // into one without a size limit, but does not switch it on. Log "Não", spy "Sim" and daily
    // "Sim" take the flag through 0 and 33554432 to 1.
    if (IsOn(daily) && spyFlag != 0) spyFlag = 1;
  }
  Settings().logs.spyLogFlag = spyFlag;
  if (ForLabel(wanted, kRegLog)) LogFormatted("LEITURA DO REGISTRY LOG: %.10s !!!", log);
  if (ForLabel(wanted, kRegSpy)) LogFormatted("LEITURA DO REGISTRY Espiao: %.10s !!!", spy);
  if (ForLabel(wanted, kRegDailyLog)) LogFormatted("LEITURA DO REGISTRY Log Diario: %.10s !!!", daily);
}

void ReadOrdinaryValue(const RegistryValueRow& row, const char* wanted) {
  char value[kPathReadSize + 1];
  bool present;
  // The label is compared by address, which works because the table row holds the pointer to this
  // same array; a row built from an equal text elsewhere would not match. When the old label can
  // be read it wins over the current one.
  if (row.label == kRegParaibaLegal && ReadRegistryValue(kRegParaibaLegalOld, value, row.readSize)) {
    // The older name is taken over into the current one.
    DeleteRegistryValue(kRegParaibaLegalOld);
    // Only the old label is gone at this point. The value reaches the current label through the
    // setting, when WriteBack runs in the second pass.
    present = true;
  } else {
    present = ReadRegistryValue(row.label, value, row.readSize);
  }
  // An absent or empty value leaves the setting at what it was, and WriteBack later stores that.
  if (!present || value[0] == '\0') return;
  row.apply(value);
  if (ForLabel(wanted, row.label)) LogFormatted(row.readingLine, value);
}

// Stores one setting as text and runs what depends on it. allWritten is only ever cleared here, so
// the caller must start it at true; a failure does not stop the rows that follow.
void WriteBack(const RegistryValueRow& row, const char* wanted, bool& allWritten) {
  const char* text = row.text();
  bool written = WriteRegistryValue(row.label, text);
  // Failures are logged for each row, whatever label was asked for; successes only for the wanted
  // one.
  if (!written) {
    LogFormatted(row.errorLine, text);
    allWritten = false;
  } else if (ForLabel(wanted, row.label)) {
    LogFormatted(row.okLine, text);
  }
  // The steps for the data path run even when the registry write failed, since the path in the
  // settings is in force regardless. The directories come first, before the parameter file is
  // written.
  if (row.kind == ValueKind::Path) {
    CreatePathDirectories(Settings().paths.dataPath);
    WriteDeviceParameterFile();
    CurrentLoaderServices().refreshDataFiles();
  } else if (row.kind == ValueKind::PathMfd) {
    CreatePathDirectories(Settings().paths.mfdDataPath);
    // Unlike the steps for the data path, this one depends on the successful write.
    if (written) SyncDeviceDataDirectory();
  } else if (row.label == kRegApplicationId && written && ForLabel(wanted, row.label)) {
    if (TheDevice != nullptr) TheDevice->IdentifyApplication(Settings().options.applicationId);
  }
}

// Reads the key directly and neither uses nor changes Settings(), so it can be called before the
// settings are loaded. The -1 lets the caller tell a missing value from one that is off.
int32_t FlagOf(const char* label) {
  char value[kFlagReadSize + 1];
  if (!ReadRegistryValue(label, value, kFlagReadSize) || value[0] == '\0') return -1;
  return IsOn(value) ? 1 : 0;
}

}  // namespace

bool ReadRegistryValue(const char* label, char* buffer, int32_t size) {
  if (buffer == nullptr) return false;
  // Emptied before the remaining checks, so that each failure with a valid buffer leaves an empty
  // text. ReadLogTrio relies on this.
  buffer[0] = '\0';
  if (label == nullptr || size < 1) return false;
  platform::RegistryKey key;
  if (key.Open(platform::RegistryRoot::LocalMachine, kRegistrySettingsKey, platform::RegistryAccess::Read) !=
      platform::RegistryStatus::Ok)
    return false;
  if (key.QueryString(label, buffer, static_cast<uint32_t>(size)) != platform::RegistryStatus::Ok) {
    // Emptied again in case the failed query left something in the buffer.
    buffer[0] = '\0';
    return false;
  }
  // A registry string need not be stored with a terminating NUL, so one is forced at the end. This
  // is why the buffer needs size + 1 bytes.
  buffer[size] = '\0';
  return true;
}

// Writing below the machine-wide root normally needs administrative rights on Windows, so false is
// an ordinary outcome that callers must expect.
bool WriteRegistryValue(const char* label, const char* text) {
  if (label == nullptr || text == nullptr) return false;
  platform::RegistryKey key;
  if (key.Create(platform::RegistryRoot::LocalMachine, kRegistrySettingsKey) != platform::RegistryStatus::Ok)
    return false;
  // Both writes are attempted even when the first fails. False can thus also mean that the value
  // was stored and only the description was not.
  bool value = key.SetString(label, text) == platform::RegistryStatus::Ok;
  bool description = key.SetString(nullptr, kRegistryKeyDescription) == platform::RegistryStatus::Ok;
  return value && description;
}

// The key is opened, not created, so a missing key gives false just as a missing value does. The
// callers here ignore the result, since an old label is usually absent.
bool DeleteRegistryValue(const char* label) {
  if (label == nullptr) return false;
  platform::RegistryKey key;
  if (key.Open(platform::RegistryRoot::LocalMachine, kRegistrySettingsKey, platform::RegistryAccess::Write) !=
      platform::RegistryStatus::Ok)
    return false;
  return key.DeleteValue(label) == platform::RegistryStatus::Ok;
}

// The first pass finishes all reading before the second writes anything. Values missing from the
// registry are thereby created from the settings in force: without a stored drawer value,
// drawerDisabled keeps its initial 0 and "Sim" is written.
bool ApplyRegistrySettings(const char* label) {
  bool trioRead = false;
  for (const RegistryValueRow& row : kRegistryValues) {
    switch (row.kind) {
      case ValueKind::Path:
      case ValueKind::PathMfd:
        ReadPathValue(row, label);
        break;
      case ValueKind::LogTrio:
        // Three rows share this kind, but one call reads all three values, so only the first row
        // triggers it.
        if (!trioRead) ReadLogTrio(label);
        trioRead = true;
        break;
      case ValueKind::Ordinary:
        ReadOrdinaryValue(row, label);
        break;
    }
  }
  bool allWritten = true;
  for (const RegistryValueRow& row : kRegistryValues) WriteBack(row, label, allWritten);
  return allWritten;
}

bool ValidateWorkPath(const char* directory) {
  if (directory == nullptr) return false;
  // The scan is bounded, so a text of 260 characters or more is refused without looking for its
  // end.
  size_t length = strnlen(directory, kProbePathSize);
  if (length == 0 || length >= kProbePathSize) return false;
  // Characters no directory name can hold, and a colon anywhere but after a drive letter.
  for (size_t k = 0; k < length; ++k) {
    // strchr would also match the terminating NUL, but the loop stops at length and never passes
    // it one. Only the position of a colon is tested: "C:\A" has it at index 1 and passes, "AB:\X"
    // has it at index 2 and is refused.
    if (std::strchr("<>|\"*?", directory[k]) != nullptr || (directory[k] == ':' && k != 1)) return false;
  }
  // The extra 32 bytes hold the added backslash and the probe name. The longest case is 259 + 1 +
  // 12 characters and a NUL, 273 of 292 bytes.
  char probe[kProbePathSize + 32];
  std::memcpy(probe, directory, length);
  // length now counts the backslash, so probe + length is where each attempt writes its file name
  // over the last one.
  if (probe[length - 1] != '\\') probe[length++] = '\\';
  probe[length] = '\0';
  // Kept between calls, so that two calls within the same clock tick still try different names.
  static uint32_t probeCounter = 0;
  // A name of our own, created exclusively: an existing file of that name is left alone and
  // another name is tried.
  for (int attempt = 0; attempt < 16; ++attempt) {
    // The unsigned arithmetic wraps, and the low 20 bits give the five hexadecimal digits. With
    // tick 0 and counter 1 the tag is 40503, which gives "vtx09E37.tmp". As 40503 is odd,
    // successive counters in one tick give different digits.
    uint32_t tag = platform::TickCount() * 2654435761u + ++probeCounter * 40503u;
    FormatText(probe + length, sizeof probe - length, "vtx%05X.tmp", tag & 0xFFFFF);
    // Directories created here stay, even when the check fails afterwards.
    if (!CreatePathDirectories(probe)) return false;
    platform::FileHandle h = platform::FileOpen(probe, platform::kAccessReadWrite, platform::kShareNone,
                                                platform::FileDisposition::CreateNew);
    if (h == platform::kInvalidFile) {
      // A file already bearing the name is the only reason to try again. Any other failure, such
      // as missing rights, would hit the next name too and ends the check at once.
      if (platform::PathIsFile(probe)) continue;
      return false;
    }
    platform::FileCloseRaw(h);
    // Opening the closed file a second time shows that a file left in the directory can be used
    // again, not merely created.
    platform::FileHandle again = platform::FileOpen(probe, platform::kAccessReadWrite,
                                                    platform::kShareRead | platform::kShareWrite,
                                                    platform::FileDisposition::OpenExisting);
    bool usable = again != platform::kInvalidFile;
    if (usable) platform::FileCloseRaw(again);
    // The probe is deleted whether or not it could be reopened; the result tells only of the
    // reopening.
    platform::FileDelete(probe);
    return usable;
  }
  // Reached only when all sixteen names were taken.
  return false;
}

// Each of these calls opens the key anew, so it returns what is stored at that moment and not what
// ApplyRegistrySettings loaded earlier.
int32_t RegistryLogFlag() { return FlagOf(kRegLog); }
int32_t RegistrySpyFlag() { return FlagOf(kRegSpy); }
int32_t RegistryDailyLogFlag() { return FlagOf(kRegDailyLog); }
int32_t RegistrySpeedFlag() { return FlagOf(kRegSpeed115200); }
