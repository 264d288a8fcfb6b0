// The printer's known messages and the letters-and-digits matching of a refusal's text.
#include "protocol/printer_message_table.h"

#include <cstring>

#include "protocol/matrix_reply_classes.h"

const PrinterMessage PrinterMessageTable[kPrinterMessageCount] = {
    {86, "^MF: ERRO-ASSINATURA INVALIDA"},
    {85, "^MF: SEM DVR/N.EQ/LOG"},
    {77, "^MF: SEM CNPJ/IE"},
    {145, "^MF: ERRO-PLACA MEM FISC"},
    {145, "^MF: ERRO-MEMORIA FISCAL"},
    {79, "^MF: ERRO-CNPJ INVALIDO"},
    {30, "^MF: ERRO-MEMORIA DE CNPJ CHEIA"},
    {62, "^DESLIGUE O ECF / TIRE STRAP^"},
    {62, "^ERRO-STRAP PRESENTE"},
    {62, "^DESLIGUE O ECF"},
    {62, "ERRO-DIP INTERVENCAO ALTERADO"},
    {23, "ERRO-HORA VERAO"},
    {23, "ERRO-NO VERAO, VIRADA DE DIA OU DEFEITO"},
    {27, "ERRO-DATA INICIAL MAIOR"},
    {31, "ERRO-REDUCAO INICIAL MAIOR"},
    {27, "ERRO-DATA INFORMADA INVALIDA"},
    {55, "ERRO-DATA DO Z ="},
    {219, "ERRO-INTERVALO DA DATA EXCEDE 1 MES"},
    {55, "ERRO-DATA DO ULT Z="},
    {55, "ERRO-HORA DO ULT Z="},
    {216, ".DATA-ECF="},
    {216, "ERRO-DATA INFORMADA NAO CONFERE COM A DATA-ECF-CORRIGIR "},
    {151, "RELOG:ERRO-PROGRAMAR DATA/HORA"},
    {60, "ENCERRAR O DIA !"},
    {59, "DIA ENCERRADO !!"},
    {233, "JA FEZ REDUCAO"},
    {130, "NAO FEZ REDUCAO"},
    {42, "ERRO-PRECO TOTAL LIMITADO A OITO DIGITOS"},
    {201, "ERRO-PRECO UNIT.LIMITADO A OITO DIGITOS"},
    {70, "ERRO-S E M   CLICHE"},
    {58, "ERRO-DESC: NAO HOUVE LANCAMENTO"},
    {13, "ERRO-DESC: VALOR INVALIDO"},
    {11, "ERRO-DESCONTO REPETIDO"},
    {58, "ERRO-CANC: NAO HOUVE LANCAMENTO"},
    {23, "ERRO-VALOR INVALIDO"},
    {72, "ERRO- S E M   TAXAS"},
    {21, "ERRO-INDICADOR TRIB. INVALIDO"},
    {51, "ERRO-TOT DIA MAXIMO DOZE DIGITOS-REDUZIR"},
    {23, "ERRO-VALOR MAXIMO DOZE DIGITOS"},
    {58, "ERRO-TOTAL: NAO HOUVE LANCAMENTO"},
    {58, "ERRO-COMANDO NAO PERMITIDO"},
    {23, "ERRO-QUANT X UNIT. DIFERENTE"},
    {50, "ERRO-FALTA NOME"},
    {58, "ERRO-OPERACAO NAO FISCAL"},
    {58, "ERRO-OPERACAO NAO ABERTA"},
    {58, "ERRO-OPERACAO NAO ENCERRADA"},
    {58, "ERRO-CUPOM TOTALIZADO"},
    {58, "ERRO-CUPOM NAO TOTALIZADO"},
    {148, "ERRO-QUANTIDADE INVALIDA"},
    {69, "ERRO-MODALIDADES NAO CADASTRADAS"},
    {23, "ERRO-LEGENDA INVALIDA"},
    {58, "ERRO-OPERACAO FISCAL"},
    {58, "ERRO-ALTERACAO DE DATA-NAO FEZ REDUCAO"},
    {28, "ERRO-HORA INVALIDA"},
    {225, "ERRO-CENTAVOS INVALIDO"},
    {117, "ERRO-ATRIBUTO INVALIDO"},
    {50, "ERRO-CODIGO INVALIDO"},
    {146, "ERRO-NUMERO DO CAIXA NAO PROGRAMADO"},
    {58, "ERRO-COMANDO INVALIDO"},
    {33, "ERRO-SINAL INVALIDO"},
    {23, "ERRO-LF INVALIDO"},
    {23, "ERRO-TAXA INVALIDA"},
    {31, "ERRO-REDUCAO INVALIDA"},
    {23, "ERRO-TAMANHO INVALIDO"},
    {23, "ERRO-TIPO INVALIDO"},
    {58, "ERRO-ACRES: SEM LANCAMENTOS"},
    {58, "ERRO-DEVE ENCERRAR"},
    {32, "ERRO-HOUVE LANCAMENTO EM ACUMULADOR NEGATIVO"},
    {32, "ERRO-HOUVE LANCAMENTO EM ACUMULADOR POSITIVO"},
    {58, "ERRO-NAO ALTERA"},
    {30, "ERRO-TABELA CHEIA"},
    {203, "ERRO-INDICADOR DE LOGOTIPO INVALIDO"},
    {23, "ERRO-LINHA CLICHE INVALIDO"},
    {208, "ERRO-NUMERO DE AUTENTICACOES EXCEDE LIMITE"},
    {209, "ERRO-IND VALOR LIQUIDO INCORRETO"},
    {23, "ERRO-INDICADOR INVALIDO"},
    {87, "ERRO-BANCO NAO CADASTRADO"},
    {23, "ERRO-BANCO NAO NUMERICO"},
    {23, "ERRO-INDICADOR MEIO-LF  (S/N)"},
    {23, "ERRO-COLUNA"},
    {6, "ERRO-ITEM ILEGIVEL"},
    {6, "ERRO-ITEM INEXISTE"},
    {6, "ERRO-SEM OS DADOS DO ITEM NA MEMORIA"},
    {125, "ERRO-SEM PAPEL NAO EMITE RELATORIO GERENCIAL"},
    {61, "ERRO-INTERVENCAO NAO EMITE RELATORIO GERENCIAL"},
    {23, "ERRO-INDICADOR DE COMPROVANTE NAO FISCAL INVALIDO"},
    {23, "ERRO-LEGENDA DE PARCIAL SEM TITULO"},
    {23, "ERRO-TITULO INVALIDO"},
    {23, "ERRO-INDICADOR SEGUNDO CUPOM INVALIDO"},
    {23, "ERRO-INDICADOR DE MOEDA INVALIDO"},
    {23, "ERRO-INDICADOR DE TITULO INVALIDO"},
    {92, "ERRO-LIMITE DE VIAS EXCEDEU"},
    {41, "ERRO-TITULO INEXISTE"},
    {41, "ERRO-PARCIAL INEXISTE"},
    {23, "ERRO-NAO EXCLUI O PRIMEIRO TITULO"},
    {23, "ERRO-TITULO JA EXISTE"},
    {23, "ERRO-PARCIAL JA EXISTE"},
    {58, "ERRO-CNPJ NAO EXISTE"},
    {58, "ERRO-INSCRICAO MUNICIPAL JA EXISTE"},
    {23, "ERRO-INTERVALO NAO NUMERICO"},
    {23, "ERRO-COO INVALIDO"},
    {23, "ERRO-COO NAO EXISTE"},
    {125, "ERRO-VERIFICAR PAPEL"},
    {23, "ERRO-REPETE LEGENDA"},
    {19, "ERRO-CODIGO DA MODALIDADE INCORRETO"},
    {23, "ERRO- PARAMETROS DO COMANDO INVALIDOS"},
    {58, "ERRO-IOF INVALIDO"},
    {58, "ERRO-ISS INVALIDO"},
    {58, "ERRO-IOF NAO HABILITADO EM MIT"},
    {149, "ERRO-DESC ISS NAO HABILITADO EM MIT-VALOR INVALIDO"},
    {93, "ERRO-QUANTIDADE DE PARCELAS INVALIDA"},
    {94, "ERRO-PARCELAS ENCERRADAS"},
    {92, "ERRO-SEGUNDA VIA EMITIDA OU INEXISTENTE"},
    {67, "ERRO-REIMPRESSAO CONCLUIDA"},
    {36, "ERRO-SEM CONTRA-VALE"},
    {58, "ERRO- SEGUNDA VIA INCOMPLETA"},
    {58, "ERRO- MAXIMO 200 REGISTROS"},
    {153, "ERRO- SENHA INVALIDA"},
    {92, "ERRO-EXCEDEU LIMITE DE VIAS"},
    {0, ""},
};

namespace {

// Letters and digits of the printer's character set (plain ASCII).
bool IsAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

const char* SkipOthers(const char* p) {
  while (*p != '\0' && !IsAlnum(*p)) ++p;
  return p;
}

}  // namespace

bool MatchAlnumText(const char* pattern, const char* text) {
  if (pattern == nullptr || *pattern == '\0') return true;
  if (text == nullptr) text = "";
  const char* p = pattern;
  const char* t = text;
  for (;;) {
    p = SkipOthers(p);
    t = SkipOthers(t);
    if (*p == '\0' && *t == '\0') return true;
    if (*t == '\0' || *p != *t) return false;
    ++p;
    ++t;
    if (*p == '\0') return true;
    p = SkipOthers(p);
    if (*p == '\0') return *SkipOthers(t) == '\0';
  }
}

int32_t MatchPrinterMessage(const char* reply) {
  const char* message = "";
  if (reply != nullptr && std::strlen(reply) >= static_cast<size_t>(kMatrixMessageOffset))
    message = reply + kMatrixMessageOffset;
  for (const PrinterMessage& entry : PrinterMessageTable)
    if (MatchAlnumText(entry.text, message)) return entry.code;
  return 0;
}
