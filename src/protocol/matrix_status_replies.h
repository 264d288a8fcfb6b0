// The dot-matrix status read (ESC ".28}", a 128-character reply '.+' and a digit ... '}') and the
// cheque-layout replies ('.+L'): the printer's state, clock and document amounts into the cached
// records, with the state of the document under way inferred from them, and the layouts into the
// parameter set's cheque-layout table.
#pragma once

struct MatrixReplyFields;
class DriverHost;

// The titles the status read shows at 10..17.
constexpr char kStatusTitleSales[] = " VENDAS ";
constexpr char kStatusTitleNonFiscal[] = "N.FISCAL";
constexpr char kStatusTitleCancelled[] = "CANCELOU";
constexpr char kStatusTitleXReading[] = "LEIT. X ";
constexpr char kStatusTitleReduction[] = "REDUCAO ";
constexpr char kStatusTitleMemoryReading[] = "LEIT. MF";

// Takes one status read into the records and the driver (the caller clears link B's interrupt
// request). Positions past the end of a short reply read as NUL: they match no letter or digit.
void ReadMatrixStatus(DriverHost& host, MatrixReplyFields& fields, const char* reply);

// Stores one cheque layout (layouts 1 to 100 go to records 0 to 99; a layout number of 000 to
// record 0). A layout beyond the table or an all-zero layout ends the list: downloadBlocked = 1,
// nothing stored.
void ReadMatrixChequeLayout(DriverHost& host, MatrixReplyFields& fields, const char* reply);
