/* VELTECF (LIAISON/K): the C interface of the fiscal-printer driver library.
   Every function returns an int status and takes texts as 8-bit (Windows-1252) strings.
   The functions declared here are those the library holds; the DLL also offers each ECF_
   function under its numbered alias and its ordinal. */
#ifndef VELTECF_H
#define VELTECF_H

#include "veltecf_call.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The connection. The first call that needs the printer opens it by itself, from the
   settings of DVC.INI (port and speed) beside the program; ECF_AbrePortaSerial opens it again
   explicitly and ECF_FechaPortaSerial closes it (1 closed, 0 nothing to close). */
int VELTECF_CALL ECF_AbrePortaSerial(void);
int VELTECF_CALL ECF_FechaPortaSerial(void);
/* The same open with a work path where VELTRANOX.INI, the logs and the data files are looked
   for (a plain folder name is taken from the drive's root); flag selects the transport (0 the
   serial port). A flag other than 0 without a path answers -2. */
int VELTECF_CALL ECF_AbreLiaisonK(int flag, const char* path);

/* ---- A fiscal receipt. Results: 1 done, 0 printer not answering, -2 an argument refused,
   -27 the printer refused the command; the API log (C:\DUVRA\) says why. Amounts and
   quantities are texts of digits with implied decimals ("1590" with two decimals is 15,90). */
/* consumerId: the consumer's CPF or CNPJ, or "" for none. */
int VELTECF_CALL ECF_AbreCupom(const char* consumerId);
/* The next item's description in full (up to 200 characters) and its unit (2 characters). */
int VELTECF_CALL ECF_AumentaDescricaoItem(const char* description);
int VELTECF_CALL ECF_UsaUnidadeMedida(const char* unit);
/* tax: a programmed ICMS rate by its value ("1800" is 18,00 %) or its index ("01"), or "F"
   substitution, "I" exemption, "N" non-incidence ("FS", "IS", "NS" for ISS); quantityType "I"
   (integer) or "F" (three implied decimals); priceDecimals 2 or 3; discountType "%" or "$"
   with its value, or "" for none. */
int VELTECF_CALL ECF_VendeItem(const char* code, const char* description, const char* tax,
                               const char* quantityType, const char* quantity, int priceDecimals,
                               const char* price, const char* discountType, const char* discount);
/* price with three decimals, quantity with three decimals, surcharge and discount amounts with
   two ("" for none); department is shown in the log only. */
int VELTECF_CALL ECF_VendeItemDepartamento(const char* code, const char* description, const char* tax,
                                           const char* price, const char* quantity, const char* surcharge,
                                           const char* discount, const char* department, const char* unit);
int VELTECF_CALL ECF_CancelaItemAnterior(void);
/* item: the item's number in the receipt ("0" the last one). */
int VELTECF_CALL ECF_CancelaItemGenerico(const char* item);
/* adjustment "A" surcharge or "D" discount on the subtotal, type "%" or "$", value digits. */
int VELTECF_CALL ECF_IniciaFechamentoCupom(const char* adjustment, const char* type, const char* value);
/* form: a payment form's name as programmed in the printer, or its position ("01"). */
int VELTECF_CALL ECF_EfetuaFormaPagamento(const char* form, const char* value);
int VELTECF_CALL ECF_EfetuaFormaPagamentoImpAntiga(const char* form, const char* value);
/* description: a text printed with the payment (up to 80 characters). */
int VELTECF_CALL ECF_EfetuaFormaPagamentoDescricaoForma(const char* form, const char* value,
                                                        const char* description);
/* Closes the paid receipt with the shop's message (up to 450 characters; LF breaks a line).
   -36 while something is still to pay. */
int VELTECF_CALL ECF_TerminaFechamentoCupom(const char* message);
/* The whole close in one call: the subtotal adjustment, one payment, the message. */
int VELTECF_CALL ECF_FechaCupom(const char* form, const char* adjustment, const char* type, const char* value,
                                const char* paid, const char* message);
/* Pays what is still to pay with one form and closes with the message. */
int VELTECF_CALL ECF_FechaCupomResumido(const char* form, const char* message);
int VELTECF_CALL ECF_CancelaCupom(void);
/* Moves value from one payment form of the last receipt to another. */
int VELTECF_CALL ECF_EstornoFormasPagamento(const char* origin, const char* destination, const char* value);

/* ---- Settings of the library. */
/* "S" or "1": the day's Z reduction is run before a document when the printer asks for it;
   "N" or "0": it is not. */
int VELTECF_CALL ECF_ZAUTO(const char* flag);
/* 0: the queries write their fixed-width texts without a terminating NUL; 1: with it. */
int VELTECF_CALL ECF_NULL(int flag);

/* ---- The document station and the cash drawer. */
/* Authenticates the document in the station with the programmed pattern: 1 done (or the printer
   waits for the document), -30 a printer without an authentication mechanism. */
int VELTECF_CALL ECF_Autenticacao(void);
/* pattern: decimal numbers (0..255, up to four digits) separated by commas, e.g. "1,2,4". */
int VELTECF_CALL ECF_ProgramaCaracterAutenticacao(const char* pattern);
/* Opens the cash drawer; a drawer that keeps failing on the line is no longer driven until its
   state shows it open. */
int VELTECF_CALL ECF_AcionaGaveta(void);
/* state: 1 closed, 0 open. */
int VELTECF_CALL ECF_VerificaEstadoGaveta(int* state);
/* The same as three digits: "001" closed, "000" open. */
int VELTECF_CALL ECF_VerificaEstadoGavetaStr(char* state); /* 3 */
/* Authenticates with a text of up to 48 characters (lines is only logged). */
int VELTECF_CALL ECF_AutenticacaoMFD(const char* lines, const char* text);
int VELTECF_CALL ECF_AutenticacaoStr(const char* text);

/* ---- Cheques: the currency words and the default city and payee kept for them, the filling
   (after waiting for the station; 1 also while the printer waits for the cheque), its copy, the
   station's status, the release, the magnetic (MICR) line and the printer's layouts. */
int VELTECF_CALL ECF_ProgramaMoedaSingular(const char* word);
int VELTECF_CALL ECF_ProgramaMoedaPlural(const char* word);
int VELTECF_CALL ECF_IncluiCidadeFavorecido(const char* city, const char* payee);
/* value: the amount with two decimals ("12,34"); date: ddmmyy or ddmmyyyy with any separators. */
int VELTECF_CALL ECF_ImprimeCheque(const char* bank, const char* value, const char* payee, const char* city,
                                   const char* date, const char* message);
/* flag "0": the message in the cheque's short field (80 characters), "1": in its long field;
   option: the character passed with the cheque. */
int VELTECF_CALL ECF_ImprimeChequeMFD(const char* bank, const char* value, const char* payee, const char* city,
                                      const char* date, const char* message, const char* flag,
                                      const char* option);
int VELTECF_CALL ECF_ImprimirCheque(const char* bank, const char* city, const char* date, const char* payee,
                                    const char* value, const char* position);
int VELTECF_CALL ECF_ImprimeCopiaCheque(void);
int VELTECF_CALL ECF_CancelaImpressaoCheque(void);
int VELTECF_CALL ECF_LiberarCheque(void);
int VELTECF_CALL ECF_CancelarCheque(void);
/* status: 1 idle, 2 filling or ejecting, 3 a document held, 4 waiting for the cheque. */
int VELTECF_CALL ECF_VerificaStatusCheque(int* status);
int VELTECF_CALL ECF_VerificaStatusChequeStr(char* status);
/* line: at least 36 characters (37 with the NUL setting on). */
int VELTECF_CALL ECF_LeituraChequeMFD(char* line);
int VELTECF_CALL ECF_LeituraCodigoMICR(char* line);
/* coordinates: 15 positions of three digits, then the layout's text (20 characters). */
int VELTECF_CALL ECF_ProgramarLeiauteCheque(const char* bank, const char* coordinates);
/* The printer's layouts, one row per layout, into the result file (RETORNO.TXT). */
int VELTECF_CALL ECF_LeituraLeiautesCheques(void);
/* Not offered by the printers: -30 (ECF_TempoEsperaCheque: 1). */
int VELTECF_CALL ECF_ImprimeInformacaoChequeMFD(int first, int second, const char* text);
int VELTECF_CALL ECF_ImprimirVersoCheque(const char* text);
int VELTECF_CALL ECF_StatusCheque(char* status);
int VELTECF_CALL ECF_TempoEsperaCheque(const char* time);

/* ---- The registry settings (on Windows the machine-wide registry key of the library, on Linux
   the files under $VELTECF_ROOT/registry/). Each change is written at once and brought into
   force; the next start reads it back. Flags: "S", "s" or "1" on, anything else off. Results:
   1 done, -2 a refused path, -4 an unknown key or a failed write, -8 not brought into force. */
int VELTECF_CALL ECF_Registry(void);
/* key: a short key (its first 10 characters, case ignored): "Path", "PathMFD", "Log", "LogD"
   (daily log), "Zaut", "Verao", "Aplic", "AplMensagem2", "MANIA", "MensMania", "LEGAL",
   "MensLegal", "PBLEGAL", "MensPBLegal", "NOTALEGAL", "PRLEGAL", "MensPRLegal", "Espiao",
   "Assinar", "RFD", "Gaveta", "Gav2", "115200", "Rapido", "Back". */
int VELTECF_CALL ECF_Registry_AlteraRegistry(const char* key, const char* value);
/* Writes the defaults of every value but the daylight saving and the MFD path. */
int VELTECF_CALL ECF_Registry_Default(void);
/* The run-time value of a key into value: "0", "1" or "2" for flags, a path without its final
   backslash (261 bytes), 42 characters of the application identification ("AplMensagem2" and
   "AplMensagem3" the next 42 and 36). any is only written to the log. */
int VELTECF_CALL ECF_Registry_RetornaValor(const char* any, const char* key, char* value);
int VELTECF_CALL ECF_Registry_Path(const char* path);
int VELTECF_CALL ECF_Registry_PathMFD(const char* path);
int VELTECF_CALL ECF_Registry_ZAutomatica(const char* flag);
int VELTECF_CALL ECF_Registry_Verao(const char* flag);
int VELTECF_CALL ECF_Registry_Log(const char* flag);
int VELTECF_CALL ECF_Registry_LogDiario(const char* flag);
int VELTECF_CALL ECF_Registry_Espiao(const char* flag);
/* The application identification (120 characters); ...2 adds a part after a blank. */
int VELTECF_CALL ECF_Registry_AplMensagem1(const char* text);
int VELTECF_CALL ECF_Registry_AplMensagem2(const char* text);
/* Consumer programmes: the flag ("2" the second form where it has one) and the footer text
   ("" the default text; "<B>" the default text in bold). */
int VELTECF_CALL ECF_Registry_CupomMania(const char* flag);
int VELTECF_CALL ECF_Registry_MensagemMania(const char* text);
int VELTECF_CALL ECF_Registry_MinasLegal(const char* flag);
int VELTECF_CALL ECF_Registry_MensagemLegal(const char* text);
int VELTECF_CALL ECF_Registry_ParaibaLegal(const char* flag);
int VELTECF_CALL ECF_Registry_MensagemParaibaLegal(const char* text);
int VELTECF_CALL ECF_Registry_NotaLegal(const char* flag);
int VELTECF_CALL ECF_Registry_ParanaLegal(const char* flag);
int VELTECF_CALL ECF_Registry_MensagemParanaLegal(const char* text);
int VELTECF_CALL ECF_Registry_AssinarEAD(const char* flag);
int VELTECF_CALL ECF_Registry_RFD(const char* flag);
int VELTECF_CALL ECF_Registry_Gaveta(const char* flag);
int VELTECF_CALL ECF_Registry_ControlaGaveta(const char* flag);
/* "S": the printer's speed is raised to 115200 baud (only when the link is not at it yet). */
int VELTECF_CALL ECF_Registry_Veloc115200(const char* flag);
int VELTECF_CALL ECF_Registry_TextoRapido(const char* flag);
int VELTECF_CALL ECF_Registry_ConectaBack(const char* flag);

/* ---- The connection's settings. */
/* The two window switches from the low four bits of each first character ("1" "0": windows on,
   off); a "9" turns the silent mode on (message boxes logged instead) and is kept as 0. Works
   before any connection too. */
int VELTECF_CALL ECF_LigaDesligaJanelas(const char* switch1, const char* switch2);
/* The port digit ("3" for COM3; "" without a port) and the speed ("9600" ... "115200"). */
int VELTECF_CALL ECF_RetornaPortaVelocidade(char* port, char* speed);
/* The code of the last document (3 characters): "CF ", "CNF", "LX ", "LRZ", "RG ", "CCD" ... */
int VELTECF_CALL ECF_TipoUltimoDocumento(char* code);
/* date DDMMYY or DDMMYYYY, time hhmmss; flag "1" daylight saving on, "0" off, "2" not managed,
   "" or NULL as the printer's clock says. */
int VELTECF_CALL ECF_ProgramarRelogio(const char* date, const char* time, const char* flag);
/* Files from an MFD printer's memories, written by the sibling library (DVMFD). Output names
   with a drive or a leading '\' are used as given, others go into the data path (the Sintegra
   file into the MFD path). 1 done; 0 the printer or the capture failed; -2 a refused argument;
   -8 the simulator, an image not found or the library's failure; -30 a dot-matrix printer;
   other values as the library's result maps. */
/* The detail-tape reading: type "1" by dates (DDMMYY or DDMMYYYY), "2" by COO, any other the
   whole memory. */
int VELTECF_CALL ECF_DownloadMFD(const char* fileName, const char* type, const char* start, const char* end,
                                 const char* user);
/* The fiscal-memory image into fileName and its text reading beside it (extension TXT). */
int VELTECF_CALL ECF_DownloadMF(const char* fileName);
int VELTECF_CALL ECF_FormatoDadosMFD(const char* input, const char* output, const char* format, const char* type,
                                     const char* start, const char* end, const char* user);
int VELTECF_CALL ECF_RelatorioSintegraMFD(int kind, const char* fileName, const char* month, const char* year,
                                          const char* companyName, const char* address, const char* number,
                                          const char* complement, const char* district, const char* city,
                                          const char* postalCode, const char* phone, const char* fax,
                                          const char* contact);
int VELTECF_CALL ECF_ArquivoSintegra2004MFD(int options, const char* fileName, const char* monthStart,
                                            const char* yearStart, const char* monthEnd, const char* yearEnd,
                                            const char* companyName, const char* street, const char* number,
                                            const char* complement, const char* district, const char* city,
                                            const char* state, const char* postalCode, const char* phone,
                                            const char* fax, const char* contact);
int VELTECF_CALL ECF_TabelaMercadoriasServicos3404(const char* destination, const char* rangeStart,
                                                   const char* rangeEnd);
/* type "0"/"1" a text reading of the fiscal-memory image inputFile, "2" and above the COTEPE file. */
int VELTECF_CALL ECF_ReproduzirMemoriaFiscalMFD(const char* type, const char* rangeStart, const char* rangeEnd,
                                                const char* outputFile, const char* inputFile);
/* The COTEPE file of one day (date DDMMYY or DDMMYYYY; without one the day of the last Z) under
   its SEFAZ name: an MFD printer from a fiscal-memory image (".MF") or freshly captured images; a
   dot-matrix printer from its capture files (".BIN" names, or none). */
int VELTECF_CALL ECF_GeraRegistrosCAT52MFD(const char* fileName, const char* date);
/* The last argument is accepted and not used. */
int VELTECF_CALL ECF_GeraRegistrosSPEDMFD(const char* windowFlag, const char* captureFlag,
                                          const char* fiscalMemoryImage, const char* outputFile,
                                          const char* rangeStart, const char* rangeEnd, const char* profile,
                                          const char* cfop, const char* code, const char* pis, const char* cofins,
                                          const char* unused);
/* The printer's basic-software image saved to a file (a bare name goes into the data path). */
int VELTECF_CALL ECF_DownloadSB(const char* fileName);
/* A reading sent by the printer into a file (a bare name goes into the data path), or printed
   when fileName is NULL or "": type "0" X reading, "1"/"2" fiscal memory by reductions
   (simplified/complete), "3"/"4" by dates (DDMMYY), "5" detail tape by COO, "6" by dates, "7"
   the parameters; show "1" shows the received text in a window (Windows) until it is closed.
   1 captured; 0 not captured; -2 a refused argument; -30 a dot-matrix printer. */
int VELTECF_CALL ECF_CapturaDocumentos(const char* type, const char* start, const char* end,
                                       const char* fileName, const char* show);
/* The data path and the MFD data path, without their final backslash; 261 bytes each. */
int VELTECF_CALL ECF_RetornaPath(char* path);
int VELTECF_CALL ECF_RetornaPathMFD(char* path);

/* ---- Queries: each writes a fixed-width text (plus a NUL, unless ECF_NULL(0)) into the
   caller's buffer, or a number into the caller's integer. */
int VELTECF_CALL ECF_NumeroCupom(char* coo);         /* 6: the last document's number (COO) */
int VELTECF_CALL ECF_NumeroReducoes(char* crz);      /* 4: Z reductions done (CRZ) */
int VELTECF_CALL ECF_GrandeTotal(char* total);       /* 18: the grand total, two decimals */
int VELTECF_CALL ECF_ValorPagoUltimoCupom(char* paid); /* 14: paid in the last receipt */
/* 14: what the named form took today. */
int VELTECF_CALL ECF_ValorFormaPagamento(const char* form, char* value);
/* What the named non-fiscal totaliser holds. */
int VELTECF_CALL ECF_ValorTotalizadorNaoFiscal(const char* totalizer, char* value);
/* The day's totals. */
int VELTECF_CALL ECF_Acrescimos(char* surcharges);
int VELTECF_CALL ECF_Cancelamentos(char* cancellations);
int VELTECF_CALL ECF_Descontos(char* discounts);
int VELTECF_CALL ECF_SubTotal(char* subtotal);
int VELTECF_CALL ECF_UltimoItemVendido(char* item);
/* Counters. */
int VELTECF_CALL ECF_NumeroOperacoesNaoFiscais(char* count);
int VELTECF_CALL ECF_NumeroCuponsCancelados(char* count);
int VELTECF_CALL ECF_NumeroIntervencoes(char* count);
int VELTECF_CALL ECF_NumeroSubstituicoesProprietario(char* count);
int VELTECF_CALL ECF_ContadoresTotalizadoresNaoFiscais(char* counters);
/* The printer and its owner. */
int VELTECF_CALL ECF_NumeroLoja(char* shop);
int VELTECF_CALL ECF_NumeroCaixa(char* terminal);
int VELTECF_CALL ECF_NumeroSerie(char* serial);
int VELTECF_CALL ECF_VersaoFirmware(char* version);
int VELTECF_CALL ECF_SimboloMoeda(char* symbol);
int VELTECF_CALL ECF_CGC_IE(char* cnpj, char* ie);
int VELTECF_CALL ECF_ClicheProprietario(char* cliche);
/* Dates and times. */
int VELTECF_CALL ECF_DataHoraImpressora(char* date, char* time);
int VELTECF_CALL ECF_DataHoraReducao(char* date, char* time);
int VELTECF_CALL ECF_DataMovimento(char* date);
int VELTECF_CALL ECF_MinutosImprimindo(char* minutes);
int VELTECF_CALL ECF_MinutosLigada(char* minutes);
/* Tables programmed in the printer. */
int VELTECF_CALL ECF_RetornoAliquotas(char* rates);
int VELTECF_CALL ECF_VerificaAliquotasIss(char* rates);
int VELTECF_CALL ECF_VerificaIndiceAliquotasIss(char* indices);
int VELTECF_CALL ECF_VerificaTotalizadoresNaoFiscais(char* totalizers);
int VELTECF_CALL ECF_VerificaRecebimentoNaoFiscal(char* receipts);
int VELTECF_CALL ECF_VerificaFormasPagamento(char* forms);
/* The printer's state. */
int VELTECF_CALL ECF_VerificaModoOperacao(char* mode);
int VELTECF_CALL ECF_VerificaTruncamento(char* truncation);
int VELTECF_CALL ECF_FlagsFiscais(int* flags);
int VELTECF_CALL ECF_MonitoramentoPapel(int* lines);
int VELTECF_CALL ECF_VerificaTipoImpressora(int* type);
/* ack 6 when the printer answered; st1 and st2 the status bytes. */
int VELTECF_CALL ECF_VerificaEstadoImpressora(int* ack, int* st1, int* st2);

/* ---- Counters and registers. Each writes its fixed-width text (NUL by ECF_NULL) and answers
   1, or -27 with the last cached values when the printer's data are not loaded. */
int VELTECF_CALL ECF_VendaBruta(char* gross);           /* 18 */
int VELTECF_CALL ECF_UltimaFormaPagamento(char* form, char* amount); /* 16 and 14 */
int VELTECF_CALL ECF_RetornaAcrescimoNF(char* surcharges);    /* 14 */
int VELTECF_CALL ECF_RetornaDescontoNF(char* discounts);      /* 14 */
int VELTECF_CALL ECF_RetornaCancelamentoNF(char* cancellations); /* 14 */
int VELTECF_CALL ECF_RetornaTroco(char* change);              /* 14 */
int VELTECF_CALL ECF_RetornaCOO(char* coo);                   /* 6 */
int VELTECF_CALL ECF_RetornaGNF(char* gnf);                   /* 6 */
int VELTECF_CALL ECF_RetornaCRO(char* cro);                   /* 4 */
int VELTECF_CALL ECF_RetornaCRZ(char* crz);                   /* 4 */
int VELTECF_CALL ECF_RetornaCFCancelados(char* count);        /* 4 */
int VELTECF_CALL ECF_RetornaCNFCancelados(char* count);       /* 4 */
int VELTECF_CALL ECF_RetornaCRZRestante(char* count);         /* 4: reductions left */
/* The first COO of the period (from the last Z's data) and the current COO, 6 each. */
int VELTECF_CALL ECF_COO(char* first, char* last);
/* The tax rates with their index letters (TA1800,...), or numbers when the buffer holds
   "INDICE NUMERICO" on entry (T011800,...); at least 30 fields. */
int VELTECF_CALL ECF_LerAliquotasComIndice(char* rates);
int VELTECF_CALL ECF_PalavraStatus(char* word);               /* 12 hexadecimal digits */
int VELTECF_CALL ECF_PalavraStatusBinario(char* word);        /* 50 characters '0'/'1' */
/* "9999" after a call that failed, four NUL bytes otherwise. */
int VELTECF_CALL ECF_RetornaErroExtendido(char* error);
/* The day totals of the payment forms: 16 (or 20) amounts of 14 digits, comma-separated. */
int VELTECF_CALL ECF_RetornaTotalPagamentos(char* totals);
int VELTECF_CALL ECF_Retorna20TotalPagamentos(char* totals);
/* Amounts and counters of the non-fiscal totalisers: 16 fields, 30 when the buffer holds
   "COMPLETO" on entry. */
int VELTECF_CALL ECF_RetornaCNFNV(char* fields);
/* A non-fiscal totaliser's amount by its index ("01".."30"), and a name's index. */
int VELTECF_CALL ECF_RetornaValorComprovanteNaoFiscal(const char* index, char* amount);
int VELTECF_CALL ECF_RetornaIndiceComprovanteNaoFiscal(const char* name, char* index);
/* The register lists, longer when the buffer holds "COMPLETO" on entry. */
int VELTECF_CALL ECF_RetornaRegistradoresNaoFiscais(char* registers);
int VELTECF_CALL ECF_RetornaRegistradoresFiscais(char* registers);
int VELTECF_CALL ECF_CasasDecimaisProgramada(char* quantity, char* price);
/* Not offered by these printers: -30. */
int VELTECF_CALL ECF_RetornaCLX(char* count);
int VELTECF_CALL ECF_RetornaTempoImprimindo(char* minutes);
int VELTECF_CALL ECF_RetornaTempoLigado(char* minutes);
int VELTECF_CALL ECF_RetornaCNFV(char* count);

/* ---- Documents and the day: '1' or '0' and a NUL; -27 when the printer does not answer. */
int VELTECF_CALL ECF_StatusCupomFiscal(char* open);
int VELTECF_CALL ECF_StatusRelatorioGerencial(char* open);
int VELTECF_CALL ECF_StatusComprovanteNaoFiscalVinculado(char* open);
int VELTECF_CALL ECF_StatusComprovanteNaoFiscalNaoVinculado(char* open);
int VELTECF_CALL ECF_VerificaHorarioVerao(char* summer);
int VELTECF_CALL ECF_VerificaZPendente(char* pending);
int VELTECF_CALL ECF_VerificaDiaAberto(char* open);
int VELTECF_CALL ECF_VerificaXPendente(char* pending);  /* always '0' */
/* The model code of the printer as the result (1..7 MFD models, 50..57 dot-matrix). */
int VELTECF_CALL ECF_VerificaModeloEcf(void);
/* The payment forms' names (16 characters each, comma-separated), 16 or 20 of them. */
int VELTECF_CALL ECF_VerificaDescricaoFormasPagamento(char* names);
int VELTECF_CALL ECF_Verifica20DescricaoFormasPagamento(char* names);
/* The payment forms with the day's and the last receipt's amounts, then "Valor Recebido" and
   "Troco". */
int VELTECF_CALL ECF_VerificaFormasPagamentoEx(char* forms);
int VELTECF_CALL ECF_Verifica20FormasPagamentoEx(char* forms);
int VELTECF_CALL ECF_VerificaTotalizadoresNaoFiscaisEx(char* names);  /* 300 */
int VELTECF_CALL ECF_ClicheProprietarioEx(char* cliche);               /* 400 */

/* ---- The MFD printers' information: fixed-width texts (NUL by ECF_NULL); 0 with the cached
   values when the printer's data are not loaded; -30 where a dot-matrix printer has no such
   data. */
int VELTECF_CALL ECF_CNPJMFD(char* cnpj);                        /* 20 */
int VELTECF_CALL ECF_InscricaoEstadualMFD(char* ie);             /* 20 */
int VELTECF_CALL ECF_InscricaoMunicipalMFD(char* im);            /* 20 */
int VELTECF_CALL ECF_ContadorCupomFiscalMFD(char* count);        /* 6 */
int VELTECF_CALL ECF_ContadorFitaDetalheMFD(char* count);        /* 6 */
int VELTECF_CALL ECF_ContadorRelatoriosGerenciaisMFD(char* count); /* 6 */
int VELTECF_CALL ECF_ContadorComprovantesCreditoMFD(char* count); /* 4 */
int VELTECF_CALL ECF_ComprovantesNaoFiscaisNaoEmitidosMFD(char* count); /* 4 */
int VELTECF_CALL ECF_ContadorOperacoesNaoFiscaisCanceladasMFD(char* count); /* 4 */
int VELTECF_CALL ECF_ReducoesRestantesMFD(char* count);          /* 4 */
int VELTECF_CALL ECF_DataHoraUltimoDocumentoMFD(char* dateTime); /* 12: ddmmyyhhmmss */
int VELTECF_CALL ECF_VersaoFirmwareMFD(char* version);           /* 6 */
int VELTECF_CALL ECF_MarcaModeloTipoImpressoraMFD(char* maker, char* model, char* type); /* 15, 20, 7 */
int VELTECF_CALL ECF_NumeroSerieMFD(char* serial);               /* 20 */
int VELTECF_CALL ECF_NumeroSerieMemoriaMFD(char* serial);        /* 20 */
int VELTECF_CALL ECF_TamanhoTotalMFD(char* bytes);               /* 10 */
int VELTECF_CALL ECF_TotalLivreMFD(char* bytes);                 /* 10 */
int VELTECF_CALL ECF_PercentualLivreMFD(char* percent);          /* 6: "75,00%" */
int VELTECF_CALL ECF_MinutosEmitindoDocumentosFiscaisMFD(char* minutes); /* -30 */
int VELTECF_CALL ECF_TempoOperacionalMFD(char* minutes);         /* -30 */
int VELTECF_CALL ECF_ValorFormaPagamentoMFD(const char* form, char* value);
int VELTECF_CALL ECF_ValorTotalizadorNaoFiscalMFD(const char* totalizer, char* value);
/* ack, the two status bytes and st3, the API message code of the printer's state. */
int VELTECF_CALL ECF_VerificaEstadoImpressoraMFD(int* ack, int* st1, int* st2, int* st3);
int VELTECF_CALL ECF_ContadoresTotalizadoresNaoFiscaisMFD(char* counters); /* 149 */
int VELTECF_CALL ECF_VerificaFormasPagamentoMFD(char* forms);    /* 919 */
/* 1019 characters, 1020 (its last comma kept) with ECF_NULL(0). */
int VELTECF_CALL ECF_VerificaRecebimentoNaoFiscalMFD(char* receipts);
int VELTECF_CALL ECF_VerificaRelatorioGerencialMFD(char* reports); /* 659 */
int VELTECF_CALL ECF_VerificaTotalizadoresNaoFiscaisMFD(char* names); /* 599 */
/* Longer when the buffer holds "COMPLETO" on entry: 889 or 1206, and 1278 or 1652. */
int VELTECF_CALL ECF_VerificaTotalizadoresParciaisMFD(char* totals);
int VELTECF_CALL ECF_DadosUltimaReducaoMFD(char* data);
/* The data of the MFD reduction numbered crz, rebuilt from the printer's memories: 2530
   characters, 2918 when data holds "COMPLETO" on entry (data: 3000 bytes). 2 when only the
   fiscal memory's part of them could be read; -30 on a dot-matrix printer. */
int VELTECF_CALL ECF_DadosReducaoMFD(const char* crz, char* data);

/* ---- The last Z reduction and its period (-1 on a dot-matrix printer whose Z data file is
   missing, 0 when there are no data), the open document, and text forms of status queries. */
int VELTECF_CALL ECF_GrandeTotalUltimaReducaoMFD(char* total);   /* 18 */
int VELTECF_CALL ECF_DataMovimentoUltimaReducaoMFD(char* date);  /* 6: ddmmyy */
int VELTECF_CALL ECF_InicioFimGTsMFD(char* first, char* last);   /* 18 and 18 */
int VELTECF_CALL ECF_InicioFimCOOsMFD(char* first, char* last);  /* 6 and 6 */
int VELTECF_CALL ECF_SubTotalComprovanteNaoFiscalMFD(char* subtotal); /* 14 */
int VELTECF_CALL ECF_VerificaFlagCorteMFD(int* flag);
int VELTECF_CALL ECF_TempoRestanteComprovanteMFD(char* seconds); /* 4 */
int VELTECF_CALL ECF_FlagsFiscaisStr(char* flags);               /* 3 */
int VELTECF_CALL ECF_VerificaEstadoImpressoraStr(char* ack, char* st1, char* st2); /* 3 each */
int VELTECF_CALL ECF_VerificaTipoImpressoraStr(char* type);      /* 3 */
int VELTECF_CALL ECF_RetornoImpressoraStr(char* ack, char* st1, char* st2); /* 3 each */

/* ---- Readings and reports. */
int VELTECF_CALL ECF_LeituraX(void);        /* the X reading of the day, printed */
int VELTECF_CALL ECF_LeituraXSerial(void);  /* the same into the result file */
/* The fiscal memory between two dates or two reduction counters, printed or into the result
   file (Serial). */
int VELTECF_CALL ECF_LeituraMemoriaFiscalData(const char* startDate, const char* endDate);
int VELTECF_CALL ECF_LeituraMemoriaFiscalReducao(const char* first, const char* last);
int VELTECF_CALL ECF_LeituraMemoriaFiscalSerialData(const char* startDate, const char* endDate);
int VELTECF_CALL ECF_LeituraMemoriaFiscalSerialReducao(const char* first, const char* last);
/* The Z reduction that closes the fiscal day. */
int VELTECF_CALL ECF_ReducaoZ(const char* date, const char* time);
/* The management report's text (up to 650 characters a call), then its close. */
int VELTECF_CALL ECF_RelatorioGerencial(const char* text);
int VELTECF_CALL ECF_FechaRelatorioGerencial(void);
/* The printer's 55-character status record (RFD and family flags, model code and name,
   fabrication number, the reduction counter and the date) into record, which must hold 56
   bytes: 1 filled, -2 no buffer, -27 the printer was never identified. */
int VELTECF_CALL ECF_GeraRFD(char* record);

/* ---- Non-fiscal documents. */
/* The credit or debit voucher linked to the last receipt's payment with form (its name or its
   position "01"); value "" takes the amount that form paid. Then its text and its close. */
int VELTECF_CALL ECF_AbreComprovanteNaoFiscalVinculado(const char* form, const char* value,
                                                       const char* receipt);
int VELTECF_CALL ECF_UsaComprovanteNaoFiscalVinculado(const char* text);
int VELTECF_CALL ECF_FechaComprovanteNaoFiscalVinculado(void);
/* A cash withdrawal, and a cash supply paid with form ("" cash), each in one call. */
int VELTECF_CALL ECF_Sangria(const char* value);
int VELTECF_CALL ECF_Suprimento(const char* value, const char* form);
/* A non-fiscal receipt on the totaliser of index ("01".."28"), paid with form, in one call. */
int VELTECF_CALL ECF_RecebimentoNaoFiscal(const char* index, const char* value, const char* form);

/* ---- The MFD receipt set. Adjustment kinds: "A" surcharge, "D" discount ("U" and "X" further
   kinds of the cancellations); type "%" a percentage of four digits ("1000" is 10,00 %), "$" a
   value with two decimals. item: the item's number ("" the last one). */
int VELTECF_CALL ECF_AbreCupomMFD(const char* consumerId, const char* name, const char* address);
int VELTECF_CALL ECF_AcrescimoDescontoItemMFD(const char* item, const char* kind, const char* type,
                                              const char* value);
int VELTECF_CALL ECF_CancelaAcrescimoDescontoItemMFD(const char* kind, const char* item);
/* kind "X": the surcharge and then the discount. */
int VELTECF_CALL ECF_IniciaFechamentoCupomMFD(const char* kind, const char* type, const char* surcharge,
                                              const char* discount);
/* tef "1" or "S": a form of card payments with linked vouchers. */
int VELTECF_CALL ECF_ProgramaFormaPagamentoMFD(const char* name, const char* tef);
/* instalments: the number of linked vouchers the form's payment expects ("" none recorded). */
int VELTECF_CALL ECF_EfetuaFormaPagamentoMFD(const char* form, const char* value, const char* instalments,
                                             const char* description);
int VELTECF_CALL ECF_AcrescimoDescontoSubtotalMFD(const char* kind, const char* type, const char* value);
int VELTECF_CALL ECF_CancelaAcrescimoDescontoSubtotalMFD(const char* kind);
int VELTECF_CALL ECF_SubTotalizaCupomMFD(void);
int VELTECF_CALL ECF_TotalizaCupomMFD(void);
int VELTECF_CALL ECF_CupomAdicionalMFD(void);
int VELTECF_CALL ECF_EmitirCupomAdicional(void);
int VELTECF_CALL ECF_CancelaCupomMFD(const char* consumerId, const char* name, const char* address);
int VELTECF_CALL ECF_DescontoSobreItemVendido(const char* item, const char* type, const char* value);

/* ---- MFD reports and non-fiscal documents. Management reports by their index "02".."29"
   (named with a title of up to 13 characters; "01" is RELAT.GERENCIAL). */
int VELTECF_CALL ECF_NomeiaRelatorioGerencialMFD(const char* index, const char* title);
int VELTECF_CALL ECF_AbreRelatorioGerencialMFD(const char* index);
int VELTECF_CALL ECF_UsaRelatorioGerencialMFD(const char* text);
int VELTECF_CALL ECF_UsaRelatorioGerencialMFDTEF(const char* text);
int VELTECF_CALL ECF_AbreRelatorioGerencial(void);
int VELTECF_CALL ECF_EnviarTextoCNF(const char* text);
/* 30 entries of 20 characters into a buffer of 601 bytes. */
int VELTECF_CALL ECF_VerificaRelatorioGerencialProgMFD(char* reports);
/* Dates as DDMMYY or DDMMYYYY, reduction numbers as 4 digits; type "S" simplified, "C"
   complete. */
int VELTECF_CALL ECF_LeituraMemoriaFiscalDataMFD(const char* start, const char* end, const char* type);
int VELTECF_CALL ECF_LeituraMemoriaFiscalReducaoMFD(const char* first, const char* last, const char* type);
int VELTECF_CALL ECF_LeituraMemoriaFiscalSerialDataMFD(const char* start, const char* end, const char* type);
int VELTECF_CALL ECF_LeituraMemoriaFiscalSerialReducaoMFD(const char* first, const char* last,
                                                          const char* type);
int VELTECF_CALL ECF_AbreComprovanteNaoFiscalVinculadoMFD(const char* form, const char* value, const char* coo,
                                                          const char* consumerId, const char* name,
                                                          const char* address);
int VELTECF_CALL ECF_ReimpressaoNaoFiscalVinculadoMFD(void);
int VELTECF_CALL ECF_SegundaViaNaoFiscalVinculadoMFD(void);
int VELTECF_CALL ECF_SegundaViaCNFV(void);
int VELTECF_CALL ECF_EstornoNaoFiscalVinculadoMFD(const char* consumerId, const char* name, const char* address);
int VELTECF_CALL ECF_CancelamentoCNFV(const char* unused);
/* The non-fiscal receipt step by step: open, entries by totaliser index, adjustments, payments
   with ECF_EfetuaFormaPagamento, close. */
int VELTECF_CALL ECF_AbreRecebimentoNaoFiscalMFD(const char* consumerId, const char* name, const char* address);
int VELTECF_CALL ECF_EfetuaRecebimentoNaoFiscalMFD(const char* index, const char* value);
int VELTECF_CALL ECF_AcrescimoItemNaoFiscalMFD(const char* item, const char* kind, const char* type,
                                               const char* value);
int VELTECF_CALL ECF_CancelaAcrescimoNaoFiscalMFD(const char* item, const char* kind);
int VELTECF_CALL ECF_CancelaItemNaoFiscalMFD(const char* item);
int VELTECF_CALL ECF_SubTotalizaRecebimentoMFD(void);
int VELTECF_CALL ECF_AcrescimoDescontoSubtotalRecebimentoMFD(const char* kind, const char* type,
                                                             const char* value);
int VELTECF_CALL ECF_CancelaAcrescimoDescontoSubtotalRecebimentoMFD(const char* kind);
int VELTECF_CALL ECF_TotalizaRecebimentoMFD(void);
int VELTECF_CALL ECF_IniciaFechamentoRecebimentoNaoFiscalMFD(const char* kind, const char* type,
                                                             const char* surcharge, const char* discount);
int VELTECF_CALL ECF_FechaRecebimentoNaoFiscalMFD(const char* message);
int VELTECF_CALL ECF_CancelaRecebimentoNaoFiscalMFD(const char* consumerId, const char* name,
                                                    const char* address);

/* ---- Card payments (TEF). The TEF mode's start locks the desktop's keyboard and mouse and its
   end releases them; the voucher and report texts hold the lock while they print; lock "1" makes
   the response-file printing and the wait hold it too (any other flag releases it first). */
int VELTECF_CALL ECF_IniciaModoTEF(void);
int VELTECF_CALL ECF_FinalizaModoTEF(void);
int VELTECF_CALL ECF_TEF_TravarTeclado(const char* lock);
/* A text into the open linked voucher, or into management report 01 (opened when needed). */
int VELTECF_CALL ECF_UsaComprovanteNaoFiscalVinculadoTEF(const char* text);
int VELTECF_CALL ECF_RelatorioGerencialTEF(const char* text);
/* The response file's voucher lines (field 029) and free lines, three a call, into the linked
   voucher of form (value "" takes the amount that form paid) or, for a form of blanks, into
   management report 01: the last print's answer, -8 for a missing or empty file. The voucher or
   report stays open for ECF_TEF_FechaRelatorio. */
int VELTECF_CALL ECF_TEF_ImprimirRespostaCartao(const char* file, const char* form, const char* lock,
                                                const char* value);
int VELTECF_CALL ECF_TEF_ImprimirResposta(const char* file, const char* form, const char* lock);
int VELTECF_CALL ECF_TEF_FechaRelatorio(void);
/* Looks for the file once a second for the given seconds ("0": once): 1 when it is there and not
   empty, else 0. */
int VELTECF_CALL ECF_TEF_EsperarArquivo(const char* file, const char* seconds, const char* lock);

/* ---- Programming the printer. */
/* A tax rate: "1800" is 18,00 %, "7,5" is 7,50 %, "[3]1800" at the printer's position 3; kind
   0 ICMS, 1 ISS. */
int VELTECF_CALL ECF_ProgramaAliquota(const char* rate, int kind);
/* The non-fiscal totaliser of index 1..28 named legend (up to 13 characters; a leading "-"
   makes it an outgoing one). */
int VELTECF_CALL ECF_NomeiaTotalizadorNaoSujeitoIcms(int index, const char* legend);
/* The currency symbol is not programmed: -30 always. */
int VELTECF_CALL ECF_AlteraSimboloMoeda(const char* symbol);
/* Item totals rounded (ABNT) or truncated by the library; the daylight-saving indicator
   switched to the other state. */
int VELTECF_CALL ECF_ProgramaArredondamento(void);
int VELTECF_CALL ECF_ProgramaTruncamento(void);
int VELTECF_CALL ECF_ProgramaHorarioVerao(void);

/* ---- The day and the printer's state. */
/* Opens the day: a cash supply of value with form (none when value is "" or zero), then the X
   reading. ECF_FechamentoDoDia closes it with the Z reduction. */
int VELTECF_CALL ECF_AberturaDoDia(const char* value, const char* form);
int VELTECF_CALL ECF_FechamentoDoDia(void);
/* Closes a document left open; always 1. */
int VELTECF_CALL ECF_FechaRelatorioXouZ(void);
int VELTECF_CALL ECF_ImprimeConfiguracoesImpressora(void);
/* 1 when the printer answers, 0 when it does not. */
int VELTECF_CALL ECF_VerificaImpressoraLigada(void);
/* ack, st1 and st2 of the last exchange; 1 when the printer is on line. */
int VELTECF_CALL ECF_RetornoImpressora(int* ack, int* st1, int* st2);
/* Closes the port and lets the library start afresh: the next call answers 0, the one after it
   connects again. */
int VELTECF_CALL ECF_ResetaImpressora(void);
/* The library's version without its blanks, e.g. "1,0,0,0" (the buffer holds 10 bytes); it also
   answers before any connection. */
int VELTECF_CALL ECF_VersaoDll(char* version);

/* ---- The last Z reduction's summary files, written into RETORNO.TXT of the data folder from
   the data kept at the Z (the printer is not asked): 1 written, 0 no data (-1 on a dot-matrix
   printer whose Z data file is missing), -8 the file could not be created or written. */
int VELTECF_CALL ECF_MapaResumo(void);
int VELTECF_CALL ECF_MapaResumoMFD(void);
int VELTECF_CALL ECF_RegistrosTipo60(void);          /* the 60M and 60A records */
int VELTECF_CALL ECF_RelatorioTipo60Mestre(void);    /* readable 60M */
int VELTECF_CALL ECF_RelatorioTipo60Analitico(void); /* readable 60A, dd/mm/yy */
int VELTECF_CALL ECF_RelatorioTipo60AnaliticoMFD(void); /* the same, dd/mm/yyyy */
/* Comma-separated records of totals; a buffer that begins with "COMPLETO" asks for the extended
   record. The printer's current partial totalisers: 445 characters (extended 807) and a NUL,
   written also when the printer does not answer (0). The last Z reduction's data: 631
   characters (extended 1093) and a NUL; 631 blanks and 0 (-1 on a dot-matrix printer) when the
   data kept at the Z are missing. */
int VELTECF_CALL ECF_VerificaTotalizadoresParciais(char* totals);
int VELTECF_CALL ECF_DadosUltimaReducao(char* data);

/* ---- What the last (or the open) fiscal receipt added: 13 digits each (two decimals), or
   comma lists, extended by a buffer that begins with "COMPLETO": the growth of each rate's
   total (417 characters, extended 803) and the receipt's totals (602, extended 988). -27 before
   the printer's data were read (the buffer is written all the same). */
int VELTECF_CALL ECF_ValorAcrescimosUltimoCupom(char* surcharges);
int VELTECF_CALL ECF_ValorDescontosUltimoCupom(char* discounts);
int VELTECF_CALL ECF_ValorCancelamentosUltimoCupom(char* cancellations);
int VELTECF_CALL ECF_ValorCancelamentosUltimoCupomISS(char* cancellations);
int VELTECF_CALL ECF_ValorAliquotaUltimoCupom(char* rates);
int VELTECF_CALL ECF_TotaisVenda(char* totals);

/* ---- The library's texts. The latest log texts (each followed by CR LF) into buffer of size
   bytes (16 or more), after which they are forgotten; the text of the last call's outcome (at
   most 500 characters and a NUL: buffer of 501 bytes). */
int VELTECF_CALL ECF_MsgLog(char* buffer, int size);
int VELTECF_CALL ECF_ObterMensagemStatus(char* message);

/* ---- The printer's model and the day's state. */
/* owner: "dd/mm/yyyy hh:mm:ss" of the latest owner registration in the fiscal memory, software:
   that of the last basic-software recording (19 characters and a NUL each, blanks when none is
   known), additional: the additional fiscal-memory letter and three blanks (4 and a NUL). -1
   while the printer does not answer. */
int VELTECF_CALL ECF_DataHoraGravacaoUsuarioSWBasicoMFAdicional(char* owner, char* software, char* additional);
/* code: the national model code of the connected printer (6 characters); description (may be
   NULL, 128 bytes): code, type, maker, model and firmware in one line. -2 for a model that the
   library's table does not hold. */
int VELTECF_CALL ECF_CodigoModeloFiscal(char* code, char* description);
/* The third fiscal-flag word (0x01 the first status byte's bit 5, 0x02 an MFD printer, 0x10
   ISSQN discounts allowed, 0x20 automatic Z, 0x40 the printer does not answer), also as a
   three-digit text. */
int VELTECF_CALL ECF_FlagsFiscais3MFD(int* flags);
int VELTECF_CALL ECF_FlagsFiscais3MFDStr(char* flags);
/* The cut flag of ECF_VerificaFlagCorteMFD as a three-digit text. */
int VELTECF_CALL ECF_VerificaFlagCorteMFDStr(char* flag);
/* The extended status word of ECF_StatusEstendidoMFD as a three-digit text. */
int VELTECF_CALL ECF_StatusEstendidoMFDStr(char* status);
/* blocked: "1" while sales wait for a Z reduction (or the printer does not answer, -27). */
int VELTECF_CALL ECF_VerificaBloqueioZ(char* blocked);
/* The day state (1 character), the open document's kind (2), the sale's phase (1), the COO (6). */
int VELTECF_CALL ECF_UltimoDocumento(char* dayState, char* documentKind, char* phase, char* coo);
/* output: the two-digit position of the named payment form, or, for a name that is a number
   1..20, that form's name; -24 when there is no such form. */
int VELTECF_CALL ECF_RetornaIndiceNomeMP(char* output, const char* form);
/* Payment with the form at a position "01".."20" of the printer's table. */
int VELTECF_CALL ECF_EfetuaFormaPagamentoIndice(const char* index, const char* value);
int VELTECF_CALL ECF_EfetuaFormaPagamentoIndiceDescricaoForma(const char* index, const char* value,
                                                              const char* description);

/* ---- Functions that no printer of the library offers: nothing is sent to the printer and
   LastError becomes -999. The three spacing settings answer 1, the department functions and
   the restaurant table services -30 (the latter read none of their arguments).
   ECF_VerificaEpromConectada writes "1" into connected and answers 1. */
int VELTECF_CALL ECF_EspacoEntreLinhas(int lines);
int VELTECF_CALL ECF_ForcaImpactoAgulhas(int force);
int VELTECF_CALL ECF_LinhasEntreCupons(int lines);
int VELTECF_CALL ECF_NomeiaDepartamento(int index, const char* name);
int VELTECF_CALL ECF_VerificaDepartamentos(char* departments);
int VELTECF_CALL ECF_VerificaEpromConectada(char* connected);
int VELTECF_CALL ECF_AbreConferenciaMesa(const void* table);
int VELTECF_CALL ECF_AbreCupomRestaurante(const void* table, const void* consumer);
int VELTECF_CALL ECF_CancelaVenda(const void* a1, const void* a2, const void* a3, const void* a4,
                                  const void* a5, const void* a6, const void* a7, const void* a8);
int VELTECF_CALL ECF_CardapioPelaSerial(void);
int VELTECF_CALL ECF_ConferenciaMesa(const void* a1, const void* a2, const void* a3, const void* a4);
int VELTECF_CALL ECF_ContaDividida(const void* a1, const void* a2, const void* a3);
int VELTECF_CALL ECF_FechaConferenciaMesa(const void* a1, const void* a2, const void* a3);
int VELTECF_CALL ECF_FechaCupomContaDividida(const void* a1, const void* a2, const void* a3, const void* a4,
                                             const void* a5, const void* a6, const void* a7, const void* a8);
int VELTECF_CALL ECF_FechaCupomRestaurante(const void* a1, const void* a2, const void* a3, const void* a4,
                                           const void* a5, const void* a6);
int VELTECF_CALL ECF_FechaCupomResumidoRestaurante(const void* a1, const void* a2);
int VELTECF_CALL ECF_ImprimeCardapio(void);
int VELTECF_CALL ECF_RegistraVenda(const void* a1, const void* a2, const void* a3, const void* a4,
                                   const void* a5, const void* a6, const void* a7, const void* a8);
int VELTECF_CALL ECF_RegistroVendaSerial(const void* table);
int VELTECF_CALL ECF_RelatorioMesasAbertas(const void* kind);
int VELTECF_CALL ECF_RelatorioMesasAbertasSerial(void);
int VELTECF_CALL ECF_TransferenciaItem(const void* a1, const void* a2, const void* a3, const void* a4,
                                       const void* a5, const void* a6, const void* a7, const void* a8,
                                       const void* a9);
int VELTECF_CALL ECF_TransferenciaMesa(const void* from, const void* to);
int VELTECF_CALL ECF_VerificaMemoriaLivre(char* memory);
int VELTECF_CALL ECF_AbreBilhetePassagem(const void* a1, const void* a2, const void* a3, const void* a4,
                                         const void* a5, const void* a6, const void* a7, const void* a8,
                                         const void* a9, const void* a10, const void* a11, const void* a12);
int VELTECF_CALL ECF_ContadorBilhetePassagem(char* counter);
int VELTECF_CALL ECF_ImpressaoCarne(const void* a1, const void* a2, const void* a3, const void* a4,
                                    const void* a5, const void* a6, const void* a7, const void* a8,
                                    const void* a9, const void* a10);
int VELTECF_CALL ECF_ImprimeDepartamentos(void);
int VELTECF_CALL ECF_InfoBalanca(const void* a1, const void* a2, const void* a3, const void* a4, const void* a5);
int VELTECF_CALL ECF_DadosSintegra(const void* a1, const void* a2);

/* ---- Compatibility entry points: names of other libraries' functions mapped onto the
   library's own operations, and the option switches (a text whose first character counts: "S",
   "s", "1" on; "N", "n", "0" off). */
/* An item with a three-decimal price: quantity of up to four digits in whole units, of more in
   thousandths; indicator "D" a percentage discount, "A" a percentage surcharge, anything else
   none; percentage of up to four digits, two of them decimals ("10" is 10,00 %). */
int VELTECF_CALL ECF_VendeItemTresDecimais(const char* code, const char* description, const char* tax,
                                           const char* quantity, const char* price, const char* indicator,
                                           const char* percentage);
/* A non-fiscal receipt on the totaliser of a legend number (29 a withdrawal, 30 a supply) with
   the value and an optional "A"/"D", "%"/"$" adjustment of it, left open for the payment
   (ECF_EfetuaFormaPagamentoNaoFiscal); text is not printed. */
int VELTECF_CALL ECF_AbreRecebimentoNaoFiscal(const char* index, const char* kind, const char* type,
                                              const char* adjustment, const char* value, const char* text);
/* The opening cash fund: a supply of value paid with form. */
int VELTECF_CALL ECF_FundoCaixa(const char* value, const char* form);
/* Polled after ECF_Autenticacao / ECF_AutenticacaoMFD: 1 the document is in the station (or is
   being authenticated), 0 not; -1 once for an aborted or timed-out authentication. */
int VELTECF_CALL ECF_VerificaDocAutenticacao(void);
int VELTECF_CALL ECF_IdentificaConsumidor(const char* name, const char* address, const char* id);
int VELTECF_CALL ECF_EfetuaFormaPagamentoNaoFiscal(const char* form, const char* value, const char* description);
int VELTECF_CALL ECF_ReducaoZAjustaDataHora(const char* date, const char* time);
/* Payment-form names separated by "," or ";" (15 characters of each are programmed). */
int VELTECF_CALL ECF_ProgramaFormasPagamento(const char* list);
int VELTECF_CALL ECF_ProgramaOperador(const char* name);
int VELTECF_CALL ECF_CfgFechaAutomaticoCupom(const char* flag);
int VELTECF_CALL ECF_CfgRedZAutomatico(const char* flag);
int VELTECF_CALL ECF_CfgHorarioVerao(const char* flag);
int VELTECF_CALL ECF_CfgCupomAdicional(const char* flag);
int VELTECF_CALL ECF_CfgPermMensPromoCNF(const char* unused);
/* Offered by no printer: they answer -30 (or 1 where the function has nothing to do). */
int VELTECF_CALL ECF_UFProprietarioMFD(char* state);
int VELTECF_CALL ECF_ConfiguraHorarioVerao(void);
int VELTECF_CALL ECF_EqualizaFormasPgto(void);
int VELTECF_CALL ECF_ProgramaVinculados(const char* unused);
int VELTECF_CALL ECF_ProgramaPgtoSemVincular(const char* unused);
int VELTECF_CALL ECF_CfgImpEstGavVendas(const char* unused);
int VELTECF_CALL ECF_CfgLeituraXAuto(const char* unused);
int VELTECF_CALL ECF_CfgCalcArredondamento(const char* unused);
int VELTECF_CALL ECF_CfgSensorAut(const char* unused);
int VELTECF_CALL ECF_CfgEspacamentoCupons(const char* unused);
int VELTECF_CALL ECF_CfgHoraMinReducaoZ(const char* unused);
int VELTECF_CALL ECF_CfgLimiarNearEnd(const char* unused);
int VELTECF_CALL ECF_CodigoBarrasCODE128MFD(const char* code);
int VELTECF_CALL ECF_CodigoBarrasCODE93MFD(const char* code);
int VELTECF_CALL ECF_CodigoBarrasISBNMFD(const char* code);
int VELTECF_CALL ECF_CodigoBarrasMSIMFD(const char* code);
int VELTECF_CALL ECF_CodigoBarrasPLESSEYMFD(const char* code);
int VELTECF_CALL ECF_AbreBilhetePassagemMFD(const void* a1, const void* a2, const void* a3, const void* a4,
                                            const void* a5, const void* a6, const void* a7, const void* a8,
                                            const void* a9, const void* a10, const void* a11, const void* a12,
                                            const void* a13);
int VELTECF_CALL ECF_TerminaFechamentoCupomCodigoBarrasMFD(const char* a1, const char* a2, const char* a3, int a4,
                                                           int a5, int a6, int a7, int a8, int a9, int a10);
int VELTECF_CALL ECF_ImprimeClicheMFD(void);
int VELTECF_CALL ECF_AtivaDesativaAlinhamentoEsquerdaMFD(int flag);
int VELTECF_CALL ECF_AtivaDesativaTratamentoONOFFLineMFD(int flag);
int VELTECF_CALL ECF_LeituraInformacaoUltimoDoc(char* a1, char* a2);
int VELTECF_CALL ECF_LeituraInformacaoUltimosCNF(char* a1);

/* ---- Barcodes and the other MFD operations. The settings (height, width 0..2, text position
   0..3, font, margin) are kept in the document data for every later print; the code text goes
   to the printer as it is. */
int VELTECF_CALL ECF_ConfiguraCodigoBarrasMFD(int height, int width, int textPosition, int font, int margin);
int VELTECF_CALL ECF_CodigoBarrasUPCAMFD(const char* code);
int VELTECF_CALL ECF_CodigoBarrasUPCEMFD(const char* code);
int VELTECF_CALL ECF_CodigoBarrasEAN13MFD(const char* code);
int VELTECF_CALL ECF_CodigoBarrasEAN8MFD(const char* code);
int VELTECF_CALL ECF_CodigoBarrasCODE39MFD(const char* code);
int VELTECF_CALL ECF_CodigoBarrasITFMFD(const char* code);
int VELTECF_CALL ECF_CodigoBarrasCODABARMFD(const char* code);
/* Only the fifth argument, the code, is used. */
int VELTECF_CALL ECF_CodigoBarrasPDF417MFD(int a1, int a2, int a3, int a4, const char* code);
/* 0 no cut, 1 cut (the printer's cutter), 2 partial cut after each later document. */
int VELTECF_CALL ECF_AtivaDesativaCorteProximoMFD(int flag);
int VELTECF_CALL ECF_HabilitaDesabilitaRetornoEstendidoMFD(const char* unused);
/* ACK, ST1, ST2 and the extended code of the last outcome (11 paper out). */
int VELTECF_CALL ECF_RetornoImpressoraMFD(int* ack, int* st1, int* st2, int* extended);
int VELTECF_CALL ECF_StatusEstendidoMFD(int* status);

/* ---- Tables, logos, cliché and parameters. The table erasures need the printer in technical
   intervention (-10 outside it, -11 with a document open); the logos come from BMP files (-8 for
   a file that is no usable bitmap). Outputs of 14 characters take 15 bytes. */
int VELTECF_CALL ECF_AcrescimosICMSISS(char* icms, char* iss);
int VELTECF_CALL ECF_CancelamentosICMSISS(char* icms, char* iss);
int VELTECF_CALL ECF_DescontosICMSISS(char* icms, char* iss);
int VELTECF_CALL ECF_ApagaTabelaNomesNaoFiscais(void);
int VELTECF_CALL ECF_ApagaTabelaNomesFormasdePagamento(void);
int VELTECF_CALL ECF_ApagaTabelaAliquotas(void);
int VELTECF_CALL ECF_ApagaTabelaNomesRelatoriosGerenciais(void);
int VELTECF_CALL ECF_EnviarLogotipoCliche(const char* path);
int VELTECF_CALL ECF_GravarLogotipoCliche(void);
int VELTECF_CALL ECF_ExcluirLogotipoCliche(void);
int VELTECF_CALL ECF_EnviarLogotipoAutenticacao(const char* path);
int VELTECF_CALL ECF_ProgramarCliche(const char* company, const char* tradeName, const char* address);
/* A null argument sends the printer's current value again. */
int VELTECF_CALL ECF_ProgramarParametrosDiversos(const char* terminal, const char* shop, const char* extraDecimal,
                                                 const char* quantityDecimals, const char* issDiscount);
int VELTECF_CALL ECF_ProgramarTotalizadoresNaoTributados(const char* icmsSubstitution, const char* icmsExemption,
                                                         const char* icmsNonIncidence, const char* issSubstitution,
                                                         const char* issExemption, const char* issNonIncidence);
int VELTECF_CALL ECF_ConfigurarECF(const char* first, const char* speed, const char* third, const char* fourth);
/* "0" a dot-matrix printer, "1" an MFD printer. */
int VELTECF_CALL ECF_RetornaTipoEcf(char* type);

/* The library's product name, a blank and its version ("LIAISON/K 1, 0, 0, 0") into output,
   which must hold 1026 bytes. Needs no connection and no lock: it answers at any time.
   The DLL exports it as _SistemaGetVersion@4 (ordinal 861). */
void VELTECF_CALL SistemaGetVersion(char* output);

#ifdef __cplusplus
}
#endif

#endif /* VELTECF_H */
