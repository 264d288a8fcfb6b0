// Parsing helpers of the system's configuration texts (the printer's parameter file and the
// connection INI file): the normalising line reader, keyword, number and yes/no parsing, and
// the converters between SYN attribute codes and their markup words ("<s>", "<f1+n>", ...).
#pragma once
#include <cstdint>

class InStream;

// Reads the next meaningful line (up to a LF, the end of the input, or size - 1 characters)
// into buffer, normalised: outside double quotes control characters are dropped, letters are
// upper-cased and a blank is kept only between two letters, digits or bytes above 128;
// inside quotes every character stays, and a backslash before a backslash or a quote is kept
// with it without ending the quote. Empty lines and lines beginning with ';' are skipped.
// False when the input ends before any character of a new line (or size is below 2).
bool ReadTextLine(InStream* input, char* buffer, int32_t size);

// Position in the null-terminated keyword list of the first keyword that the text begins with
// (case-sensitive; an empty keyword matches only an empty text); defaultValue when none does.
int32_t LookupKeyword(const char* text, const char* const* keywords, int32_t defaultValue);

// The decimal value of the text's digits up to a '(' or the end; defaultValue when another
// character stands before that or the value lies outside [minimum, maximum]. An empty text
// gives 0 when 0 lies in the range, else defaultValue.
int32_t ParseNumberInRange(const char* text, int32_t minimum, int32_t maximum,
                           int32_t defaultValue);

// 1 when the text begins with a yes word ("HABILITADO", "SIM", "1", ...), 0 when it begins with
// a no word ("DESABILITADO", "NAO", "NÃO", "0", ...), defaultValue otherwise.
int32_t ParseBooleanWord(const char* text, int32_t defaultValue);

// Writes the text with each SYN pair as its markup word in angle brackets (lower case); with
// quoted set, the text runs stand in double quotes with '\' before '\' and '"', a markup is
// followed by a blank and a line break closes the quote and goes on after CR LF and three
// blanks. At most size - 10 characters are produced (nothing when size is below 11); the
// target always ends with a NUL when size is at least 1. Returns target.
char* CleanConfigText(const char* text, char* target, int32_t size, bool quoted);

// The reverse: markup words become SYN pairs and unknown markup is dropped; with quoted set the
// text is in the quoted form: quotes and escapes are removed and, outside quotes, everything but
// markup and line breaks is dropped. The target receives at most size characters and a NUL
// (size + 1 bytes). Returns target.
char* ReplaceMarkupWords(const char* text, char* target, int32_t size, bool quoted);

// Replaces every CR and LF among the first n characters by a blank.
void LineBreaksToBlanks(char* text, int32_t n);

// Removes every SYN pair among the first n bytes; the bytes after a pair move two places to
// the left within the n bytes and the last ones keep their old values. A SYN in the last
// position, or right before a NUL, stays.
void RemoveSynPairs(char* text, int32_t n);
