// Consumer-programme footers, the layout of the caller's messages for the printer and the tax
// due of the open receipt.
#include "operations/sale/consumer_footers.h"

#include <cstring>

#include "device/device_facade.h"
#include "frame/frame_device.h"
#include "frame/printer_identity.h"
#include "frame/result_mapping.h"
#include "operations/sale/argument_fields.h"
#include "operations/sale/sale_document_core.h"
#include "protocol/command_table.h"
#include "settings/settings.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace {

constexpr int32_t kSmallestLayoutOutput = 8;
constexpr int32_t kNoWrapLimit = 9999;
constexpr int32_t kCondensedLimit = 55;
constexpr int32_t kLineEndLimit = 59;  // limits up to it get a closing line feed
constexpr int32_t kWideLineMaximum = 58;
constexpr int32_t kWideNormalWidth = 48;
constexpr int32_t kNarrowNormalWidth = 40;
constexpr size_t kProgrammeTextLimit = 128;
constexpr size_t kPieceLimit = 55;
constexpr int32_t kParagraphLimit = 110;
constexpr int32_t kParagraphBreak = 55;
constexpr int kProgrammeRounds = 4;
constexpr char kDuePicture[] = "ZZZZZZZ.ZZ9,99";

// Models whose normal line holds 48 characters.
const char* const kWideModels[] = {"IF QM310", "IF QM330", "IF QM510", "IF QM5100", "IF QM5500"};

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A model missing from kWideModels counts as narrow, so a new 48-column printer has to be listed
// there or its text wraps at 40.
bool IsWideModel() {
  char name[32];
  CopyTrimmedN(name, frame_device::ModelName(), static_cast<int32_t>(sizeof name) - 1);
  for (const char* model : kWideModels) {
    if (CompareNoCase(name, model) == 0) return true;
  }
  return false;
}

// A text built into a fixed buffer: every append is bounded, and an append that does not fit
// marks the text as overflowed and leaves it as it was.
class BoundedText {
 public:
  BoundedText(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {
    if (capacity_ > 0) buffer_[0] = '\0';
  }
  // Overflow is sticky: after one refused append even a shorter one is refused, so the result is
  // an unbroken beginning of the text and never one with a gap.
  void Append(const char* text, size_t n) {
    if (overflow_ || capacity_ == 0) {
      overflow_ = true;
      return;
    }
    // The extra 1 reserves the NUL, so a capacity of 8 holds at most 7 characters.
    if (length_ + n + 1 > capacity_) {
      overflow_ = true;
      return;
    }
    std::memcpy(buffer_ + length_, text, n);
    length_ += n;
    buffer_[length_] = '\0';
  }
  void Append(const char* text) { Append(text, std::strlen(text)); }
  void Byte(char c) { Append(&c, 1); }
  void Attribute(uint8_t attribute) {
    // Both bytes go in as one append, so an overflow cannot leave a SYN without its attribute
    // byte.
    const char sequence[2] = {kSyn, static_cast<char>(attribute)};
    Append(sequence, 2);
  }
  bool Overflowed() const { return overflow_; }
  size_t Length() const { return length_; }
  char* Data() { return buffer_; }

 private:
  char* buffer_;
  size_t capacity_;
  size_t length_ = 0;
  bool overflow_ = false;
};

// Visible characters of the line that starts at text (up to NUL, CR or LF; DLE pairs and SYN
// pairs do not count).
int32_t MeasureLine(const char* text) {
  int32_t count = 0;
  for (const char* p = text; *p != '\0' && *p != '\r' && *p != '\n'; ++p) {
    // A marker with nothing after it is no pair and counts as one visible character.
    if ((*p == kDle || *p == kSyn) && p[1] != '\0') {
      ++p;
      continue;
    }
    ++count;
  }
  return count;
}

// With the wide threshold of 49, lines of 50 to 57 characters are condensed; with the narrow one
// of 41, those of 42 to 57. Shorter and longer lines stay normal.
uint8_t LineAttribute(int32_t visible, int32_t threshold) {
  return visible > threshold && visible < kWideLineMaximum ? kAttributeNormal | kAttributeCondensed
                                                           : kAttributeNormal;
}

// The attribute bit of a caller's code letter; 0 for N (back to normal), -1 for an unknown one.
int32_t CodeBit(char letter) {
  // The bits are distinct, so codes combine with OR. The 0 of N is a reset signal, which is why an
  // unknown letter needs the separate -1.
  switch (Upper(letter)) {
    case 'B': return 8;
    case 'C': return 1;
    case 'D': return 4;
    case 'E': return 32;
    case 'S': return 2;
    case 'V': return 16;
    case 'N': return 0;
    default: return -1;
  }
}

// ---- the footer's fields

// The digits of a field of fieldSize bytes (the printer fills some to their last byte, with no
// NUL after them).
void Digits(char* target, size_t size, const char* text, size_t fieldSize) {
  size_t n = 0;
  for (size_t i = 0; text != nullptr && i < fieldSize && text[i] != '\0' && n + 1 < size; ++i) {
    // Punctuation falls out: "31/12/2030" becomes "31122030".
    if (text[i] >= '0' && text[i] <= '9') target[n++] = text[i];
  }
  target[n] = '\0';
}

// The digits brought to n: the last n when longer, zeros in front when shorter.
void FitDigits(char* target, const char* digits, size_t n) {
  // For n = 8, "123" becomes "00000123" and "1234567890" becomes "34567890". The target needs n +
  // 1 bytes and must not overlap digits, because memcpy is used.
  const size_t length = std::strlen(digits);
  if (length >= n) {
    std::memcpy(target, digits + length - n, n);
  } else {
    std::memset(target, '0', n - length);
    std::memcpy(target + (n - length), digits, length);
  }
  target[n] = '\0';
}

// Texts for the code lines, filled by one ReadFooterFields call and shared by the rounds of
// BuildReceiptFooter.
struct FooterFields {
  char ie[32];
  char cnpj[32];
  char date6[8];
  char date8[10];
  char coo[16];
  char terminal[16];
  char total[32];
  char currency[8];
};

void ReadFooterFields(FooterFields* f) {
  // Fields that get no value below, such as ie and cnpj without a parameter block, then read as
  // empty texts.
  std::memset(f, 0, sizeof *f);
  DeviceFacade* device = frame_device::Device();
  const ParameterBlock* parameters = frame_device::Parameters();
  if (parameters != nullptr) {
    Digits(f->ie, sizeof f->ie, parameters->userIe, sizeof parameters->userIe);
    Digits(f->cnpj, sizeof f->cnpj, parameters->userCnpj, sizeof parameters->userCnpj);
    FormatText(f->terminal, sizeof f->terminal, "%03.3s", parameters->ecfNumber);
    Trim(f->currency, CopyBounded(f->currency, parameters->currencySymbol, sizeof f->currency - 1));
  } else {
    FormatText(f->terminal, sizeof f->terminal, "%03.3s", "");
  }
  const char* coo = "";
  char dateDigits[16] = {};
  char totalDigits[32] = {};
  if (device != nullptr && device->block != nullptr) {
    coo = device->block->counters.Slot(kCooSlot);
    char date[11];
    // Only the date part is taken: FitDigits keeps the last 8 digits, so time digits behind the
    // date would push the day and month out.
    CopyBounded(date, device->block->clock.dateTime, 10);
    Digits(dateDigits, sizeof dateDigits, date, sizeof date);
    Digits(totalDigits, sizeof totalDigits, device->block->sale.sums[kSaleDocumentTotal],
           sizeof device->block->sale.sums[kSaleDocumentTotal]);
  }
  FormatText(f->coo, sizeof f->coo, "%06.6s", coo != nullptr ? coo : "");
  FitDigits(f->date8, dateDigits, 8);
  // The first four digits and the last two: "31122030" becomes "311230". Without a device the date
  // is all zeros.
  std::memcpy(f->date6, f->date8, 4);
  std::memcpy(f->date6 + 4, f->date8 + 6, 2);
  f->date6[6] = '\0';
  // Leading zeros are dropped, "0001250" giving "1250"; a total of zeros, or none at all, becomes
  // "0".
  const char* significant = totalDigits;
  while (*significant == '0') ++significant;
  CopyBounded(f->total, *significant != '\0' ? significant : "0", sizeof f->total - 1);
}

// A tax due, picture-formatted and trimmed.
const char* DueText(const char* due, char* target, size_t size) {
  char digits[16];
  // Copying 13 characters leaves off the comma that ComputeDue puts after its 13 digits.
  CopyBounded(digits, due, 13);
  CopyBounded(target, FormatPicture(digits, 13, false, kDuePicture), static_cast<int32_t>(size) - 1);
  return Trim(target, target);
}

void DecimalText(char* target, size_t size, int64_t value) {
  char reversed[24];
  size_t n = 0;
  // The digits come out lowest first and are reversed below; testing at the end of the loop lets 0
  // give "0". The value must not be negative, which ComputeDue ensures.
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && n < sizeof reversed);
  size_t out = 0;
  while (n > 0 && out + 1 < size) target[out++] = reversed[--n];
  target[out] = '\0';
}

// The due of one tax since the opening, from the start-of-document snapshot.
const char* ComputeDue(bool iss, char* output, size_t size) {
  DeviceFacade* device = frame_device::Device();
  int64_t now = 0;
  int64_t start = 0;
  if (device != nullptr && device->block != nullptr) {
    const CapacityRecord* capacity = frame_device::Capacities();
    CurrentCommand = kCommandReadRegisters;
    device->ReadRegisters(capacity != nullptr && capacity->ModelLetter < 'G' ? "DE" : "D15E15");
    const SaleDocumentFields& fields = SaleDocument();
    const TotalsRecord& totals = device->block->totals;
    for (int i = 0; i < kTaxPositions; ++i) {
      const int64_t rate = ParseAmount(iss ? fields.issRates[i] : fields.icmsRates[i]);
      const int64_t begin = ParseAmount(iss ? fields.issBaseTotals[i] : fields.icmsBaseTotals[i]);
      const int64_t current = ParseAmount(iss ? totals.issRateTotals[i] : totals.icmsRateTotals[i]);
      // Rates are in hundredths of a percent: a base of 10000 at rate 1800 gives 1800. Each
      // position is truncated separately in both sums, so bases of 66 now and 33 at the start give
      // 11 - 5 = 6.
      now += current * rate / 10000;
      start += begin * rate / 10000;
    }
  }
  char digits[24];
  // Totals below the snapshot, or a missing device, yield a due of 0.
  DecimalText(digits, sizeof digits, now > start ? now - start : 0);
  FormatText(output, size, "%013.13s,", digits);
  return output;
}

// Visible length, the attribute of a programme line and a fresh attribute on an existing line.
uint8_t ProgrammeAttribute(int32_t visible, int32_t width, bool bold) {
  // The comparison is with the width itself and has no upper bound, unlike LineAttribute: 49
  // characters at width 48 in bold give 0x41 + 8 = 0x49.
  return static_cast<uint8_t>((visible > width ? 0x41 : 0x40) + (bold ? kAttributeBold : 0));
}

// This order is also the print order, and it indexes on, texts and ieDigits in BuildReceiptFooter,
// so a new entry needs a place in all three and one more round in kProgrammeRounds.
enum Programme { kMania, kParana, kMinas, kParaiba, kProgrammeCount };

// The lines of one programme's text: pieces cut at '|', each with its attribute and at most 55
// characters, separated by "\n".
void ProgrammeLines(BoundedText* out, const char* text, int32_t width, bool bold) {
  const char* piece = text;
  while (true) {
    const char* bar = std::strchr(piece, '|');
    const size_t length = bar != nullptr ? static_cast<size_t>(bar - piece) : std::strlen(piece);
    char copy[kProgrammeTextLimit + 1];
    const size_t taken = length < kProgrammeTextLimit ? length : kProgrammeTextLimit;
    std::memcpy(copy, piece, taken);
    copy[taken] = '\0';
    // The attribute is judged on the piece before the cut below: a piece of 70 characters is
    // condensed, and its first 55 bytes are sent.
    out->Attribute(ProgrammeAttribute(CountVisible(copy), width, bold));
    out->Append(copy, taken < kPieceLimit ? taken : kPieceLimit);
    // No line feed follows the last piece, so the code that the caller appends continues on that
    // line. A text ending in '|' has an empty last piece, which gives the code a line of its own.
    if (bar == nullptr) break;
    out->Append("\n");
    piece = bar + 1;
  }
}

// Chooses the attribute of the line at line (a SYN pair first, at most 55 visible characters up
// to its end) again over the whole line.
void ReattributeLine(char* line, int32_t width, bool bold) {
  if (line[0] != kSyn || line[1] == '\0') return;
  // The measured line can include a code appended after ProgrammeLines chose the attribute: 25
  // characters plus a code of 30 make 55, which now needs condensing. Above 55 the earlier
  // attribute stays.
  const int32_t visible = MeasureLine(line);
  if (visible <= static_cast<int32_t>(kPieceLimit)) {
    line[1] = static_cast<char>(ProgrammeAttribute(visible, width, bold));
  }
}

// The Paraíba block: its lines, the code line and the paragraph form.
void ParaibaBlock(BoundedText* footer, const char* text, bool bold, int32_t width, bool paragraph,
                  const char* untagged, const FooterFields& f, const char* ie) {
  // The text has at most 128 bytes and each '|' grows to three, a line feed and a SYN pair, so
  // with the code the block stays below 500 bytes.
  char block[1024];
  BoundedText lines(block, sizeof block);
  ProgrammeLines(&lines, text, width, bold);
  char code[96];
  FormatText(code, sizeof code, "%.9s %.8s %.6s %.9s", ie, f.date8, f.coo, f.total);
  lines.Append(code);
  char* newline = std::strchr(block, '\n');
  if (newline == nullptr) {
    ReattributeLine(block, width, bold);
    footer->Append(block);
  } else {
    char* second = newline + 1;
    // With two pieces the code sits on this second line: 30 characters plus a code of 30 measure
    // 60, so paragraph mode drops the block and rebuilds it as running text.
    if (MeasureLine(second) > 56 && paragraph) {
      char text2[kProgrammeTextLimit + 1];
      CopyBounded(text2, untagged, kProgrammeTextLimit);
      for (char* p = text2; *p != '\0'; ++p) {
        if (*p == '|') *p = ' ';
      }
      char rebuilt[512];
      BoundedText par(rebuilt, sizeof rebuilt);
      par.Attribute(ProgrammeAttribute(CountVisible(text2), width, bold));
      par.Append(text2);
      char code2[96];
      FormatText(code2, sizeof code2, "%.9s %.8s %.6s %.8s", ie, f.date8, f.coo, f.total);
      const int32_t visible = CountVisible(rebuilt);
      // A text of 70 with a code of 30 makes 100 and goes out unbroken. A text of 90 makes 120,
      // over the limit, so it is broken after 55. A text under 55 enters too, but neither step
      // inside changes it.
      if (visible + CountVisible(code2) > kParagraphLimit || visible < kParagraphBreak) {
        TruncateVisible(rebuilt, kParagraphLimit);
        if (CountVisible(rebuilt) > kParagraphBreak) {
          const int32_t at = MeasureVisible(rebuilt, kParagraphBreak, nullptr);
          char tail[512];
          // The tail is saved first because again writes over the same bytes, starting with a NUL
          // and then the line feed.
          CopyBounded(tail, rebuilt + at, static_cast<int32_t>(sizeof tail) - 1);
          rebuilt[at] = '\0';
          BoundedText again(rebuilt + at, sizeof rebuilt - static_cast<size_t>(at));
          again.Append("\n");
          again.Append(tail);
        }
      }
      footer->Append(rebuilt);
      footer->Append(code2);
    } else {
      ReattributeLine(second, width, bold);
      footer->Append(block);
    }
  }
  // The Paraíba code formats carry no line feed of their own, unlike those of the other
  // programmes.
  footer->Append("\n");
}

}  // namespace

bool FormatTextForPrinter(char* output, int32_t size, const char* text) {
  if (output == nullptr || size < 1) return false;
  // Terminating before the size check leaves a readable empty text when a small buffer is refused.
  output[0] = '\0';
  if (size < kSmallestLayoutOutput) return false;
  BoundedText out(output, static_cast<size_t>(size));
  if (text == nullptr || text[0] == '\0') {
    out.Append("\n");
    return true;
  }
  const bool wide = IsWideModel();
  const int32_t normalWidth = wide ? kWideNormalWidth : kNarrowNormalWidth;
  const int32_t threshold = normalWidth + 1;

  // A CR, LF or DLE anywhere means that the caller lays the text out, so wrapping is turned off. A
  // text without them wraps at 48 or 40 columns.
  const char* firstControl = std::strpbrk(text, "\r\n\x10");
  int32_t baseLimit = normalWidth;
  uint8_t attribute = kAttributeNormal;
  if (firstControl != nullptr) {
    baseLimit = kNoWrapLimit;
    const int32_t position = static_cast<int32_t>(firstControl - text);
    // The position is the first line's length only when a break was found first; before a DLE the
    // line stays normal. A break at 52 on a wide model gives 0x41.
    if (*firstControl != kDle && position > threshold && position < kWideLineMaximum) {
      attribute = kAttributeNormal | kAttributeCondensed;
    }
  }
  int32_t limit = baseLimit;
  int32_t column = 0;
  out.Attribute(attribute);
  for (const char* p = text; *p != '\0' && !out.Overflowed(); ++p) {
    if (*p == '\r' || *p == '\n') {
      out.Byte('\n');
      const char next = p[1];
      const bool doubleBreak = *p == '\n' && next == '\n';
      // One control character after a break is swallowed, so CR LF makes a single line feed. LF LF
      // keeps its blank line, and a DLE is spared because it starts a code.
      if (!doubleBreak && next >= 1 && next <= 31 && next != kDle) ++p;
      column = 0;
      const int32_t visible = MeasureLine(p + 1);
      if (visible > 0) {
        // This replaces the bits collected from DLE codes, so bold set on one line does not carry
        // over to the next line with text.
        attribute = LineAttribute(visible, threshold);
        out.Attribute(attribute);
      }
      continue;
    }
    if (*p == kDle) {
      bool recognised = false;
      // Adjacent codes are merged into one sequence: DLE B DLE E gives 0x40 | 8 | 32 = 0x68.
      // Unknown codes are skipped and print nothing.
      while (*p == kDle && p[1] != '\0') {
        const int32_t bit = CodeBit(p[1]);
        recognised = bit >= 0;
        if (bit == 0) {
          attribute = kAttributeNormal;
          limit = baseLimit;
        } else if (bit > 0) {
          attribute = static_cast<uint8_t>(attribute | bit);
          // Wrapping starts here in a text that had none, the limit falling from 9999 to 55 until
          // DLE N restores baseLimit.
          if (bit == kAttributeCondensed) limit = kCondensedLimit;
        }
        p += 2;
      }
      if (*p == kDle) ++p;  // a DLE at the very end has no letter
      if (recognised) out.Attribute(attribute);
      // p already stands on the first character after the codes, which the loop's own step would
      // otherwise skip.
      --p;
      continue;
    }
    ++column;
    // The break goes in front of the character that does not fit; that character opens the new
    // line, hence column 1.
    if (column > limit) {
      out.Byte('\n');
      column = 1;
    }
    out.Byte(*p);
  }
  // Wrapped text and text left at the condensed limit get a closing line feed if their last line
  // has characters. At limit 9999 the caller's own ending is kept.
  if (!out.Overflowed() && limit <= kLineEndLimit && column > 0) out.Byte('\n');
  return !out.Overflowed();
}

const char* ComputeIcmsDue() {
  // The buffer is separate from the one in ComputeIssDue, so both results can be held at once.
  static char due[32];
  return ComputeDue(false, due, sizeof due);
}

const char* ComputeIssDue() {
  static char due[32];
  return ComputeDue(true, due, sizeof due);
}

bool BuildReceiptFooter(char* footer, size_t capacity) {
  if (footer == nullptr || capacity == 0) return false;
  BoundedText out(footer, capacity);

  // The Paraíba text and its paragraph mode.
  char paraiba[kProgrammeTextLimit + 8];
  CopyBounded(paraiba, Settings().programmes.paraibaLegalText, kProgrammeTextLimit);
  const bool paragraph = Settings().programmes.consumerProgramFlags.paraibaLegal == 2;
  if (paragraph) {
    // In paragraph mode the tag alone, or the tag with the default text, is rewritten as the bold
    // default; a custom text is left as it is.
    const bool tagged = (paraiba[0] == '<' && Upper(paraiba[1]) == 'B' && paraiba[2] == '>');
    if (tagged && (paraiba[3] == '\0' || std::strcmp(paraiba + 3, kParaibaLegalDefault) == 0)) {
      FormatText(paraiba, sizeof paraiba, "<b>%.120s", kParaibaLegalDefault);
    }
  }

  // The constructor of out has already made the footer empty, and having nothing to print counts
  // as success.
  if (frame_device::OpenDocumentKind() != 2) return true;
  const bool matrix = IsMatrixPrinter();
  bool on[kProgrammeCount] = {Settings().programmes.consumerProgramFlags.cupomMania != 0,
                              Settings().programmes.consumerProgramFlags.paranaLegal != 0,
                              Settings().programmes.consumerProgramFlags.minasLegal != 0,
                              Settings().programmes.consumerProgramFlags.paraibaLegal != 0};
  char picture[2][32];

  // Value 2 selects the tax-due form printed here. Clearing its flag at the end keeps the
  // programme out of the rounds below, which print the text form for other nonzero values.
  if (Settings().programmes.consumerProgramFlags.cupomMania == 2) {
    char currency[8];
    const ParameterBlock* parameters = frame_device::Parameters();
    Trim(currency, CopyBounded(currency, parameters != nullptr ? parameters->currencySymbol : "", 7));
    char line[160];
    out.Attribute(kAttributeNormal);
    FormatText(line, sizeof line, "   VALOR  I C M S  DEVIDO:  %s %s\r\n", currency,
               DueText(ComputeIcmsDue(), picture[0], sizeof picture[0]));
    out.Append(line);
    out.Attribute(matrix ? 0x40 : 0x61);
    out.Append("VALIDO PARA O CUPOM MANIA\r\n");
    on[kMania] = false;
  }

  // The low four bits switch this block on; the value 2 prints the tax line without the two
  // introductory lines.
  if ((Settings().programmes.consumerProgramFlags.notaLegal & 0x0F) != 0) {
    if (Settings().programmes.consumerProgramFlags.notaLegal != 2) {
      out.Attribute(kAttributeNormal);
      out.Append("ESTABELECIMENTO INCLUÍDO NO PROGRAMA DE\n");
      out.Attribute(kAttributeNormal);
      out.Append("CONCESSÃO DE CRÉDITOS - LEI no.4.159/08\n");
    }
    out.Attribute(kAttributeNormal | kAttributeBold);
    out.Append("NOTA LEGAL: ");
    out.Attribute(kAttributeNormal);
    char line[160];
    DueText(ComputeIcmsDue(), picture[0], sizeof picture[0]);
    DueText(ComputeIssDue(), picture[1], sizeof picture[1]);
    FormatText(line, sizeof line, "ICMS =%s ISS =%s\n", picture[0], picture[1]);
    out.Append(line);
  }

  FooterFields f;
  bool fieldsRead = false;
  const char* texts[kProgrammeCount] = {Settings().programmes.cupomManiaText,
                                        Settings().programmes.paranaLegalText,
                                        Settings().programmes.minasLegalText, paraiba};
  const size_t ieDigits[kProgrammeCount] = {8, 10, 9, 9};
  // Each round prints the first programme still on and clears its flag, so four rounds are enough
  // for all of them.
  for (int round = 0; round < kProgrammeRounds; ++round) {
    int programme = 0;
    while (programme < kProgrammeCount && !on[programme]) ++programme;
    if (programme == kProgrammeCount) break;
    // The fields are read at most once, and not at all when no programme is on.
    if (!fieldsRead) {
      ReadFooterFields(&f);
      fieldsRead = true;
    }
    const int32_t model = ModelCode();
    const int32_t width = (model == 2 || model == 6 || model >= 50) ? 40 : 48;
    char text[kProgrammeTextLimit + 1];
    CopyBounded(text, texts[programme], kProgrammeTextLimit);
    const char* body = text;
    bool bold = false;
    // Any one-character tag is stripped, but just <b> or <B> turns bold on.
    if (text[0] == '<' && text[1] != '\0' && text[2] == '>') {
      bold = Upper(text[1]) == 'B';
      body = text + 3;
    }
    char ie[16];
    FitDigits(ie, f.ie, ieDigits[programme]);
    char code[96];
    if (programme == kParaiba) {
      ParaibaBlock(&out, body, bold, width, paragraph, body, f, ie);
    } else {
      ProgrammeLines(&out, body, width, bold);
      if (programme == kMania) {
        // The fields run together without separators, at most 8 + 6 + 6 + 3 = 23 characters.
        FormatText(code, sizeof code, "%.8s%.6s%.6s%.3s\n", ie, f.date6, f.coo, f.terminal);
      } else if (programme == kParana) {
        FormatText(code, sizeof code, "%.10s%.8s%.6s%.3s\n", ie, f.date8, f.coo, f.terminal);
      } else {
        FormatText(code, sizeof code, "%.14s %.8s %.8s\n", f.cnpj, f.date8, f.total);
      }
      out.Append(code);
    }
    on[programme] = false;
  }
  // A partly filled footer is discarded, so the caller gets all the lines or none.
  if (out.Overflowed()) {
    footer[0] = '\0';
    return false;
  }
  return true;
}

