// The printer's cheque layouts: the copy of them that the calling program programmed, kept in
// CHEQUE-LEIAUTE.TXT in the data directory so that a printer that lost its table can be given
// them back, the programming of one layout row and the listing of the printer's table.
#pragma once
#include <cstdint>

// The layout file: the data directory followed by "CHEQUE-LEIAUTE.TXT".
void ChequeLayoutFilePath(char* path, int32_t size);

// Programs one layout: bank = the number of the bank text; the 15 positions = the first 45
// characters of the row read as three-digit numbers; the text = the next 20 characters, control
// characters as blanks. The facade's code (signed 16 bits).
int32_t ProgramChequeLayoutRow(const char* bank, const char* row);
// True when the printer's layout count is non-zero; a dot-matrix printer whose count is still
// zero is given up to 3000 passes of 30 ms to list its layouts (1000 when its first layout is
// still empty too).
bool WaitReplyFlag();
// Gives a printer whose table does not hold the marker layout the file's layouts back, then the
// marker. 0 off line, else the API answer.
int32_t RestoreChequeLayouts();
// Appends the line "bbb|" + coordinates to the layout file (created from the printer's listing
// when missing); its outcome is left in LastError and LastMessage.
void SaveChequeLayout(const char* bank, const char* coordinates);

// ECF_ProgramarLeiauteCheque: FinishCommand's value; -2 a missing argument; the restore's answer
// when it is below 1.
int32_t ProgramarLeiauteCheque(const char* bank, const char* coordinates);
// ECF_LeituraLeiautesCheques: the printer's layouts as rows of the result file. 1; 0 off line;
// -8 the file cannot be created or written.
int32_t LeituraLeiautesCheques();
