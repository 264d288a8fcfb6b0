// The MFD reply header check and the matching of final replies to the waiting link.
#include "protocol/mfd_reply_header.h"

#include <cstring>

#include "protocol/command_base.h"
#include "protocol/command_table.h"
#include "records/records_lock.h"
#include "support/decimal_text.h"
#include "support/file_stream.h"
#include "support/library_codes.h"
#include "support/text_helpers.h"

// Decodes the fixed-position header of a printer reply and distributes the result to two places:
// the device's shared status area and the link that is waiting for an answer. Both public paths
// wrap the raw bytes in a bounded view, test the header range, then turn letters, digits and
// status bits into fields. CheckReplyHeader stores any acceptable reply and passes data blocks on
// to the reading buffer or file, using MfdReplyState to remember the last block. MatchPendingReply
// fills a link only when sequence character and command both fit, and then keeps the global
// DocumentStationCode current.
const char* const kOpenDocumentKindNames[kOpenDocumentKindCount] = {
    "",
    "Contra-Vale",
    "Cupom Fiscal",
    "Comprovante de Operação Não-Fiscal",
    "Leitura X",
    "Redução Z",
    "Comprovante Crédito ou Débito",
    "Leitura da Memória Fiscal",
    "Relatório Gerencial",
    "Comprovante de Estorno de Pagamento",
    "Cupom Adicional",
    "Cupom Cancelamento",
    "Cupom Cancelamento",
    "Leitura de Parâmetros",
    "Comprovante Crédito ou Débito",
};

namespace {

constexpr const char* kPrinterEncoding = "ISO-8859-1";

// Bytes 1..14 of the lowest and the highest valid header.
constexpr uint8_t kLowerBound[14] = {'0', '0', '!',  '0',  '0',  '0',  '0',
                                     'A', 'A', 0x80, 0x80, 0x80, 0x80, 0x80};
constexpr uint8_t kUpperBound[14] = {'9', '9', '-',  '9',  '9',  '9',  '9',
                                     'Z', 'Z', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

constexpr int kStatusBytesOffset = 10;
constexpr int kFiscalStateOffset = 8;
constexpr int kOpenDocumentOffset = 9;
constexpr int kCodeOffset = 4;

// The reply as a run of bytes that reads 0 past its end.
class ReplyBytes {
 public:
  // Keeps the caller's pointer without copying, so the view must not outlive the reply or see it
  // overwritten.
  ReplyBytes(const char* reply, int32_t length)
      : bytes_(reinterpret_cast<const uint8_t*>(reply)), length_(length) {}
  uint8_t At(int32_t i) const { return i >= 0 && i < length_ ? bytes_[i] : 0; }
  int32_t Length() const { return length_; }

 private:
  const uint8_t* bytes_;
  int32_t length_;
};

// The reply's length: the given one (a negative one counts as the longest reply), ending at a
// NUL that comes earlier.
int32_t ReplyLength(const char* reply, int32_t length) {
  // The bound is tested before the byte is read, so a text without a NUL is never read beyond it.
  const int32_t bound = length < 0 ? kReplyTextSize : length;
  int32_t n = 0;
  while (n < bound && reply[n] != '\0') ++n;
  return n;
}

// Bytes 1..14 against a bound: negative below it, 0 equal, positive above it.
int CompareWithBound(const ReplyBytes& r, const uint8_t* bound) {
  // The first differing byte decides and later ones are not looked at. For command 34, '3' lies
  // above '0' and below '9', so byte 1 settles both bounds; the kind byte counts only when the
  // command digits equal a bound's, as in "99>", which is above the upper one.
  for (int i = 0; i < 14; ++i) {
    const uint8_t b = r.At(i + 1);
    if (b != bound[i]) return b < bound[i] ? -1 : 1;
  }
  return 0;
}

bool IsDecimalDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

bool IsHeaderKind(uint8_t kind) {
  return kind == kReplyAccepted || kind == kReplyRefused || kind == kReplyNotice;
}

uint16_t LetterIndex(uint8_t letter) {
  // 'A' gives 0 and 'C' gives 2. Anything below 'A', including the 0 read past the end of a short
  // reply, also gives 0 instead of wrapping to a large unsigned number.
  return letter < 'A' ? 0 : static_cast<uint16_t>(letter - 'A');
}

uint16_t CommandNumber(const ReplyBytes& r) {
  // Meaningful only for two decimal digits, which the caller must have checked: '3' and '4' give
  // 34.
  return static_cast<uint16_t>((r.At(1) - '0') * 10 + (r.At(2) - '0'));
}

uint16_t CodeDigits(const ReplyBytes& r) {
  // The fifth byte stays 0 and ends the text after the four code digits.
  char digits[5] = {};
  for (int i = 0; i < 4; ++i) digits[i] = static_cast<char>(r.At(kCodeOffset + i));
  return DigitsToWord(digits, 4);
}

void UnpackReplyStatus(const ReplyBytes& r, MfdStatusFlags* flags) {
  const uint8_t status[3] = {r.At(kStatusBytesOffset), r.At(kStatusBytesOffset + 1),
                             r.At(kStatusBytesOffset + 2)};
  UnpackStatusBytes(status, flags);
}

const char* KindName(uint16_t kind) {
  // A letter past 'O' yields an index of 15 or more, which has no table entry and so gets the
  // empty name.
  return kind < kOpenDocumentKindCount ? kOpenDocumentKindNames[kind] : "";
}

// A text of the printer into target (size bytes) in the device's code page.
void ConvertText(ReplyHeaderHost& host, char* target, int32_t size, const char* text) {
  CopyText(target, size, kPrinterEncoding, host.CodePage(), text != nullptr ? text : "");
}

// A data block of a reading: stored text, reading buffer, reading file.
void TakeDataBlock(MfdReplyState& state, DeviceStatusArea& area, ReplyHeaderHost& host, uint8_t blockChar,
                   int32_t& length) {
  // Converted through a separate buffer because source and destination are the same part of
  // ReplyText. The conversion may change the length, so length and blockLength are measured again
  // afterwards from the stored text.
  char converted[kReplyTextSize];
  ConvertText(host, converted, sizeof converted, area.ReplyText + kBlockTextOffset);
  char* block = area.ReplyText + kBlockTextOffset;
  std::memset(block, 0, kReplyTextSize - kBlockTextOffset);
  CopyBounded(block, converted, kReplyTextSize - kBlockTextOffset - 1);

  // The code is raised step by step: received, then buffered, then written to the file. The last
  // step that applies is the one the caller sees.
  area.PrinterCode = kCodeBlockReceived;
  state.LastBlockChar = blockChar;
  length = static_cast<int32_t>(std::strlen(area.ReplyText));
  const uint32_t blockLength = static_cast<uint32_t>(std::strlen(block));

  ReadingBuffer& buffer = state.readingBuffer;
  if (buffer.address != nullptr) {
    // Set before the room test, so a block that does not fit still reports this code.
    area.PrinterCode = kCodeBlockBuffered;
    // Room is left for the NUL that ends the text gathered so far.
    if (static_cast<uint64_t>(buffer.position) + blockLength < buffer.capacity) {
      // With capacity 100 and position 90, a block of 9 bytes fits (99 < 100) and one of 10 does
      // not. The sum is taken in 64 bits so that it cannot wrap.
      std::memcpy(buffer.address + buffer.position, block, blockLength);
      buffer.position += blockLength;
    } else {
      host.InterruptCapture();
      // With capacity 0 the room test fails for every later block too, so nothing is appended
      // after a gap and the text gathered so far stays contiguous.
      buffer.capacity = 0;
    }
  }
  if (state.readingFile != nullptr && !state.readingFile->IsLineLost()) {
    state.readingFile->Write(block, static_cast<int32_t>(blockLength));
    area.PrinterCode = kCodeBlockWritten;
  }
  host.RefreshReplyDeadline();
}

}  // namespace

bool ReplyHeaderInRange(const char* reply, int32_t length) {
  if (reply == nullptr) return false;
  const ReplyBytes r(reply, ReplyLength(reply, length));
  return CompareWithBound(r, kLowerBound) >= 0 && CompareWithBound(r, kUpperBound) <= 0;
}

void UnpackStatusBytes(const uint8_t* statusBytes, MfdStatusFlags* flags) {
  const uint8_t b0 = statusBytes[0];
  const uint8_t b1 = statusBytes[1];
  const uint8_t b2 = statusBytes[2];
  flags->flag0 = b0 & 0x01;
  flags->flag1 = (b0 >> 1) & 1;
  flags->flag2 = (b0 >> 2) & 1;
  flags->flag3 = (b0 >> 5) & 1;
  flags->flag4 = (b0 >> 6) & 1;
  flags->flag5 = b1 & 0x01;
  flags->flag6 = (b1 >> 1) & 1;
  flags->flag7 = (b1 >> 2) & 1;
  flags->flag8 = (b1 >> 3) & 1;
  // The mask removes bit 7, which is set in every status byte: 0x91 shifted by four is 9, and 9 &
  // 7 gives mode 1, while flag5 is 1 from bit 0.
  flags->documentMode = static_cast<uint16_t>((b1 >> 4) & 0x07);
  flags->flag11 = (b2 >> 1) & 1;
  flags->flag12 = (b2 >> 2) & 1;
  flags->flag13 = (b2 >> 3) & 1;
}

// All rejections come before the first write, which is what leaves the device unchanged on false.
// The reply must not point into area.ReplyText, because that buffer is cleared before the copy and
// the view is still read afterwards.
bool CheckReplyHeader(MfdReplyState& state, DeviceStatusArea& area, PrintingRecord& printing,
                      ReplyHeaderHost& host, const char* reply, int32_t& length) {
  if (reply == nullptr) return false;
  const ReplyBytes r(reply, ReplyLength(reply, length));
  if (!IsDecimalDigit(r.At(1)) || !IsDecimalDigit(r.At(2))) return false;
  const uint8_t kind = r.At(3);
  // Only '+', '-' and '!' replies must pass the range; register letters and data blocks carry
  // other content at these positions.
  if (IsHeaderKind(kind) && !ReplyHeaderInRange(reply, r.Length())) return false;
  // A block seen already is dropped before anything is stored.
  if (kind == kReplyDataBlock && state.LastBlockChar == r.At(kBlockCharOffset)) return false;

  // The status words and texts are read by the caller's thread while another interprets.
  RecordsHold records;
  std::memset(area.ReplyText, 0, sizeof area.ReplyText);
  // At most kReplyTextSize - 1 bytes are copied, so the cleared last byte remains as the
  // terminating NUL.
  const int32_t copied = r.Length() < kReplyTextSize - 1 ? r.Length() : kReplyTextSize - 1;
  std::memcpy(area.ReplyText, reply, static_cast<size_t>(copied));
  area.SetReplyData(kNoReplyData);
  std::memset(area.PrinterErrorText, 0, sizeof area.PrinterErrorText);
  std::memset(area.OpenDocumentKindText, 0, sizeof area.OpenDocumentKindText);
  area.ReplySign = static_cast<char>(kind);
  area.ReplyCommand = CommandNumber(r);

  if (IsHeaderKind(kind)) {
    area.PrinterCode = CodeDigits(r);
    area.SetReplyData(kReplyDataOffset);
    area.OpenDocumentKind = LetterIndex(r.At(kOpenDocumentOffset));
    area.FiscalState = LetterIndex(r.At(kFiscalStateOffset));
    UnpackReplyStatus(r, &area.StatusFlags);
    // Clearing comes before setting: when flag5 is 0 and flag12 is 1, the condition ends up
    // holding the printer code and its text.
    if (area.StatusFlags.flag5 == 0) SetCondition(&printing.condition, 0, "");
    if (area.StatusFlags.flag12 != 0) {
      char text[kConditionTextSize];
      ConvertText(host, text, sizeof text, host.ErrorText(static_cast<int16_t>(area.PrinterCode)));
      SetCondition(&printing.condition, area.PrinterCode, text);
    }
    if (kind == kReplyAccepted &&
        (area.ReplyCommand == kCommandOpenReceipt || area.ReplyCommand == kCommandOpenNonFiscal)) {
      // Must follow the unpacking, which would otherwise overwrite the forced mode with the one
      // from the status bytes.
      area.StatusFlags.documentMode = 1;
    }
  } else if (kind == kReplyDataBlock) {
    area.SetReplyData(kBlockTextOffset);
    TakeDataBlock(state, area, host, r.At(kBlockCharOffset), length);
  }

  // Register replies have no code digits, so without this the code of an earlier reply would
  // remain and supply the error text below.
  if (area.ReplyCommand == kCommandReadRegisters && kind >= 'A' && kind <= 'S') area.PrinterCode = 0;
  // Register replies and data blocks leave OpenDocumentKind alone, so the name written here is
  // that of the last header that carried one.
  std::strncpy(area.OpenDocumentKindText, KindName(area.OpenDocumentKind),
               sizeof area.OpenDocumentKindText - 1);
  // Looked up only now because the branches above, including the block handling, may each have
  // changed PrinterCode.
  ConvertText(host, area.PrinterErrorText, sizeof area.PrinterErrorText,
              host.ErrorText(static_cast<int16_t>(area.PrinterCode)));
  state.ErrorRow = FindLastPrinterError(area.PrinterCode);
  return true;
}

bool MatchPendingReply(CommandBase* link, const char* reply, int32_t length, ReplyHeaderHost& host,
                       uint16_t* lastReplySequence) {
  if (reply == nullptr || !ReplyHeaderInRange(reply, length)) return false;
  const ReplyBytes r(reply, ReplyLength(reply, length));
  const uint8_t kind = r.At(3);
  const uint16_t command = static_cast<uint16_t>(DigitsToWord(reply + 1, 2));
  const uint16_t code = CodeDigits(r);

  bool matched = false;
  if ((kind == kReplyAccepted || kind == kReplyRefused) && link != nullptr && link->sent != 0 &&
      link->awaitingReply != 0 && link->expectedSequence == r.At(0) && link->pendingCommand == command) {
    std::memset(link->replyText, 0, sizeof link->replyText);
    const int32_t copied = r.Length() < kReplyTextMax ? r.Length() : kReplyTextMax;
    std::memcpy(link->replyText, reply, static_cast<size_t>(copied));
    // Points into the link's own copy, so the fields stay readable after the caller's buffer is
    // reused, until the next reply is stored here.
    link->replyFields = link->replyText + kReplyDataOffset;
    link->secondaryCode = LetterIndex(r.At(kOpenDocumentOffset));
    std::memset(link->secondaryText, 0, sizeof link->secondaryText);
    std::strncpy(link->secondaryText, KindName(link->secondaryCode), sizeof link->secondaryText - 1);
    link->replyWord = LetterIndex(r.At(kFiscalStateOffset));
    link->statusCode = code;
    ConvertText(host, link->statusText, sizeof link->statusText, host.ErrorText(static_cast<int16_t>(code)));
    UnpackReplyStatus(r, &link->statusFlags);
    if (kind == kReplyAccepted && (command == kCommandOpenReceipt || command == kCommandOpenNonFiscal)) {
      link->statusFlags.documentMode = 1;
    }
    link->awaitingReply = 0;
    if (lastReplySequence != nullptr) *lastReplySequence = r.At(0);
    // No single byte equals 0xFFFF, so a repeat of the same reply cannot match again.
    link->expectedSequence = 0xFFFF;
    matched = true;
  }

  // Only the headers of carried-out, refused and notice replies carry a station outcome.
  if (IsHeaderKind(kind)) {
    // Runs whether or not a link took the reply. A station code replaces the stored one; a '+'
    // reply with another code resets it to 0, except for command 0 and the three commands named
    // here. Other refusals and notices leave it as it was.
    if (IsDocumentStationCode(code)) {
      DocumentStationCode = code;
    } else if (kind == kReplyAccepted && command > 0 && command != kCommandAuthenticate &&
               command != kCommandFillCheque && command != kCommandReadRegisters) {
      DocumentStationCode = 0;
    }
  }
  return matched;
}
