// Sale receipt operations of the older command set: open, sell (plain and department items),
// cancel items and the receipt, start the closing, pay, terminate, close in one call and move an
// amount between payment forms. Each answers as the API does (1, 0, -2, -24, -27, -30, -36).
#pragma once
#include <cstdint>

// ECF_AbreCupom: a fiscal receipt with the consumer's identification (may be null).
int32_t AbreCupom(const char* consumerId);
// ECF_AumentaDescricaoItem: the long description of the next item (at most 200 characters).
int32_t AumentaDescricaoItem(const char* description);
// ECF_UsaUnidadeMedida: the unit of measure of the next item (at most 2 characters).
int32_t UsaUnidadeMedida(const char* unit);
// ECF_VendeItem: one item with an optional "%" or "$" discount.
int32_t VendeItem(const char* code, const char* description, const char* tax, const char* quantityType,
                  const char* quantity, int32_t priceDecimals, const char* price, const char* discountType,
                  const char* discount);
// ECF_VendeItemDepartamento: one item (three-decimal price, fractional quantity) with an optional
// surcharge and discount; the department index is only logged.
int32_t VendeItemDepartamento(const char* code, const char* description, const char* tax, const char* price,
                              const char* quantity, const char* surcharge, const char* discount,
                              const char* department, const char* unit);
// ECF_CancelaItemAnterior / ECF_CancelaItemGenerico: the last item, or the item of a number.
int32_t CancelaItemAnterior();
int32_t CancelaItemGenerico(const char* item);
// ECF_CancelaCupom: the open or the last receipt.
int32_t CancelaCupom();
// ECF_IniciaFechamentoCupom: "A"/"D" surcharge or discount, "%"/"$", the value's digits.
int32_t IniciaFechamentoCupom(const char* adjustment, const char* type, const char* value);
// ECF_EfetuaFormaPagamento and its variants: the form by name or by its 1-based position.
int32_t EfetuaFormaPagamento(const char* form, const char* value);
int32_t EfetuaFormaPagamentoImpAntiga(const char* form, const char* value);
int32_t EfetuaFormaPagamentoDescricaoForma(const char* form, const char* value, const char* description);
// ECF_TerminaFechamentoCupom: the close with the consumer-programme footer and the message.
int32_t TerminaFechamentoCupom(const char* message);
// ECF_FechaCupom / ECF_FechaCupomResumido: the closing in one call.
int32_t FechaCupom(const char* form, const char* adjustment, const char* type, const char* adjustmentValue,
                   const char* paidValue, const char* message);
int32_t FechaCupomResumido(const char* form, const char* message);
// ECF_EstornoFormasPagamento: an amount moved from one payment form to another.
int32_t EstornoFormasPagamento(const char* origin, const char* destination, const char* value);

// The 0-based position of a payment form given by name or by its 1-based position (a text of
// digits 1 to 20); reread: re-read the printer's names once when not found. -1 when not found.
int32_t ResolvePaymentForm(const char* form, bool reread);
// The amount the open receipt still has to pay, in hundredths (from the sale record).
int64_t AmountStillToPay();
