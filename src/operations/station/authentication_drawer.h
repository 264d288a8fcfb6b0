// Authentication of a document in the printer's document station, the authentication pattern,
// and the cash drawer: its opening, which gives up a drawer that keeps failing so that a printer
// without one does not hold every sale up, and its state.
#pragma once
#include <cstdint>

// Deadlines (system tick counts, milliseconds) that the status queries consult while the printer
// waits for the document to authenticate.
struct AuthenticationDeadlineTimes {
  uint32_t first;
  uint32_t second;
};
extern AuthenticationDeadlineTimes AuthenticationDeadlines;
// Drawer commands that were slow or failed on the line, -3 to 3; from -3 on (with the drawer
// control on) the drawer command is no longer sent.
extern int32_t DrawerFailures;
// The drawer opening was refused by the configuration: the next state query answers "open" once.
extern uint8_t DrawerAssumedOpen;

// FinishCommand's value; -30 when the printer has no authentication mechanism; 1 while the
// printer waits for the document (LastError -166).
int32_t Autenticacao();
// The pattern: decimal numbers of up to four digits separated by commas, each stored as the two
// hexadecimal digits of its low eight bits reversed. 1, or the record store's code; -2 for a
// missing or malformed pattern; -30 on the models without authentication.
int32_t ProgramaCaracterAutenticacao(const char* pattern);
// FinishCommand's value.
int32_t AcionaGaveta();
// state: 1 closed, 0 open. 1, or 0 while the printer's data are not loaded (the state is
// written either way).
int32_t VerificaEstadoGaveta(int32_t* state);

// The MFD authentication with a text of its own (the lines are only logged). The same answers
// as Autenticacao; on a dot-matrix printer the second deadline lies 40 s ahead.
int32_t AutenticacaoMFD(const char* lines, const char* text);
// AutenticacaoMFD with one line.
int32_t AutenticacaoStr(const char* text);
// The drawer state as three digits ("001" closed, "000" open) into state (3 characters, NUL by
// the setting); VerificaEstadoGaveta's answer.
int32_t VerificaEstadoGavetaStr(char* state);

// Tests: the drawer counter and the deadlines back to their values at load.
void ResetAuthenticationDrawerForTests();
