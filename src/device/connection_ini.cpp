// DVC.INI: the reader that fills the device's connection settings, the writer that puts them
// back through a work copy and a backup, and the calling program's directory.
#include "device/connection_ini.h"

#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>

#include "platform/files.h"
#include "platform/module.h"
#include "settings/settings.h"
#include "support/byte_stream.h"
#include "support/config_text.h"
#include "support/file_stream.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

char ApplicationDirectory[kApplicationDirectoryLength + 1] = {};

// The reader clears the settings bytewise and the device may copy them whole.
static_assert(std::is_trivially_copyable<ConnectionSettings>::value,
              "ConnectionSettings must stay plain bytes");

namespace {

std::mutex applicationDirectoryLock;
bool applicationDirectorySet = false;

// Longest line looked at; the rest of a longer line is dropped.
constexpr int32_t kLineSize = 1024;
// Open mode of the reader: read access, others may read and write meanwhile.
constexpr uint32_t kReadMode = kFileModeRead | kFileShareReadWrite;

constexpr const char* kDefaultCharCode = "ISO-8859-1";
constexpr const char* kOtherCharCode = "UTF-16";
constexpr const char* kDefaultParameterFileName = "PADRÃO";
constexpr const char* kDetectText = "DETECTAR";
// Written in place of an empty DIRETORIO= after the program's drive letter.
constexpr const char* kDefaultWorkDirectory = ":\\DUVRA\\";

// Name parts that give the backup, work and rewritten names of the file.
constexpr const char* kIniPart = ".ini";
constexpr const char* kBackupPart = ".~ni";
constexpr const char* kWorkPart = ".tmp";
constexpr const char* kRewrittenPart = ".Ini";

// Speed codes by the value's prefix: first the link's own rate words, then the rates with a
// thousands point. The third list gives back the dotted rates that the writer produces for
// codes 6 to 8, so that a file written by the library reads back to the same speed.
const char* const kSpeedWords[] = {"DETECTAR", "9600",    "19200",   "38400",   "57600",
                                   "115200",   "230400L", "460800L", "921600L", nullptr};
const char* const kDottedSpeedWords[] = {"DETECTAR", "9.600",   "19.200",  "38.400",
                                         "57.600",   "115.200", "256.000", nullptr};
const char* const kHighDottedSpeedWords[] = {"230.400", "460.800", "921.600", nullptr};
constexpr int32_t kFirstHighSpeedCode = 6;

// The link's rate of each speed code (the code is the position).
const int32_t kBaudOfSpeedCode[] = {0, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
constexpr int32_t kSpeedCodeCount = 9;

const char* const kCharCodes[] = {"ISO-8859-1", "UTF-8", "UTF-16", "UTF-32", nullptr};

enum class Section : uint8_t { kNone, kCommunication, kEcf, kDuvra };

// What a keyword's line does.
enum class Entry : uint8_t {
  kSection,
  kPort,
  kSpeed,
  kSpyLog,
  kRemote,
  kEcfNumber,
  kFabricationNumber,
  kNsc,
  kCfgName,
  kMfdNumber,
  kModelName,
  kWorkDirectory,
  kCharCode,
};

struct Keyword {
  const char* text;  // matched as a prefix of the normalised line
  Section section;   // the section it opens (kSection) or the one it is taken in
  Entry entry;
};

// In the order they are tried.
const Keyword kKeywords[] = {
    {"[COMUNICAÇÃO]", Section::kCommunication, Entry::kSection},
    {"PORTA=", Section::kCommunication, Entry::kPort},
    {"VELOCIDADE=", Section::kCommunication, Entry::kSpeed},
    {"LOG=", Section::kCommunication, Entry::kSpyLog},
    {"REMOTO=", Section::kCommunication, Entry::kRemote},
    {"[ECF]", Section::kEcf, Entry::kSection},
    {"ECF=", Section::kEcf, Entry::kEcfNumber},
    {"FAB=", Section::kEcf, Entry::kFabricationNumber},
    {"NSC=", Section::kEcf, Entry::kNsc},
    {"ARQUIVO DE CONFIGURAÇÃO=", Section::kEcf, Entry::kCfgName},
    {"MFD=", Section::kEcf, Entry::kMfdNumber},
    {"MODELO=", Section::kEcf, Entry::kModelName},
    {"[DUVRA]", Section::kDuvra, Entry::kSection},
    {"DIRETORIO=", Section::kDuvra, Entry::kWorkDirectory},
    {"CHARCODE=", Section::kDuvra, Entry::kCharCode},
};

// The file read in blocks: a stray large file costs no read call per byte.
class BlockInput : public InStream {
 public:
  explicit BlockInput(FileStream* file) : file_(file) {}
  uint16_t GetChar() override {
    if (next_ == count_) {
      next_ = 0;
      count_ = file_->Read(block_, static_cast<int32_t>(sizeof block_));
      if (count_ <= 0) {
        count_ = 0;
        return kNoChar;
      }
    }
    return block_[next_++];
  }

 private:
  FileStream* file_;
  uint8_t block_[4096];
  int32_t count_ = 0;
  int32_t next_ = 0;
};

// One raw line offered to ReadTextLine, which normalises it.
class LineInput : public InStream {
 public:
  LineInput(const char* text, int32_t length) : text_(text), length_(length) {}
  uint16_t GetChar() override { return next_ < length_ ? static_cast<uint8_t>(text_[next_++]) : kNoChar; }

 private:
  const char* text_;
  int32_t length_;
  int32_t next_ = 0;
};

template <size_t N>
void CopyField(char (&field)[N], const char* value) {
  CopyBounded(field, value, static_cast<int32_t>(N - 1));
}

bool IsBlankOrControl(char c) {
  return static_cast<uint8_t>(c) <= ' ';
}

// The raw text after the line's first '=', blanks and control characters trimmed on both
// sides, into target (size bytes); paths keep their case and their inner blanks.
void RawValue(const char* rawLine, char* target, int32_t size) {
  target[0] = '\0';
  const char* value = std::strchr(rawLine, '=');
  if (value == nullptr) return;
  ++value;
  while (*value != '\0' && IsBlankOrControl(*value)) ++value;
  size_t length = std::strlen(value);
  while (length > 0 && IsBlankOrControl(value[length - 1])) --length;
  if (length > static_cast<size_t>(size - 1)) length = static_cast<size_t>(size - 1);
  std::memcpy(target, value, length);
  target[length] = '\0';
}

// Reads one raw line (up to a LF, not kept) into line, dropping NUL bytes and whatever does
// not fit. False at the end of the input with nothing read.
bool ReadRawLine(InStream* input, char* line, int32_t size) {
  int32_t length = 0;
  bool gotAny = false;
  for (;;) {
    const uint16_t c = input->GetChar();
    if (c == kNoChar) break;
    gotAny = true;
    if (c == '\n') break;
    if (c != 0 && length < size - 1) line[length++] = static_cast<char>(c);
  }
  line[length] = '\0';
  return gotAny;
}

// Position of the last occurrence of part in path, compared without regard to case; -1 if none.
int32_t FindPartNoCase(const char* path, const char* part) {
  const int32_t pathLength = static_cast<int32_t>(std::strlen(path));
  const int32_t partLength = static_cast<int32_t>(std::strlen(part));
  for (int32_t i = pathLength - partLength; i >= 0; --i) {
    if (CompareNoCaseN(path + i, part, partLength) == 0) return i;
  }
  return -1;
}

// path with the part at position replaced by another part of the same length.
std::string ReplacePart(const char* path, int32_t position, const char* part) {
  std::string result(path);
  result.replace(static_cast<size_t>(position), std::strlen(part), part);
  return result;
}

char ProgramDriveLetter() {
  const char* directory = ApplicationDirectoryText();
  const char letter = directory[0];
  const bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  return isLetter && directory[1] == ':' ? letter : 'C';
}

// Stores the value of one keyword's line: value is the normalised text after the keyword,
// rawLine the line as the file holds it (for the paths).
void StoreValue(ConnectionSettings* settings, Entry entry, const char* value, const char* rawLine) {
  char path[kLineSize];
  switch (entry) {
    case Entry::kSection:
      break;
    case Entry::kPort:
      settings->portNumber = ParsePortNumber(value);
      break;
    case Entry::kSpeed:
      settings->speedCode = ParseSpeedCode(value);
      break;
    case Entry::kSpyLog:
      RawValue(rawLine, path, kLineSize);
      CopyField(settings->spyLogName, path);
      CopyField(settings->spyLogNameCopy, path);
      break;
    case Entry::kRemote:
      RawValue(rawLine, path, kLineSize);
      CopyField(settings->remoteValue, path);
      CopyField(settings->remoteValueCopy, path);
      break;
    case Entry::kEcfNumber:
      CopyField(settings->ecfNumber, value);
      break;
    case Entry::kFabricationNumber:
      CopyField(settings->fabricationNumber, value);
      break;
    case Entry::kNsc:
      CopyField(settings->nscText, value);
      break;
    case Entry::kCfgName:
      RawValue(rawLine, path, kLineSize);
      CopyField(settings->cfgName, path);
      break;
    case Entry::kMfdNumber:
      CopyField(settings->mfdNumber, value);
      break;
    case Entry::kModelName:
      CopyField(settings->modelName, value);
      break;
    case Entry::kWorkDirectory:
      RawValue(rawLine, path, kLineSize);
      if (path[0] == '\0') {
        path[0] = ProgramDriveLetter();
        CopyBounded(path + 1, kDefaultWorkDirectory, kLineSize - 2);
      }
      CopyField(settings->workDirectory, path);
      break;
    case Entry::kCharCode: {
      const int32_t code = LookupKeyword(value, kCharCodes, -1);
      CopyField(settings->charCode, code >= 0 ? kCharCodes[code] : kOtherCharCode);
      break;
    }
  }
}

// Reads the open file line by line into the settings.
void ReadLines(FileStream* file, ConnectionSettings* settings) {
  char raw[kLineSize];
  char line[kLineSize];
  Section section = Section::kNone;
  BlockInput input(file);
  while (ReadRawLine(&input, raw, kLineSize)) {
    LineInput rawLine(raw, static_cast<int32_t>(std::strlen(raw)));
    if (!ReadTextLine(&rawLine, line, kLineSize)) continue;  // empty or a comment
    const Keyword* match = nullptr;
    for (const Keyword& keyword : kKeywords) {
      if (std::strncmp(line, keyword.text, std::strlen(keyword.text)) == 0) {
        match = &keyword;
        break;
      }
    }
    if (match == nullptr) {
      // Another section's keys are not ours.
      if (line[0] == '[') section = Section::kNone;
      continue;
    }
    if (match->entry == Entry::kSection) {
      section = match->section;
      continue;
    }
    if (match->section != section) continue;
    StoreValue(settings, match->entry, line + std::strlen(match->text), raw);
  }
}

// The speed as the writer gives it: the rate with a thousands point ("115.200"), or
// "DETECTAR" when there is no speed. A speed code 1..8 stands for its rate; a known rate is
// taken as it is.
void SpeedText(int32_t speed, char* target, size_t size) {
  int32_t rate = 0;
  if (speed > 0 && speed < kSpeedCodeCount) {
    rate = kBaudOfSpeedCode[speed];
  } else {
    for (int32_t code = 1; code < kSpeedCodeCount; ++code) {
      if (kBaudOfSpeedCode[code] == speed) rate = speed;
    }
  }
  if (rate == 0) {
    FormatText(target, size, "%s", kDetectText);
    return;
  }
  // The engine's "%03d" pads the remainder with zeros ("9.600").
  FormatText(target, size, "%d.%03d", rate / 1000, rate % 1000);
}

const char* TextOrEmpty(const char* text) {
  return text != nullptr ? text : "";
}

// Writes the whole file through the stream; false when a byte did not reach the file.
bool WriteLayout(FileStream* out, const ConnectionSettings& settings, const ConnectionIniFacts& facts) {
  char port[16];
  char speed[16];
  // The port and speed in use: after a detection they are what it found, so that the next start
  // opens them at once.
  const uint16_t portNumber = facts.linkPortNumber != 0 ? facts.linkPortNumber : settings.portNumber;
  if (portNumber == 0) {
    FormatText(port, sizeof port, "%s", kDetectText);
  } else {
    FormatText(port, sizeof port, "%d", static_cast<int32_t>(portNumber));
  }
  SpeedText(facts.linkSpeed != 0 ? facts.linkSpeed : settings.speedCode, speed, sizeof speed);

  // Every value is cut to the width of the field that reads it back.
  ConnectionSettings written{};
  CopyField(written.spyLogName,
            Settings().logs.spyLogFlag == 1 ? settings.spyLogNameCopy : settings.spyLogName);
  CopyField(written.ecfNumber, TextOrEmpty(facts.ecfNumber));
  CopyField(written.fabricationNumber, TextOrEmpty(facts.fabricationNumber));
  CopyField(written.mfdNumber, TextOrEmpty(facts.mfdNumber));
  CopyField(written.nscText, settings.nscText);
  const char* model = TextOrEmpty(facts.recordModelName);
  CopyField(written.modelName, model[0] != '\0' ? model : settings.modelName);
  const char* inUse = TextOrEmpty(facts.parameterFileInUse);
  CopyField(written.cfgName, facts.defaultParameterFile != 0 ? kDefaultParameterFileName
                             : inUse[0] != '\0'              ? inUse
                                                             : settings.cfgName);
  CopyField(written.workDirectory, settings.workDirectory);
  CopyField(written.charCode, settings.charCode);

  out->Format("\r\n[COMUNICAÇÃO]\r\n");
  out->Format("   PORTA= %s\r\n", port);
  out->Format("   VELOCIDADE= %s\r\n", speed);
  out->Format("   LOG= %s\r\n", written.spyLogName);
  out->Format("\r\n[ECF]\r\n");
  out->Format("   ECF= %s\r\n", written.ecfNumber);
  out->Format("   FAB= %s\r\n", written.fabricationNumber);
  out->Format("   MFD= %s\r\n", written.mfdNumber);
  out->Format("   NSC= %s\r\n", written.nscText);
  out->Format("   MODELO= %s\r\n", written.modelName);
  out->Format("   ARQUIVO DE CONFIGURAÇÃO= %s\r\n", written.cfgName);
  out->Format("\r\n[DUVRA]\r\n");
  out->Format("   DIRETORIO= %s\r\n", written.workDirectory);
  out->Format("   CHARCODE= %s\r\n", written.charCode);
  out->Format("\r\n\r\n");
  out->Flush();
  return (out->outFlags & kOutWriteFailed) == 0;
}

// Puts the finished work file in place of the file.
bool ReplaceWithWorkFile(const char* work, const char* path) {
  if (platform::FileMoveTo(work, path, true)) return true;
  const bool copied = platform::FileCopyTo(work, path, false);
  platform::FileDelete(work);
  return copied;
}

}  // namespace

void SetApplicationDirectory() {
  const std::string program = platform::ProgramPath();
  const size_t last = program.find_last_of("\\/");
  const std::string directory = last == std::string::npos ? std::string() : program.substr(0, last);
  std::lock_guard<std::mutex> guard(applicationDirectoryLock);
  CopyField(ApplicationDirectory, directory.c_str());
  applicationDirectorySet = true;
}

const char* ApplicationDirectoryText() {
  {
    std::lock_guard<std::mutex> guard(applicationDirectoryLock);
    if (applicationDirectorySet) return ApplicationDirectory;
  }
  SetApplicationDirectory();
  return ApplicationDirectory;
}

uint16_t ParsePortNumber(const char* value) {
  if (value == nullptr) return 0;
  if (std::strncmp(value, "COM", 3) == 0) value += 3;
  if (*value == ' ') ++value;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (!isDigit(value[0])) return 0;
  if (!isDigit(value[1])) return static_cast<uint16_t>(value[0] - '0');
  // Three digits or more name no port: the printer is detected.
  if (isDigit(value[2])) return 0;
  return static_cast<uint16_t>((value[0] - '0') * 10 + (value[1] - '0'));
}

int32_t ParseSpeedCode(const char* value) {
  if (value == nullptr) return 0;
  int32_t code = LookupKeyword(value, kSpeedWords, -1);
  if (code < 0) code = LookupKeyword(value, kDottedSpeedWords, -1);
  if (code < 0) {
    code = LookupKeyword(value, kHighDottedSpeedWords, -1);
    if (code >= 0) code += kFirstHighSpeedCode;
  }
  return code < 0 ? 0 : code;
}

bool ReadConnectionIni(ConnectionSettings* settings, const char* path, uint8_t printerConnected,
                       uint16_t* linkPortNumber, int32_t* linkSpeedSetting) {
  if (settings == nullptr) return false;
  char remoteCopy[sizeof settings->remoteValueCopy];
  std::memcpy(remoteCopy, settings->remoteValueCopy, sizeof remoteCopy);
  std::memset(settings, 0, sizeof *settings);
  std::memcpy(settings->remoteValueCopy, remoteCopy, sizeof remoteCopy);
  CopyField(settings->charCode, kDefaultCharCode);
  // A path cut to the field would name another file: such a path is not kept.
  if (path == nullptr || std::strlen(path) > static_cast<size_t>(kConnectionIniPathLength)) return false;
  CopyField(settings->iniPath, path);

  FileStream file;
  if (file.Open(path, kReadMode) != -1) {
    settings->iniRead = 1;
  } else {
    const int32_t part = FindPartNoCase(path, kIniPart);
    if (part < 0) return false;
    const std::string backup = ReplacePart(path, part, kBackupPart);
    if (file.Open(backup.c_str(), kReadMode) == -1) return false;
  }
  ReadLines(&file, settings);
  file.Close();
  if (printerConnected == 0) {
    if (linkPortNumber != nullptr) *linkPortNumber = settings->portNumber;
    if (linkSpeedSetting != nullptr) *linkSpeedSetting = settings->speedCode;
  }
  return true;
}

bool WriteConnectionIni(ConnectionSettings* settings, const ConnectionIniFacts& facts) {
  if (settings == nullptr || facts.printerConnected == 0) return false;
  std::string target(settings->iniPath);
  std::string work;
  std::string backup;
  const int32_t iniPart = FindPartNoCase(settings->iniPath, kIniPart);
  if (iniPart >= 0) {
    work = ReplacePart(settings->iniPath, iniPart, kWorkPart);
    backup = ReplacePart(settings->iniPath, iniPart, kBackupPart);
    target = work;
  } else {
    const int32_t backupPart = FindPartNoCase(settings->iniPath, kBackupPart);
    if (backupPart >= 0) {
      std::memcpy(settings->iniPath + backupPart, kRewrittenPart, std::strlen(kRewrittenPart));
      target = settings->iniPath;
    }
  }
  if (target.empty()) return false;

  // The old file is left alone until the new content stands complete in the work file.
  FileStream out;
  if (out.Create(target.c_str()) == -1) return false;
  const bool written = WriteLayout(&out, *settings, facts);
  const bool closed = out.Close() == 0;
  if (!written || !closed) {
    if (!work.empty()) platform::FileDelete(work.c_str());
    return false;
  }
  if (!work.empty()) {
    if (platform::PathIsFile(settings->iniPath))
      platform::FileCopyTo(settings->iniPath, backup.c_str(), false);
    if (!ReplaceWithWorkFile(work.c_str(), settings->iniPath)) return false;
  }
  settings->iniRead = 1;
  return true;
}
