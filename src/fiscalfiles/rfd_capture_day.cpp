// Capture-day processing.
#include "fiscalfiles/rfd_capture_day.h"

#include "support/api_log.h"

int32_t ProcessCaptureDay(const char* /*captureFile*/) {
  WriteLogLine("ERRO NA GERAÇÃO DO ARQUIVO RFD !!");
  return 0;
}
