// Opening and closing the printer connection from the calling program's side: the operations
// behind ECF_AbrePortaSerial, ECF_AbreLiaisonK and ECF_FechaPortaSerial.
#pragma once
#include <cstdint>

#include "support/library_codes.h"

// Results of FechaPortaSerial besides 1 (closed).
constexpr int32_t kClosePortThreadBusy = -9;  // the device thread did not reach standby
constexpr int32_t kClosePortNoDevice = -10;   // nothing to close

// ECF_AbrePortaSerial: drops the device object and runs the start-up loader again (the loader
// writes the call line and the "retorno" line): 1 connected, 0 not, or FinishCommand's values.
int32_t AbrePortaSerial();
// ECF_AbreLiaisonK: a flag other than 0 with a missing or empty path gives -2 and writes nothing
// (kOpenPathMissing); otherwise the path (a name that is neither root-relative nor a drive path
// gets a "\\" in front, at most 260 characters of it kept) is the work path of a new start-up.
constexpr int32_t kOpenPathMissing = kApiRefused;
constexpr int kWorkPathTextSize = 261;
int32_t AbreLiaisonK(int32_t flag, const char* path);
// The work path ECF_AbreLiaisonK hands on (target of kWorkPathTextSize bytes).
void BuildLiaisonKPath(const char* path, char* target);
// ECF_FechaPortaSerial: puts the device thread in standby and destroys the device object;
// 1 closed, -9 the thread did not stand by (the object stays), -10 no device object.
int32_t FechaPortaSerial();
