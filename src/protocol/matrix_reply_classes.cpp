// Recognising a dot-matrix reply by its shape, and matching it with the waiting command.
#include "protocol/matrix_reply_classes.h"

#include <cstring>

#include "support/decimal_text.h"

namespace {

// The fixed length of the register, status, programming and transaction replies.
constexpr size_t kLongReplyEnd = 127;

// A position at or past the end counts as no digit, so a short reply fails a shape test instead of
// being read beyond its NUL.
bool IsDigitAt(const char* r, size_t length, size_t at) {
  return at < length && r[at] >= '0' && r[at] <= '9';
}

// Stops at the first position that is missing or not a digit; a count of zero gives true.
bool DigitsAt(const char* r, size_t length, size_t from, size_t count) {
  for (size_t i = from; i < from + count; ++i)
    if (!IsDigitAt(r, length, i)) return false;
  return true;
}

// Gives NUL beyond the text, which matches none of the frame characters compared below, so the
// shape tests need no length checks of their own.
char At(const char* r, size_t length, size_t at) {
  return at < length ? r[at] : '\0';
}

// The transaction-record letters at position 2, kinds 281..289 in order.
int32_t TransactionKind(char letter) {
  static const char kUpper[] = "BCDEF";
  static const char kLower[] = "bcdefwxyz";
  // One index serves both alphabets: 'D' and 'd' stop at 2 and give 283, 'w' stops at 5 and gives
  // 286. The i < 5 guard keeps the loop from reading past kUpper, which has no letters for w to z.
  for (int i = 0; kLower[i] != '\0'; ++i)
    if (letter == kLower[i] || (i < 5 && letter == kUpper[i])) return kMatrixReplyTransactionFirst + i;
  return 0;
}

void Count(uint16_t* out, const char* r, size_t from) {
  if (out != nullptr) *out = DigitsToWord(r + from, 4);
}

}  // namespace

int32_t ClassifyMatrixReply(const char* r, uint16_t* commandCount) {
  if (r == nullptr) return kMatrixReplyUnknown;
  const size_t n = std::strlen(r);
  const char sign = At(r, n, 1);
  const char second = At(r, n, 2);
  // Only position 127 is looked at, so a reply cut short has no long end and falls through to the
  // shorter shapes or to the catch-all kinds.
  const bool longEnd = At(r, n, kLongReplyEnd) == '}';
  if (sign == '{') return kMatrixReplyMicr;
  if (sign == '+' && second == 'L') return kMatrixReplyChequeLayout;
  if (sign == '+' && second == 'G' && At(r, n, 6) == '}') return kMatrixReplyDrawer;
  if (sign == '+' && DigitsAt(r, n, 2, 4) && At(r, n, 6) == '}') {
    Count(commandCount, r, 2);
    return kMatrixReplyDone;
  }
  // Taken before the transaction letters, so a long reply with an upper-case 'C' is classed as
  // registers here and not as 282; a lower-case 'c' does reach 282.
  if (sign == '+' && second == 'C' && longEnd) return kMatrixReplyRegisters;
  if (sign == '+' && second == 'T' && longEnd) return kMatrixReplyProgramming;
  if (sign == '+' && IsDigitAt(r, n, 2) && longEnd) {
    const char state = At(r, n, 9);
    if (state == 'C' || state == 'E' || state == 'P') {
      Count(commandCount, r, 2);
      return kMatrixReplyStatus;
    }
    // A status-shaped reply with another state letter is no reply of the printer's.
    return kMatrixReplyUnknown;
  }
  if (sign == '+' && longEnd) {
    const int32_t kind = TransactionKind(second);
    if (kind != 0) return kind;
  }
  // Has to come before the plain '-' test, or a ".-P" mechanism reply would be taken for a
  // refusal. The command count sits in the inner frame, at 8 to 11, not at 2.
  if ((sign == '+' || sign == '-') && second == 'P' && At(r, n, 6) == '.' && At(r, n, 7) == '+' &&
      DigitsAt(r, n, 8, 4) && At(r, n, 12) == '}') {
    Count(commandCount, r, 8);
    return kMatrixReplyMechanism;
  }
  if (sign == '-') {
    Count(commandCount, r, 2);
    return kMatrixReplyRefused;
  }
  if (sign == '+') return kMatrixReplyOther;
  return kMatrixReplyUnknown;
}

// The two digits behind ESC '.' name the waiting command, hence the minimum length of 4. Several
// kinds are numbered like their command, which lets the kind be compared with it directly.
bool MatrixReplyAnswers(int32_t kind, const char* commandText, const char* reply) {
  if (commandText == nullptr || reply == nullptr || std::strlen(commandText) < 4) return false;
  const uint16_t command = DigitsToWord(commandText + 2, 2);
  switch (kind) {
    case kMatrixReplyDrawer:
      return command == 21 || command == 22 || command == 42 || command == 43;
    case kMatrixReplyMechanism:
      return command == 23;
    case kMatrixReplyRegisters:
    case kMatrixReplyProgramming:
      // The group number alone is not enough: the register character must agree too. The command
      // ESC ".271}" has '1' at 4, so only a reply with '1' at 6 answers it.
      return command == static_cast<uint16_t>(kind) && std::strlen(reply) > 6 && reply[6] == commandText[4];
    case kMatrixReplyStatus:
      // The closing brace is part of the comparison because ESC ".28" followed by a letter asks
      // for a transaction page, not for the status.
      return std::strncmp(commandText + 2, "28}", 3) == 0;
    case kMatrixReplyChequeLayout:
    case kMatrixReplyMicr:
      return command == static_cast<uint16_t>(kind);
    default:
      break;
  }
  if (kind >= kMatrixReplyTransactionFirst && kind <= kMatrixReplyTransactionLast) {
    // The command's letter is upper case even where the reply's is lower: kind 286, recognised by
    // 'w', answers ESC ".28W". The order must stay in step with kLower in TransactionKind.
    static const char kLetters[] = "BCDEFWXYZ";
    return commandText[2] == '2' && commandText[3] == '8' &&
           commandText[4] == kLetters[kind - kMatrixReplyTransactionFirst];
  }
  return false;
}
