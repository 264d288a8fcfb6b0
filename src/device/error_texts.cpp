// The error texts of the device: the condition texts of codes 0..317, the library codes' texts,
// the technical-assistance message, and the synthetic refusal of a library error.
#include "device/error_texts.h"

#include <cstring>
#include <initializer_list>

#include "protocol/command_base.h"
#include "protocol/command_table.h"
#include "protocol/printer_error_table.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

// Turns numeric error codes into text and records a failed command as if the device itself had
// refused it. The constructor spreads the sparse rows below into a pointer table indexed by code,
// ErrorText reads that table, and ReplaceText redirects an entry to a caller's wording. SetError
// passes the current link to SetCommandError, which stores any custom text first, then fills the
// context's status fields, builds a reply in its reply buffer and finally informs the host if a
// hook is present. The replaced texts belong to the ErrorTexts object, so a wording given with one
// command also serves later lookups of that code.
const ConditionText kConditionTexts[] = {
    {1, "Há outro documento em emissão!"},
    {2, "Já foi efetuado o cancelamento!"},
    {3, "Pagamento já efetuado"},
    {4, "Pagamento não concluido!"},
    {5, "Documento totalizado!"},
    {6, "Item inválido!"},
    {7, "Item cancelado!"},
    {8, "Total nulo"},
    {9, "Já houve acréscimo aplicado sobre o item indicado!"},
    {10, "Não houve acréscimo sobre o item indicado!"},
    {11, "Já houve desconto aplicado sobre o item indicado!"},
    {12, "Não houve desconto sobre o item indicado!"},
    {13, "O valor do desconto excede o valor do total do item"},
    {14, "Já houve acréscimo!"},
    {15, "Não houve acréscimo aplicado sobre o subtotal!"},
    {16, "Já houve desconto!"},
    {17, "Não houve desconto aplicado sobre o subtotal!"},
    {18, "O valor do desconto excedente total do cupom!"},
    {19, "Indicado meio de pagamento não cadastrado!"},
    {20, "Esgotada a capacidade de registro de itens!"},
    {21, "Alíqüota não programada!"},
    {22, "Não é permitido alterar o fonte ou o estilo da impressão!"},
    {23, "Erro de Sintaxe!"},
    {25, "Valor nulo!"},
    {26, "Faltam parâmetros!"},
    {27, "Data inválida!"},
    {28, "Hora inválida!"},
    {29, "Comando desconhecido!"},
    {30, "Tabela cheia!"},
    {31, "Faixa inválida!"},
    {32, "Ja cadastrada operação com diferença de sinal!"},
    {33, "Diferença de sinal!"},
    {34, "Esgotada a capacidade da tabela de registros de operação de crédito ou débito"},
    {35, "Operação inexistente!"},
    {36, "Classificação do meio de pagamento inválida!"},
    {37, "Título não cadastrado!"},
    {40, "Iniciando o movimento..."},
    {41, "Operação não cadastrada!"},
    {42, "Valor total item execede 11 dígitos!"},
    {43, "O valor do estorno execede a soma dos pagamentos registrados no meio indicado!"},
    {44, "O valor efetivado é insuficiente para o pagamento!"},
    {48, "Avanço não permitido"},
    {49, "Recuo não permitido"},
    {50, "Informar o código do produto!"},
    {51, "Excedeu a capacidade do totalizador"},
    {52, "Tempo esgotado!"},
    {53, "Não seria possível o cancelamento da operação!"},
    {54, "Emitindo leitura referente ao período mensal de operação..."},
    {55, "Sair após 1 hora"},
    {56, "Iniciando o modo de intervenção técnica..."},
    {57, "Encerrando o modo de intervenção técnica..."},
    {58, "Operação inválida!"},
    {59, "Dia já encerrado!"},
    {60, "Efetuar redução!"},
    {61, "Intervenção Técnica!"},
    {62, "ECF Inativo!"},
    {67, "Já houve reimpressão!"},
    {74, "Remova o cheque ou documento inserido na estação de folha solta!"},
    {80, "Memória fiscal esgotada!"},
    {87, "Leiaute não programado!"},
    {92, "Já emitida a 2ª Via!"},
    {93, "Limitado em até 24 parcelas!"},
    {94, "Número de parcela incorreto!"},
    {95, "Valor decimal inválido!"},
    {96,
     "Antes de efetuar o cancelamento devem ser estornados os comprovantes de crédito ou débito emitidos!"},
    {98, "Aguarde o processamento..."},
    {99, "Confirme a operação pressionado um dos botões no painel traseiro."},
    {103, "Inserir o cheque para o preenchimento - frente."},
    {104, "Inserir o cheque para o preenchimento - verso."},
    {105, "Inserir o cheque para o preenchimento."},
    {107, "Aguarde..."},
    {109, "Inserir cheque!"},
    {112, "Não detectado!"},
    {113, "Erro de reconhecimento!"},
    {114, "Erro na extensão do cheque!"},
    {115, "Erro durante o processamento!"},
    {116, "Processamento interrompido!"},
    {117, "Fonte não disponível!"},
    {120, "Erro de gravação no dispositivo de memória de fita-detalhe!"},
    {121, "Verifique a impressora!"},
    {122, "Verifique a guilhotina!"},
    {123, "Impressora em estado de erro recuperável!"},
    {124, "Feche a tampa da impressora!"},
    {125, "Sem papel!"},
    {126, "Avançando papel..."},
    {127, "Troque a bobina de papel!"},
    {128, "Erro de comunicação com o mecanismo de impressão!"},
    {130, "Comando inválido: Não foi emitida a redução!"},
    {131, "Totalizador não habilitado!"},
    {132, "Esgotada a capacidade do dispositivo de memória de fita-detalhe."},
    {133, "Efetuando redução..."},
    {134, "Transmissão interrompida!"},
    {135, "Já foi emitido o Cupom Adicional!"},
    {136, "Indicado CDC inválido"},
    {137, "Caracteres inválidos!"},
    {139, "Cabeça de térmica levantada!"},
    {140, "Temperatura elevada!"},
    {141, "Tensão inadequada!"},
    {142, "Caracter inválido!"},
    {148, "Quantidade inválida!"},
    {149, "Não habilitada a operação de desconto em itens tributados por ISSQN!"},
    {151, "Divergência de relógio!"},
    {156, "Função de reconhecimento de caracteres magnéticos indisponível!"},
    {157, "Função de preenchimento de cheque indisponível!"},
    {159, "Preenchendo..."},
    {160, "Não há acréscimo ou desconto aplicado sobre o item"},
    {161, "Não há acréscimo ou desconto aplicado sobre o subtotal"},
    {162, "Não cancelada a operação de acréscimo aplicada após o desconto"},
    {163, "Não cancelada a operação de desconto aplicada após o acréscimo"},
    {164, "Não cancelada a operação de acréscimo aplicada após o desconto"},
    {165, "Não cancelada a operação de desconto aplicada após o acréscimo"},
    {166, "O mecanismo de impressão detectado não pertence a este modelo de ECF"},
    {170, "Não disponivel a impressão do tipo de código indicado!"},
    {171, "Falha no acionamento do dispositivo de reconhecimento de caracteres magnéticos!"},
    {172, "Preechimento de cheque concluído!"},
    {193, "Falha de recepcao na leitura de informações da impressora!"},
    {195, "Enviando o logotipo..."},
    {196, "Dimensões da imagem inválida!"},
    {197, "Falha no envio da imagem"},
    {198, "Processando..."},
    {200, "Efetuando reconhecimento..."},
    {201, "Preço unitário inválido!"},
    {202, "Já impresso dados identificação do consumidor!"},
    {203, "Erro no formato do logotipo"},
    {204, "Função de autenticação indisponível!"},
    {205, "Autenticação cancelada!"},
    {206, "Inserir documento para autenticação!"},
    {207, "Autenticando..."},
    {208, "Limite de 5 autenticações!"},
    {209, "Erro nos parâmetros do comando de repetição!"},
    {215, "Centavos não habilitado!"},
    {216, "Verifique o relogio"},
    {217, "Processando dados da MFD..."},
    {220, "Imprimindo informações fiscais, aguarde..."},
    {221, "Remova o jumper JP1!"},
    {226, "EMP Erro No Estorno de CDC"},
    {229, "Não foi efetuado registro de recebimento no meio indicado!"},
    {231, "Mecanismo de impressão sem CTS"},
    {232, "Comprovante já estornado!"},
    {233, "Comando de Redução Z rejeitado!"},
    {234, "Indicados os meios meios para efetivação e estorno!"},
    {238, "Faça nova intervenção técnica!"},
    {239, "Título inválido!"},
    {243, "Redução não encontrada!"},
    {244, "Registro de redução corrompido!"},
    {247, "Gabinete violado!"},
    {248, "Jumper JP1 indevidamente removido!"},
    {249, "Inscrição Municipal não cadastrada!"},
    {250, "CNPJ não cadastrado!"},
    {251, "Totalizadores de ICMS desabilitados!"},
    {252, "**LPT1: FALHA DE COMUNICACAO"},
    {253, "Autenticacao invalida!"},
    {254, "Usuario nao autenticado!"},
    {255, "Autorizacao invalida!"},
    {256, "Expirou a validade!"},
    {257, "EMISSAO NAO AUTORIZADA PELO FISCO!"},
    {258, "EMISSAO CUPONS NAO AUTORIZADA PELO FISCO!"},
    {259, "FALHA DE COMANDO (BLD)!"},
    {260, "BLOQUEIO DEFINITIVO (BLD)!"},
    {261, "CNPJ/CPF INVALIDO!"},
    {262, "FAIXA DE DATA INVALIDA!"},
    {263, "FAIXA DE COO INVALIDA!"},
    {264, "FAIXA DE CRZ INVALIDA!"},
    {265, "COMANDO ACEITO APENAS EM MIT!"},
    {266, "INFORMAR UF!"},
    {267, "INFORMAR CODIGO DO MUNICIPIO!"},
    {268, "REGISTROS DA MF EM ESGOTAMENTO!"},
    {269, "IP INVALIDO!"},
    {270, "MASCARA INVALIDA!"},
    {271, "Gateway INVALIDO!"},
    {272, "PORTA INVALIDA!"},
    {273, "FALHA NA PROGRAMACAO DO CERTIFICADO!"},
    {274, "ERRO DO CERTIFICADO DIGITAL (x509)!"},
    {275, "EXPIROU PRAZO DE VALIDADE DO CERTIFICADO"},
    {276, "DATA ATUAL E' INFERIOR A DATA DE INICIO DA VALIDADE"},
    {277, "QUEDA DA INTERFACE ETHERNET DO ECF."},
    {278, "ECF NAO CONSEGUIU OBTER ENDERECO IP."},
    {279, "ECF NAO CONSEGUIU SE CONECTAR ao IP REMOTO."},
    {280, "CONEXAO COM SERVIDOR ESTAVA ATIVA E CAIU"},
    {281, "ALGUM MOTIVO INTERNO AO ECF IMPEDIU O ENVIO DA MENSAGEM."},
    {282, "MENSAGEM RECEBIDA ESTA' FORA DOS PADROES DO PROTOCOLO TCP."},
    {283, "SERVIDOR NAO RESPONDEU A SOLICITACAO EM TEMPO HABIL."},
    {284, "FORMATO PADRAO DO CERTIFICADO DO SERVIDOR INVALIDO."},
    {285, "FORMATO PADRAO DO CERTIFICADO DE CONFIANCA INVALIDO."},
    {286, "AO TENTAR CONECTAR, ECF VERIFICOU QUE NAO FOI CONFIGURADO CERTIFICADO DE CONFIANCA."},
    {287, "NO PROCESSO DE AUTENTICACAO POR RECEBER MENSAGEM DESCONHECIDA."},
    {288, "CERTIFICADO RECEBIDO DO SERVIDOR NAO E' CONFIAVEL."},
    {289, "NAO FOI RECEBIDO CERTIFICADO DO SERVIDOR."},
    {290, "OCORREU FALHA NA AUTENTICACAO DA CONEXAO."},
    {291, "FUNCIONALIDADE SOLICITADA NAO IMPLEMENTADA."},
    {292, "NAO FOI POSSIVEL TROCAR CHAVES NA AUTENTICACAO"},
    {293, "ECF não consegue iniciar a comunicação com o servidor."},
    {294, "ECF NAO RECEBE RESPOSTA DO SERVIDOR."},
    {295, "ECF RECEBEU MENSAGEM INVALIDA."},
    {296, "CONEXAO COM SERVIDOR ESTAVA ATIVA, MAS O SERIVODR NAO RESPONDE MAIS"},
    {297, "IE  NAO PROGRAMADA! (Desabilitada a programação dos totalizadores de ICMS)"},
    {298, "AUTORIZACAO INVALIDA! PROGRAMAR A CHAVE PUBLICA DO FISCO."},
    {299, "CDC-SEQUENCIA DE EMISSAO INVALIDA!"},
    {300, "CUPOM NAO ENCONTRADO"},
    {301, "ERRO - COO INVALIDO"},
    {302, "ERRO - FALHA DE GRAVACAO EM ARQUIVO!"},
    {303, "ERRO - URL INVALIDA!"},
    {304, "ERRO - CHAVE DO FISCO INVALIDA (PROG/EXCLUIR CHAVE)"},
    {305, "ERRO - COMANDO NAO PERMITIDO"},
    {306, "ERRO - SEM ACESSO LOCAL"},
    {307, "ERRO - SEM ACESSO REMOTO"},
    {308, "ERRO - OPERACAO INVALIDA"},
    {309, "ERRO - CARACTER CONTROLE  INVALIDO PROTOCOLO (SEQ)"},
    {310, "ERRO - CHECKSUM DO PROTOCOLO INCORRETO"},
    {311, "ERRO - FALHA DE GRAVACAO EM ARQUIVO"},
    {312, "ERRO - FALHA DE MONTAGEM DO PEN DRIVE"},
    {313, "ERRO - NUMERO INVALIDO DE PARCELAS"},
    {314, "ERRO - FALHA NA TROCA DE CERTIFICADO COM SERVIDOR"},
    {315, "ERRO - AUTORIZACAO MIL/MIT NAO VIGORA NESTA DATA"},
    {316, "ERRO - AJUSTE INFERIOR A DATA E HORARIO DA ULT ATIVACAO"},
    {317, "ERRO - RECIBO TRANSMISSAO (RTD) INVALIDO"},
};
// Taken from the array itself, so adding a row needs no change here. The row's code must still be
// below kConditionCodeCount, because the constructor uses it as an index without a check.
const int kConditionTextCount = static_cast<int>(sizeof(kConditionTexts) / sizeof(kConditionTexts[0]));

namespace {

// Used for codes that have a printer-error entry but no text of their own. It takes exactly one
// int, the code: 24 would end the message with "(Cod. de defeito: 24)".
constexpr char kAssistanceFormat[] = "Chame a assistência técnica! (Cod. de defeito: %d)";
// The synthetic refusal: sequence character, command number, '-', code, the printer state
// letter ('A' connected, 'E' not) and the fiscal state letter; then five status bytes with no
// flag set.
constexpr char kRefusalFormat[] = "%c%02d-%04d%cA";
// Both the fill of the status bytes and the reported reply length use this count, so they stay in
// step.
constexpr int kStatusByteCount = 5;
// Only the top bit is set. The byte is not zero, so the status bytes do not end the reply early
// when it is read as a C string.
constexpr char kEmptyStatusByte = '\x80';
// Sequence characters below this one are not printable: the refusal then carries '*'.
constexpr uint16_t kFirstSequenceChar = 32;
// Also stands in for kNoExpectedSequence, which is not a character at all.
constexpr char kAnySequence = '*';
// This value lies above kFirstSequenceChar, so the lower-bound test alone would accept it and the
// cast to char would put byte 0xFF at the head of the reply.
constexpr uint16_t kNoExpectedSequence = 0xFFFF;

}  // namespace

// Builds the lookup table in two passes, blank first and then the known texts. The trailing
// parentheses after the array new zero the custom texts, so they start out as empty strings.
ErrorTexts::ErrorTexts() : errorTextBuffer{}, texts_{}, custom_(new CustomText[kConditionCodeCount]()) {
  // Codes without a row, such as 0 or 24, keep this empty string. The entries are therefore not
  // null, and ErrorText can read the first character without a null test.
  for (int i = 0; i < kConditionCodeCount; ++i) texts_[i] = "";
  // The pointers refer to the static table, so no text is copied. If two rows shared a code, the
  // later one would win.
  for (int i = 0; i < kConditionTextCount; ++i) texts_[kConditionTexts[i].code] = kConditionTexts[i].text;
}

// Looks in order for a library text, a table text, the assistance message and finally an empty
// string. The assistance message sits in the shared errorTextBuffer and the next such message
// overwrites it, so a caller that keeps the text must copy it.
const char* ErrorTexts::ErrorText(int16_t code) {
  // Comes before the range test, so a library code gets its text even when it lies outside the
  // table. It also means that a replaced text has no effect on a code that IsLibraryCode accepts.
  if (IsLibraryCode(code)) return LibraryCodeText(code);
  // Guards the index below: int16_t can be negative or reach past the last entry.
  if (code < 0 || code >= kConditionCodeCount) return "";
  // An empty entry means "no text known", not a valid blank text, so the search goes on to the
  // printer errors.
  if (texts_[code][0] != '\0') return texts_[code];
  if (FindFirstPrinterError(code) != nullptr) {
    FormatText(errorTextBuffer, sizeof(errorTextBuffer), kAssistanceFormat, static_cast<int>(code));
    return errorTextBuffer;
  }
  return "";
}

// Points the entry for a code at this object's own copy of the text. Nothing here puts the
// built-in text back, so the replacement lasts until another one is given.
void ErrorTexts::ReplaceText(int16_t code, const char* text) {
  // An empty text is ignored and does not clear the entry, so a blank argument leaves the present
  // wording in place.
  if (text == nullptr || text[0] == '\0' || code < 0 || code >= kConditionCodeCount) return;
  // The limit is one below the buffer size, which leaves a byte for the terminator. Copying means
  // the entry does not depend on how long the caller's string lives.
  CopyBounded(custom_[code].text, text, kCustomTextSize - 1);
  texts_[code] = custom_[code].text;
}

// Marks a command as failed and leaves in its context the reply a refusing device would have sent.
// It returns the code unchanged, so a caller can report and return the error in one statement.
int16_t ErrorTexts::SetCommandError(ErrorReplyHost& device, CommandBase* context, int16_t code,
                                    const char* text) {
  // Code 0 records nothing and clears nothing, so an error already held by the context stays
  // there. Without a context there is nowhere to record, and the code is just handed back.
  if (code == 0 || context == nullptr) return code;
  // Must run before the ErrorText call below, so that the status text already shows the custom
  // wording. A code outside the table still records the error, but its custom text is dropped.
  if (text != nullptr && text[0] != '\0' && code >= 0 && code < kConditionCodeCount) {
    CopyBounded(context->customErrorText, text, kCustomTextSize - 1);
    ReplaceText(code, text);
  }

  // The conversion to unsigned wraps negative codes: -5 is stored as 65531. The reply text further
  // down prints the signed code instead.
  context->statusCode = static_cast<uint16_t>(code);
  // The context gets its own copy, because the pointer from ErrorText may lead to a buffer that a
  // later error overwrites.
  CopyText(context->statusText, static_cast<int32_t>(sizeof(context->statusText)), "ISO-8859-1",
           device.TextEncodingName(), ErrorText(code));
  // No real reply is to be waited for, since the refusal built below takes its place.
  context->awaitingReply = 0;
  context->errorRecorded = 1;
  // The context may be neither of the two links, so both are cleared as well. Either can be null.
  for (CommandBase* link : {device.LinkA(), device.LinkB()}) {
    if (link != nullptr) link->awaitingReply = 0;
  }

  // A context that expects no sequence (0xFFFF) answers with the any-sequence mark.
  const bool sequenced = context->expectedSequence >= kFirstSequenceChar && context->expectedSequence != kNoExpectedSequence;
  // An expected sequence of 65 gives 'A', while 10 and 0xFFFF both give '*'.
  const char sequence = static_cast<char>(sequenced ? context->expectedSequence : kAnySequence);
  // The status bytes will overwrite the terminator that ends the formatted head. Clearing the
  // whole buffer first leaves a zero after them.
  std::memset(context->replyText, 0, sizeof(context->replyText));
  FormatText(context->replyText, sizeof(context->replyText), kRefusalFormat, sequence,
             static_cast<int>(context->pendingCommand), static_cast<int>(code),
             device.IsPrinterConnected() ? 'A' : 'E');
  // Must be measured before the status bytes are added. Sequence 'A', command 5 and code 23 on a
  // connected printer give "A05-0023AA", so head is 10 and the full length is 15. The buffer has
  // to hold the head, the five bytes and a terminator.
  const size_t head = std::strlen(context->replyText);
  std::memset(context->replyText + head, kEmptyStatusByte, kStatusByteCount);
  const int32_t length = static_cast<int32_t>(head) + kStatusByteCount;

  // Without a hook the refusal stays in the context and the host is told nothing.
  if (device.HasReplyHook()) {
    // The lookup can yield null for a command without a short name, and an empty string is passed
    // on instead.
    const char* shortName = CommandShortName(context->pendingCommand);
    device.StoreRefusalReply(context->pendingCommand, shortName != nullptr ? shortName : "",
                             context->statusCode);
    // A refusal on link A is stored but not passed to the user hook. The call comes last, when the
    // context's status and reply are complete.
    if (context != device.LinkA()) device.CallUserHook(context->replyText, length);
  }
  return code;
}

// If there is no current link, SetCommandError receives null and returns the code without
// recording it or keeping the text.
int16_t ErrorTexts::SetError(ErrorReplyHost& device, int16_t code, const char* text) {
  return SetCommandError(device, device.CurrentLink(), code, text);
}
