/* sample-pos: a point-of-sale program's day in a few calls, the first thing to read when writing
   one. It uses nothing but include/veltecf.h and the library (libveltecf.so / VELTECF.DLL).

   The library finds the printer through DVC.INI in the program's folder:
       [COMUNICAÇÃO]
       PORTA= COM1
       VELOCIDADE= 9600
   and writes its API log below C:\DUVRA\ when VELTRANOX.INI beside the program says Log=S.

   Every ECF_ function returns 1 when it did what it was asked; anything else means no (0: the
   printer does not answer, -2: an argument was refused, -27: the printer refused), and the API
   log says why. Texts go in and come out as Windows-1252. */
#include <stdio.h>
#include <string.h>

#include "veltecf.h"

/* Reports one call and remembers whether every call so far worked. */
static int g_failures = 0;

static int Check(const char* what, int result) {
  printf("  %-46s %s (%d)\n", what, result == 1 ? "ok" : "RECUSADO", result);
  if (result != 1) ++g_failures;
  return result == 1;
}

/* A query's answer is a fixed-width text; the buffer holds it and the NUL after it. */
static void ShowAnswer(const char* what, const char* answer) {
  printf("  %-46s %s\n", what, answer);
}

int main(void) {
  char coo[7] = "", crz[5] = "", grandTotal[19] = "", paid[15] = "", cash[15] = "", card[15] = "";

  /* Opening the port connects to the printer and identifies it. */
  printf("== Conexão\n");
  if (!Check("ECF_AbrePortaSerial()", ECF_AbrePortaSerial())) {
    printf("sem impressora: veja a PORTA de DVC.INI e o log da API\n");
    return 1;
  }

  /* A fiscal receipt: open (with the consumer's CPF), items, subtotal, payments, close. */
  printf("== Cupom fiscal\n");
  if (Check("abre o cupom (CPF do consumidor)", ECF_AbreCupom("12345678909"))) {
    /* code, description, tax, quantity type and quantity, price decimals and price, discount. */
    Check("CAFÉ TORRADO 500G  2 x 15,90  ICMS 18%",
          ECF_VendeItem("7891234567895", "CAFÉ TORRADO 500G", "1800", "I", "2", 2, "1590", "", ""));
    Check("PÃO FRANCÊS  0,750 kg x 12,99  10% desc.",
          ECF_VendeItem("2000000000017", "PÃO FRANCÊS", "0700", "F", "750", 2, "1299", "%", "10"));
    Check("AÇÚCAR 1KG  1 x 4,79  substituição",
          ECF_VendeItem("7896000000019", "AÇÚCAR CRISTAL 1KG", "F", "I", "1", 2, "479", "$", "29"));
    /* The subtotal with a discount of 1,00 on it; then two payments that cover it. */
    Check("subtotal com desconto de 1,00", ECF_IniciaFechamentoCupom("D", "$", "100"));
    Check("pagamento: Dinheiro 20,00", ECF_EfetuaFormaPagamento("Dinheiro", "2000"));
    Check("pagamento: Cartao 30,00", ECF_EfetuaFormaPagamento("Cartao", "3000"));
    Check("fecha com a mensagem da loja", ECF_TerminaFechamentoCupom("OBRIGADO PELA PREFERÊNCIA!\nVOLTE SEMPRE"));
  }

  /* What the printer counts and totals now, read back from it. */
  printf("== Contadores e totais\n");
  if (ECF_NumeroCupom(coo) == 1) ShowAnswer("número do último documento (COO)", coo);
  if (ECF_NumeroReducoes(crz) == 1) ShowAnswer("reduções Z feitas (CRZ)", crz);
  if (ECF_GrandeTotal(grandTotal) == 1) ShowAnswer("grande total (centavos)", grandTotal);
  if (ECF_ValorPagoUltimoCupom(paid) == 1) ShowAnswer("pago no último cupom (centavos)", paid);
  if (ECF_ValorFormaPagamento("Dinheiro", cash) == 1) ShowAnswer("Dinheiro no dia (centavos)", cash);
  if (ECF_ValorFormaPagamento("Cartao", card) == 1) ShowAnswer("Cartao no dia (centavos)", card);

  /* The X reading: the day's counters and totals, on paper. */
  printf("== Leitura X\n");
  Check("ECF_LeituraX()", ECF_LeituraX());

  /* Closing the port lets the printer go; the next call would open it again. */
  printf("== Fim\n");
  Check("ECF_FechaPortaSerial()", ECF_FechaPortaSerial());
  return g_failures == 0 ? 0 : 1;
}
