// Non-fiscal legend tables: reading and checking the [CNF] and [GERENCIAL] sections of
// VELTRANOX.INI, their rebuild from the printer's names, and the number and slot lookups.
#include "frame/legend_tables.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/ui_device.h"
#include "frame/frame_device.h"
#include "frame/result_mapping.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/ui.h"
#include "protocol/command_table.h"
#include "records/parameter_set.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/format_engine.h"
#include "support/message_box.h"
#include "support/text_helpers.h"

// Two in-memory tables, filled from the INI file, are matched by name against the printer's
// parameter block, and the lookups use that match in both directions, from slot to number and from
// number to slot. LoadLegendSections must fill the tables before the lookups run, and an entry
// with an empty name ends each table. CheckLegendConsistency drives the full cycle: load, check
// both tables, rewrite the sections, which may also name missing legends in the printer, then load
// again. Besides the tables, the code shares LastError, CurrentCommand and the document parameter
// block set by SetDocumentLegendParameters.
LegendEntry CnfLegendTable[kLegendEntries];
LegendEntry ReportLegendTable[kLegendEntries];
uint8_t LegendNoticeEnabled = 1;

namespace {

const char kNoticeTitle[] = "AVISO DE PROGRAMACAO";
const char kIniFileName[] = "VELTRANOX.INI";
const char kCnfSectionName[] = "CNF";
const char kReportSectionName[] = "GERENCIAL";
const char kCommonHeaderLines[] =
    ";; O indice valido varia de 01 a 30\r\n;; O indice 00 significa que o nome nao sera' acessado\r\n\r\n";
const char kOffLineErrorLine[] = "ERRO ECF   O F F:    DESLIGADO ?    CASO SOLTO ?    PORTA OCUPADA ?...";
const char kNoRoomLine[] = "SEM ESPAÇO PARA INSERÇÃO DE PARÂMETROS";

// Where a tagged name carries its number.
constexpr int kTagPosition = 13;
// The tag takes positions 13 and 14, so a tagged name has 13 characters of its own. An untagged
// name may use those two positions as well, which gives 15.
constexpr int kTaggedLength = 13;
constexpr int kUntaggedLength = 15;
constexpr int kEntryNameMax = 20;
constexpr int kHighestNumber = 30;
constexpr int kSangriaNumber = 29;
constexpr int kSuprimentoNumber = 30;
constexpr int kGeneralReportNumber = 1;
constexpr int kParametersReportNumber = 29;
constexpr uint8_t kMatrixTagSecond = 255;
constexpr char kNotAccessedSign = '&';
constexpr char kIncome = '+';
constexpr char kOutgoing = '-';

// Borrowed, not owned: the block must outlive its use here or be replaced through
// SetDocumentLegendParameters. While it is null, lookups for the document source fall back to the
// printer's block.
const ParameterBlock* g_documentParameters = nullptr;

// What differs between the two kinds of legends.
struct SectionKind {
  LegendEntry* table;
  const char* header;       // first line of the section, without its line end
  const char* commentLine;  // second line
  const char* insertingFormat;
  const char* refusedTitle;
  const char* disabledNotice;
  // These two limits matter only while insertion is switched off. They are narrower than the
  // insertable range: report 1 can be inserted, yet its absence is not noticed.
  int firstNoticed;  // numbers that a missing printer name is noticed for
  int lastNoticed;
  int lastInserted;
};

// Numbers 29 and 30 lie outside the noticed range 1 to 28 but inside the inserted one, so a
// missing SANGRIA or SUPRIMENTO can be named in the printer but never causes the disabled notice
// by itself.
const SectionKind kCnfKind = {
    CnfLegendTable,
    "[CNF] ",
    ";; SANGRIA = 29      SUPRIMENTO=30",
    "Inserindo CNF:   \"%.19s\"",
    "Inclusão de Totalizador CNF recusado",
    "Inserção de legendas não fiscais desabilitada. Para habilitar, inclua a chave \"InserirLegendas=Sim\" "
    "na "
    "secção [Sistema].",
    1,
    28,
    30,
};
const SectionKind kReportKind = {
    ReportLegendTable,
    "[GERENCIAL] ",
    ";; PARAMETROS ECF= 30    RELAT.GERENCIAL= 01",
    "Inserindo Relat Gerencial:   \"%.19s\"",
    "Inclusão de Título de Relatório Gerencial recusado",
    "Inserção de legendas de relatório gerencial desabilitada. Para habilitar, inclua a chave "
    "\"InserirLegendas=Sim\" na secção [Sistema].",
    2,
    29,
    29,
};

// ---- small text helpers

std::string Trimmed(const char* text, size_t n) {
  // The length is bounded by n because a fixed-size field may be full and have no terminator.
  // Blanks are removed only at the end; leading ones stay and count in comparisons.
  std::string s(text, strnlen(text, n));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The sizes are compared first because CompareNoCaseN looks at a.size() characters only; without
// that test "SANGRIA" would equal a longer name that starts with it.
bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CompareNoCaseN(a.c_str(), b.c_str(), static_cast<int32_t>(a.size())) == 0;
}

bool IsSign(char c) {
  return c == kIncome || c == kOutgoing || c == kNotAccessedSign;
}

// The sign of a file entry (no sign counts as '+') and its name after the sign.
char EntrySign(const LegendEntry& entry) {
  return IsSign(entry.name[0]) ? entry.name[0] : kIncome;
}
const char* EntryName(const LegendEntry& entry) {
  return IsSign(entry.name[0]) ? entry.name + 1 : entry.name;
}
// A printer totalizer's sign, blank or none counting as '+'.
char PrinterSign(const NonFiscalTotalizerEntry& entry) {
  return entry.sign == kOutgoing || entry.sign == kNotAccessedSign ? entry.sign : kIncome;
}

// A full table has no empty entry to end it, so the bound on n is what stops the scan. An entry
// stored with an empty name would hide those after it.
int TableLength(const LegendEntry* table) {
  int n = 0;
  while (n < kLegendEntries && table[n].name[0] != '\0') ++n;
  return n;
}

void ShowNotice(const char* text, uint32_t icon) {
  ShowMessageBox(0, text, kNoticeTitle, icon);
}

void RemoveTrailingControls(std::string& text) {
  while (!text.empty() && static_cast<uint8_t>(text.back()) < ' ') text.pop_back();
}

// ---- the printer's tables

const ParameterBlock* Source(int32_t source) {
  // Any source value other than kLegendSourcePrinter selects the document block, but only when one
  // is set. The result can still be null when the printer has no block.
  if (source != kLegendSourcePrinter && g_documentParameters != nullptr) return g_documentParameters;
  return frame_device::Parameters();
}

// The count is limited to the capacity before it bounds an index, so a larger value in the block
// cannot lead past the entries. The same limit is applied to management reports, whose table must
// therefore hold at least as many entries.
int SlotCount(uint16_t count) {
  return count < NonFiscalTotalizerTable::kCapacity ? count : NonFiscalTotalizerTable::kCapacity;
}

// Null stands for several cases at once: no block, a slot outside the used range, or a slot with
// an empty name. A non-null result points into the block itself and also proves that
// Source(source) is not null, which later callers rely on.
const NonFiscalTotalizerEntry* CnfSlot(int32_t source, int32_t slot) {
  const ParameterBlock* p = Source(source);
  if (p == nullptr || slot < 0 || slot >= SlotCount(p->nonFiscalTotalizers.count)) return nullptr;
  const NonFiscalTotalizerEntry& e = p->nonFiscalTotalizers.entries[slot];
  return e.name[0] != '\0' ? &e : nullptr;
}

const char* ReportSlot(int32_t source, int32_t slot) {
  const ParameterBlock* p = Source(source);
  if (p == nullptr || slot < 0 || slot >= SlotCount(p->managementReports.count)) return nullptr;
  const char* name = p->managementReports.entries[slot].name;
  return name[0] != '\0' ? name : nullptr;
}

// The CNF number (1-based) of a name's tag, 0 when it carries none.
int CnfTagNumber(const char* name, size_t size) {
  // Both tag characters must exist, so the name needs at least 15 characters. A name of 14 or
  // fewer cannot carry a tag, whatever stands at position 13.
  if (strnlen(name, size) <= static_cast<size_t>(kTagPosition + 1)) return 0;
  const uint8_t c = static_cast<uint8_t>(name[kTagPosition]);
  const uint8_t d = static_cast<uint8_t>(name[kTagPosition + 1]);
  if (IsMatrixPrinter()) {
    if (d != kMatrixTagSecond) return 0;
    if (c == '|') return 5;  // '%' (32 + 5) would be a format character on the wire
    // Three separate character ranges continue one numbering: 33 to 47 give 1 to 15, 58 to 64 give
    // 16 to 22, and 91 to 96 give 23 to 28. For example ':' is 58, so 58 - 42 = 16, and '[' is 91,
    // so 91 - 68 = 23.
    if (c >= 33 && c <= 47) return c - 32;
    if (c >= 58 && c <= 64) return c - 42;
    if (c >= 91 && c <= 96) return c - 68;
    return 0;
  }
  if (d < '0' || d > '9') return 0;
  const int digit = d - '0';
  // The sign picks the group of ten and the digit counts from zero: "#7" is 7, "-0" is 10, "-5" is
  // 15 and "_8" is 28. "#0" yields 0, which callers take as no tag.
  if (c == '#') return digit;
  if (c == '-') return 10 + digit;
  if (c == '_') return digit <= 8 ? 20 + digit : 0;  // 29 and 30 have no tag
  return 0;
}

// The report number (1-based) of a name's tag, 0 when it carries none (MFD printers only).
int ReportTagNumber(const char* name, size_t size) {
  if (IsMatrixPrinter() || strnlen(name, size) <= static_cast<size_t>(kTagPosition + 1)) return 0;
  const char c = name[kTagPosition];
  const char d = name[kTagPosition + 1];
  if (d < '0' || d > '9') return 0;
  const int digit = d - '0';
  // Here the digit 0 closes a group instead of opening it: "#0" is 10, "-0" is 20 and "_0" is 30.
  // The same "-0" means 10 in CnfTagNumber, so the two decoders cannot replace each other.
  if (c == '#') return digit == 0 ? 10 : digit;
  if (c == '-') return digit == 0 ? 20 : 10 + digit;
  if (c == '_') return digit == 0 ? 30 : 20 + digit;
  return 0;
}

// The 1-based report number of a report name: its tag or one of the two fixed names; 0 none.
int ReportNameNumber(const char* name, size_t size) {
  // The tag is tried first, so a tagged name never reaches the fixed names. Those are compared
  // over 15 characters, exactly the length of "RELAT.GERENCIAL".
  if (int tag = ReportTagNumber(name, size)) return tag;
  const std::string s = Trimmed(name, kUntaggedLength);
  if (SameNoCase(s, "PARÂMETROS ECF")) return kParametersReportNumber;
  if (SameNoCase(s, "RELAT.GERENCIAL")) return kGeneralReportNumber;
  return 0;
}

// A printer name as compared and written: its first 13 characters when tagged with a number
// below 30, else 15, without trailing blanks.
std::string ComparedCnfName(const NonFiscalTotalizerEntry& e) {
  const int tag = CnfTagNumber(e.name, sizeof e.name);
  return Trimmed(e.name, tag != 0 && tag < kHighestNumber ? kTaggedLength : kUntaggedLength);
}
std::string ComparedReportName(const char* name) {
  // A report tagged "_0" has number 30 and therefore keeps all 15 characters, tag included, in
  // both comparison and file. Tags below 30 are cut off, so "ABC" padded to 13 characters and
  // followed by "#4" compares as "ABC".
  const int tag = ReportTagNumber(name, sizeof(ManagementReportEntry::name));
  return Trimmed(name, tag != 0 && tag < kHighestNumber ? kTaggedLength : kUntaggedLength);
}

// Reports have no sign, so the file name is compared from its first character. An empty slot never
// matches, since ReportSlot returns null for it.
bool ReportEntryMatchesSlot(int32_t source, int32_t slot, const LegendEntry& entry) {
  const char* name = ReportSlot(source, slot);
  return name != nullptr && SameNoCase(ComparedReportName(name), Trimmed(entry.name, kUntaggedLength));
}

// True when a printer slot carries the CNF tag of number n.
bool CarriesCnfTag(const NonFiscalTotalizerEntry& e, int n) {
  char code = 0, second = 0;
  // The number is encoded and the two characters compared directly, instead of decoding the name.
  // When LegendIndexToCode reports no code for n, the result is false and the name is not looked
  // at.
  return LegendIndexToCode(&code, &second, n) && strnlen(e.name, sizeof e.name) > kTagPosition + 1u &&
         e.name[kTagPosition] == code && e.name[kTagPosition + 1] == second;
}

// ---- reading the sections

std::string ReadWholeFile(const char* path, bool* readable) {
  std::string content;
  *readable = false;
  // A missing path or file gives empty content with readable false, the same result as a failed
  // open. Callers that must tell an absent file from an unreadable one have to test PathIsFile
  // themselves, as RewriteLegendSections does.
  if (path == nullptr || path[0] == '\0' || !platform::PathIsFile(path)) return content;
  platform::FileHandle h =
      platform::FileOpen(path, platform::kAccessRead, platform::kShareRead | platform::kShareWrite,
                         platform::FileDisposition::OpenExisting);
  if (h == platform::kInvalidFile) return content;
  char chunk[4096];
  int32_t n;
  // The loop ends on 0 at the end of the file and on a negative value for a failed read. Only 0
  // sets readable, so an empty file counts as readable, while a read that breaks off returns the
  // part read so far with readable false.
  while ((n = platform::FileReadBytes(h, chunk, sizeof chunk)) > 0)
    content.append(chunk, static_cast<size_t>(n));
  platform::FileCloseRaw(h);
  *readable = n == 0;
  return content;
}

// The lines of the first section of that name (as the profile functions read only the first).
std::vector<std::string> SectionLines(const std::string& content, const char* section) {
  std::vector<std::string> lines;
  bool inside = false;
  bool seen = false;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    // A last line without a line feed still counts as a line. Setting end to the content size also
    // moves start past the end, which finishes the loop.
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '[') {
      // Any further header line ends the section, even one without a closing bracket. A header
      // without a bracket outside the wanted section gets an empty name and so does not match a
      // section name that has characters.
      if (inside) break;
      size_t close = line.find(']', first);
      std::string name =
          close == std::string::npos ? std::string() : Trimmed(line.c_str() + first + 1, close - first - 1);
      while (!name.empty() && name[0] == ' ') name.erase(0, 1);
      // Once a section of the name has been seen, a second one cannot set inside again. The name
      // is trimmed at both ends first, so "[ CNF ]" matches too.
      inside = !seen && SameNoCase(name, section);
      seen = seen || inside;
      continue;
    }
    if (inside) lines.push_back(line);
  }
  return lines;
}

// The number of a CNF value: digits after blanks, leading zeros not counting; 99 for a value
// without digits; false for a third significant digit or any other character.
bool ParseCnfNumber(std::string value, int8_t* number) {
  while (!value.empty() && static_cast<uint8_t>(value.back()) <= ' ') value.pop_back();
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  // A value of blanks only is valid and yields kLegendNoNumber. That number lies above 30, so the
  // entry is loaded but later makes the consistency check fail.
  if (i == value.size()) {
    *number = kLegendNoNumber;
    return true;
  }
  int n = 0, significant = 0;
  for (; i < value.size(); ++i) {
    const char c = value[i];
    if (c < '0' || c > '9') return false;
    // Zeros are skipped only while n is still 0, so they count once a digit has been taken. "007"
    // gives 7, "010" gives 10, "00" gives 0, and "100" fails at its third significant digit. Two
    // digits at most keep the result within int8_t.
    if (n == 0 && c == '0') continue;
    if (++significant > 2) return false;
    n = n * 10 + (c - '0');
  }
  *number = static_cast<int8_t>(n);
  return true;
}

void LoadCnfSection(const std::string& content) {
  int count = 0;
  for (const std::string& raw : SectionLines(content, kCnfSectionName)) {
    size_t first = 0;
    while (first < raw.size() && static_cast<uint8_t>(raw[first]) <= ' ') ++first;
    // Blank lines, comment lines and lines without '=' or without a name are passed over and take
    // no table entry. Entries keep the order of the file, which decides later which of two equal
    // names is matched first.
    if (first == raw.size() || raw[first] == ';') continue;
    const size_t equals = raw.find('=', first);
    if (equals == std::string::npos) continue;
    const std::string name = Trimmed(raw.c_str() + first, equals - first);
    if (name.empty()) continue;
    if (count == kLegendEntries) {
      // More names than the table holds: the rest of the section is not read.
      ShowNotice("VELTRANOX.INI - LEGENDAS NAO FISCAIS INCONSISTENTES", platform::kMbIconStop);
      return;
    }
    LegendEntry& entry = CnfLegendTable[count++];
    CopyBounded(entry.name, name.c_str(), kEntryNameMax);
    // The result is kept aside instead of ending the loop at once, so the stored name still gets
    // its tag removed. A bad value then leaves this entry in the table with kLegendNoNumber and
    // stops the reading of later lines.
    const bool valid = ParseCnfNumber(raw.substr(equals + 1), &entry.index);
    char* own = entry.name + (IsSign(entry.name[0]) ? 1 : 0);
    // A name that starts with '&' is kept whole. The length test is needed because
    // LegendIndexOfName also recognises the short names SANGRIA and SUPRIMENTO, which have nothing
    // at the tag position to remove.
    if (entry.name[0] != kNotAccessedSign && LegendIndexOfName(own, kHighestNumber) != kLegendNoIndex &&
        std::strlen(own) > static_cast<size_t>(kTagPosition)) {
      // The tag goes: the name is compared over its first 13 characters.
      std::memset(own + kTagPosition, ' ', 3);
      own[kTagPosition + 3] = '\0';
    }
    if (!valid) {
      entry.index = kLegendNoNumber;
      ShowNotice("VELTRANOX.INI - LEGENDAS NAO FISCAIS INCONSISTENTES", platform::kMbIconStop);
      return;
    }
  }
}

void LoadReportSection(const char* path) {
  char keys[4096];
  // With a null key the profile function returns the section's key names one after another, each
  // with its own terminator and an empty string at the end. The loop below walks that list and
  // looks up each value separately.
  platform::ProfileGetString(kReportSectionName, nullptr, "", keys, sizeof keys, path);
  int count = 0;
  for (const char* key = keys; *key != '\0' && count < kLegendEntries; key += std::strlen(key) + 1) {
    char value[9];
    platform::ProfileGetString(kReportSectionName, key, "99", value, sizeof value, path);
    LegendEntry& entry = ReportLegendTable[count++];
    CopyBounded(entry.name, key, kEntryNameMax);
    int n = value[0] == '\0' ? kLegendNoNumber : 0;
    for (const char* c = value; *c != '\0'; ++c) {
      // Testing n before the next digit stops long values early: with "1234", n is 123 when '4' is
      // reached and becomes 99. With "123" the loop ends normally and the clamp after it gives 99,
      // so the cast to int8_t never overflows.
      if (*c < '0' || *c > '9' || n > kLegendNoNumber) {
        n = kLegendNoNumber;
        break;
      }
      n = n * 10 + (*c - '0');
    }
    entry.index = static_cast<int8_t>(n > kLegendNoNumber ? kLegendNoNumber : n);
    const int number = ReportNameNumber(entry.name, sizeof entry.name);
    // Number 1 needs the extra test for '#' because the untagged name RELAT.GERENCIAL also has
    // number 1 and must keep its 15 characters. Number 30 is left whole too, in line with
    // ComparedReportName.
    if ((number >= 2 && number <= 29) || (number == 1 && entry.name[kTagPosition] == '#')) {
      entry.name[kTaggedLength] = '\0';
    }
  }
}

void CheckRepeatedCnfNumbers() {
  const int n = TableLength(CnfLegendTable);
  for (int i = 1; i < n; ++i) {
    const LegendEntry& later = CnfLegendTable[i];
    // Entries numbered 0 or 99 may repeat freely, since neither value claims a legend.
    if (later.index < 1 || later.index > kHighestNumber) continue;
    for (int j = 0; j < i; ++j) {
      const LegendEntry& earlier = CnfLegendTable[j];
      if (earlier.index != later.index) continue;
      // The same number may appear twice when name and sign agree, because the printer can hold
      // several slots of one name. Comparing with the first earlier entry is enough: those between
      // were already found equal to it. The check only shows a notice and leaves the table as it
      // is.
      if (!SameNoCase(Trimmed(EntryName(earlier), kEntryNameMax), Trimmed(EntryName(later), kEntryNameMax)) ||
          EntrySign(earlier) != EntrySign(later)) {
        ShowNotice("I N D I C E  [CNF]    R E P E T I D O", platform::kMbIconStop);
        return;
      }
      break;
    }
  }
}

void CheckRepeatedReportNumbers() {
  const int n = TableLength(ReportLegendTable);
  for (int i = 1; i < n; ++i) {
    const int index = ReportLegendTable[i].index;
    if (index < 1 || index > kHighestNumber) continue;
    for (int j = 0; j < i; ++j) {
      // Unlike the CNF check, two report entries may not share a number even when their names are
      // equal.
      if (ReportLegendTable[j].index == index) {
        ShowNotice("INDICE  [GERENCIAL]    R E P E T I D O", platform::kMbIconStop);
        return;
      }
    }
  }
}

// ---- building a section

// The log line and box of a refused insertion.
void ReportRefusedInsertion(const SectionKind& kind, const char* insertingLine, int32_t code) {
  char errorLine[512];
  // The range test guards the index into kErrorCodeTable. Other codes get the fixed line about the
  // connection instead of a table text.
  if (code >= 1 && code <= 318) {
    FormatText(errorLine, sizeof errorLine, "ERRO:  CODIGO %04d  =  %s", kErrorCodeTable[code].apiCode,
               kErrorCodeTable[code].text);
    char mapped[256];
    // MapErrorToApiCode receives no code from here; FinishSection has set CurrentCommand and
    // LastError before calling this method, and that order must be kept.
    GetApiErrorText(MapErrorToApiCode(), mapped, sizeof mapped);
    const size_t used = std::strlen(errorLine);
    CopyBounded(errorLine + used, mapped, static_cast<int32_t>(sizeof errorLine - used - 1));
  } else {
    CopyBounded(errorLine, kOffLineErrorLine, sizeof errorLine - 1);
  }
  WriteLogLine(errorLine);
  char box[1024];
  FormatText(box, sizeof box, "%s\r\n%s\r\n%s", kind.refusedTitle, insertingLine, errorLine);
  ShowNotice(box, platform::kMbIconStop);
}

struct PendingInsertion {
  std::string name;  // without the sign
  int32_t sign;      // CNF only
  std::string inserting;
};

std::string NumberText(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", number);
  return text;
}

// An empty number writes only "NAME= ". The loaders read that back as 99, so a legend without a
// number stays visible in the file and fails the next check instead of being taken as 0, which is
// a valid value.
void AppendLine(std::string& section, const std::string& name, const std::string& number) {
  section += name;
  section += "= ";
  section += number;
  section += "\r\n";
}

// True when a file entry of another name than the slot's claims the number.
bool ClaimedByFile(bool cnf, int32_t slot, int number) {
  const LegendEntry* table = cnf ? CnfLegendTable : ReportLegendTable;
  for (int i = 0; i < TableLength(table); ++i) {
    if (table[i].index != number) continue;
    const bool same = cnf ? CnfEntryMatchesSlot(kLegendSourcePrinter, slot, table[i])
                          : ReportEntryMatchesSlot(kLegendSourcePrinter, slot, table[i]);
    if (!same) return true;
  }
  return false;
}

// The section text before its last line end and the insertions it asks for.
struct BuiltSection {
  // Building only collects the insertions. FinishSection sends them after it knows that the text
  // fits, so a section that is too long changes nothing in the printer.
  std::string text;
  std::vector<PendingInsertion> insertions;
  bool notice = false;
};

void ClearMarks(LegendEntry* table) {
  for (int i = 0; i < kLegendEntries; ++i) table[i].matched = 0;
}

void AddFileEntries(const SectionKind& kind, BuiltSection& built, bool cnf) {
  for (int i = 0; i < TableLength(kind.table); ++i) {
    const LegendEntry& entry = kind.table[i];
    // This runs after the slot loop, which marks the entries it has paired. What is still unmarked
    // has no slot in the printer: it is kept in the text and, when its number allows, queued for
    // insertion.
    if (entry.matched) continue;
    const bool notAccessed = cnf && entry.name[0] == kNotAccessedSign;
    const int n = entry.index;
    // A '&' entry is written as "00" whatever number it had. Numbers outside 0 to 30, such as 99,
    // become an empty value, so they read back as 99.
    std::string number = notAccessed ? "00" : n >= 0 && n <= kHighestNumber ? NumberText(n) : std::string();
    AppendLine(built.text, entry.name, number);
    if (notAccessed || n < 1) continue;
    if (Settings().options.insertLegends && n <= kind.lastInserted) {
      PendingInsertion insertion;
      // The sign is sent to the printer as a separate argument, so it must not stay in the name as
      // well.
      insertion.name = cnf ? EntryName(entry) : entry.name;
      // For 29 and 30 the number decides the sign, not the file: 29 is inserted as '-' and 30 as
      // '+', even if the entry carries another sign.
      insertion.sign = n == kSangriaNumber ? kOutgoing : n == kSuprimentoNumber ? kIncome : EntrySign(entry);
      char line[64];
      FormatText(line, sizeof line, kind.insertingFormat, entry.name);
      insertion.inserting = line;
      built.insertions.push_back(insertion);
    } else if (!Settings().options.insertLegends && n >= kind.firstNoticed && n <= kind.lastNoticed) {
      built.notice = true;
    }
  }
}

BuiltSection BuildCnfText() {
  BuiltSection built;
  // Marks from an earlier build must go first, or entries paired then would be skipped now and the
  // slots would lose their file numbers.
  ClearMarks(CnfLegendTable);
  const ParameterBlock* p = frame_device::Parameters();
  const int slots = p != nullptr ? SlotCount(p->nonFiscalTotalizers.count) : 0;
  const int entries = TableLength(CnfLegendTable);
  int untagged = 0;
  for (int slot = 0; slot < slots; ++slot) {
    const NonFiscalTotalizerEntry* e = CnfSlot(kLegendSourcePrinter, slot);
    if (e == nullptr) continue;
    const LegendEntry* match = nullptr;
    for (int i = 0; i < entries && match == nullptr; ++i) {
      // An entry already paired is not offered again, so two slots of the same name take two file
      // entries in file order. Without the mark both would take the first entry, and the second
      // would be written once more as missing from the printer.
      if (!CnfLegendTable[i].matched && CnfEntryMatchesSlot(kLegendSourcePrinter, slot, CnfLegendTable[i])) {
        CnfLegendTable[i].matched = 1;
        match = &CnfLegendTable[i];
      }
    }
    std::string name;
    // Only the four known sign characters are written. A blank sign becomes a leading blank, which
    // LoadCnfSection skips, so the entry reads back as '+'.
    if (e->sign == kNotAccessedSign || e->sign == kOutgoing || e->sign == ' ' || e->sign == kIncome)
      name = e->sign;
    name += ComparedCnfName(*e);
    std::string number;
    if (match != nullptr) {
      // The order of the branches is the order of precedence: the number in the file, then '&' as
      // "00", then the tag, then a fixed name. A file number wins over the tag here.
      number = match->index == 0 || e->sign == kNotAccessedSign ? "00" : NumberText(match->index);
    } else if (e->sign == kNotAccessedSign) {
      number = "00";
    } else if (const int tag = CnfTagNumber(e->name, sizeof e->name)) {
      number = NumberText(tag);
    } else {
      const int own = LegendIndexOfName(e->name, kHighestNumber);
      if (own != kLegendNoIndex) {
        // After the tag branch only the fixed names can still give a number, and own is
        // zero-based, hence the added 1. If another legend of the file already uses 29 or 30, the
        // slot gets "00" so that the number is not written twice.
        number = ClaimedByFile(true, slot, own + 1) ? "00" : NumberText(own + 1);
      } else if (Settings().options.generateIndices && ++untagged > 1) {
        number = "00";
      }
    }
    AppendLine(built.text, name, number);
  }
  AddFileEntries(kCnfKind, built, true);
  return built;
}

BuiltSection BuildReportText() {
  BuiltSection built;
  ClearMarks(ReportLegendTable);
  const ParameterBlock* p = frame_device::Parameters();
  const int slots = p != nullptr ? SlotCount(p->managementReports.count) : 0;
  const int entries = TableLength(ReportLegendTable);
  int untagged = 0;
  for (int slot = 0; slot < slots; ++slot) {
    const char* reportName = ReportSlot(kLegendSourcePrinter, slot);
    if (reportName == nullptr) continue;
    const LegendEntry* match = nullptr;
    for (int i = 0; i < entries && match == nullptr; ++i) {
      if (!ReportLegendTable[i].matched &&
          ReportEntryMatchesSlot(kLegendSourcePrinter, slot, ReportLegendTable[i])) {
        ReportLegendTable[i].matched = 1;
        match = &ReportLegendTable[i];
      }
    }
    std::string number;
    const size_t size = sizeof(ManagementReportEntry::name);
    if (match != nullptr) {
      number = match->index == 0 ? "00" : NumberText(match->index);
    } else if (const int tag = ReportTagNumber(reportName, size)) {
      number = NumberText(tag);
    } else if (const int own = ReportNameNumber(reportName, size)) {
      // This covers the untagged fixed names, for instance RELAT.GERENCIAL with 1. If an entry of
      // another name claims that number, the slot is written with "00".
      number = ClaimedByFile(false, slot, own) ? "00" : NumberText(own);
    } else if (Settings().options.generateIndices && ++untagged > 1) {
      number = "00";
    }
    AppendLine(built.text, ComparedReportName(reportName), number);
  }
  AddFileEntries(kReportKind, built, false);
  return built;
}

// Appends the header, the built lines and the end to the buffer's text when it all fits; then
// names the missing legends in the printer.
bool FinishSection(const SectionKind& kind, BuiltSection built, char* buffer, size_t capacity, bool cnf) {
  if (buffer == nullptr || capacity == 0) return false;
  // The buffer must hold terminated text or a zero first byte on entry, because the section is
  // added after what it already contains.
  std::string text(buffer, strnlen(buffer, capacity - 1));
  RemoveTrailingControls(text);
  if (!text.empty()) text += "\r\n\r\n";
  text += kind.header;
  text += "\r\n";
  text += kind.commentLine;
  text += "\r\n";
  text += kCommonHeaderLines;
  text += built.text;
  // This drops the line end of the last entry but not the blank of an empty value such as "NAME=
  // ", since a blank is not a control character. The fixed closing line ends then give the same
  // spacing however the section ended.
  RemoveTrailingControls(text);
  text += "\r\n\r\n\r\n";
  // One more byte is needed for the terminator. On failure the buffer keeps its earlier text and
  // no insertion is sent.
  if (text.size() + 1 > capacity) {
    WriteLogLine(kNoRoomLine);
    return false;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);

  DeviceFacade* device = frame_device::Device();
  // A refused insertion is logged and shown, but the remaining ones are still tried and the
  // section still counts as built. Without a device the text is kept and the insertions are
  // dropped.
  for (const PendingInsertion& insertion : built.insertions) {
    if (device == nullptr) break;
    CurrentCommand = cnf ? kCommandNonFiscalTable : kCommandReportTable;
    const int16_t code = cnf ? device->NomeiaTotalizadorNaoSujeitoIcms(insertion.name.c_str(), insertion.sign)
                             : device->NomeiaRelatorioGerencial(insertion.name.c_str());
    LastError = code;
    WriteLogLine(insertion.inserting.c_str());
    if (code != 0) ReportRefusedInsertion(kind, insertion.inserting.c_str(), code);
  }
  if (built.notice && LegendNoticeEnabled) WriteLogLine(kind.disabledNotice);
  return true;
}

// ---- the rewrite

std::string DefaultIniPath() {
  std::string path = std::string(Settings().paths.baseDirectory) + kIniFileName;
  // When the base directory starts with a drive, its letter is replaced by the configured local
  // drive; a path without a drive prefix is left alone.
  if (path.size() > 1 && path[1] == ':') path[0] = Settings().paths.localDrive;
  return path;
}

// True when the path is the base directory's VELTRANOX.INI on the local drive, which several
// serving applications may share.
bool IsSharedBaseIni(const std::string& path) {
  char shared[64];
  std::snprintf(shared, sizeof shared, "%c:\\DUVRA\\%s", Settings().paths.localDrive, kIniFileName);
  return SameNoCase(path, shared);
}

bool WriteThroughTemporary(const std::string& path, const std::string& content) {
  const std::string temporary = path + ".tmp";
  platform::FileHandle out =
      platform::FileOpen(temporary.c_str(), platform::kAccessWrite, platform::kShareNone,
                         platform::FileDisposition::CreateAlways);
  if (out == platform::kInvalidFile) return false;
  bool written = platform::FileWriteRaw(out, content.data(), static_cast<uint32_t>(content.size())) ==
                 static_cast<int32_t>(content.size());
  // The call stands before "&& written" on purpose: the flush and the close must run even after a
  // failed write, otherwise the handle would stay open and the temporary file could not be moved
  // or deleted.
  written = platform::FileFlushHandle(out) && written;
  written = platform::FileCloseRaw(out) && written;
  // The target is replaced only after writing, flushing and closing have all succeeded. In any
  // other case the old file stays as it was and the temporary one is deleted.
  if (written && platform::FileMoveTo(temporary.c_str(), path.c_str(), true)) return true;
  platform::FileDelete(temporary.c_str());
  return false;
}

// Offset of the line after the one at offset, content.size() at the end.
size_t NextLine(const std::string& content, size_t offset) {
  const size_t feed = content.find('\n', offset);
  return feed == std::string::npos ? content.size() : feed + 1;
}

// Offset of the first line at or after offset that begins a section, content.size() when none.
size_t NextSectionLine(const std::string& content, size_t offset) {
  for (size_t line = offset; line < content.size(); line = NextLine(content, line)) {
    size_t first = line;
    while (first < content.size() && (content[first] == ' ' || content[first] == '\t')) ++first;
    // The returned offset is the start of the line, not the bracket, so indentation before the
    // header is kept when the rest of the file is copied.
    if (first < content.size() && content[first] == '[') return line;
  }
  return content.size();
}

bool PrinterDataLoaded() {
  const CapacityRecord* capacities = frame_device::Capacities();
  return frame_device::OnLineWord() != 0 && capacities != nullptr &&
         capacities->ManagementReportCapacity != 0;
}

int32_t CheckCnfPass(bool* sangriaError, bool* suprimentoError) {
  // A number outside 0 to 30, in practice 99 for an empty value, fails the pass before any slot is
  // examined, so the sign flags then stay as the caller set them. The flags are only ever raised
  // here and must start as false.
  for (int i = 0; i < TableLength(CnfLegendTable); ++i)
    if (CnfLegendTable[i].index < 0 || CnfLegendTable[i].index > kHighestNumber) return -1;
  const ParameterBlock* p = frame_device::Parameters();
  const int slots = p != nullptr ? SlotCount(p->nonFiscalTotalizers.count) : 0;
  for (int slot = 0; slot < slots; ++slot) {
    const NonFiscalTotalizerEntry* e = CnfSlot(kLegendSourcePrinter, slot);
    if (e == nullptr) continue;
    const LegendEntry* match = nullptr;
    for (int i = 0; i < TableLength(CnfLegendTable) && match == nullptr; ++i)
      if (CnfEntryMatchesSlot(kLegendSourcePrinter, slot, CnfLegendTable[i])) match = &CnfLegendTable[i];
    if (match != nullptr) {
      // The matched entry has the slot's sign, so this catches a legend that the file numbers 29
      // while the printer counts it as positive. Number 30 is tested the opposite way. A sign
      // error does not change the return value, which is why the caller tests the flags too.
      if (match->index == kSangriaNumber && PrinterSign(*e) != kOutgoing) *sangriaError = true;
      if (match->index == kSuprimentoNumber && PrinterSign(*e) != kIncome) *suprimentoError = true;
      continue;
    }
    // A slot missing from the file is acceptable when its name supplies a number, by tag or as a
    // fixed name, or when it is marked '&'. Any other slot has no number at all and fails the
    // pass.
    if (LegendIndexOfName(e->name, kHighestNumber) != kLegendNoIndex || e->sign == kNotAccessedSign) continue;
    return -1;
  }
  return 1;
}

int32_t CheckReportPass() {
  for (int i = 0; i < TableLength(ReportLegendTable); ++i)
    if (ReportLegendTable[i].index < 0 || ReportLegendTable[i].index > kHighestNumber) return -1;
  const ParameterBlock* p = frame_device::Parameters();
  const int slots = p != nullptr ? SlotCount(p->managementReports.count) : 0;
  for (int slot = 0; slot < slots; ++slot) {
    const char* name = ReportSlot(kLegendSourcePrinter, slot);
    if (name == nullptr) continue;
    bool matched = false;
    for (int i = 0; i < TableLength(ReportLegendTable) && !matched; ++i)
      matched = ReportEntryMatchesSlot(kLegendSourcePrinter, slot, ReportLegendTable[i]);
    // A report that the file does not name passes only if its tag or one of the fixed names gives
    // a number.
    if (!matched && ReportNameNumber(name, sizeof(ManagementReportEntry::name)) == 0) return -1;
  }
  return 1;
}

}  // namespace

void SetDocumentLegendParameters(const ParameterBlock* parameters) {
  g_documentParameters = parameters;
}

void LoadLegendSections(const char* iniPath) {
  std::memset(CnfLegendTable, 0, sizeof CnfLegendTable);
  // Without a file the report table is cleared too: no legend of an earlier file stays.
  std::memset(ReportLegendTable, 0, sizeof ReportLegendTable);
  if (iniPath == nullptr || iniPath[0] == '\0') return;
  // On Windows, passing null for section, key and value flushes the cached profile, so the direct
  // read and the profile calls below work on the same state of the file.
  platform::ProfileWriteString(nullptr, nullptr, nullptr, iniPath);
  bool readable = false;
  const std::string content = ReadWholeFile(iniPath, &readable);
  LoadCnfSection(content);
  LoadReportSection(iniPath);
  // The repetition checks need complete tables, so they follow both loads. They only show notices;
  // repeated numbers stay loaded.
  CheckRepeatedCnfNumbers();
  CheckRepeatedReportNumbers();
}

bool BuildCnfSection(char* buffer, size_t capacity) {
  if (frame_device::OnLineWord() == 0) return false;
  return FinishSection(kCnfKind, BuildCnfText(), buffer, capacity, true);
}

bool BuildReportSection(char* buffer, size_t capacity) {
  // This returns true with the buffer untouched. RewriteLegendSections depends on both: true means
  // no failure, and the empty buffer tells it to leave the file alone.
  if (IsMatrixPrinter()) return true;
  const CapacityRecord* capacities = frame_device::Capacities();
  if (frame_device::OnLineWord() == 0 || capacities == nullptr || capacities->ManagementReportCapacity == 0)
    return false;
  return FinishSection(kReportKind, BuildReportText(), buffer, capacity, false);
}

bool RewriteLegendSections(int32_t kind, const char* iniPath) {
  if (!PrinterDataLoaded()) return false;
  const std::string path = iniPath != nullptr && iniPath[0] != '\0' ? std::string(iniPath) : DefaultIniPath();
  // The refusal applies only to these two transport choices; with any other value the same path
  // may be rewritten.
  if ((Settings().link.transportChoice == 1 || Settings().link.transportChoice == 2) &&
      IsSharedBaseIni(path)) {
    ShowNotice(
        "Não posso alterar VELTRANOX.INI no caminho \"\\DUVRA\" \r\nporque pode existir vários aplicativos "
        "rodando no servidor.\r\nO arquivo VELTRANOX.INI deve estar no diretório da aplicação.",
        platform::kMbOk);
    return false;
  }
  bool readable = false;
  const std::string content = ReadWholeFile(path.c_str(), &readable);
  if (!readable && platform::PathIsFile(path.c_str())) return false;  // an unreadable file is left alone

  const bool cnf = kind == kLegendKindCnf;
  const char* header = cnf ? "[CNF]" : "[GERENCIAL]";
  // The search text ends at the bracket, while the section is written as "[CNF] " with a blank
  // after it. Since the header is compared as the start of a line, both forms are found.
  const int32_t at = FindInSectionText(nullptr, 0, content.c_str(), header);
  std::string prefix = at < 0 ? content : content.substr(0, static_cast<size_t>(at));
  const std::string rest =
      at < 0 ? std::string()
             : content.substr(NextSectionLine(content, NextLine(content, static_cast<size_t>(at))));
  RemoveTrailingControls(prefix);

  // The section goes to a buffer of its own, so a long file never limits it.
  std::vector<char> section(kLegendSectionSize, '\0');
  // This call also sends the insertions to the printer, before the file is written. If the later
  // write fails, the names already accepted by the printer remain there.
  const bool built = cnf ? BuildCnfSection(section.data(), section.size())
                         : BuildReportSection(section.data(), section.size());
  if (!built) return false;
  if (section[0] == '\0') return true;  // a dot-matrix printer keeps no report section

  std::string text = prefix;
  if (!text.empty()) text += "\r\n\r\n";
  text += section.data();
  text += rest;
  return WriteThroughTemporary(path, text);
}

int32_t CheckLegendConsistency(const char* iniPath) {
  LoadLegendSections(iniPath);
  if (!PrinterDataLoaded()) return kLegendsNoPrinterData;
  // LastError is cleared here so that a nonzero value after the rewrites points to an insertion
  // made during them.
  LastError = 0;
  bool sangriaError = false, suprimentoError = false;
  // Both passes run before the rewrites and without short-circuiting, so the message can report
  // CNF and report problems together and describes the state that was found, not the rewritten
  // one.
  const int32_t cnfResult = CheckCnfPass(&sangriaError, &suprimentoError);
  const int32_t reportResult = CheckReportPass();
  const bool valid = cnfResult > 0 && reportResult > 0;
  const bool noLegend = TableLength(CnfLegendTable) == 0 && TableLength(ReportLegendTable) == 0;
  // The file is left untouched only when both passes succeed and neither table has an entry. With
  // any legend present the sections are rewritten even if consistent, which keeps their text in
  // step with the printer.
  if (!(valid && noLegend)) {
    // The rewrites must run one after the other: the second reads the file that the first has
    // written and changes only its own section.
    RewriteLegendSections(kLegendKindCnf, iniPath);
    RewriteLegendSections(kLegendKindReports, iniPath);
  }
  const bool signError = sangriaError || suprimentoError;
  int32_t result;
  if (valid && !signError) {
    result = LastError != 0 ? kLegendsInsertRefused : kLegendsConsistent;
  } else {
    result = kLegendsInconsistent;
    // With generateIndices on, missing numbers give the inconsistent result without a box. A sign
    // error is shown regardless, because generating numbers does not settle it.
    if (!Settings().options.generateIndices || signError) {
      const std::string path =
          iniPath != nullptr && iniPath[0] != '\0' ? std::string(iniPath) : DefaultIniPath();
      char box[1024];
      FormatText(box, sizeof box, "%s%s%s%s%sLocal:   %.256s",
                 cnfResult > 0 ? "" : "Existem totalizadores nao fiscais SEM indice !\r\n",
                 reportResult > 0 ? "" : "Existem Contadores de RELATORIO GERENCIAL  SEM indice !\r\n",
                 sangriaError ? "ERRO - SANGRIA aponta acumulador positivo ?!?! \r\n" : "",
                 suprimentoError ? "ERRO - SUPRIMENTO aponta acumulador negativo ?!?! \r\n" : "",
                 "Verificar arquivo VELTRANOX.INI!\r\n", path.c_str());
      ShowNotice(box, platform::kMbIconStop);
    }
  }
  const std::string reload =
      iniPath != nullptr && iniPath[0] != '\0' ? std::string(iniPath) : DefaultIniPath();
  // The rewrite may have changed numbers and added legends, so the tables are read again before
  // the lookups use them. The default path is filled in first because LoadLegendSections treats an
  // empty path as no file and would leave the tables empty.
  LoadLegendSections(reload.c_str());
  return result;
}

int32_t LegendIndexOfName(const char* name, int32_t maximum) {
  if (name == nullptr) return kLegendNoIndex;
  // The name must be terminated or have at least 21 readable bytes. The result is zero-based: "#3"
  // on a printer that is not dot-matrix gives 2, SANGRIA gives 28 and SUPRIMENTO 29, so with a
  // maximum of 28 the last two yield kLegendNoIndex.
  int number = CnfTagNumber(name, kEntryNameMax + 1);
  if (number == 0) {
    const std::string s = Trimmed(name, kUntaggedLength);
    if (SameNoCase(s, "SANGRIA")) number = kSangriaNumber;
    if (SameNoCase(s, "SUPRIMENTO")) number = kSuprimentoNumber;
  }
  return number >= 1 && number <= maximum ? number - 1 : kLegendNoIndex;
}

int32_t CnfLegendIndex(int32_t source, int32_t slot, int32_t maximum) {
  const NonFiscalTotalizerEntry* e = CnfSlot(source, slot);
  if (e == nullptr || e->sign == kNotAccessedSign) return kLegendNoIndex;
  return LegendIndexOfName(e->name, maximum);
}

bool MakeLegendIndexTag(int32_t number, char* tag) {
  // Only 2 to 29 get a tag here, although ReportTagNumber also reads "#1" and "_0". For example 10
  // gives "#0", 11 gives "-1", 20 gives "-0" and 29 gives "_9". Two characters are written without
  // a terminator, so tag needs room for exactly those.
  if (tag == nullptr || IsMatrixPrinter() || number < 2 || number > 29) return false;
  tag[0] = number <= 10 ? '#' : number <= 20 ? '-' : '_';
  tag[1] = static_cast<char>('0' + number % 10);
  return true;
}

int32_t ReportLegendIndex(int32_t source, int32_t slot, int32_t maximum) {
  const char* name = ReportSlot(source, slot);
  if (name == nullptr) return kLegendNoIndex;
  const int number = ReportNameNumber(name, sizeof(ManagementReportEntry::name));
  return number >= 1 && number <= maximum ? number - 1 : kLegendNoIndex;
}

bool CnfEntryMatchesSlot(int32_t source, int32_t slot, const LegendEntry& entry) {
  const NonFiscalTotalizerEntry* e = CnfSlot(source, slot);
  if (e == nullptr || entry.name[0] == '\0') return false;
  // Signs are compared after normalising, so a blank in the printer matches both "+NAME" and
  // "NAME" in the file. The slot's tag is cut off before comparing, which means that several slots
  // with different tags can match one entry.
  return PrinterSign(*e) == EntrySign(entry) &&
         SameNoCase(ComparedCnfName(*e), Trimmed(EntryName(entry), kUntaggedLength));
}

int32_t FindCnfSlot(int32_t number) {
  if (number < 1 || number > kHighestNumber) return kLegendInvalidNumber;
  char code = 0, second = 0;
  const bool tagged = LegendIndexToCode(&code, &second, number);
  const ParameterBlock* p = frame_device::Parameters();
  const int slots = p != nullptr ? SlotCount(p->nonFiscalTotalizers.count) : 0;
  int32_t remembered = kLegendNotFound;
  bool rememberedUntagged = false;
  for (int i = 0; i < TableLength(CnfLegendTable); ++i) {
    // Slots that match a file entry with this number come first. Among them, one carrying the
    // number's own tag is returned at once; otherwise the first untagged one is preferred to one
    // tagged with a different number.
    if (CnfLegendTable[i].index != number) continue;
    for (int slot = 0; slot < slots; ++slot) {
      const NonFiscalTotalizerEntry* e = CnfSlot(kLegendSourcePrinter, slot);
      if (e == nullptr || !CnfEntryMatchesSlot(kLegendSourcePrinter, slot, CnfLegendTable[i])) continue;
      // A match whose sign contradicts the fixed meaning of 29 or 30 is passed over, so such an
      // amount is not booked on a slot that counts the other way.
      if (number == kSangriaNumber && PrinterSign(*e) != kOutgoing) continue;
      if (number == kSuprimentoNumber && PrinterSign(*e) != kIncome) continue;
      if (!tagged || CarriesCnfTag(*e, number)) return slot;
      const bool untagged = CnfTagNumber(e->name, sizeof e->name) == 0;
      // A remembered slot is replaced at most once, when it has a foreign tag and an untagged one
      // turns up. After that the earliest untagged slot stays.
      if (remembered == kLegendNotFound || (untagged && !rememberedUntagged)) {
        remembered = slot;
        rememberedUntagged = untagged;
      }
    }
  }
  if (remembered != kLegendNotFound) return remembered;
  // Without a usable file entry, the printer's names decide: first the tag and, for 29 and 30, the
  // fixed name. A slot marked '&' is not accepted by its fixed name.
  for (int slot = 0; slot < slots; ++slot) {
    const NonFiscalTotalizerEntry* e = CnfSlot(kLegendSourcePrinter, slot);
    if (e == nullptr) continue;
    if (tagged && CarriesCnfTag(*e, number)) return slot;
    if ((number == kSangriaNumber || number == kSuprimentoNumber) && e->sign != kNotAccessedSign &&
        SameNoCase(Trimmed(e->name, kUntaggedLength), number == kSangriaNumber ? "SANGRIA" : "SUPRIMENTO"))
      return slot;
  }
  return kLegendNotFound;
}

int32_t FindCnfSlotByName(int32_t source, int32_t slot) {
  const NonFiscalTotalizerEntry* e = CnfSlot(source, slot);
  if (e == nullptr) return kLegendInvalidNumber;
  // No null test is needed: CnfSlot has already returned an entry from this same source. Names are
  // compared without their tags, so slots that differ only in the tag count as equal.
  const ParameterBlock* p = Source(source);
  const std::string name = ComparedCnfName(*e);
  for (int other = 0; other < SlotCount(p->nonFiscalTotalizers.count); ++other) {
    const NonFiscalTotalizerEntry* o = CnfSlot(source, other);
    if (other != slot && o != nullptr && PrinterSign(*o) == PrinterSign(*e) &&
        SameNoCase(ComparedCnfName(*o), name))
      return other;
  }
  return kLegendNotFound;
}

int32_t CnfIndexOfSlot(int32_t source, int32_t slot, int32_t maximum) {
  const NonFiscalTotalizerEntry* e = CnfSlot(source, slot);
  if (e == nullptr || e->sign == kNotAccessedSign) return -1;
  const ParameterBlock* p = Source(source);
  const int tag = CnfTagNumber(e->name, sizeof e->name);
  const bool validTag = tag >= 1 && tag <= maximum;
  bool notAccessed = false;
  for (int i = 0; i < TableLength(CnfLegendTable); ++i) {
    const LegendEntry& entry = CnfLegendTable[i];
    if (!CnfEntryMatchesSlot(source, slot, entry)) continue;
    const int n = entry.index;
    if (n == 0) {
      // A zero is only remembered, because a later entry of the same name may still give a usable
      // number. If none does, the slot is unnumbered, and the number of its own name is not used
      // either.
      notAccessed = true;
      continue;
    }
    if (n < 1 || n > maximum) continue;
    // A slot with a valid tag accepts only an entry with that number. Suppose two slots named
    // TAXA, one tagged 3 and one untagged, and the entries TAXA=03 and TAXA=05: the tagged slot
    // gives 2, while the untagged one passes over 03, which the other carries, and gives 4.
    if (validTag ? tag == n : true) {
      // Only a slot of the same name (and sign) that carries the number's tag takes it first.
      bool otherCarries = false;
      for (int other = 0; !validTag && other < SlotCount(p->nonFiscalTotalizers.count); ++other) {
        const NonFiscalTotalizerEntry* o = CnfSlot(source, other);
        otherCarries = otherCarries || (other != slot && o != nullptr && CarriesCnfTag(*o, n) &&
                                        CnfEntryMatchesSlot(source, other, entry));
      }
      if (!otherCarries) return n - 1;
    }
  }
  if (notAccessed) return -1;
  // If no entry applied, the name's own number is used. A slot tagged 3 whose only entry says 05
  // therefore still gives 2, so the tag prevails over the file.
  const int32_t own = LegendIndexOfName(e->name, maximum);
  return own != kLegendNoIndex ? own : -1;
}

bool SangriaLegendValid() {
  for (int i = 0; i < TableLength(CnfLegendTable); ++i) {
    const LegendEntry& entry = CnfLegendTable[i];
    // The sign is ignored, so "+SANGRIA", "-SANGRIA" and "&SANGRIA" must all be numbered 29. A
    // table without the name is valid.
    if (SameNoCase(Trimmed(EntryName(entry), kEntryNameMax), "SANGRIA") && entry.index != kSangriaNumber)
      return false;
  }
  return true;
}

bool SuprimentoLegendValid() {
  for (int i = 0; i < TableLength(CnfLegendTable); ++i) {
    const LegendEntry& entry = CnfLegendTable[i];
    // Only entries counting as '+' are held to number 30; a SUPRIMENTO marked '-' or '&' may have
    // any number. A table without the name is valid here too.
    if (EntrySign(entry) == kIncome && SameNoCase(Trimmed(EntryName(entry), kEntryNameMax), "SUPRIMENTO") &&
        entry.index != kSuprimentoNumber)
      return false;
  }
  return true;
}

int32_t FindReportSlot(int32_t number) {
  const ParameterBlock* p = frame_device::Parameters();
  const int slots = p != nullptr ? SlotCount(p->managementReports.count) : 0;
  // A file entry decides first, and the range test in the loop condition skips this search for an
  // invalid number.
  for (int i = 0; number >= 1 && number <= kHighestNumber && i < TableLength(ReportLegendTable); ++i) {
    if (ReportLegendTable[i].index != number) continue;
    for (int slot = 0; slot < slots; ++slot)
      if (ReportEntryMatchesSlot(kLegendSourcePrinter, slot, ReportLegendTable[i])) return slot;
  }
  char tag[2];
  // Besides numbers outside 1 to 30, this also returns kLegendInvalidNumber for 1 and 30, which
  // have no tag here, and for any number on a dot-matrix printer, once the file search has found
  // nothing.
  if (!MakeLegendIndexTag(number, tag)) return kLegendInvalidNumber;
  for (int slot = 0; slot < slots; ++slot) {
    const char* name = ReportSlot(kLegendSourcePrinter, slot);
    if (name != nullptr && ReportTagNumber(name, sizeof(ManagementReportEntry::name)) == number) return slot;
  }
  return kLegendNotFound;
}

int32_t ReportIndexOfSlot(int32_t source, int32_t slot, int32_t maximum) {
  const char* name = ReportSlot(source, slot);
  if (name == nullptr) return -1;
  const ParameterBlock* p = Source(source);
  const size_t size = sizeof(ManagementReportEntry::name);
  const int tag = ReportTagNumber(name, size);
  const bool validTag = tag >= 1 && tag <= maximum;
  bool notAccessed = false;
  for (int i = 0; i < TableLength(ReportLegendTable); ++i) {
    const LegendEntry& entry = ReportLegendTable[i];
    if (!ReportEntryMatchesSlot(source, slot, entry)) continue;
    const int n = entry.index;
    if (n == 0) {
      notAccessed = true;
      continue;
    }
    if (n < 1 || n > maximum) continue;
    // The same precedence as in CnfIndexOfSlot, without signs: a valid tag accepts only its own
    // number, and an untagged report leaves a number to another report of that name which carries
    // its tag.
    if (validTag ? tag == n : true) {
      // Only a report of the same name that carries the number's tag takes it first.
      bool otherCarries = false;
      for (int other = 0; !validTag && other < SlotCount(p->managementReports.count); ++other) {
        const char* o = ReportSlot(source, other);
        otherCarries = otherCarries || (other != slot && o != nullptr && ReportTagNumber(o, size) == n &&
                                        ReportEntryMatchesSlot(source, other, entry));
      }
      if (!otherCarries) return n - 1;
    }
  }
  if (notAccessed) return -1;
  // The fallback includes the fixed names, so an untagged RELAT.GERENCIAL without an entry gives
  // 0, the zero-based form of 1.
  const int own = ReportNameNumber(name, size);
  return own >= 1 && own <= maximum ? own - 1 : -1;
}

int32_t FindInSectionText(char* output, size_t capacity, const char* fileText, const char* header) {
  if (fileText == nullptr || header == nullptr) return -1;
  const size_t headerLength = std::strlen(header);
  const std::string content(fileText);
  for (size_t line = 0; line < content.size(); line = NextLine(content, line)) {
    size_t first = line;
    while (first < content.size() && (content[first] == ' ' || content[first] == '\t')) ++first;
    // The header only has to begin the line, after blanks or tabs, so text behind it does not
    // matter. The length test comes first so that a shorter last line is not compared.
    if (content.size() - first < headerLength ||
        CompareNoCaseN(content.c_str() + first, header, static_cast<int32_t>(headerLength)) != 0)
      continue;
    if (output != nullptr && capacity > 0) {
      // The text before the header is added after what output already holds, so output must be
      // terminated on entry. Text that does not fit is cut, and the returned offset does not show
      // this.
      const size_t used = strnlen(output, capacity - 1);
      CopyBounded(output + used, content.substr(0, line).c_str(), static_cast<int32_t>(capacity - 1 - used));
    }
    return static_cast<int32_t>(line);
  }
  if (output != nullptr && capacity > 0) {
    const size_t used = strnlen(output, capacity - 1);
    CopyBounded(output + used, fileText, static_cast<int32_t>(capacity - 1 - used));
  }
  return -1;
}

const char* CashPaymentName() {
  // The buffer is static, so the returned pointer stays valid, but its text is overwritten by the
  // next call. Callers that need to keep the name must copy it.
  static char name[sizeof(PaymentMethodEntry::name) + 1];
  const ParameterBlock* p = frame_device::Parameters();
  CopyBounded(name, "DINHEIRO", sizeof name - 1);
  if (p == nullptr || p->paymentMethods.count == 0) return name;
  const uint16_t at = p->paymentMethods.Find("DINHEIRO");
  // If no method is called DINHEIRO, the first one in the table is used. An empty name there
  // leaves the default text already copied into the buffer, so the result is never an empty string
  // from the table.
  const PaymentMethodEntry& entry = p->paymentMethods.entries[at != kNotFound ? at : 0];
  if (entry.name[0] != '\0') CopyTrimmedN(name, entry.name, static_cast<int32_t>(sizeof name - 1));
  return name;
}

void LogAutomaticZ() {
  WriteLogLine("Emissão automática da REDUÇÃO Z-conforme parametrização");
}

void ResetLegendTablesForTests() {
  std::memset(CnfLegendTable, 0, sizeof CnfLegendTable);
  std::memset(ReportLegendTable, 0, sizeof ReportLegendTable);
  LegendNoticeEnabled = 1;
  // Dropping the document block matters as much as clearing the tables: otherwise a later test
  // could read a block that an earlier one has already released.
  g_documentParameters = nullptr;
}
