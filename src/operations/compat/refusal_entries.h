// The exports of features that the connected printers do not offer: each writes its own line
// (whatever MuteCallLog holds; the arguments are not read), sets LastError -999 and answers as
// its row of the refusal table says.
#pragma once
#include <cstdint>

enum class RefusalEntry : uint8_t {
  kUFProprietarioMFD,
  kConfiguraHorarioVerao,
  kEqualizaFormasPgto,
  kProgramaVinculados,
  kProgramaPgtoSemVincular,
  kCfgImpEstGavVendas,
  kCfgLeituraXAuto,
  kCfgCalcArredondamento,
  kCfgSensorAut,
  kCfgEspacamentoCupons,
  kCfgHoraMinReducaoZ,
  kCfgLimiarNearEnd,
  kCodigoBarrasCODE128MFD,
  kCodigoBarrasCODE93MFD,
  kCodigoBarrasISBNMFD,
  kCodigoBarrasMSIMFD,
  kCodigoBarrasPLESSEYMFD,
  kAbreBilhetePassagemMFD,
  kTerminaFechamentoCupomCodigoBarrasMFD,
  kImprimeClicheMFD,
  kAtivaDesativaAlinhamentoEsquerdaMFD,
  kAtivaDesativaTratamentoONOFFLineMFD,
  kLeituraInformacaoUltimoDoc,
  kLeituraInformacaoUltimosCNF,
  kCount,
};

// The line, LastError -999 and the entry's answer.
int32_t AnswerRefusal(RefusalEntry entry);
