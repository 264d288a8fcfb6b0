// The sibling library's result table and its memory captures.
#include "operations/fiscalfiles/sibling_results.h"

#include <cstring>

#include "device/device_facade.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/connection_supervision.h"
#include "frame/frame_device.h"
#include "frame/result_mapping.h"
#include "operations/operation_log.h"
#include "settings/settings.h"
#include "support/library_codes.h"
#include "support/text_helpers.h"

namespace {

struct SiblingResultRow {
  int32_t code;
  const char* text;  // null: nothing logged
  int32_t value;
};

// Value 0 stands for an interrupted run or a printer that times out, is off-line, open or out of
// paper. Code 13 is the one row with a positive value other than 1, so the sign alone does not
// tell a finished run. Code 24 has no row and is answered as unknown.
constexpr SiblingResultRow kSiblingResults[] = {
    {-2, "DVMFD-Executando em segundo plano!", 1},
    {-1, "DVMFD-Processo interrompido pela aplicacao!", 0},
    {0, nullptr, 1},
    {1, "DVMFD-Falha de abertura do arquivo log!", -8},
    {2, "DVMFD-Data invalida!", -2},
    {3, "DVMFD-Faixa inválida!", -2},
    {4, "DVMFD-O número de arquivos excede a capacidade da fila! (100 arquivos)", -8},
    {5, "DVMFD-Nenhum arquivo encontrado! (opção: opArquivosPasta)", -8},
    {6, "DVMFD-Nenhum arquivo selecionado! (opção: opListaEmArquivo)", -8},
    {7, "DVMFD-Arquivo nao encontrado! (Origem)", -8},
    {8, "DVMFD-Memoria insuficiente!", -8},
    {9, "DVMFD-Falha em arquivo temporario!", -8},
    {10, "DVMFD-Nao foi possível abrir o arquivo de saida!", -8},
    {11, "DVMFD-Arquivo invalido! (Origem) - corrompido (reg EAD ?)", -8},
    {12, "DVMFD-Falha na criaçao da instancia!", -8},
    {13, "DVMFD-O mes selecionado nao esta' encerrado!", 2},
    {14, "DVMFD-Buffer insuficiente", -8},
    {15, "DVMFD-Falha de gravacao!", -8},
    {16, "DVMFD-Falha de comunicacao com o ECF (Timeout)", 0},
    {17, "DVMFD-ECF off-line ou nao detectado!", 0},
    {18, "DVMFD-Erro na impressora (tampa aberta!)", 0},
    {19, "DVMFD-Erro na impressora (sem papel!)", 0},
    {20, "DVMFD-Erro na impressora (trocar bobina!)", 0},
    {21, "DVMFD-Erro de sintaxe! Verificar parametros.", -2},
    {22, "DVMFD-Comando invalido!", -2},
    {23, "DVMFD-Falha na execucao no comando!", -2},
    {25, "DVMFD-Não existe movimento!", -3},
    {26, "DVMFD-Não é possível gerar TDM porque falta movimento em um arquivo", -1},
    {27, "DVMFD-Arquivo nao assinado", -8},
    {28, "DVMFD-Assinatura invalida", -1},
    {29, "Os arquivos de origem apresentam numero de fabricacao distintos", -1},
};
constexpr int32_t kUnknownSiblingValue = -8;

struct CaptureResultRow {
  int32_t code;
  const char* text;
  int32_t lastError;
};
// Kept apart from kSiblingResults because the same number means something else here: 3 is a
// time-out in a capture but an invalid range there, and -2 is a failure here but counts as done
// there. Code 0 has no row since CaptureMemory returns before the search.
constexpr CaptureResultRow kCaptureResults[] = {
    {-2, "DVMFD-ERRO: Executando em segundo plano ???", -1},
    {-1, "DVMFD-ERRO: Processo interrompido pela aplicação ???", -1},
    {1, "DVMFD-ERRO: Falha na abertura do arquivo de saída", -1},
    {2, "DVMFD-ERRO: Falha de gravação", -1},
    {3, "DVMFD-ERRO: Falha de comunicação com o ECF (timeout)", kCodePortError},
    {4, "DVMFD-ERRO: Falha na criação da instancia ???", -1},
};
constexpr char kCaptureOffLineText[] = "DVMFD-ERRO: ECF off-line ou não detectado!!!";

constexpr int32_t kDetailMemoryKind = 1;
constexpr int32_t kFiscalMemoryKind = 2;
constexpr int32_t kCaptureTimeoutMs = 15000;
constexpr int32_t kSilencedWindowsOptions = 3072;

// The facade's capture of one memory and the outcome's text and LastError: 1 done, 0 not.
int32_t CaptureMemory(int32_t kind, char* imageName, int32_t size) {
  // Answers 1 without writing to imageName, so on a dot-matrix printer a result of 1 does not mean
  // that the buffer holds a name.
  if (IsMatrixPrinter()) return 1;
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr || RejectOnSimulator(0)) return 0;
  const int32_t options = Settings().windows.silentMode != 0 ? kSilencedWindowsOptions : 0;
  const int32_t code = device->CapturarDispositivo(kind, options, imageName, size, kCaptureTimeoutMs, 0, 0);
  if (code == 0) {
    LastError = 0;
    return 1;
  }
  for (const CaptureResultRow& row : kCaptureResults) {
    if (row.code != code) continue;
    LogTextLine(row.text);
    LastError = row.lastError;
    return 0;
  }
  // Reached by any non-zero code without a row, for instance 5: it is reported as an off-line
  // printer and sets the same LastError as the time-out of code 3.
  LogTextLine(kCaptureOffLineText);
  LastError = kCodePortError;
  return 0;
}

}  // namespace

// Searches the table for the code and leaves LastError as it is. Code 16 logs the time-out text
// and gives 0; code 24 finds no row, so its number is logged and -8 returned.
int32_t ReportSiblingResult(int32_t code) {
  for (const SiblingResultRow& row : kSiblingResults) {
    if (row.code != code) continue;
    if (row.text != nullptr) LogTextLine(row.text);
    return row.value;
  }
  LogFormattedLine("DVMFD-Erro desconhecido: %d", code);
  return kUnknownSiblingValue;
}

int32_t CaptureFiscalMemory(char* imageName, int32_t size) {
  return CaptureMemory(kFiscalMemoryKind, imageName, size);
}

int32_t CaptureDetailMemory(char* imageName, int32_t size) {
  char own[kImageNameSize] = {};
  // With no caller buffer the capture still needs a place for the name, because the name has to
  // reach the document data below.
  if (imageName == nullptr) {
    imageName = own;
    size = kImageNameSize;
  }
  const int32_t result = CaptureMemory(kDetailMemoryKind, imageName, size);
  // The printer type is tested again because CaptureMemory also gives 1 on a dot-matrix printer.
  // Without the test, the stored image name would be replaced by whatever the buffer held before
  // the call.
  if (result == 1 && !IsMatrixPrinter()) {
    // StoreDocumentDataField is given the full size of the field, and the caller's buffer may be
    // shorter than that. The name therefore goes first into a zeroed buffer of exactly the field's
    // size, with one byte left for the terminator.
    char kept[sizeof DocumentData.detailImageName] = {};
    CopyBounded(kept, imageName, static_cast<int32_t>(sizeof kept) - 1);
    StoreDocumentDataField(kept, static_cast<int32_t>(sizeof kept), DocumentData.detailImageName);
  }
  return result;
}
