// The RFD files of an MFD printer after a Z reduction: the COTEPE file of the reduction written
// by the sibling library from the printer's memories and copied under its final name, and the
// files of the earlier days still missing.
#pragma once
#include <cstdint>

// After a reduction (date: the printer's date and time before it, DDMMYY first): 1 when the
// reduction's COTEPE file was written; 0 on a dot-matrix printer (its RFD comes from its capture
// files), on the simulator, without a reduction or when no name results; a failed capture's value.
int32_t GenerateRfdAfterZ(const char* date);
// Up to 33 earlier reductions whose final file is missing, one day back each: 1.
int32_t GenerateMissingRfdMfd(const char* date, const char* fiscalImage);
// The final name for a model code (0: the connected printer's), a date and a fabrication number
// (null or empty: the connected printer's); output of 1024 bytes.
bool SefazNameOfPrinter(int32_t modelCode, char* output, const char* date, const char* fabricationNumber);
