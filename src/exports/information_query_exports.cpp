// The exports of the information queries: each runs the standard shape of its export-table row
// (outputs before the gate, the gate, the operation, the leave step; on a refusal the outputs of
// a refused call, the not-executed line and "retorno: 0").
#include <cstdint>

#include "exports/export_table.h"
#include "frame/api_frame.h"
#include "operations/queries/information_queries.h"
#include "support/api_log.h"
#include "veltecf_call.h"

namespace {

constexpr int kNotExecutedLineSize = 1024;

// Shared body of the queries. The operation comes as a callable without parameters, so one shape
// serves each signature, while the arguments array describes the same pointers to the output and
// log steps. The count must equal the array's length, because the pointer carries none.
template <typename Operation>
int32_t RunQueryExport(const char* name, ExportArgument* arguments, int count, Operation operation) {
  // The row is looked up by the exported name. A name without a row answers 0 before an output is
  // written or the gate is tried, so a new query needs its row as well as its macro line.
  const ExportEntry* entry = FindExport(name);
  if (entry == nullptr) return 0;
  WriteExportOutputs(*entry, ExportOutputTime::kBeforeGate, arguments, count);
  if (TakeExportGate(*entry) == 0) {
    // The row decides which outputs are written at each of the two moments; this second pass runs
    // only on a refusal, after the one before the gate.
    WriteExportOutputs(*entry, ExportOutputTime::kOnRefusal, arguments, count);
    char line[kNotExecutedLineSize];
    // A result of 0 or less from the formatter means there is no line to write, and the refusal is
    // still returned.
    if (FormatNotExecutedLine(*entry, arguments, count, line, sizeof line) > 0) WriteLogLine(line);
    return ReturnNotExecuted();
  }
  int32_t value = 0;
  // The gate has been taken by now, so an exception must not skip the leave step: it is turned
  // into 0 and goes on through LastReturn and LeaveApiCall like an ordinary result.
  try {
    value = operation();
  } catch (...) {
    value = 0;
  }
  LastReturn = value;
  return LeaveApiCall(value);
}

// One output buffer.
template <int32_t (*Query)(char*)>
int32_t OneBuffer(const char* name, char* buffer) noexcept {
  // The buffer is passed twice: here for the outputs and the log line, and in the lambda for the
  // query itself. Query is a template parameter, so a function of another signature fails to
  // compile.
  ExportArgument arguments[] = {BufferArgument(buffer)};
  return RunQueryExport(name, arguments, 1, [&] { return Query(buffer); });
}

// Two output buffers.
template <int32_t (*Query)(char*, char*)>
int32_t TwoBuffers(const char* name, char* first, char* second) noexcept {
  ExportArgument arguments[] = {BufferArgument(first), BufferArgument(second)};
  return RunQueryExport(name, arguments, 2, [&] { return Query(first, second); });
}

// One integer output.
template <int32_t (*Query)(int32_t*)>
int32_t OneInteger(const char* name, int32_t* value) noexcept {
  ExportArgument arguments[] = {IntegerArgument(value)};
  return RunQueryExport(name, arguments, 1, [&] { return Query(value); });
}

// A name and an output buffer.
template <int32_t (*Query)(const char*, char*)>
int32_t NameAndBuffer(const char* exportName, const char* name, char* buffer) noexcept {
  // The name is an input and so a text argument; only the second entry is described as an output
  // buffer.
  ExportArgument arguments[] = {TextArgument(name), BufferArgument(buffer)};
  return RunQueryExport(exportName, arguments, 2, [&] { return Query(name, buffer); });
}

}  // namespace

// One name yields three things: GrandeTotal defines ECF_GrandeTotal, calls GrandeTotal and looks
// up the row "ECF_GrandeTotal". Renaming a query therefore also renames its export and its lookup
// key.
#define VELTECF_BUFFER_EXPORT(NAME)                                   \
  extern "C" int32_t VELTECF_CALL ECF_##NAME(char* buffer) noexcept { \
    return OneBuffer<&NAME>("ECF_" #NAME, buffer);                    \
  }
#define VELTECF_TWO_BUFFER_EXPORT(NAME)                                            \
  extern "C" int32_t VELTECF_CALL ECF_##NAME(char* first, char* second) noexcept { \
    return TwoBuffers<&NAME>("ECF_" #NAME, first, second);                         \
  }
#define VELTECF_INTEGER_EXPORT(NAME)                                    \
  extern "C" int32_t VELTECF_CALL ECF_##NAME(int32_t* value) noexcept { \
    return OneInteger<&NAME>("ECF_" #NAME, value);                      \
  }
// The caller's name is looked up nowhere here; the row is found by the export's own name, passed
// first.
#define VELTECF_NAME_EXPORT(NAME)                                                       \
  extern "C" int32_t VELTECF_CALL ECF_##NAME(const char* name, char* buffer) noexcept { \
    return NameAndBuffer<&NAME>("ECF_" #NAME, name, buffer);                            \
  }

// The macro chosen must match the query's parameters, as with CGC_IE, which fills two buffers.
VELTECF_BUFFER_EXPORT(Acrescimos)
VELTECF_BUFFER_EXPORT(Cancelamentos)
VELTECF_BUFFER_EXPORT(Descontos)
VELTECF_BUFFER_EXPORT(GrandeTotal)
VELTECF_BUFFER_EXPORT(NumeroCupom)
VELTECF_BUFFER_EXPORT(NumeroOperacoesNaoFiscais)
VELTECF_BUFFER_EXPORT(NumeroCuponsCancelados)
VELTECF_BUFFER_EXPORT(NumeroIntervencoes)
VELTECF_BUFFER_EXPORT(NumeroReducoes)
VELTECF_BUFFER_EXPORT(NumeroLoja)
VELTECF_BUFFER_EXPORT(NumeroCaixa)
VELTECF_BUFFER_EXPORT(NumeroSubstituicoesProprietario)
VELTECF_BUFFER_EXPORT(SubTotal)
VELTECF_BUFFER_EXPORT(UltimoItemVendido)
VELTECF_BUFFER_EXPORT(ValorPagoUltimoCupom)
VELTECF_BUFFER_EXPORT(NumeroSerie)
VELTECF_BUFFER_EXPORT(VersaoFirmware)
VELTECF_BUFFER_EXPORT(SimboloMoeda)
VELTECF_TWO_BUFFER_EXPORT(CGC_IE)
VELTECF_BUFFER_EXPORT(ClicheProprietario)
VELTECF_TWO_BUFFER_EXPORT(DataHoraReducao)
VELTECF_BUFFER_EXPORT(DataMovimento)
VELTECF_BUFFER_EXPORT(VerificaModoOperacao)
VELTECF_BUFFER_EXPORT(MinutosImprimindo)
VELTECF_BUFFER_EXPORT(MinutosLigada)
VELTECF_INTEGER_EXPORT(MonitoramentoPapel)
VELTECF_TWO_BUFFER_EXPORT(DataHoraImpressora)
VELTECF_INTEGER_EXPORT(FlagsFiscais)
VELTECF_INTEGER_EXPORT(VerificaTipoImpressora)
VELTECF_BUFFER_EXPORT(VerificaTruncamento)
VELTECF_NAME_EXPORT(ValorFormaPagamento)
VELTECF_NAME_EXPORT(ValorTotalizadorNaoFiscal)
VELTECF_BUFFER_EXPORT(RetornoAliquotas)
VELTECF_BUFFER_EXPORT(VerificaAliquotasIss)
VELTECF_BUFFER_EXPORT(VerificaIndiceAliquotasIss)
VELTECF_BUFFER_EXPORT(ContadoresTotalizadoresNaoFiscais)
VELTECF_BUFFER_EXPORT(VerificaTotalizadoresNaoFiscais)
VELTECF_BUFFER_EXPORT(VerificaRecebimentoNaoFiscal)
VELTECF_BUFFER_EXPORT(VerificaFormasPagamento)

extern "C" int32_t VELTECF_CALL ECF_VerificaEstadoImpressora(int32_t* ack, int32_t* st1,
                                                             int32_t* st2) noexcept {
  // The only query here with three outputs, so it calls the shared body directly instead of
  // through a helper and macro.
  ExportArgument arguments[] = {IntegerArgument(ack), IntegerArgument(st1), IntegerArgument(st2)};
  return RunQueryExport("ECF_VerificaEstadoImpressora", arguments, 3,
                        [&] { return VerificaEstadoImpressora(ack, st1, st2); });
}
