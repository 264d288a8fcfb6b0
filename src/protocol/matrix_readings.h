// The dot-matrix readings (X, parameters, fiscal memory) printed or returned over the line, the
// management report and the abort of a running reading; and the steps that a printed reading
// and the Z reduction share.
#pragma once

class MatrixProtocol;

// After a document that ends the day's sale (a printed reading, a report, a reduction): the sale
// amounts reset, tvenda.txt written whole and the last document stamped with the local time.
void ResetSaleAfterReading(MatrixProtocol& driver);
// The sale amounts reset and tvenda.txt written whole, without the stamp.
void ResetSaleAmountsAndSave(MatrixProtocol& driver);
// tduvraconnect.txt written whole.
void WriteConnectionState(MatrixProtocol& driver);
