// The registry API: short keys mapped to the store's value labels, the value normalised by the
// key's rule, written and brought into force; the defaults; the report of one run-time value.
#include "operations/settings/registry_api.h"

#include <cstdio>
#include <cstring>

#include "device/device_facade.h"
#include "frame/frame_device.h"
#include "frame/result_mapping.h"
#include "operations/operation_log.h"
#include "operations/sale/sale_document_core.h"
#include "operations/settings/connection_settings.h"
#include "operations/settings/setting_texts.h"
#include "registry/registry_settings.h"
#include "settings/settings.h"
#include "support/text_helpers.h"

namespace {

// Maps a caller's short key to a label in the settings store, turns the value into the text that
// key's rule allows, writes it and applies the settings again so that it takes effect. Changes go
// through Registry_AlteraRegistry: the one-key operations reach it by SetByKey, and
// Registry_Default runs a table of steps through it. Registry_RetornaValor goes the other way and
// formats its answer from the in-memory settings after a refresh. The operations share LastError,
// which gives the cause beside the returned code, and MuteCallLog, held at 1 while one operation
// calls another.
constexpr int kKeyCut = 10;
// Longest key or value taken from a caller. Buffers add one byte for the terminator, and longer
// input is cut, not refused.
constexpr size_t kArgumentSize = 387;
constexpr size_t kMessageMax = 80;
constexpr size_t kApplicationMax = 120;
constexpr size_t kPathMax = 260;
constexpr size_t kReportedPathMax = 50;
constexpr int32_t kSpeedIndex115200 = 5;

const char kOn[] = "Sim";
const char kOff[] = "Não";
// Used by the Paraná flag alone; the other flags are switched off with the accented text.
const char kOffPlain[] = "Nao";

const char kNullKey[] = "ERRO: CODIGO  4 =  CHAVE NÃO PODE SER NULL";

// What a short key selects.
enum class Key {
  // No rule matched. Both the change and the report answer it with -4 before any label is looked
  // up.
  None,
  PathMfd,
  ManiaText,
  MinasText,
  ParaibaText,
  ParanaText,
  DailyLog,
  DrawerControl,
  ConnectBack,
  Path,
  ReportedPath,  // "LPa": the data path without the length limit (reports only)
  Daylight,
  Log,
  AutoZ,
  Application,
  CupomMania,
  Spy,
  SignEad,
  Rfd,
  Drawer,
  MinasLegal,
  ParaibaLegal,
  NotaLegal,
  ParanaLegal,
  FastText,
  Speed,
};

struct WholeKey {
  const char* text;
  Key key;
};
// Compared with the key already cut to 10 characters, so an entry longer than that could never
// match. This is why "MensPBLega" stands for "MensPBLegal".
const WholeKey kWholeKeys[] = {
    {"MensMania", Key::ManiaText},   {"MensLegal", Key::MinasText}, {"MensPBLega", Key::ParaibaText},
    {"MensPRLega", Key::ParanaText}, {"LogD", Key::DailyLog},       {"GAV2", Key::DrawerControl},
    {"BACK", Key::ConnectBack},
};
// Three letters decide, so "Zaut", "Zauto" and "ZAutomatica" all select the automatic Z. A new
// entry must not share its three letters with "Pat" or with another prefix, since the first match
// wins.
const WholeKey kPrefixKeys[] = {
    {"Ver", Key::Daylight},    {"Log", Key::Log},          {"ZAu", Key::AutoZ},
    {"Apl", Key::Application}, {"MAN", Key::CupomMania},   {"Esp", Key::Spy},
    {"Ass", Key::SignEad},     {"RFD", Key::Rfd},          {"Gav", Key::Drawer},
    {"LEG", Key::MinasLegal},  {"PBL", Key::ParaibaLegal}, {"NOT", Key::NotaLegal},
    {"PRL", Key::ParanaLegal}, {"RAP", Key::FastText},     {"115", Key::Speed},
};

// The key rules, in their order: whole keys first, then the first three letters; case ignored.
Key MatchKey(const char* key, bool forReport) {
  // The cut lets long spellings match the table: "MensPRLegal" becomes "MensPRLega". The price is
  // that keys differing only after the tenth character are the same here, which is why
  // ApplicationPart needs the uncut key.
  char cut[kKeyCut + 1];
  CopyBounded(cut, key, kKeyCut);
  // Has to come before the "Pat" prefix below, which would otherwise take "PathMFD" as the plain
  // data path.
  if (CompareNoCase(cut, "PathMFD") == 0) return Key::PathMfd;
  // Exact matches go before the prefixes because some overlap: "LogD" would fall to "Log" and
  // "GAV2" to "Gav". Only the exact text counts, so "LogDiario" still ends at "Log".
  for (const WholeKey& whole : kWholeKeys)
    if (CompareNoCase(cut, whole.text) == 0) return whole.key;
  if (CompareNoCaseN(cut, "Pat", 3) == 0) return Key::Path;
  // Recognised in reports only; a change with this key ends as not identified.
  if (forReport && CompareNoCaseN(cut, "LPa", 3) == 0) return Key::ReportedPath;
  for (const WholeKey& prefix : kPrefixKeys)
    if (CompareNoCaseN(cut, prefix.text, 3) == 0) return prefix.key;
  return Key::None;
}

// The application identification's second and third parts are named by the whole key, which is
// longer than the cut one.
int ApplicationPart(const char* key) {
  if (CompareNoCase(key, "AplMensagem2") == 0) return 2;
  if (CompareNoCase(key, "AplMensagem3") == 0) return 3;
  return 1;
}

// Gives the store's label for a key, or null for None. The switch has no default, so a new key
// needs its own case here as well as in the tables.
const char* LabelOf(Key key) {
  switch (key) {
    case Key::PathMfd:
      return kRegPathMfd;
    case Key::ManiaText:
      return kRegCupomManiaText;
    case Key::MinasText:
      return kRegMinasLegalText;
    case Key::ParaibaText:
      return kRegParaibaLegalText;
    case Key::ParanaText:
      return kRegParanaLegalText;
    case Key::DailyLog:
      return kRegDailyLog;
    case Key::DrawerControl:
      return kRegDrawerControl;
    case Key::ConnectBack:
      return kRegConnectBack;
    case Key::Path:
    case Key::ReportedPath:
      return kRegPath;
    case Key::Daylight:
      return kRegDaylightSaving;
    case Key::Log:
      return kRegLog;
    case Key::AutoZ:
      return kRegAutoZ;
    case Key::Application:
      return kRegApplicationId;
    case Key::CupomMania:
      return kRegCupomMania;
    case Key::Spy:
      return kRegSpy;
    case Key::SignEad:
      return kRegSignWithEad;
    case Key::Rfd:
      return kRegRfd;
    case Key::Drawer:
      return kRegDrawer;
    case Key::MinasLegal:
      return kRegMinasLegal;
    case Key::ParaibaLegal:
      return kRegParaibaLegal;
    case Key::NotaLegal:
      return kRegNotaLegal;
    case Key::ParanaLegal:
      return kRegParanaLegal;
    case Key::FastText:
      return kRegFastText;
    case Key::Speed:
      return kRegSpeed115200;
    case Key::None:
      break;
  }
  return nullptr;
}

// The first character alone decides: "Sim", "s" and "10" are on, while "0", "2", "Não" and the
// empty text are off.
bool IsOnText(const char* value) {
  return value[0] == 'S' || value[0] == 's' || value[0] == '1';
}

// True for the mark alone; "<B>Texto" is an ordinary text and is written as given.
bool IsBoldMark(const char* value) {
  return std::strcmp(value, "<B>") == 0 || std::strcmp(value, "<b>") == 0;
}

// A programme text: the value (at most 80 characters), the default when empty, and the default
// after a bare bold mark (the trimmed texts write the mark in upper case).
void ProgrammeText(char* text, size_t size, const char* value, const char* defaultText, bool trimmed) {
  // The cut to 80 comes before the trimming, so leading blanks use up part of the 80. A default
  // added after the mark is not cut by this limit.
  char taken[kMessageMax + 1];
  CopyBounded(taken, value, kMessageMax);
  // Decides what blanks mean: a value of blanks alone becomes empty and takes the default when
  // trimmed, but is kept as a text of blanks when not.
  if (trimmed) Trim(taken, taken);
  if (taken[0] == '\0')
    std::snprintf(text, size, "%s", defaultText);
  else if (IsBoldMark(taken))
    std::snprintf(text, size, "%s%s", trimmed ? "<B>" : taken, defaultText);
  else
    std::snprintf(text, size, "%s", taken);
}

// The path to write: the value, or the key's default when it is empty.
void PathValue(char* path, size_t size, const char* value, bool mfd) {
  // An empty value falls back to the configured work path, and without one to the root of the
  // local drive: drive D gives "D:\" for both keys.
  const PathSettings& paths = Settings().paths;
  if (value[0] != '\0') {
    std::snprintf(path, size, "%s", value);
  } else if (paths.workPath[0] != '\0') {
    std::snprintf(path, size, "%s", paths.workPath);
  } else if (mfd) {
    std::snprintf(path, size, "%c:\\", paths.localDrive);
  } else {
    std::snprintf(path, size, "c:\\");
    path[0] = paths.localDrive;
  }
}

// The text the key's rule writes; false (with its line and LastError) when a path is refused.
bool BuildText(Key key, const char* whole, const char* value, char* text, size_t size) {
  bool empty = value[0] == '\0';
  // The common on/off text. An empty value means off, so a key whose empty value means something
  // else has to test for it itself, as the drawer control does.
  const char* flag = empty ? kOff : (IsOnText(value) ? kOn : kOff);
  switch (key) {
    case Key::PathMfd:
    case Key::Path: {
      char path[kArgumentSize + 1];
      PathValue(path, sizeof path, value, key == Key::PathMfd);
      // The check sees the path before the cut to 260 and before the final backslash is added. On
      // refusal the line and LastError are set here, and the caller only returns -2 with nothing
      // written.
      if (!ValidateWorkPath(path)) {
        LogTextLine(key == Key::PathMfd ? "ERRO: CODIGO 2 = PATH MFD INCORRETA"
                                        : "ERRO: CODIGO 2 = PATH INCORRETA");
        LastError = -2;
        return false;
      }
      // The buffer holds 388 bytes, so index 260 is always inside it. The cut must precede the
      // length below, which looks for the backslash at the new end.
      path[kPathMax] = '\0';
      size_t length = std::strlen(path);
      // Exactly one backslash is added when missing: "C:\dados" becomes "C:\dados\" and
      // "C:\dados\" stays. The length test keeps an empty path from reading before the buffer.
      std::snprintf(text, size, "%s%s", path, length > 0 && path[length - 1] == '\\' ? "" : "\\");
      return true;
    }
    case Key::ManiaText:
      ProgrammeText(text, size, value, kCupomManiaDefault, false);
      return true;
    case Key::MinasText:
      ProgrammeText(text, size, value, kMinasLegalDefault, false);
      return true;
    case Key::ParaibaText:
      ProgrammeText(text, size, value, kParaibaLegalDefault, true);
      return true;
    case Key::ParanaText:
      ProgrammeText(text, size, value, kParanaLegalDefault, true);
      return true;
    case Key::DrawerControl:
      // Here an empty value means on, the opposite of the common flag; "0" still gives off.
      std::snprintf(text, size, "%s", empty ? kOn : flag);
      return true;
    case Key::Application:
      if (empty) {
        // An empty value writes two blanks in place of the identification, even under the keys for
        // parts 2 and 3, because this test comes first.
        std::snprintf(text, size, "  ");
      } else if (ApplicationPart(whole) != 1) {
        // The part is added after what the identification holds, the whole cut to 120.
        std::snprintf(text, size, "%.120s %.120s", Settings().options.applicationId, value);
        // Two parts of 120 and the blank between them can reach 241 characters; this brings the
        // joined text back to 120, dropping the end of the newest part.
        text[kApplicationMax] = '\0';
      } else {
        std::snprintf(text, size, "%.120s", value);
      }
      return true;
    case Key::CupomMania:
      // On is tested first, so "12" is on. After that a '2' anywhere selects the second level:
      // both "2" and "02" give it.
      std::snprintf(text, size, "%s",
                    IsOnText(value) ? kOn : (std::strchr(value, '2') != nullptr ? "2  " : kOff));
      return true;
    case Key::ParaibaLegal:
    case Key::NotaLegal:
      // Stricter than the rule above: the '2' must be the first character, so "02" is off here.
      std::snprintf(text, size, "%s", IsOnText(value) ? kOn : (value[0] == '2' ? "2" : kOff));
      return true;
    case Key::ParanaLegal:
      // On or off, as the store keeps it.
      std::snprintf(text, size, "%s", IsOnText(value) ? kOn : kOffPlain);
      return true;
    default:
      // The remaining keys are plain switches.
      std::snprintf(text, size, "%s", flag);
      return true;
  }
}

int32_t SetByKey(const char* key, const char* value) {
  // The mute is cleared afterwards, not restored to its earlier value. Code that keeps its own
  // mute over several changes must therefore call Registry_AlteraRegistry directly, as
  // Registry_Default does.
  MuteCallLog = 1;
  int32_t result = Registry_AlteraRegistry(key, value);
  MuteCallLog = 0;
  return FinishQuery(result);
}

// A one-key operation: its call line (the value, or its first character), then the change.
int32_t OneKey(const char* format, const char* key, const char* value) {
  // The format must hold exactly one %s. The value is passed on untouched, null included, which
  // the change treats as empty.
  LogCallLine(format, ShownText(value));
  return SetByKey(key, value);
}

int32_t OneKeyChar(const char* format, const char* key, const char* value) {
  // The format must hold exactly one %c; a null or empty value is shown as a blank. Only the log
  // line is shortened, and the whole value goes to the change.
  LogCallLine(format, value != nullptr && value[0] != '\0' ? value[0] : ' ');
  return SetByKey(key, value);
}

// A path for a report: trailing blanks dropped and, from 3 characters on, a final backslash.
void ReportedPath(char* answer, size_t size, const char* path) {
  std::snprintf(answer, size, "%s", path);
  TrimReportedPath(answer);
}

char Bit(bool on) {
  return on ? '1' : '0';
}

// Anything above 1 is reported as '2', and zero or a negative number as '0'.
char TwoLevel(int32_t flag) {
  if (flag == 1) return '1';
  return flag > 1 ? '2' : '0';
}

// Only the low four bits choose the second level: 2 and 18 (16 + 2) both give '2', while 3 and 16
// give '1' and 0 gives '0'.
char ManiaLevel(int32_t flag) {
  if ((flag & 15) == 2) return '2';
  return Bit(flag != 0);
}

}  // namespace

int32_t Registry() {
  LastError = 0;
  LogCallLine("função:  ECF_Registry()");
  if (ApplyRegistrySettings(nullptr)) return FinishQuery(1);
  LastError = -2;
  return FinishQuery(-8);
}

int32_t Registry_AlteraRegistry(const char* key, const char* value) {
  LastError = 0;
  LogCallLine("função:  ECF_Registry_AlteraRegistry(\"%s\",\"%s\")", ShownText(key), ShownText(value));
  // Must come before the copies below, which read the key. A null value, in contrast, is accepted
  // as empty.
  if (key == nullptr) {
    LogTextLine(kNullKey);
    LastError = -4;
    return FinishQuery(-4);
  }
  char valueCopy[kArgumentSize + 1];
  char keyCopy[kArgumentSize + 1];
  CopyBounded(valueCopy, value != nullptr ? value : "", kArgumentSize);
  CopyBounded(keyCopy, key, kArgumentSize);
  Key matched = MatchKey(keyCopy, false);
  if (matched == Key::None) {
    LogTextLine("ERRO: CODIGO  4 =  as 4 primeiras letras da CHAVE NÃO IDENTIFICADAS");
    LastError = -4;
    return FinishQuery(-4);
  }
  char text[2 * kArgumentSize];
  if (!BuildText(matched, keyCopy, valueCopy, text, sizeof text)) return FinishQuery(-2);
  // The printer is commanded only when the speed is being switched on and the link is not at
  // 115200 already; switching the key off sends nothing.
  if (matched == Key::Speed && std::strcmp(text, kOn) == 0 && LinkSpeedIndex() != kSpeedIndex115200) {
    DeviceFacade* device = frame_device::Device();
    // The device's result is left in LastError and does not stop the change: the value is still
    // written to the store below, as it is when there is no device.
    if (device != nullptr) LastError = device->ConfigurarECF(0, 115200, 1, 1, 0, 0);
  }
  const char* label = LabelOf(matched);
  // The store is written before the settings are applied, because applying receives only the label
  // and not the new text.
  if (!WriteRegistryValue(label, text)) {
    LogTextLine("ERRO: CODIGO  4 = ERRO DO SISTEMA - CHAVE NÃO ALTERADA");
    LastError = -4;
    return FinishQuery(-4);
  }
  // On -8 the new text is already in the store; only bringing it into force failed.
  return FinishQuery(ApplyRegistrySettings(label) ? 1 : -8);
}

int32_t Registry_Default() {
  struct Step {
    const char* key;
    const char* value;
  };
  // The drive is passed as a value, "C:" for drive C, and ends as "C:\". An empty value would let
  // a configured work path take its place.
  char drive[3] = {Settings().paths.localDrive, ':', '\0'};
  // The daily log is reached by its whole key, so that the default switches it and not the log.
  const Step steps[] = {
      {"Path", drive},
      {"Log", "0"},
      {"Zauto", "0"},
      {"Aplic", ""},
      {"MANIA", "0"},
      {"Espiao", "0"},
      {"Assinar", "0"},
      {"LogD", "0"},
      {"RFD", "1"},
      {"Gaveta", "1"},
      {"115200", "0"},
      {"Gav2", "1"},
      {"Back", "0"},
      {"RAPido", "0"},
      {"MensMania", kCupomManiaDefault},
      {"LEGAL", "0"},
      {"MensLegal", kMinasLegalDefault},
      {"PBLEGAL", "0"},
      {"MensPBLegal", kParaibaLegalDefault},
      {"NOTALEGAL", "0"},
      {"PRLEGAL", "0"},
      {"MensPRLegal", kParanaLegalDefault},
  };
  // Written before the mute is set and before the "Log" step switches the log off.
  LogCallLine("função:  ECF_Registry_Default() - LOG SERÁ DESABILITADO");
  MuteCallLog = 1;
  int32_t first = 1;
  int32_t firstError = 0;
  // Every step runs even after a failure. The MFD path and daylight saving have no step, so they
  // keep their values.
  for (const Step& step : steps) {
    int32_t result = Registry_AlteraRegistry(step.key, step.value);
    // Each change begins by clearing LastError, so the first failure's code is saved with its
    // result and put back after the loop; later failures are not reported.
    if (result != 1 && first == 1) {
      first = result;
      firstError = LastError;
    }
  }
  MuteCallLog = 0;
  if (first != 1) LastError = firstError;
  return FinishQuery(first);
}

int32_t Registry_RetornaValor(const char* any, const char* key, char* answer) {
  // No label equals a short key: every stored value is read and written back without its lines.
  if (!ApplyRegistrySettings(key != nullptr ? key : "")) return FinishQuery(-8);
  if (key == nullptr) {
    LogTextLine(kNullKey);
    LastError = -4;
    return FinishQuery(-4);
  }
  if (answer == nullptr) {
    LogTextLine("ERRO: CODIGO  4 =  VALOR DA CHAVE NÃO PODE SER NULL");
    LastError = -4;
    return FinishQuery(-2);
  }
  const ProcessSettings& s = Settings();
  const ConsumerProgrammes& programmes = s.programmes.consumerProgramFlags;
  // Starts filled with zeros, so a case that sets one character leaves a terminated text for the
  // log line below.
  char text[kPathMax + 1] = "";
  // The number of characters copied to the caller. One suits the flags; the text cases must set it
  // to their own length.
  size_t width = 1;
  switch (MatchKey(key, true)) {
    case Key::PathMfd:
      ReportedPath(text, sizeof text, s.paths.mfdDataPath);
      width = std::strlen(text);
      break;
    case Key::ManiaText:
      std::snprintf(text, sizeof text, "%s", s.programmes.cupomManiaText);
      width = std::strlen(text);
      break;
    case Key::MinasText:
      std::snprintf(text, sizeof text, "%s", s.programmes.minasLegalText);
      width = std::strlen(text);
      break;
    case Key::ParaibaText:
      std::snprintf(text, sizeof text, "%s", s.programmes.paraibaLegalText);
      width = std::strlen(text);
      break;
    case Key::ParanaText:
      std::snprintf(text, sizeof text, "%s", s.programmes.paranaLegalText);
      width = std::strlen(text);
      break;
    case Key::DailyLog:
      text[0] = Bit((s.logs.logDaily & 1) != 0);
      break;
    case Key::DrawerControl:
      text[0] = Bit(s.options.drawerControl == 1);
      break;
    case Key::ConnectBack:
      text[0] = Bit(s.options.connectBack == 1);
      break;
    case Key::Path:
      ReportedPath(text, sizeof text, s.paths.dataPath);
      width = std::strlen(text);
      // Measured after the path has been put in its reported form, so a final backslash counts
      // towards the 50. The key "LPa" returns the same path without this limit.
      if (width > kReportedPathMax) {
        LogTextLine("ERRO: STRING DA PATH EXCEDE 50 CARACTERES - USE ECF_Registry_Path()");
        LastError = -4;
        return FinishQuery(-2);
      }
      break;
    case Key::ReportedPath:
      ReportedPath(text, sizeof text, s.paths.dataPath);
      width = std::strlen(text);
      break;
    case Key::Daylight:
      // Only a positive setting counts as on; a negative one is reported as '0'.
      text[0] = Bit(s.options.daylightSavingSetting > 0);
      break;
    case Key::Log:
      text[0] = Bit(s.logs.logMode != 0);
      break;
    case Key::AutoZ:
      text[0] = Bit(s.options.autoZFlag != 0);
      break;
    case Key::CupomMania:
      text[0] = ManiaLevel(programmes.cupomMania);
      break;
    case Key::MinasLegal:
      text[0] = Bit(programmes.minasLegal != 0);
      break;
    case Key::ParaibaLegal:
      text[0] = TwoLevel(programmes.paraibaLegal);
      break;
    case Key::ParanaLegal:
      text[0] = TwoLevel(programmes.paranaLegal);
      break;
    case Key::NotaLegal:
      text[0] = ManiaLevel(programmes.notaLegal);
      break;
    case Key::Application: {
      int part = ApplicationPart(key);
      const char* id = s.options.applicationId;
      size_t length = std::strlen(id);
      // The 120 characters of the identification are reported as fields of 42, 42 and 36, starting
      // at 0, 42 and 84.
      size_t from = part == 1 ? 0 : (part == 2 ? 42 : 84);
      width = part == 3 ? 36 : 42;
      // The field is padded with blanks to its full width. The offset test keeps a short
      // identification from being read past its end: with 30 characters held, part 2 is 42 blanks.
      std::snprintf(text, sizeof text, "%-*.*s", static_cast<int>(width), static_cast<int>(width),
                    from < length ? id + from : "");
      break;
    }
    case Key::Spy:
      text[0] = Bit(s.logs.spyLogFlag > 0);
      break;
    case Key::SignEad:
      text[0] = Bit((s.options.signWithEad & 1) != 0);
      break;
    case Key::Rfd:
      text[0] = Bit(s.options.rfdEnabled != 0);
      break;
    case Key::Drawer:
      // The setting is held inverted, as "disabled", so 1 is reported as '0' and any other number
      // as '1'.
      text[0] = s.options.drawerDisabled == 1 ? '0' : '1';
      break;
    case Key::FastText:
      text[0] = Bit(s.link.fastText == 1);
      break;
    case Key::Speed:
      text[0] = Bit(s.link.speed115200 == 1);
      break;
    case Key::None:
      LogTextLine("ERRO: CODIGO  4 =  CHAVE NÃO IDENTIFICADA");
      LastError = -4;
      return FinishQuery(-4);
  }
  // For an empty text the one character copied is the zero that starts the buffer.
  if (width == 0) width = 1;  // an empty text still takes its one character
  std::memcpy(answer, text, width);
  // Without this option the answer has no terminator and the caller must know the width. With it,
  // the caller's buffer needs one byte more than the text.
  if (g_nulTerminateOutputs) answer[width] = '\0';
  LogCallLine("função:  ECF_Registry_RetornaValor(\"%s\",\"%s\",\"%s\")", ShownText(any), key, text);
  return FinishQuery(1);
}

int32_t Registry_Path(const char* v) {
  return OneKey("função:  ECF_Registry_Path(\"%s\")", "Path", v);
}
int32_t Registry_PathMFD(const char* v) {
  return OneKey("função:  ECF_Registry_PathMFD(\"%s\")", "PathMFD", v);
}
int32_t Registry_ZAutomatica(const char* v) {
  return OneKey("função:  ECF_Registry_ZAutomatica(\"%s\")", "Zaut", v);
}
int32_t Registry_Verao(const char* v) {
  return OneKeyChar("função:  ECF_Registry_Verao(\"%c\")", "Verão", v);
}
int32_t Registry_Log(const char* v) {
  return OneKeyChar("função:  ECF_Registry_Log(\"%c\")", "Log", v);
}
int32_t Registry_AplMensagem1(const char* v) {
  return OneKey("função:  ECF_Registry_AplMensagem1(\"%s\")", "Aplic", v);
}
int32_t Registry_AplMensagem2(const char* v) {
  // Joins the parts here and writes them under the first part's key. Unlike the key
  // "AplMensagem2", an empty or null value therefore does not blank the identification: the joined
  // text is never empty, as it holds at least the blank.
  LogCallLine("função:  ECF_Registry_AplMensagem2(\"%s\")", ShownText(v));
  char joined[2 * kApplicationMax + 2];
  std::snprintf(joined, sizeof joined, "%.120s %.120s", Settings().options.applicationId,
                v != nullptr ? v : "");
  joined[kApplicationMax] = '\0';
  return SetByKey("Aplic", joined);
}
int32_t Registry_CupomMania(const char* v) {
  return OneKey("função:  ECF_Registry_CupomMania(\"%s\")", "MANIA", v);
}
int32_t Registry_MensagemMania(const char* v) {
  return OneKey("função:  ECF_Registry_MensagemMania(\"%s\")", "MensMania", v);
}
int32_t Registry_MinasLegal(const char* v) {
  return OneKey("função:  ECF_Registry_MinasLegal(\"%s\")", "LEGAL", v);
}
int32_t Registry_MensagemLegal(const char* v) {
  return OneKey("função:  ECF_Registry_MensagemLegal(\"%s\")", "MensLegal", v);
}
int32_t Registry_ParaibaLegal(const char* v) {
  return OneKey("função:  ECF_Registry_ParaibaLegal(\"%s\")", "PBLEGAL", v);
}
int32_t Registry_MensagemParaibaLegal(const char* v) {
  return OneKey("função:  ECF_Registry_MensagemParaibaLegal(\"%s\")", "MensPBLegal", v);
}
int32_t Registry_NotaLegal(const char* v) {
  return OneKey("função:  ECF_Registry_NotaLegal(\"%s\")", "NOTALEGAL", v);
}
int32_t Registry_ParanaLegal(const char* v) {
  return OneKey("função:  ECF_Registry_ParanaLegal(\"%s\")", "PRLEGAL", v);
}
int32_t Registry_MensagemParanaLegal(const char* v) {
  return OneKey("função:  ECF_Registry_MensagemParanaLegal(\"%s\")", "MensPRLegal", v);
}
int32_t Registry_Espiao(const char* v) {
  return OneKey("função:  ECF_Registry_Espiao(\"%s\")", "Espiar", v);
}
int32_t Registry_AssinarEAD(const char* v) {
  return OneKey("função:  ECF_Registry_AssinarEAD(\"%s\")", "Assinar", v);
}
int32_t Registry_LogDiario(const char* v) {
  LogCallLine("função:  ECF_Registry_LogDiario(\"%s\")", ShownText(v));
  // Tested before SetByKey, which sets the mute and then clears it.
  if (MuteCallLog != 1) LogTextLine("Verifique se o Log nao ira' continuar em outro arquivo");
  // The whole key of the daily log: the key "LogDiario" would select the log itself.
  return SetByKey("LogD", v);
}
int32_t Registry_RFD(const char* v) {
  return OneKey("função:  ECF_Registry_RFD(\"%s\")", "RFD", v);
}
int32_t Registry_Gaveta(const char* v) {
  return OneKey("função:  ECF_Registry_Gaveta(\"%s\")", "Gaveta", v);
}
int32_t Registry_Veloc115200(const char* v) {
  return OneKey("função:  ECF_Registry_Veloc115200(\"%s\")", "115200", v);
}
int32_t Registry_ControlaGaveta(const char* v) {
  return OneKey("função:  ECF_Registry_ControlaGaveta(\"%s\")", "Gav2", v);
}
int32_t Registry_TextoRapido(const char* v) {
  return OneKey("função:  ECF_Registry_TextoRapido(\"%s\")", "rapido", v);
}
int32_t Registry_ConectaBack(const char* v) {
  return OneKey("função:  ECF_Registry_ConectaBack(\"%s\")", "back", v);
}
