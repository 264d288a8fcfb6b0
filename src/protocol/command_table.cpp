// The printer command table: titles and short names by printer command number.
#include "protocol/command_table.h"

#include <cstring>

// Turns a command number into its two texts, with the number itself as the index. The digits
// inside a title take no part in the lookup, so row order alone ties a text to its command: 25
// finds "25-Imprimir Texto Não-Fiscal" because that is the twenty-sixth row. A row inserted or
// removed in the middle would shift the texts of the numbers after it. Both lookup functions hand
// out pointers into these literals, which last as long as the program, so a caller may keep them
// and must not free them. The last row holds nulls and answers like a number outside the table.
const CommandTableEntry kCommandTable[kCommandTableSize] = {
    {"", ""},
    {"01-Abrir Cupom Fiscal", "Abertura de Cupom Fiscal"},
    {"02-Registrar Item em Cupom Fiscal", "Registrando Item em Cupom Fiscal"},
    {"03-Aplicar Acréscimo Sobre Item", "Acréscimo sobre Item"},
    {"04-Aplicar Desconto Sobre Item", "Desconto sobre Item"},
    {"05-Cancelar Item", "Cancelamento de Item"},
    {"06-Registrar Pagamento", "Registro de Pagamento"},
    {"07-Encerrar Emissão", "Encerrando Emissão"},
    {"08-Cancelar Emissão", "Cancelamento"},
    {"09-Autenticar", "Autenticação"},
    {"10-Imprimir Código de Barras", "Impressão de Código de Barras"},
    {"11-Abrir Gaveta", "Abertura de Gaveta"},
    {"12-Registrar: Nome, C.P.F. e Endereço do Consumidor", "Dados do cliente"},
    {"13-Emitir Documento de Estorno de Meio de Pagamento", "Estorno de Pagamento"},
    {"14-Preencher Cheque", "Preenchimento de Cheque"},
    {"15-Emitir Leitura X", "Emissão de Leitura X"},
    {"16-Emitir Documento de Redução Z", "Emissão de Redução Z"},
    {"17-Emitir Leitura da Memória Fiscal (Por Faixa de CRZ)", "Leitura da Memória Fiscal"},
    {"18-Emitir Leitura da Memória Fiscal (Por Faixa de Data)", "Leitura da Memória Fiscal"},
    {"19-Emitir Leitura de Parâmetros", "Leitura de Parâmetros"},
    {"20-Abrir Comprovante Não-Fiscal", "Abertura de Comprovante Não Fiscal"},
    {"21-Registrar Operação Não-Fiscal", "Registro de Operação Não Fiscal"},
    {"22-Programar Caracteres de Codificação do GT", "Programação - Codificação do GT"},
    {"23-Ajustar o Relógio", "Ajuste do Relógio"},
    {"24-Reconhecimento de Caracteres Magnéticos", "MICR (CMC7)"},
    {"25-Imprimir Texto Não-Fiscal", "Texto Não Fiscal"},
    {"26-Emitir Cupom Adicional", "Cupom Adicional"},
    {"27-Reimprimir", "Reimpressao"},
    {"28-Emitir 2ª Via", "2ª Via"},
    {"29-Programar Parâmetros de Operação do ECF", "Programetros operacionais"},
    {"30-Parâmetros de Cabeçalho/Rodapé", "Programação"},
    {"31-Razão Social, Nome Fantasia e Endereço do Usuário", "Programando o clichê"},
    {"32-Programar Aliquota", "Programando alíqüotas"},
    {"33-Gravar Dados de Identificação do Usuário", "Gravação do Usuário"},
    {"34-Status", ""},
    {"35-Entrada/Saida de Horário de Verão", "Entrada/Saída Horário verão"},
    {"36-Programar Meios de Pagamento", "Programando meios de pagamento"},
    {"37-Programar Operação Não-Fiscais", "Programando operações não-fiscais"},
    {"38-Programação de Leiautes de Cheque", "Programando leiaute de cheque"},
    {"39-Conexão do Aplicativo Externo", "Conexão"},
    {"40-Desconexão do Aplicativo Externo", "Desconexão"},
    {"41-Zera/Restaurar Tabela de Leiautes (Cheque)", "Zera/Restaura tabela de cheques"},
    {"42-Programar Título de Relatório Gerencial", "Programando Relatórios Gerenciais"},
    {"43-Abrir Relatório Gerencial", "Abertura de Relatório Gerencial"},
    {"44-Reprodução da Fita Detalhe (Seleção por Faixa de COO)", "Reprodução da Fita-Detalhe"},
    {"45-Reprodução da Detalhe (Seleção por Faixa de Data)", "Reprodução da Fita-Detalhe"},
    {"46-Avançar Papel de Bobina", "Avanço de Papel"},
    {"47-Cancelar o Preenchimento do Cheque/MICR", "Ejetando Cheque"},
    {"", "Procedimento interno"},
    {"49-Inicializar Novo Dispositivo de MFD", "Comando desconhecido!"},
    {"50-Abrir Comprovante de Crédito de Débito", "Emissão de Comprovante de Crédito de Débito"},
    {"51-Abrir Comprovante de Crédito ou Débito - Reimpressão", "Reimpressão do Comprovante"},
    {"52-Abrir Comprovante de Estorno", "Emissão do Comprovante de Estorno"},
    {"53-Abrir Comprovante de Estorno - Reimpressão", "Reimpressão do Comprovante de Estorno"},
    {"54-Aplicar Acréscimo Sobre Subtotal", "Acréscimo em Subtotal"},
    {"55-Aplicar Desconto Sobre Subtotal", "Desconto em Subtotal"},
    {"56-Registrar Nome do Operador", "Programando Operador"},
    {"", "Intervenção Técnica"},
    {"58-Habilitar/Desabilitar Totalizadores Não-Tributados", "Programação dos totalizadores não tributados"},
    {"59-Imprimir Logotipo do Usuário", "Programando o Logotipo"},
    {"60-Gravar Logotipo do Usuário", "Gravação do Logotipo"},
    {"61-Excluir Logotipo do Usuário", "Excluindo o Logotipo"},
    {"62-Acionar Guilhotina", "Acionamento da guilhotina"},
    {"", "Recuperação da MF (Instalação do 2º berço)"},
    {"64-Totalizar Documento", "Totalizando"},
    {"65-Leitura de registros de redução da MF", "Leitura de registro de redução Z da MF"},
    {"66-Alteração da velocidade de comunicação do ECF", "Alteração da velocidade de comunicação do ECF"},
    {"67-Alteração dos parâmetros de configuração da impressora", "Alteração das opções do menu do ECF"},
    {"68-Cancelamento de acréscimo ou desconto aplicado em subtotal",
     "Cancelamento de acréscimo ou desconto aplicado em subtotal"},
    {"69-Cancelamento de acréscimo ou desconto aplicado sobre item",
     "Cancelamento de acréscimo ou desconto aplicado sobre item"},
    {nullptr, nullptr},
};

// Titles are "NN-" followed by the title proper; an empty title entry gives the empty text.
constexpr size_t kTitleHead = 3;

// Gives a pointer into the stored title, moved past the number and its hyphen, not a copy. Null
// and the empty text are different answers: null means that the number has no texts, while 48, 57
// and 63 have a short name but an empty title. Entry 34 is the reverse, with a title and an empty
// short name.
const char* CommandTitle(uint16_t n) {
  // n is unsigned, so this one comparison covers both ends of the range: a caller's -1 arrives as
  // 65535 and gives null. It has to come before the table is indexed.
  if (n >= kCommandTableSize) return nullptr;
  const char* title = kCommandTable[n].title;
  // Row 70 passes the range check but holds a null, which strlen must not be given.
  if (title == nullptr) return nullptr;
  // Skipping three characters of an empty title would point beyond its terminator, so a text
  // shorter than the head yields the empty text instead. "34-Status" gives "Status". The head is
  // plain ASCII, one byte a character, so the skip cannot land inside an accented letter even
  // where such letters take several bytes.
  return std::strlen(title) >= kTitleHead ? title + kTitleHead : "";
}

// Short names carry no number and are returned as stored, so 0 and 34 give the empty text. Row 70
// needs no test of its own, because its stored null is already the answer for a number without an
// entry.
const char* CommandShortName(uint16_t n) {
  return n < kCommandTableSize ? kCommandTable[n].shortName : nullptr;
}
