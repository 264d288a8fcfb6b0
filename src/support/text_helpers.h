// Text and number helpers shared by the drivers and the API layer: trimming and bounded copies,
// visible lengths of print texts, comparisons, decimal fields, pictures and the printer's letters.
#pragma once
#include <cstddef>
#include <cstdint>

// Print texts: SYN and the byte after it form one attribute code that takes no place on paper.
constexpr uint8_t kSynAttribute = 22;
// DLE: in reply and file texts it escapes the byte after it, in the caller's print texts DLE and
// a letter form an attribute code, and on the link it escapes a control byte of the data.
constexpr uint8_t kDle = 0x10;

// ---- Text shape and copies (targets hold the result and its NUL) ----

// Copies the text without its trailing blanks; returns target. target may be text.
char* TrimRight(char* target, const char* text);
// Copies the text without its leading blanks; returns target. target may be text.
char* TrimLeft(char* target, const char* text);
// Copies the text without its leading and trailing blanks; returns target. target may be text.
char* Trim(char* target, const char* text);
// Copies at most n characters of the text without its trailing blanks (target: n + 1 bytes);
// the source is left as it is. n below 1 gives an empty target. Returns target.
char* CopyTrimmedN(char* target, const char* text, int32_t n);
// Bounded copy: clears size - 1 bytes of the target, then copies at most size - 2 characters
// and a NUL; a size below 3 gives an empty target (when size is at least 1). The encoding
// names are accepted and not applied: the bytes are copied unchanged. Returns target.
char* CopyText(char* target, int32_t size, const char* sourceEncoding, const char* targetEncoding,
               const char* text);
// Copies at most n characters and always writes a NUL at position n (target: n + 1 bytes);
// n below 1 gives an empty text (target[0] = NUL). A null source gives an empty text.
char* CopyBounded(char* target, const char* source, int32_t n);
// Sized copy: size is the whole target buffer (text and NUL). Copies at most size - 1
// characters and a NUL; nothing after the NUL is written. size 0 writes nothing; a null text
// gives an empty target; the text may overlap the target. Returns target.
char* CopySized(char* target, size_t size, const char* text);
// Sized append: the text after the one in target, cut to fit size bytes with its NUL; a target
// without a NUL in its first size - 1 bytes is ended there. size 0 or a null text adds nothing
// (the target is still ended within size). Returns target.
char* AppendSized(char* target, size_t size, const char* text);
// Copies one line of the text, its line end included (CR or LF, and a second CR or LF right
// after it); a DLE is copied with the byte after it (a DLE at the end of the text ends the
// copy). At most size - 2 characters and a NUL are written; size below 4 gives 0 and writes
// nothing. Returns the count of characters copied.
int32_t CopyLine(char* target, int32_t size, const char* text);
// The decimal digits among the text's first 30 characters (target: 31 bytes); returns target.
char* ExtractDigits(char* target, const char* text);
// The decimal digits among the first n characters, at most n - 1 of them (target: n bytes);
// n below 1 leaves the target untouched. Returns target.
char* ExtractDigitsN(char* target, const char* text, int32_t n);
// Formats one value with FormatText and appends it to the text in target, whose whole buffer
// holds capacity bytes; the result is cut at the capacity. Returns target.
char* AppendFormatted(char* target, size_t capacity, const char* format, int32_t value);
char* AppendFormatted(char* target, size_t capacity, const char* format, const void* value);

// Cuts the text after n visible characters (SYN pairs count as none; a SYN at the very end
// stops the walk). Returns text.
char* TruncateVisible(char* text, int32_t n);
// Walks n visible characters as TruncateVisible does; returns the byte offset reached and, when
// visibleCount is not null, stores the visible characters walked.
int32_t MeasureVisible(const char* text, int32_t n, int32_t* visibleCount);
// The number of visible characters of the text.
int32_t CountVisible(const char* text);

// True when all n bytes equal the byte; n = 0 gives true, a negative n false.
bool IsFilledWith(const void* data, uint8_t byte, int32_t n);
// True when the first n characters (up to the end of the text) are blanks, digits, ',' or '.'.
bool IsAmountText(const char* text, int32_t n);
// True when the first n characters (up to the end of the text) are digits.
bool IsDigitText(const char* text, int32_t n);

// A record of a flags word and a text, as kept in the printer records.
template <size_t N>
struct TextField {
  uint16_t flags;
  char text[N];
};
template <size_t N>
void InitTextField(TextField<N>* record) {
  record->flags = 0;
  record->text[0] = '\0';
}

// ---- Comparisons: negative, 0 or positive ----

int32_t CompareNoCase(const char* a, const char* b);
// Compares the whole of a with the first n characters of b (n = 0 counts as 1).
int32_t CompareNoCasePrefix(const char* a, const char* b, int32_t n);
// Compares n characters: the difference of the lower-case values at the first difference; 0
// when all n are equal or n < 1.
int32_t CompareNoCaseN(const char* a, const char* b, int32_t n);
// Compares the first n characters of both texts; n above 127 gives 1.
int32_t CompareNoCaseCounted(const char* a, const char* b, int32_t n);
// Compares two DDMMYY dates: years, then months, then days; -1, 0 or 1.
int32_t CompareDateText(const char* a, const char* b);

// ---- Numbers ----

// The decimal integer of the first n characters (blanks, a sign, then digits); n from 1 to 9,
// other n give 0.
int32_t ParseIntN(const char* text, int32_t n);
// The same as a 64-bit integer; n from 2 to 31, other n give 0.
int64_t ParseInt64N(const char* text, int32_t n);
// Adds 1 to the counter text and writes it back with the same number of characters (the lowest
// digits, zero-filled); 4-digit counters go from 9999 to 0001 and 6-digit ones from 999999 to
// 000001. Counters of 1 to 9 characters; others are left as they are. Returns counter.
char* IncrementCounterText(char* counter);
// Result area size of FormatPicture (pictures of up to kPictureMax characters and a NUL).
constexpr int32_t kPictureArea = 30;
constexpr int32_t kPictureMax = kPictureArea - 1;
// Formats count digits through a picture ('9' digit, 'Z' zero-suppressed digit, ',' decimal
// comma, '.' group point, '+' and '-' signs) into the next of five rotating result areas, so
// the last five results stay valid. The digits are not written to; count below 1 formats "0".
const char* FormatPicture(const char* digits, int32_t count, bool negative, const char* picture);

// ---- The printer's character set ----

// The printer's codes of the Windows letters 192..255 (code page 860 for the Portuguese ones;
// other letters their plain letter or a blank).
extern const uint8_t kPrinterCharTable[64];
// A byte from 192 up goes through kPrinterCharTable; others are returned unchanged.
uint8_t AnsiToPrinterChar(uint8_t c);
// A byte from 128 up found in kPrinterCharTable becomes 192 plus its first position there.
uint8_t PrinterToAnsiChar(uint8_t c);
// Copies at most n - 1 characters converted with AnsiToPrinterChar (target: n bytes); n = 0
// leaves the target untouched, n = 1 gives an empty target. Returns target.
char* AnsiToPrinterText(char* target, const char* text, int32_t n);

// ---- Domain helpers ----

// Longest text that FindStateCode looks at.
constexpr int32_t kStateTextMax = 512;
// Finds the isolated two-character words of the text (at its start or after a blank, two
// characters above the blank, then a blank, a control character or the end) that are Brazilian
// state codes (either case), and writes the last one to code (two characters and a NUL; two
// blanks when none). With mode 1 the word returned is blanked in the text. Only the first
// kStateTextMax characters are looked at. Returns code.
char* FindStateCode(int32_t mode, char* code, char* text);
// True when a dot-matrix printer is connected (its fabrication number has 1 to 9 characters);
// false without a device.
bool IsMatrixPrinter();
// The two-byte code of a non-fiscal legend index for the connected printer family; false for 0
// and indexes outside the family's range (the codes are then left as they are).
bool LegendIndexToCode(char* code, char* secondCode, int32_t index);
// Fixed addend of RecordCheckValue, shared by the capture writer and its readers.
constexpr uint16_t kRecordCheckAddend = 0x2E5A;
// 16-bit check value of a capture record: the sum of (byte - offset + kRecordCheckAddend) over
// the bytes up to the first control character other than ESC, modulo 65536.
uint16_t RecordCheckValue(const char* text, uint32_t offset);
// Bits of the sibling library's option word that ask for text-encoding conversion.
constexpr uint32_t kTextEncodingOptionBits = 0x380;
// The option word for the sibling library's file operations: its low 16 bits, without
// kTextEncodingOptionBits when the device has no application text-encoding name (or there is
// no device).
uint32_t AdjustTextOptions(uint32_t options);
