// The version export: the library's name and version with no lock, no gate and no log line, so
// that it answers before any connection and while another caller holds the API lock.
#include "frame/api_frame.h"
#include "veltecf_call.h"

// Exported as _SistemaGetVersion@4 by the DLL and as SistemaGetVersion by the .so.
extern "C" void VELTECF_CALL VeltecfSistemaGetVersion(char* output) noexcept {
  if (output == nullptr) {
    return;
  }
  try {
    SistemaGetVersion(output);
  } catch (...) {
    output[0] = '\0';
  }
}
