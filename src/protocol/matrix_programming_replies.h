// The dot-matrix register group 29 (ESC ".29" and a register character, reply '.+T' ... '}' of
// 128 characters): the shop's programming as the printer keeps it (cliché lines, tax rates,
// payment methods, non-fiscal totalisers, currency words and cheque options, legends) into the
// parameter set, and the users registered in the fiscal memory.
#pragma once

struct MatrixReplyFields;
class DriverHost;

// Takes one register-29 reply (register character at 6) into the records. The reply's first
// 128 characters are first converted from the printer's character codes, in place.
void ReadMatrixProgramming(DriverHost& host, MatrixReplyFields& fields, char* reply);
