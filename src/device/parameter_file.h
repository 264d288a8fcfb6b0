// The printer parameter file: the text image of a parameter set (one section per group of
// parameters, ISO-8859-1, CR LF lines), its default name, its writer and its reader.
#pragma once
#include <cstddef>
#include <cstdint>

#include "records/parameter_set.h"

// The default name: the system directory, "\DV", the digits among the first 20 characters of the
// set's user CNPJ, ".CFG". False (and no name) when the buffer holds fewer than 40 characters
// more than the system directory, the directory is unknown or the CNPJ has no digit.
bool ParameterFilePath(const ParameterSet* set, char* output, size_t outputSize);

// Writes the set as a parameter file. With a null or empty name the default name is used; a name
// without a "\" is taken in the system directory. The old file is kept as its backup (".~FG")
// and the new one goes through a write copy (".TMP"). On success the name is stored in the
// set's fileName. False when no name results or the file cannot be created.
bool WriteParameterFileText(ParameterSet* set, const char* fileName);

// The writer with the set's own stored file name.
bool WriteOwnParameterFile(ParameterSet* set);

// Replaces the whole set by the file's content over the defaults. With a null or empty name the
// default name is used; a name that does not exist is looked for in the system directory, its
// "SYSTEM" sibling and the calling program's directory; a file that cannot be opened is replaced
// by its backup. The name chosen is stored in the set even when the read fails (the set then
// stays cleared with its defaults and the result is false).
bool ReadParameterFileText(ParameterSet* set, const char* fileName);

// A value between double quotes at the start of text (up to the next double quote or the end,
// at most size - 1 characters), converted from the file's character set to the device's; true.
// Otherwise, an empty quoted value included, the default (or the empty text) and false.
bool ExtractQuotedValue(const char* text, char* output, int32_t size, const char* defaultValue);
