// The EAD signature of fiscal files: the line "EAD" + 256 hexadecimal digits + CR LF that
// closes a signed file (the RSA signature of the file's MD5 digest), its writing and its check.
#pragma once
#include <cstddef>
#include <cstdint>

// Results of SignEad and VerifyEad.
constexpr int kEadOk = 0;
constexpr int kEadFileError = 1;       // the file cannot be opened or read; read-back differs
constexpr int kEadNoLine = 2;          // the file's last line is not an EAD line
constexpr int kEadBadLine = 3;         // too short, not hexadecimal, or does not verify
constexpr int kEadKeyCheckFailed = 4;  // the key fails its check, or signing fails
constexpr int kEadKeyFileInvalid = 6;  // RSA.BIN missing, or not a usable 1024-bit key

// The key file, looked for in the calling program's directory only.
constexpr const char* kEadKeyFileName = "RSA.BIN";

// Signs a file with the key beside the calling program by appending its EAD line. A file that
// already ends with a valid EAD line is left as it is (0); one whose last line is an EAD line
// that does not verify gives 3. A file whose last byte is not LF gets CR LF first, so that the
// EAD line stands on a line of its own. programPath (may be null) receives the full path of
// the calling program's executable, cut to programPathSize - 1 characters.
int SignEad(const char* fileName, char* programPath, size_t programPathSize);

// Checks the EAD line of a file against the key beside the calling program.
int VerifyEad(const char* fileName);

// MD5 of the first byteCount bytes of a file (-1: the whole file) as 32 upper-case hexadecimal
// characters and a NUL. 0, or 1 when the file cannot be opened or is shorter than byteCount.
int HashFilePrefix(const char* fileName, int64_t byteCount, char digestText[33]);

// Writes 2 * count upper-case hexadecimal characters and a NUL.
void BytesToHex(const uint8_t* bytes, size_t count, char* text);
// Turns 2 * count hexadecimal characters (0-9, a-f, A-F) into count bytes; returns 0 at the
// first other character, else 1.
int HexToBytes(const char* text, size_t count, uint8_t* bytes);
