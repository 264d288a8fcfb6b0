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

/* ---- A fiscal receipt. Results: 1 done, 0 printer not answering, -2 an argument refused,
   -27 the printer refused the command; the API log (C:\DUVRA\) says why. Amounts and
   quantities are texts of digits with implied decimals ("1590" with two decimals is 15,90). */
/* consumerId: the consumer's CPF or CNPJ, or "" for none. */
int VELTECF_CALL ECF_AbreCupom(const char* consumerId);
/* tax: a programmed ICMS rate by its value ("1800" is 18,00 %) or its index ("01"), or "F"
   substitution, "I" exemption, "N" non-incidence ("FS", "IS", "NS" for ISS); quantityType "I"
   (integer) or "F" (three implied decimals); priceDecimals 2 or 3; discountType "%" or "$"
   with its value, or "" for none. */
int VELTECF_CALL ECF_VendeItem(const char* code, const char* description, const char* tax,
                               const char* quantityType, const char* quantity, int priceDecimals,
                               const char* price, const char* discountType, const char* discount);
/* adjustment "A" surcharge or "D" discount on the subtotal, type "%" or "$", value digits. */
int VELTECF_CALL ECF_IniciaFechamentoCupom(const char* adjustment, const char* type, const char* value);
/* form: a payment form's name as programmed in the printer, or its position ("01"). */
int VELTECF_CALL ECF_EfetuaFormaPagamento(const char* form, const char* value);
/* Closes the paid receipt with the shop's message (up to 450 characters; LF breaks a line). */
int VELTECF_CALL ECF_TerminaFechamentoCupom(const char* message);
int VELTECF_CALL ECF_CancelaCupom(void);

/* ---- Queries: each writes a fixed-width text of digits (plus a NUL, unless ECF_NULL(0)). */
int VELTECF_CALL ECF_NumeroCupom(char* coo);         /* 6: the last document's number (COO) */
int VELTECF_CALL ECF_NumeroReducoes(char* crz);      /* 4: Z reductions done (CRZ) */
int VELTECF_CALL ECF_GrandeTotal(char* total);       /* 18: the grand total, two decimals */
int VELTECF_CALL ECF_ValorPagoUltimoCupom(char* paid); /* 14: paid in the last receipt */
/* 14: what the named form took today. */
int VELTECF_CALL ECF_ValorFormaPagamento(const char* form, char* value);

/* ---- Readings. */
int VELTECF_CALL ECF_LeituraX(void);  /* the X reading of the day, printed */

/* The library's product name, a blank and its version ("LIAISON/K 1, 0, 0, 0") into output,
   which must hold 1026 bytes. Needs no connection and no lock: it answers at any time.
   The DLL exports it as _SistemaGetVersion@4 (ordinal 861). */
void VELTECF_CALL SistemaGetVersion(char* output);

#ifdef __cplusplus
}
#endif

#endif /* VELTECF_H */
