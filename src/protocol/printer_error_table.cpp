// The printer error table transcribed row by row, its lookups and the document-station code.
#include "protocol/printer_error_table.h"

const PrinterErrorRow PrinterErrorTable[kPrinterErrorRowCount] = {
    {45, "O ajuste é inferior ao conjunto data e hora de emissão do último documento!", 1, 1},
    {46, "O ajuste é inferior ao conjunto data e hora de gravação do último CRO!", 1, 1},
    {47, "O ajuste é inferior ao conjunto data e hora de gravação da última redução!", 1, 1},
    {73, "O relógio precisa ser ajustado!", 1, 1},
    {81, "O relógio não esta funcionado!", 1, 1},
    {216, "Confirme o ajuste do relógio!", 1, 1},
    {219, "Faça o ajuste do relógio de modo progressivo!", 1, 0},
    {84, "O número de serie do dispositivo de MFD não está gravado!", 2, 1},
    {85, "O número de serie do ECF (registrado na MF) não está gravado!", 2, 1},
    {190, "Nenhum dispositivo de MFD está vinculado ao dispositivo de MF!", 2, 1},
    {65, "O software básico não está registrado no dispositivo de MF!", 2, 1},
    {102, "Novo dispositivo de MFD instalado!", 2, 1},
    {101, "O dispositivo de MF e o software básico não se destinam ao mesmo modelo de ECF!", 2, 1},
    {194, "O N/S do dispositivo de MFD já foi registrado uma vez na MF e não pode ser repetido!", 2, 1},
    {77, "Usuário não cadastrado na MF!", 2, 1},
    {83, "Já há versão superior do software básico registrada na MF!", 2, 1},
    {188, "O dispositivo de MFD e o software básico não se destinam ao mesmo modelo de ECF!", 2, 1},
    {147, "Os dados da MF conetada não podem ser processados pela versão do SB!", 2, 1},
    {183, "Os dados da MFD conetada não podem ser processados pela versão do SB!", 2, 1},
    {210, "Os números de fabricação registrados no dispositivo MF e no dispositivo MFD são divergêntes!", 2,
     1},
    {118, "Verifique a configuração do mecanismo de impressão!", 3, 1},
    {231, "Mecanismo sem sinal de CTS!", 3, 1},
    {132, "MFD Esgotada!", 4, 1},
    {80, "Memória fiscal esgotada!", 4, 1},
    {245, "Esgotada a capacidade da tabela para registro de indicador de erro de acesso à MFD", 4, 1},
    {145, "MF desconectada!", 5, 1},
    {68, "Erro físico de gravação na memória fiscal!", 5, 1},
    {138, "Detectado erro de endereçamento ao dispositivo de MF!", 5, 1},
    {181, "Dispositivo de MFD desconetado!", 6, 1},
    {120, "Erro de gravação no dispositivo de memória de fita-detalhe!", 6, 1},
    {89, "Falha no acesso para leitura dos dados armazenados na MFD!", 6, 1},
    {90, "Falha no acesso para gravação de dados na MFD!", 6, 1},
    {91, "Defeito na inicialização do dispositivo MFD!", 6, 1},
    {97, "Dispositivo MFD: Falha na validação do usuário!", 6, 1},
    {246, "Falha na detecção da capacidade de armazenamento da MFD!", 6, 1},
    {240, "Memória 'suja'!", 6, 1},
    {242, "Inconsistência dos endereços de gravação da MFD", 6, 1},
    {246, "Falha na detecção da capacidade do dispositivo de MFD", 6, 1},
    {185, "Registro da MFD corrompido! (Dados de identificação do Usuário)", 7, 1},
    {182, "O registro gravado na MFD referente a sua instalação no ECF está corrompido!", 7, 1},
    {88, "Dispositivo MFD: O registro de identificação do equipamento está corrompido!", 7, 1},
    {240, "MFD suja!", 7, 1},
    {242, "Os ponteiros da MFD estão inconsistentes!", 7, 1},
    {150, "Dispositivo MF: Registro de instalação do Software Básico corrompido!", 8, 1},
    {173, "Dispositivo MF: Registro de parâmetros operacionais do ECF corrompido!", 8, 1},
    {189, "Registro da MF corrompido! (De instalação da MFD no ECF)", 8, 1},
    {237, "Setor da MF borrado!", 8, 1},
    {78, "O registro de caracteres para codificação do GT, gravado na MF está corrompido!", 8, 1},
    {79, "O registro de identificação do usuário, gravado na MF está corrompido!", 8, 1},
    {86,
     "Registros de inicialização da MF corrompidos!(Simbolo do GT, Logotipo Fiscal, Identificação do "
     "Equipamento)",
     8, 1},
    {236, "O ECF perdeu a MT!", 9, 1},
    {82, "Memória de trabalho inconsistente!", 10, 1},
    {24, "Recuperando dados da memória de trabalho...", 10, 0},
    {158,
     "Dispositivo MFD: Falha na gravação do registro referente a instalação de novo dispositivo de MFD no "
     "ECF!",
     11, 1},
    {100, "Falha na gravação do registro da MF referente a instalação de novo dispositivo de MFD no ECF", 11,
     1},
    {129, "Não é possível registrar na MF a nova versão do Software Básico!", 11, 1},
    {106, "A programação de novo usuário requer a instalação de novo dispositivo de memória fiscal!", 11, 1},
    {199, "Informar símbolo da moeda!", 11, 0},
    {152, "Codificação Invalida!", 11, 0},
    {153, "Senha inválida!", 11, 0},
    {154, "Caracter inválido!", 11, 0},
    {155, "Informar Inscrição Estadual", 11, 0},
    {225, "Informar opção de centavos!", 11, 0},
    {230, "Encerrando o uso anterior...", 11, 0},
    {38, "Inscrição Municipal já cadastrada!", 11, 0},
    {66, "Não informado o número do C.N.P.J.!", 11, 0},
    {174, "Esgotamento dos registros de C.N.P.J./I.E.", 11, 0},
    {175, "Esgotamento dos registros de Inscrição Municipal.", 11, 0},
    {176, "Esgotamento dos registros de símbolo da moeda.", 11, 0},
    {177, "Esgotamento dos registros de cessação de uso!", 11, 0},
    {178, "Esgotamento dos registros de instalação de dispositivos de memória de fita-detalhe!", 11, 0},
    {179, "Esgotamento dos registros de caracteres codificadores do GT.", 11, 0},
    {180, "Esgotamento dos registros de parametrizações do ECF.", 11, 0},
    {146, "Número seqüencial do ECF inválido!", 11, 0},
    {245, "Esgotamento dos indicadores de erro de acesso a MFD", 11, 0},
    {191, "Gravar dados de identificação do usuário!", 12, 1},
    {70, "Programar razão social, nome fantasia e endereço do usuário!", 12, 1},
    {69, "Não há legendas de meios de pagamento programadas!", 12, 1},
    {71, "O número seqüencial do ECF não esta programado!", 12, 1},
    {72, "Não há alíquotas de imposto programadas!", 12, 1},
    {75, "O símbolo da moeda não esta programado!", 12, 1},
    {76, "Os caracteres de codificação do GT não estão programados!", 12, 1},
    {119, "Os parâmetros de operação do ECF não estão programados!", 12, 1},
    {39, "Habilitar intervenção técnica!", 13, 1},
    {241, "Houve troca de PCF. Habilitar o MIT!", 14, 1},
    {235, "Possível adulteração da MF!", 15, 1},
    {186,
     "A MFD instalada é um dispostivo já inicializado, pertencente a outro equipamento. O acesso ao "
     "dispositivo, portanto, fica restrito a leitura de informações.",
     16, 0},
    {248, "Jumper JP1 (MIT) removido indevidamente!", 17, 1},
    {56, "Habilitando modo de intervenção técnica!", 18, 1},
    {57, "Encerrando modo de intervenção técnica!", 18, 1},
    {251, "Totalizadores de ICMS desabilitados!", 19, 0},
    {253, "Autenticacao invalida!", 19, 0},
    {254, "Usuario nao autenticado!", 19, 0},
    {255, "Autorizacao invalida!", 19, 0},
    {256, "Expirou a validade!", 19, 1},
    {260, "BLOQUEIO DEFINITIVO (BLD)!", 19, 1},
    {268, "REGISTROS DA MF EM ESGOTAMENTO!", 19, 1},
    {275, "EXPIROU PRAZO DE VALIDADE DO CERTIFICADO", 19, 1},
    {318, "ERRO - CERTIFICADO DIGITAL NAO PROGRAMADO", 19, 1},
};

uint32_t DocumentStationCode = 0;

namespace {

constexpr int16_t kDocumentStationCodes[] = {74, 103, 104, 105, 157, 159, 172, 205, 206, 207};

}  // namespace

const PrinterErrorRow* FindFirstPrinterError(int32_t code) {
  for (const PrinterErrorRow& row : PrinterErrorTable) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

const PrinterErrorRow* FindLastPrinterError(int32_t code) {
  const PrinterErrorRow* found = nullptr;
  for (const PrinterErrorRow& row : PrinterErrorTable) {
    if (row.code == code) found = &row;
  }
  return found;
}

bool IsDocumentStationCode(int32_t code) {
  for (int16_t stationCode : kDocumentStationCodes) {
    if (stationCode == code) return true;
  }
  return false;
}
