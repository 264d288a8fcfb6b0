// Tables, logos, cliché and parameters of the MFD printers: the ICMS/ISS totals, the table
// erasures of the technical intervention, the cliché logo and the authentication logo from
// bitmap files, the cliché texts, the miscellaneous parameters, the non-taxed totalizers, the
// communication settings and the printer type.
#pragma once
#include <cstdint>

// Offset and size of the authentication pattern in the document-data record: the hexadecimal
// text that the authentication sends.
constexpr int32_t kAuthenticationPatternOffset = 436;
constexpr int32_t kAuthenticationPatternSize = 300;

// The ICMS and the ISS total of a kind into two outputs of 14 characters each; 1, or -27 while
// the printer's data were not read (the outputs written all the same).
int32_t AcrescimosICMSISS(char* icms, char* iss);
int32_t CancelamentosICMSISS(char* icms, char* iss);
int32_t DescontosICMSISS(char* icms, char* iss);

// The erasures (technical intervention only, no document open): -10 outside intervention, -11
// with a document open, else FinishCommand.
int32_t ApagaTabelaNomesNaoFiscais();
int32_t ApagaTabelaNomesFormasdePagamento();
int32_t ApagaTabelaAliquotas();
int32_t ApagaTabelaNomesRelatoriosGerenciais();

// The cliché logo: a bitmap file sent (command 59), stored (60, 1 while the printer waits for
// the operator) or deleted (61). A file the conversion refuses answers -8, nothing sent.
int32_t EnviarLogotipoCliche(const char* path);
int32_t GravarLogotipoCliche();
int32_t ExcluirLogotipoCliche();
// The authentication pattern from a bitmap file, stored in the document data; nothing is sent.
int32_t EnviarLogotipoAutenticacao(const char* path);

// Command 31: company name, trade name, address.
int32_t ProgramarCliche(const char* company, const char* tradeName, const char* address);
// Commands 29 and 30; a null argument sends the printer's current value again.
int32_t ProgramarParametrosDiversos(const char* terminal, const char* shop, const char* extraDecimal,
                                    const char* quantityDecimals, const char* issDiscount);
// Command 58: the number of totalizers of each non-taxed kind.
int32_t ProgramarTotalizadoresNaoTributados(const char* icmsSubstitution, const char* icmsExemption,
                                            const char* icmsNonIncidence, const char* issSubstitution,
                                            const char* issExemption, const char* issNonIncidence);
// Command 67: the printer's communication settings; -30 when the printer does not offer it.
int32_t ConfigurarECF(const char* first, const char* speed, const char* third, const char* fourth);
// "0" dot-matrix printer, "1" MFD printer; 1.
int32_t RetornaTipoEcf(char* type);
