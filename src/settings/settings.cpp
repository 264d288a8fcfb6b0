// The one instance of the process-wide settings and the programme keys' default texts.
#include "settings/settings.h"

ProcessSettings& Settings() {
  static ProcessSettings settings;
  return settings;
}

const char kCupomManiaDefault[] = "CUPOM MANIA, CONCORRA A PRÊMIOS|ENVIE SMS P/ 6789:";
const char kMinasLegalDefault[] = "MINAS LEGAL:";
const char kParaibaLegalDefault[] = "PARAÍBA LEGAL-RECEITA CIDADÃ|TORPEDO PREMIADO:";
const char kParanaLegalDefault[] = "NOTA PR, CONCORRA A PRÊMIOS|ENVIE SMS P/ 8484:";
