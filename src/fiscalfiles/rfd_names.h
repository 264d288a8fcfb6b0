// The names of the final RFD files (the digital files for the tax authority, in a fixed folder
// of the RFD directory) for both printer families, and the date of a COTEPE file.
#pragma once
#include <cstdint>

// The folder of the final files inside the RFD directory.
constexpr const char* kSefazFolder = "S E F A Z - ArqDigital = [CD] & [Transmitir]";

// One base-36 character of 0..35 ('0'..'9', 'A'..'Z').
char Base36Char(int value);
// The final name of a dot-matrix day (DDMMYY) after the RFD state's model class, older-model
// flag and fabrication id; the folder is created. 1 with the name, 0 when no name results.
int32_t BuildSefazName(char* output, int size, const char* date);
// The final name of an MFD day (DDMMYY or DDMMYYYY) for a model code 1 to 6 and the 20-character
// fabrication number; the folder is created. False for a bad date or code.
bool BuildSefazNameMfd(int32_t modelCode, char* output, int size, const char* date,
                       const char* fabricationNumber);

// The date of a COTEPE file as DD/MM/YYYY (output of 11 bytes or more): from an E01 record's
// start date or an E14 or E19 record's date. False when none was found.
bool ReadCotepeFileDate(const char* fileName, char* output);
