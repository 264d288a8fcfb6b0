// The texts the document capture shows for a printer error code 0 to 209.
#include "operations/settings/capture_error_texts.h"

// Maps a printer error code straight to the text the operator sees: the position in the array is
// the code, so an entry can change its wording but not its place. The document capture reads it in
// two ways. A negative reply's four digits are the index, so "0125" gives "IMPRESSORA: SEM PAPEL",
// and a printed reading that failed uses LastError when it is 1 to 209. Both check the range first
// and have their own text for other codes. The size comes from the header: one entry too many does
// not compile, while one too few leaves a null pointer at the end.
const char* const kCaptureErrorTexts[kCaptureErrorTextCount] = {
    "Ok!",  // 0
    "ERRO-OPERACAO NAO ENCERRADA",  // 1
    "ERRO-CANC: NAO HOUVE LANCAMENTO",  // 2
    "ERRO-CUPOM TOTALIZADO",  // 3
    "ERRO-CUPOM NAO TOTALIZADO",  // 4
    "ERRO-CUPOM TOTALIZADO",  // 5
    "ERRO-ITEM INEXISTE",  // 6
    "ERRO-ITEM JA CANCELADO!",  // 7
    "ERRO-VALOR INVALIDO",  // 8
    "Ja_Houve_Acrescimo_Item",  // 9
    "Nao_Houve_Acrescimo_Item",  // 10
    "ERRO-DESCONTO REPETIDO",  // 11
    "ERRO-NAO HOUVE DESCONTO ITEM",  // 12
    "ERRO-DESCONTO ITEM EXCEDENTE",  // 13
    "ERRO-JA HOUVE ACRESCIMO SUBTOTAL",  // 14
    "ERRO-NAO HOUVE ACRESCIMO SUBTOTAL",  // 15
    "ERRO-DESCONTO REPETIDO",  // 16
    "ERRO-NAO HOUVE DESCONTO SUBTOTAL",  // 17
    "ERRO-DESCONTO SUBTOTAL EXCEDENTE",  // 18
    "ERRO-CODIGO DA MODALIDADE INCORRETO",  // 19
    "Excede_Capacidade_Registros",  // 20
    "ERRO-INDICADOR TRIB. INVALIDO",  // 21
    "Nao_Permitido_Formatar",  // 22
    "ERRO- PARAMETROS DO COMANDO INVALIDOS",  // 23
    "Recuperando_MT",  // 24
    "ERRO-VALOR INVALIDO",  // 25
    "Falta_Parametro",  // 26
    "ERRO-DATA INFORMADA INVALIDA",  // 27
    "ERRO-HORA INVALIDA",  // 28
    "ERRO-COMANDO INVALIDO",  // 29
    "ERRO-TABELA CHEIA",  // 30
    "ERRO-FAIXA INVALIDA",  // 31
    "ERRO-CONFLITO SINAIS",  // 32
    "ERRO-SINAL INVALIDO",  // 33
    "ERRO-CDC TABELA CHEIA",  // 34
    "ERRO-COO NAO EXISTE",  // 35
    "ERRO-TIPO INVALIDO",  // 36
    "ERRO-RELATORIO NAO CADASTRADO",  // 37
    "ERRO-INSCRICAO MUNICIPAL JA EXISTE",  // 38
    "ERRO-USUARIO TABELA CHEIA",  // 39
    "Tabela Cheia! (40)",  // 40
    "Operacao_Nao_Cadastrada",  // 41
    "ERRO-QUANT X UNIT. DIFERENTE",  // 42
    "ERRO=ESTORNO VALOR EXCEDENTE",  // 43
    "Efetivado_Valor_Insuficente",  // 44
    "ERRO-Relogio_Ajuste_Anterior_Ultimo_Documento",  // 45
    "ERRO-Relogio_Ajuste_Anterior_Ultimo_Reinicio",  // 46
    "ERRO-Relogio_Ajuste_Anterior_Ultima_Reducao",  // 47
    "ERRO-Relogio_Avanco_Nao_Permitido",  // 48
    "ERRO-Relogio_Recuo_Nao_Permitido",  // 49
    "ERRO-CODIGO INVALIDO",  // 50
    "ERRO-ESTOURO TOTALIZADOR",  // 51
    "TEMPO ESGOTADO",  // 52
    "Impossibilita cancelamento!",  // 53
    "LMF_Mes",  // 54
    "Sair_Apos_1_Hora",  // 55
    "Iniciando_Intervencao",  // 56
    "Encerrando_Intervencao",  // 57
    "ERRO-COMANDO NAO PERMITIDO",  // 58
    "DIA ENCERRADO  !",  // 59
    "ENCERRAR O DIA !",  // 60
    "Intervencao_Tecnica",  // 61
    "Inativo",  // 62
    "Reserva2",  // 63
    "Reserva3",  // 64
    "Instalacao_Requer_MIT",  // 65
    "ERRO-CNPJ NAO EXISTE",  // 66
    "ERRO-REIMPRESSAO CONCLUIDA",  // 67
    "MF_Erro_Fisico_Gravacao",  // 68
    "ERRO-MODALIDADES NAO CADASTRADAS",  // 69
    "ERRO-S E M   CLICHE",  // 70
    "ERRO-NUMERO DO CAIXA NAO PROGRAMADO",  // 71
    "ERRO- S E M   TAXAS",  // 72
    "RELOG:ERRO-PROGRAMAR DATA/HORA",  // 73
    "ERRO-PROGRAMAR MOEDA",  // 74
    "ERRO-PROGRAMAR SIMBOLO CIFRAO",  // 75
    "ERRO-PROGRAMAR CODIFICACAO GT",  // 76
    "ERRO-CADASTRAR USUARIO",  // 77
    "Registro MF Corrompido! (78)",  // 78
    "Registro MF Corrompido! (79)",  // 79
    "ERRO-MF MEMORIA ESGOTADA",  // 80
    "ERRO-RELOGIO PARALIZADO",  // 81
    "ERRO-MT_inconsistente",  // 82
    "SB_Encontrada_Versao_Superior",  // 83
    "MFD_Nao_Inicializada",  // 84
    "MF_Nao_Inicializada",  // 85
    "MF_Erro_de_Assinatura",  // 86
    "Leiaute_Nao_Programado",  // 87
    "MFD_Erro_de_Assinatura",  // 88
    "Erro_MFD_Read_in_Process",  // 89
    "Erro_MFD_Write_in_Process",  // 90
    "Erro_MFD_Power_Up",  // 91
    "ERRO-SEGUNDA VIA EMITIDA OU INEXISTENTE",  // 92
    "ERRO-CCD_JA EMITIDO",  // 93
    "ERRO-QUANTIDADE DE PARCELAS INVALIDA",  // 94
    "CCD_Transacao_Concluida",  // 95
    "ERRO-ESTORNAR CCD ANTES DE CANC CUPOM",  // 96
    "Host_Invalido",  // 97
    "Aguardando_Operador",  // 98
    "Aguardando_Confirmacao",  // 99
    "Falha_Instalacao_MFD",  // 100
    "Modelo_Incompativel",  // 101
    "MFDNaoInstalada",  // 102
    "Inserir Cheque (Frente)",  // 103
    "Inserir Cheque (Verso)",  // 104
    "Inserir Cheque",  // 105
    "CadastramentoRequerNovaMFD",  // 106
    "LendoPapel",  // 107
    "RemoverFolhaSolta",  // 108
    "MICRInserirCheque",  // 109
    "LendoCMC7",  // 110
    "LendoE13B",  // 111
    "MICRNaoDetectado",  // 112
    "MICRErroReconhecimento",  // 113
    "MICRErroTamanhoCheque",  // 114
    "MICRErroDuranteProcessamento",  // 115
    "MICRTampaFoiAberta",  // 116
    "MICRFonteInvalida",  // 117
    "DIPSW_TMH6000",  // 118
    "ERRO-PROGRAMAR CASAS DEC./ DESC ISS",  // 119
    "ErroRegistroMFD",  // 120
    "IMPRESSORA: Erro Mecanico",  // 121
    "IMPRESSORA: Erro Guilhotina",  // 122
    "IMPRESSORA: Recoverable Error",  // 123
    "IMPRESSORA: Tampa está Aberta",  // 124
    "IMPRESSORA: SEM PAPEL",  // 125
    "IMPRESSORA: Avançando Papel",  // 126
    "IMPRESSORA: Trocar Bobina de Papel",  // 127
    "IMPRESSORA: Erro de Comunicação",  // 128
    "SB_Tabela_Cheia",  // 129
    "REDUCAO NAO EMITIDA",  // 130
    "TOTALIZADOR DESABILITADO",  // 131
    "ERRO-MFD_ESGOTADA",  // 132
    "Habilitando_Intervencao",  // 133
    "LeituraAbortada",  // 134
    "Cupom_Adicional_Ja_Emitido",  // 135
    "Informado CDC invalido",  // 136
    "CARACTER Invalido! (137)",  // 137
    "MFErroEnderecamento",  // 138
    "LPT1CabecaTermicaLevantada",  // 139
    "LPT1CabecaTermicaTemperaturaElevada",  // 140
    "LPT1CabecaTermicaTensaoInadequada",  // 141
    "CodigoBarrarsCaracterInvalido",  // 142
    "RecuperacaoTabela",  // 143
    "CompilacaoTabelas",  // 144
    "MF_NaoConectada",  // 145
    "MFDProdutosEsgotada",  // 146
    "MFFalhaLeitura",  // 147
    "ErroDeCompressao",  // 148
    "DescontoISSQNDesabilitado",  // 149
    "FalhaDeInstalacaoDoFirmware",  // 150
    "RZDivergenciaRelogio",  // 151
    "Codificacao Invalida!",  // 152
    "SENHA Inválida",  // 153
    "CNPJ_Caracter_Invalido",  // 154
    "Informar_IE",  // 155
    "MICRNaoInstalado",  // 156
    "PreenchimentoChequeNaoDisponivel",  // 157
    "InserirCheque",  // 158
    "ChequePreenchendo",  // 159
    "Erro de Comunicacao! Verifique o ECF.",  // 160
    "",  // 161
    "",  // 162
    "",  // 163
    "",  // 164
    "",  // 165
    "",  // 166
    "",  // 167
    "",  // 168
    "",  // 169
    "Codigo Barras Tipo Nao Disponivel",  // 170
    "Abortado!",  // 171
    "Abortado!",  // 172
    "MFRegistroParametros Corrompido",  // 173
    "Esgotamento Registros CNPJ",  // 174
    "Esgotamento Registros IM",  // 175
    "Esgotamento Registros Usuario",  // 176
    "Esgotamento Registros Cessacao Uso",  // 177
    "Esgotamento Registros MFD",  // 178
    "Esgotamento Registros CodificacaoGT",  // 179
    "Esgotamento Registros Parametros ECF",  // 180
    "MFD Nao Conectada",  // 181
    "MFD Registro Instalacao Corrompido",  // 182
    "MFD Versao Incompativel",  // 183
    "MFD Conexao Berco",  // 184
    "MFD Registro Usuario Corrompido",  // 185
    "MFD Somente Leitura",  // 186
    "Conectar",  // 187
    "MFD: ECF incompativel!",  // 188
    "Registro de instalacao MFD corrompido",  // 189
    "Nenhuma MFD instalada!",  // 190
    "MFD sem usuario",  // 191
    "VerificarMFD2",  // 192
    "FalhaRecepcao",  // 193
    "MF MFD Ja Registrada",  // 194
    "Enviando o logotipo...",  // 195
    "Dimensões invalida",  // 196
    "Erro no envio do logotipo",  // 197
    "Processando Imagem",  // 198
    "Informar Simbolo Moeda",  // 199
    "Lendo MICR",  // 200
    "Erro Preco Unitario",  // 201
    "Cliente já identificado",  // 202
    "Erro na especificação do logotipo",  // 203
    "Operação indisponível!",  // 204
    "Autenticação abortada",  // 205
    "Inserir o documento",  // 206
    "Aguarde",  // 207
    "Esgotado o limite de repetições!",  // 208
    "Erro na verificação dos argumentos!",  // 209
};
