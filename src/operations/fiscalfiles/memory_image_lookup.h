// Finding the detail-tape memory image ("MFDDV*.MFD") that belongs to the printer of a
// memory-image or information file, for the fiscal-file operations.
#pragma once
#include <cstdint>

// Size of the identification record the sibling library describes a file in, and where the
// model name (9 characters) and its suffix letters (4) lie in it.
constexpr int32_t kImageInformationSize = 1953;
// Where the fabrication number lies in the identification record (NUL-terminated, at most 21
// characters); the record's other fields are the library's own.
constexpr int32_t kInformationFabricationAt = 0;
constexpr int32_t kInformationFabricationSize = 22;
constexpr int32_t kInformationModelAt = 400;
constexpr int32_t kInformationSuffixAt = 409;

// Sizes of the caller's outputs.
constexpr int32_t kLocatedPathSize = 260;
constexpr int32_t kLocatedFabricationSize = 22;

// Reads the printer's identification from inputFile (the connected printer's when the library
// cannot read it), then looks for its detail-tape image in the folder of the fabrication number inside
// MfdDataPath (try 1), in the folder of the last captured image (try 2) and in the folder of inputFile
// (try 3). On success the model code, the fabrication number (its last non-digit removed) and
// the image's whole path (in directory) are given, and the try that found it: 1, 2 or 3.
// Otherwise "****ERRO CODIGO 3 - ..." is logged, LastError is -2, directory is emptied and the
// result is FinishQuery(-8). The outputs may be null.
int32_t LocateMemoryImage(int32_t* modelCode, char* fabricationNumber, const char* inputFile,
                          char* directory);
