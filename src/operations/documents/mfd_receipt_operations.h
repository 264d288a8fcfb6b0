// The MFD receipt operations: the newer set of receipt exports, one printer step per call, with
// the adjustments of any item by its number and their cancellation, the cancellation of a
// subtotal adjustment, the separate totalising step, the additional receipt and the instalments
// of each payment form. Several are adapters onto the older set's operations, run with their call
// lines muted.
#pragma once
#include <cstdint>

// ECF_AbreCupomMFD: the receipt with the consumer's ID, name and address (each may be null).
int32_t AbreCupomMFD(const char* consumerId, const char* name, const char* address);
// ECF_AcrescimoDescontoItemMFD: "A" surcharge (any other letter a discount), "%" percentage
// (any other a value), on item (empty: the last one).
int32_t AcrescimoDescontoItemMFD(const char* item, const char* kind, const char* type, const char* value);
// ECF_CancelaAcrescimoDescontoItemMFD: kind "A", "D", "U" or "X" of the item's adjustment.
int32_t CancelaAcrescimoDescontoItemMFD(const char* kind, const char* item);
// ECF_IniciaFechamentoCupomMFD: "A", "D" or "X" (both) subtotal adjustment.
int32_t IniciaFechamentoCupomMFD(const char* kind, const char* type, const char* surcharge,
                                 const char* discount);
// ECF_ProgramaFormaPagamentoMFD: a payment form added to the printer's table ("1"/"S" a TEF form).
int32_t ProgramaFormaPagamentoMFD(const char* name, const char* tef);
// ECF_EfetuaFormaPagamentoMFD: a payment, the form's instalments recorded when given.
int32_t EfetuaFormaPagamentoMFD(const char* form, const char* value, const char* instalments,
                                const char* description);
// ECF_AcrescimoDescontoSubtotalMFD: one subtotal adjustment.
int32_t AcrescimoDescontoSubtotalMFD(const char* kind, const char* type, const char* value);
// ECF_CancelaAcrescimoDescontoSubtotalMFD: the subtotal adjustment of a kind cancelled.
int32_t CancelaAcrescimoDescontoSubtotalMFD(const char* kind);
// ECF_SubTotalizaCupomMFD: no printer step; 1.
int32_t SubTotalizaCupomMFD();
// ECF_TotalizaCupomMFD and ECF_CupomAdicionalMFD: one printer command each.
int32_t TotalizaCupomMFD();
int32_t CupomAdicionalMFD();
// ECF_CancelaCupomMFD: the receipt cancelled; the consumer data are only logged.
int32_t CancelaCupomMFD(const char* consumerId, const char* name, const char* address);
// ECF_DescontoSobreItemVendido: ECF_AcrescimoDescontoItemMFD's discount.
int32_t DescontoSobreItemVendido(const char* item, const char* type, const char* value);
// ECF_EmitirCupomAdicional: ECF_CupomAdicionalMFD's operation.
int32_t EmitirCupomAdicional();

// The cancellation code of an adjustment-kind letter (U 0, A 1, D 2, X 3, either case), -1 for
// any other.
int32_t AdjustmentKindCode(char kind);
// The amount text of an item adjustment (digits of at most 14 characters, commas, points and
// blanks skipped): a value as "10,50" (at least three digits), a percentage of its first four
// digits as "10,00%". 1; 0 when the digits are zero; -2 for another character.
int32_t ItemAdjustmentText(char* target, int size, const char* value, bool percentage);
