// The dot-matrix register group 27 (ESC ".27" and a register character, reply '.+C' ... '}' of
// 128 characters): counters, grand total, totals per rate, payment and non-fiscal totalisers,
// surcharges, the restart count and the firmware code, copied into the counters and totals
// records, the parameter set and the driver.
#pragma once

struct MatrixReplyFields;
class DriverHost;

// Takes one register-27 reply (register character at 6) into the records. A short reply fills
// what it has; positions past 127 are not read.
void ReadMatrixRegister27(DriverHost& host, MatrixReplyFields& fields, const char* reply);
