// The RFD paths: the directory of the RFD files and the names inside it, each built as a base
// (a drive text such as "c:" or the configured work path) followed by a fixed suffix. Set at
// library attach for "c:" and again by the start-up loader; read by the dot-matrix capture
// writer and the RFD generator.
#pragma once

constexpr int kRfdPathSize = 260;  // 259 characters and a NUL

struct RfdPathSet {
  char directory[kRfdPathSize];               // "\DUVRA\RFD\"
  char captureTemplate[kRfdPathSize];         // "\DUVRA\RFD\RFD-%02d-%s-%04d.bin": day, month name, year
  char workFile1[kRfdPathSize];               // "\DUVRA\RFD\DUVRA.TMP"
  char workFile2[kRfdPathSize];               // "\DUVRA\RFD\DUVRA2.TMP"
  char fileBeingBuilt[kRfdPathSize];          // "\DUVRA\RFD\DUVRA.TXT"
  char registrationFile[kRfdPathSize];        // "\DUVRA\RFD\E00.BIN"
  char registrationPresetFile[kRfdPathSize];  // "\DUVRA\RFD\EXX.BIN"
  char controlFile[kRfdPathSize];             // "\DUVRA\RFD\CONTROLE.bin": the capture's staging file
  char swapFile[kRfdPathSize];                // "\DUVRA\RFD\ARQ.TMP"
};

// Builds the paths for the base (null: "c:"); a path that would pass 259 characters is cut.
void SetRfdPaths(const char* base);
// The paths; those of "c:" until SetRfdPaths is called.
const RfdPathSet& RfdPaths();
// The month names of the capture files, 1 to 12 ("Janeiro" ... "Dezembro"); "" for others.
const char* RfdMonthName(int month);
