// The registration of the application for the RFD file (the E00 record's data): its twelve
// fields, its 235-character plain record, the registration file E00.BIN (or the preset EXX.BIN
// an installer leaves) and the form that asks the operator for it.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kRegistrationPlainLength = 235;
constexpr size_t kRegistrationFileLength = 237;

struct RfdRegistration {
  char orderNumber[3];  // 2 digits, right-aligned and zero-filled
  char appVersion[11];
  char appName[41];
  char appData[85];
  char developerId[15];  // CNPJ/CPF, digits
  char developerIe[15];
  char developerIm[15];
  char softwareHouse[41];
  char changeCoo[7];           // COO of the change of application
  char fabricationNumber[10];  // 9 characters, compared with the printer's fabrication id
  uint8_t classLetter;
  bool olderModel;
};

// Text right-aligned in width characters and zero-filled: a longer text keeps its first width
// characters, an empty one gives all zeros (output: width + 1 bytes).
void RightAlignZeroFill(char* output, const char* text, int width);
// The text cut at its first non-digit.
void KeepDigits(char* text);

// The plain record (236 bytes with its NUL) with the class letter and older-model flag given.
void FormatRegistrationRecord(const RfdRegistration& r, uint8_t classLetter, bool olderModel, char* plain);
// The twelve fields from a plain record of 235 characters.
void ParseRegistrationRecord(const char* plain, RfdRegistration* r);
// The reversible transformation of the stored record: mode 1 scrambles, 0 restores; lengths
// below 10 give an empty output (nothing written).
void ScrambleRegistration(int mode, uint8_t* output, const uint8_t* input, size_t length);
// The 16-bit check value stored after the scrambled record.
uint16_t RegistrationCheckValue(const char* plain);

// Writes the 237 bytes of a registration file for the fields: true when all of them were
// written and the file closed.
bool SaveRegistrationFile(const char* path, const RfdRegistration& r, uint8_t classLetter, bool olderModel);
// Reads a registration file: 1 valid (fields filled), 0 no file, -1 check value wrong, -2
// valid 237 bytes in a file of another size (fields filled).
int32_t ReadRegistrationFile(const char* path, RfdRegistration* r);

// The registration of the RFD state loaded (asked for when ask is set, the file is missing or
// bad, or EXX.BIN is there): 1 loaded and not asked, -1 entered and saved, 0 refused or not saved.
int32_t LoadRegistration(bool ask);
// Shows the registration form filled from r and takes the operator's answers into r: 1 OK, 0
// cancelled or closed, -1 when it cannot be shown.
int32_t RunRegistrationDialog(RfdRegistration* r);
// Creates the directories of a path level by level (a trailing '\' is added to a path longer
// than 3 characters); directories that exist are passed.
void MakeRfdDirectory(const char* path);
