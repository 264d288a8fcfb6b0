// The dot-matrix payment records of the document under way: the 33-character texts that the
// device parses into the document-state record, built from the printer's credit and debit
// transaction pages (ESC ".28C}" .. ".28F}" on the R-6400 family, ".28W}" .. ".28Z}" on the
// others) or, for printers without them, from the payment slots of the sale record.
//
// Record text: 0..1 method, 2..14 amount (11 + 2 digits), 15..16 voucher copies due, 17..18
// copies printed, 19..22 four characters, 23 digit, 24 flag, 25 '0', 26 document letter ('C'
// fiscal receipt, 'D' non-fiscal voucher), 27..32 "00" and the document's COO.
#pragma once
#include <cstdint>
#include <functional>

struct MatrixReplyFields;
class DriverHost;

// The kind of a reply as the waiting command decides it: an upper-case 'C' page answering
// ".28C}" has the shape of register group 27 but is a transaction page (kind 282).
int32_t MatrixReplyKindForCommand(int32_t kind, const char* commandText);

// Takes one transaction reply of kind 281..289 into paymentRecordsText (or, for 'B', the
// transaction code). Entries of another document than the last receipt are counted, not stored;
// nothing is written past the 12 record slots.
void ReadMatrixTransaction(DriverHost& host, MatrixReplyFields& fields, int32_t kind, const char* reply);

// Sends one page request (ESC-form text); true when its reply came (and was interpreted).
using MatrixPageRequest = std::function<bool(const char* command)>;

// Rebuilds paymentRecordsText and, from it, the document-state record's payment records and its
// default records 0 and 2; true when at least one record was built. The caller then runs the
// device's document-state hook.
bool BuildMatrixPaymentRecords(DriverHost& host, MatrixReplyFields& fields, const MatrixPageRequest& request);
