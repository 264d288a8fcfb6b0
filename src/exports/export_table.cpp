// The export table (rows generated from exports.tab), its look-ups, and the outputs and the
// not-executed line that an export writes from its row.
#include "exports/export_table.h"

#include <cstdlib>
#include <cstring>

#include "frame/api_frame.h"
#include "frame/result_mapping.h"
#include "support/api_log.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

// RowOf indexes this array directly with the ExportRow value, so the rows must stand in exactly
// the order of those constants; a row moved on one side alone would make exports run with another
// entry's gate and arguments.
const ExportEntry kExportTable[] = {
#include "export_table.inc"
};
const int kExportCount = static_cast<int>(sizeof(kExportTable) / sizeof(kExportTable[0]));

namespace {

constexpr const char kNotExecutedPrefix[] = "função NÃO executada: ";
constexpr const char kCallPrefix[] = "função:  ";
// Width of a text argument whose row gives none.
constexpr int kDefaultTextWidth = 256;

// The letter and width of argument k (0-based) of a signature; false past its end.
bool ArgumentAt(const char* signature, int k, char* letter, int* width) {
  // Walks the comma-separated items from the start on each call. For "s20,i,o" and k = 1 it skips
  // "s20" and gives letter 'i' with width 0, since atoi stops at the comma. An empty signature
  // gives false at once, which is how the callers' loops end.
  const char* p = signature;
  for (int i = 0; *p != '\0'; ++i) {
    const char* next = std::strchr(p, ',');
    if (i == k) {
      *letter = *p;
      *width = std::atoi(p + 1);
      return true;
    }
    if (next == nullptr) {
      break;
    }
    p = next + 1;
  }
  return false;
}

const char* TextOrNull(const char* text) { return text == nullptr ? "null" : text; }

// The cast to uint8_t keeps accented characters above 127 from turning into negative values when
// they widen to int32_t.
int32_t FirstCharacter(const char* text) {
  return (text == nullptr || text[0] == '\0') ? ' ' : static_cast<uint8_t>(text[0]);
}

bool IsInput(char letter) { return letter == 's' || letter == 'c' || letter == 'i'; }

// Declared ahead because FormatOwnLine calls it for "%@".
void AppendNameAndArguments(const ExportEntry& entry, const ExportArgument* arguments, int count,
                            char* output, size_t size);

// The entry's own format over its input arguments: each conversion takes the next text,
// character or integer argument (outputs and unused arguments take none).
void FormatOwnLine(const ExportEntry& entry, const ExportArgument* arguments, int count,
                   char* output, size_t size) {
  // Copies literal text and formats one conversion at a time, while next remembers the signature
  // position reached. With the signature "o,s,i" and the format "%s %d", the first conversion
  // skips argument 0 and takes argument 1, the second takes argument 2.
  const char* p = entry.notExecutedFormat;
  int next = 0;
  char piece[64];
  while (*p != '\0') {
    if (*p != '%') {
      const char* percent = std::strchr(p, '%');
      size_t n = percent == nullptr ? std::strlen(p) : static_cast<size_t>(percent - p);
      // AppendSized needs a NUL-terminated string, so a long literal run goes through piece in
      // parts of at most 63 characters.
      while (n > 0) {
        size_t chunk = n < sizeof(piece) - 1 ? n : sizeof(piece) - 1;
        std::memcpy(piece, p, chunk);
        piece[chunk] = '\0';
        AppendSized(output, size, piece);
        p += chunk;
        n -= chunk;
      }
      continue;
    }
    if (p[1] == '%') {
      AppendSized(output, size, "%");
      p += 2;
      continue;
    }
    if (p[1] == '@') {
      AppendNameAndArguments(entry, arguments, count, output, size);
      p += 2;
      continue;
    }
    // One conversion: flags, width and precision up to its letter.
    size_t n = 1;
    // The limit leaves room in piece for the conversion letter and the NUL: n stops at 62 at the
    // latest, so 63 bytes are copied and the NUL takes the last one.
    while (p[n] != '\0' && std::strchr("sdcxX", p[n]) == nullptr && n < sizeof(piece) - 2) {
      ++n;
    }
    char conversion = p[n];
    // A format that ends inside a conversion stops here and keeps the text already appended.
    if (conversion == '\0') {
      break;
    }
    std::memcpy(piece, p, n + 1);
    piece[n + 1] = '\0';
    p += n + 1;
    char letter = 0;
    int width = 0;
    while (ArgumentAt(entry.arguments, next, &letter, &width) && !IsInput(letter)) {
      ++next;
    }
    // With more conversions than inputs, or fewer arguments than the signature names, argument is
    // null and the conversion shows "null", a blank or 0.
    const ExportArgument* argument =
        (next < count && ArgumentAt(entry.arguments, next, &letter, &width)) ? &arguments[next]
                                                                             : nullptr;
    ++next;
    // The conversion letter, not the signature's, picks the union member that is read. A row's own
    // format must therefore give each input the conversion of its kind, or an integer would be
    // read as a pointer.
    if (conversion == 's') {
      const char* text = argument == nullptr ? nullptr : argument->text;
      AppendFormatted(output, size, piece, static_cast<const void*>(TextOrNull(text)));
    } else if (conversion == 'c') {
      AppendFormatted(output, size, piece,
                      FirstCharacter(argument == nullptr ? nullptr : argument->text));
    } else {
      AppendFormatted(output, size, piece, argument == nullptr ? 0 : argument->value);
    }
  }
}

// "NAME(arguments)" from the signature.
void AppendNameAndArguments(const ExportEntry& entry, const ExportArgument* arguments, int count,
                            char* output, size_t size) {
  const char* name = entry.kind == ExportKind::kDecorated ? entry.linuxName : entry.name;
  AppendSized(output, size, name);
  AppendSized(output, size, "(");
  char letter = 0;
  int width = 0;
  char format[24];
  bool unusedShown = false;
  for (int k = 0; ArgumentAt(entry.arguments, k, &letter, &width); ++k) {
    // Unused arguments share one ellipsis wherever they stand: "s,x,x,i" called with "a" and 5
    // gives NAME("a",...,5).
    if (letter == 'x') {
      if (!unusedShown) {
        AppendSized(output, size, k == 0 ? "..." : ",...");
      }
      unusedShown = true;
      continue;
    }
    if (k > 0) {
      AppendSized(output, size, ",");
    }
    const ExportArgument* argument = k < count ? &arguments[k] : nullptr;
    switch (letter) {
      case 's':
        // The width becomes a precision inside a second format: 20 gives "%.20s" in quotes, which
        // cuts longer text and does not pad shorter text.
        FormatText(format, sizeof(format), "\"%%.%ds\"", width > 0 ? width : kDefaultTextWidth);
        AppendFormatted(output, size, format,
                        static_cast<const void*>(TextOrNull(argument ? argument->text : nullptr)));
        break;
      case 'c':
        AppendFormatted(output, size, "\"%c\"", FirstCharacter(argument ? argument->text : nullptr));
        break;
      case 'i':
        // For integers the width is a minimum: 4 gives "%4d", which pads with blanks and cuts
        // nothing. Without a width the format is "%d" and the extra argument goes unused.
        FormatText(format, sizeof(format), width > 0 ? "%%%dd" : "%%d", width);
        AppendFormatted(output, size, format, argument ? argument->value : 0);
        break;
      default:
        AppendSized(output, size, "0x00");
        break;
    }
  }
  AppendSized(output, size, ")");
}

}  // namespace

// The comparison is case-sensitive and the first matching row wins. The result points into the
// static table, so it stays valid and must not be freed.
const ExportEntry* FindExport(const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  for (int i = 0; i < kExportCount; ++i) {
    if (std::strcmp(kExportTable[i].name, name) == 0 ||
        std::strcmp(kExportTable[i].linuxName, name) == 0) {
      return &kExportTable[i];
    }
  }
  return nullptr;
}

const ExportEntry* FindExportByOrdinal(uint16_t ordinal) {
  for (int i = 0; i < kExportCount; ++i) {
    if (kExportTable[i].ordinal == ordinal) {
      return &kExportTable[i];
    }
  }
  return nullptr;
}

// Follows a single step only: an alias whose target is itself an alias gives null, so a loop of
// aliases cannot occur.
const ExportEntry* ResolveExport(const ExportEntry& entry) {
  if (entry.gate != ExportGate::kAlias) {
    return &entry;
  }
  const ExportEntry* target = FindExport(entry.target);
  return (target == nullptr || target->gate == ExportGate::kAlias) ? nullptr : target;
}

bool IsExportBuilt(const ExportEntry& entry) { return entry.built == ExportBuilt::kYes; }

int ExportArgumentCount(const ExportEntry& entry) { return entry.argumentBytes / 4; }

void WriteExportOutputs(const ExportEntry& entry, ExportOutputTime time,
                        const ExportArgument* arguments, int count) {
  // Each item is an action letter, a 1-based argument number and perhaps "=value". For "E2,v3=-1",
  // the call before the gate empties the buffer of argument 2, and the call on refusal sets the
  // integer of argument 3 to -1.
  const char* p = entry.outputs;
  while (*p != '\0') {
    char action = *p;
    char* end = nullptr;
    long k = std::strtol(p + 1, &end, 10) - 1;
    const char* value = (*end == '=') ? end + 1 : nullptr;
    const char* next = std::strchr(p, ',');
    // p moves to the next item before any check, so that the continue below cannot repeat the same
    // item.
    p = next == nullptr ? p + std::strlen(p) : next + 1;
    bool before = action >= 'A' && action <= 'Z';
    // An item without a number gives k = -1 and is skipped, as is one beyond the arguments passed.
    if (before != (time == ExportOutputTime::kBeforeGate) || k < 0 || k >= count) {
      continue;
    }
    const ExportArgument& argument = arguments[k];
    switch (action) {
      case 'E':
      case 'e':
        if (argument.buffer != nullptr) {
          argument.buffer[0] = '\0';
        }
        break;
      case 'Z':
      case 'z':
        if (argument.integer != nullptr) {
          *argument.integer = 0;
        }
        break;
      case 'V':
      case 'v':
        if (argument.integer != nullptr && value != nullptr) {
          *argument.integer = static_cast<int32_t>(std::atol(value));
        }
        break;
      case 'T':
      case 't':
        if (argument.buffer != nullptr && value != nullptr) {
          // The value runs to the next comma or the end of the string, so a row's text cannot
          // itself contain a comma.
          size_t n = next == nullptr ? std::strlen(value) : static_cast<size_t>(next - value);
          std::memcpy(argument.buffer, value, n);
          argument.buffer[n] = '\0';
        }
        break;
      case 'B':
      case 'b':
        if (argument.buffer != nullptr && value != nullptr) {
          // Writes the one byte without a NUL; the rest of the caller's buffer stays as it was.
          argument.buffer[0] = value[0];
        }
        break;
      default:
        break;
    }
  }
}

// With two gates, the second is tried only when the first returns 0, and a first success is
// reported as plain 1. Gate kinds without a case give 0, which RunExport treats as a refusal.
int32_t TakeExportGate(const ExportEntry& entry) {
  switch (entry.gate) {
    case ExportGate::kApiCall:
      return EnterApiCall(entry.firstMode);
    case ExportGate::kApiCallEx:
      return EnterApiCallEx(entry.firstMode, entry.secondMode);
    case ExportGate::kTwoGates:
      return EnterApiCallEx(0, 0) != 0 ? 1 : EnterApiCall(1);
    default:
      return 0;
  }
}

// Called from catch handlers of noexcept exports, where an exception escaping from the leave step
// would end the process; it is swallowed and the caller still gets 0.
int32_t LeaveFailedExport() noexcept {
  try {
    LeaveApiCall(0);
  } catch (...) {
  }
  return 0;
}

int FormatNotExecutedLine(const ExportEntry& entry, const ExportArgument* arguments, int count,
                          char* output, int size) {
  if (output == nullptr || size < 1) {
    return 0;
  }
  // The builders append to what the buffer holds, so it must start out empty.
  output[0] = '\0';
  // An empty format differs from a null one: the 0 returned here makes the callers write no line,
  // while null falls through to the built line.
  if (entry.notExecutedFormat != nullptr && entry.notExecutedFormat[0] == '\0') {
    return 0;
  }
  if (entry.notExecutedFormat != nullptr) {
    FormatOwnLine(entry, arguments, count, output, static_cast<size_t>(size));
  } else {
    AppendSized(output, static_cast<size_t>(size), kNotExecutedPrefix);
    AppendNameAndArguments(entry, arguments, count, output, static_cast<size_t>(size));
  }
  return static_cast<int>(std::strlen(output));
}

int FormatExportCallLine(const ExportEntry& entry, const ExportArgument* arguments, int count, char* output,
                         int size) {
  if (output == nullptr || size < 1) {
    return 0;
  }
  output[0] = '\0';
  AppendSized(output, static_cast<size_t>(size), kCallPrefix);
  AppendNameAndArguments(entry, arguments, count, output, static_cast<size_t>(size));
  return static_cast<int>(std::strlen(output));
}

// Builds the line in the shared LogLine, so it may be called only while the API lock is held.
void LogExportCallLine(const ExportEntry& entry, std::initializer_list<ExportArgument> arguments) {
  if (MuteCallLog == 1) {
    return;
  }
  FormatExportCallLine(entry, arguments.begin(), static_cast<int>(arguments.size()), LogLine, sizeof LogLine);
  WriteLogLine(LogLine);
}

bool RefuseMissingOutput(const ExportEntry& entry, const ExportArgument* arguments, int count, int32_t* value) {
  char letter = 0;
  int width = 0;
  bool missing = false;
  int k = 0;
  for (; ArgumentAt(entry.arguments, k, &letter, &width); ++k) {
    // The first input or unused argument ends the check, even if an output before it was null.
    if (letter != 'o' && letter != 'n') return false;
    const bool null = k >= count || (letter == 'o' ? arguments[k].buffer == nullptr : arguments[k].integer == nullptr);
    missing = missing || null;
  }
  // An export without arguments reaches this point with k = 0 and has no output to miss.
  if (k == 0 || !missing) return false;
  // Muting drops only the call line; the error line below is written in either case. RunExport
  // calls this after the gate, so LogLine belongs to this call.
  if (MuteCallLog != 1) {
    FormatExportCallLine(entry, arguments, count, LogLine, sizeof LogLine);
    WriteLogLine(LogLine);
  }
  WriteLogLine("ERRO: CODIGO  4 =  BUFFER NÃO PODE SER NULL");
  LastError = -4;
  *value = FinishQuery(-2);
  // True makes RunExport skip the operation and return through the normal leave step with the
  // value set here.
  return true;
}
