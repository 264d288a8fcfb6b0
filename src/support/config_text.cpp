// Configuration-text helpers: the normalising line reader, keyword, number and yes/no parsing,
// and the two converters between SYN attribute codes and markup words.
#include "support/config_text.h"

#include <cstring>

#include "support/byte_stream.h"

namespace {

constexpr uint8_t kSyn = 22;
constexpr char kQuote = '"';
constexpr char kEscape = '\\';
// Room that CleanConfigText leaves unused at the end of its target.
constexpr int32_t kCleanReserve = 10;
// The longest text between '<' and '>' that is read as markup.
constexpr int32_t kMarkupMax = 200;

// Print attribute words with codes of their own.
struct MarkupWord {
  const char* word;
  uint8_t code;
};
const MarkupWord kFixedWords[] = {
    {"E", 128}, {"C", 129}, {"D", 130}, {"T", 144}, {"TD", 145}, {"AA", 174}, {"F0", 175},
};
// The two font words, which take the attribute words as options ("F1+S+N").
const MarkupWord kFontWords[] = {{"F1", 65}, {"F2", 64}};
constexpr uint8_t kFontOneBit = 1;
constexpr uint8_t kFontCodeLimit = 128;  // codes below it are fonts with options

// Attribute words: a bit as a font option, and their own codes to switch them on and off.
struct AttributeWord {
  const char* word;
  const char* lowerWord;
  uint8_t fontBit;
  uint8_t onCode;
  uint8_t offCode;
};
const AttributeWord kAttributeWords[] = {
    {"S", "s", 2, 163, 162},    {"SD", "sd", 4, 165, 164},  {"N", "n", 8, 167, 166},
    {"AD", "ad", 16, 169, 168}, {"LD", "ld", 32, 171, 170},
};

// Yes and no words of ParseBooleanWord, tried in this order.
const char* const kYesWords[] = {"HABILITADO", "HABILITADA", "1", "SIM", "VERDADEIRO"};
const char* const kNoWords[] = {"DESABILITADO", "DESABILITADA", "0", "NAO", "NÃO", "FALSO"};

bool IsAsciiLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Letters, digits and the bytes above 128 keep a blank between them.
bool IsWordChar(uint8_t c) { return IsAsciiLetter(c) || IsDigit(c) || c > 128; }

// Upper case in Windows-1252: the ASCII letters, the accented letters and the few letters of
// the 0x80 row.
uint8_t UpperCp1252(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<uint8_t>(c - 32);
  switch (c) {
    case 0x9A: return 0x8A;  // s caron
    case 0x9C: return 0x8C;  // oe
    case 0x9E: return 0x8E;  // z caron
    case 0xFF: return 0x9F;  // y diaeresis
    default: return c;
  }
}

bool BeginsWith(const char* text, const char* word) {
  return std::strncmp(text, word, std::strlen(word)) == 0;
}

// A bounded writer: never writes past capacity - 1, so a NUL always fits after it.
class BoundedWriter {
 public:
  BoundedWriter(char* target, int32_t capacity) : target_(target), capacity_(capacity) {}
  void Put(char c) {
    if (count_ < capacity_ - 1) target_[count_++] = c;
  }
  void PutText(const char* text) {
    while (*text != '\0') Put(*text++);
  }
  int32_t Count() const { return count_; }
  void Finish() { target_[count_] = '\0'; }

 private:
  char* target_;
  int32_t capacity_;
  int32_t count_ = 0;
};

// Normalises one raw line in place (see ReadTextLine).
void NormaliseLine(char* line, int32_t length) {
  int32_t w = 0;
  bool inQuote = false;
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t c = static_cast<uint8_t>(line[i]);
    if (inQuote) {
      // An escape pair stays as it is and does not end the quote.
      if (c == kEscape && i + 1 < length && (line[i + 1] == kEscape || line[i + 1] == kQuote)) {
        line[w++] = line[i];
        line[w++] = line[i + 1];
        ++i;
        continue;
      }
      if (c == kQuote) inQuote = false;
      line[w++] = static_cast<char>(c);
      continue;
    }
    if (c == kQuote) {
      inQuote = true;
      line[w++] = static_cast<char>(c);
    } else if (c == ' ') {
      if (w > 0 && IsWordChar(static_cast<uint8_t>(line[w - 1])) && i + 1 < length &&
          IsWordChar(static_cast<uint8_t>(line[i + 1]))) {
        line[w++] = ' ';
      }
    } else if (c >= ' ') {
      line[w++] = static_cast<char>(UpperCp1252(c));
    }
  }
  line[w] = '\0';
}

// The lower-case markup word of an attribute code ("" when the code has none).
void MarkupWordOf(uint8_t code, char* word, size_t capacity) {
  word[0] = '\0';
  if (code < kFontCodeLimit) {
    std::strncat(word, (code & kFontOneBit) ? "f1" : "f2", capacity - 1);
    for (const AttributeWord& attribute : kAttributeWords) {
      if (code & attribute.fontBit) {
        std::strncat(word, "+", capacity - 1 - std::strlen(word));
        std::strncat(word, attribute.lowerWord, capacity - 1 - std::strlen(word));
      }
    }
    return;
  }
  for (const MarkupWord& fixed : kFixedWords) {
    if (fixed.code == code) {
      size_t i = 0;
      for (; fixed.word[i] != '\0' && i + 1 < capacity; ++i) {
        const uint8_t c = static_cast<uint8_t>(fixed.word[i]);
        word[i] = static_cast<char>(IsAsciiLetter(c) ? (c | 0x20) : c);
      }
      word[i] = '\0';
      return;
    }
  }
  for (const AttributeWord& attribute : kAttributeWords) {
    if (attribute.onCode == code) {
      std::strncat(word, attribute.lowerWord, capacity - 1);
      return;
    }
    if (attribute.offCode == code) {
      std::strncat(word, "\\", capacity - 1);
      std::strncat(word, attribute.lowerWord, capacity - 1 - std::strlen(word));
      return;
    }
  }
}

// Position of the first occurrence of word in text that has no letter directly before or
// after it; -1 when there is none.
int32_t FindAlone(const char* text, const char* word) {
  const size_t length = std::strlen(word);
  for (const char* p = std::strstr(text, word); p != nullptr; p = std::strstr(p + 1, word)) {
    const bool letterBefore = p > text && IsAsciiLetter(static_cast<uint8_t>(p[-1]));
    const bool letterAfter = IsAsciiLetter(static_cast<uint8_t>(p[length]));
    if (!letterBefore && !letterAfter) return static_cast<int32_t>(p - text);
  }
  return -1;
}

// The attribute code of an upper-cased markup text; false when it names none.
bool MarkupCode(const char* markup, uint8_t* code) {
  for (const MarkupWord& fixed : kFixedWords) {
    if (FindAlone(markup, fixed.word) >= 0) {
      *code = fixed.code;
      return true;
    }
  }
  for (const MarkupWord& font : kFontWords) {
    if (FindAlone(markup, font.word) >= 0) {
      *code = font.code;
      for (const AttributeWord& attribute : kAttributeWords) {
        if (FindAlone(markup, attribute.word) >= 0) *code = static_cast<uint8_t>(*code + attribute.fontBit);
      }
      return true;
    }
  }
  for (const AttributeWord& attribute : kAttributeWords) {
    const int32_t at = FindAlone(markup, attribute.word);
    if (at >= 0) {
      const bool off = at > 0 && (markup[at - 1] == '\\' || markup[at - 1] == '/');
      *code = off ? attribute.offCode : attribute.onCode;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ReadTextLine(InStream* input, char* buffer, int32_t size) {
  if (input == nullptr || buffer == nullptr || size < 2) return false;
  for (;;) {
    int32_t length = 0;
    bool gotAny = false;
    bool ended = false;
    while (length < size - 1) {
      const uint16_t c = input->GetChar();
      if (c == kNoChar) {
        ended = true;
        break;
      }
      gotAny = true;
      if (c == '\n') break;
      buffer[length++] = static_cast<char>(c);
    }
    buffer[length] = '\0';
    if (!gotAny) return false;
    NormaliseLine(buffer, length);
    if (buffer[0] != '\0' && buffer[0] != ';') return true;
    buffer[0] = '\0';
    if (ended) return false;
  }
}

int32_t LookupKeyword(const char* text, const char* const* keywords, int32_t defaultValue) {
  if (text == nullptr || keywords == nullptr) return defaultValue;
  for (int32_t i = 0; keywords[i] != nullptr; ++i) {
    if (keywords[i][0] == '\0') {
      if (text[0] == '\0') return i;
    } else if (BeginsWith(text, keywords[i])) {
      return i;
    }
  }
  return defaultValue;
}

int32_t ParseNumberInRange(const char* text, int32_t minimum, int32_t maximum,
                           int32_t defaultValue) {
  constexpr int64_t kValueCap = int64_t{1} << 40;  // far beyond any 32-bit range
  int64_t value = 0;
  if (text != nullptr) {
    for (const char* p = text; *p != '\0' && *p != '('; ++p) {
      if (!IsDigit(static_cast<uint8_t>(*p))) return defaultValue;
      if (value < kValueCap) value = value * 10 + (*p - '0');
    }
  }
  return (value >= minimum && value <= maximum) ? static_cast<int32_t>(value) : defaultValue;
}

int32_t ParseBooleanWord(const char* text, int32_t defaultValue) {
  if (text == nullptr) return defaultValue;
  for (const char* word : kYesWords) {
    if (BeginsWith(text, word)) return 1;
  }
  for (const char* word : kNoWords) {
    if (BeginsWith(text, word)) return 0;
  }
  return defaultValue;
}

char* CleanConfigText(const char* text, char* target, int32_t size, bool quoted) {
  if (target == nullptr || size < 1) return target;
  target[0] = '\0';
  if (text == nullptr || size <= kCleanReserve) return target;
  const int32_t limit = size - kCleanReserve;
  BoundedWriter out(target, size);
  bool open = false;
  for (int32_t i = 0; text[i] != '\0' && out.Count() < limit; ++i) {
    const char c = text[i];
    if (static_cast<uint8_t>(c) == kSyn) {
      if (text[i + 1] == '\0') break;  // a SYN without its code byte
      const uint8_t code = static_cast<uint8_t>(text[++i]);
      if (open) {
        out.Put(kQuote);
        open = false;
      }
      char word[32];
      MarkupWordOf(code, word, sizeof word);
      const int32_t needed = 2 + static_cast<int32_t>(std::strlen(word)) + (quoted ? 1 : 0);
      out.Put('<');
      if (out.Count() - 1 + needed <= limit) out.PutText(word);
      out.Put('>');
      if (quoted) out.Put(' ');
      continue;
    }
    if (quoted && (c == '\r' || c == '\n')) {
      if (c == '\r' && text[i + 1] == '\n') ++i;
      if (open) {
        out.Put(kQuote);
        open = false;
      }
      out.PutText("\r\n   ");
      continue;
    }
    if (quoted) {
      if (!open) {
        out.Put(kQuote);
        open = true;
      }
      if (c == kEscape || c == kQuote) out.Put(kEscape);
    }
    out.Put(c);
  }
  if (open) out.Put(kQuote);
  out.Finish();
  return target;
}

char* ReplaceMarkupWords(const char* text, char* target, int32_t size, bool quoted) {
  if (target == nullptr || size < 0) return target;
  int32_t n = 0;
  bool inQuote = false;
  for (int32_t i = 0; text != nullptr && text[i] != '\0' && n < size;) {
    const char c = text[i];
    if (quoted && inQuote) {
      if (c == kEscape && (text[i + 1] == kEscape || text[i + 1] == kQuote)) {
        target[n++] = text[i + 1];
        i += 2;
      } else {
        if (c == kQuote) {
          inQuote = false;
        } else {
          target[n++] = c;
        }
        ++i;
      }
      continue;
    }
    if (quoted && c == kQuote) {
      inQuote = true;
      ++i;
      continue;
    }
    if (c == '\r' || c == '\n') {
      target[n++] = c;
      ++i;
      continue;
    }
    if (c == '<' && n + 2 <= size) {
      int32_t length = 0;
      while (length <= kMarkupMax && text[i + 1 + length] != '\0' && text[i + 1 + length] != '>') {
        ++length;
      }
      if (length <= kMarkupMax && text[i + 1 + length] == '>') {
        char markup[kMarkupMax + 1];
        for (int32_t k = 0; k < length; ++k) {
          markup[k] = static_cast<char>(UpperCp1252(static_cast<uint8_t>(text[i + 1 + k])));
        }
        markup[length] = '\0';
        uint8_t code = 0;
        if (MarkupCode(markup, &code)) {
          target[n++] = static_cast<char>(kSyn);
          target[n++] = static_cast<char>(code);
        }
        i += length + 2;
        continue;
      }
    }
    if (!quoted) target[n++] = c;
    ++i;
  }
  target[n] = '\0';
  return target;
}

void LineBreaksToBlanks(char* text, int32_t n) {
  if (text == nullptr) return;
  for (int32_t i = 0; i < n && text[i] != '\0'; ++i) {
    if (text[i] == '\r' || text[i] == '\n') text[i] = ' ';
  }
}

void RemoveSynPairs(char* text, int32_t n) {
  if (text == nullptr || n < 2) return;
  int32_t length = n;
  for (int32_t i = 0; i + 1 < length;) {
    // A SYN before the text's NUL has no code byte: it stays, and so does the NUL.
    if (static_cast<uint8_t>(text[i]) == kSyn && text[i + 1] != '\0') {
      std::memmove(text + i, text + i + 2, static_cast<size_t>(length - i - 2));
      length -= 2;
    } else {
      ++i;
    }
  }
}
