// The API's outcome state, the common ends of an operation, the error-code mapping, the text
// tables and the status words.
#include "frame/result_mapping.h"

#include <cstring>

#include "fiscalfiles/zreport_data_files.h"
#include "frame/device_snapshots.h"
#include "frame/frame_device.h"
#include "frame/frame_services.h"
#include "link/device_thread.h"
#include "operations/sale/sale_document_core.h"
#include "support/api_log.h"
#include "support/deadline.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

// The command ends here turn the outcome kept in LastError into log text, LastMessage and the
// API's return value. A command leaves its result in LastError and calls FinishCommand,
// FinishQuery or LogPrinterError, which resume the device thread before any logging. The text
// comes from the two tables. MapErrorToApiCode picks the API code from LastError, CurrentCommand
// and the open document's state as it stands at that moment. ComputeStatusBytes and
// CheckCommunicationError build ack, st1 and st2 from the same globals, so LastError must hold the
// final code before any of them runs.
int32_t LastError = 0;
// Number of the command being run. It selects the case in Code58ByCommand and SpecialCode, so it
// must still be the failed command's number when the error is mapped: printer code 44 maps to 118
// under command 3 but to 86 under command 13.
int32_t CurrentCommand = 0;
// Text of the last outcome. Writers pass sizeof LastMessage to CopySized and AppendSized, so it
// has to stay an array: with a pointer the size would become that of the pointer.
char LastMessage[kLastMessageSize] = "";
// FinishCommand and LogPrinterError set this back to 0 before they write their own log lines.
uint8_t MuteCallLog = 0;
// The value 1 puts bit 4 into st2 and makes FinishCommand answer kApiStatusError where it would
// answer kApiRefused. The mark outlives a command the printer refused, because FinishCommand
// clears it just on success and on the off-line codes.
uint8_t ItemCancelMark = 0;
// Cleared together with ItemCancelMark in ClearMarks, so both marks share one lifetime at the ends
// of an operation.
uint8_t OpeningInProgress = 0;

// Printer error code: API message code and the printer's text. A text of one blank is a code the
// printer has no text for.
const ErrorCodeRow kErrorCodeTable[kErrorCodeRows] = {
    {0, " ok"},  // 0
    {7, " Há documento aberto!"},  // 1
    {27, " JÁ CANCELADO (sem doc para cancelar)"},  // 2
    {22, " FORMAS DE PAGAMENTO JÁ ENCERRADAS"},  // 3
    {64, " FORMA DE PAGAMENTO ABERTA"},  // 4
    {170, " JÁ TOTALIZADO"},  // 5
    {115, " ERRO-ITEM INEXISTE"},  // 6
    {115, " ERRO-SEM OS DADOS DO ITEM NA MEMORIA"},  // 7
    {98, " ERRO-VALOR INVALIDO"},  // 8
    {121, " ERRO-JA HOUVE ACRESCIMO ITEM"},  // 9
    {1, " ERRO-NAO HOUVE ACRESCIMO ITEM"},  // 10
    {122, " ERRO-DESCONTO REPETIDO"},  // 11
    {1, " ERRO-NAO HOUVE DESCONTO ITEM"},  // 12
    {103, " ERRO-DESC: VALOR INVALIDO"},  // 13
    {172, " ERRO-ACRESCIMO SUBTOTAL JÁ EFETUADO"},  // 14
    {1, " ERRO-NAO HOUVE ACRESCIMO SUBTOTAL"},  // 15
    {173, " ERRO-DESCONTO SUBTOTAL JÁ EFETUADO"},  // 16
    {1, " ERRO-NAO HOUVE DESCONTO SUBTOTAL"},  // 17
    {103, " ERRO-DESC/ACRES MAIOR"},  // 18
    {20, " ERRO-CODIGO DA MODALIDADE INCORRETO"},  // 19
    {183, " ERRO-EXCEDE CAPACIDADE DE REGISTROS"},  // 20
    {14, " ERRO-INDICADOR TRIB. INVALIDO"},  // 21
    {4, " ERRO-NAO PERMITIDO FORMATAR"},  // 22
    {3, " ERRO- PARAMETROS DO COMANDO INVALIDOS"},  // 23
    {0, " RECUPERANDO MT"},  // 24
    {98, " ERRO-VALOR INVALIDO"},  // 25
    {1, " ERRO-FALTA PARAMETRO"},  // 26
    {177, " ERRO-DATA INFORMADA INVALIDA"},  // 27
    {100, " ERRO-HORA INVALIDA"},  // 28
    {1, " ERRO-COMANDO INVALIDO"},  // 29
    {5, " ERRO-TABELA CHEIA"},  // 30
    {98, " ERRO-FAIXA INVALIDA"},  // 31
    {161, " ERRO-CONFLITO SINAIS"},  // 32
    {161, " ERRO-HOUVE LANCAMENTO EM ACUMULADOR POSITIVO"},  // 33
    {192, " ERRO-CDC TABELA CHEIA"},  // 34
    {28, " ERRO-COO NAO EXISTE"},  // 35
    {37, " Meio_Pagamento_Tipo_Invalido"},  // 36
    {41, " ERRO-RELATORIO NAO CADASTRADO"},  // 37
    {1, " ERRO-INSCRICAO MUNICIPAL JA EXISTE"},  // 38
    {59, " ERRO-INTERVENCAO TECNICA - ENTRAR EM MIT"},  // 39
    {0, " Abertura de Dia"},  // 40
    {4, " ERRO-CODIGO INVALIDO"},  // 41
    {4, " ERRO-OVERFLOW TOTAL DO ITEM"},  // 42
    {108, " ERRO=ESTORNO VALOR EXCEDENTE"},  // 43
    {98, " ERRO VALOR INVALIDO"},  // 44
    {112, " ERRO-RELOGIO AJUSTE ANTERIOR ULTIMO DOCUMENTO"},  // 45
    {112, " ERRO-RELOGIO AJUSTE ANTERIOR ULTIMO REINICIO"},  // 46
    {112, " ERRO-RELOGIO AJUSTE ANTERIOR ULTIMA REDUCAO"},  // 47
    {0, " "},  // 48
    {0, " "},  // 49
    {116, " ERRO-CODIGO INVALIDO"},  // 50
    {1, " ERRO-ESTOURO TOTALIZADOR"},  // 51
    {101, " TEMPO ESGOTADO DE REL GERENCIAL/TEF"},  // 52
    {26, " ERRO-IMPOSSIBILITA CANCELAMENTO!"},  // 53
    {0, " LMF MES"},  // 54
    {1, " ERRO-SAIR APOS UMA HORA"},  // 55
    {0, " INICIANDO INTERVENCAO"},  // 56
    {0, " ENCERRANDO INTERVENCAO"},  // 57
    {1, " ERRO-COMANDO NAO PERMITIDO"},  // 58
    {63, " DIA ENCERRADO !!"},  // 59
    {66, " ENCERRAR O DIA !"},  // 60
    {1, " ERRO-COMANDO NAO PERMITIDO"},  // 61
    {0, " INATIVO"},  // 62
    {0, " "},  // 63
    {0, " "},  // 64
    {1, " FIRMWARE NAO INSTALADO"},  // 65
    {65, " ERRO-CNPJ NAO EXISTE Cadastro_Usuario_Sem_CNPJ_ou_IE"},  // 66
    {32, " ERRO-REIMPRESSAO CONCLUIDA Ja_Houve_Reimpressao"},  // 67
    {73, " MF ERRO FISICO GRAVACAO"},  // 68
    {20, " ERRO-MODALIDADES NAO CADASTRADAS"},  // 69
    {149, " ERRO-S E M   CLICHE"},  // 70
    {67, " ERRO-NUMERO DO CAIXA NAO PROGRAMADO"},  // 71
    {14, " ERRO- S E M   TAXAS"},  // 72
    {145, " RELOG:ERRO-PROGRAMAR DATA/HORA"},  // 73
    {0, " EJETANDO A FOLHA SOLTA"},  // 74
    {1, " ERRO-PROGRAMAR SIMBOLO MOEDA"},  // 75
    {1, " ERRO-PROGRAMAR CODIFICACAO GT"},  // 76
    {65, " ERRO-CADASTRAR USUARIO"},  // 77
    {50, " REGISTRO MF CORROMPIDO!"},  // 78
    {50, " REGISTRO MF CORROMPIDO!"},  // 79
    {51, " ERRO-MF MEMORIA ESGOTADA"},  // 80
    {57, " ERRO-RELOGIO PARALIZADO"},  // 81
    {61, " ERRO-MT INCONSISTENTE"},  // 82
    {50, " SB ENCONTRADA VERSAO SUPERIOR"},  // 83
    {43, " MFD NAO INICIALIZADA"},  // 84
    {50, " MF NAO INICIALIZADA"},  // 85
    {50, " MF ERRO DE ASSINATURA"},  // 86
    {130, " BANCO NAO PROGRAMADO"},  // 87
    {43, " MFD ERRO DE ASSINATURA"},  // 88
    {43, " ERRO MFD READ IN PROCESS"},  // 89
    {43, " ERRO MFD WRITE IN PROCESS"},  // 90
    {43, " ERRO MFD POWER UP"},  // 91
    {80, " ERRO-SEGUNDA VIA EMITIDA OU INEXISTENTE"},  // 92
    {28, " ERRO-CCD JA EMITIDO/EXCEDE LIM PARCELAS"},  // 93
    {81, " ERRO-QUANTIDADE DE PARCELAS INVALIDA"},  // 94
    {98, " ERRO VALOR DECIMAL PRECO UNITARIO -VIDE NUMERO CASAS PROG"},  // 95
    {1, " ERRO-ESTORNAR CCD ANTES DE CANC CUPOM"},  // 96
    {74, " ERRO MFD HOST INVALIDO"},  // 97
    {0, " AGUARDANDO OPERADOR"},  // 98
    {0, " AGUARDANDO CONFIRMACAO"},  // 99
    {74, " FALHA INSTALACAO MFD"},  // 100
    {74, " MODELO INCOMPATIVEL"},  // 101
    {74, " MFD NAO INSTALADA"},  // 102
    {166, " INSERIR CHEQUE (FRENTE)"},  // 103
    {166, " INSERIR CHEQUE (VERSO)"},  // 104
    {166, " INSERIR CHEQUE"},  // 105
    {1, " CADASTRAMENTO REQUER NOVA MFD"},  // 106
    {0, " "},  // 107
    {0, " "},  // 108
    {166, " MICR Inserir Cheque"},  // 109
    {0, " LENDO CMC7"},  // 110
    {0, " LENDO E13B"},  // 111
    {194, " MICR NAO DETECTADO"},  // 112
    {128, " MICR ERRO RECONHECIMENTO"},  // 113
    {128, " MICR ERRO TAMANHO CHEQUE"},  // 114
    {128, " MICR ERRO DURANTE PROCESSAMENTO"},  // 115
    {128, " MICR TAMPA FOI ABERTA"},  // 116
    {194, " FONTE INVALIDA"},  // 117
    {1, " **DIPSW TMH6000"},  // 118
    {1, " ERRO-PROGRAMAR CASAS DEC./ DESC ISS "},  // 119
    {74, " **ERRO REGISTRO MFD"},  // 120
    {12, " LPT1 ERRO MECANICO"},  // 121
    {12, " LPT1 ERRO GUILHOTINA"},  // 122
    {10, " LPT1 RECOVERABLE ERROR"},  // 123
    {13, " LPT1 TAMPA ABERTA"},  // 124
    {11, " LPT1 PAPER ROLL END"},  // 125
    {0, " LPT1 AVANCANDO PAPEL"},  // 126
    {11, " LPT1 TROCAR BOBINA PAPEL"},  // 127
    {13, " LPT1 ERRO COMUNICACAO"},  // 128
    {51, " MF ESGOTAMENTO REGISTROS FIRMWARE"},  // 129
    {62, " NAO FEZ REDUCAO"},  // 130
    {1, " TOTALIZADOR DESABILITADO"},  // 131
    {47, " ERRO-MFD ESGOTADA"},  // 132
    {0, " HABILITANDO INTERVENCAO"},  // 133
    {0, " LEITURA ABORTADA"},  // 134
    {1, " CUPOM ADICIONAL JA EMITIDO"},  // 135
    {28, " INFORMADO CDC INVALIDO"},  // 136
    {125, " CARACTER INVALIDO!"},  // 137
    {50, " MF ERRO ENDERECAMENTO"},  // 138
    {12, " LPT1 CABECA TERMICA LEVANTADA"},  // 139
    {12, " LPT1 CABECA TERMICA TEMPERATURA ELEVADA"},  // 140
    {12, " LPT1 CABECA TERMICA TENSAO INADEQUADA"},  // 141
    {97, " **CODIGO BARRAS CARACTER INVALIDO"},  // 142
    {0, " "},  // 143
    {0, " "},  // 144
    {49, " MF NAO CONECTADA"},  // 145
    {67, " ERRO-NUMERO DO CAIXA NAO PROGRAMADO"},  // 146
    {77, " MF VERSAO INCOMPATIVEL"},  // 147
    {98, " ERRO-QUANTIDADE INVALIDA"},  // 148
    {120, " ERRO-DESC ISS NAO HABILITADO EM MIT-VALOR INVALIDO"},  // 149
    {50, " FIRMWARE INSTALACAO CORROMPIDA"},  // 150
    {177, " DATA INFORMADA NAO CONFERE COM ECF"},  // 151
    {125, " CODIFICACAO INVALIDA!"},  // 152
    {158, " GRAVACAO CNPJ NAO HABILITADA"},  // 153
    {97, " CNPJ CARACTER INVALIDO"},  // 154
    {167, " INFORMAR IE"},  // 155
    {194, " MICR NAO INSTALADO"},  // 156
    {130, " PREENCHIMENTO CHEQUE NAO DISPONIVEL - VIDE CÓDIGO DO BANCO"},  // 157
    {166, " INSERIR CHEQUE"},  // 158
    {0, " PREENCHENDO CHEQUE"},  // 159
    {0, " "},  // 160
    {0, " "},  // 161
    {0, " "},  // 162
    {0, " "},  // 163
    {0, " "},  // 164
    {0, " "},  // 165
    {0, " "},  // 166
    {0, " "},  // 167
    {0, " "},  // 168
    {0, " "},  // 169
    {4, " CODIGO BARRAS TIPO NAO DISPONIVEL"},  // 170
    {128, " ERRO MICR"},  // 171
    {0, " PREENCHIMENTO DE CHEQUE CONCLUÍDO!"},  // 172
    {50, " MF REGISTRO PARAMETROS CORROMPIDO"},  // 173
    {47, " ESGOTAMENTO REGISTROS CNPJ"},  // 174
    {47, " ESGOTAMENTO REGISTROS IM"},  // 175
    {47, " ESGOTAMENTO REGISTROS USUARIO"},  // 176
    {51, " ESGOTAMENTO REGISTROS CESSACAO USO"},  // 177
    {47, " ESGOTAMENTO REGISTROS MFD"},  // 178
    {51, " ESGOTAMENTO REGISTROS CODIFICACAO GT"},  // 179
    {51, " ESGOTAMENTO REGISTROS PARAMETROS ECF"},  // 180
    {44, " MFD NAO CONECTADA"},  // 181
    {43, " MFD REGISTRO INSTALACAO CORROMPIDO"},  // 182
    {43, " MFD VERSAO INCOMPATIVEL"},  // 183
    {43, " MFD CONEXAO BERCO"},  // 184
    {43, " MFD REGISTRO USUARIO CORROMPIDO"},  // 185
    {1, " MFD SOMENTE LEITURA"},  // 186
    {1, " CONECTAR\t- FALTA IDENTIF APLIC"},  // 187
    {140, " MFD: ECF INCOMPATIVEL!"},  // 188
    {43, " REGISTRO DE INSTALACAO MFD CORROMPIDO"},  // 189
    {43, " NENHUMA MFD INSTALADA!"},  // 190
    {65, " MFD SEM USUARIO"},  // 191
    {1, " MFD 2o BERCO JA INSTALADO"},  // 192
    {97, " FALHA RECEPCAO"},  // 193
    {43, " MF MFD JA REGISTRADA"},  // 194
    {0, " ENVIAR LOGOTIPO"},  // 195
    {130, " DIMENSÕES INVALIDAS"},  // 196
    {97, " ERRO NO ENVIO DO LOGOTIPO"},  // 197
    {0, " PROCESSANDO IMAGEM"},  // 198
    {1, " INFORMAR SIMBOLO MOEDA"},  // 199
    {0, " LENDO MICR"},  // 200
    {98, " ERRO PRECO UNITARIO OU RECEB. EXCEDE LIM DÍGITOS"},  // 201
    {1, " CLIENTE JÁ IDENTIFICADO"},  // 202
    {130, " ERRO NA ESPECIFICACAO DO LOGOTIPO"},  // 203
    {1, " AUTENTICAÇÃO NÃO DISPONÍVEL"},  // 204
    {93, " AUTENTICAÇÃO ABORTADA"},  // 205
    {166, " INSERIR O DOCUMENTO"},  // 206
    {0, " AUTENTICANDO"},  // 207
    {79, " ESGOTADO O LIMITE DE REPETICOES!"},  // 208
    {3, " ERRO NA VERIFICAÇÃO DOS ARGUMENTOS!"},  // 209
    {0, " ERRO NS"},  // 210
    {43, " MFD DESCONTINUIDADE MOVIMENTO"},  // 211
    {43, " MFD 2 DESCONECTADA"},  // 212
    {43, " MFD 2 NAO INSTALADA"},  // 213
    {43, " MFD 2 NAO ENCONTRADA"},  // 214
    {4, " ERRO CASAS DECIMAIS"},  // 215
    {0, " VERIFICAR RELOGIO"},  // 216
    {0, " PROCESSANDO MFD"},  // 217
    {0, " JA HOUVE RECUPERACAO DA MF"},  // 218
    {0, " AJUSTAR RELOGIO PROGRESSIVAMENTE"},  // 219
    {0, " RZ IMPRIMINDO MOVIMENTO"},  // 220
    {0, " REMOVER JUMPER 1"},  // 221
    {0, " DIVIDE ERROR EXCEPTION"},  // 222
    {0, " RESULTADO NEGATIVO"},  // 223
    {0, " MFD EM LOOPING"},  // 224
    {1, " INFORMAR OPCAO CENTAVOS"},  // 225
    {108, " ERRO-ESTORNO DE PAGAMENTO VINCULADO A CDC"},  // 226
    {0, " RECUPERANDO MF"},  // 227
    {0, " INICIO TRANSMISSAO"},  // 228
    {154, " ERRO - NÃO HOUVE REG RECEB MEIO INDICADO"},  // 229
    {0, " CESSANDO USO USUARIO ANTERIOR"},  // 230
    {13, " LPT1 SEM CTS"},  // 231
    {28, " ERRO-CCD JA ESTORNADO"},  // 232
    {1, " COMANDO REDUÇÃO REJEITADO"},  // 233
    {37, " **INFORMAR MEIO DIFERENTE NO ESTORNO"},  // 234
    {123, " **ERRO NA MEMÓRIA FISCAL"},  // 235
    {61, " ERRO CMOS"},  // 236
    {123, " ERRO NA MEMÓRIA FISCAL"},  // 237
    {59, "Faça nova intervenção técnica!"},  // 238
    {4, "Título inválido!"},  // 239
    {0, " "},  // 240
    {0, " "},  // 241
    {0, " "},  // 242
    {54, "Redução não encontrada!"},  // 243
    {123, "Registro de redução corrompido!"},  // 244
    {0, " "},  // 245
    {0, " "},  // 246
    {217, "Gabinete violado!"},  // 247
    {217, "Jumper JP1 indevidamente removido!"},  // 248
    {0, "Inscrição Municipal não cadastrada!"},  // 249
    {65, "CNPJ não cadastrado!"},  // 250
    {142, "Totalizadores de ICMS desabilitados!"},  // 251
    {13, "LPT1: FALHA DE COMUNICACAO"},  // 252
    {4, "Autenticacao invalida!"},  // 253
    {1, "Usuario nao autenticado!"},  // 254
    {1, "Autorizacao invalida!"},  // 255
    {1, "Expirou a validade!"},  // 256
    {92, "EMISSAO NAO AUTORIZADA PELO FISCO!"},  // 257
    {92, "EMISSAO CUPONS NAO AUTORIZADA PELO FISCO!"},  // 258
    {1, "FALHA DE COMANDO (BLD)!"},  // 259
    {0, "BLOQUEIO DEFINITIVO (BLD)!"},  // 260
    {4, "CNPJ/CPF INVALIDO!"},  // 261
    {98, "FAIXA DE DATA INVALIDA!"},  // 262
    {98, "FAIXA DE COO INVALIDA!"},  // 263
    {98, "FAIXA DE CRZ INVALIDA!"},  // 264
    {59, "COMANDO ACEITO APENAS EM MIT!"},  // 265
    {168, "INFORMAR UF!"},  // 266
    {4, "INFORMAR CODIGO DO MUNICIPIO!"},  // 267
    {51, "REGISTROS DA MF EM ESGOTAMENTO!"},  // 268
    {4, "IP INVALIDO!"},  // 269
    {4, "MASCARA INVALIDA!"},  // 270
    {4, "Gateway INVALIDO!"},  // 271
    {4, "PORTA INVALIDA!"},  // 272
    {95, "FALHA NA PROGRAMACAO DO CERTIFICADO!"},  // 273
    {95, "ERRO DO CERTIFICADO DIGITAL (x509)!"},  // 274
    {95, "EXPIROU PRAZO DE VALIDADE DO CERTIFICADO"},  // 275
    {4, "DATA ATUAL E' INFERIOR A DATA DE INICIO DA VALIDADE"},  // 276
    {13, "QUEDA DA INTERFACE ETHERNET DO ECF."},  // 277
    {13, "ECF NAO CONSEGUIU OBTER ENDERECO IP."},  // 278
    {13, "ECF NAO CONSEGUIU SE CONECTAR ao IP REMOTO."},  // 279
    {13, "CONEXAO COM SERVIDOR ESTAVA ATIVA E CAIU"},  // 280
    {13, "ALGUM MOTIVO INTERNO AO ECF IMPEDIU O ENVIO DA MENSAGEM."},  // 281
    {13, "MENSAGEM RECEBIDA ESTA' FORA DOS PADROES DO PROTOCOLO TCP."},  // 282
    {13, "SERVIDOR NAO RESPONDEU A SOLICITACAO EM TEMPO HABIL."},  // 283
    {95, "FORMATO PADRAO DO CERTIFICADO DO SERVIDOR INVALIDO."},  // 284
    {95, "FORMATO PADRAO DO CERTIFICADO DE CONFIANCA INVALIDO."},  // 285
    {95, "AO TENTAR CONECTAR, ECF VERIFICOU QUE NAO FOI CONFIGURADO CERTIFICADO DE CONFIANCA."},  // 286
    {95, "NO PROCESSO DE AUTENTICACAO POR RECEBER MENSAGEM DESCONHECIDA."},  // 287
    {95, "CERTIFICADO RECEBIDO DO SERVIDOR NAO E' CONFIAVEL."},  // 288
    {95, "NAO FOI RECEBIDO CERTIFICADO DO SERVIDOR."},  // 289
    {95, "OCORREU FALHA NA AUTENTICACAO DA CONEXAO."},  // 290
    {95, "FUNCIONALIDADE SOLICITADA NAO IMPLEMENTADA."},  // 291
    {95, "NAO FOI POSSIVEL TROCAR CHAVES NA AUTENTICACAO"},  // 292
    {95, "ECF não consegue iniciar a comunicação com o servidor."},  // 293
    {95, "ECF NAO RECEBE RESPOSTA DO SERVIDOR."},  // 294
    {95, "ECF RECEBEU MENSAGEM INVALIDA."},  // 295
    {95, "CONEXAO COM SERVIDOR ESTAVA ATIVA, MAS O SERIVODR NAO RESPONDE MAIS"},  // 296
    {1, "IE  NAO PROGRAMADA! (Desabilitada a programação dos totalizadores de ICMS)"},  // 297
    {1, "AUTORIZACAO INVALIDA! PROGRAMAR A CHAVE PUBLICA DO FISCO."},  // 298
    {1, "CDC-SEQUENCIA DE EMISSAO INVALIDA!"},  // 299
    {1, "CUPOM NAO ENCONTRADO"},  // 300
    {4, "ERRO - COO INVALIDO"},  // 301
    {95, "ERRO - FALHA DE GRAVACAO EM ARQUIVO!"},  // 302
    {4, "ERRO - URL INVALIDA!"},  // 303
    {1, "ERRO - CHAVE DO FISCO INVALIDA (PROG/EXCLUIR CHAVE)"},  // 304
    {1, "ERRO - COMANDO NAO PERMITIDO"},  // 305
    {13, "ERRO - SEM ACESSO LOCAL"},  // 306
    {13, "ERRO - SEM ACESSO REMOTO"},  // 307
    {1, "ERRO - OPERACAO INVALIDA"},  // 308
    {4, "ERRO - CARACTER CONTROLE  INVALIDO PROTOCOLO (SEQ)"},  // 309
    {4, "ERRO - CHECKSUM DO PROTOCOLO INCORRETO"},  // 310
    {95, "ERRO - FALHA DE GRAVACAO EM ARQUIVO"},  // 311
    {95, "ERRO - FALHA DE MONTAGEM DO PEN DRIVE"},  // 312
    {4, "ERRO - NUMERO INVALIDO DE PARCELAS"},  // 313
    {95, "ERRO - FALHA NA TROCA DE CERTIFICADO COM SERVIDOR"},  // 314
    {95, "ERRO - AUTORIZACAO MIL/MIT NAO VIGORA NESTA DATA"},  // 315
    {95, "ERRO - AJUSTE INFERIOR A DATA E HORARIO DA ULT ATIVACAO"},  // 316
    {95, "ERRO - RECIBO TRANSMISSAO (RTD) INVALIDO"},  // 317
    {95, "ERRO - CERTIFICADO DIGITAL NAO PROGRAMADO"},  // 318
    {0, ""},
};

// The API code is the index, so the order of the rows is the contract: inserting or dropping a row
// shifts the text of every later code. The number inside a text repeats its index, as in row 13
// for the off-line printer. The leading bar separates the text from the printer's own words when
// it is appended to them.
const char* const kApiMessageTable[kApiMessageCount] = {
    "|    0 =  COMANDO OK",
    "|    1 =  COMANDO INVÁLIDO",
    "|    2    ERRO DESCONHECIDO",
    "|    3 =  NÚMERO DE PARÂMETRO INVÁLIDO",
    "|    4 =  TIPO DE PARÂMETRO INVÁLIDO",
    "|    5 =  TODAS ALÍQUOTAS OU LEGENDAS JÁ PROGRAMADAS",
    "|    6 =  TOTALIZADOR NÃO FISCAL JÁ PROGRAMADO",
    "|    7 =  CUPOM FISCAL ABERTO",
    "|    8    CUPOM FISCAL FECHADO",
    "|    9    ECF OCUPADO",
    "|    10 =  IMPRESSORA EM ERRO",
    "|    11 =  IMPRESSORA SEM PAPEL",
    "|    12 =  IMPRESSORA COM CABEÇA LEVANTADA",
    "|    13 =  IMPRESSORA OFF LINE",
    "|    14 =  ALÍQUOTA NÃO PROGRAMADA",
    "|    15    TERMINADOR DE STRING FALTANDO",
    "|    16 =  ACRÉSCIMO OU DESCONTO MAIOR QUE O TOTAL DO CUPOM FISCAL",
    "|    17    CUPOM FISCAL SEM ITEM VENDIDO",
    "|    18    COMANDO NÃO EFETIVADO",
    "|    19 =  SEM ESPAÇO PARA NOVAS FORMAS DE PAGAMENTO",
    "|    20 =  FORMA DE PAGAMENTO NÃO PROGRAMADA",
    "|    21    ÍNDICE MAIOR QUE NÚMERO DE FORMA DE PAGAMENTO",
    "|    22 =  FORMAS DE PAGAMENTO ENCERRADAS",
    "|    23    CUPOM NÃO TOTALIZADO",
    "|    24    COMANDO MAIOR QUE 7F",
    "|    25    CUPOM FISCAL ABERTO E SEM ÍTEM",
    "|    26 =  CANCELAMENTO NÃO IMEDIATAMENTE APÓS",
    "|    27 =  CANCELAMENTO JÁ EFETUADO",
    "|    28 =  COMPROVANTE DE CRÉDITO OU DÉBITO NÃO PERMITIDO OU JÁ EMITIDO",
    "|    29    MEIO DE PAGAMENTO NÃO PERMITE TEF",
    "|    30    SEM COMPROVANTE NÃO FISCAL ABERTO",
    "|    31 =  COMPROVANTE DE CRÉDITO OU DÉBITO JÁ ABERTO",
    "|    32 =  REIMPRESSÃO NÃO PERMITIDA",
    "|    33 =  COMPROVANTE NÃO FISCAL JÁ ABERTO",
    "|    34 =  TOTALIZADOR NÃO FISCAL NÃO PROGRAMADO",
    "|    35    CUPOM NÃO FISCAL SEM ÍTEM VENDIDO",
    "|    36 =  ACRÉSCIMO E DESCONTO MAIOR QUE TOTAL CNF",
    "|    37 =  MEIO DE PAGAMENTO NÃO INDICADO",
    "|    38    MEIO DE PAGAMENTO DIFERENTE DO TOTAL DO RECEBIMENTO",
    "|    39    NÃO PERMITIDO MAIS DE UMA SANGRIA OU SUPRIMENTO",
    "|    40    RELATÓRIO GERENCIAL JÁ PROGRAMADO",
    "|    41 =  RELATÓRIO GERENCIAL NÃO PROGRAMADO",
    "|    42 =  RELATÓRIO GERENCIAL NÃO PERMITIDO",
    "|    43 =  MFD NÃO INICIALIZADA",
    "|    44 =  MFD AUSENTE",
    "|    45 =  MFD SEM NÚMERO DE SÉRIE",
    "|    46    MFD JÁ INICIALIZADA",
    "|    47 =  MFD LOTADA",
    "|    48 =  CUPOM NÃO FISCAL ABERTO",
    "|    49 =  MEMÓRIA FISCAL DESCONECTADA",
    "|    50 =  MEMÓRIA FISCAL SEM NÚMERO DE SÉRIE DA MFD",
    "|    51 =  MEMÓRIA FISCAL LOTADA",
    "|    52 =  DATA INICIAL INVÁLIDA",
    "|    53 =  DATA FINAL INVÁLIDA",
    "|    54    CONTADOR DE REDUÇÃO Z INICIAL INVÁLIDO",
    "|    55    CONTADOR DE REDUÇÃO Z FINAL INVÁLIDO",
    "|    56    ERRO DE ALOCAÇÃO",
    "|    57 =  DADOS DO RTC INCORRETOS",
    "|    58    DATA ANTERIOR AO ÚLTIMO DOCUMENTO EMITIDO",
    "|    59 =  FORA DE INTERVENÇÃO TÉCNICA",
    "|    60    EM INTERVENÇÃO TÉCNICA",
    "|    61 =  ERRO NA MEMÓRIA DE TRABALHO",
    "|    62 =  JÁ HOUVE MOVIMENTO NO DIA",
    "|    63 =  BLOQUEIO POR RZ",
    "|    64 =  FORMA DE PAGAMENTO ABERTA",
    "|    65 =  AGUARDANDO PRIMEIRO PROPRIETÁRIO",
    "|    66 =  AGUARDANDO RZ",
    "|    67 =  ECF OU LOJA IGUAL A ZERO",
    "|    68 =  CUPOM ADICIONAL NÃO PERMITIDO",
    "|    69    DESCONTO MAIOR QUE TOTAL VENDIDO EM ICMS",
    "|    70 =  RECEBIMENTO NÃO FISCAL NULO NÃO PERMITIDO",
    "|    71    ACRÉSCIMO OU DESCONTO MAIOR QUE TOTAL NÃO FISCAL",
    "|    72    MEMÓRIA FISCAL LOTADA PARA NOVO CARTUCHO",
    "|    73 =  ERRO DE GRAVAÇÃO NA MF",
    "|    74 =  ERRO DE GRAVAÇÃO NA MFD",
    "|    75    DADOS DO RTC ANTERIORES AO ÚLTIMO DOC ARMAZENADO",
    "|    76    MEMÓRIA FISCAL SEM ESPAÇO PARA GRAVAR LEITURAS DA MFD",
    "|    77 =  MEMÓRIA FISCAL SEM ESPAÇO PARA GRAVAR VERSAO DO SB",
    "|    78    DESCRIÇÃO IGUAL A DEFAULT NÃO PERMITIDO",
    "|    79 =  EXTRAPOLADO NÚMERO DE REPETIÇÕES PERMITIDAS",
    "|    80 =  SEGUNDA VIA DO COMPROVANTE DE CRÉDITO OU DÉBITO NÃO PERMITIDO",
    "|    81 =  PARCELAMENTO FORA DA SEQUÊNCIA",
    "|    82    COMPROVANTE DE CRÉDITO OU DÉBITO ABERTO",
    "|    83    TEXTO COM SEQUÊNCIA DE ESC INVÁLIDA",
    "|    84    TEXTO COM SEQUÊNCIA DE ESC INCOMPLETA",
    "|    85 =  VENDA COM VALOR NULO",
    "|    86 =  ESTORNO DE VALOR NULO",
    "|    87    FORMA DE PAGAMENTO DIFERENTE DO TOTAL DA SANGRIA",
    "|    88 =  REDUÇÃO NÃO PERMITIDA EM INTERVENÇÃO TÉCNICA",
    "|    89    AGUARDANDO RZ PARA ENTRADA EM INTERVENÇÃO TÉCNICA",
    "|    90 =  FORMA DE PAGAMENTO COM VALOR NULO NÃO PERMITIDO",
    "|    91 =  ACRÉSCIMO E DESCONTO MAIOR QUE VALOR DO ÍTEM",
    "|    92 =  AUTENTICAÇÃO NÃO PERMITIDA",
    "|    93 =  TIMEOUT NA VALIDAÇÃO",
    "|    94    COMANDO NÃO EXECUTADO EM IMPRESSORA BILHETE DE PASSAGEM",
    "|    95    COMANDO NÃO EXECUTADO EM IMPRESSORA DE CUPOM FISCAL",
    "|    96    CUPOM NÃO FISCAL FECHADO",
    "|    97 =  PARÂMETRO NÃO ASCII EM CAMPO ASCII",
    "|    98 =  PARÂMETRO NÃO ASCII NUMÉRICO EM CAMPO ASCII NUMÉRICO",
    "|    99    TIPO DE TRANSPORTE INVÁLIDO",
    "|    100 = DATA E HORA INVÁLIDA",
    "|    101 = SEM RELATÓRIO GERENCIAL OU COMPROVANTE DE CRÉDITO OU DÉBITO ABERTO",
    "|    102   NÚMERO DO TOTALIZADOR NÃO FISCAL INVÁLIDO",
    "|    103 = PARÂMETRO DE ACRÉSCIMO OU DESCONTO INVÁLIDO",
    "|    104   ACRÉSCIMO OU DESCONTO EM SANGRIA OU SUPRIMENTO NÃO PERMITIDO",
    "|    105 = NÚMERO DO RELATÓRIO GERENCIAL INVÁLIDO",
    "|    106   FORMA DE PAGAMENTO ORIGEM NÃO PROGRAMADA",
    "|    107   FORMA DE PAGAMENTO DESTINO NÃO PROGRAMADA",
    "|    108 = ESTORNO MAIOR QUE FORMA PAGAMENTO",
    "|    109   CARACTER NUMÉRICO NA CODIFICAÇÃO GT NÃO PERMITIDO",
    "|    110   ERRO NA INICIALIZAÇÃO DA MF",
    "|    111 = NOME DO TOTALIZADOR EM BRANCO NÃO PERMITIDO",
    "|    112 = DATA E HORA ANTERIORES AO ÚLTIMO DOC ARMAZENADO",
    "|    113   PARÂMETRO DE ACRÉSCIMO OU DESCONTO INVÁLIDO",
    "|    114   ÍTEM ANTERIOR AOS TREZENTOS ÚLTIMOS",
    "|    115 = ÍTEM NÃO EXISTE OU JÁ CANCELADO",
    "|    116 = CÓDIGO COM ESPAÇOS NÃO PERMITIDO",
    "|    117 = DESCRICAO SEM CARACTER ALFABÉTICO NÃO PERMITIDO",
    "|    118 = ACRÉSCIMO MAIOR QUE VALOR DO ÍTEM",
    "|    119 = DESCONTO MAIOR QUE VALOR DO ÍTEM",
    "|    120 = DESCONTO EM ISS NÃO PERMITIDO",
    "|    121 = ACRÉSCIMO EM ÍTEM JÁ EFETUADO",
    "|    122 = DESCONTO EM ÍTEM JÁ EFETUADO",
    "|    123   ERRO NA MEMÓRIA FISCAL CHAMAR CREDENCIADO",
    "|    124   AGUARDANDO GRAVAÇÃO NA MEMÓRIA FISCAL",
    "|    125 = CARACTER REPETIDO NA CODIFICAÇÃO DO GT",
    "|    126   VERSÃO JÁ GRAVADA NA MEMÓRIA FISCAL",
    "|    127   ESTOURO DE CAPACIDADE NO CHEQUE",
    "|    128   TIMEOUT NA LEITURA DO CHEQUE",
    "|    129   MÊS INVÁLIDO",
    "|    130 = COORDENADA INVÁLIDA",
    "|    131   SOBREPOSIÇÃO DE TEXTO",
    "|    132   SOBREPOSIÇÃO DE TEXTO NO VALOR",
    "|    133   SOBREPOSIÇÃO DE TEXTO NO EXTENSO",
    "|    134   SOBREPOSIÇÃO DE TEXTO NO FAVORECIDO",
    "|    135   SOBREPOSIÇÃO DE TEXTO NA LOCALIDADE",
    "|    136   SOBREPOSIÇÃO DE TEXTO NO OPCIONAL",
    "|    137   SOBREPOSIÇÃO DE TEXTO NO DIA",
    "|    138   SOBREPOSIÇÃO DE TEXTO NO MÊS",
    "|    139   SOBREPOSIÇÃO DE TEXTO NO ANO",
    "|    140 = USANDO MFD DE OUTRO ECF",
    "|    141   PRIMEIRO DADO DIFERENTE DE ESC OU 1C",
    "|    142 = NÃO PERMITIDO ALTERAR SEM INTERVENÇÃO TÉCNICA",
    "|    143   DADOS DA ÚLTIMA RZ CORROMPIDOS",
    "|    144   COMANDO NÃO PERMITIDO NO MODO INICIALIZAÇÃO",
    "|    145 = AGUARDANDO ACERTO DE RELÓGIO",
    "|    146   MFD JÁ INICIALIZADA PARA OUTRA MF",
    "|    147   AGUARDANDO ACERTO DO RELÓGIO OU DESBLOQUEIO PELO TECLADO",
    "|    148   VALOR FORMA DE PAGAMENTO MAIOR QUE MÁXIMO PERMITIDO",
    "|    149 = RAZÃO SOCIAL EM BRANCO",
    "|    150   NOME DE FANTASIA EM BRANCO",
    "|    151   ENDEREÇO EM BRANCO",
    "|    152 = ESTORNO DE CDC NÃO PERMITIDO",
    "|    153   DADOS DO PROPRIETÁRIO IGUAIS AO ATUAL",
    "|    154 = ESTORNO DE FORMA DE PAGAMENTO NÃO PERMITIDO",
    "|    155   DESCRIÇÃO FORMA DE PAGAMENTO IGUAL JÁ PROGRAMADA",
    "|    156 = ACERTO DE HORÁRIO DE VERÃO SÓ IMEDIATAMENTE APÓS RZ",
    "|    157   IT NÃO PERMITIDA MF RESERVADA PARA RZ",
    "|    158 = SENHA CNPJ INVÁLIDA",
    "|    159   TIMEOUT NA INICIALIZAÇÃO DA NOVA MF",
    "|    160   NÃO ENCONTRADO DADOS NA MFD",
    "|    161 = SANGRIA OU SUPRIMENTO DEVEM SER ÚNICOS NO CNF",
    "|    162   ÍNDICE DA FORMA DE PAGAMENTO NULO NÃO PERMITIDO",
    "|    163   UF DESTINO INVÁLIDA",
    "|    164   TIPO DE TRANSPORTE INCOMPATÍVEL COM UF DESTINO",
    "|    165   DESCRIÇÃO DO PRIMEIRO ÍTEM DO BILHETE DE PASSAGEM DIFERENTE DE TARIFA",
    "|    166 = AGUARDANDO IMPRESSÃO DE CHEQUE OU AUTENTICAÇÃO",
    "|    167 = NÃO PERMITIDO PROGRAMAÇAO CNPJ IE COM ESPAÇOS EM BRANCO",
    "|    168 = NÃO PERMITIDO PROGRAMAÇÃO UF COM ESPAÇOS EM BRANCO",
    "|    169   NÚMERO DE IMPRESSÕES DA FITA DETALHE NESTA INTERVENÇÃO TÉCNICA ESGOTADO",
    "|    170   CF JÁ SUBTOTALIZADO",
    "|    171   CUPOM NÃO SUBTOTALIZADO",
    "|    172 = ACRÉSCIMO EM SUBTOTAL JÁ EFETUADO",
    "|    173 = DESCONTO EM SUBTOTAL JÁ EFETUADO",
    "|    174 = ACRÉSCIMO NULO NÃO PERMITIDO",
    "|    175 = DESCONTO NULO NÃO PERMITIDO",
    "|    176   CANCELAMENTO DE ACRÉSCIMO OU DESCONTO EM SUBTOTAL NÃO PERMITIDO",
    "|    177 = DATA INVÁLIDA",
    "|    178 = VALOR DO CHEQUE NULO NÃO PERMITIDO",
    "|    179 = VALOR DO CHEQUE INVÁLIDO",
    "|    180   CHEQUE SEM LOCALIDADE NÃO PERMITIDO",
    "|    181   CANCELAMENTO ACRÉSCIMO EM ÍTEM NÃO PERMITIDO",
    "|    182   CANCELAMENTO DESCONTO EM ÍTEM NÃO PERMITIDO",
    "|    183 = NÚMERO MÁXIMO DE ÍTENS ATINGIDO",
    "|    184   NÚMERO DE ÍTEM NULO NÃO PERMITIDO",
    "|    185   MAIS QUE DUAS ALÍQUOTAS DIFERENTES NO BILHETE DE PASSAGEM NÃO PERMITIDO",
    "|    186   ACRÉSCIMO OU DESCONTO EM ITEM NÃO PERMITIDO",
    "|    187   CANCELAMENTO DE ACRÉSCIMO OU DESCONTO EM ITEM NÃO PERMITIDO",
    "|    188   CLICHE JÁ IMPRESSO",
    "|    189   TEXTO OPCIONAL DO CHEQUE EXCEDEU O MÁXIMO PERMITIDO",
    "|    190   IMPRESSÃO AUTOMÁTICA NO VERSO NÃO PERMITIDO NESTE EQUIPAMENTO",
    "|    191   TIMEOUT NA INSERÇÃO DO CHEQUE",
    "|    192 = OVERFLOW NA CAPACIDADE DE TEXTO DO COMPROVANTE DE CRÉDITO OU DÉBITO",
    "|    193   PROGRAMAÇÃO DE ESPAÇOS ENTRE CUPONS MENOR QUE O MÍNIMO PERMITIDO",
    "|    194 = EQUIPAMENTO NÃO POSSUI LEITOR DE CHEQUE",
    "|    195   PROGRAMAÇÃO DE ALÍQUOTA COM VALOR NULO NÃO PERMITIDO",
    "|    196   PARÂMETRO BAUD RATE INVÁLIDO",
    "|    197   CONFIGURAÇÃO PERMITIDA SOMENTE PELA PORTA DOS FISCO",
    "|    198   VALOR TOTAL DO ITEM EXCEDE 11 DÍGITOS",
    "|    199   PROGRAMAÇÃO DA MOEDA COM ESPAÇOS EM BRACO NÃO PERMITIDO",
    "|    200   CASAS DECIMAIS DEVEM SER PROGRAMADAS COM 2 OU 3",
    "|    201   NÃO PERMITE CADASTRAR USUÁRIOS DIFERENTES NA MESMA MFD",
    "|    202   IDENTIFICAÇÃO DO CONSUMIDOR NÃO PERMITIDA PARA SANGRIA OU SUPRIMENTO",
    "|    203   CASAS DECIMAIS EM QUANTIDADE MAIOR DO QUE A PERMITIDA",
    "|    204   CASAS DECIMAIS DO UNITÁRIO MAIOR DO QUE O PERMITIDA",
    "|    205   POSIÇÃO RESERVADA PARA ICMS",
    "|    206   POSIÇÃO RESERVADA PARA ISS",
    "|    207   TODAS AS ALÍQUOTAS COM A MESMA VINCULAÇÃO NÃO PERMITIDO",
    "|    208   DATA DE EMBARQUE ANTERIOR A DATA DE EMISSÃO",
    "|    209   RETORNO_DATA_DE_EMBARQUE_ANTERIOR_A_DATA_DA_EMISSAO",
    "|    210   RETORNO_ALIQUOTA_DE_ISS_NAO_PERMITIDO_SEM_INSCRICAO_MUNICIPAL",
    "|    211   RETORNO_PACOTE_CLICHE_FORA_DA_SEQUENCIA",
    "|    212   RETORNO_ESPACO_PARA_PARA_ARMAZENAMENTO_CLICHE_ESGOTADO",
    "|    213   RETORNO_CLICHE_GRAFICO_NAO_DISPONIVEL_PARA_CONFIRMACAO",
};

namespace {

// Longest API message text appended to a log line or LastMessage.
constexpr int kAppendedTextMax = 127;
// Log lines longer than this are not copied into LastMessage by FinishQuery.
constexpr size_t kLastMessageLineLimit = 300;

// Second status byte bits that FinishCommand reads beside ComputeStatusBytes' result.
constexpr int32_t kSt2ItemCancel = 4;
// Values of the first and second status bytes that make ComputeStatusBytes answer -27: any of
// st1 but the open-receipt value 2; of st2 the values 2, 32, 64 and 128. The value 1 of st2 (an
// error is pending) does not block by itself: a command the printer refused answers -2 unless
// the printer's status shows an error state or the item-cancel mark is set.
constexpr int32_t kSt1Blocking = ~2;
// Bits 1, 4, 8 and 16 are left out, so a pending error, the item-cancel mark, a full rate table or
// a missing rate does not block. For example st2 = 1 + 16 = 17 has no bit in common with this
// mask, while st2 = 1 + 2 = 3 does and gives kApiStatusError.
constexpr int32_t kSt2Blocking = 2 | 32 | 64 | 128;

// FinishCommand uses this one line for the four off-line codes in place of the library's text for
// each code.
const char kOffLineLine[] =
    "ERRO ECF   O F F:    DESLIGADO ?    CASO SOLTO ?    PORTA OCUPADA     FALTA PAPEL?...";
// The text tells the reader of the log to disregard the status words returned by that call, which
// CheckCommunicationError fills in all the same.
const char kCommunicationErrorLine[] = "ERRO DE COMUNICAÇÃO - ignorar ack st1 st2... retornados.";

// The status refresh of CheckCommunicationError is asked at most this often.
Deadline statusProbeDeadline{};
// After a good refresh, calls within the next second answer from the status already held, so a
// caller that polls in a loop does not load the link.
constexpr uint32_t kStatusProbeAfterSuccessMs = 1000;
// Much shorter than the success pause, so a printer that comes back is noticed quickly, yet long
// enough that a tight loop does not ask on every turn.
constexpr uint32_t kStatusProbeAfterFailureMs = 50;

// The codes are compared one by one here, while MapErrorToApiCode tests the whole range from
// kCodePortError to kCodeCheckPrinter. A new off-line code has to satisfy both tests to get the
// off-line line and the API code 13.
bool IsOffLineCode(int32_t e) {
  return e == kCodePortError || e == kCodeNoReply || e == kCodeNotSent || e == kCodeCheckPrinter;
}
// Guards the index into kErrorCodeTable in LogPrinterErrorRow. Zero is success and has no error to
// log, negative values are API codes with the sign turned, and row 319 is the empty end row.
bool IsPrinterErrorCode(int32_t e) {
  return e >= 1 && e <= 318;
}
// These two codes make FinishCommand answer kApiNotOffered whatever the status words say.
bool IsNotOfferedCode(int32_t e) {
  return e == kCodeNotOffered || e == kCodeNoRounding;
}

// On a path that reports a status, this must come after ComputeStatusBytes, which reads
// ItemCancelMark. Calling it earlier would lose bit 4 of st2.
void ClearMarks() {
  ItemCancelMark = 0;
  OpeningInProgress = 0;
}

// Without a device there is no thread to resume and nothing happens, so the ends of an operation
// can also be called before a device exists.
void ResumeDeviceThread() {
  if (DeviceFacade* device = frame_device::Device()) ResumeThread(device, 0);
}

// The text of the code MapErrorToApiCode gives, at most kAppendedTextMax characters.
void MappedText(char* text) {
  // The buffer must hold kAppendedTextMax + 1 = 128 bytes, since the size passed includes the
  // terminator. A code outside the message table leaves the buffer empty, so the append that
  // follows adds nothing: LastError -500 maps to 500, which is past the last row.
  GetApiErrorText(MapErrorToApiCode(), text, kAppendedTextMax + 1);
}

// LastMessage and LogLine of a printer error (LastError 1..318); the line is written.
void LogPrinterErrorRow() {
  // No range check is made here. Both callers test IsPrinterErrorCode first, and any new caller
  // must do the same.
  const ErrorCodeRow& row = kErrorCodeTable[LastError];
  // LastMessage is built as the printer's text, a line break and then the API text. The pieces
  // must be added in this order because the first call replaces the content and the later ones
  // append.
  CopySized(LastMessage, sizeof LastMessage, row.text);
  AppendSized(LastMessage, sizeof LastMessage, "\n");
  // The four digits are the table row's own API code, while the text appended below follows the
  // special rules. With LastError 53 in document phase 5 the number is 0026, and the appended text
  // is that of code 27.
  FormatText(LogLine, sizeof LogLine, "ERRO:  CODIGO %04d  =  %s", row.apiCode, row.text);
  char mapped[kAppendedTextMax + 1];
  MappedText(mapped);
  AppendSized(LogLine, sizeof LogLine, mapped);
  AppendSized(LastMessage, sizeof LastMessage, mapped);
  WriteLogLine(LogLine);
}

// LogLine and LastMessage of a library status code other than the off-line ones.
void LogLibraryStatus() {
  // The text goes to a %s, so the caller must have made sure that LibraryStatusText is not null
  // for this code, as FinishCommand does. It is read before LastError can change below.
  FormatText(LogLine, sizeof LogLine, "ERRO - %s  - ", LibraryStatusText(LastError));
  // Running out of memory is reported as the limit on sale items. LastError becomes -183, which
  // MapErrorToApiCode turns into 183, the message for the maximum number of items. The new value
  // stays after the return, so the status words and the answer of FinishCommand are worked out
  // from -183.
  if (LastError == kCodeOutOfMemory) {
    AppendSized(LogLine, sizeof LogLine, "Número máximo de itens na venda é 999 !!!  ");
    LastError = -183;
    char mapped[kAppendedTextMax + 1];
    MappedText(mapped);
    AppendSized(LogLine, sizeof LogLine, mapped);
  }
  WriteLogLine(LogLine);
  // Copied last, so that LastMessage also holds the item-limit text when it was appended.
  CopySized(LastMessage, sizeof LastMessage, LogLine);
}

// The code-58 rules of one command; -1 when none applies.
int32_t Code58ByCommand(int32_t c, int32_t k, int32_t p, int32_t d) {
  // The command c is looked at first, then the open document's kind k, the document phase p or the
  // day state d. Within a case the first match wins. This step is reached for printer code 58 and
  // also for other codes whose own rules did not match: code 8 under command 15 with document kind
  // 2 ends in 7.
  switch (c) {
    case 1: case 15: case 17: case 18: case 19: case 44: case 45:
      if (k == 2) return 7;
      if (k == 3) return 48;
      if (k == 6) return 82;
      return -1;
    case 2:
      // The missing document is tested before the phase, so with no open document the answer is 8
      // even if the phase is 2 or 3.
      if (k == 0) return 8;
      if (p == 2 || p == 3) return 170;
      return -1;
    case 6:
      if (k == 0) return 8;
      if (k == 2) return 17;
      if (k == 3) return 35;
      return -1;
    case 7:
      // With no document open now, the answer depends on ClosingDocumentKind instead. If a
      // document is still open, the command has no rule here and Code58ByDocument decides by the
      // open kind.
      if (k != 0) return -1;
      switch (ClosingDocumentKind) {
        case 6: return 28;
        case 8: return 101;
        case 3: return 30;
        case 2: return 8;
        default: return -1;
      }
    case 8:
      // Phase 0 gives 26 and phase 5 gives 27. Other phases go on to the next step, unlike printer
      // code 53 in SpecialCode, where every phase but 5 gives 26.
      if (p == 0) return 26;
      if (p == 5) return 27;
      return -1;
    case 16:
      // The day state comes first: with d = 3 and no open document the answer is 88, not 63.
      if (d == 3) return 88;
      if (k == 0) return 63;
      return -1;
    case 20:
      if (k == 2) return 7;
      if (k == 6) return 82;
      return -1;
    case 22: case 23: case 29: case 30: case 31: case 32: case 36: case 37: case 42:
      // These commands are refused with 142 in every day state but 3. In state 3 the cause must be
      // another one, so the search goes on with the open document.
      return d != 3 ? 142 : -1;
    case 25:
      if (k == 0) return 101;
      if (k == 2) return 7;
      if (k == 3) return 48;
      return -1;
    case 50: case 51: case 52: case 53:
      if (k == 2) return 7;
      if (k == 3) return 48;
      return -1;
    // This case has an answer for every document kind, so for command 64 neither Code58ByDocument
    // nor the table row is reached.
    case 64:
      if (k == 2) return 17;
      if (k == 3) return 35;
      return 1;
    default:
      if (c == 2 && k == 3) return 48;
      if (c == 21 && k == 2) return 7;
      // For commands without a case of their own, the phase decides before the kind. Phase 2 gives
      // 170 for both kinds; phase 3 gives 48 for kind 3 and 7 for kind 2. Command 54 with kind 3
      // in phase 2 therefore ends in 170.
      if (k == 2 || k == 3) {
        if (p == 2) return 170;
        if (p == 3) return k == 3 ? 48 : 7;
      }
      // Commands 54 and 55 get 1 when no document is open; with an open one in another phase the
      // answer is left to Code58ByDocument.
      if (k == 0 && (c == 54 || c == 55)) return 1;
      return -1;
  }
}

// The last row of the code-58 table: by the open document; -1 goes on to the table row.
int32_t Code58ByDocument(int32_t k) {
  // Asked after the command rules because it is the coarser test: it knows nothing but the kind of
  // the open document. Printer code 58 under command 40 with kind 8 finds no command rule and ends
  // in 42 here. With no document open, k is 0 and the table row decides.
  switch (k) {
    case 2: case 3: return 1;
    case 6: return 28;
    case 8: return 42;
    case 9: return 154;
    case 10: return 68;
    case 13: return 152;
    default: return -1;
  }
}

// The special rules of a printer code: the code, -1 when the code has rules but none applies
// (the code-58 table is read next), -2 when the code has no special rules.
int32_t SpecialCode(int32_t e, int32_t c, int32_t k, int32_t p) {
  // The two negative answers must stay distinct. A code that returns -1 is still looked up by
  // command and document, while -2 goes straight to its table row. Adding a case here therefore
  // also opens the code-58 rules to that code.
  switch (e) {
    case 1:
      // The open document's kind explains the refusal better than the table row, which would give
      // 7 for every kind.
      if (k == 2) return 7;
      if (k == 3) return 33;
      if (k == 6 || k == 14) return 31;
      if (k == 8) return 48;
      return -1;
    case 8:
      if (c == 2) return 85;
      if (c == 3 || c == 54) return 174;
      if (c == 4 || c == 55) return 175;
      return -1;
    case 13:
      if (c == 3) return 118;
      if (c == 4) return 119;
      return -1;
    case 18:
      // Kind 3 gives 36 and any other kind 16, so the message names the right sort of document.
      // For other commands the code-58 rules follow, and after them the row value 103.
      if (c == 54 || c == 55) return k == 3 ? 36 : 16;
      return -1;
    case 25:
      // A fixed answer that hides the row value 98 of this printer code, whatever the command.
      return 90;
    case 30:
      // Command 36 turns the printer's general full-table error into the message about payment
      // forms. Elsewhere the row value 5 can still be reached.
      return c == 36 ? 19 : -1;
    case 44:
      // One printer code for an invalid value stands for different mistakes, so the command tells
      // them apart. A command that is not listed goes through the code-58 rules before it falls
      // back on the row value 98.
      switch (c) {
        case 3: return 118;
        case 4: return 119;
        case 6: return 90;
        case 13: return 86;
        case 14: return 180;
        default: return -1;
      }
    case 53:
      // Phase 5 means 27 and any other phase 26, so this code does not go on to the later rules.
      return p == 5 ? 27 : 26;
    // Returning -1 rather than -2 is what sends code 58 to the command and document rules; without
    // this case it would take the table's 1 at once.
    case 58:
      return -1;
    default:
      return -2;
  }
}

int32_t Abs(int32_t v) {
  return v < 0 ? -v : v;
}

}  // namespace

// The recording-blocked code is given no text on purpose of the callers: FinishCommand tests for
// null, then writes no log line and leaves LastMessage as it was. Check for null before passing
// the result to a %s format.
const char* LibraryStatusText(int32_t code) {
  return code == kCodeRecordingBlocked ? nullptr : LibraryCodeText(code);
}

// The code is handed back unchanged in every case, so the return value does not tell whether a
// text was found. A null buffer or a size below 1 leaves memory untouched. Otherwise the buffer
// ends up as a terminated string, empty for an unknown code or when size is 1.
int32_t GetApiErrorText(int32_t code, char* buffer, int32_t size) {
  if (buffer == nullptr || size < 1) return code;
  buffer[0] = '\0';
  // The upper bound protects the table index, since negated LastError values can be larger than
  // the last row. From here on size is at least 2, so the cast to size_t cannot wrap.
  if (size < 2 || code < 0 || code >= kApiMessageCount) return code;
  CopySized(buffer, static_cast<size_t>(size), kApiMessageTable[code]);
  return code;
}

// The search goes from the special to the general: fixed values first, then the rules by printer
// code, command and document, and at the end the table row. The result is an API code and not
// negative for the codes in use, such as 93 for LastError -93.
int32_t MapErrorToApiCode() {
  const int32_t e = LastError;
  // Tested before the sign, so that this value gives 1 and is not simply negated by the next step.
  if (e == kNotOffered) return 1;
  if (e < 0) return -e;
  if (e == 0) return 0;
  // The whole range of link failures shares one API code, the off-line printer. It has to be
  // caught before the rules below, which are meant for printer codes.
  if (e >= kCodePortError && e <= kCodeCheckPrinter) return 13;
  const int32_t c = CurrentCommand;
  // The document state is read now and not when the error arose. The same LastError can give
  // another API code once the document has been closed, so map the error before changing that
  // state.
  const int32_t k = frame_device::OpenDocumentKind();
  const int32_t p = frame_device::DocumentPhase();
  const int32_t d = frame_device::DayState();
  int32_t code = SpecialCode(e, c, k, p);
  if (code >= 0) return code;
  // Printer code 1 with document kind 9 shows the full path: SpecialCode has no match and answers
  // -1, a command without a rule gives -1 again, and Code58ByDocument returns 154.
  if (code == -1) {
    code = Code58ByCommand(c, k, p, d);
    if (code >= 0) return code;
    code = Code58ByDocument(k);
    if (code >= 0) return code;
  }
  // Bounds the index below to the last row, 319. Negative codes and zero have already returned.
  if (e > 319) return 0;
  // The absolute value keeps a table entry from looking like one of the negative "no rule"
  // answers.
  return Abs(kErrorCodeTable[e].apiCode);
}

// Builds the status words from the device's flags, the parameter records and LastError without
// asking the printer. Each out pointer may be null when the caller needs just the answer. The
// answer is 1 or kApiStatusError, and 1 does not mean success: with a receipt open and a printer
// error pending, st1 = 2 and st2 = 1 still give 1.
int32_t ComputeStatusBytes(int32_t* ack, int32_t* st1, int32_t* st2) {
  const FrameServices& services = CurrentFrameServices();
  // Asking for the status has this side effect: while flag 3 is 1, each call resets the drawer's
  // retry state.
  if (frame_device::StatusFlag(3) == 1) services.resetDrawerRetryState();
  // ack keeps the value 6 on every path of this method. The conditions below each add a different
  // power of two once, so the sums behave as bit sets.
  int32_t a = 6, s1 = 0, s2 = 0;
  // The open receipt is the one st1 bit that kSt1Blocking lets through, because commands are
  // expected to go on within a receipt.
  if (frame_device::OpenDocumentKind() == 2) s1 += 2;
  // Each of these three codes puts bit 4 into st1, which blocks, so on its own it is enough to
  // turn the answer into kApiStatusError.
  if (LastError == kNotOffered || LastError == -194 || LastError == -92) s1 += 4;
  if (frame_device::StatusFlag(6) != 0) s1 += 16;
  if (frame_device::ClockStatusWord() != 0) s1 += 32;
  if (frame_device::StatusFlag(4) != 0) s1 += 64;
  if (frame_device::StatusFlag(5) != 0) s1 += 128;

  const ParameterBlock* parameters = frame_device::Parameters();
  const CapacityRecord* capacities = frame_device::Capacities();
  uint16_t icmsCount, issCount, icmsCapacity, issCapacity;
  {
    // The device thread's poll zeroes the capacities of a printer it lost.
    RecordsHold records;
    // Counts and capacities are copied in one hold so that they belong together, and the hold ends
    // with the block, before the services are called again. Missing records count as 0.
    icmsCount = parameters != nullptr ? parameters->icmsRates.count : 0;
    issCount = parameters != nullptr ? parameters->issRates.count : 0;
    icmsCapacity = capacities != nullptr ? capacities->IcmsRateCapacity : 0;
    issCapacity = capacities != nullptr ? capacities->IssRateCapacity : 0;
  }
  // -166 is a wait for paper to be inserted or printed, which CheckCommunicationError records, and
  // not an error, so it does not set the error bit.
  if (LastError != 0 && LastError != -166) s2 += 1;
  // A printer without a user CNPJ, or without parameters at all, sets a blocking bit: the answer
  // is then kApiStatusError even when LastError is 0.
  if (parameters == nullptr || parameters->userCnpj[0] == '\0') s2 += 2;
  // The limit keeps the mark out of st2 for library codes from 319 up. Zero, the printer's codes
  // and negative codes let it through.
  if (ItemCancelMark == 1 && LastError < 319) s2 += kSt2ItemCancel;
  // A capacity of 0 means that it is not known, and it must be ruled out first: with count 0 and
  // capacity 0 the plain comparison would report a full table. With 16 rates and a capacity of 16
  // the bit is set. One full table of the two is enough.
  if ((icmsCapacity != 0 && icmsCount >= icmsCapacity) || (issCapacity != 0 && issCount >= issCapacity)) s2 += 8;
  // Set when neither kind of rate is programmed, or when the last error itself was the missing
  // rate, -14, although other rates exist.
  if ((icmsCount == 0 && issCount == 0) || LastError == -14) s2 += 16;
  if (services.memoryStateWord() == 80) s2 += 64;

  if (ack != nullptr) *ack = a;
  if (st1 != nullptr) *st1 = s1;
  if (st2 != nullptr) *st2 = s2;
  // Both masks are applied after the words have been handed out, so a caller sees the bits that
  // caused the answer.
  return (s1 & kSt1Blocking) != 0 || (s2 & kSt2Blocking) != 0 ? kApiStatusError : 1;
}

// Answers the result of ComputeStatusBytes while the printer can be reached, and 0 with LastError
// set to kCodePortError when it cannot. Unlike ComputeStatusBytes it may change LastError and may
// ask the printer for its status, at a limited rate.
int32_t CheckCommunicationError(int32_t* ack, int32_t* st1, int32_t* st2) {
  int32_t a = 0, s1 = 0, s2 = 0;
  // The result r is fixed here, from LastError as the caller left it. Bits added to s1 and s2
  // further down reach the caller but do not change r.
  const int32_t r = ComputeStatusBytes(&a, &s1, &s2);
  // The status words are bit sets: a bit that ComputeStatusBytes has already set (off line, an
  // error pending) stays one bit, it does not carry into the next.
  if (LastError == kCodePortError || LastError == kCodeNoReply || LastError == kCodeNotSent) s1 |= 16;
  // The link's status code can reveal a wait or an abort that no command has reported. The codes
  // for inserting or filling a cheque or inserting a document become -166, which maps to API code
  // 166.
  const int16_t s = frame_device::LinkStatusCode();
  if (s == 103 || s == 104 || s == 105 || s == 159 || s == 206) {
    // The wait is recorded just over a success, so an error that is already pending is not hidden
    // by it.
    if (LastError == 0) LastError = -166;
  } else if (s == 205) {
    // An aborted authentication replaces any earlier error. The error bit has to be added by hand
    // because ComputeStatusBytes ran before LastError was changed.
    LastError = -93;
    s2 |= 1;
  } else if (LastError == -166 || LastError == -93) {
    // Neither state is reported by the link any more, so the value that this method had stored is
    // taken back. Other errors stay.
    LastError = 0;
  }
  // The captures are references, so each call hands out the words as they are at that moment,
  // including bits set after this point.
  auto give = [&](int32_t result) {
    if (ack != nullptr) *ack = a;
    if (st1 != nullptr) *st1 = s1;
    if (st2 != nullptr) *st2 = s2;
    return result;
  };
  // While the printer waits for paper or has just aborted, the answer is given without a status
  // request, so the probe and its deadline are not touched.
  if (LastError == -166 || LastError == -93) return give(r);

  DeviceFacade* device = frame_device::Device();
  // A missing device or driver counts as a failed refresh, which leads to the communication error
  // below and not to a null access.
  auto refresh = [device] { return device != nullptr && device->driver != nullptr && device->driver->RefreshStatus(); };
  // The word is read as signed, which gives three cases: positive goes through the paced probe,
  // negative asks once without regard to the deadline, and zero is a communication error at once.
  // A word of 0xFFFF becomes -1 and takes the second way.
  const int16_t recordsValid = static_cast<int16_t>(frame_device::RecordsValidWord());
  if (recordsValid > 0) {
    // The last probe is recent enough, so its outcome stands in for a new one.
    if (statusProbeDeadline.Remaining() > 0) return give(r);
    if (refresh()) {
      statusProbeDeadline.Start(kStatusProbeAfterSuccessMs);
      return give(r);
    }
    // The short pause starts before the second try, so it holds whichever way that try ends. One
    // lost reply is thus forgiven, and two in a row are reported as a communication error.
    statusProbeDeadline.Start(kStatusProbeAfterFailureMs);
    if (refresh()) return give(r);
  } else if (recordsValid < 0) {
    if (refresh()) return give(r);
  }
  FormatText(LogLine, sizeof LogLine, "%s", kCommunicationErrorLine);
  WriteLogLine(LogLine);
  // Replaces whatever error was pending, since without a link the earlier state can no longer be
  // confirmed. The off-line bit and the answer 0 go with it, and r is dropped.
  LastError = kCodePortError;
  s1 |= 16;
  return give(0);
}

// Common end of a command. It answers 1 for success, 0 when the printer is off line,
// kApiNotOffered for the two codes of IsNotOfferedCode, and otherwise kApiRefused or
// kApiStatusError depending on the status words.
int32_t FinishCommand() {
  // The housekeeping calls below may change LastError, so the command's own result is saved here
  // and put back before it is judged.
  const int32_t kept = LastError;
  ResumeDeviceThread();
  UpdateDataFileNames();
  TrackReductionCounter();
  // Tested before the saved value is put back, so an error raised by the housekeeping also keeps
  // the snapshot from being saved.
  if (LastError == 0) SaveCurrentSnapshot();
  // Has to come before the error lines below are logged.
  MuteCallLog = 0;
  LastError = kept;

  if (LastError == 0) {
    ClearMarks();
    CopySized(LastMessage, sizeof LastMessage, " ++ OK! ++ ");
    return 1;
  }
  // Handled before the library texts, because off-line codes may have such a text too but are to
  // get the common line. This path returns without working out the status words.
  if (IsOffLineCode(LastError)) {
    FormatText(LogLine, sizeof LogLine, "%s", kOffLineLine);
    CopySized(LastMessage, sizeof LastMessage, LogLine);
    WriteLogLine(LogLine);
    ClearMarks();
    return 0;
  }
  if (IsPrinterErrorCode(LastError)) {
    LogPrinterErrorRow();
  } else if (LibraryStatusText(LastError) != nullptr) {
    LogLibraryStatus();
  }
  int32_t st2 = 0;
  // Must follow the logging: LogLibraryStatus can turn the out-of-memory code into -183, and the
  // status is to be computed from the final value.
  const int32_t status = ComputeStatusBytes(nullptr, nullptr, &st2);
  const bool notOffered = IsNotOfferedCode(LastError);
  // A plain refusal needs both an unblocked status and no item-cancel mark. LastError 6 on a ready
  // printer gives st2 bit 1 and the answer kApiRefused; with ItemCancelMark at 1, bit 4 joins it
  // and the answer is kApiStatusError.
  if (status != kApiStatusError && (st2 & kSt2ItemCancel) == 0) {
    return notOffered ? kApiNotOffered : kApiRefused;
  }
  return notOffered ? kApiNotOffered : kApiStatusError;
}

// Common end of a query. The value is the query's own result and is returned unchanged; a value of
// 0 or less marks a failure, for which LastMessage is filled. LastError comes out as it went in.
int32_t FinishQuery(int32_t value) {
  const int32_t kept = LastError;
  ResumeDeviceThread();
  // A query drops the marks whatever its result, so a mark set earlier does not reach a later
  // status request.
  ClearMarks();
  UpdateDataFileNames();
  TrackReductionCounter();
  const uint16_t kind = frame_device::OpenDocumentKind();
  // Kind 0 is not stored, so the last document's kind is still known after it has been closed. An
  // unchanged kind is not stored again.
  if (kind != 0 && kind != FrameLastDocumentKind()) FrameStoreLastDocumentKind(kind);
  LastError = kept;
  // A positive result leaves LastMessage with the text of the operation before.
  if (value > 0) return value;
  // The failed query is expected to have left its explanation in LogLine. A line of 300 characters
  // or more is taken as too long for a message and LastMessage is emptied, while a line of 299 is
  // still copied. strnlen keeps the count within the array.
  if (strnlen(LogLine, sizeof LogLine) < kLastMessageLineLimit) {
    CopySized(LastMessage, sizeof LastMessage, LogLine);
  } else {
    LastMessage[0] = '\0';
  }
  // Negative codes map directly to an API text, which is added on a new line. With LastError -93
  // the message ends with the text of code 93. Zero and positive codes add nothing here.
  if (LastError < 0) {
    AppendSized(LastMessage, sizeof LastMessage, "\n");
    char mapped[kAppendedTextMax + 1];
    MappedText(mapped);
    AppendSized(LastMessage, sizeof LastMessage, mapped);
  }
  return value;
}

// A lighter end for callers that have their own return value: it logs a printer error and hands
// the value through. For such an error the marks are kept for a later status request; with any
// other LastError they are cleared and nothing is logged.
int32_t LogPrinterError(int32_t value) {
  MuteCallLog = 0;
  ResumeDeviceThread();
  if (IsPrinterErrorCode(LastError)) {
    LogPrinterErrorRow();
  } else {
    ClearMarks();
  }
  return value;
}

// Puts the globals of this module back to their starting values so that tests do not depend on
// their order. The probe deadline is included because a pause begun in one test could keep the
// next from asking for the status.
void ResetResultMappingForTests() {
  LastError = 0;
  CurrentCommand = 0;
  LastMessage[0] = '\0';
  MuteCallLog = 0;
  ClearMarks();
  statusProbeDeadline = Deadline{};
}
