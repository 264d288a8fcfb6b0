// The formatted-output engine: reads conversion directives, builds each field text and writes it with
// the engine's width rules; the memory-buffer fronts and the scrambler of format texts.
#include "support/format_engine.h"

#include <cstring>

#include "support/base100.h"
#include "support/decimal_text.h"
#include "support/packed_date_time.h"

namespace {

// Widths above this are taken as this: no field needs more, and a silly width in a format
// must not spin for minutes writing fill into a full buffer.
constexpr int32_t kMaxWidth = 65535;
// Deepest nesting of '*' fields (each level keeps its field text on the stack).
constexpr int kMaxStarDepth = 8;
// Room for the longest built field text: a '*' or filtered text, or a number.
constexpr int kTextRoom = kFieldTextLimit + 1;

uint8_t SwapHalves(uint8_t b) {
  return static_cast<uint8_t>((b << 4) | (b >> 4));
}

// Format characters in reading order; scrambled texts have each byte's halves exchanged.
struct FormatReader {
  const uint8_t* at;
  bool scrambled;

  // The next character, or 0 at the end (the end is never passed).
  uint8_t Next() {
    uint8_t c = *at;
    if (c == 0) return 0;
    ++at;
    return scrambled ? SwapHalves(c) : c;
  }
};

// The argument list, shared by nested '*' fields so that they go on reading where the outer
// format stopped.
struct Arguments {
  va_list list;
};

// One conversion directive ('%' up to its conversion character), in the order of its parts.
struct Directive {
  bool nulFill = false;    // '@'
  bool left = false;       // '-', '@', or no W1
  bool zeroPad = false;    // '0'
  int32_t w1 = 0;          // text length
  int32_t w2 = 0;          // field width
  bool amount = false;     // ',' or '$' gave decimals
  bool trimZeros = false;  // ',#'
  int decimals = 0;
  bool hash = false;      // '#'
  bool currency = false;  // '$'
  bool radix16 = false;
  bool upper = false;
  bool sizeGiven = false;  // 'h' or 'l'
  bool wide = false;       // 'l'
};

// A field text being built: at most kFieldTextLimit characters, always NUL-terminated.
struct TextBuilder {
  char text[kTextRoom];
  int32_t length = 0;

  TextBuilder() { text[0] = '\0'; }
  void Add(char c) {
    if (length < kFieldTextLimit) {
      text[length++] = c;
      text[length] = '\0';
    }
  }
  void AddText(const char* s) {
    while (*s != '\0') Add(*s++);
  }
  // At least two decimal digits, as "%02d" of a non-negative value.
  void AddTwoDigits(uint32_t value) {
    char digits[12];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    if (n < 2) digits[n++] = '0';
    while (n > 0) Add(digits[--n]);
  }
};

bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A signed value in radix 10, or its 32-bit two's-complement digits in radix 16.
void NumberText(TextBuilder* t, int32_t value, bool radix16, bool upper) {
  char digits[12];
  int n = 0;
  if (radix16) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    uint32_t v = static_cast<uint32_t>(value);
    do {
      digits[n++] = set[v & 0xF];
      v >>= 4;
    } while (v != 0);
  } else {
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[n++] = '-';
  }
  while (n > 0) t->Add(digits[--n]);
}

// A number argument: an int, of which only the low 16 bits count without 'l'.
int32_t NumberArgument(Arguments* args, const Directive& directive) {
  int value = va_arg(args->list, int);
  if (!directive.wide) return static_cast<int32_t>(static_cast<uint16_t>(value));
  return static_cast<int32_t>(value);
}

int32_t ParseWidth(FormatReader* reader, uint8_t* c) {
  int32_t width = 0;
  while (IsDigit(*c)) {
    width = width * 10 + (*c - '0');
    if (width > kMaxWidth) width = kMaxWidth;
    *c = reader->Next();
  }
  return width;
}

// Reads the optional parts of a directive after '%'; returns the conversion character (0 at the end
// of the format).
uint8_t ParseDirective(OutStream* out, FormatReader* reader, Directive* directive) {
  uint8_t c = reader->Next();
  if (c == '@') {
    directive->nulFill = directive->left = true;
    c = reader->Next();
  }
  if (c == '-') {
    directive->left = true;
    c = reader->Next();
  }
  if (c == '0') {
    directive->zeroPad = true;
    c = reader->Next();
  }
  directive->w1 = ParseWidth(reader, &c);
  if (c == '.') {
    c = reader->Next();
    directive->w2 = ParseWidth(reader, &c);
  }
  if (c == '>' || c == '_') {
    int32_t limit = out->limitHook != nullptr ? out->limitHook(out) : out->LimitHint();
    directive->w2 = limit < 0 ? 0 : (limit > kMaxWidth ? kMaxWidth : limit);
    c = reader->Next();
  } else if (directive->w1 == 0) {
    directive->left = true;
  }
  if (c == ',') {
    c = reader->Next();
    if (c == '#') {
      directive->trimZeros = true;
      c = reader->Next();
    }
    if (c == 0) return 0;
    directive->amount = true;
    directive->decimals = c & 7;
    c = reader->Next();
  }
  if (c == '#') {
    directive->hash = true;
    c = reader->Next();
  }
  if (c == '$') {
    directive->currency = true;
    if (!directive->amount) directive->decimals = 2;
    directive->amount = true;
    c = reader->Next();
  }
  if (c == 'x' || c == 'X') {
    directive->radix16 = true;
    directive->upper = c == 'X';
    c = reader->Next();
  }
  if (c == 'h' || c == 'l') {
    directive->sizeGiven = true;
    directive->wide = c == 'l';
    c = reader->Next();
  }
  return c;
}

// Writes the field text with the directive's amount form, trims, text length, width and fill.
void WriteField(OutStream* out, const Directive& directive, const char* data, int32_t length) {
  char amount[kFormatAmountArea];
  int decimals = directive.decimals;
  if (directive.amount) {
    const char* formatted =
        FormatAmount(data, decimals, directive.hash, directive.w2 != 0 ? directive.w2 : directive.w1);
    std::strncpy(amount, formatted, sizeof amount - 1);
    amount[sizeof amount - 1] = '\0';
    data = amount;
    length = static_cast<int32_t>(std::strlen(amount));
  }
  if (directive.hash) {
    while (length > 0 && *data == ' ') {
      ++data;
      --length;
    }
    while (length > 0 && data[length - 1] == ' ') --length;
  }
  if (directive.trimZeros && directive.amount) {
    // Only decimals are dropped: the comma (or, with no decimals, the digits) stops the trim.
    while (length > 0 && data[length - 1] == '0' && decimals > (directive.currency ? 2 : 0)) {
      --length;
      --decimals;
    }
    if (length > 0 && data[length - 1] == ',') --length;
  }

  const int32_t textLength = length;
  int32_t w1 = directive.w1 != 0 ? directive.w1 : textLength;
  int32_t w2 = directive.w2 != 0 ? directive.w2 : w1;
  const uint8_t pad = directive.zeroPad ? '0' : ' ';
  if (!directive.left) {
    if (w1 > textLength && !directive.zeroPad) w1 = textLength;
    for (; w2 > w1; --w2) out->PutChar(' ');
  }
  if (directive.zeroPad || !directive.left) {
    for (; w1 > textLength && w2 > 0; --w1, --w2) out->PutChar(pad);
  }
  for (int32_t i = 0; i < textLength && w1 > 0 && w2 > 0; ++i, --w1, --w2) {
    out->PutChar(static_cast<uint8_t>(data[i]));
  }
  for (; w1 > 0 && w2 > 0; --w1, --w2) out->PutChar(directive.nulFill ? 0 : ' ');
  if (directive.nulFill) out->PutChar(0);
}

// "dd/mm/20yy" of the date after a round trip through seconds; with '#' only "dd". With '@' an
// invalid date gives nothing.
void DateText(TextBuilder* t, const Directive& directive, const void* pointer) {
  if (pointer == nullptr) return;
  PackedDate date;
  std::memcpy(&date, pointer, sizeof date);
  uint32_t seconds = DateToSeconds(&date);
  if (directive.nulFill && seconds == 0) return;
  PackedDate normal{};
  SecondsToPackedDate(&normal, seconds, 0);
  t->AddTwoDigits(normal.day);
  if (directive.hash) return;
  t->Add('/');
  t->AddTwoDigits(normal.month);
  t->AddText("/20");
  t->AddTwoDigits(normal.year);
}

// "hh:mm:ss", then 'V' for summer time; with '#' the separator is a NUL, so only "hh" remains.
void TimeText(TextBuilder* t, const Directive& directive, const void* pointer) {
  if (pointer == nullptr) return;
  uint8_t time[3];
  std::memcpy(time, pointer, sizeof time);
  t->AddTwoDigits(time[0]);
  if (directive.hash) return;
  t->Add(':');
  t->AddTwoDigits(time[1]);
  t->Add(':');
  t->AddTwoDigits(time[2] & 0x7F);
  if ((time[2] & kDaylightSavingFlag) != 0) t->Add('V');
}

// Hundredths as a percentage: "%02d,%02d%%", or with '#' "%,#2d%%" (trailing zero decimals
// dropped). A negative value keeps its sign in front of the digits of its magnitude.
void PercentText(TextBuilder* t, const Directive& directive, const void* pointer) {
  if (pointer == nullptr) return;
  int16_t stored;
  std::memcpy(&stored, pointer, sizeof stored);
  if (stored == 0) return;
  const int32_t magnitude = stored < 0 ? -static_cast<int32_t>(stored) : stored;
  if (stored < 0) t->Add('-');
  char part[kTextRoom];
  if (directive.hash) {
    FormatText(part, sizeof part, "%,#2d%%", static_cast<int>(magnitude));
  } else {
    FormatText(part, sizeof part, "%02d,%02d%%", static_cast<int>(magnitude / 100),
               static_cast<int>(magnitude % 100));
  }
  t->AddText(part);
}

void RunEngine(OutStream* out, FormatReader* reader, Arguments* args, int depth);

// Builds the field text of one conversion and writes it. Returns false when the format ends
// here ('*').
bool Convert(OutStream* out, FormatReader* reader, Arguments* args, int depth, Directive directive,
             uint8_t c) {
  TextBuilder built;
  const char* data = built.text;
  int32_t length = -1;  // -1: the built text
  switch (c) {
    case 's': {
      const char* text = va_arg(args->list, const char*);
      data = text != nullptr ? text : "";
      length = static_cast<int32_t>(std::strlen(data));
      break;
    }
    case 'd':
    case 'u':
      NumberText(&built, NumberArgument(args, directive), directive.radix16, directive.upper);
      break;
    case 'c': {
      int32_t value = NumberArgument(args, directive);
      if (directive.radix16) {
        NumberText(&built, value, true, directive.upper);
      } else if ((value & 0xFF) != 0) {
        built.Add(static_cast<char>(value & 0xFF));
      }
      break;
    }
    case 'I':
    case 'i': {
      const uint8_t* number = va_arg(args->list, const uint8_t*);
      if (number != nullptr) built.AddText(directive.wide ? Base100ToText9(number) : Base100ToText7(number));
      break;
    }
    case 'a':
    case 'n': {
      const char* text = va_arg(args->list, const char*);
      for (; text != nullptr && *text != '\0'; ++text) {
        uint8_t ch = static_cast<uint8_t>(*text);
        if (IsDigit(ch) || (c == 'a' && IsLetter(ch))) built.Add(static_cast<char>(ch));
      }
      break;
    }
    case '&': {
      const void* pointer = va_arg(args->list, const void*);
      switch (reader->Next()) {
        case 'd':
          DateText(&built, directive, pointer);
          break;
        case 'h':
          TimeText(&built, directive, pointer);
          directive.hash = false;
          break;
        case 'p':
          PercentText(&built, directive, pointer);
          break;
        case 't':
          if (pointer != nullptr) out->PrintLine(static_cast<const char*>(pointer));
          return true;
        default:
          break;
      }
      break;
    }
    case '*': {
      if (depth < kMaxStarDepth) {
        char field[kTextRoom];
        OutStream sink;
        sink.AttachBufferKeep(field, kFieldTextLimit);
        RunEngine(&sink, reader, args, depth + 1);
        field[sink.position] = '\0';
        WriteField(out, directive, field, static_cast<int32_t>(std::strlen(field)));
      } else {
        while (reader->Next() != 0) {
        }
      }
      return false;
    }
    default:
      // An unknown character after a size letter still takes its argument.
      if (directive.sizeGiven) {
        (void)va_arg(args->list, int);
        break;
      }
      out->PutChar('%');
      out->PutChar(c);
      return true;
  }
  WriteField(out, directive, data, length >= 0 ? length : built.length);
  return true;
}

void RunEngine(OutStream* out, FormatReader* reader, Arguments* args, int depth) {
  for (;;) {
    uint8_t c = reader->Next();
    if (c == 0) return;
    if (c != '%') {
      out->PutChar(c);
      continue;
    }
    Directive directive;
    c = ParseDirective(out, reader, &directive);
    if (c == 0) return;
    if (c == '%') {
      out->PutChar('%');
    } else if (c == 'b') {
      out->PutChar(static_cast<uint8_t>(va_arg(args->list, int)));
    } else if (!Convert(out, reader, args, depth, directive, c)) {
      return;
    }
  }
}

}  // namespace

const char* RunFormatEngine(OutStream* target, const char* format, va_list args) {
  if (format == nullptr) return "";
  FormatReader reader{reinterpret_cast<const uint8_t*>(format), false};
  // Compared byte by byte: a shorter format ends at its NUL, which matches no marker byte.
  if (reader.at[0] == kScrambledFormatMarker[0] && reader.at[1] == kScrambledFormatMarker[1] &&
      reader.at[2] == kScrambledFormatMarker[2]) {
    reader.at += 3;
    reader.scrambled = true;
  }
  if (target == nullptr) return reinterpret_cast<const char*>(reader.at);
  Arguments arguments;
  va_copy(arguments.list, args);
  RunEngine(target, &reader, &arguments, 0);
  va_end(arguments.list);
  return reinterpret_cast<const char*>(reader.at);
}

int32_t OutStream::VFormat(const char* format, va_list args) {
  RunFormatEngine(this, format, args);
  return 1;
}

int VFormatText(char* target, size_t capacity, const char* format, va_list args) {
  if (target == nullptr || capacity == 0) return 0;
  const size_t room = capacity - 1;
  OutStream sink;
  sink.AttachBufferKeep(target, room > 0xFFFFFFFEu ? 0xFFFFFFFEu : static_cast<uint32_t>(room));
  RunFormatEngine(&sink, format, args);
  target[sink.position] = '\0';
  return 0;
}

int FormatText(char* target, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VFormatText(target, capacity, format, args);
  va_end(args);
  return 0;
}

size_t ScrambleFormat(char* target, size_t capacity, const char* format) {
  if (target == nullptr || capacity == 0) return 0;
  target[0] = '\0';
  if (format == nullptr) return 0;
  const size_t length = std::strlen(format);
  if (length + 3 >= capacity) return 0;
  std::memcpy(target, kScrambledFormatMarker, 3);
  for (size_t i = 0; i < length; ++i) {
    target[3 + i] = static_cast<char>(SwapHalves(static_cast<uint8_t>(format[i])));
  }
  target[3 + length] = '\0';
  return length + 3;
}
